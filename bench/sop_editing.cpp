// Speed of the editing operations of the facet and sort operators.
//
// - Facet normals: point normals of a 1000 x 1000 grid of quadrilaterals
//   (the landed grid builder) against a plain loop that sums the same
//   quads' unit normals into flat arrays and normalises them. Aim: at
//   most 2x.
// - Fast consolidation: a 1000 x 1000 grid of points with a copy of every
//   point moved by a quarter of the spacing, fused at a third of the
//   spacing (the detail's copy is made outside the timing), against
//   nanoflann's k-d tree over the same positions with a radius search per
//   point (box test on the found points) and union-find. Aim: at most
//   1.5x. The fusing also deletes the million fused points from the
//   detail, which the yardstick does not.
// - Sorts of the grid's million points: Random against std::shuffle, By x
//   against std::stable_sort of the same pointers by x. Aim: at most 3x.
// - Per frame: a 100 x 100 grid built, its normals computed (facet) and
//   its points sorted by x (sort), as GU calls; and the same work cooked by
//   the operators in a project (a polygon tube of 101 x 100 whose height
//   is animated, facet with normals, sort by x). Budget: 1 ms of the
//   frame's 16 ms. The row also counts the heap calls of a warm frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_paired.h"
#include "bench/bench_project.h"
#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"
#include "gu/GU_Sort.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"
#include "util/UT_PtrArray.h"

#if __has_include(<nanoflann.hpp>)
#include <nanoflann.hpp>
#define KV_HAVE_NANOFLANN 1
#endif

