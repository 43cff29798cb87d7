// Channel operators running QEL programs: the qel operator scaling 64
// channels of 10^5 samples by 2 ("mul V gain"), beside the Expression
// operator with the same formula ("$V * 2") over the same input, and a
// plain loop that copies and scales the same arrays. Each cook of an
// operator copies its input clip first, as the loop does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "util/UT_FileUtil.h"
#include "util/UT_String.h"

namespace {

constexpr int CHANNELS = 64;
constexpr int SAMPLES = 100000;

// A directory of this run holding the program.
std::string programPath()
{
    static const std::string path = [] {
        const char *tmp = UTgetTempDirectory();
        const std::string p = std::string(tmp ? tmp : "/tmp") + "/bench_qel_scale";
        std::ofstream(p + ".qel") << "_decl gain float parm 1\nmul V gain\n";
        return p;
    }();
    return path;
}

// The input: 64 channels of 10^5 zero samples (no program runs on them).
CHOP_Node *makeSource(BenchChopProject &p)
{
    CHOP_Node *src = p.make("qel", "src");
    p.run("opparm /ch/ch1/src units samples start 0 end " + std::to_string(SAMPLES - 1) +
          " name 'chan[0-" + std::to_string(CHANNELS - 1) + "]' script ''");
    OP_Context ctx(0.0f);
    CL_Clip *clip = src->getCookedClip(&ctx);
    if (!clip || clip->getNumTracks() != CHANNELS || clip->getTrackLength() != SAMPLES)
        std::fprintf(stderr, "qel_chop: the source is not %d x %d\n", CHANNELS, SAMPLES);
    return src;
}

void cookLoop(benchmark::State &state, BenchChopProject &p, CHOP_Node *node)
{
    OP_Context ctx(0.0f);
    p.director->getCommandManager()->startFrame();
    if (!node->getCookedClip(&ctx))
        state.SkipWithError("the operator did not cook");
    const kvbench::WarmFigures figures;
    for (auto _ : state) {
        // Each cook is a frame of its own, with the frame's budget.
        p.director->getCommandManager()->startFrame();
        node->forceCook();
        benchmark::DoNotOptimize(node->getClip());
    }
    figures.report(state);
    state.SetItemsProcessed(state.iterations() * (int64_t)CHANNELS * SAMPLES);
}

void BM_QelChopScale(benchmark::State &state)
{
    BenchChopProject p;
    CHOP_Node *src = makeSource(p);
    CHOP_Node *q = p.make("qel", "q");
    q->setInput(0, src);
    q->setString(UT_String((programPath() + " gain 2").c_str(), 1), "script", 0, 0.0f);
    cookLoop(state, p, q);
}
BENCHMARK(BM_QelChopScale)->Unit(benchmark::kMillisecond);

void BM_ExpressionChopScale(benchmark::State &state)
{
    BenchChopProject p;
    CHOP_Node *src = makeSource(p);
    CHOP_Node *e = p.make("express", "e");
    e->setInput(0, src);
    p.run("opparm /ch/ch1/e expr0 '$V * 2'");
    cookLoop(state, p, e);
}
BENCHMARK(BM_ExpressionChopScale)->Unit(benchmark::kMillisecond);

void BM_PlainLoopScale(benchmark::State &state)
{
    std::vector<std::vector<float>> in(CHANNELS, std::vector<float>(SAMPLES));
    std::vector<std::vector<float>> out(CHANNELS, std::vector<float>(SAMPLES));
    for (int c = 0; c < CHANNELS; c++)
        for (int i = 0; i < SAMPLES; i++)
            in[(size_t)c][(size_t)i] = (float)i;
    const float gain = 2.0f;
    for (auto _ : state) {
        for (int c = 0; c < CHANNELS; c++) {
            const float *s = in[(size_t)c].data();
            float *d = out[(size_t)c].data();
            for (int i = 0; i < SAMPLES; i++)
                d[i] = s[i];
            for (int i = 0; i < SAMPLES; i++)
                d[i] *= gain;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)CHANNELS * SAMPLES);
}
BENCHMARK(BM_PlainLoopScale)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
