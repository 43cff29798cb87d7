// The ray operator's minimum distance: 10^4 points onto a mesh of about
// 10^4 triangles, the closest-point tree against CGAL's AABB tree
// (closest_point with accelerated distance queries) on the same data. The
// trees are built outside the timed loops; the builds are timed apart.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/ray/GU_MinDistTree.h"
#include "gu/GU_PrimMesh.h"

#ifdef KV_HAVE_CGAL
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
#endif

namespace {

const int theSide = 72; // 71 x 71 cells, two triangles each: 10,082

// For x within -3 to 3 the result stays inside -0.55 to 0.55 (0.4 from the wave, 0.15 from the
// slope), so query points with z up to 1.5 fall on both sides of the sheet.
float rmHeight(float x, float y)
{
    return float(0.4 * std::sin(1.3 * x) * std::cos(0.9 * y) + 0.05 * x);
}

// The input that both libraries share. The mesh is the first primitive put into the detail, and
// rmTriangles relies on finding it at index 0.
struct RmData {
    GU_Detail detail;
    std::vector<UT_Vector3> points;
    RmData()
    {
        GU_PrimMesh *m = GU_PrimMesh::build(&detail, theSide, theSide, GEO_HULL_QUAD, 0, 0, 1);
        for (int j = 0; j < theSide; j++)
            for (int i = 0; i < theSide; i++) {
                // Dividing by theSide - 1 puts the outer points exactly on the border: i = 0 gives
                // x = -3 and i = 71 gives x = 3.
                float x = -3 + 6 * float(i) / (theSide - 1), y = -3 + 6 * float(j) / (theSide - 1);
                (*m)(unsigned(j), unsigned(i)).getPt()->setPos(UT_Vector4(x, y, rmHeight(x, y), 1));
            }
        // A fixed seed gives the same points on every run. The unsigned product wraps by
        // definition, and 16 bits of the state are scaled to 0 to 1, both ends included.
        unsigned s = 7;
        auto rnd = [&s]() {
            s = s * 1103515245u + 12345u;
            return float((s >> 8) & 0xffff) / 65535.0f;
        };
        // x and y reach 3.5 while the sheet ends at 3, so some points lie beyond its border and
        // have their nearest point on an edge.
        for (int k = 0; k < 10000; k++)
            points.emplace_back((rnd() * 2 - 1) * 3.5f, (rnd() * 2 - 1) * 3.5f,
                                (rnd() * 2 - 1) * 1.5f);
    }
};

RmData &rmData()
{
    // Built on the first call and then kept. The benchmarks call this before their loops, so the
    // set-up is never timed.
    static RmData d;
    return d;
}

void BM_Ours_Query(benchmark::State &state)
{
    RmData &d = rmData();
    GU_MinDistTree tree;
    tree.build(d.detail, size_t(1) << 30);
    std::vector<float> out(d.points.size());
    for (auto _ : state) {
        for (size_t k = 0; k < d.points.size(); k++) {
            // A fresh hit for each point keeps the previous answer out of the next query.
            GU_MinDistTree::Hit hit;
            tree.closest(d.points[k], hit);
            out[k] = float(hit.dist2);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(d.points.size()));
}
BENCHMARK(BM_Ours_Query)->Unit(benchmark::kMillisecond);

void BM_Ours_Build(benchmark::State &state)
{
    RmData &d = rmData();
    GU_MinDistTree tree;
    for (auto _ : state) {
        // The same tree object is rebuilt each time, while BM_Cgal_Build constructs and destroys
        // one per iteration.
        tree.build(d.detail, size_t(1) << 30);
        benchmark::DoNotOptimize(tree.pieceCount());
    }
}
BENCHMARK(BM_Ours_Build)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_CGAL
typedef CGAL::Simple_cartesian<double> RmK;
typedef std::vector<RmK::Triangle_3>::const_iterator RmIt;
// The primitives hold iterators into the triangle vector, so that vector must outlive the tree and
// must not be resized meanwhile.
typedef CGAL::AABB_tree<CGAL::AABB_traits<RmK, CGAL::AABB_triangle_primitive<RmK, RmIt>>> RmTree;

std::vector<RmK::Triangle_3> rmTriangles()
{
    RmData &d = rmData();
    // The cast is unchecked and holds because RmData builds the mesh before anything else in the
    // detail.
    const GEO_Hull *m = static_cast<const GEO_Hull *>(d.detail.primitive(0));
    auto P = [m](int r, int c) {
        const UT_Vector4 &q = (*m)(unsigned(r), unsigned(c)).getPos();
        return RmK::Point_3(q.x(), q.y(), q.z());
    };
    std::vector<RmK::Triangle_3> t;
    for (int r = 0; r + 1 < theSide; r++)
        for (int c = 0; c + 1 < theSide; c++) {
            // Both triangles share the diagonal from (r, c) to (r + 1, c + 1).
            t.emplace_back(P(r, c), P(r, c + 1), P(r + 1, c + 1));
            t.emplace_back(P(r, c), P(r + 1, c + 1), P(r + 1, c));
        }
    return t;
}

void BM_Cgal_Query(benchmark::State &state)
{
    RmData &d = rmData();
    std::vector<RmK::Triangle_3> tris = rmTriangles();
    RmTree tree(tris.begin(), tris.end());
    tree.accelerate_distance_queries();
    std::vector<RmK::Point_3> pts;
    for (const UT_Vector3 &p : d.points)
        pts.emplace_back(p.x(), p.y(), p.z());
    std::vector<float> out(pts.size());
    for (auto _ : state) {
        // closest_point returns a position, so the squared distance is worked out here, within the
        // timed part.
        for (size_t k = 0; k < pts.size(); k++)
            out[k] = float(CGAL::squared_distance(pts[k], tree.closest_point(pts[k])));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pts.size()));
}
BENCHMARK(BM_Cgal_Query)->Unit(benchmark::kMillisecond);

void BM_Cgal_Build(benchmark::State &state)
{
    std::vector<RmK::Triangle_3> tris = rmTriangles();
    for (auto _ : state) {
        RmTree tree(tris.begin(), tris.end());
        tree.accelerate_distance_queries();
        benchmark::DoNotOptimize(tree.size());
    }
}
BENCHMARK(BM_Cgal_Build)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
