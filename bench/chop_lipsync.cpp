// The lip-sync analysis beside yardsticks on the same data: one 2048-point
// frame power spectrum (mean removed, transformed, weighted power) beside
// FFTW's real transform doing the same and numpy's rfft timed in a
// python3 child; one 60 fps frame of 44.1 kHz voice scored against 8
// voiced, 4 unvoiced and a silence model; a warm 60 fps Voice Sync slice
// (with its heap calls counted); and whole-clip detection of 10 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "chop/CHOP_PhonemeDetector.h"
#include "chop/CHOP_VoiceSync.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_PlayState.h"
#include "util/UT_Budget.h"

#ifdef KV_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr float RATE = 44100;
constexpr int SIZE = 2048;

// A voiced sound: a 110 Hz tone with harmonics and a little noise.
std::vector<float> voice(int n, float f = 110, unsigned seed = 1)
{
    std::vector<float> v((size_t)n);
    unsigned s = seed;
    for (int i = 0; i < n; i++) {
        s = s * 1664525u + 1013904223u;
        const double ph = 2 * M_PI * f * i / RATE;
        v[(size_t)i] = (float)(0.4 * std::sin(ph) + 0.2 * std::sin(2 * ph) +
                               0.1 * std::sin(3 * ph) + ((s >> 8) / 16777216.0 - 0.5) * 0.02);
    }
    return v;
}

// A hiss.
std::vector<float> hiss(int n, unsigned seed)
{
    std::vector<float> v((size_t)n);
    unsigned s = seed;
    for (float &x : v) {
        s = s * 1664525u + 1013904223u;
        x = (float)(((s >> 8) / 16777216.0 - 0.5) * 0.3);
    }
    return v;
}

// A detector over a voice clip at 44.1 kHz and quality Normal (N = 2048).
struct Detector {
    Detector(int seconds, float outRate)
        : voiceClip(std::make_unique<CL_Clip>((int)(RATE * seconds))),
          out(std::make_unique<CL_Clip>(1))
    {
        voiceClip->setRate(RATE);
        CL_Track *t = voiceClip->addTrack("v");
        const std::vector<float> v = voice(voiceClip->getTrackLength());
        std::copy(v.begin(), v.end(), t->getData());
        out->setRate(outRate);
        out->setTrackLength((int)(seconds * outRate));
        d.setInputClip(voiceClip.get());
        d.setOutput(out.get(), 1);
        d.configure(std::sqrt(2.0f), 0.01f, 40, 50, 200, 2, RATE, 1, 1);
        // 8 voiced, 4 unvoiced and a silence model, one channel each.
        for (int i = 0; i < 8; i++) {
            const std::vector<float> ex = voice(8820, 90.0f + 12 * i, 7 + i);
            d.addModel(ex.data(), (int)ex.size(), (int)RATE, i, CHOP_PHONEME_CYCLE);
        }
        for (int i = 0; i < 4; i++) {
            const std::vector<float> ex = hiss(4410, 20 + i);
            d.addModel(ex.data(), (int)ex.size(), (int)RATE, 8 + i, CHOP_PHONEME_SPECTRUM)
                ->freeWork();
        }
        const float level = 0.01f;
        d.addModel(&level, 1, (int)RATE, 12, CHOP_PHONEME_SILENCE);
        for (int c = 0; c < 13; c++)
            out->addTrack(("c" + std::to_string(c)).c_str());
    }
    std::unique_ptr<CL_Clip> voiceClip, out;
    CHOP_PhonemeDetector d;
};

// The 2048 samples every spectrum row transforms, and the weights.
const std::vector<float> &frame()
{
    static const std::vector<float> f = voice(SIZE);
    return f;
}

