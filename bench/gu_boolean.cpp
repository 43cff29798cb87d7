// The polygon boolean: the union of two overlapping spheres of about 20,000
// triangles each, with CGAL's corefinement as the yardstick when present.
//
// Each side measures:
// - ours: GQ_Detail::boolean (union) from the two input details to the
//   output detail: both copied in, made convex, checked closed, each
//   object's points and faces classified through the other's ray tree, the
//   edges split where they cross the other surface, the curves traced into
//   both objects, the crossed faces rebuilt and the regions classified, the
//   hole pass and the clean-up, each attempt whose curves do not close made
//   again with A moved a little;
// - CGAL: copying both inputs into Surface_mesh objects (made once; the
//   copies are per iteration because corefinement edits its inputs) and
//   Polygon_mesh_processing::corefine_and_compute_union with the exact
//   predicates, inexact constructions kernel.

#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#ifdef KV_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#endif

namespace {

// A latitude-longitude sphere of triangles: 2 * segs * (rings - 1).
struct SphereMesh {
    std::vector<std::array<float, 3>> pts;
    std::vector<std::array<int, 3>> tris;
};

SphereMesh
sphereMesh(float cx, float cy, float cz, float r, int rings, int segs)
{
    SphereMesh m;
    m.pts.push_back({cx, cy, cz - r});
    for (int i = 1; i < rings; i++) {
        double th = M_PI * i / rings;
        for (int j = 0; j < segs; j++) {
            double ph = 2 * M_PI * (j + 0.5 * (i & 1)) / segs;
            m.pts.push_back({float(cx + r * std::sin(th) * std::cos(ph)),
                             float(cy + r * std::sin(th) * std::sin(ph)),
                             float(cz - r * std::cos(th))});
        }
    }
    m.pts.push_back({cx, cy, cz + r});
    auto at = [&](int ring, int j) { return 1 + (ring - 1) * segs + (j % segs); };
    int top = int(m.pts.size()) - 1;
    for (int j = 0; j < segs; j++) {
        m.tris.push_back({0, at(1, j + 1), at(1, j)});
        for (int i = 1; i + 1 < rings; i++) {
            m.tris.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
            m.tris.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        }
        m.tris.push_back({at(rings - 1, j), at(rings - 1, j + 1), top});
    }
    return m;
}

void
toDetail(const SphereMesh &m, GU_Detail &d)
{
    std::vector<GEO_Point *> p;
    for (const auto &q : m.pts) {
        p.push_back(d.appendPoint());
        p.back()->setPos(UT_Vector4(q[0], q[1], q[2], 1));
    }
    for (const auto &t : m.tris) {
        GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 3, 0, 0);
        for (int k = 0; k < 3; k++)
            poly->getVertex(unsigned(k)).setPt(p[size_t(t[size_t(k)])]);
    }
}

// 71 rings of 142 segments: 19,880 triangles a sphere.
const int theRings = 71, theSegs = 142;

void
BM_BooleanSphereUnion(benchmark::State &state)
{
    GU_Detail a, b;
    toDetail(sphereMesh(0, 0, 0, 1, theRings, theSegs), a);
    toDetail(sphereMesh(0.7f, 0.21f, 0.13f, 1, theRings, theSegs), b);
    size_t prims = 0;
    for (auto _ : state) {
        GU_Detail out;
        GQ_Detail gq(&out, nullptr, 1e-6f);
        benchmark::DoNotOptimize(gq.boolean(&a, &b, 1, 0, nullptr, nullptr, 0, 5));
        prims = out.numPrimitives();
    }
    state.counters["faces_out"] = double(prims);
    state.SetItemsProcessed(state.iterations() * int64_t(a.numPrimitives() + b.numPrimitives()));
}
BENCHMARK(BM_BooleanSphereUnion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

#ifdef KV_HAVE_CGAL
using CgalKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<CgalKernel::Point_3>;

CgalMesh
toCgal(const SphereMesh &m)
{
    CgalMesh out;
    std::vector<CgalMesh::Vertex_index> v;
    for (const auto &q : m.pts)
        v.push_back(out.add_vertex(CgalKernel::Point_3(q[0], q[1], q[2])));
    for (const auto &t : m.tris)
        out.add_face(v[size_t(t[0])], v[size_t(t[1])], v[size_t(t[2])]);
    return out;
}

void
BM_CgalCorefineUnion(benchmark::State &state)
{
    CgalMesh a = toCgal(sphereMesh(0, 0, 0, 1, theRings, theSegs));
    CgalMesh b = toCgal(sphereMesh(0.7f, 0.21f, 0.13f, 1, theRings, theSegs));
    size_t faces = 0;
    for (auto _ : state) {
        CgalMesh ca = a, cb = b, out;
        benchmark::DoNotOptimize(
            CGAL::Polygon_mesh_processing::corefine_and_compute_union(ca, cb, out));
        faces = out.number_of_faces();
    }
    state.counters["faces_out"] = double(faces);
    state.SetItemsProcessed(state.iterations() *
                            int64_t(a.number_of_faces() + b.number_of_faces()));
}
BENCHMARK(BM_CgalCorefineUnion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

} // namespace

BENCHMARK_MAIN();
