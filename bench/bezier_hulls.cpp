// Exact rays and closest points on a bicubic NURB surface through the ray
// tree's patch leaves, a face projected onto the surface by minimum
// distance, and cutting a surface into Bezier patches; the same work in
// OpenCASCADE (line/surface intersection per ray, point projection per
// sample, B-spline to Bezier conversion) beside it.
#include "geo/GB_Basis.h"
#include "gu/ray/GU_BezierHull.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/spline/GU_ProjectParms.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#ifdef KV_HAVE_OCCT
#include <GeomAPI_IntCS.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomConvert_BSplineSurfaceToBezierSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Line.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#endif

namespace {

float
bump(int r, int c)
{
    return 0.3f * std::sin(0.7f * float(c)) * std::cos(0.5f * float(r));
}

// n × n vertices, clamped uniform cubic knots 0 .. n - 3 in each direction.
GU_PrimNURBMesh *
surface(GU_Detail &d, int n)
{
    GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, n, n, 4, 4);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            (*m)(unsigned(r), unsigned(c)).getPt()->getPos() =
                UT_Vector4(float(c), float(r), bump(r, c), 1);
    std::vector<float> k;
    for (int i = 0; i < 4; i++)
        k.push_back(0);
    for (int i = 1; i < n - 3; i++)
        k.push_back(float(i));
    for (int i = 0; i < 4; i++)
        k.push_back(float(n - 3));
    m->setUBasis(new GB_NURBBasis(k.data(), int(k.size()), 4));
    m->setVBasis(new GB_NURBBasis(k.data(), int(k.size()), 4));
    return m;
}

// Ray origins above the surface, spread over its extent by a lattice.
std::vector<UT_Vector3>
origins(int count, float extent)
{
    std::vector<UT_Vector3> o;
    for (int i = 0; i < count; i++) {
        float x = std::fmod(float(i) * 0.6180339f, 1.0f) * extent;
        float y = std::fmod(float(i) * 0.7548776f, 1.0f) * extent;
        o.emplace_back(x, y, 2.0f);
    }
    return o;
}

const int theRays = 1000;

void
BM_RaysIntoBicubic(benchmark::State &state)
{
    GU_Detail d;
    GU_PrimNURBMesh *m = surface(d, 11); // 8 × 8 spans
    GU_RayTree tree(&d, m, 0);
    std::vector<UT_Vector3> o = origins(theRays, 10);
    UT_Vector3 dir(0, 0, -1);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const UT_Vector3 &p : o) {
            GU_RayInfo info;
            info.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
            hits += tree.sendRay(p, dir, info) > 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * theRays);
}
BENCHMARK(BM_RaysIntoBicubic)->Unit(benchmark::kMillisecond);

// Rows of nearby rays through one record, as a scan casts them: each ray
// may start at the patch node the one before it hit.
void
BM_NearbyRaysIntoBicubicOneRecord(benchmark::State &state)
{
    GU_Detail d;
    GU_PrimNURBMesh *m = surface(d, 11); // 8 × 8 spans
    GU_RayTree tree(&d, m, 0);
    const int side = 32;
    UT_Vector3 dir(0, 0, -1);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        GU_RayInfo info;
        for (int r = 0; r < side; r++)
            for (int c = 0; c < side; c++) {
                info.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
                UT_Vector3 p(10.0f * (float(c) + 0.5f) / side, 10.0f * (float(r) + 0.5f) / side, 2);
                hits += tree.sendRay(p, dir, info) > 0;
            }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_NearbyRaysIntoBicubicOneRecord)->Unit(benchmark::kMillisecond);

void
BM_ClosestPointsOnBicubic(benchmark::State &state)
{
    GU_Detail d;
    GU_PrimNURBMesh *m = surface(d, 11);
    GU_RayTree tree(&d, m, 0);
    std::vector<UT_Vector3> o = origins(theRays, 10);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const UT_Vector3 &p : o) {
            GU_RayMinInfo mi;
            mi.init(1e6f, 1e-14f);
            mi.refine = 1;
            found += tree.minimumPoint(p, mi) > 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * theRays);
}
BENCHMARK(BM_ClosestPointsOnBicubic)->Unit(benchmark::kMillisecond);

// The face projected by minimum distance: a closed polygon of 64 points
// around the middle of the surface, sampled 4 times a span (257 samples),
// lying 1 above the surface (Arg 0) or on it (Arg 1, its points evaluated
// on the surface). Each pass projects onto a fresh surface, so that the
// profiles do not pile up; the tree over the surface is built by the call.
const int theFacePoints = 64;

UT_Vector3
facePoint(int i)
{
    float a = float(2 * M_PI * i / theFacePoints);
    return UT_Vector3(4 + 3 * std::cos(a), 4 + 3 * std::sin(a), 0);
}

