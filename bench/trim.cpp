// Trim loop trees: point-in-region queries, resolving crossing loops into a
// tree, and a surface cache rebuilt with its trim tree, side by side with
// GEOS on the same loops sampled to polygons.
#include "geo/GD_TrimLoop.h"
#include "gu/cache/GU_SurfaceCache.h"
#include "tests/gu/GU_TestSurfaces.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#ifdef KV_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

// A circle of four cubic pieces, counter-clockwise (or clockwise).
GD_TrimLoop *benchCircle(float cx, float cy, float r, int clockwise)
{
    // The length of the control arms with which a cubic follows a quarter of the unit circle
    // closely: 4/3 * (sqrt(2) - 1).
    const float k = 0.5522847f;
    auto *l = new GD_TrimLoop;
    for (int q = 0; q < 4; q++) {
        float a0 = float(q) * float(M_PI) / 2, a1 = a0 + float(M_PI) / 2;
        float x0 = std::cos(a0), y0 = std::sin(a0), x1 = std::cos(a1), y1 = std::sin(a1);
        // The end points lie on the unit circle and the inner two along its tangents. For q = 0
        // they are (1, 0), (1, k), (k, 1) and (0, 1).
        float pts[4][2] = {{x0, y0}, {x0 - k * y0, y0 + k * x0}, {x1 + k * y1, y1 - k * x1}, {x1, y1}};
        auto *p = new GD_TrimBezierPiece;
        p->setSize(4, float(q), 1, 0);
        // Clockwise loops mirror y, which reverses the turning: the first quarter then runs from
        // (1, 0) to (0, -1). Radius and centre are applied here too.
        for (int j = 0; j < 4; j++)
            p->points[size_t(j)] =
                UT_Vector3(cx + r * pts[j][0], cy + r * (clockwise ? -pts[j][1] : pts[j][1]), 1);
        // The box is computed from the points, so it has to follow the loop that sets them.
        p->computeBBox();
        l->appendPiece(p);
    }
    l->close(0);
    return l;
}

GD_TrimLoop *benchSquare(float x0, float y0, float x1, float y1)
{
    auto *l = new GD_TrimLoop;
    l->lineTo(x0, y0);
    l->lineTo(x1, y0);
    l->lineTo(x1, y1);
    l->lineTo(x0, y1);
    // The calls above stop at (x0, y1), one side short of the start, unlike the circle, whose last
    // piece already ends where the first began.
    l->close(1);
    return l;
}

// One outer square and 20 clockwise circular holes on a 5 x 4 lattice.
GD_TrimLoop *benchHoleList()
{
    // The square heads the list and the holes hang behind it through next. Centres are at least
    // 0.2 apart with radius 0.07, so the holes stay clear of each other and of the border.
    GD_TrimLoop *outer = benchSquare(0, 0, 1, 1), *tail = outer;
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++)
            tail = tail->next = benchCircle(0.1f + 0.2f * float(i), 0.125f + 0.25f * float(j),
                                            0.07f, 1);
    return outer;
}

// 50 circles of which 10 pairs cross.
GD_TrimLoop *benchCrossingList()
{
    GD_TrimLoop *head = nullptr, *tail = nullptr;
    // Appends at the tail, so the list keeps the order of the calls; the first call also sets the
    // head.
    auto add = [&](GD_TrimLoop *l) {
        if (tail)
            tail = tail->next = l;
        else
            head = tail = l;
    };
    // The two circles of a pair have radius 0.03 and centres 0.03 apart, less than the 0.06 at
    // which they would only touch, so they cross.
    for (int i = 0; i < 10; i++) {
        float x = 0.1f + 0.09f * float(i);
        add(benchCircle(x, 0.2f, 0.03f, 0));
        add(benchCircle(x + 0.03f, 0.2f, 0.03f, 0));
    }
    // These 30 keep apart: neighbours are 0.03 apart in x, more than the two radii of 0.01
    // together, and they lie well above the crossing pairs.
    for (int i = 0; i < 30; i++)
        add(benchCircle(0.05f + 0.03f * float(i % 30), 0.5f + 0.1f * float(i % 3), 0.01f, 0));
    return head;
}

std::vector<UT_Vector2> benchPoints(int n)
{
    // With a fixed seed the tree and GEOS are asked about the same points of the unit square.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uni(0, 1);
    std::vector<UT_Vector2> pts;
    for (int i = 0; i < n; i++)
        pts.push_back(UT_Vector2(uni(rng), uni(rng)));
    return pts;
}

void BM_TreeInside(benchmark::State &state)
{
    // The tree is built once, before the loop, so only queries are timed.
    std::unique_ptr<GD_TrimLoop> tree(benchHoleList()->buildTree(0, 0, nullptr, nullptr));
    std::vector<UT_Vector2> pts = benchPoints(1024);
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index at 1024, a power of two and exactly the number of points made
        // above.
        const UT_Vector2 &p = pts[i++ & 1023];
        benchmark::DoNotOptimize(tree->isInsideTree(p.x(), p.y(), 0));
    }
}
BENCHMARK(BM_TreeInside);

void BM_ResolveIntoTree(benchmark::State &state)
{
    for (auto _ : state) {
        // The crossing list is made anew in each iteration, so the time includes building the 50
        // circles and freeing the tree as well as resolving it.
        std::unique_ptr<GD_TrimLoop> tree(benchCrossingList()->buildTree(0, 0, nullptr, nullptr));
        benchmark::DoNotOptimize(tree.get());
    }
}
BENCHMARK(BM_ResolveIntoTree)->Unit(benchmark::kMillisecond);

