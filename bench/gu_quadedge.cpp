// The quad-edge polygon structure: building over a large grid, subdivision
// and plane cuts, with OpenMesh and OpenSubdiv as yardsticks when present.
//
// Each side measures:
// - Build: ours builds the structure over a detail of n x n quads on shared
//   points (fusing included); OpenMesh adds the same faces to a PolyMesh.
// - Subdivide: ours runs two Catmull-Clark passes over a 100 x 100 quad
//   grid, positions and point values included, and rebuilds the polygons;
//   OpenSubdiv refines a TopologyRefiner uniformly to level 2 and
//   interpolates the positions.
// - Plane cut: ours cuts every polygon of a grid of n x n quads by a plane
//   through the middle (the structure's build included); CGAL splits a
//   Surface_mesh of the same grid, each quad as two triangles (its
//   triangle-mesh requirement), along the same plane, keeping both sides
//   (Polygon_mesh_processing::split; the per-iteration mesh copy is not
//   timed).
// - Edge depth from a group: ours grows a group holding every point of an
//   n x n quad grid by one edge in one walk; the yardstick runs one walk
//   per seed point.
// - Boundary loops: the boundary point group of n separate quads (n loops).

#include "geo/GB_Group.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_IntArray.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#ifdef KV_HAVE_OPENMESH
// OpenMesh's property vectors trip this warning once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <OpenMesh/Core/Mesh/PolyMesh_ArrayKernelT.hh>
#endif
#ifdef KV_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Surface_mesh.h>
#endif
#ifdef KV_HAVE_OPENSUBDIV
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#endif

namespace {

void
gridDetail(GU_Detail &d, int n)
{
    for (int r = 0; r <= n; r++)
        for (int c = 0; c <= n; c++)
            d.appendPoint()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            int a = r * (n + 1) + c;
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
            int idx[4] = {a, a + 1, a + n + 2, a + n + 1};
            for (int k = 0; k < 4; k++)
                p->getVertex(unsigned(k)).setPt(d.point(unsigned(idx[k])));
        }
}

void
BM_QuadEdgeBuild(benchmark::State &state)
{
    int n = int(state.range(0));
    GU_Detail d;
    gridDetail(d, n);
    for (auto _ : state) {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        benchmark::DoNotOptimize(gq.edgeSlots());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_QuadEdgeBuild)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void
BM_QuadEdgeSubdivideTwice(benchmark::State &state)
{
    int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<GU_Detail>();
        gridDetail(*d, n);
        auto gq = std::make_unique<GQ_Detail>(d.get(), nullptr, 1e-6f);
        state.ResumeTiming();
        GQ_SubdivideParms parms;
        parms.iterations = 2;
        benchmark::DoNotOptimize(gq->subdivide(parms, nullptr));
        state.PauseTiming();
        gq.reset();
        d.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_QuadEdgeSubdivideTwice)->Arg(100)->Unit(benchmark::kMillisecond);

void
BM_QuadEdgePlaneCut(benchmark::State &state)
{
    int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<GU_Detail>();
        gridDetail(*d, n);
        state.ResumeTiming();
        GQ_Detail gq(d.get(), nullptr, -1.0f);
        benchmark::DoNotOptimize(
            gq.cutByPlane(UT_Vector3(1, 0.3f, 0), -0.5f * n, 1, 0, nullptr, nullptr));
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_QuadEdgePlaneCut)->Arg(316)->Unit(benchmark::kMillisecond);

void
BM_QuadEdgeDepth(benchmark::State &state)
{
    // Every point of an n x n quad grid seeds the edge-depth walk, as the
    // group operator grows a group it has already filled: in one walk from
    // the group (second argument 0), or as the yardstick, one walk per seed
    // point (1).
    int n = int(state.range(0));
    const bool perSeed = state.range(1) != 0;
    GU_Detail d;
    gridDetail(d, n);
    GQ_Detail gq(&d, nullptr, 1e-6f);
    GB_PointGroup *seeds = d.pointGroups().newGroup("seeds");
    for (unsigned i = 0; i < d.numPoints(); i++)
        seeds->add(d.point(i));
    GB_PointGroup *grown = d.pointGroups().newGroup("grown");
    for (auto _ : state) {
        if (perSeed)
            for (unsigned i = 0; i < d.numPoints(); i++)
                gq.groupNeighbourPoints(d.point(i), 1, grown);
        else
            gq.groupNeighbourPoints(*seeds, 1, grown);
        benchmark::DoNotOptimize(grown);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(d.numPoints()));
}
BENCHMARK(BM_QuadEdgeDepth)
    ->Args({100, 0})
    ->Args({200, 0})
    ->Args({100, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);

void
BM_QuadEdgeBoundaryLoops(benchmark::State &state)
{
    // n separate quads: n boundary loops, walked into one ordered point
    // group with the end of every loop.
    int n = int(state.range(0));
    GU_Detail d;
    for (int i = 0; i < n; i++) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 1);
        for (int k = 0; k < 4; k++)
            p->getVertex(unsigned(k))
                .getPt()
                ->setPos(UT_Vector4(float(2 * i + (k == 1 || k == 2)), float(k >= 2), 0, 1));
    }
    GQ_Detail gq(&d, nullptr, 1e-6f);
    for (auto _ : state) {
        GB_PointGroup *pts = d.pointGroups().newGroup("loops");
        UT_IntArray ends;
        gq.boundaryPointGroup(pts, &ends);
        benchmark::DoNotOptimize(ends.count());
        d.destroyPointGroup(pts);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_QuadEdgeBoundaryLoops)
    ->Arg(8000)
    ->Arg(32000)
    ->Arg(128000)
    ->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENMESH
void
BM_OpenMeshBuild(benchmark::State &state)
{
    int n = int(state.range(0));
    for (auto _ : state) {
        OpenMesh::PolyMesh_ArrayKernelT<> mesh;
        std::vector<OpenMesh::VertexHandle> v;
        v.reserve(size_t(n + 1) * size_t(n + 1));
        for (int r = 0; r <= n; r++)
            for (int c = 0; c <= n; c++)
                v.push_back(mesh.add_vertex(OpenMesh::Vec3f(float(c), float(r), 0)));
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) {
                int a = r * (n + 1) + c;
                mesh.add_face({v[size_t(a)], v[size_t(a + 1)], v[size_t(a + n + 2)],
                               v[size_t(a + n + 1)]});
            }
        benchmark::DoNotOptimize(mesh.n_edges());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_OpenMeshBuild)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
#endif

#ifdef KV_HAVE_OPENSUBDIV
struct OsdVertex {
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0; }
    void AddWithWeight(const OsdVertex &s, float w)
    {
        for (int k = 0; k < 3; k++)
            p[k] += w * s.p[k];
    }
};

