// Converting a grid of quadrilaterals into one mesh, against building the
// same mesh directly from the known grid in flat arrays (the floor of the
// work: the grid's positions, made outside the timing as a flat array of
// x, y, z floats, copied into the mesh's own array of positions in mesh
// order, and the mesh's table of one point number per vertex written;
// none of the searching or deleting). Beside them the same direct build in
// the detail (points appended and a mesh primitive's vertices set), our
// storage's own cost. The rows grow the grid from 10^4 to 10^5 and 10^6
// points, so that the time per point shows whether the conversion stays
// linear. Each side has its input made outside the timing and makes its
// output afresh every round; main keeps freed memory in the process
// (glibc's mmap and trim thresholds raised) and each row warms up first,
// so that no side pays a page fault per fresh page in the timed rounds
// and the rows time the work, not the kernel's first touch.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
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
BM_BuildMeshInDetail(benchmark::State &state)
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
BENCHMARK(BM_BuildMeshInDetail)
    ->Arg(99)
    ->Arg(315)
    ->Arg(999)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5);

// A mesh in flat arrays: its rows and columns, the positions of its points
// (x, y, z floats) and the point number of each vertex, row by row. The
// arrays are left unset, as the detail's new records are, and every entry
// is written once.
struct FlatMesh {
    FlatMesh(int rows, int cols)
        : rows(rows), cols(cols), pos(new float[size_t(rows) * size_t(cols) * 3]),
          vertexPoint(new unsigned[size_t(rows) * size_t(cols)])
    {
    }
    int rows, cols;
    std::unique_ptr<float[]> pos;
    std::unique_ptr<unsigned[]> vertexPoint;
};

// The output is made and freed within the round: the free is the one
// piece of teardown timed, on the yardstick's side, and costs it little
// (no page goes back to the kernel).
void
BM_BuildMeshFlat(benchmark::State &state)
{
    int n = int(state.range(0));
    const size_t side = size_t(n) + 1;
    // The grid's positions as quadGrid makes them, point (r, c) at
    // r * (n + 1) + c.
    std::vector<float> grid;
    grid.reserve(side * side * 3);
    for (int r = 0; r <= n; r++)
        for (int c = 0; c <= n; c++) {
            grid.push_back(float(c));
            grid.push_back(float(r));
            grid.push_back(0.0f);
        }
    for (auto _ : state) {
        FlatMesh m(n + 1, n + 1);
        for (size_t r = 0; r < side; r++)
            for (size_t c = 0; c < side; c++) {
                const size_t k = r * side + c;
                m.pos[3 * k] = grid[3 * k];
                m.pos[3 * k + 1] = grid[3 * k + 1];
                m.pos[3 * k + 2] = grid[3 * k + 2];
                m.vertexPoint[k] = unsigned(k);
            }
        benchmark::DoNotOptimize(m.pos.get());
        benchmark::DoNotOptimize(m.vertexPoint.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n + 1) * (n + 1));
}
BENCHMARK(BM_BuildMeshFlat)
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
