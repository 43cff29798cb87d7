// Triangle strips of a triangulated 1000 x 1000 grid (2,000,000 triangles
// on 1,002,001 points), both sides starting from a copy of the same
// detail of triangles (made outside the timing) and ending with the same
// form: the detail's triangles replaced by triangle strip primitives.
//  - BM_TriStrip: the strip builder on the detail. Its timing holds
//    reading the polygons, growing the strips, writing the strip
//    primitives and deleting the polygons (the whole operation).
//  - BM_MeshoptStripifyIntoDetail, its yardstick: the detail's triangles
//    read into an index list, meshoptimizer's meshopt_stripify of that
//    list (strips split by restart indices), each strip written as a strip
//    primitive of the detail and the polygons deleted, with the same calls
//    the builder uses for that part.
//  - BM_MeshoptStripify: meshopt_stripify of the index list alone into its
//    buffer, a broader reference (no detail read or written).
// The builder's tables and the yardstick's buffers are kept from round to
// round (allocated once before the timing). Counters: the strips made and
// the vertices they hold (for the index-list reference its index count,
// strips joined by restart indices).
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

const GU_Detail &grid()
{
    // Never destroyed: the geometry library's per-thread block cache is
    // gone by the time static objects are destroyed at exit.
    static GU_Detail &d = *new GU_Detail;
    if (!d.numPoints()) {
        for (int r = 0; r <= N; r++)
            for (int c = 0; c <= N; c++)
                d.appendPoint()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        auto at = [](int r, int c) { return unsigned(r * (N + 1) + c); };
        for (int r = 0; r < N; r++)
            for (int c = 0; c < N; c++) {
                const unsigned tris[2][3] = {{at(r, c), at(r, c + 1), at(r + 1, c + 1)},
                                             {at(r, c), at(r + 1, c + 1), at(r + 1, c)}};
                for (const auto &t : tris) {
                    GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 0, 0);
                    for (int k = 0; k < 3; k++)
                        p->getVertex(unsigned(k)).setPt(d.point(t[k]));
                }
            }
    }
    return d;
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
    const GU_Detail &src = grid();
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
        warm.copy(grid(), 0);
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
BENCHMARK(BM_TriStrip)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    const size_t triangles = grid().numPrimitives();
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
BENCHMARK(BM_MeshoptStripifyIntoDetail)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MeshoptStripify(benchmark::State &state)
{
    const GU_Detail &src = grid();
    std::vector<unsigned> indices;
    indexList(src, indices);
    std::vector<unsigned> out(meshopt_stripifyBound(indices.size()));
    size_t written = 0;
    for (auto _ : state) {
        written = meshopt_stripify(out.data(), indices.data(), indices.size(), src.numPoints(),
                                   ~0u);
        benchmark::DoNotOptimize(out.data());
    }
    size_t strips = 1;
    for (size_t i = 0; i < written; i++)
        strips += out[i] == ~0u;
    state.counters["strips"] = double(strips);
    state.counters["vertices"] = double(written);
}
BENCHMARK(BM_MeshoptStripify)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace

BENCHMARK_MAIN();
