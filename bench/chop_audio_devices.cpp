// The sound device operators, one cook a frame at 60 frames a second:
// WinAmp copying its shared block into four channels of 576 samples, and
// Audio In taking a 1/60 s slice from a capture device that records
// silence at once (no sound card is needed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_chop_project.h"
#include "chop/CHOP_WinAmp.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_SharedMem.h"

namespace {

void useNullSoundDevice()
{
    static const bool done = [] {
        char tmpl[] = "/tmp/kvbench_devices.XXXXXX";
        const char *d = mkdtemp(tmpl);
        if (!d)
            return false;
        FILE *rc = fopen((std::string(d) + "/.asoundrc").c_str(), "w");
        if (rc) {
            fputs("pcm.kvbench { type null }\n", rc);
            fclose(rc);
        }
        SYSsetEnv("HOME", d);
        SYSsetEnv("KELVO_AUDIO_DEVICE", "kvbench");
        return true;
    }();
    (void)done;
}

void cookPerFrame(benchmark::State &state, const std::string &type, const std::string &parms)
{
    useNullSoundDevice();
    BenchChopProject p;
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(60);
    m->setRange(0, 100);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    p.run("opcf /ch/ch1");
    p.run("opadd " + type + " n\nopparm n " + parms);
    CHOP_Node *n = static_cast<CHOP_Node *>(p.net->findChild("n"));
    int frame = 0;
    for (auto _ : state) {
        const int f = frame++ % 6000;
        const float t = f / 60.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)(f + 1));
        OP_Context ctx(t);
        benchmark::DoNotOptimize(n->getCookedClip(&ctx));
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
}

void BM_WinAmpCook(benchmark::State &state)
{
    cookPerFrame(state, "winamp", "rate 60");
    SYSshmUnlink((std::string("/") + CHOP_WinAmp::BLOCK_NAME).c_str());
}
BENCHMARK(BM_WinAmpCook)->Unit(benchmark::kMicrosecond);

void BM_AudioInSlice(benchmark::State &state)
{
    cookPerFrame(state, "audioin", "inputatten 1 rate 44100");
}
BENCHMARK(BM_AudioInSlice)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
