// The reduction's Hausdorff error against CGAL's edge collapse with
// Garland-Heckbert plane quadrics at the same target: a sphere and a bumpy
// open grid reduced to a quarter, each result's two-sided Hausdorff
// distance from the input sampled at corners, edge midpoints and centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gu/GU_Detail.h"
#include "gu/poly/GU_PolyReduce.h"
#include "tests/gu/GU_PolyReduceMeshes.h"

#ifdef KV_TEST_CGAL
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/GarlandHeckbert_plane_policies.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#endif

namespace {

// Held in double, though the detail's positions are converted from UT_Vector4, so the region tests
// and squared distances below lose little to rounding.
struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A flat triangle list: idx holds three entries per triangle, each an index into pts. Points that
// no triangle uses may stay in pts without affecting the distances, which are reached through idx.
struct Tris {
    std::vector<V3> pts;
    std::vector<int> idx;
};

Tris fromDetail(const GU_Detail &d)
{
    Tris t;
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        t.pts.push_back({p.x(), p.y(), p.z()});
    }
    // The input must be all triangles, as just the first three vertices of each primitive are
    // read. The point number serves directly as the index because pts was filled in point order.
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        for (int k = 0; k < 3; k++)
            t.idx.push_back(d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum());
    return t;
}

// The closest point of triangle abc to p (Ericson's region test).
V3 closest(V3 p, V3 a, V3 b, V3 c)
{
    V3 ab = b - a, ac = c - a, ap = p - a;
    double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    V3 bp = p - b;
    double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // vc, vb and va are the unnormalised barycentric weights of c, b and a; one that is not
    // positive puts p beyond the opposite edge. For a (0,0,0), b (2,0,0), c (0,2,0) and p
    // (1,-1,0), d1 = 2, d2 = d3 = d4 = -2 and vc = -8, so the result is a + ab * 2/4 = (1,0,0).
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    V3 cp = p - c;
    double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // The projection of p falls inside the triangle. The corner and edge cases must have returned
    // first, since these weights would otherwise give a point outside it.
    double denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Brute force: seven samples per triangle of from, each against the triangles of to. Being a
// maximum over samples, it can fall short of the true distance but not exceed it beyond rounding.
// An empty from gives 0.
double oneSided(const Tris &from, const Tris &to)
{
    const double w[7][3] = {{1, 0, 0},     {0, 1, 0},     {0, 0, 1},          {.5, .5, 0},
                            {0, .5, .5},   {.5, 0, .5},   {1 / 3., 1 / 3., 1 / 3.}};
    double worst = 0;
    for (size_t t = 0; t < from.idx.size(); t += 3)
        for (const auto &b : w) {
            V3 p = from.pts[size_t(from.idx[t])] * b[0] + from.pts[size_t(from.idx[t + 1])] * b[1] +
                   from.pts[size_t(from.idx[t + 2])] * b[2];
            double best = 1e300;
            // The scan ends once a triangle is no farther than worst, since this sample can then
            // no longer raise the maximum. With worst at 0.04, finding 0.01 is enough. These are
            // squared distances; the root is taken once at the end.
            for (size_t u = 0; u < to.idx.size() && best > worst; u += 3) {
                V3 q = closest(p, to.pts[size_t(to.idx[u])], to.pts[size_t(to.idx[u + 1])],
                               to.pts[size_t(to.idx[u + 2])]);
                best = std::min(best, dot(p - q, p - q));
            }
            worst = std::max(worst, best);
        }
    return std::sqrt(worst);
}

// Both directions are needed: a result that lost a whole feature may still lie close to the input,
// and the loss shows when sampling from the input.
double hausdorff(const Tris &a, const Tris &b) { return std::max(oneSided(a, b), oneSided(b, a)); }

#ifdef KV_TEST_CGAL
typedef CGAL::Simple_cartesian<double> Kernel;
typedef CGAL::Surface_mesh<Kernel::Point_3> SurfaceMesh;

Tris cgalReduce(const Tris &in, size_t targetEdges)
{
    namespace SMS = CGAL::Surface_mesh_simplification;
    SurfaceMesh mesh;
    std::vector<SurfaceMesh::Vertex_index> v;
    for (const V3 &p : in.pts)
        v.push_back(mesh.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    for (size_t t = 0; t < in.idx.size(); t += 3)
        mesh.add_face(v[size_t(in.idx[t])], v[size_t(in.idx[t + 1])], v[size_t(in.idx[t + 2])]);
    SMS::Count_stop_predicate<SurfaceMesh> stop(targetEdges);
    SMS::GarlandHeckbert_plane_policies<SurfaceMesh, Kernel> policies(mesh);
    SMS::edge_collapse(mesh, stop,
                       CGAL::parameters::get_cost(policies.get_cost())
                           .get_placement(policies.get_placement()));
    // Collapsed elements are only marked as removed until this call. Compacting makes the vertex
    // indices contiguous, so int(vi) below matches the position of the vertex in out.pts.
    mesh.collect_garbage();
    Tris out;
    for (auto vi : mesh.vertices()) {
        const auto &p = mesh.point(vi);
        out.pts.push_back({p.x(), p.y(), p.z()});
    }
    for (auto f : mesh.faces())
        for (auto vi : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
            out.idx.push_back(int(vi));
    return out;
}
#endif

} // namespace

TEST(GU_PolyReduceCgalTest, HausdorffErrorNearGarlandHeckbertEdgeCollapse)
{
#ifndef KV_TEST_CGAL
    GTEST_SKIP() << "built without CGAL";
#else
    struct Case {
        const char *name;
        bool sphere;
    } cases[] = {{"sphere", true}, {"bumpy grid", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.sphere)
            gu_reduce_test::uvSphere(d, 24, 32, 1.0f);
        else
            gu_reduce_test::rectangle(d, 24, 24, 2.0f, 2.0f, 0.3f);
        // Copied before the reduction, which changes d in place; both results are measured against
        // this copy.
        const Tris input = fromDetail(d);
        const size_t triangles = input.idx.size() / 3;
        GU_PolyReduceParms parms;
        parms.usePercentage = 1;
        parms.percentage = 25;
        // CGAL's policies keep borders with constraint planes: the border
        // stiffening does the same here.
        parms.borderWeight = c.sphere ? 0.0f : 1.0f;
        d.polyReduce(parms, nullptr);
        const Tris ours = fromDetail(d);
        // The same triangle count from CGAL: its stop counts edges, and
        // each collapse takes three edges with two triangles.
        const size_t removedTriangles = triangles - ours.idx.size() / 3;
        size_t edges = 0;
        {
            std::vector<std::pair<int, int>> e;
            for (size_t t = 0; t < input.idx.size(); t += 3)
                for (int k = 0; k < 3; k++) {
                    int a = input.idx[t + size_t(k)], b = input.idx[t + size_t((k + 1) % 3)];
                    // Ordering the ends makes the two triangles on an edge give the same pair, and
                    // sorting puts equal pairs side by side, as std::unique drops just adjacent
                    // repeats.
                    e.push_back({std::min(a, b), std::max(a, b)});
                }
            std::sort(e.begin(), e.end());
            edges = size_t(std::unique(e.begin(), e.end()) - e.begin());
        }
        // Removing 300 triangles, for example, lowers the edge target by 450. A collapse on a
        // border takes one triangle and two edges instead, so on an open mesh the counts agree
        // only roughly.
        const Tris theirs = cgalReduce(input, edges - removedTriangles * 3 / 2);
        const double ourError = hausdorff(input, ours);
        const double theirError = hausdorff(input, theirs);
        // The errors are comparable only at similar sizes, so the triangle counts must agree
        // within a tenth of ours.
        EXPECT_NEAR(double(theirs.idx.size()) / 3, double(ours.idx.size()) / 3,
                    0.1 * double(ours.idx.size()) / 3);
        EXPECT_LE(ourError, 1.5 * theirError) << ourError << " against " << theirError;
        RecordProperty(std::string(c.name) + "_error", std::to_string(ourError) + " vs " +
                                                          std::to_string(theirError));
    }
#endif
}
