// Display cache rebuilds of spline surfaces: a 64 x 64-span bicubic
// surface at several levels of detail, untrimmed and with a circular
// hole. Reported as drawn triangles per second.
#include "gu/cache/GU_SurfaceCache.h"
#include "tests/gu/GU_TestSurfaces.h"

#include <benchmark/benchmark.h>

namespace {

long
triangleCount(GU_SurfaceCache &cache, int spans)
{
    GU_TrimStrips *s = cache.getTrimStrips();
    if (!s) {
        long q = long(cache.getSteps()) * spans;
        return 2 * q * q;
    }
    long n = s->getTriangleCount();
    s->reset();
    int a, b;
    while (s->nextStrip()) {
        int pairs = 0;
        while (s->nextStripPair(&a, &b))
            pairs++;
        n += 2 * (pairs - 1);
    }
    return n;
}

// Rebuilds the cache of a 64x64-span surface at the level of detail given
// by the argument and reports the triangles made per second.
template <typename Surface>
void
rebuildCache(benchmark::State &state)
{
    const int spans = 64;
    Surface surface(spans);
    GU_SurfaceCache cache;
    GU_DisplayCacheParms p;
    p.lod = float(state.range(0));
    for (auto _ : state) {
        cache.markDirty();
        cache.update(surface, p);
        benchmark::DoNotOptimize(cache.positions().data());
        benchmark::DoNotOptimize(cache.getTrimStrips());
    }
    long tris = triangleCount(cache, spans);
    state.counters["triangles"] = double(tris);
    state.counters["triangles/s"] =
        benchmark::Counter(double(tris) * double(state.iterations()), benchmark::Counter::kIsRate);
}

class TrimmedBicubic : public GU_TestBicubic {
public:
    explicit TrimmedBicubic(int spans)
        : GU_TestBicubic(spans),
          myHole(GUtestRegion(nullptr,
                              {GUtestCircle(spans * 0.5f, spans * 0.5f, spans * 0.3f, 512, true)},
                              0, float(spans)))
    {
    }
    const GD_TrimLoop *getTrimLoops(UT_Interrupt *) const override { return myHole.get(); }

private:
    GU_TestLoopTree myHole;
};

void
BM_SurfaceCacheRebuild(benchmark::State &state)
{
    rebuildCache<GU_TestBicubic>(state);
}
BENCHMARK(BM_SurfaceCacheRebuild)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void
BM_TrimmedSurfaceCacheRebuild(benchmark::State &state)
{
    rebuildCache<TrimmedBicubic>(state);
}
BENCHMARK(BM_TrimmedSurfaceCacheRebuild)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
