// Polygon reduction of a closed 200k-triangle sphere to half its triangles,
// beside meshoptimizer's meshopt_simplify and CGAL's edge collapse with
// Garland-Heckbert plane quadrics, on the same mesh and target. Each copy
// of the input is made outside the timing. The counter "error" is the
// largest distance of the result from the unit sphere (over its points,
// edge midpoints and triangle centres), the Hausdorff error of the
// reduction up to the input's own (below 1e-4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_PolyReduce.h"
#include "tests/gu/GU_PolyReduceMeshes.h"

#ifdef KV_HAVE_MESHOPT
#include <meshoptimizer.h>
#endif
#ifdef KV_HAVE_CGAL
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_ratio_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/GarlandHeckbert_plane_policies.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#endif

namespace {

const int ROWS = 317, COLS = 316; // 2 x 316 x 316 = 199,712 triangles

// The flat indexed form that the library rows read. Point i lies at pos[3i] to pos[3i + 2], so a
// number in triangles is multiplied by 3 before it indexes pos.
struct Mesh {
    std::vector<float> pos;          // xyz per point
    std::vector<unsigned> triangles; // three point numbers each
};

// Built on the first call and kept for the whole run. The operator's row copies from it and
// sphereMesh() converts it, so all rows start from one mesh.
const GU_Detail &sphere()
{
    static GU_Detail d;
    if (!d.numPoints())
        gu_reduce_test::uvSphere(d, ROWS, COLS, 1.0f);
    return d;
}

const Mesh &sphereMesh()
{
    // Filled once, with an empty pos as the mark that it has not been. Taking vertices 0 to 2 of a
    // primitive relies on the sphere being all triangles, and storing getNum() relies on pos
    // having been filled in point number order.
    static Mesh m;
    if (m.pos.empty()) {
        const GU_Detail &d = sphere();
        for (unsigned i = 0; i < d.numPoints(); i++)
            for (int k = 0; k < 3; k++)
                m.pos.push_back(d.point(i)->getPos()(k));
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            for (int k = 0; k < 3; k++)
                m.triangles.push_back(
                    unsigned(d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum()));
    }
    return m;
}

// The largest distance from the unit sphere over the triangles' corners,
// edge midpoints and centres.
double sphereError(const std::vector<float> &pos, const unsigned *tris, size_t count)
{
    double worst = 0;
    auto at = [&](unsigned i, int k) { return double(pos[size_t(i) * 3 + size_t(k)]); };
    for (size_t t = 0; t < count; t++) {
        const unsigned *c = tris + t * 3;
        // Barycentric weights: three corners, three edge midpoints, the centre. Corners alone
        // would hide flattening, since a chord between two points of the sphere runs inside it:
        // (1, 0, 0) and (0, 1, 0) have their midpoint at length 0.7071, an error of 0.2929.
        const double w[7][3] = {{1, 0, 0},         {0, 1, 0},         {0, 0, 1},
                                {0.5, 0.5, 0},     {0, 0.5, 0.5},     {0.5, 0, 0.5},
                                {1 / 3., 1 / 3., 1 / 3.}};
        for (const auto &b : w) {
            double p[3];
            for (int k = 0; k < 3; k++)
                p[k] = b[0] * at(c[0], k) + b[1] * at(c[1], k) + b[2] * at(c[2], k);
            // The absolute value counts dips inside and bulges outside alike. The formula holds
            // for radius 1 about the origin, the radius passed to uvSphere. With no triangles the
            // result stays 0, so read it beside the "triangles" counter.
            worst = std::max(worst, std::fabs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 1));
        }
    }
    return worst;
}

