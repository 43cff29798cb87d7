// The sound-analysing and sound-making channel operators on large inputs,
// each beside a yardstick on the same data: Spectrum of 4,194,304 points
// and of 64 channels of 1024 beside FFTW real plans doing the same
// windowing, transform and magnitude/phase; Pitch on 60 s at 44.1 kHz
// beside the same windowed transforms in FFTW (and aubiopitch, timed in a
// child, reported); the Oscillator on 64 channels of 20 s at 44.1 kHz
// beside a plain wavetable loop; and the heap calls of its warm slices,
// counted beside Lag's (those the slice engine makes for any operator).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "chop/CHOP_Node.h"
#include "chop/CHOP_Oscillator.h"
#include "chop/CHOP_Spectrum.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#ifdef KV_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// A project with a Wave of channels x samples at rate feeding one
// operator of type.
struct Network : BenchChopProject {
    Network(const char *type, int channels, int samples, float rate, float period)
    {
        UT_MemoryBudget::setLimit(int64_t(16) << 30);
        if (UT_FrameBudget *budget = UTgetInterrupt()->getBudget())
            budget->setLimits(0, 0);
        source = make("wave", "w");
        source->setString(UT_String(channels > 1
                                        ? ("c[1-" + std::to_string(channels) + "]").c_str()
                                        : "c1"),
                          "channelname", 0, 0);
        source->setInt("units", 1, 0, 0);
        source->setFloat("rate", rate, 0, 0);
        source->setFloat("start", 0, 0, 0);
        source->setFloat("end", (float)(samples - 1), 0, 0);
        source->setFloat("period", period, 0, 0);
        node = make(type, "op");
        node->setInput(0, source);
        OP_Context ctx(0);
        clip = source->getCookedClip(&ctx);
    }
    bool ready(benchmark::State &state, int samples)
    {
        OP_Context ctx(0);
        if (!clip || clip->getTrackLength() != samples || !node->getCookedClip(&ctx)) {
            state.SkipWithError("the network could not be cooked");
            return false;
        }
        return true;
    }
    // Warm cooks (ready cooked the first): their heap calls and page
    // faults per cook as "allocs" and "minflt".
    void run(benchmark::State &state, int64_t items)
    {
        const kvbench::WarmFigures figures;
        for (auto _ : state) {
            node->forceCook();
            benchmark::DoNotOptimize(node->getClip());
        }
        figures.report(state);
        state.SetItemsProcessed(state.iterations() * items);
    }
    std::vector<float> data(int c) const
    {
        const CL_Track &t = *clip->getTrack(c);
        return std::vector<float>(t.getData(), t.getData() + t.getLength());
    }
    CHOP_Node *source = nullptr;
    CHOP_Node *node = nullptr;
    CL_Clip *clip = nullptr;
};

// --- Spectrum.

void spectrumRun(benchmark::State &state, int channels, int samples)
{
    Network n("spectrum", channels, samples, (float)samples, 37.0f);
    n.node->setInt("segment", 0, 0, 0);
    n.node->setString(UT_String("p"), "phasesuffix", 0, 0);
    if (!n.ready(state, samples))
        return;
    n.run(state, (int64_t)channels * samples);
}