void BM_FrameSpectrum(benchmark::State &state)
{
    Detector det(1, 60);
    CHOP_SpectrumModel m((int)RATE, &det.d);
    std::vector<float> out(SIZE);
    const std::vector<float> &x = frame();
    for (auto _ : state) {
        m.powerSpectrum(x.data(), out.data(), SIZE, SIZE);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * SIZE);
}
BENCHMARK(BM_FrameSpectrum)->Unit(benchmark::kMicrosecond);

#ifdef KV_HAVE_FFTW
// FFTW's real transform of the same frame, with the same mean removal and
// weighted power.
void BM_FFTWFrameSpectrum(benchmark::State &state)
{
    Detector det(1, 60);
    const float *table = det.d.getLogTable();
    float *in = fftwf_alloc_real(SIZE);
    fftwf_complex *spec = fftwf_alloc_complex(SIZE / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(SIZE, in, spec, FFTW_MEASURE);
    std::vector<float> out(SIZE / 2);
    const std::vector<float> &x = frame();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < SIZE; i++)
            sum += x[(size_t)i];
        const float mean = (float)(sum / SIZE);
        for (int i = 0; i < SIZE; i++)
            in[i] = x[(size_t)i] - mean;
        fftwf_execute(plan);
        const float scale = 1.0f / ((float)SIZE * SIZE);
        for (int k = 0; k < SIZE / 2; k++)
            out[(size_t)k] =
                (spec[k][0] * spec[k][0] + spec[k][1] * spec[k][1]) * scale * table[k];
        benchmark::DoNotOptimize(out.data());
    }
    fftwf_destroy_plan(plan);
    fftwf_free(spec);
    fftwf_free(in);
    state.SetItemsProcessed(state.iterations() * SIZE);
}
BENCHMARK(BM_FFTWFrameSpectrum)->Unit(benchmark::kMicrosecond);
#endif

