// The filter operators' image work on a 1920 x 1080 8-bit RGBA frame, one
// thread, each beside the public library doing the same operation on the
// same pixels, outputs allocated outside the timed loops:
//  - convolve with a 3 x 3 kernel image (weights normalised by their sum)
//    against OpenCV's filter2D with the same normalised kernel;
//  - flip in both directions against cv::flip;
//  - the fast blur against OpenCV's box blur of 5 x 5 (the nearest
//    operation of its size), and the separable Gaussian of width 5
//    against cv::GaussianBlur of the same support;
//  - the fixed sharpen (strength 0.3) and the variable sharpen (radius 3,
//    a 7 x 7 kernel) against filter2D with the same kernels;
//  - the frequency filter of the operator's gains (a 2048 x 2048
//    transform, four channels) against FFTW's real forward transform,
//    multiply and inverse of the same size per channel.
// The operator rows time what the operators call on the image (the cook
// around it is the node's, timed by the cache benchmark).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cop/COP_Filter.h"
#include "cop/COP_Flip.h"
#include "cop/COP_Sharpen.h"
#include "img/IMG_Raster.h"
#include "math/UT_FFT2D.h"
#include "math/UT_FilterKernel.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef KV_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

const int kW = 1920, kH = 1080;

void fill(IMG_Raster &r, uint32_t seed)
{
    UT_RGBA *px = r.getRaster();
    for (size_t i = 0; i < size_t(r.getXres()) * r.getYres(); i++) {
        seed = seed * 1664525u + 1013904223u;
        const uint8_t a = uint8_t(seed >> 24);
        px[i] = UT_RGBA{uint8_t((seed >> 16) % (a + 1u)),
                        uint8_t((seed >> 8) % (a + 1u)),
                        uint8_t(seed % (a + 1u)), a};
    }
}

// The frame, made once; each row works on its own copy.
const IMG_Raster &frame()
{
    static IMG_Raster *r = nullptr;
    if (!r) {
        setenv("ZORB_THREAD_NOIMG", "1", 1);
        IMG_Raster::resetCompositeStateForTest();
        r = new IMG_Raster(kW, kH);
        fill(*r, 11u);
    }
    return *r;
}

void bytes(benchmark::State &state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

// The kernel image of convolve: 3 x 3 of one grey, a box average.
const float kBox = 1.0f / 9.0f;

void BM_Convolve3x3(benchmark::State &state)
{
    IMG_Raster image(frame());
    IMG_Raster kernel(3, 3);
    for (int i = 0; i < 9; i++)
        kernel.getRaster()[i] = UT_RGBA{200, 200, 200, 200};
    for (auto _ : state) {
        image.convolve(&kernel, 1.0f, 0.0f);
        benchmark::DoNotOptimize(image.getPixels());
    }
    bytes(state);
}

void BM_Flip(benchmark::State &state)
{
    IMG_Raster image(frame());
    for (auto _ : state) {
        COPflipRaster(&image, true, true);
        benchmark::DoNotOptimize(image.getPixels());
    }
    bytes(state);
}

void BM_FastBlur(benchmark::State &state)
{
    IMG_Raster image(frame());
    for (auto _ : state) {
        image.applyFilter(IMG_FILTER_BLUR, 0.5f, 0, 0, 0, 0);
        benchmark::DoNotOptimize(image.getPixels());
    }
    bytes(state);
}

void BM_GaussianBlur5(benchmark::State &state)
{
    IMG_Raster image(frame());
    for (auto _ : state) {
        image.resampleInPlace(UT_FILTER_GAUSS, 5.0f, UT_FILTER_GAUSS, 5.0f);
        benchmark::DoNotOptimize(image.getPixels());
    }
    bytes(state);
}

void BM_SharpenFixed(benchmark::State &state)
{
    IMG_Raster image(frame());
    for (auto _ : state) {
        image.applyFilter(IMG_FILTER_SHARPEN, 0.3f, 0, 0, 0, 0);
        benchmark::DoNotOptimize(image.getPixels());
    }
    bytes(state);
}

void BM_SharpenVariable7x7(benchmark::State &state)
{
    IMG_Raster image(frame());
    std::vector<int> k;
    COP_Sharpen::buildKernel(0.3, 3.0, k);
    for (auto _ : state) {
        image.convolveKernel(k.data(), 7, 7, 12, "Sharpening Image", 0);
        benchmark::DoNotOptimize(image.getPixels());
    }
    bytes(state);
}

std::vector<float> &spectrumGains(int n)
{
    static std::vector<float> g;
    if (g.empty()) {
        COP_FilterSettings s;
        s.lowpass = 3;
        s.drop = 0.5;
        COPbuildSpectrumGains(s, n, g);
    }
    return g;
}

void BM_FrequencyFilter(benchmark::State &state)
{
    IMG_Raster image(frame());
    const int n = image.getSpectrumSize();
    const std::vector<float> &g = spectrumGains(n);
    // The operator keeps its transform from cook to cook.
    UT_FFT2D kept;
    for (auto _ : state) {
        image.filterSpectrum(g.data(), nullptr, &kept);
        benchmark::DoNotOptimize(image.getPixels());
    }
    state.SetLabel("n " + std::to_string(n));
    bytes(state);
}

BENCHMARK(BM_Convolve3x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastBlur)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianBlur5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharpenFixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharpenVariable7x7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyFilter)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV
cv::Mat frameMat()
{
    const IMG_Raster &r = frame();
    return cv::Mat(kH, kW, CV_8UC4, r.getPixels()).clone();
}

