// Streaming channel operators on 64 channels of 10^6 samples (set
// KV_BENCH_SAMPLES for fewer), each beside the plain loop of the same
// formula on the same data: Lag beside a one-pole loop and beside
// scipy.signal.lfilter timed in a python3 child; a Gaussian Filter of 2205
// taps beside an FFTW overlap-add of the same kernel; a Box beside a
// running sum; Limit, Count and Hold beside their loops; and the block
// filter's driver, whose warm blocks allocate nothing (counted).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "chop/CHOP_Filter.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Convolver.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#ifdef KV_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// Each operator row builds a Network, sets parameters on its node and hands over to run, which
// does a warm-up cook and then times forced recooks. The yardstick rows get the same wave through
// plainData as copied arrays, allocate their output once and time only the loop over the channels.
// Both kinds report channels times samples as items processed, so their rates compare directly.
// The scipy row is timed by its child process, and the block filter row drives a CL_Convolver
// without any network.
const int CHANNELS = 64;

// A value that atoi cannot read gives 0 and, like any count up to 16, falls back to the default:
// 16 yields 1000000, while 17 is used as it stands. The variable is read again on each call, so it
// must stay unchanged during a run for the item counts to match the data.
int sampleCount()
{
    const char *env = std::getenv("KV_BENCH_SAMPLES");
    const int n = env ? std::atoi(env) : 1000000;
    return n > 16 ? n : 1000000;
}

// A project with a Wave of 64 channels of the sample count (rate = count,
// one second) feeding the operator under test.
struct Network : BenchChopProject {
    // control: the Wave also feeds the second input.
    explicit Network(const char *type, bool control = false)
    {
        // Raised before any node exists, because one clip alone holds 64 x 10^6 floats, about 256
        // MB. The cast comes before the shift since 16 << 30 does not fit a 32-bit int.
        UT_MemoryBudget::setLimit(int64_t(16) << 30);
        // 64 x 10^6 samples are far more than one frame's budget of a synth.
        if (UT_FrameBudget *budget = UTgetInterrupt()->getBudget())
            budget->setLimits(0, 0);
        source = make("wave", "w");
        const int n = sampleCount();
        // The pattern must name as many channels as CHANNELS says, as the item counts rest on that
        // constant.
        source->setString(UT_String("c[1-64]"), "channelname", 0, 0);
        source->setFloat("rate", (float)n, 0, 0);
        // At rate n the last of n samples, index n - 1, lies at (n - 1) / n seconds; an end of 1
        // would be the position of sample n.
        source->setFloat("end", float(n - 1) / n, 0, 0);
        // In seconds at rate n this is 1000 samples a cycle whatever the count: for n = 1000000
        // the period is 0.001 s.
        source->setFloat("period", 1000.0f / n, 0, 0);
        node = make(type, "op");
        node->setInput(0, source);
        if (control)
            node->setInput(1, source);
        OP_Context ctx(0);
        clip = source->getCookedClip(&ctx);
        node->getCookedClip(&ctx);
    }
    // Call this after the row has set its parameters. The figures object is created after the
    // warm-up cook and reported right after the loop, so the buffers made by that cook stay out of
    // the warm counts.
    void run(benchmark::State &state)
    {
        // The rows set their parameters after the constructor's cook: one
        // cook with them before timing makes the node's buffers, as the
        // yardsticks make theirs before their loops.
        node->forceCook();
        const kvbench::WarmFigures figures;
        for (auto _ : state) {
            node->forceCook();
            benchmark::DoNotOptimize(node->getClip());
        }
        figures.report(state);
        state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
    }
    // These stay null until the constructor fills them; clip is the source's output, not that of
    // the node under test.
    CHOP_Node *source = nullptr;
    CHOP_Node *node = nullptr;
    CL_Clip *clip = nullptr;
};

// The source's samples as plain arrays, for the yardsticks.
std::vector<std::vector<float>> plainData(benchmark::State &state)
{
    // The null operator is there only because a Network needs a type; the data comes from the
    // source's clip. The samples are copied out because the network is destroyed on return.
    Network n("null");
    std::vector<std::vector<float>> v;
    for (int c = 0; n.clip && c < n.clip->getNumTracks(); c++) {
        const CL_Track &t = *n.clip->getTrack(c);
        v.emplace_back(t.getData(), t.getData() + t.getLength());
    }
    // SkipWithError does not leave the calling function, so the empty result is the signal on
    // which each caller must return before it touches data[0].
    if (v.empty() || v[0].empty()) {
        state.SkipWithError("the source channels could not be made");
        v.clear();
    }
    return v;
}