// numpy.fft.rfft of the same frame with the same mean removal and weighted
// power, 20000 times in a python3 child that times itself.
void BM_NumpyFrameSpectrum(benchmark::State &state)
{
    const int reps = 20000;
    const std::string cmd =
        "/usr/bin/python3 -c \"import time,numpy as np;n=2048;"
        "x=(0.4*np.sin(2*np.pi*110*np.arange(n)/44100)).astype(np.float32);"
        "k=np.arange(1,n//2);t=np.zeros(n//2,np.float32);"
        "t[1:]=np.log10(k*44100*0.5/n);"
        "s=time.perf_counter()\nfor i in range(" + std::to_string(reps) + "):\n"
        " X=np.fft.rfft(x-x.mean())/n;p=(X.real[:n//2]**2+X.imag[:n//2]**2)*t\n"
        "print(time.perf_counter()-s)\"";
    for (auto _ : state) {
        FILE *p = popen(cmd.c_str(), "r");
        double seconds = -1;
        if (p) {
            if (std::fscanf(p, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(p);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 with numpy did not answer");
            return;
        }
        state.SetIterationTime(seconds / reps);
    }
    state.SetItemsProcessed(state.iterations() * SIZE);
}
BENCHMARK(BM_NumpyFrameSpectrum)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2);

// One frame (735 samples of 44.1 kHz voice at 60 fps) scored against the
// 13 models, as whole-clip detection scores each frame.
void BM_FrameScore(benchmark::State &state)
{
    Detector det(1, 60);
    CHOP_SpectrumModel spectrum((int)RATE, &det.d);
    CHOP_CycleModel cycle((int)RATE, &det.d);
    CHOP_SilenceModel silence((int)RATE, &det.d);
    const CL_Track *v = det.voiceClip->getTrack(0);
    int start = 0;
    float best = 0;
    for (auto _ : state) {
        const float *f = v->getData() + start;
        start = (start + 735) % (v->getLength() - 735);
        silence.analyse(f, 735, 0, 0);
        spectrum.analyse(f, 735, 0, 0);
        cycle.startPass();
        for (int m = 0; m < det.d.getNumModels(); m++) {
            const CHOP_PhonemeModel &model = *det.d.getModel(m);
            float s = 0;
            switch (model.getKind()) {
            case CHOP_PHONEME_SPECTRUM: s = model.score(spectrum); break;
            case CHOP_PHONEME_CYCLE:
                s = cycle.analyse(f, 735, 1, model.getCycleLength()) ? model.score(cycle) : 0;
                break;
            default: s = model.score(silence); break;
            }
            best = std::max(best, s);
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameScore)->Unit(benchmark::kMicrosecond);

// Whole-clip detection of 10 s of voice at 60 output samples a second.
void BM_WholeClipDetection10s(benchmark::State &state)
{
    Detector det(10, 60);
    for (auto _ : state) {
        det.d.detect(13, 0.2f, 1);
        benchmark::DoNotOptimize(det.out->getTrack(0)->getData());
    }
    state.SetItemsProcessed(state.iterations() * 600);
}
BENCHMARK(BM_WholeClipDetection10s)->Unit(benchmark::kMillisecond)->Iterations(3);

// A Voice Sync node cooking 60 fps slices of a 20 s voice, with 8 voiced
// and 4 unvoiced library tracks: the time of a warm slice and its heap
// calls.
void BM_VoiceSyncSlice(benchmark::State &state)
{
    UT_MemoryBudget::setLimit(int64_t(16) << 30);
    BenchChopProject p;
    std::string err = p.run("opcf /ch/ch1\n"
                            "opadd wave voice\nopparm voice rate 44100 start 0 end 20 "
                            "period 0.0090909 amp 0.4\n"
                            "opadd wave voiced\nopparm voiced rate 44100 start 0 end 0.2 "
                            "channelname 'a1 e2 i3 o4 u5 y6 w7 m8' period 0.01\n"
                            "opadd noise unvoiced\nopparm unvoiced rate 44100 start 0 end 0.1 "
                            "channelname 's f sh th' amp 0.2 period 0.0001\n"
                            "opadd voicesync vs\nopwire voice -0 vs\nopwire voiced -1 vs\n"
                            "opwire unvoiced -2 vs\nopparm vs quality norm timeslice 1");
    auto *vs = dynamic_cast<CHOP_VoiceSync *>(p.net->findChild("vs"));
    if (!vs || !err.empty()) {
        state.SkipWithError(("the network could not be made: " + err).c_str());
        return;
    }
    CH_Manager *m = OPgetRootManager();
    // The range keeps the frame count, the rate keeps the times: range
    // first.
    m->setRange(0, 100);
    m->setFramesPerSecond(60);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    int frame = 1;
    // The samples the slices gave, and how many were not 0.
    int64_t given = 0, nonZero = 0, moved = 0;
    float lastStart = -1;
    auto step = [&] {
        const float t = (frame - 1) / 60.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)frame);
        OP_Context ctx(t);
        const CL_Clip *clip = vs->getCookedClip(&ctx);
        if (clip && clip->getStart() != lastStart) {
            moved++;
            lastStart = clip->getStart();
        }
        for (int c = 0; clip && c < clip->getNumTracks(); c++)
            for (int k = 0; k < clip->getTrackLength(); k++) {
                given++;
                nonZero += (*clip->getTrack(c))(k) != 0;
            }
        frame = frame % 1000 + 1;
    };
    for (int i = 0; i < 20; i++)
        step();
    const long long before = kvbench::allocations().load();
    int64_t count = 0;
    for (auto _ : state) {
        step();
        count++;
    }
    state.counters["allocs_per_slice"] =
        count ? double(kvbench::allocations().load() - before) / count : 0.0;
    state.counters["channels"] = vs->getClip() ? vs->getClip()->getNumTracks() : 0;
    state.counters["moved_per_slice"] = count ? double(moved) / count : 0.0;
    state.counters["samples_per_slice"] = count ? double(given) / count : 0.0;
    state.counters["nonzero_per_slice"] = count ? double(nonZero) / count : 0.0;
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_VoiceSyncSlice)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
