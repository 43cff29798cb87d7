// Channel operators that read the time and count events: a network of 50
// Clock, Perform, Fan, Area and Event operators cooked once per frame at
// 60 frames a second, the areas time-sliced, while playing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_chop_project.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"

namespace {

// Ten chains: a clock whose seconds a fan spreads over eight channels,
// the fan's channels integrated slice by slice and turned into events, and
// a perform node measuring the frame steps.
void BM_ClockNetworkPerFrame(benchmark::State &state)
{
    BenchChopProject p;
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(60);
    m->setRange(0, 100);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    std::vector<CHOP_Node *> ends;
    for (int c = 0; c < 10; c++) {
        const std::string k = std::to_string(c);
        p.run("opcf /ch/ch1");
        p.run("opadd clock c" + k + "\nopparm c" + k + " msec '' startref program");
        p.run("opadd fan f" + k + "\nopwire c" + k + " -0 f" + k + "\nopparm f" + k +
              " quantize 0 range loop");
        p.run("opadd area a" + k + "\nopwire f" + k + " -0 a" + k + "\nopparm a" + k +
              " timeslice 1 order 1 units seconds");
        p.run("opadd event e" + k + "\nopwire f" + k + " -0 e" + k + "\nopparm e" + k +
              " attackt 0.1 decayt 0.1 sustaint 0.2 releaset 0.3");
        p.run("opadd perform p" + k);
        for (const char *n : {"a", "e", "p"})
            ends.push_back(static_cast<CHOP_Node *>(p.net->findChild((n + k).c_str())));
    }
    // Every end must cook before the frames are timed.
    {
        m->setEvaluateTime(0);
        UTgetPlayState()->setFrame(1);
        OP_Context ctx(0);
        for (CHOP_Node *n : ends)
            if (!n || !n->getCookedClip(&ctx)) {
                state.SkipWithError("a node of the network did not cook");
                UTgetPlayState()->setState(UT_PlayState::STOPPED);
                return;
            }
    }
    int frame = 1;
    for (auto _ : state) {
        const int f = frame++ % 6000;
        const float t = f / 60.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)(f + 1));
        OP_Context ctx(t);
        for (CHOP_Node *n : ends)
            benchmark::DoNotOptimize(n->getCookedClip(&ctx));
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    state.counters["nodes"] = 50;
}
BENCHMARK(BM_ClockNetworkPerFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
