// Channel operators, second set: a mixed network of 52 nodes (waves,
// noises, constants, maths, renames, a merge and an export) cooked once
// per frame at 60 frames a second; the Expression operator over 64
// channels of 10^5 samples beside muParser evaluating the same expression
// per sample (when installed); a Math Add of two 64-channel inputs of
// 10^6 samples beside a plain loop over flat arrays; and the Noise
// generator over 60 s at 44.1 kHz.
#include <benchmark/benchmark.h>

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
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

#ifdef KV_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

// The shared channel project, with the object network at hand.
struct Project : BenchChopProject {
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
};

// A project whose cooks are bounded neither by the frame's evaluation
// budget nor by a synth's memory budget: the big rows measure the work.
struct BigProject : Project {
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

// Ten groups of wave (phase moving with time), noise and constant into a
// math, renamed; the renames merged and exported to an object's
// translate: 52 nodes.
void BM_MixedNetworkPerFrame(benchmark::State &state)
{
    Project p;
    p.objects->createNode("geo", "geo1");
    CHOP_Node *merge = p.make("merge", "all");
    for (int g = 0; g < 10; g++) {
        const std::string n = std::to_string(g);
        CHOP_Node *w = p.make("wave", "w" + n);
        w->setFloat("end", 0.1f, 0, 0);
        p.run("chadd /ch/ch1/w" + n + " phase");
        p.run("chkey -t 0 -F '$T' /ch/ch1/w" + n + "/phase");
        CHOP_Node *z = p.make("noise", "n" + n);
        z->setFloat("end", 0.1f, 0, 0);
        z->setFloat("seed", (float)g, 0, 0);
        CHOP_Node *c = p.make("constant", "c" + n);
        CHOP_Node *m = p.make("math", "m" + n);
        m->setInput(0, w);
        m->setInput(1, z);
        m->setInput(2, c);
        m->setInt("chopop", 1, 0, 0);
        CHOP_Node *r = p.make("rename", "r" + n);
        r->setInput(0, m);
        r->setString(UT_String("*"), "renamefrom", 0, 0);
        r->setString(UT_String(("ch" + n).c_str()), "renameto", 0, 0);
        merge->setInput(g, r);
    }
    CHOP_Node *e = p.make("export", "e");
    e->setInput(0, merge);
    e->setString(UT_String("ch[0-2]"), "channels", 0, 0);
    e->setString(UT_String("t?"), "path", 0, 0);
    e->setExportFlag(1);
    int frame = 0;
    // The first cook makes the clips; the loop's cooks are warm.
    {
        OP_Context ctx(0);
        benchmark::DoNotOptimize(e->getCookedClip(&ctx));
    }
    const kvbench::WarmFigures figures;
    for (auto _ : state) {
        const float t = (frame++ % 600) / 60.0f;
        p.director->getCommandManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        benchmark::DoNotOptimize(e->getCookedClip(&ctx));
    }
    figures.report(state);
}
BENCHMARK(BM_MixedNetworkPerFrame)->Unit(benchmark::kMicrosecond);

const char *const theExpression = "$V * 2 + $I * 0.001";

void BM_ExpressionOperator64x1e5(benchmark::State &state)
{
    BigProject p;
    CHOP_Node *w = p.make("wave", "w");
    w->setString(UT_String("c[0-63]"), "channelname", 0, 0);
    w->setFloat("rate", 100000, 0, 0);
    w->setFloat("end", 1, 0, 0);
    CHOP_Node *x = p.make("express", "x");
    x->setInput(0, w);
    p.run("chadd /ch/ch1/x expr0");
    p.run(std::string("chkey -t 0 -F '") + theExpression + "' /ch/ch1/x/expr0");
    cookAgain(state, x);
    state.SetItemsProcessed(state.iterations() * 64 * 100000);
}
BENCHMARK(BM_ExpressionOperator64x1e5)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_MUPARSER
void BM_MuParser64x1e5(benchmark::State &state)
{
    std::vector<std::vector<float>> in(64, std::vector<float>(100000, 0.5f));
    std::vector<std::vector<float>> out(64, std::vector<float>(100000));
    double v = 0, index = 0;
    mu::Parser parser;
    parser.DefineVar("V", &v);
    parser.DefineVar("I", &index);
    parser.SetExpr("V * 2 + I * 0.001");
    for (auto _ : state) {
        for (size_t s = 0; s < 100000; s++) {
            index = (double)s;
            for (size_t c = 0; c < 64; c++) {
                v = in[c][s];
                out[c][s] = (float)parser.Eval();
            }
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 100000);
}
BENCHMARK(BM_MuParser64x1e5)->Unit(benchmark::kMillisecond);
#endif

void BM_MathAdd64x1e6(benchmark::State &state)
{
    BigProject p;
    CHOP_Node *a = p.make("wave", "a");
    CHOP_Node *b = p.make("wave", "b");
    for (CHOP_Node *w : {a, b}) {
        w->setString(UT_String("c[0-63]"), "channelname", 0, 0);
        w->setFloat("rate", 1000000, 0, 0);
        w->setFloat("end", 1, 0, 0);
    }
    CHOP_Node *m = p.make("math", "m");
    m->setInput(0, a);
    m->setInput(1, b);
    m->setInt("chopop", 1, 0, 0);
    cookAgain(state, m);
}
BENCHMARK(BM_MathAdd64x1e6)->Unit(benchmark::kMillisecond);

void BM_PlainAdd64x1e6(benchmark::State &state)
{
    std::vector<std::vector<float>> a(64, std::vector<float>(1000000, 1.0f));
    std::vector<std::vector<float>> b(64, std::vector<float>(1000000, 2.0f));
    std::vector<std::vector<float>> out(64, std::vector<float>(1000000));
    for (auto _ : state) {
        for (size_t c = 0; c < 64; c++)
            for (size_t i = 0; i < 1000000; i++)
                out[c][i] = a[c][i] + b[c][i];
        benchmark::DoNotOptimize(out[0].data());
    }
}
BENCHMARK(BM_PlainAdd64x1e6)->Unit(benchmark::kMillisecond);

void BM_NoiseSixtySeconds(benchmark::State &state)
{
    BigProject p;
    CHOP_Node *n = p.make("noise", "n");
    n->setFloat("rate", 44100, 0, 0);
    n->setFloat("end", 60, 0, 0);
    n->setInt("function", (int)state.range(0), 0, 0);
    cookAgain(state, n);
}
// Sparse lattice noise, then white noise.
BENCHMARK(BM_NoiseSixtySeconds)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
