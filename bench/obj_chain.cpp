// Chains of parented objects, the top one moving with time: one frame is
// the world transform of the deepest object at a new time (every object of
// the chain cooks once), and a second ask at the same time costs nothing.
// Compared with itself from 1,000 to 10,000 objects: the cost of a frame
// grows with the chain's length, not with its square.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_objects.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Install.h"
#include "obj/OBJ_Node.h"
#include "obj/OBJ_Table.h"
#include "op/OP_Director.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

struct ChainFixture {
    explicit ChainFixture(int n)
    {
        OP_Network *objects = project.objects;
        for (int i = 0; i < n; i++) {
            OBJ_Node *o = static_cast<OBJ_Node *>(
                objects->createNode("null", ("n" + std::to_string(i)).c_str()));
            o->setFloat("t", 1.0f, 0, 0.0f);
            if (i > 0)
                o->setInput(0, chain.back());
            chain.push_back(o);
        }
        chain[0]->setString(UT_String("$T"), "t", 1, 0.0f);
    }
    BenchObjectProject project;
    std::vector<OBJ_Node *> chain;
};

void BM_ChainFrame(benchmark::State &state)
{
    ChainFixture f((int)state.range(0));
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 24;
        OP_Context ctx(t);
        benchmark::DoNotOptimize(f.chain.back()->getWorldTransform(ctx));
    }
    state.SetComplexityN(state.range(0));
}

void BM_ChainAskedAgain(benchmark::State &state)
{
    ChainFixture f((int)state.range(0));
    OP_Context ctx(0.5f);
    f.chain.back()->getWorldTransform(ctx);
    for (auto _ : state)
        for (OBJ_Node *o : f.chain)
            benchmark::DoNotOptimize(o->getWorldTransform(ctx));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_ChainFrame)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ChainAskedAgain)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();