void BM_PolyReduceHalfSphere(benchmark::State &state)
{
    // Declared outside the loop so that the last round's result is still there to be measured.
    GU_Detail d;
    size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // polyReduce works in place, so without a fresh copy the second round would start from the
        // already halved mesh.
        d.copy(sphere(), 0);
        state.ResumeTiming();
        GU_PolyReduceParms parms;
        // Half of 199,712 is 99,856 triangles, the target the other rows aim at too.
        parms.usePercentage = 1;
        parms.percentage = 50;
        d.polyReduce(parms, nullptr);
        left = d.numPrimitives();
    }
    // Flattened after the loop, so that sphereError measures this result exactly as it does the
    // libraries'.
    std::vector<float> pos;
    std::vector<unsigned> tris;
    for (unsigned i = 0; i < d.numPoints(); i++)
        for (int k = 0; k < 3; k++)
            pos.push_back(d.point(i)->getPos()(k));
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        for (int k = 0; k < 3; k++)
            tris.push_back(unsigned(d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum()));
    state.counters["triangles"] = double(left);
    state.counters["error"] = sphereError(pos, tris.data(), tris.size() / 3);
}
// Real time makes the library pace the run by the wall clock, which also covers work done on other
// threads.
BENCHMARK(BM_PolyReduceHalfSphere)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KV_HAVE_MESHOPT
void BM_MeshoptSimplifyHalfSphere(benchmark::State &state)
{
    const Mesh &m = sphereMesh();
    // meshopt_simplify needs room for the full input index count, not just for the target.
    std::vector<unsigned> out(m.triangles.size());
    size_t count = 0;
    for (auto _ : state) {
        // Sizes and target are counts of indices: 599,136 / 2 = 299,568 indices, or 99,856
        // triangles. The input is read only, so no copy is needed per round. The loose error limit
        // of 1.0 leaves the count to end the reduction.
        count = meshopt_simplify(out.data(), m.triangles.data(), m.triangles.size(), m.pos.data(),
                                 m.pos.size() / 3, sizeof(float) * 3, m.triangles.size() / 2,
                                 1.0f, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = double(count / 3);
    // The simplifier keeps a subset of the input's points and moves none, so the result still
    // indexes m.pos.
    state.counters["error"] = sphereError(m.pos, out.data(), count / 3);
}
BENCHMARK(BM_MeshoptSimplifyHalfSphere)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef KV_HAVE_CGAL
typedef CGAL::Simple_cartesian<double> Kernel;
typedef CGAL::Surface_mesh<Kernel::Point_3> SurfaceMesh;

void BM_CgalGarlandHeckbertHalfSphere(benchmark::State &state)
{
    namespace SMS = CGAL::Surface_mesh_simplification;
    const Mesh &m = sphereMesh();
    // Built once from the shared mesh. v maps a point number to its vertex handle for the faces
    // below.
    SurfaceMesh source;
    std::vector<SurfaceMesh::Vertex_index> v;
    for (size_t i = 0; i < m.pos.size() / 3; i++)
        v.push_back(source.add_vertex(Kernel::Point_3(m.pos[i * 3], m.pos[i * 3 + 1], m.pos[i * 3 + 2])));
    for (size_t t = 0; t < m.triangles.size() / 3; t++)
        source.add_face(v[m.triangles[t * 3]], v[m.triangles[t * 3 + 1]], v[m.triangles[t * 3 + 2]]);
    SurfaceMesh mesh;
    for (auto _ : state) {
        state.PauseTiming();
        mesh = source;
        state.ResumeTiming();
        // The ratio is of edges, not faces. A closed triangle mesh has 3/2 as many edges as faces,
        // so 299,568 edges fall to about 149,784, which again means about 99,856 triangles.
        SMS::Count_ratio_stop_predicate<SurfaceMesh> stop(0.5);
        // Cost and placement share the quadrics held by this object, so both must come from the
        // same one, made anew for each round's mesh.
        SMS::GarlandHeckbert_plane_policies<SurfaceMesh, Kernel> policies(mesh);
        SMS::edge_collapse(mesh, stop,
                           CGAL::parameters::get_cost(policies.get_cost())
                               .get_placement(policies.get_placement()));
    }
    // Collapsed elements are merely marked as removed until now. Compacting renumbers the vertices
    // without gaps, which lets unsigned(vi) index pos below.
    mesh.collect_garbage();
    std::vector<float> pos;
    std::vector<unsigned> tris;
    for (auto vi : mesh.vertices()) {
        const auto &p = mesh.point(vi);
        pos.push_back(float(p.x()));
        pos.push_back(float(p.y()));
        pos.push_back(float(p.z()));
    }
    for (auto f : mesh.faces())
        for (auto vi : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
            tris.push_back(unsigned(vi));
    state.counters["triangles"] = double(mesh.number_of_faces());
    state.counters["error"] = sphereError(pos, tris.data(), tris.size() / 3);
}
BENCHMARK(BM_CgalGarlandHeckbertHalfSphere)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
