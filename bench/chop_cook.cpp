// Channel operators: a network of waves, constants and merges cooked once
// per frame at 60 frames a second; one Wave of 60 s at
// 44.1 kHz beside a plain sine loop over a float array; and a Merge of 64
// channels of 10^6 samples beside a plain copy of the same arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_chop_project.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_ClipMerge.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

using Project = BenchChopProject;

// 48 generators (waves with a time-dependent phase and constants) in
// merges of four and the merges in one merge: 61 nodes.
void BM_NetworkPerFrame(benchmark::State &state)
{
    Project p;
    std::vector<CHOP_Node *> merges;
    for (int m = 0; m < 12; m++) {
        CHOP_Node *merge = p.make("merge", "m" + std::to_string(m));
        for (int k = 0; k < 4; k++) {
            const std::string name = "g" + std::to_string(m * 4 + k);
            CHOP_Node *g = p.make(k % 2 ? "wave" : "constant", name);
            if (k % 2) {
                g->setFloat("end", 0.1f, 0, 0);
                // A phase that moves with time makes the network cook
                // every frame.
                std::ostringstream out, err;
                const std::string path = "/ch/ch1/" + name;
                p.director->getCommandManager()->execute(
                    ("chadd " + path + " phase").c_str(), 0, &out, &err, 1);
                p.director->getCommandManager()->execute(
                    ("chkey -t 0 -F '$T' " + path + "/phase").c_str(), 0, &out,
                    &err, 1);
            }
            merge->setInput(k, g);
        }
        merges.push_back(merge);
    }
    CHOP_Node *all = p.make("merge", "all");
    for (size_t i = 0; i < merges.size(); i++)
        all->setInput((int)i, merges[i]);
    int frame = 0;
    for (auto _ : state) {
        const float t = (frame++ % 600) / 60.0f;
        p.director->getCommandManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        benchmark::DoNotOptimize(all->getCookedClip(&ctx));
    }
}
BENCHMARK(BM_NetworkPerFrame)->Unit(benchmark::kMicrosecond);

void BM_WaveSixtySeconds(benchmark::State &state)
{
    Project p;
    CHOP_Node *w = p.make("wave", "w");
    w->setFloat("rate", 44100, 0, 0);
    w->setFloat("end", 60, 0, 0);
    w->setFloat("period", 1 / 440.0f, 0, 0);
    for (auto _ : state) {
        w->forceCook();
        benchmark::DoNotOptimize(w->getClip());
    }
}
BENCHMARK(BM_WaveSixtySeconds)->Unit(benchmark::kMillisecond);

// A time-dependent Wave of 60 s at 44.1 kHz (10 MB) under a memory budget
// of 1 MB: refused every frame, each refusal made before any sample is
// allocated.
void BM_RefusedWavePerFrame(benchmark::State &state)
{
    Project p;
    CHOP_Node *w = p.make("wave", "w");
    w->setFloat("rate", 44100, 0, 0);
    w->setFloat("end", 60, 0, 0);
    std::ostringstream out, err;
    p.director->getCommandManager()->execute("chadd /ch/ch1/w phase", 0, &out,
                                             &err, 1);
    p.director->getCommandManager()->execute(
        "chkey -t 0 -F '$T' /ch/ch1/w/phase", 0, &out, &err, 1);
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (1 << 20));
    int frame = 0;
    long refused = 0;
    for (auto _ : state) {
        const float t = (frame++ % 600) / 60.0f;
        p.director->getCommandManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        CL_Clip *clip = w->getCookedClip(&ctx);
        refused += !clip || clip->getNumTracks() == 0;
    }
    UT_MemoryBudget::setLimit(saved);
    state.counters["refused"] =
        double(refused) / double(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_RefusedWavePerFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainSineSixtySeconds(benchmark::State &state)
{
    std::vector<float> out(44100 * 60);
    for (auto _ : state) {
        const double w = 2 * 3.14159265358979 * 440 / 44100;
        for (size_t i = 0; i < out.size(); i++)
            out[i] = (float)std::sin(w * (double)i);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainSineSixtySeconds)->Unit(benchmark::kMillisecond);

std::vector<std::unique_ptr<CL_Clip>> makeInputs(int channels, int samples)
{
    std::vector<std::unique_ptr<CL_Clip>> clips;
    for (int c = 0; c < channels; c++) {
        auto clip = std::make_unique<CL_Clip>(samples);
        clip->setRate(1000);
        CL_Track *t = clip->addTrack(("c" + std::to_string(c)).c_str());
        for (int i = 0; i < samples; i++)
            (*t)(i) = (float)i;
        clips.push_back(std::move(clip));
    }
    return clips;
}

void BM_Merge64x1M(benchmark::State &state)
{
    auto clips = makeInputs(64, 1000000);
    std::vector<const CL_Track *> list;
    for (auto &c : clips)
        list.push_back(c->getTrack(0));
    CL_Clip out;
    CL_ClipMerge merge;
    for (auto _ : state) {
        merge.merge(list, out, CL_ALIGN_EXTEND, 1000, 0);
        benchmark::DoNotOptimize(out.getTrack(0)->getData());
    }
}
BENCHMARK(BM_Merge64x1M)->Unit(benchmark::kMillisecond);

void BM_PlainCopy64x1M(benchmark::State &state)
{
    std::vector<std::vector<float>> in(64, std::vector<float>(1000000, 1.0f));
    std::vector<std::vector<float>> out(64, std::vector<float>(1000000));
    for (auto _ : state) {
        for (size_t c = 0; c < in.size(); c++)
            for (size_t i = 0; i < in[c].size(); i++)
                out[c][i] = in[c][i];
        benchmark::DoNotOptimize(out[0].data());
    }
}
BENCHMARK(BM_PlainCopy64x1M)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
