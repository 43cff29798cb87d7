// Channel operators that follow and gate over time: a network of 50
// time-sliced Noise, Delay, Envelope and Logic operators cooked once per
// frame at 60 frames a second; and Delay (two copies) on 64 channels of
// 10^6 samples beside a plain loop of the same sums over float arrays.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "util/UT_Budget.h"
#include "util/UT_String.h"

namespace {

// Ten chains of five: noise -> delay -> envelope -> logic -> delay, every
// node time-sliced, cooked once per frame at 60 frames a second.
class SlicedNetwork {
public:
    SlicedNetwork() : myManager(OPgetRootManager())
    {
        myManager->setFramesPerSecond(60);
        myManager->setRange(0, 100);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (int c = 0; c < 10; c++) {
            const std::string k = std::to_string(c);
            myProject.run("opcf /ch/ch1");
            myProject.run("opadd noise n" + k + "\nopparm n" + k +
                          " timeslice 1 rate 60 channelname 'a b c'");
            myProject.run("opadd delay d" + k + "\nopwire n" + k + " -0 d" + k + "\nopparm d" +
                          k + " timeslice 1 numcopies 2 delay1 0.25 delay2 0.5 gain2 -0.5");
            myProject.run("opadd envelope e" + k + "\nopwire d" + k + " -0 e" + k +
                          "\nopparm e" + k + " timeslice 1 width 0.2");
            myProject.run("opadd logic l" + k + "\nopwire e" + k + " -0 l" + k + "\nopparm l" +
                          k + " timeslice 1 preop 2 convert 2 bound 0.3 2");
            myProject.run("opadd delay f" + k + "\nopwire l" + k + " -0 f" + k +
                          "\nopparm f" + k + " timeslice 1 delay1 0.1");
            myEnds.push_back(
                static_cast<CHOP_Node *>(myProject.net->findChild(("f" + k).c_str())));
        }
    }
    ~SlicedNetwork() { UTgetPlayState()->setState(UT_PlayState::STOPPED); }
    void cookFrame(int f)
    {
        const float t = f / 60.0f;
        myManager->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)(f + 1));
        OP_Context ctx(t);
        for (CHOP_Node *n : myEnds)
            benchmark::DoNotOptimize(n->getCookedClip(&ctx));
    }

private:
    BenchChopProject myProject;
    CH_Manager *myManager;
    std::vector<CHOP_Node *> myEnds;
};

void BM_SlicedNetworkPerFrame(benchmark::State &state)
{
    SlicedNetwork net;
    // Warm: the first cook makes the network's clips and states, and the
    // first slice longer than a sample sizes the tracks for the longest.
    int frame = 0;
    for (; frame < 12; frame++)
        net.cookFrame(frame);
    const kvbench::WarmFigures figures;
    // The frame counter wraps every 6000 frames: the play head jumps back
    // and the slices start again.
    for (auto _ : state)
        net.cookFrame(frame++ % 6000);
    figures.report(state);
    state.counters["nodes"] = 50;
}
BENCHMARK(BM_SlicedNetworkPerFrame)->Unit(benchmark::kMicrosecond);

// The same network rewound every 60 frames: each rewind ends the slices
// and starts them again, the channel states and tracks made once more.
void BM_SlicedNetworkRewound(benchmark::State &state)
{
    SlicedNetwork net;
    auto second = [&]() {
        UTgetPlayState()->setState(UT_PlayState::REWOUND);
        net.cookFrame(0);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (int f = 0; f < 60; f++)
            net.cookFrame(f);
    };
    second();
    second();
    const kvbench::WarmFigures figures;
    for (auto _ : state)
        second();
    figures.report(state);
    state.counters["rewinds"] = 1;
}
BENCHMARK(BM_SlicedNetworkRewound)->Unit(benchmark::kMicrosecond);

constexpr int theChannels = 64;
constexpr int theSamples = 1000000;

void BM_Delay64x1M(benchmark::State &state)
{
    // The input and the output hold 256 MB each: more than a synth's
    // memory budget, raised here for the run.
    BenchChopProject p;
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(int64_t(2) << 30);
    p.run("opcf /ch/ch1");
    p.run("opadd constant w\nopparm w rate 1000000 end 1 name0 'c[1-64]' value0 1 single 0");
    p.run("opadd delay d\nopwire w -0 d\nopparm d units 1 numcopies 2 delay1 100 gain1 0.5 "
          "delay2 3000 gain2 -0.25");
    CHOP_Node *d = static_cast<CHOP_Node *>(p.net->findChild("d"));
    OP_Context ctx(0);
    const CL_Clip *clip = d->getCookedClip(&ctx);
    if (!clip || clip->getNumTracks() != theChannels || clip->getTrackLength() != theSamples) {
        UT_String text;
        d->getErrorManager().getErrorMessages(text);

        const std::string why = "the delay did not cook 64 x 10^6 samples: " +
                                std::string(text.buffer() ? text.buffer() : "") +
                                (clip ? std::to_string(clip->getNumTracks()) + " x " +
                                            std::to_string(clip->getTrackLength())
                                      : std::string());
        state.SkipWithError(why.c_str());
        UT_MemoryBudget::setLimit(saved);
        return;
    }
    const kvbench::WarmFigures figures;
    for (auto _ : state) {
        d->forceCook();
        benchmark::DoNotOptimize(d->getCookedClip(&ctx));
    }
    figures.report(state);
    UT_MemoryBudget::setLimit(saved);
}
BENCHMARK(BM_Delay64x1M)->Unit(benchmark::kMillisecond);

void BM_PlainDelay64x1M(benchmark::State &state)
{
    std::vector<std::vector<float>> in(theChannels, std::vector<float>(theSamples, 1.0f));
    std::vector<std::vector<float>> out(theChannels, std::vector<float>(theSamples));
    const int d1 = 100, d2 = 3000;
    for (auto _ : state) {
        for (int c = 0; c < theChannels; c++) {
            float *o = out[(size_t)c].data();
            const float *x = in[(size_t)c].data();
            std::fill(o, o + theSamples, 0.0f);
            for (int j = 0; j + d1 < theSamples; j++)
                o[j + d1] += 0.5f * x[j];
            for (int j = 0; j + d2 < theSamples; j++)
                o[j + d2] += -0.25f * x[j];
        }
        benchmark::DoNotOptimize(out[0].data());
    }
}
BENCHMARK(BM_PlainDelay64x1M)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