namespace {

void
grid(GU_Detail &d, int n)
{
    GU_GridParms p;
    p.rows = n;
    p.cols = n;
    p.xsize = 10;
    p.ysize = 10;
    d.buildGrid(p, 0);
}

const GU_Detail &bigGrid()
{
    static GU_Detail d;
    if (!d.numPoints())
        grid(d, 1000);
    return d;
}

// --- Facet normals ------------------------------------------------------------

void BM_FacetNormals(benchmark::State &state)
{
    GU_Detail d;
    d.copy(bigGrid(), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.computeNormals(0, nullptr, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * d.numPrimitives());
}
BENCHMARK(BM_FacetNormals)->Unit(benchmark::kMillisecond);

// The grid's positions and quads in flat arrays, and the loop that sums
// Newell's normal of every quad, made unit length, into its corners and
// normalises the sums.
struct FlatQuads {
    std::vector<float> pos, nrm;
    std::vector<unsigned> quads;

    explicit FlatQuads(const GU_Detail &g) : nrm(size_t(g.numPoints()) * 3)
    {
        for (unsigned i = 0; i < g.numPoints(); i++)
            for (int k = 0; k < 3; k++)
                pos.push_back(g.point(i)->getPos()(k));
        for (unsigned i = 0; i < g.numPrimitives(); i++)
            for (int k = 0; k < 4; k++)
                quads.push_back(
                    unsigned(g.primitive(i)->getVertex(unsigned(k)).getPt()->getNum()));
    }

    void normals()
    {
        std::fill(nrm.begin(), nrm.end(), 0.0f);
        for (size_t q = 0; q < quads.size(); q += 4) {
            // Newell's normal of the quad, added to its corners.
            float n[3] = {0, 0, 0};
            for (int k = 0; k < 4; k++) {
                const float *a = &pos[quads[q + size_t(k)] * 3];
                const float *b = &pos[quads[q + size_t((k + 1) & 3)] * 3];
                n[0] += (a[1] - b[1]) * (a[2] + b[2]);
                n[1] += (a[2] - b[2]) * (a[0] + b[0]);
                n[2] += (a[0] - b[0]) * (a[1] + b[1]);
            }
            // Each quad adds its unit normal, as a polygon's normal is.
            const float ql = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (ql > 0) {
                n[0] /= ql;
                n[1] /= ql;
                n[2] /= ql;
            }
            for (int k = 0; k < 4; k++) {
                float *o = &nrm[quads[q + size_t(k)] * 3];
                o[0] += n[0];
                o[1] += n[1];
                o[2] += n[2];
            }
        }
        for (size_t i = 0; i < nrm.size(); i += 3) {
            const float l = std::sqrt(nrm[i] * nrm[i] + nrm[i + 1] * nrm[i + 1] +
                                      nrm[i + 2] * nrm[i + 2]);
            if (l > 0) {
                nrm[i] /= l;
                nrm[i + 1] /= l;
                nrm[i + 2] /= l;
            }
        }
        benchmark::DoNotOptimize(nrm.data());
    }
};

void BM_PlainNormalLoop(benchmark::State &state)
{
    const GU_Detail &g = bigGrid();
    FlatQuads flat(g);
    for (auto _ : state)
        flat.normals();
    state.SetItemsProcessed(int64_t(state.iterations()) * g.numPrimitives());
}
BENCHMARK(BM_PlainNormalLoop)->Unit(benchmark::kMillisecond);

// The two rows above interleaved round by round (see bench_paired.h).
void BM_FacetNormalsVsLoopPaired(benchmark::State &state)
{
    GU_Detail d;
    d.copy(bigGrid(), 0);
    FlatQuads flat(bigGrid());
    d.computeNormals(0, nullptr, nullptr);
    flat.normals();
    bench_paired::rounds(
        state, [&d] { benchmark::DoNotOptimize(d.computeNormals(0, nullptr, nullptr)); },
        [&flat] { flat.normals(); });
}
BENCHMARK(BM_FacetNormalsVsLoopPaired)->Unit(benchmark::kMillisecond)->MinTime(3);

// --- Fast consolidation ---------------------------------------------------------

const float theSpacing = 10.0f / 999.0f;
const float theFuse = theSpacing / 3.0f;

// The grid's points and a copy of each a quarter spacing away.
const GU_Detail &doubledCloud()
{
    static GU_Detail d;
    if (!d.numPoints()) {
        const GU_Detail &g = bigGrid();
        for (int pass = 0; pass < 2; pass++)
            for (unsigned i = 0; i < g.numPoints(); i++) {
                UT_Vector4 p = g.point(i)->getPos();
                if (pass)
                    p = UT_Vector4(p.x() + theSpacing * 0.25f, p.y() - theSpacing * 0.25f,
                                   p.z(), 1);
                d.appendPoint()->setPos(p);
            }
    }
    return d;
}

void BM_FastConsolidate(benchmark::State &state)
{
    GU_Detail d;
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.copy(doubledCloud(), 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(d.fastConsolidatePoints(theFuse, nullptr, 0, nullptr));
        left = int(d.numPoints());
    }
    state.counters["points_left"] = left;
}
BENCHMARK(BM_FastConsolidate)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_NANOFLANN
struct Cloud {
    const std::vector<float> &v;
    size_t kdtree_get_point_count() const { return v.size() / 3; }
    float kdtree_get_pt(size_t i, size_t dim) const { return v[i * 3 + dim]; }
    template <class B> bool kdtree_get_bbox(B &) const { return false; }
};
typedef nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud,
                                            3>
    Flann;

// The yardstick's clustering of the cloud: a k-d tree built over the flat
// positions, a radius search per point and union-find; the number of
// clusters.
struct FlannClusters {
    std::vector<float> flat;
    std::vector<size_t> parent;
    std::vector<std::pair<unsigned, float>> found;

    explicit FlannClusters(const GU_Detail &d)
    {
        for (unsigned i = 0; i < d.numPoints(); i++)
            for (int k = 0; k < 3; k++)
                flat.push_back(d.point(i)->getPos()(k));
        parent.resize(d.numPoints());
    }

    int run()
    {
        const size_t n = parent.size();
        Cloud c{flat};
        Flann index(3, c, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        std::iota(parent.begin(), parent.end(), size_t(0));
        auto root = [this](size_t a) {
            while (parent[a] != a)
                a = parent[a] = parent[parent[a]];
            return a;
        };
        // The ball around the box's corners, then the box test.
        const float r2 = 3 * theFuse * theFuse;
        for (size_t i = 0; i < n; i++) {
            const float *p = &flat[i * 3];
            index.radiusSearch(p, r2, found, nanoflann::SearchParams(32, 0, false));
            for (const auto &m : found) {
                const float *q = &flat[m.first * 3];
                if (size_t(m.first) > i && std::fabs(q[0] - p[0]) <= theFuse &&
                    std::fabs(q[1] - p[1]) <= theFuse && std::fabs(q[2] - p[2]) <= theFuse)
                    parent[root(m.first)] = root(i);
            }
        }
        int components = 0;
        for (size_t i = 0; i < n; i++)
            components += root(i) == i;
        benchmark::DoNotOptimize(components);
        return components;
    }
};

void BM_NanoflannUnionFind(benchmark::State &state)
{
    FlannClusters flann(doubledCloud());
    int components = 0;
    for (auto _ : state)
        components = flann.run();
    state.counters["points_left"] = components;
}
BENCHMARK(BM_NanoflannUnionFind)->Unit(benchmark::kMillisecond);

// Fast consolidation and the yardstick interleaved round by round (see
// bench_paired.h); the detail's copy is made outside the timing.
void BM_FastConsolidateVsFlannPaired(benchmark::State &state)
{
    GU_Detail d;
    FlannClusters flann(doubledCloud());
    int left = 0, components = 0;
    bench_paired::rounds(
        state, [&d] { d.copy(doubledCloud(), 0); },
        [&d, &left] {
            benchmark::DoNotOptimize(d.fastConsolidatePoints(theFuse, nullptr, 0, nullptr));
            left = int(d.numPoints());
        },
        [&flann, &components] { components = flann.run(); });
    state.counters["points_left"] = left;
    state.counters["clusters"] = components;
}
BENCHMARK(BM_FastConsolidateVsFlannPaired)->Unit(benchmark::kMillisecond)->Iterations(7);
#endif

// --- Sorts ------------------------------------------------------------------------

struct Points {
    UT_PtrArray source, work;
    Points()
    {
        const GU_Detail &g = bigGrid();
        // Scrambled first, so that By x has work to do.
        std::vector<void *> v;
        for (unsigned i = 0; i < g.numPoints(); i++)
            v.push_back(g.point(i));
        std::mt19937 rng(7);
        std::shuffle(v.begin(), v.end(), rng);
        for (void *p : v)
            source.append(p);
        work.resize(source.count());
    }
    void reset()
    {
        work.clear();
        for (unsigned i = 0; i < source.count(); i++)
            work.append(source[i]);
    }
};

Points &points()
{
    static Points p;
    return p;
}

void BM_SortRandom(benchmark::State &state)
{
    Points &p = points();
    for (auto _ : state) {
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
        GUshuffle(p.work, 5);
        benchmark::DoNotOptimize(p.work.data());
    }
}
BENCHMARK(BM_SortRandom)->Unit(benchmark::kMillisecond);

void BM_StdShuffle(benchmark::State &state)
{
    Points &p = points();
    for (auto _ : state) {
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
        std::mt19937 rng(5);
        std::shuffle(p.work.data(), p.work.data() + p.work.count(), rng);
        benchmark::DoNotOptimize(p.work.data());
    }
}
BENCHMARK(BM_StdShuffle)->Unit(benchmark::kMillisecond);

void BM_SortByX(benchmark::State &state)
{
    Points &p = points();
    GU_SortScratch scratch;
    for (auto _ : state) {
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
        GUsortPointsByAxis(p.work, 0, &scratch);
        benchmark::DoNotOptimize(p.work.data());
    }
}
BENCHMARK(BM_SortByX)->Unit(benchmark::kMillisecond);

void BM_StdStableSortByX(benchmark::State &state)
{
    Points &p = points();
    for (auto _ : state) {
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
        GEO_Point **b = reinterpret_cast<GEO_Point **>(p.work.data());
        std::stable_sort(b, b + p.work.count(), [](const GEO_Point *a, const GEO_Point *c) {
            return a->getPos().x() < c->getPos().x();
        });
        benchmark::DoNotOptimize(p.work.data());
    }
}
BENCHMARK(BM_StdStableSortByX)->Unit(benchmark::kMillisecond);

// --- Per frame --------------------------------------------------------------------

void BM_FrameGridFacetSort(benchmark::State &state)
{
    GU_Detail d;
    GU_SortScratch scratch;
    for (auto _ : state) {
        d.clear();
        grid(d, 100);
        d.computeNormals(0, nullptr, nullptr);
        GUsortPointsByAxis(d.points().array(), 0, &scratch);
        d.renumberPoints(0);
        benchmark::DoNotOptimize(d.numPoints());
    }
}
BENCHMARK(BM_FrameGridFacetSort)->Unit(benchmark::kMicrosecond);

struct Project : BenchProject {
    Project()
    {
        const char *lines[] = {
            "opcf /obj",
            "opadd geo geo1",
            "opcf /obj/geo1",
            "opadd tube tube1",
            "opparm tube1 type 1 rows 101 cols 100",
            "chadd /obj/geo1/tube1 height",
            "chkey -t 0 -F '2+0.5*sin($T*90)' /obj/geo1/tube1/height",
            "opadd facet facet1",
            "opwire tube1 -0 facet1",
            "opparm facet1 postnml 1",
            "opadd sort sort1",
            "opwire facet1 -0 sort1",
            "opparm sort1 ptsort 2",
        };
        for (const char *l : lines)
            director->getCommandManager()->execute(l, 0, nullptr, nullptr, 1);
    }
};

void BM_FrameSopTubeFacetSort(benchmark::State &state)
{
    Project p;
    auto *sort = dynamic_cast<SOP_Node *>(p.director->findNode("/obj/geo1/sort1"));
    if (!sort) {
        state.SkipWithError("no sort node");
        return;
    }
    int frame = 0;
    unsigned count = 0;
    // The first frame builds the tube and copies it whole; the heap calls
    // are counted from the second on.
    {
        OP_Context ctx(float(frame++) / 60.0f);
        sort->getCookedGeo(ctx);
    }
    const kvbench::WarmFigures warm;
    for (auto _ : state) {
        OP_Context ctx(float(frame++) / 60.0f);
        GU_Detail *d = sort->getCookedGeo(ctx);
        count = d ? d->numPoints() : 0;
        benchmark::DoNotOptimize(count);
    }
    warm.report(state);
    state.counters["points"] = count;
}
BENCHMARK(BM_FrameSopTubeFacetSort)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