void
BM_ProjectFaceByMinimumDistance(benchmark::State &state)
{
    const bool onSurface = state.range(0) != 0;
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<GU_Detail>();
        GU_PrimNURBMesh *m = surface(*d, 11);
        GU_SplineSurface *s = dynamic_cast<GU_SplineSurface *>(GUprimitive(m));
        GEO_PrimPoly *face = GU_PrimPoly::build(d.get(), theFacePoints, 0, 1);
        for (int i = 0; i < theFacePoints; i++) {
            UT_Vector3 q = facePoint(i);
            UT_Vector4 pos(q.x(), q.y(), 1, 1);
            if (onSurface)
                m->evaluateSpline(q.x(), q.y(), pos);
            face->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(pos.x(), pos.y(), pos.z(), 1));
        }
        GU_ProjectParms p;
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.side = GU_PROJECT_MINIMUM_DISTANCE;
        p.divisions = 4;
        p.gapTolerance = 1.0f;
        state.ResumeTiming();
        made += s && s->projectFace(face, p) == 0;
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
    state.counters["projected"] = made;
    state.SetItemsProcessed(state.iterations() * (theFacePoints * 4 + 1));
}
BENCHMARK(BM_ProjectFaceByMinimumDistance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void
BM_SpanExtraction64(benchmark::State &state)
{
    GU_Detail d;
    GU_PrimNURBMesh *m = surface(d, 64);
    GU_PointMatrix grid;
    grid.reshape(64, 64);
    for (int r = 0; r < 64; r++)
        for (int c = 0; c < 64; c++)
            grid(r, c) = (*m)(unsigned(r), unsigned(c)).getPos();
    GU_PointMatrix strip, patch;
    int patches = 0;
    for (auto _ : state) {
        patches = 0;
        GU_SpanExtractor u;
        u.source = GU_PointGrid{&grid, 0};
        u.init(*m->getUBasis(), 0);
        for (int doneU = 0; !doneU;) {
            float a, b;
            doneU = u.next(strip, &a, &b);
            GU_SpanExtractor v;
            v.source = GU_PointGrid{&strip, 1};
            v.init(*m->getVBasis(), 1);
            for (int doneV = 0; !doneV; patches++)
                doneV = v.next(patch, &a, &b);
        }
        benchmark::DoNotOptimize(patch(0, 0));
    }
    state.counters["patches"] = patches;
}
BENCHMARK(BM_SpanExtraction64)->Unit(benchmark::kMicrosecond);

#ifdef KV_HAVE_OCCT
Handle(Geom_BSplineSurface) occtSurface(int n)
{
    TColgp_Array2OfPnt poles(1, n, 1, n);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            poles(c + 1, r + 1) = gp_Pnt(c, r, bump(r, c));
    int spans = n - 3;
    TColStd_Array1OfReal knots(1, spans + 1);
    TColStd_Array1OfInteger mults(1, spans + 1);
    for (int i = 0; i <= spans; i++) {
        knots(i + 1) = i;
        mults(i + 1) = i == 0 || i == spans ? 4 : 1;
    }
    return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
}

void
BM_OcctRaysIntoBicubic(benchmark::State &state)
{
    Handle(Geom_BSplineSurface) s = occtSurface(11);
    std::vector<UT_Vector3> o = origins(theRays, 10);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const UT_Vector3 &p : o) {
            Handle(Geom_Line) line = new Geom_Line(gp_Pnt(p.x(), p.y(), p.z()), gp_Dir(0, 0, -1));
            GeomAPI_IntCS cs(line, s);
            hits += cs.IsDone() && cs.NbPoints() > 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * theRays);
}
BENCHMARK(BM_OcctRaysIntoBicubic)->Unit(benchmark::kMillisecond);

// Every point projected onto the 8 × 8 span surface, as many times as the
// state asks.
void
occtProjectAll(benchmark::State &state, const std::vector<gp_Pnt> &points)
{
    Handle(Geom_BSplineSurface) s = occtSurface(11);
    GeomAPI_ProjectPointOnSurf proj;
    proj.Init(s, 0, 8, 0, 8);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const gp_Pnt &p : points) {
            proj.Perform(p);
            found += proj.IsDone() && proj.NbPoints() > 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}

void
BM_OcctClosestPointsOnBicubic(benchmark::State &state)
{
    std::vector<gp_Pnt> points;
    for (const UT_Vector3 &p : origins(theRays, 10))
        points.emplace_back(p.x(), p.y(), p.z());
    occtProjectAll(state, points);
}
BENCHMARK(BM_OcctClosestPointsOnBicubic)->Unit(benchmark::kMillisecond);

// The closest points of the face's samples on the surface (the search
// that dominates the projection), one projection per sample; the (u, v)
// tracing, fit and profile copy have no counterpart here.
void
BM_OcctClosestPointsOfFaceSamples(benchmark::State &state)
{
    std::vector<gp_Pnt> samples;
    for (int i = 0; i <= theFacePoints * 4; i++) {
        float t = float(i) / 4;
        int k = int(t);
        UT_Vector3 a = facePoint(k % theFacePoints), b = facePoint((k + 1) % theFacePoints);
        UT_Vector3 q = a + (b - a) * (t - float(k));
        samples.emplace_back(q.x(), q.y(), 1);
    }
    occtProjectAll(state, samples);
}
BENCHMARK(BM_OcctClosestPointsOfFaceSamples)->Unit(benchmark::kMillisecond);

void
BM_OcctSpanExtraction64(benchmark::State &state)
{
    Handle(Geom_BSplineSurface) s = occtSurface(64);
    int patches = 0;
    for (auto _ : state) {
        GeomConvert_BSplineSurfaceToBezierSurface conv(s);
        patches = conv.NbUPatches() * conv.NbVPatches();
        TColGeom_Array2OfBezierSurface out(1, conv.NbUPatches(), 1, conv.NbVPatches());
        conv.Patches(out);
        benchmark::DoNotOptimize(out(1, 1));
    }
    state.counters["patches"] = patches;
}
BENCHMARK(BM_OcctSpanExtraction64)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