void filter2D(benchmark::State &state, const cv::Mat &k)
{
    cv::setNumThreads(1);
    cv::Mat a = frameMat(), out(kH, kW, CV_8UC4);
    for (auto _ : state) {
        cv::filter2D(a, out, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    bytes(state);
}

void BM_OpenCvFilter2D3x3(benchmark::State &state)
{
    filter2D(state, cv::Mat(3, 3, CV_32F, cv::Scalar(kBox)));
}

void BM_OpenCvFlip(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat a = frameMat(), out(kH, kW, CV_8UC4);
    for (auto _ : state) {
        cv::flip(a, out, -1);
        benchmark::DoNotOptimize(out.data);
    }
    bytes(state);
}

void BM_OpenCvBoxBlur5(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat a = frameMat(), out(kH, kW, CV_8UC4);
    for (auto _ : state) {
        cv::blur(a, out, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    bytes(state);
}

void BM_OpenCvGaussianBlur5(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat a = frameMat(), out(kH, kW, CV_8UC4);
    for (auto _ : state) {
        cv::GaussianBlur(a, out, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    bytes(state);
}

void BM_OpenCvSharpenFixed(benchmark::State &state)
{
    // p (1 + 9k) - k (sum of the 3 x 3 neighbourhood), k = 0.05 + 0.45 x 0.3.
    const float k = 0.05f + 0.45f * 0.3f;
    cv::Mat m(3, 3, CV_32F, cv::Scalar(-k));
    m.at<float>(1, 1) = 1.0f + 8.0f * k;
    filter2D(state, m);
}

void BM_OpenCvSharpenVariable7x7(benchmark::State &state)
{
    std::vector<int> k;
    COP_Sharpen::buildKernel(0.3, 3.0, k);
    cv::Mat m(7, 7, CV_32F);
    for (int i = 0; i < 49; i++)
        m.at<float>(i / 7, i % 7) = float(k[size_t(i)]) / 4096.0f;
    filter2D(state, m);
}

BENCHMARK(BM_OpenCvFilter2D3x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvFlip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvBoxBlur5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvGaussianBlur5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvSharpenFixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvSharpenVariable7x7)->Unit(benchmark::kMillisecond);
#endif

#ifdef KV_HAVE_FFTW
// Per channel: the channel padded into an n x n plane, forward real
// transform, every coefficient times its gain, inverse, rounded back.
void BM_FftwFrequencyFilter(benchmark::State &state)
{
    IMG_Raster image(frame());
    const int n = image.getSpectrumSize();
    const int nc = n / 2 + 1;
    float *plane = fftwf_alloc_real(size_t(n) * n);
    fftwf_complex *spec = fftwf_alloc_complex(size_t(n) * nc);
    fftwf_plan fwd = fftwf_plan_dft_r2c_2d(n, n, plane, spec, FFTW_MEASURE);
    fftwf_plan inv = fftwf_plan_dft_c2r_2d(n, n, spec, plane, FFTW_MEASURE);
    // The operator's gains in FFTW's layout (zero frequency first), the
    // half spectrum of a real transform.
    const std::vector<float> &g = spectrumGains(n);
    const int c = n / 2 - 1;
    std::vector<float> half(size_t(n) * nc);
    const float scale = 1.0f / (float(n) * float(n));
    for (int j = 0; j < n; j++)
        for (int i = 0; i < nc; i++)
            half[size_t(j) * nc + i] =
                g[size_t((j + c) % n) * n + size_t((i + c) % n)] * scale;
    UT_RGBA *px = image.getRaster();
    for (auto _ : state) {
        for (int ch = 0; ch < 4; ch++) {
            std::memset(plane, 0, sizeof(float) * size_t(n) * n);
            for (int y = 0; y < kH; y++)
                for (int x = 0; x < kW; x++)
                    plane[size_t(y) * n + x] = (&px[size_t(y) * kW + x].r)[ch];
            fftwf_execute(fwd);
            for (size_t i = 0; i < half.size(); i++) {
                spec[i][0] *= half[i];
                spec[i][1] *= half[i];
            }
            fftwf_execute(inv);
            for (int y = 0; y < kH; y++)
                for (int x = 0; x < kW; x++) {
                    const float v = plane[size_t(y) * n + x];
                    (&px[size_t(y) * kW + x].r)[ch] =
                        uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : std::floor(v + 0.5f));
                }
        }
        benchmark::DoNotOptimize(px);
    }
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(plane);
    fftwf_free(spec);
    state.SetLabel("n " + std::to_string(n));
    bytes(state);
}

BENCHMARK(BM_FftwFrequencyFilter)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
