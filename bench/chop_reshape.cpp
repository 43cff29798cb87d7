// Channel operators that reshape channels in time: Resample from 44.1 to
// 48 kHz (linear) over 60 channels of 10^6 samples (the 65 x 10^6 samples
// made stay within a node's sample budget of 2^26) beside libsamplerate's
// SRC_LINEAR on the same data; Stretch (x 1.5, linear) and Warp (rate
// control) over 16 channels of 10^6 samples beside numpy.interp of the
// same positions, timed in a python3 child by itself.
// Each operator row reports its heap calls and page faults per warm cook.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef KV_HAVE_SAMPLERATE
#include <samplerate.h>
#endif

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "clip/CL_Clip.h"
#include "util/UT_Budget.h"
#include "util/UT_String.h"

namespace {

constexpr int theSamples = 1000000;
constexpr int theResampleChannels = 60;
constexpr double theInRate = 44100, theOutRate = 48000;

// A network whose node "op" reads a Constant of channels x theSamples
// samples at rate; the memory budget is raised for the run.
struct Network {
    Network(int channels, double rate, const std::string &op, const std::string &parms)
        : saved(UT_MemoryBudget::getLimit())
    {
        UT_MemoryBudget::setLimit(int64_t(4) << 30);
        p.run("opcf /ch/ch1");
        p.run("opadd constant w\nopparm w units samples rate " + std::to_string(rate) +
              " end " + std::to_string(theSamples - 1) + " name0 'c[1-" +
              std::to_string(channels) + "]' value0 1 single 0");
        p.run("opadd " + op + " op\nopwire w -0 op\nopparm op " + parms);
        node = static_cast<CHOP_Node *>(p.net->findChild("op"));
        source = static_cast<CHOP_Node *>(p.net->findChild("w"));
        OP_Context ctx(0);
        const CL_Clip *in = source->getCookedClip(&ctx);
        if (!in || in->getNumTracks() != channels || in->getTrackLength() != theSamples)
            why = "the source did not cook " + std::to_string(channels) + " x 10^6 samples";
    }
    ~Network() { UT_MemoryBudget::setLimit(saved); }
    // Cooks the operator once; false (and the state skipped) when it
    // fails or makes fewer than samples samples.
    bool cook(benchmark::State &state, double samples)
    {
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return false;
        }
        node->forceCook();
        OP_Context ctx(0);
        const CL_Clip *out = node->getCookedClip(&ctx);
        if (!out || (double)out->getNumTracks() * out->getTrackLength() < samples) {
            UT_String text;
            node->getErrorManager().getErrorMessages(text);
            why = "the operator failed: " + std::string(text.buffer() ? text.buffer() : "") +
                  (out ? std::to_string(out->getNumTracks()) + " x " +
                             std::to_string(out->getTrackLength())
                       : std::string());
            state.SkipWithError(why.c_str());
            return false;
        }
        return true;
    }
    BenchChopProject p;
    CHOP_Node *node = nullptr, *source = nullptr;
    int64_t saved;
    std::string why;
};

void BM_ResampleOp44to48(benchmark::State &state)
{
    Network n(theResampleChannels, theInRate, "resample",
              "method preserve rate " + std::to_string(theOutRate) + " interp linear");
    // One cook before timing makes the clip's tracks, as the yardsticks
    // make their buffers before theirs.
    const double made = theResampleChannels * (theSamples * theOutRate / theInRate - 1);
    if (!n.cook(state, made))
        return;
    const kvbench::WarmFigures figures;
    for (auto _ : state)
        if (!n.cook(state, made))
            return;
    figures.report(state);
    state.SetItemsProcessed(state.iterations() * int64_t(theResampleChannels) * theSamples);
}
BENCHMARK(BM_ResampleOp44to48)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef KV_HAVE_SAMPLERATE
void BM_LibsamplerateLinear44to48(benchmark::State &state)
{
    std::vector<std::vector<float>> in(theResampleChannels, std::vector<float>(theSamples, 1.0f));
    // One output per channel, as the operator's clip holds them.
    std::vector<std::vector<float>> outs(
        theResampleChannels, std::vector<float>((size_t)(theSamples * theOutRate / theInRate) + 16));
    for (auto _ : state) {
        for (int c = 0; c < theResampleChannels; c++) {
            std::vector<float> &channel = in[(size_t)c];
            std::vector<float> &out = outs[(size_t)c];
            SRC_DATA d;
            std::memset(&d, 0, sizeof(d));
            d.data_in = channel.data();
            d.input_frames = theSamples;
            d.data_out = out.data();
            d.output_frames = long(out.size());
            d.src_ratio = theOutRate / theInRate;
            src_simple(&d, SRC_LINEAR, 1);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theResampleChannels) * theSamples);
}
BENCHMARK(BM_LibsamplerateLinear44to48)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

void BM_StretchOp(benchmark::State &state)
{
    Network n(16, 1000000, "stretch", "scale 1.5 interp linear");
    // One cook before timing makes the clip's tracks, as the yardsticks
    // make their buffers before theirs.
    const double made = 16 * 1.5 * theSamples;
    if (!n.cook(state, made))
        return;
    const kvbench::WarmFigures figures;
    for (auto _ : state)
        if (!n.cook(state, made))
            return;
    figures.report(state);
    state.SetItemsProcessed(state.iterations() * int64_t(16) * theSamples);
}
BENCHMARK(BM_StretchOp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WarpOp(benchmark::State &state)
{
    Network n(16, 1000000, "warp", "method rate");
    // The warp channel: a rate of 0.75 samples a sample.
    n.p.run("opadd constant r\nopparm r units samples rate 1000000 end " +
            std::to_string(theSamples - 1) + " name0 r value0 0.75 single 0\nopwire r -1 op");
    // One cook before timing makes the clip's tracks, as the yardsticks
    // make their buffers before theirs.
    const double made = 16.0 * theSamples;
    if (!n.cook(state, made))
        return;
    const kvbench::WarmFigures figures;
    for (auto _ : state)
        if (!n.cook(state, made))
            return;
    figures.report(state);
    state.SetItemsProcessed(state.iterations() * int64_t(16) * theSamples);
}
BENCHMARK(BM_WarpOp)->Unit(benchmark::kMillisecond)->Iterations(3);

// numpy.interp over the same channels and positions in a python3 child
// that times itself; the reported time is its own.
void numpyInterp(benchmark::State &state, const std::string &positions)
{
    const std::string cmd =
        "/usr/bin/python3 -c \"import time,numpy as np;n=" + std::to_string(theSamples) +
        ";x=np.ones((16,n),np.float32);i=np.arange(n);t=time.perf_counter();" + positions +
        ";[np.interp(p,i,r) for r in x];print(time.perf_counter()-t)\"";
    for (auto _ : state) {
        FILE *f = popen(cmd.c_str(), "r");
        double seconds = -1;
        if (f) {
            if (std::fscanf(f, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(f);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 with numpy did not answer");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(16) * theSamples);
}

void BM_NumpyInterpStretch(benchmark::State &state)
{
    numpyInterp(state, "p=np.linspace(0,n-1,int(n*1.5+0.5))");
}
BENCHMARK(BM_NumpyInterpStretch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_NumpyInterpWarp(benchmark::State &state)
{
    numpyInterp(state, "p=np.concatenate([[0],np.cumsum(np.full(n-1,0.75))])");
}
BENCHMARK(BM_NumpyInterpWarp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
