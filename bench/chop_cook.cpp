// Channel operators: a network of waves, constants and merges cooked once
// per frame at 60 frames a second; one Wave of 60 s at
// 44.1 kHz beside a plain sine loop over a float array; and a Merge of 64
// channels of 10^6 samples (the merge alone and the Merge operator)
// beside a plain copy of the same arrays into a kept buffer. The rows that
// cook one node again and again count the heap calls and page faults of
// each warm cook.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "bench/bench_memory.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_ClipMerge.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

using Project = BenchChopProject;

// A project whose cooks are bounded neither by the frame's evaluation
// budget nor by a synth's memory budget: the big rows measure the work.
struct BigProject : BenchChopProject {
    BigProject()
    {
        savedLimit = UT_MemoryBudget::getLimit();
        UT_MemoryBudget::setLimit(int64_t(16) << 30);
        if (UT_FrameBudget *budget = UTgetInterrupt()->getBudget())
            budget->setLimits(0, 0);
    }
    ~BigProject() { UT_MemoryBudget::setLimit(savedLimit); }
    int64_t savedLimit = 0;
};

// Cooks node once, then again per iteration, counting the heap calls and
// page faults of the warm cooks; an error stops the row.
void cookAgain(benchmark::State &state, CHOP_Node *node)
{
    OP_Context ctx(0);
    node->forceCook();
    if (!node->getCookedClip(&ctx) || node->getClip()->getNumTracks() == 0) {
        state.SkipWithError("the node did not cook");
        return;
    }
    // Only the cooks are counted, not the benchmark library's own calls
    // between runs.
    long long allocs = 0;
    long faults = 0;
    for (auto _ : state) {
        const long long a = kvbench::allocations().load();
        const long f = bench_memory::minorFaults();
        node->forceCook();
        allocs += kvbench::allocations().load() - a;
        faults += bench_memory::minorFaults() - f;
        benchmark::DoNotOptimize(node->getClip()->getTrack(0)->getData());
    }
    state.counters["allocs"] =
        benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.counters["minflt"] =
        benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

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
    // The first cook makes the clips; the loop's cooks are warm.
    {
        OP_Context ctx(0);
        benchmark::DoNotOptimize(all->getCookedClip(&ctx));
    }
    const kvbench::WarmFigures figures;
    for (auto _ : state) {
        const float t = (frame++ % 600) / 60.0f;
        p.director->getCommandManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        benchmark::DoNotOptimize(all->getCookedClip(&ctx));
    }
    figures.report(state);
}
BENCHMARK(BM_NetworkPerFrame)->Unit(benchmark::kMicrosecond);

void BM_WaveSixtySeconds(benchmark::State &state)
{
    BigProject p;
    CHOP_Node *w = p.make("wave", "w");
    w->setFloat("rate", 44100, 0, 0);
    w->setFloat("end", 60, 0, 0);
    w->setFloat("period", 1 / 440.0f, 0, 0);
    cookAgain(state, w);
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
    merge.merge(list, out, CL_ALIGN_EXTEND, 1000, 0);
    long long allocs = 0;
    long faults = 0;
    for (auto _ : state) {
        const long long a = kvbench::allocations().load();
        const long f = bench_memory::minorFaults();
        merge.merge(list, out, CL_ALIGN_EXTEND, 1000, 0);
        allocs += kvbench::allocations().load() - a;
        faults += bench_memory::minorFaults() - f;
        benchmark::DoNotOptimize(out.getTrack(0)->getData());
    }
    state.counters["allocs"] =
        benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.counters["minflt"] =
        benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Merge64x1M)->Unit(benchmark::kMillisecond);

// The Merge operator over a Wave of 64 channels of 10^6 samples (cooked
// once): each cook copies the 64 channels into the merge's own clip.
void BM_MergeChop64x1M(benchmark::State &state)
{
    BigProject p;
    CHOP_Node *w = p.make("wave", "w");
    w->setString(UT_String("c[0-63]"), "channelname", 0, 0);
    w->setFloat("rate", 1000000, 0, 0);
    w->setFloat("end", 1, 0, 0);
    CHOP_Node *m = p.make("merge", "m");
    m->setInput(0, w);
    cookAgain(state, m);
}
BENCHMARK(BM_MergeChop64x1M)->Unit(benchmark::kMillisecond);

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
