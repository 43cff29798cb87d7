// The serial-device channel operators' cooks without a device: Puppet
// (time-sliced, 4 samples a frame), FifthGlove and the Mini Bird, each naming a port that
// does not exist, so that the device thread keeps failing to connect while
// the cooks run. A cook only posts its settings and takes what the thread
// has; it never waits for the line. "allocs" is the heap calls per warm
// cook.
#include <benchmark/benchmark.h>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "input/UT_InputEvents.h"
#include "input/UT_PlayState.h"

namespace {

void cookFrames(benchmark::State &state, CHOP_Node *node)
{
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 1000);
    m->setFramesPerSecond(60);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    int frame = 0;
    for (int i = 0; i < 4; i++, frame++) {
        OP_Context ctx(frame / 60.0f);
        m->setEvaluateTime(ctx.time);
        UTgetPlayState()->setFrame((float)(frame + 1));
        node->getCookedClip(&ctx);
    }
    const long long before = kvbench::allocations().load();
    long long cooks = 0;
    for (auto _ : state) {
        const int f = frame++ % 60000;
        const float t = f / 60.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)(f + 1));
        OP_Context ctx(t);
        benchmark::DoNotOptimize(node->getCookedClip(&ctx));
        cooks++;
    }
    state.counters["allocs"] =
        cooks ? double(kvbench::allocations().load() - before) / double(cooks) : 0.0;
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
}

void BM_PuppetNoDevice(benchmark::State &state)
{
    BenchChopProject p;
    UTgetInputEvents()->setPlaying(0);
    p.run("opcf /ch/ch1\nopadd puppet pp\n"
          "opparm pp port other portname /nonexistent/tty rate r240 timeslice 1");
    cookFrames(state, static_cast<CHOP_Node *>(p.net->findChild("pp")));
}
BENCHMARK(BM_PuppetNoDevice)->Unit(benchmark::kMicrosecond);

void BM_GloveNoDevice(benchmark::State &state)
{
    BenchChopProject p;
    p.run("opcf /ch/ch1\nopadd fglove gl\nopparm gl port other portname /nonexistent/tty");
    cookFrames(state, static_cast<CHOP_Node *>(p.net->findChild("gl")));
}
BENCHMARK(BM_GloveNoDevice)->Unit(benchmark::kMicrosecond);

void BM_MiniBirdNoDevice(benchmark::State &state)
{
    BenchChopProject p;
    p.run("opcf /ch/ch1\nopadd minibird mb\nopparm mb port other portname /nonexistent/tty");
    cookFrames(state, static_cast<CHOP_Node *>(p.net->findChild("mb")));
}
BENCHMARK(BM_MiniBirdNoDevice)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
