// The frequency-domain equalisers on 64 channels of 10^6 samples at
// 44.1 kHz (set KV_BENCH_SAMPLES for fewer): Pass Filter (low pass),
// Band EQ and Parametric EQ, chunk 2048, beside an FFTW overlap-add with
// the same chunk, discard, overlap, window and gain table (real transforms
// of 2048 points), and beside scipy.signal.sosfilt of a 4th-order
// Butterworth low pass timed in a python3 child (reported); then the heap
// calls of their warm time slices, counted beside Lag's (those the slice
// engine makes for any operator).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "chop/CHOP_BandEQ.h"
#include "chop/CHOP_Node.h"
#include "chop/CHOP_PassFilter.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#ifdef KV_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

const int CHANNELS = 64;
const float RATE = 44100.0f;
// Chunk 2048 (menu item 5), overlap and discard at their defaults.
const int CHUNK = 2048, CHUNK_ITEM = 5;
const float OVERLAP = 0.1f, DISCARD = 0.1f, BAND_DISCARD = 0.2f;

int sampleCount()
{
    const char *env = std::getenv("KV_BENCH_SAMPLES");
    const int n = env ? std::atoi(env) : 1000000;
    return n > 4096 ? n : 1000000;
}

// A Wave of channels x samples at 44.1 kHz (a 441 Hz tone: many bands
// carry it) feeding the operator under test.
struct Network : BenchChopProject {
    Network(const char *type, int channels, int samples)
    {
        UT_MemoryBudget::setLimit(int64_t(16) << 30);
        // 64 x 10^6 samples are far more than one frame's budget of a synth.
        if (UT_FrameBudget *budget = UTgetInterrupt()->getBudget())
            budget->setLimits(0, 0);
        source = make("wave", "w");
        source->setString(UT_String(("c[1-" + std::to_string(channels) + "]").c_str()),
                          "channelname", 0, 0);
        source->setInt("units", 1, 0, 0);
        source->setFloat("rate", RATE, 0, 0);
        source->setFloat("start", 0, 0, 0);
        source->setFloat("end", float(samples - 1), 0, 0);
        source->setFloat("period", 100.0f, 0, 0);
        node = make(type, "op");
        node->setInput(0, source);
        if (node->getParmList() && node->getParmList()->getParmIndex("chunk") >= 0)
            node->setInt("chunk", CHUNK_ITEM, 0, 0);
        OP_Context ctx(0);
        clip = source->getCookedClip(&ctx);
    }
    bool ready(benchmark::State &state, int samples)
    {
        OP_Context ctx(0);
        const CL_Clip *out = node->getCookedClip(&ctx);
        if (!clip || clip->getTrackLength() != samples || !out ||
            out->getTrackLength() < samples) {
            state.SkipWithError("the network could not be cooked");
            return false;
        }
        return true;
    }
    void run(benchmark::State &state)
    {
        if (!ready(state, sampleCount()))
            return;
        for (auto _ : state) {
            node->forceCook();
            OP_Context ctx(0);
            benchmark::DoNotOptimize(node->getCookedClip(&ctx));
        }
        state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
    }
    CHOP_Node *source = nullptr;
    CHOP_Node *node = nullptr;
    CL_Clip *clip = nullptr;
};

void BM_PassFilterLow(benchmark::State &state)
{
    Network n("pass", CHANNELS, sampleCount());
    n.run(state);
}
BENCHMARK(BM_PassFilterLow)->Unit(benchmark::kMillisecond)->Iterations(3);

void setBands(CHOP_Node *node)
{
    node->setFloat("b160", 0.2f, 0, 0);
    node->setFloat("b640", 1.8f, 0, 0);
    node->setFloat("b5k", 0.5f, 0, 0);
}

