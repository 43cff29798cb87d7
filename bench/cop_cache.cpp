// COP requests through the caches: a 1920 x 1080 image assembled from
// bands against the same generator cooked in one call, a request
// answered from the cache (with the heap calls it makes), and chains of
// pass-through nodes cooked whole (the time per node stays flat as the
// chain grows).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "app/AP_Install.h"
#include "bench/bench_alloc_counter.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Node.h"
#include "cop/COP_Table.h"
#include "cop/COP_Unary.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "util/UT_Budget.h"

namespace {


// A gradient generator.
class BenchGen : public COP_Node {
public:
    using COP_Node::COP_Node;
    int cookMyRaster(OP_Context &ctx) override
    {
        IMG_Raster *r = makeImage(ctx);
        storeCookedRaster(r, ctx);
        return 0;
    }
    static IMG_Raster *makeImage(const OP_Context &ctx)
    {
        IMG_Raster *r = new IMG_Raster(ctx.xres, ctx.yres, 0);
        for (int y = 0; y < ctx.yres; y++) {
            UT_RGBA *row = r->getPixel(0, (short)y);
            const int fy = y + COProwsBelow(ctx);
            for (int x = 0; x < ctx.xres; x++)
                row[x] = UT_RGBA{(unsigned char)x, (unsigned char)fy,
                                 (unsigned char)(x ^ fy), 255};
        }
        r->setBand(COProwsBelow(ctx), COProwsAbove(ctx));
        return r;
    }
};

// Passes its input's image through.
class BenchPass : public COP_UnarySimple {
public:
    using COP_UnarySimple::COP_UnarySimple;
    void processImage(IMG_Raster *, OP_Context &) override {}
};

struct Project {
    std::unique_ptr<OP_Director> director;
    BenchGen *gen = nullptr;
    Project()
    {
        APinstallModules();
        OP_OperatorTable *t = COPgetOperatorTable();
        t->addOperator(new OP_OperatorType(
            "benchgen", "benchgen",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new BenchGen(n, name, type); },
            COP_Node::getBaseTemplateChain(), 0, 0,
            COP_Node::getBaseVariableChain(), 0));
        t->addOperator(new OP_OperatorType(
            "benchpass", "benchpass",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new BenchPass(n, name, type); },
            COP_Node::getBaseTemplateChain(), 1, 1,
            COP_Node::getBaseVariableChain(), 0));
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        OP_Network *comp = static_cast<OP_Network *>(
            director->getManager(OP_MANAGER_COMP)->createNode("comp", "img1"));
        gen = static_cast<BenchGen *>(comp->createNode("benchgen", "gen"));
        this->comp = comp;
    }
    OP_Network *comp = nullptr;
};

Project &project()
{
    static Project p;
    return p;
}

OP_Context fullRequest()
{
    OP_Context c(0.0f);
    c.type = OP_DATA_IMAGE;
    c.xres = 1920;
    c.yres = 1080;
    c.deep = 0;
    return c;
}

void BM_GeneratorOneCall(benchmark::State &state)
{
    OP_Context c = fullRequest();
    for (auto _ : state) {
        IMG_Raster *r = BenchGen::makeImage(c);
        benchmark::DoNotOptimize(r->getPixels());
        delete r;
    }
}
BENCHMARK(BM_GeneratorOneCall)->Unit(benchmark::kMillisecond);

void BM_FullThroughCache(benchmark::State &state)
{
    BenchGen *gen = project().gen;
    for (auto _ : state) {
        gen->clearImageCaches(0);
        OP_Context c = fullRequest();
        gen->cook(c);
        benchmark::DoNotOptimize(gen->findCachedData(c));
    }
}
BENCHMARK(BM_FullThroughCache)->Unit(benchmark::kMillisecond);

void BM_AssembledFromBands(benchmark::State &state)
{
    BenchGen *gen = project().gen;
    const float fraction = float(state.range(0)) / 100.0f;
    for (auto _ : state) {
        gen->clearImageCaches(0);
        OP_Context c = fullRequest();
        gen->assembleFullImage(c, fraction);
        benchmark::DoNotOptimize(gen->findCachedData(c));
    }
}
BENCHMARK(BM_AssembledFromBands)->Arg(10)->Arg(30)->Arg(100)
    ->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State &state)
{
    BenchGen *gen = project().gen;
    OP_Context c = fullRequest();
    gen->cook(c);
    long before = kvbench::allocations().load();
    long hits = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gen->cook(c));
        benchmark::DoNotOptimize(gen->findCachedData(c));
        hits++;
    }
    state.counters["heap_calls_per_hit"] =
        double(kvbench::allocations().load() - before) / double(hits ? hits : 1);
}
BENCHMARK(BM_CacheHit);

// A generator and n pass-through nodes after it, cooked whole at one
// frame with every image cache emptied first: every node's cook asks for
// the frame range and resolution of the chain below it.
void BM_ChainCook(benchmark::State &state)
{
    const int n = int(state.range(0));
    OP_Network *comp = project().comp;
    std::vector<COP_Node *> chain{
        static_cast<BenchGen *>(comp->createNode("benchgen", nullptr))};
    for (int i = 0; i < n; i++) {
        auto *pass = static_cast<COP_Node *>(comp->createNode("benchpass", nullptr));
        pass->setInput(0, chain.back());
        chain.push_back(pass);
    }
    for (auto _ : state) {
        for (COP_Node *node : chain)
            node->clearImageCaches(0);
        OP_Context c(0.0f);
        c.type = OP_DATA_IMAGE;
        c.xres = 16;
        c.yres = 8;
        benchmark::DoNotOptimize(chain.back()->cook(c));
    }
    // Seconds per node cooked: flat when a chain cooks in linear time.
    state.counters["s_per_node"] = benchmark::Counter(
        double(n + 1), benchmark::Counter::kIsIterationInvariantRate |
                           benchmark::Counter::kInvert);
    for (size_t i = chain.size(); i-- > 0;)
        comp->destroyNode(chain[i]);
}
BENCHMARK(BM_ChainCook)->Arg(1000)->Arg(5000)->Arg(20000)
    ->Unit(benchmark::kMillisecond);

// A request past the memory budget, made again every frame: a refused
// node has no cooked image, so each frame's request cooks it again, and
// the refusal before the cook keeps that cheap.
void BM_RefusedRequestPerFrame(benchmark::State &state)
{
    BenchGen *gen = project().gen;
    gen->clearImageCaches(0);
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (1 << 20));
    int frame = 0;
    long refused = 0;
    for (auto _ : state) {
        OP_Context c = fullRequest();
        c.time = COPtime(1 + frame++ % 600);
        c.xres = 4000;
        c.yres = 4000;
        refused += gen->cook(c) == 0;
    }
    UT_MemoryBudget::setLimit(saved);
    state.counters["refused"] =
        double(refused) / double(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_RefusedRequestPerFrame);

} // namespace


BENCHMARK_MAIN();