void
BM_OpenSubdivTwice(benchmark::State &state)
{
    using namespace OpenSubdiv;
    int n = int(state.range(0));
    std::vector<int> verts, counts(size_t(n) * n, 4);
    std::vector<OsdVertex> pos;
    for (int r = 0; r <= n; r++)
        for (int c = 0; c <= n; c++)
            pos.push_back({{float(c), float(r), 0}});
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            int a = r * (n + 1) + c;
            for (int k : {a, a + 1, a + n + 2, a + n + 1})
                verts.push_back(k);
        }
    for (auto _ : state) {
        Far::TopologyDescriptor desc;
        desc.numVertices = int(pos.size());
        desc.numFaces = n * n;
        desc.numVertsPerFace = counts.data();
        desc.vertIndicesPerFace = verts.data();
        Sdc::Options opts;
        opts.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
        std::unique_ptr<Far::TopologyRefiner> refiner(
            Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(
                desc, Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options(
                          Sdc::SCHEME_CATMARK, opts)));
        refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(2));
        std::vector<OsdVertex> buf(size_t(refiner->GetNumVerticesTotal()));
        std::copy(pos.begin(), pos.end(), buf.begin());
        Far::PrimvarRefiner primvar(*refiner);
        OsdVertex *src = buf.data();
        for (int level = 1; level <= 2; level++) {
            OsdVertex *dst = src + refiner->GetLevel(level - 1).GetNumVertices();
            primvar.Interpolate(level, src, dst);
            src = dst;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_OpenSubdivTwice)->Arg(100)->Unit(benchmark::kMillisecond);
#endif

#ifdef KV_HAVE_CGAL
void
BM_CgalSplitGrid(benchmark::State &state)
{
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
    int n = int(state.range(0));
    Mesh grid;
    std::vector<Mesh::Vertex_index> v;
    for (int r = 0; r <= n; r++)
        for (int c = 0; c <= n; c++)
            v.push_back(grid.add_vertex(Kernel::Point_3(c, r, 0)));
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            int a = r * (n + 1) + c;
            grid.add_face(v[size_t(a)], v[size_t(a + 1)], v[size_t(a + n + 2)]);
            grid.add_face(v[size_t(a)], v[size_t(a + n + 2)], v[size_t(a + n + 1)]);
        }
    // The plane of the cut above, n . p + d = 0.
    Kernel::Plane_3 plane(1, 0.3, 0, -0.5 * n * std::sqrt(1.09));
    for (auto _ : state) {
        state.PauseTiming();
        Mesh m = grid;
        state.ResumeTiming();
        CGAL::Polygon_mesh_processing::split(m, plane);
        benchmark::DoNotOptimize(m.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_CgalSplitGrid)->Arg(316)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