void BM_BandEQ(benchmark::State &state)
{
    Network n("band", CHANNELS, sampleCount());
    setBands(n.node);
    n.run(state);
}
BENCHMARK(BM_BandEQ)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParametricEQ(benchmark::State &state)
{
    Network n("para", CHANNELS, sampleCount());
    n.run(state);
}
BENCHMARK(BM_ParametricEQ)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef KV_HAVE_FFTW
// The block filter of the operators written with FFTW: chunks of CHUNK
// points holding h = CHUNK - 2 p samples (p = discard / 2 of the chunk) at
// steps of h - k (k = overlap of h), windowed, real-transformed, scaled bin
// by bin by the table, transformed back, un-windowed, and joined over k
// samples by the same raised-sine cross-fade.
void fftwOverlapAdd(benchmark::State &state, const std::vector<float> &table, float discard)
{
    Network src("null", CHANNELS, sampleCount());
    if (!src.ready(state, sampleCount()))
        return;
    const int N = CHUNK, L = sampleCount();
    const int p = int(std::trunc(discard * 0.5f * float(N))), h = N - 2 * p;
    const int k = int(std::trunc(float(h) * OVERLAP)), s = h - k;
    std::vector<float> window((size_t)N, 1.0f), inverse((size_t)N), ramp((size_t)k);
    for (int j = 1; j <= N / 2; j++) {
        const float v = float(0.54 + 0.44 * std::cos(j * M_PI / (N / 2)));
        window[(size_t)(N / 2 - j)] = v;
        window[(size_t)(N / 2 + j - 1)] = v;
    }
    for (int i = 0; i < N; i++)
        inverse[(size_t)i] = 1.0f / (window[(size_t)i] * N);
    for (int i = 1; i <= k; i++)
        ramp[(size_t)(i - 1)] = float((std::sin(i * M_PI / (k + 1) - M_PI * 0.5) + 1.0) * 0.5);
    float *buf = fftwf_alloc_real(N);
    fftwf_complex *spec = fftwf_alloc_complex(N / 2 + 1);
    fftwf_plan fwd = fftwf_plan_dft_r2c_1d(N, buf, spec, FFTW_ESTIMATE);
    fftwf_plan inv = fftwf_plan_dft_c2r_1d(N, spec, buf, FFTW_ESTIMATE);
    std::vector<float> out((size_t)L);
    for (auto _ : state) {
        for (int c = 0; c < CHANNELS; c++) {
            const float *x = src.clip->getTrack(c)->getData();
            for (int at = 0; at < L; at += s) {
                std::fill(buf, buf + N, 0.0f);
                for (int i = 0; i < h; i++)
                    buf[p + i] = x[std::min(at + i, L - 1)] * window[(size_t)(p + i)];
                fftwf_execute(fwd);
                for (int i = 0; i <= N / 2; i++) {
                    spec[i][0] *= table[(size_t)i];
                    spec[i][1] *= table[(size_t)i];
                }
                fftwf_execute(inv);
                for (int i = 0; i < h && at + i < L; i++) {
                    const float v = buf[p + i] * inverse[(size_t)(p + i)];
                    float &o = out[(size_t)(at + i)];
                    o = at > 0 && i < k ? ramp[(size_t)i] * v + (1 - ramp[(size_t)i]) * o : v;
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(buf);
    fftwf_free(spec);
    state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * L);
}

void BM_FFTWOverlapAddPass(benchmark::State &state)
{
    std::vector<float> table((size_t)CHUNK);
    CHOPpassResponse(CHOP_PASS_LOW, 1000, 2000, 0, 2, CHUNK, RATE / CHUNK, table.data(),
                     nullptr);
    fftwOverlapAdd(state, table, DISCARD);
}
BENCHMARK(BM_FFTWOverlapAddPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FFTWOverlapAddBand(benchmark::State &state)
{
    std::vector<float> table((size_t)CHUNK), gains(CHOP_BAND_COUNT, 1.0f);
    gains[4] = 0.2f;
    gains[6] = 1.8f;
    gains[9] = 0.5f;
    CHOPbandResponse(0, CHOP_BAND_GAUSS, gains.data(), CHUNK, RATE / CHUNK, table.data());
    fftwOverlapAdd(state, table, BAND_DISCARD);
}
BENCHMARK(BM_FFTWOverlapAddBand)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// scipy.signal.sosfilt of a 4th-order Butterworth low pass at 1 kHz over
// the same number of samples, in a python3 child that times itself.
void BM_ScipySosfilt(benchmark::State &state)
{
    const std::string cmd =
        "/usr/bin/python3 -c \"import time,numpy as np;from scipy.signal import butter,sosfilt;"
        "x=np.sin(np.arange(" + std::to_string(sampleCount()) +
        ")*2*np.pi/100).astype(np.float32);x=np.tile(x,(64,1));"
        "sos=butter(4,1000,fs=44100,output='sos');"
        "t=time.perf_counter();sosfilt(sos,x,axis=1);"
        "print(time.perf_counter()-t)\"";
    for (auto _ : state) {
        FILE *p = popen(cmd.c_str(), "r");
        double seconds = -1;
        if (p) {
            if (std::fscanf(p, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(p);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 with scipy did not answer");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(CHANNELS) * sampleCount());
}
BENCHMARK(BM_ScipySosfilt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Time-sliced at 30 frames a second over 8 channels at 44.1 kHz: heap
// calls of the warm slices, beside Lag's.
void slices(benchmark::State &state, const char *type)
{
    const int samples = 44100 * 10;
    Network n(type, 8, samples);
    if (std::string(type) == "band")
        setBands(n.node);
    if (!n.ready(state, samples))
        return;
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(30);
    m->setRange(0, 100000);
    n.node->setInt("timeslice", 1, 0, 0);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    int frame = 1;
    int64_t items = 0;
    auto step = [&] {
        const float t = (frame - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)frame);
        OP_Context ctx(t);
        const CL_Clip *clip = n.node->getCookedClip(&ctx);
        items += clip ? (int64_t)clip->getNumTracks() * clip->getTrackLength() : 0;
        frame++;
    };
    for (int i = 0; i < 10; i++)
        step();
    const long long before = kvbench::allocations().load();
    items = 0;
    int64_t count = 0;
    for (auto _ : state) {
        step();
        count++;
    }
    state.counters["allocs_per_slice"] =
        count ? double(kvbench::allocations().load() - before) / count : 0.0;
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    state.SetItemsProcessed(items);
}

void BM_PassFilterSlices(benchmark::State &state) { slices(state, "pass"); }
BENCHMARK(BM_PassFilterSlices)->Unit(benchmark::kMicrosecond);

void BM_BandEQSlices(benchmark::State &state) { slices(state, "band"); }
BENCHMARK(BM_BandEQSlices)->Unit(benchmark::kMicrosecond);

void BM_ParametricEQSlices(benchmark::State &state) { slices(state, "para"); }
BENCHMARK(BM_ParametricEQSlices)->Unit(benchmark::kMicrosecond);

// Lag's slices: the heap calls the slice engine makes for any operator.
void BM_LagSlices(benchmark::State &state) { slices(state, "lag"); }
BENCHMARK(BM_LagSlices)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
