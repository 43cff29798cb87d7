// Converting a grid of quadrilaterals into one mesh, against building the
// same mesh directly from the known grid (the floor of the work: the same
// points and vertices, none of the searching or deleting). The rows grow
// the grid from 10^4 to 10^5 and 10^6 points, so that the time per point
// shows whether the conversion stays linear. Both sides free a detail of
// tens of megabytes each round; main keeps freed memory in the process
// (glibc's mmap and trim thresholds raised) and each row warms up first,
// so that neither side pays a page fault per fresh page in the timed
// rounds and the rows time the work, not the kernel's first touch.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <vector>

#include "geo/GEO_PrimMesh.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

namespace {

void
quadGrid(GU_Detail &d, int n)
{
    std::vector<GEO_Point *> pts;
    pts.reserve(size_t(n + 1) * size_t(n + 1));
    for (int r = 0; r <= n; r++)
        for (int c = 0; c <= n; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), 0, 1));
            pts.push_back(p);
        }
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
            int k = r * (n + 1) + c;
            p->getVertex(0).setPt(pts[size_t(k)]);
            p->getVertex(1).setPt(pts[size_t(k + 1)]);
            p->getVertex(2).setPt(pts[size_t(k + n + 2)]);
            p->getVertex(3).setPt(pts[size_t(k + n + 1)]);
        }
}

void
BM_ConvertQuadGridToMesh(benchmark::State &state)
{
    int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GU_Detail d;
        quadGrid(d, n);
        GU_ConvertParms parms;
        parms.fromTypes = GEOPRIMPOLY;
        parms.toType = GEOPRIMMESH;
        state.ResumeTiming();
        d.convert(parms);
        benchmark::DoNotOptimize(d.numPrimitives());
        state.PauseTiming();
        d.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n + 1) * (n + 1));
}
BENCHMARK(BM_ConvertQuadGridToMesh)
    ->Arg(99)
    ->Arg(315)
    ->Arg(999)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5);

void
BM_BuildMeshDirectly(benchmark::State &state)
{
    int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GU_Detail d;
        quadGrid(d, n);
        state.ResumeTiming();
        auto *m = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
        m->setSize(n + 1, n + 1);
        for (int r = 0; r <= n; r++)
            for (int c = 0; c <= n; c++) {
                GEO_Point *p = d.appendPoint();
                p->setPos(d.point(unsigned(r * (n + 1) + c))->getPos());
                (*m)(unsigned(r), unsigned(c)).setPt(p);
            }
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        d.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n + 1) * (n + 1));
}
BENCHMARK(BM_BuildMeshDirectly)
    ->Arg(99)
    ->Arg(315)
    ->Arg(999)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5);

// The largest mmap threshold glibc takes (32 MB on 64-bit systems):
// every table of the 10^6 row is below it. Freed memory is never given
// back. Set before main, ahead of every row.
const bool theMemoryKept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
