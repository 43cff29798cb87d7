// Level-of-detail cache build on a closed 200k-triangle sphere with the
// operator's defaults (step 50 %, minimum 1 %, border 1, edge length 0.1),
// beside the polygon reduction alone (recording the same collapses, which
// the cache replays) and beside meshoptimizer's meshopt_simplify run level
// by level to the same percentages (each level simplified from the one
// before, into buffers allocated outside the timing). The counter "levels"
// is the number of levels; "triangles" the sum of their triangle counts.
#include <benchmark/benchmark.h>

#include <vector>

#include "gu/GU_Detail.h"
#include "gu/poly/GU_LODMeshCache.h"
#include "gu/poly/GU_PolyReduce.h"
#include "tests/gu/GU_PolyReduceMeshes.h"

#ifdef KV_HAVE_MESHOPT
#include <meshoptimizer.h>
#endif

namespace {

const int ROWS = 317, COLS = 316; // 2 x 316 x 316 = 199,712 triangles

GU_Detail &sphere()
{
    static GU_Detail d;
    if (!d.numPoints())
        gu_reduce_test::uvSphere(d, ROWS, COLS, 1.0f);
    return d;
}

GU_LODParms defaults()
{
    GU_LODParms p;
    p.gdp = &sphere();
    p.stepPercent = 50;
    p.minPercent = 1;
    p.borderWeight = 1;
    p.lengthWeight = 0.1f;
    p.noPadding = 1;
    return p;
}

// The percentages of the levels the cache cuts (the first is 100).
const std::vector<float> &levelPercentages()
{
    static std::vector<float> pct;
    if (pct.empty()) {
        GU_LODMeshCache c;
        c.build(defaults());
        for (int i = 0; i < c.getLevelCount(); i++)
            pct.push_back(c.getLevel(i)->percentage);
    }
    return pct;
}

void BM_LODCacheBuild(benchmark::State &state)
{
    const bool strips = state.range(0) != 0;
    const GU_LODParms parms = defaults();
    GU_LODMeshCache cache;
    double triangles = 0;
    for (auto _ : state) {
        cache.markDirty();
        cache.build(parms);
        if (strips)
            cache.buildStrips();
    }
    for (int i = 0; i < cache.getLevelCount(); i++)
        triangles += cache.getLevel(i)->count;
    state.counters["levels"] = cache.getLevelCount();
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_LODCacheBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PolyReduceRecordOnly(benchmark::State &state)
{
    const GU_LODParms lod = defaults();
    GU_PRHistory history;
    for (auto _ : state) {
        history.clear();
        GU_PolyReduceParms parms;
        parms.usePercentage = 1;
        parms.percentage = lod.minPercent;
        parms.preventInversion = 1;
        parms.borderWeight = lod.borderWeight;
        parms.lengthWeight = lod.lengthWeight;
        parms.useOriginalPoints = 1;
        parms.modifyDetail = 0;
        parms.history = &history;
        sphere().polyReduce(parms, nullptr);
        benchmark::DoNotOptimize(history.data());
    }
    state.counters["collapses"] = double(history.size());
}
BENCHMARK(BM_PolyReduceRecordOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KV_HAVE_MESHOPT
void BM_MeshoptSimplifyLevels(benchmark::State &state)
{
    const GU_Detail &d = sphere();
    std::vector<float> pos;
    std::vector<unsigned> full;
    for (unsigned i = 0; i < d.numPoints(); i++)
        for (int k = 0; k < 3; k++)
            pos.push_back(d.point(i)->getPos()(k));
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        for (int k = 0; k < 3; k++)
            full.push_back(unsigned(d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum()));
    const std::vector<float> &pct = levelPercentages();
    std::vector<std::vector<unsigned>> levels(pct.size(), std::vector<unsigned>(full.size()));
    double triangles = 0;
    for (auto _ : state) {
        const unsigned *from = full.data();
        size_t count = full.size();
        triangles = double(full.size() / 3);
        for (size_t i = 1; i < pct.size(); i++) {
            const size_t target = size_t(double(full.size() / 3) * pct[i] * 0.01) * 3;
            count = meshopt_simplify(levels[i].data(), from, count, pos.data(), pos.size() / 3,
                                     sizeof(float) * 3, target, 1.0f, 0, nullptr);
            from = levels[i].data();
            triangles += double(count / 3);
        }
        benchmark::DoNotOptimize(levels.back().data());
    }
    state.counters["levels"] = double(pct.size());
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_MeshoptSimplifyLevels)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
