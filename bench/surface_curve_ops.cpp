// Per-frame costs of the curve operations on surfaces: curve clay on a
// 32 x 32 bicubic with 4 profiles pushed along the normal, creep of 10^4
// points over a bicubic path, beside OpenCASCADE evaluating the same path
// (position and both first derivatives) at the same 10^4 parameters, and a
// fillet between two 16 x 16 bicubics.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Profiles.h"
#include "gu/deform/GU_Creep.h"
#include "gu/spline/GU_CurveClay.h"
#include "gu/spline/GU_Fillet.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"

#ifdef KV_HAVE_OCCT
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#endif

namespace {

float bump(int r, int c) { return 0.3f * std::sin(0.7f * float(c)) * std::cos(0.5f * float(r)); }

// n x n bicubic with clamped uniform knots over [0, n - 3].
GEO_PrimNURBMesh *bicubic(GU_Detail &d, int n)
{
    auto *m = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    GU_SplineSurface::buildGrid(m, n, n, GEO_HULL_QUAD, 0, 0, 1);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            (*m)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(c), float(r), bump(r, c), 1));
    std::vector<float> k = {0, 0, 0, 0};
    for (int i = 1; i < n - 3; i++)
        k.push_back(float(i));
    for (int i = 0; i < 4; i++)
        k.push_back(float(n - 3));
    m->setUBasis(new GB_NURBBasis(k.data(), int(k.size()), 4));
    m->setVBasis(new GB_NURBBasis(k.data(), int(k.size()), 4));
    return m;
}

void BM_CurveClay32x32FourProfiles(benchmark::State &state)
{
    const int deformType = int(state.range(0));
    GU_Detail rest;
    GEO_PrimNURBMesh *surf = bicubic(rest, 32);
    GEO_Profiles *prof = surf->profiles(1);
    for (int i = 0; i < 4; i++) {
        float c = 4 + 6.5f * float(i);
        GD_PrimPoly *p = GD_PrimPoly::build(prof, 4, 0, 1);
        const float xy[4][2] = {{c - 2, 5}, {c + 2, 10}, {c - 1, 18}, {c + 2, 25}};
        for (unsigned k = 0; k < 4; k++)
            p->getPoint(k)->setPos(UT_Vector3(xy[k][0], xy[k][1], 1));
    }
    GU_CurveClayParms parms;
    parms.projType = 2;
    parms.deformType = deformType;
    parms.deformDir = UT_Vector3(0, 0, 1);
    parms.deformLen = 0.5f;
    parms.sharp = 0.5f;
    parms.divs = 40;
    GU_Detail work;
    for (auto _ : state) {
        // Each frame sculpts the rest surface afresh, as the operator does
        // on its copy of the input.
        state.PauseTiming();
        work.clear();
        work.copyElements(rest, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(work.curveClay(parms));
    }
    // The sculpted height, to show the work was done.
    float top = 0;
    for (unsigned i = 0; i < work.numPoints(); i++)
        top = std::max(top, std::fabs(work.point(i)->getPos().z()));
    state.counters["top"] = top;
}
// Argument: 2 pushes along the surface normal, 1 along z.
BENCHMARK(BM_CurveClay32x32FourProfiles)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

void creepSource(GU_Detail &src, int n)
{
    for (int i = 0; i < n; i++) {
        float u = float(i % 100) / 99, v = float(i / 100) / 99;
        src.appendPoint()->setPos(UT_Vector4(u, v, 0.1f * std::sin(7 * u), 1));
    }
}

void BM_Creep10kPoints(benchmark::State &state)
{
    GU_Detail pathGdp, src, out;
    GEO_PrimNURBMesh *path = bicubic(pathGdp, 16);
    creepSource(src, 10000);
    out.copyElements(src, 0);
    GU_CreepParms parms;
    parms.path = path;
    parms.source = &src;
    for (auto _ : state) {
        out.creep(parms);
        benchmark::DoNotOptimize(out.point(0)->getPos().x());
    }
}
BENCHMARK(BM_Creep10kPoints)->Unit(benchmark::kMillisecond);

// Two 16 x 16 bicubics side by side, filleted from the far edge of the first
// to the near edge of the second, as the fillet operator does each frame on
// its copy of the input. Argument: 1 keeps the matched copies of the inputs
// (the operator's default), 0 the inputs themselves.
void BM_Fillet16x16(benchmark::State &state)
{
    GU_Detail rest;
    bicubic(rest, 16);
    GEO_PrimNURBMesh *right = bicubic(rest, 16);
    for (unsigned r = 0; r < 16; r++)
        for (unsigned c = 0; c < 16; c++)
            (*right)(r, c).getPt()->getPos().x() += 17.0f;
    GU_FilletParms parms;
    parms.filletType = GU_FILLET_CIRCULAR;
    parms.rightScale = -1.0f;
    parms.seamless = int(state.range(0));
    GU_Detail work;
    for (auto _ : state) {
        state.PauseTiming();
        work.clear();
        work.copyElements(rest, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(work.fillet(parms));
    }
    state.counters["prims"] = float(work.numPrimitives());
}
BENCHMARK(BM_Fillet16x16)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OCCT
void BM_OcctEvaluate10kD1(benchmark::State &state)
{
    const int n = 16;
    TColgp_Array2OfPnt poles(1, n, 1, n);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            poles.SetValue(c + 1, r + 1, gp_Pnt(c, r, bump(r, c)));
    const int spans = n - 3;
    TColStd_Array1OfReal knots(1, spans + 1);
    TColStd_Array1OfInteger mults(1, spans + 1);
    for (int i = 0; i <= spans; i++) {
        knots.SetValue(i + 1, i);
        mults.SetValue(i + 1, i == 0 || i == spans ? 4 : 1);
    }
    Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    std::vector<gp_Pnt> out(10000);
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) {
            double u = spans * double(i % 100) / 99, v = spans * double(i / 100) / 99;
            gp_Vec du, dv;
            s->D1(u, v, out[size_t(i)], du, dv);
            gp_Vec nrm = dv.Crossed(du);
            if (nrm.SquareMagnitude() > 0)
                nrm.Normalize();
            out[size_t(i)].Translate(nrm * 0.1);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_OcctEvaluate10kD1)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
