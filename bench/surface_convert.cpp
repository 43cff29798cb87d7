// Exact conversion of a 50 x 50 bicubic NURB surface (47 x 47 spans) to
// Bezier form; OpenCASCADE's B-spline to Bezier surface conversion is the
// yardstick when present.
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBMesh.h"

#include "geo/GEO_Point.h"

#include <benchmark/benchmark.h>

#include <cmath>

#ifdef KV_HAVE_OCCT_SURFACE
#include <GeomConvert_BSplineSurfaceToBezierSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <TColGeom_Array2OfBezierSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

const int theSize = 50;

// A smooth height field over the control grid.
UT_Vector4 controlPoint(int r, int c)
{
    // The weight is 1 everywhere, so the surface is not rational and the yardstick can take x, y
    // and z alone.
    return UT_Vector4(float(c), float(r), float(std::sin(0.3 * c) * std::cos(0.2 * r)), 1);
}

void BM_ToBezier50(benchmark::State &state)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, theSize, theSize, 4, 4);
    for (int r = 0; r < theSize; r++)
        for (int c = 0; c < theSize; c++)
            (*s)(unsigned(r), unsigned(c)).getPt()->setPos(controlPoint(r, c));
    unsigned cols = 0;
    for (auto _ : state) {
        GU_PrimBezierMesh *b = s->toBezier(nullptr, nullptr);
        benchmark::DoNotOptimize(b);
        // Deleting the result is kept out of the timing, yet must happen each round, or the detail
        // would gain a mesh per iteration.
        state.PauseTiming();
        cols = b ? b->getNumCols() : 0;
        if (b)
            d.deletePrimitive(b, 1);
        state.ResumeTiming();
    }
    state.counters["columns"] = cols;
}
BENCHMARK(BM_ToBezier50)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OCCT_SURFACE
void BM_OcctToBezier50(benchmark::State &state)
{
    TColgp_Array2OfPnt poles(1, theSize, 1, theSize);
    for (int r = 0; r < theSize; r++)
        for (int c = 0; c < theSize; c++) {
            UT_Vector4 p = controlPoint(r, c);
            // Columns run along U and rows along V, and the pole array was given bounds from 1,
            // hence the swapped and shifted indices.
            poles.SetValue(c + 1, r + 1, gp_Pnt(p.x(), p.y(), p.z()));
        }
    // Clamped uniform knots, as the NURB surface's own.
    const int nk = theSize - 2;
    // 50 poles of degree 3 give 47 spans and so 48 distinct knots, 0 to 47. The end knots count
    // four times (degree + 1), which clamps the surface to its border: 46 + 2 * 4 = 54 = 50 + 3 +
    // 1, the total a B-spline needs.
    TColStd_Array1OfReal knots(1, nk);
    TColStd_Array1OfInteger mults(1, nk);
    for (int i = 1; i <= nk; i++) {
        knots.SetValue(i, double(i - 1));
        mults.SetValue(i, i == 1 || i == nk ? 4 : 1);
    }
    Handle(Geom_BSplineSurface) surface =
        new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    int patches = 0;
    for (auto _ : state) {
        GeomConvert_BSplineSurfaceToBezierSurface conv(surface);
        // Patches fills an array that must already have the matching bounds, so the counts are
        // asked of the converter first. With 47 spans each way this is 47 * 47 = 2,209 patches,
        // released at the end of each round within the timing.
        TColGeom_Array2OfBezierSurface out(1, conv.NbUPatches(), 1, conv.NbVPatches());
        conv.Patches(out);
        patches = conv.NbUPatches() * conv.NbVPatches();
        benchmark::DoNotOptimize(out);
    }
    state.counters["patches"] = patches;
}
BENCHMARK(BM_OcctToBezier50)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
