// Triangle strips of a triangulated 1000 x 1000 grid (2,000,000 triangles
// on 1,002,001 points). Each cell's two triangles are listed the one on
// its left edge first, so that every triangle shares an edge with the next
// one along its row: both builders then make one strip per row, 1,000
// strips of about 2,000 triangles, and the rows compare like outputs.
// (Listed the other way round, meshoptimizer's stripifier, which looks
// for the next triangle among the few listed after the last, pairs the
// two triangles of each cell and makes 996,004 strips where ours still
// makes 1,000: the /1 arguments time that listing.)
//  - BM_TriStrip: the strip builder on a copy of the detail of triangles
//    (made outside the timing). Its timing holds reading the polygons,
//    growing the strips, writing the strip primitives into the detail and
//    deleting the polygons (the whole operation); its output is the
//    detail's triangles replaced by triangle strip primitives.
//  - BM_MeshoptStripify, its yardstick on the public library's own terms:
//    meshopt_stripify of the same triangles as an index list (three point
//    numbers each, made outside the timing) into its output buffer of
//    point numbers, the strips split by restart indices. No detail is read
//    or written: the row shows what our storage costs beside plain arrays.
//  - BM_MeshoptStripifyIntoDetail, its yardstick with the same storage on
//    both sides: the detail's triangles read into an index list,
//    meshopt_stripify of that list, each strip written as a strip
//    primitive of the detail and the polygons deleted, with the same calls
//    the builder uses for that part.
// The builder's tables and the yardsticks' buffers are kept from round to
// round (allocated once before the timing). Counters: the strips made and
// the vertices they hold (in the index list, the point numbers without the
// restart indices).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_DeleteMarked.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Tri.h"
#include "gu/poly/GU_TriStrip.h"

#ifdef KV_HAVE_MESHOPT
#include <meshoptimizer.h>
#endif

namespace {

// Cells per side (KV_TRISTRIP_CELLS overrides, for quick runs).
const int N = std::getenv("KV_TRISTRIP_CELLS") ? std::atoi(std::getenv("KV_TRISTRIP_CELLS")) : 1000;

// The grid's triangles, cell by cell along each row: listing 0 gives each
// cell's triangle on its left edge first, listing 1 the one on its right
// edge first.
std::vector<unsigned> gridTriangles(int listing)
{
    std::vector<unsigned> tris;
    tris.reserve(size_t(N) * size_t(N) * 6);
    auto at = [](int r, int c) { return unsigned(r * (N + 1) + c); };
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) {
            const unsigned left[3] = {at(r, c), at(r + 1, c + 1), at(r + 1, c)};
            const unsigned right[3] = {at(r, c), at(r, c + 1), at(r + 1, c + 1)};
            const unsigned *first = listing == 0 ? left : right;
            const unsigned *second = listing == 0 ? right : left;
            tris.insert(tris.end(), first, first + 3);
            tris.insert(tris.end(), second, second + 3);
        }
    return tris;
}

// The grid as a detail of triangles in the order of the listing.
const GU_Detail &grid(int listing)
{
    // Never destroyed: the geometry library's per-thread block cache is
    // gone by the time static objects are destroyed at exit.
    static GU_Detail *details[2] = {nullptr, nullptr};
    GU_Detail *&d = details[listing != 0];
    if (!d) {
        d = new GU_Detail;
        for (int r = 0; r <= N; r++)
            for (int c = 0; c <= N; c++)
                d->appendPoint()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        const std::vector<unsigned> tris = gridTriangles(listing);
        for (size_t t = 0; t < tris.size(); t += 3) {
            GEO_PrimPoly *p = GU_PrimPoly::build(d, 3, 0, 0);
            for (unsigned k = 0; k < 3; k++)
                p->getVertex(k).setPt(d->point(tris[t + k]));
        }
    }
    return *d;
}