// The 64 x 64-span bicubic's cache with the 20-hole tree built again on
// every full rebuild.
class BenchTreeSurface : public GU_TestBicubic {
public:
    BenchTreeSurface() : GU_TestBicubic(64) {}
    const GD_TrimLoop *getTrimLoops(UT_Interrupt *) const override
    {
        GD_TrimLoop *l = benchHoleList();
        // Scale the unit layout onto the 64 x 64 domain.
        std::vector<GD_TrimLoop *> all;
        // Every control point is scaled in x and y while z is kept: the hole centre (0.1, 0.125)
        // moves to (6.4, 8). The boxes still describe the unit layout until they are recomputed.
        for (GD_TrimLoop *x = l; x; x = x->next)
            for (GD_TrimPiece *p = x->first; p; p = p->next) {
                for (UT_Vector3 &q : p->points)
                    q = UT_Vector3(q.x() * 64, q.y() * 64, q.z());
                p->computeBBox();
            }
        for (GD_TrimLoop *x = l; x; x = x->next) {
            // The loops arrive already closed, so the flag is cleared before they are closed again
            // on the scaled points.
            x->flags &= ~unsigned(GD_TrimLoop::LOOP_CLOSED);
            x->close(0);
            x->makeContinuous();
        }
        // Replacing the region frees the tree of the previous call, so a returned pointer is good
        // only until the next call or the end of the surface.
        myRegion.reset(l->buildTree(0, 0, nullptr, nullptr));
        return myRegion.get();
    }
    // Mutable because the const getTrimLoops() stores its result here; the deleter given frees the
    // tree.
    mutable std::unique_ptr<GD_TrimLoop, void (*)(GD_TrimLoop *)> myRegion{nullptr,
                                                                           GDdeleteLoopTree};
};

void BM_TrimmedCache64(benchmark::State &state)
{
    BenchTreeSurface s;
    for (auto _ : state) {
        // A new cache in each iteration makes update() build everything, the trim tree included,
        // instead of finding earlier results.
        GU_SurfaceCache cache;
        GU_DisplayCacheParms p;
        p.lod = 1;
        p.mode = 1;
        cache.update(s, p);
        benchmark::DoNotOptimize(cache.getTrimCache());
    }
}
BENCHMARK(BM_TrimmedCache64)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_GEOS
// A loop as a GEOS ring sampled with chords of at most maxChord.
GEOSGeometry *benchRing(GEOSContextHandle_t h, const GD_TrimLoop &l, float maxChord)
{
    std::vector<UT_Vector3> pts;
    // At least 16 samples, otherwise one per maxChord of length. A hole of radius 0.07 is about
    // 0.44 round, so at 1e-4 it gets roughly 4,400.
    int n = std::max(16, int(l.getLength() / maxChord));
    l.sample(n, pts, 1);
    GEOSCoordSequence *cs = GEOSCoordSeq_create_r(h, unsigned(pts.size()), 2);
    for (size_t i = 0; i < pts.size(); i++) {
        // GEOS accepts a ring only if its first and last points are equal, so the last is written
        // as a copy of the first and rounding in the sampling cannot leave it open.
        GEOSCoordSeq_setX_r(h, cs, unsigned(i), i + 1 == pts.size() ? pts[0].x() : pts[i].x());
        GEOSCoordSeq_setY_r(h, cs, unsigned(i), i + 1 == pts.size() ? pts[0].y() : pts[i].y());
    }
    // The ring takes over the coordinate sequence, which is therefore not destroyed here.
    return GEOSGeom_createLinearRing_r(h, cs);
}

void BM_GeosPreparedContains(benchmark::State &state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::unique_ptr<GD_TrimLoop> list(benchHoleList());
    GEOSGeometry *shell = benchRing(h, *list, 1e-4f);
    std::vector<GEOSGeometry *> holes;
    for (GD_TrimLoop *l = list->next; l; l = l->next)
        holes.push_back(benchRing(h, *l, 1e-4f));
    // The polygon takes ownership of the shell and hole rings, so destroying it below frees them
    // too.
    GEOSGeometry *poly = GEOSGeom_createPolygon_r(h, shell, holes.data(), unsigned(holes.size()));
    const GEOSPreparedGeometry *prep = GEOSPrepare_r(h, poly);
    std::vector<UT_Vector2> pts = benchPoints(1024);
    std::vector<GEOSGeometry *> gp;
    // The point geometries are made in advance so that the loop times the containment test alone.
    for (const UT_Vector2 &p : pts)
        gp.push_back(GEOSGeom_createPointFromXY_r(h, p.x(), p.y()));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(GEOSPreparedContains_r(h, prep, gp[i++ & 1023]));
    for (GEOSGeometry *g : gp)
        GEOSGeom_destroy_r(h, g);
    // The prepared geometry refers to the polygon, so it goes first; the context goes last because
    // every destroy call needs it.
    GEOSPreparedGeom_destroy_r(h, prep);
    GEOSGeom_destroy_r(h, poly);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosPreparedContains);

void BM_GeosUnion(benchmark::State &state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::unique_ptr<GD_TrimLoop> list(benchCrossingList());
    std::vector<GEOSGeometry *> polys;
    for (GD_TrimLoop *l = list.get(); l; l = l->next)
        polys.push_back(GEOSGeom_createPolygon_r(h, benchRing(h, *l, 1e-4f), nullptr, 0));
    // The collection owns the polygons from here on. Its members may overlap, which is what the
    // union has to resolve.
    GEOSGeometry *coll = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(),
                                                     unsigned(polys.size()));
    for (auto _ : state) {
        // The union returns a new geometry and leaves the collection unchanged, so every iteration
        // sees the same input. Freeing the result is part of the time.
        GEOSGeometry *u = GEOSUnaryUnion_r(h, coll);
        benchmark::DoNotOptimize(u);
        GEOSGeom_destroy_r(h, u);
    }
    GEOSGeom_destroy_r(h, coll);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosUnion)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
