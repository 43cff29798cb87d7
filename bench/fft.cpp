// Complex float transforms of 2^10 to 2^20 points and a 1024 x 1024 2D
// transform, next to FFTW's single-precision plans (FFTW_ESTIMATE, made once
// outside the timed loop) when FFTW is installed. Both sides transform
// complex input to complex output, out of place.
#include "math/UT_FFT.h"
#include "math/UT_FFT2D.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef KV_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// Times the project's transforms and, when KV_HAVE_FFTW is defined, FFTW's on the same synthetic
// input. signal() is deterministic and gives both halves of it, with phase 0 for the real part and
// phase 1 for the imaginary part. Each benchmark allocates and fills its arrays before the timed
// loop, so their cost stays out of the figures. The project's code takes real and imaginary parts
// in separate arrays, while FFTW wants them as pairs.
std::vector<float> signal(size_t n, float phase)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = std::sin(float(i) * 0.37f + phase) + 0.25f * std::cos(float(i) * 1.9f);
    return v;
}

void BM_FFT(benchmark::State &state)
{
    const int n = int(state.range(0));
    // Built once per size, like the FFTW plan, so the constructor's work is not timed.
    UT_FFT fft(n);
    std::vector<float> re = signal(n, 0), im = signal(n, 1), outRe(n), outIm(n);
    for (auto _ : state) {
        fft.transformBlock(re.data(), im.data(), outRe.data(), outIm.data(), n);
        benchmark::DoNotOptimize(outRe.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// RangeMultiplier must come before Range, which uses the multiplier as it is called. The sizes are
// 1024, 4096, 16384, 65536, 262144 and 1048576.
BENCHMARK(BM_FFT)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);

void BM_FFT2D(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<float> re = signal(size_t(n) * n, 0), im = signal(size_t(n) * n, 1);
    std::vector<float> outRe(size_t(n) * n), outIm(size_t(n) * n);
    for (auto _ : state) {
        UTfft2D(re.data(), im.data(), outRe.data(), outIm.data(), n);
        benchmark::DoNotOptimize(outRe.data());
    }
}
BENCHMARK(BM_FFT2D)->Arg(1024)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_FFTW
void BM_FFTW(benchmark::State &state)
{
    const int n = int(state.range(0));
    fftwf_complex *in = fftwf_alloc_complex(n), *out = fftwf_alloc_complex(n);
    // The plan is tied to these two arrays, which is why fftwf_execute takes only the plan and
    // both must outlive it.
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
    std::vector<float> re = signal(n, 0), im = signal(n, 1);
    for (int i = 0; i < n; ++i) {
        in[i][0] = re[i];
        in[i][1] = im[i];
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftwf_destroy_plan(plan);
    // Memory from fftwf_alloc_complex has to go back through fftwf_free, not free().
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FFTW)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMicrosecond);

void BM_FFTW2D(benchmark::State &state)
{
    const int n = int(state.range(0));
    const size_t nn = size_t(n) * n;
    fftwf_complex *in = fftwf_alloc_complex(nn), *out = fftwf_alloc_complex(nn);
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
    std::vector<float> re = signal(nn, 0), im = signal(nn, 1);
    // Row-major order, matching the plan: element (y, x) is at y * n + x.
    for (size_t i = 0; i < nn; ++i) {
        in[i][0] = re[i];
        in[i][1] = im[i];
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FFTW2D)->Arg(1024)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
