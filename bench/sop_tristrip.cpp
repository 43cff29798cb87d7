// Triangle strips of a triangulated 1000 x 1000 grid (2,000,000 triangles
// on 1,002,001 points): the strip builder on a detail, beside
// meshoptimizer's meshopt_stripify on the same triangles as an index list.
// Each copy of the input detail is made outside the timing, and the
// yardstick's output buffer is allocated once, as the builder's tables are
// (a scratch kept from round to round). Both sides start from the
// same triangles in the same order and keep their strips: the builder's
// timing holds reading the polygons, writing the strip primitives and
// deleting the polygons (the whole operation), the yardstick's its
// stripification of the index list into its buffer. Counters: the strips
// made and the vertices they hold (for the yardstick its index count,
// strips joined by restart indices).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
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

void BM_TriStrip(benchmark::State &state)
{
    const GU_Detail &src = grid();
    size_t strips = 0, vertices = 0;
    // The builder's tables, kept from round to round as the operator keeps
    // them from cook to cook, and sized by one build before the timing.
    GU_TriStripScratch scratch;
    {
        GU_Detail warm;
        warm.copy(src, 0);
        GU_TriStripParms parms;
        parms.scratch = &scratch;
        warm.triStrip(parms);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<GU_Detail>();
        d->copy(src, 0);
        state.ResumeTiming();
        GU_TriStripParms parms;
        parms.scratch = &scratch;
        d->triStrip(parms);
        state.PauseTiming();
        strips = d->numPrimitives();
        vertices = 0;
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            vertices += size_t(d->primitive(i)->getVertexCount());
        // The detail goes outside the timing too.
        d.reset();
        state.ResumeTiming();
    }
    state.counters["strips"] = double(strips);
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_TriStrip)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef KV_HAVE_MESHOPT
void BM_MeshoptStripify(benchmark::State &state)
{
    const GU_Detail &src = grid();
    std::vector<unsigned> indices;
    for (unsigned i = 0; i < src.numPrimitives(); i++)
        for (int k = 0; k < 3; k++)
            indices.push_back(unsigned(src.primitive(i)->getVertex(unsigned(k)).getPt()->getNum()));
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