// The strips and the vertices they hold, of a detail after the build.
void countStrips(const GU_Detail &d, size_t &strips, size_t &vertices)
{
    strips = d.numPrimitives();
    vertices = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        vertices += size_t(d.primitive(i)->getVertexCount());
}

// Rounds of strip (timed) on a fresh copy of the grid (made and deleted
// outside the timing); the strips and vertices of the last round as
// counters.
template <typename Strip>
void stripRounds(benchmark::State &state, Strip strip)
{
    const GU_Detail &src = grid(int(state.range(0)));
    size_t strips = 0, vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<GU_Detail>();
        d->copy(src, 0);
        state.ResumeTiming();
        strip(*d);
        state.PauseTiming();
        countStrips(*d, strips, vertices);
        d.reset();
        state.ResumeTiming();
    }
    state.counters["strips"] = double(strips);
    state.counters["vertices"] = double(vertices);
}

void BM_TriStrip(benchmark::State &state)
{
    // The builder's tables, kept from round to round as the operator keeps
    // them from cook to cook, and sized by one build before the timing.
    GU_TriStripScratch scratch;
    {
        GU_Detail warm;
        warm.copy(grid(int(state.range(0))), 0);
        GU_TriStripParms parms;
        parms.scratch = &scratch;
        warm.triStrip(parms);
    }
    stripRounds(state, [&](GU_Detail &d) {
        GU_TriStripParms parms;
        parms.scratch = &scratch;
        d.triStrip(parms);
    });
}
BENCHMARK(BM_TriStrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef KV_HAVE_MESHOPT
// The triangles of a detail as an index list, three point numbers each.
void indexList(const GU_Detail &d, std::vector<unsigned> &indices)
{
    indices.clear();
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        for (unsigned k = 0; k < 3; k++)
            indices.push_back(unsigned(p->getVertex(k).getPt()->getNum()));
    }
}

void BM_MeshoptStripifyIntoDetail(benchmark::State &state)
{
    const size_t triangles = grid(int(state.range(0))).numPrimitives();
    std::vector<unsigned> indices;
    indices.reserve(triangles * 3);
    std::vector<unsigned> out(meshopt_stripifyBound(triangles * 3));
    std::vector<char> doomed;
    doomed.reserve(triangles);
    stripRounds(state, [&](GU_Detail &d) {
        indexList(d, indices);
        const size_t written =
            meshopt_stripify(out.data(), indices.data(), indices.size(), d.numPoints(), ~0u);
        const unsigned polygons = d.numPrimitives();
        for (size_t a = 0; a < written;) {
            size_t b = a;
            while (b < written && out[b] != ~0u)
                b++;
            if (b - a >= 3) {
                GU_PrimTriStrip *strip = GU_PrimTriStrip::build(&d, int(b - a), 0);
                GEO_Vertex *records = &strip->GEO_Tri::getVertex(0);
                for (size_t k = a; k < b; k++)
                    records[k - a].setPt(d.point(out[k]));
            }
            a = b + 1;
        }
        doomed.assign(polygons, 1);
        GUdeleteMarkedPrimitives(d, doomed);
    });
}
BENCHMARK(BM_MeshoptStripifyIntoDetail)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_MeshoptStripify(benchmark::State &state)
{
    const std::vector<unsigned> indices = gridTriangles(int(state.range(0)));
    const size_t points = size_t(N + 1) * size_t(N + 1);
    std::vector<unsigned> out(meshopt_stripifyBound(indices.size()));
    size_t written = 0;
    for (auto _ : state) {
        written = meshopt_stripify(out.data(), indices.data(), indices.size(), points, ~0u);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    size_t strips = written > 0, restarts = 0;
    for (size_t i = 0; i < written; i++)
        restarts += out[i] == ~0u;
    strips += restarts;
    state.counters["strips"] = double(strips);
    state.counters["vertices"] = double(written - restarts);
}
BENCHMARK(BM_MeshoptStripify)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace

BENCHMARK_MAIN();