void BM_Spectrum4M(benchmark::State &state) { spectrumRun(state, 1, 4194304); }
BENCHMARK(BM_Spectrum4M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Spectrum64x1024(benchmark::State &state) { spectrumRun(state, 64, 1024); }
BENCHMARK(BM_Spectrum64x1024)->Unit(benchmark::kMicrosecond);

#ifdef KV_HAVE_FFTW
// The same windowing, real transform and magnitude/phase channels.
void fftwSpectrum(benchmark::State &state, int channels, int samples)
{
    Network n("null", channels, samples, (float)samples, 37.0f);
    if (!n.ready(state, samples))
        return;
    std::vector<std::vector<float>> data;
    for (int c = 0; c < channels; c++)
        data.push_back(n.data(c));
    const int N = CHOP_Spectrum::transformSize(samples);
    std::vector<float> w;
    CHOPspectrumWindow(w, N);
    float *buf = fftwf_alloc_real(N);
    fftwf_complex *spec = fftwf_alloc_complex(N / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(N, buf, spec, FFTW_ESTIMATE);
    std::vector<float> mag(samples), phase(samples);
    for (auto _ : state) {
        for (const auto &x : data) {
            for (int i = 0; i < samples; i++)
                buf[i] = x[(size_t)i] * w[(size_t)i];
            for (int i = samples; i < N; i++)
                buf[i] = 0;
            fftwf_execute(plan);
            const float s = 1.0f / N;
            for (int k = 0; k <= N / 2 && k < samples; k++) {
                const float re = spec[k][0] * s, im = -spec[k][1] * s;
                mag[(size_t)k] = (re * re + im * im) * N;
                phase[(size_t)k] = std::atan2(im, re);
            }
            benchmark::DoNotOptimize(mag.data());
            benchmark::DoNotOptimize(phase.data());
        }
    }
    fftwf_destroy_plan(plan);
    fftwf_free(spec);
    fftwf_free(buf);
    state.SetItemsProcessed(state.iterations() * (int64_t)channels * samples);
}

void BM_FFTWSpectrum4M(benchmark::State &state) { fftwSpectrum(state, 1, 4194304); }
BENCHMARK(BM_FFTWSpectrum4M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FFTWSpectrum64x1024(benchmark::State &state) { fftwSpectrum(state, 64, 1024); }
BENCHMARK(BM_FFTWSpectrum64x1024)->Unit(benchmark::kMicrosecond);
#endif

// --- Pitch: 60 s at 44.1 kHz, rate 60, resolution 5 (N 16384, hop 735).

const int PITCH_SAMPLES = 60 * 44100;

void BM_Pitch60s(benchmark::State &state)
{
    Network n("pitch", 1, PITCH_SAMPLES, 44100.0f, 44100.0f / 220);
    if (!n.ready(state, PITCH_SAMPLES))
        return;
    n.run(state, PITCH_SAMPLES);
}
BENCHMARK(BM_Pitch60s)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef KV_HAVE_FFTW
// One Hamming-windowed 16384-point real transform and its power spectrum
// per output sample, as the detector's analysis begins.
void BM_FFTWPitchTransforms(benchmark::State &state)
{
    Network n("null", 1, PITCH_SAMPLES, 44100.0f, 44100.0f / 220);
    if (!n.ready(state, PITCH_SAMPLES))
        return;
    const std::vector<float> x = n.data(0);
    const int N = 16384, hop = 735;
    std::vector<float> window(N), power(N / 2);
    for (int i = 0; i < N; i++)
        window[(size_t)i] = (float)(0.54 - 0.46 * std::cos(2 * M_PI * i / (N - 1)));
    float *buf = fftwf_alloc_real(N);
    fftwf_complex *spec = fftwf_alloc_complex(N / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(N, buf, spec, FFTW_ESTIMATE);
    const int outputs = (PITCH_SAMPLES + hop - 1) / hop + N / hop / 2;
    for (auto _ : state) {
        for (int j = 0; j < outputs; j++) {
            const long long end = std::min<long long>((long long)(j + 1) * hop, PITCH_SAMPLES);
            for (int i = 0; i < N; i++) {
                const long long at = end - N + i;
                buf[i] = (at >= 0 ? x[(size_t)at] : 0.0f) * window[(size_t)i];
            }
            fftwf_execute(plan);
            for (int k = 0; k < N / 2; k++)
                power[(size_t)k] = (spec[k][0] * spec[k][0] + spec[k][1] * spec[k][1]) / (float(N) * N);
            benchmark::DoNotOptimize(power.data());
        }
    }
    fftwf_destroy_plan(plan);
    fftwf_free(spec);
    fftwf_free(buf);
    state.SetItemsProcessed(state.iterations() * PITCH_SAMPLES);
}
BENCHMARK(BM_FFTWPitchTransforms)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

// aubiopitch on a sox tone of the same length, timed around the child.
void BM_AubioPitch60s(benchmark::State &state)
{
    const std::string wav = "/tmp/kv_bench_pitch_" + std::to_string(getpid()) + ".wav";
    if (std::system(("/usr/bin/sox -n -r 44100 -b 16 -c 1 '" + wav +
                     "' synth 60 sine 220 2>/dev/null")
                        .c_str()) != 0) {
        state.SkipWithError("sox could not make the tone");
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(("/usr/bin/aubiopitch -i '" + wav + "' >/dev/null 2>&1").c_str());
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            state.SkipWithError("aubiopitch did not run");
            break;
        }
        state.SetIterationTime(s);
    }
    std::remove(wav.c_str());
    state.SetItemsProcessed(state.iterations() * PITCH_SAMPLES);
}
BENCHMARK(BM_AubioPitch60s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// --- Oscillator: 64 channels at 44.1 kHz from pitch channels at 60 a
// second, for 20 s (a node's clip holds at most 2^26 samples: 64 channels
// of 60 s are three such clips).

const int OSC_CHANNELS = 64, OSC_SECONDS = 20;

void BM_Oscillator64x20s(benchmark::State &state)
{
    Network n("oscillator", OSC_CHANNELS, OSC_SECONDS * 60, 60.0f, 7.0f);
    if (!n.ready(state, OSC_SECONDS * 60))
        return;
    n.run(state, (int64_t)OSC_CHANNELS * OSC_SECONDS * 44100);
}
BENCHMARK(BM_Oscillator64x20s)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same sine table read with linear interpolation at a phase step
// raised by each channel's pitch (held per input sample), plain loops.
void BM_PlainWavetable64x20s(benchmark::State &state)
{
    Network n("null", OSC_CHANNELS, OSC_SECONDS * 60, 60.0f, 7.0f);
    if (!n.ready(state, OSC_SECONDS * 60))
        return;
    const int N = CHOP_Oscillator::TABLE_SIZE;
    std::vector<float> table(N + 1);
    CHOPfillOscillatorTable(table.data(), 0, 0);
    table[(size_t)N] = table[0];
    const int out = OSC_SECONDS * 44100;
    std::vector<float> y((size_t)out);
    const double base = 440.0 * N / 44100;
    for (auto _ : state) {
        for (int c = 0; c < OSC_CHANNELS; c++) {
            const float *pitch = n.clip->getTrack(c)->getData();
            double acc = 0;
            for (int j = 0; j < out; j++) {
                const double inc = std::pow(2.0, (double)pitch[j / 735]) * base;
                const int i = (int)acc;
                const float f = (float)(acc - i);
                y[(size_t)j] = table[(size_t)i] + f * (table[(size_t)i + 1] - table[(size_t)i]);
                acc += inc;
                if (acc >= N)
                    acc -= N;
            }
            benchmark::DoNotOptimize(y.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)OSC_CHANNELS * out);
}
BENCHMARK(BM_PlainWavetable64x20s)->Unit(benchmark::kMillisecond)->Iterations(2);

// Time-sliced operators, one frame a step: heap calls of the warm slices,
// the Oscillator's beside Lag's (the slice engine's own calls).
void slices(benchmark::State &state, const char *type)
{
    Network n(type, 8, 600, 60.0f, 7.0f);
    if (!n.ready(state, 600))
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

void BM_OscillatorSlices(benchmark::State &state) { slices(state, "oscillator"); }
BENCHMARK(BM_OscillatorSlices)->Unit(benchmark::kMicrosecond);

void BM_LagSlices(benchmark::State &state) { slices(state, "lag"); }
BENCHMARK(BM_LagSlices)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
