// Tessellation of a detail of 1,000 metaballs, as the viewer rebuilds it
// each frame: clusters, one polygonising sweep per cluster, triangles per
// second reported; the wire outlines of the same detail; ray queries on its
// density tree with and without the kd-tree index. No Debian library
// polygonises or ray-casts metaball fields, so there is no side-by-side
// yardstick here.
#include "bench_metaballs.h"
#include "geo/GEO_MetaNode.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMetaBall.h"
#include "gu/cache/GU_TessCache.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A 10 x 10 x 10 lattice of balls of radius 0.6 to 1.2 with a little
// jitter: spaced 3 apart they stay separate clusters, each polygonised on
// a grid of its own, which is how scattered metaballs are drawn.
void fillBalls(GU_Detail &d, int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f), radius(0.6f, 1.2f);
    for (int i = 0; i < n; i++) {
        GU_MetaBallParms parms;
        parms.gdp = &d;
        float r = radius(rng);
        parms.xform(0, 0) = parms.xform(1, 1) = parms.xform(2, 2) = r;
        parms.xform(3, 0) = float(i % 10) * 3 + jitter(rng);
        parms.xform(3, 1) = float(i / 10 % 10) * 3 + jitter(rng);
        parms.xform(3, 2) = float(i / 100) * 3 + jitter(rng);
        GU_PrimMetaBall::build(parms, "wyvill");
    }
}

long triangles(GU_Detail &d)
{
    long t = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        t += d.primitive(i)->getVertexCount() - 2;
    return t;
}

void BM_TessellateMetaballs(benchmark::State &state)
{
    GU_Detail d;
    fillBalls(d, 1000);
    GU_CacheRequest req;
    req.lod = float(state.range(0)) / 10;
    long tris = 0;
    for (auto _ : state) {
        d.markMetaCacheDirty(1);
        d.tesselate(req, GU_TessCache::MODE_SHADED, -1);
        tris += triangles(d.getMetaCache()->detail());
    }
    state.counters["triangles/s"] = benchmark::Counter(double(tris), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(triangles(d.getMetaCache()->detail()));
}
BENCHMARK(BM_TessellateMetaballs)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// The wire form of the same detail: 30 outline planes per cluster at lod 1.
void BM_MetaContours(benchmark::State &state)
{
    GU_Detail d;
    fillBalls(d, 1000);
    GU_CacheRequest req;
    req.lod = 1.0f;
    long polys = 0;
    for (auto _ : state) {
        d.markMetaCacheDirty(1);
        d.tesselate(req, GU_TessCache::MODE_WIRE, -1);
        polys += long(d.getMetaCache()->detail().numPrimitives());
    }
    state.counters["outlines/s"] = benchmark::Counter(double(polys), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MetaContours)->Unit(benchmark::kMillisecond);

// First crossings of 1,000 rays with the 1,000-ball density tree, walking
// the leaves (0) or through the kd-tree index (1).
void BM_MetaRayFirst(benchmark::State &state)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(0, 27);
    GEO_MetaSum sum;
    kvbench::scatterBalls(sum, 1000, 27, 0.6f, 1.2f, rng);
    if (state.range(0))
        sum.buildIndex();
    long hits = 0, rays = 0;
    for (auto _ : state) {
        for (int r = 0; r < 1000; r++) {
            GEO_MetaRay ray(UT_Vector3(pos(rng), pos(rng), -5), UT_Vector3(0.1f, 0.05f, 1));
            float t;
            hits += sum.intersectRayFirst(ray, UT_Vector2(0, 100), t);
            rays++;
        }
    }
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["hit share"] = double(hits) / double(rays ? rays : 1);
}
BENCHMARK(BM_MetaRayFirst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
