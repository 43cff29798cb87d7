// The exact revolve beside OpenCASCADE: an open cubic NURB profile of 32
// CVs turned a full circle about Y into a rational NURB surface (ours: 32 x
// 12 control points of order 4 around), against BRepPrimAPI_MakeRevol of
// the same B-spline edge, and that revolution converted to a B-spline
// surface (GeomConvert), which is what our hull holds. The profile is built
// outside the loop; each iteration copies it into a fresh detail.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geo/GB_Basis.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/spline/GU_Revolve.h"

#ifdef KV_HAVE_OCCT_REVOLVE
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax1.hxx>
#endif

namespace {

const int CVS = 32;

UT_Vector4 profilePoint(int j)
{
    const float t = float(j) / float(CVS - 1);
    return UT_Vector4(1.0f + 0.4f * std::sin(7.0f * t) + t, 3.0f * t, 0, 1);
}

std::vector<float> uniformKnots(int n, int order)
{
    std::vector<float> k(size_t(order), 0.0f);
    for (int i = 1; i < n - order + 1; i++)
        k.push_back(float(i) / float(n - order + 1));
    k.insert(k.end(), size_t(order), 1.0f);
    return k;
}

void BM_RevolveExact(benchmark::State &state)
{
    GU_Detail profile;
    auto *c = dynamic_cast<GU_PrimNURBCurve *>(profile.appendPrimitive(GEOPRIMNURBCURVE));
    for (int j = 0; j < CVS; j++) {
        GEO_Point *pt = profile.appendPoint();
        pt->setPos(profilePoint(j));
        c->GEO_Face::insertVertex(pt, unsigned(c->getVertexCount()));
    }
    const std::vector<float> k = uniformKnots(CVS, 4);
    c->setBasis(new GB_NURBBasis(k.data(), int(k.size()), 4, 1));
    GU_CapParms caps;
    for (int i = 0; i < 4; i++)
        caps.type[i] = GU_CAP_NONE;
    GU_Detail d;
    for (auto _ : state) {
        d.copy(profile, 0);
        GU_RevolveParms parms;
        parms.type = GU_REVOLVE_CLOSED;
        parms.order = 4;
        benchmark::DoNotOptimize(d.revolve(parms, caps));
    }
}
BENCHMARK(BM_RevolveExact)->Unit(benchmark::kMicrosecond);

#ifdef KV_HAVE_OCCT_REVOLVE
Handle(Geom_BSplineCurve) occtProfile()
{
    TColgp_Array1OfPnt poles(1, CVS);
    for (int j = 0; j < CVS; j++) {
        const UT_Vector4 p = profilePoint(j);
        poles(j + 1) = gp_Pnt(p.x(), p.y(), p.z());
    }
    const int inner = CVS - 4;
    TColStd_Array1OfReal knots(1, inner + 2);
    TColStd_Array1OfInteger mults(1, inner + 2);
    for (int i = 0; i < inner + 2; i++) {
        knots(i + 1) = double(i) / double(inner + 1);
        mults(i + 1) = (i == 0 || i == inner + 1) ? 4 : 1;
    }
    return new Geom_BSplineCurve(poles, knots, mults, 3);
}

void BM_OcctMakeRevol(benchmark::State &state)
{
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(occtProfile());
    const gp_Ax1 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0));
    for (auto _ : state) {
        BRepPrimAPI_MakeRevol revol(edge, axis);
        benchmark::DoNotOptimize(revol.Shape());
    }
}
BENCHMARK(BM_OcctMakeRevol)->Unit(benchmark::kMicrosecond);

void BM_OcctRevolutionToBSpline(benchmark::State &state)
{
    const Handle(Geom_BSplineCurve) profile = occtProfile();
    const gp_Ax1 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0));
    for (auto _ : state) {
        Handle(Geom_SurfaceOfRevolution) s = new Geom_SurfaceOfRevolution(profile, axis);
        benchmark::DoNotOptimize(GeomConvert::SurfaceToBSplineSurface(s));
    }
}
BENCHMARK(BM_OcctRevolutionToBSpline)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