void BM_Lag(benchmark::State &state)
{
    Network n("lag");
    // Both components get the same lag, which lets the yardstick use a single coefficient
    // throughout.
    n.node->setFloat("lag", 0.001f, 0, 0);
    n.node->setFloat("lag", 0.001f, 1, 0);
    n.run(state);
}
// A fixed iteration count spares the library's search for one, which would call the function, and
// so build the whole network, several times.
BENCHMARK(BM_Lag)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainOnePole(benchmark::State &state)
{
    auto data = plainData(state);
    if (data.empty())
        return;
    std::vector<float> out(data[0].size());
    // The coefficient leaves a tenth of a step after 0.001 s, since exp(-2.3025851) is 0.1. With
    // 1000000 samples that is 1000 samples and k is about 0.0023.
    const float k = float(1.0 - std::exp(-2.3025851 / (0.001 * sampleCount())));
    for (auto _ : state) {
        for (auto &x : data) {
            // Starting at the first sample makes the first update add zero, so the output begins
            // at x[0] instead of climbing from 0.
            float y = x[0];
            for (size_t i = 0; i < x.size(); i++) {
                y += k * (x[i] - y);
                out[i] = y;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
}
BENCHMARK(BM_PlainOnePole)->Unit(benchmark::kMillisecond)->Iterations(3);

// scipy.signal.lfilter over the same number of samples in a python3 child
// that times itself; the reported time is its own.
void BM_ScipyLfilter(benchmark::State &state)
{
    // The coefficients [k] and [1, k-1] give y[i] = k * x[i] + (1 - k) * y[i-1], the same
    // recurrence as y += k * (x - y). Interpreter start, imports and the making of the input
    // happen before the child reads its clock.
    const std::string cmd =
        "/usr/bin/python3 -c \"import time,numpy as np;from scipy.signal import lfilter;"
        "x=np.sin(np.arange(" + std::to_string(sampleCount()) +
        ")*0.006).astype(np.float32);x=np.tile(x,(64,1));k=np.float32(0.1);"
        "t=time.perf_counter();lfilter([k],[1,k-1],x,axis=1);"
        "print(time.perf_counter()-t)\"";
    for (auto _ : state) {
        FILE *p = popen(cmd.c_str(), "r");
        double seconds = -1;
        if (p) {
            if (std::fscanf(p, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(p);
        }
        // The value -1 stands for every failure alike: no pipe, or no number on the child's
        // output.
        if (seconds < 0) {
            state.SkipWithError("python3 with scipy did not answer");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
}
BENCHMARK(BM_ScipyLfilter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_FilterGaussian2205(benchmark::State &state)
{
    Network n("filter");
    n.node->setInt("units", 1, 0, 0);
    n.node->setFloat("width", 2205, 0, 0);
    n.run(state);
}
BENCHMARK(BM_FilterGaussian2205)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef KV_HAVE_FFTW
// Overlap-add of the same 2205 taps with FFTW's real transforms of 8192
// points, each channel extended by holding its ends.
void BM_FftwOverlapAdd2205(benchmark::State &state)
{
    auto data = plainData(state);
    if (data.empty())
        return;
    // A block of B = 8192 - 2205 + 1 = 5988 samples convolved with 2205 taps gives exactly 8192
    // values, so the circular transform does not wrap. A larger B would fold the tail onto the
    // block's start.
    const int n = 2205, N = 8192, B = N - n + 1, h = n / 2;
    std::vector<float> k;
    CHOPbuildFilterKernel(0, n, 1.0f, false, k);
    float *buf = fftwf_alloc_real(N);
    fftwf_complex *spec = fftwf_alloc_complex(N / 2 + 1);
    fftwf_complex *kspec = fftwf_alloc_complex(N / 2 + 1);
    // Both plans are tied to buf and spec, so every transform goes through these two arrays.
    fftwf_plan fwd = fftwf_plan_dft_r2c_1d(N, buf, spec, FFTW_ESTIMATE);
    fftwf_plan inv = fftwf_plan_dft_c2r_1d(N, spec, buf, FFTW_ESTIMATE);
    std::fill(buf, buf + N, 0.0f);
    // Convolution flips its kernel, so the taps are stored reversed to give the gather sum of k[r]
    // * s[j - h + r].
    for (int q = 0; q < n; q++)
        buf[q] = k[size_t(n - 1 - q)];
    fftwf_execute(fwd);
    // The kernel's spectrum needs its own copy, because spec is overwritten by each block's
    // forward transform.
    std::memcpy(kspec, spec, sizeof(fftwf_complex) * size_t(N / 2 + 1));
    // The n - 1 extra samples are 1102 before the channel and 1102 after it, enough for a full
    // window at both ends.
    const int L = (int)data[0].size(), m = L + n - 1;
    // The extra N values in y take the tail of the last block, which reaches past m.
    std::vector<float> x((size_t)m), y((size_t)m + N), out((size_t)L);
    for (auto _ : state) {
        for (auto &s : data) {
            for (int i = 0; i < m; i++)
                x[(size_t)i] = s[(size_t)std::min(std::max(i - h, 0), L - 1)];
            std::fill(y.begin(), y.end(), 0.0f);
            for (int at = 0; at < m; at += B) {
                const int count = std::min(B, m - at);
                // buf still holds the previous inverse transform, and the last block may be
                // shorter than B, so the rest must be zero.
                std::fill(buf, buf + N, 0.0f);
                std::copy(x.begin() + at, x.begin() + at + count, buf);
                fftwf_execute(fwd);
                // A real signal's spectrum is symmetric, so N / 2 + 1 bins suffice. The copies a
                // and b are needed because the first assignment overwrites the real part that the
                // second one reads.
                for (int i = 0; i <= N / 2; i++) {
                    const float a = spec[i][0], b = spec[i][1];
                    spec[i][0] = a * kspec[i][0] - b * kspec[i][1];
                    spec[i][1] = a * kspec[i][1] + b * kspec[i][0];
                }
                fftwf_execute(inv);
                // FFTW's transforms are unscaled, hence the division by N. The last n - 1 values
                // overlap the next block, so they are added, not assigned.
                for (int i = 0; i < count + n - 1; i++)
                    y[(size_t)(at + i)] += buf[i] / N;
            }
            // Output n - 1 is the first whose window lies wholly inside the extended channel; it
            // is centred on sample 0.
            for (int j = 0; j < L; j++)
                out[(size_t)j] = y[(size_t)(j + n - 1)];
            benchmark::DoNotOptimize(out.data());
        }
    }
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(buf);
    fftwf_free(spec);
    fftwf_free(kspec);
    state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
}
BENCHMARK(BM_FftwOverlapAdd2205)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

void BM_FilterBox9(benchmark::State &state)
{
    Network n("filter");
    n.node->setInt("type", CHOP_FILTER_BOX, 0, 0);
    n.node->setInt("units", 1, 0, 0);
    n.node->setFloat("width", 9, 0, 0);
    n.run(state);
}
BENCHMARK(BM_FilterBox9)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainRunningSum9(benchmark::State &state)
{
    auto data = plainData(state);
    if (data.empty())
        return;
    const int n = 9, h = n / 2;
    std::vector<float> out(data[0].size());
    for (auto _ : state) {
        for (auto &x : data) {
            const int L = (int)x.size();
            // Indices beyond either end read the end sample, so the window always has n values.
            auto at = [&](int i) { return x[(size_t)std::min(std::max(i, 0), L - 1)]; };
            double sum = 0;
            for (int q = 0; q < n; q++)
                sum += at(q - h);
            for (int i = 0; i < L; i++) {
                out[(size_t)i] = float(sum / n);
                // With n = 9 and h = 4 the window for i covers i - 4 to i + 4; moving to i + 1
                // adds sample i + 5 and drops i - 4.
                sum += at(i + n - h) - at(i - h);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
}
BENCHMARK(BM_PlainRunningSum9)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LimitClampRound(benchmark::State &state)
{
    Network n("limit");
    n.node->setInt("type", 1, 0, 0);
    n.node->setFloat("min", -0.5f, 0, 0);
    n.node->setFloat("max", 0.5f, 0, 0);
    n.node->setInt("quantvalue", 3, 0, 0);
    n.run(state);
}
BENCHMARK(BM_LimitClampRound)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainClampRound(benchmark::State &state)
{
    auto data = plainData(state);
    if (data.empty())
        return;
    std::vector<float> out(data[0].size());
    for (auto _ : state) {
        for (auto &x : data) {
            for (size_t i = 0; i < x.size(); i++) {
                const float v = std::min(std::max(x[i], -0.5f), 0.5f);
                // Rounds to the nearest multiple of 0.1: 0.26 becomes floor(3.1) = 3 steps, or
                // 0.3, and -0.26 becomes floor(-2.1) = -3 steps, or -0.3.
                float r = std::floor(v / 0.1f + 0.5f) * 0.1f;
                // Rounding follows the clamp and could step over a limit that is no multiple of
                // the step: with a limit of 0.47, the value 0.47 would round to 0.5 and be taken
                // back to 0.4.
                if (r > 0.5f)
                    r -= 0.1f;
                else if (r < -0.5f)
                    r += 0.1f;
                out[i] = r;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
}
BENCHMARK(BM_PlainClampRound)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Count(benchmark::State &state)
{
    Network n("count");
    n.run(state);
}
BENCHMARK(BM_Count)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainCount(benchmark::State &state)
{
    auto data = plainData(state);
    if (data.empty())
        return;
    std::vector<float> out(data[0].size());
    for (auto _ : state) {
        for (auto &x : data) {
            // Taking x[0] as its own predecessor keeps a channel that starts above zero from
            // counting at once. The samples 0.5, -1, 0, 2, 3 give 0, 0, 0, 1, 1.
            float prev = x[0], count = 0;
            for (size_t i = 0; i < x.size(); i++) {
                if (x[i] > 0 && prev <= 0)
                    count += 1;
                out[i] = count;
                prev = x[i];
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
}
BENCHMARK(BM_PlainCount)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Hold(benchmark::State &state)
{
    // The wave is wired to both inputs, matching the yardstick, where each channel is both the
    // value and its own trigger.
    Network n("hold", true);
    n.run(state);
}
BENCHMARK(BM_Hold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainHold(benchmark::State &state)
{
    auto data = plainData(state);
    if (data.empty())
        return;
    std::vector<float> out(data[0].size());
    for (auto _ : state) {
        for (auto &x : data) {
            // The value -1 means no sample seen yet, so the first one is held whatever its sign;
            // afterwards only a change from off to on takes a new value. The samples -1, -2, 3, 4,
            // -1, 2 give -1, -1, 3, 3, 3, 2.
            int prev = -1;
            float held = 0;
            for (size_t i = 0; i < x.size(); i++) {
                const bool on = x[i] > 0;
                if (prev == -1 || (on && prev == 0))
                    held = x[i];
                prev = on;
                out[i] = held;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
}
BENCHMARK(BM_PlainHold)->Unit(benchmark::kMillisecond)->Iterations(3);

// The block driver over 10^6 samples in slices of 735 (44.1 kHz at 60
// frames a second) through a 9-tap gather: heap calls per warm block.
void BM_BlockFilterProcess(benchmark::State &state)
{
    // Declared before conv, so the taps outlive the convolver that was given their address.
    const std::vector<float> kernel(9, 1.0f / 9);
    CL_Convolver conv(18);
    conv.setHistory(9);
    conv.setKernel(9, kernel.data(), 0);
    conv.reset(0);
    std::vector<float> in(735), out(735);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = std::sin(0.01f * i);
    // One block goes through before the counter is read, which keeps any first-use allocation out
    // of the per-block figure.
    conv.process(735, in.data(), out.data());
    long long blocks = 0;
    const long long before = kvbench::allocations().load();
    for (auto _ : state) {
        conv.process(735, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        blocks++;
    }
    state.counters["allocs_per_block"] =
        double(kvbench::allocations().load() - before) / double(blocks ? blocks : 1);
    state.SetItemsProcessed(state.iterations() * 735);
}
BENCHMARK(BM_BlockFilterProcess)->Unit(benchmark::kMicrosecond);

} // namespace

// Stands outside the unnamed namespace because it defines main, which needs external linkage.
BENCHMARK_MAIN();
