// NURB surface fitting: global interpolation of a 100 x 100 grid, and
// approximation of 100 x 100 samples of a smooth surface within 1e-3 (the
// control point counts are reported beside the times); OpenCASCADE's
// surface interpolation and approximation are the yardsticks when present.
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>

#ifdef KV_HAVE_OCCT_FIT
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

// Fits the same 100 x 100 samples in every row, so the times compare directly. sample() gives each
// position; makeGrid() turns the positions into points of a detail for the tree's own fitter, and
// occtGrid() into an array for OpenCASCADE. Each run of the tree's fitter makes a new surface,
// fits it inside the timed part and deletes it with the clock stopped. Order 4 on one side and
// degree 3 on the other both mean cubic surfaces.
const int SFB_N = 100;

// A smooth height field over the unit square.
UT_Vector4 sample(int i, int j)
{
    // Dividing by SFB_N - 1 puts samples on both borders: j = 0 gives x = 0 and j = 99 gives x =
    // 1.
    float x = float(j) / float(SFB_N - 1), y = float(i) / float(SFB_N - 1);
    return UT_Vector4(x, y, 0.2f * std::sin(3 * x) * std::cos(2 * y) + 0.1f * x * y, 1);
}

// The grid holds pointers to points appended to d, so d has to outlive it.
GEO_PointGrid makeGrid(GU_Detail &d)
{
    GEO_PointGrid g{unsigned(SFB_N), unsigned(SFB_N)};
    for (int i = 0; i < SFB_N; i++)
        for (int j = 0; j < SFB_N; j++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(sample(i, j));
            g.set(unsigned(i), unsigned(j), p);
        }
    return g;
}

GU_PrimNURBMesh *newSurface(GU_Detail &d)
{
    return dynamic_cast<GU_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
}

void BM_InterpolateGrid(benchmark::State &state)
{
    GU_Detail d;
    GEO_PointGrid g = makeGrid(d);
    for (auto _ : state) {
        GU_PrimNURBMesh *s = newSurface(d);
        benchmark::DoNotOptimize(
            s->interpolate(g, 4, 4, 0, 0, 0, 1, 1, 1, 1, nullptr, nullptr, nullptr));
        state.PauseTiming();
        // Deleting each fitted surface stops primitives piling up in d from one iteration to the
        // next.
        d.deletePrimitive(s, 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InterpolateGrid)->Unit(benchmark::kMillisecond);

void BM_ApproximateGrid(benchmark::State &state)
{
    GU_Detail d;
    GEO_PointGrid g = makeGrid(d);
    unsigned controls = 0;
    for (auto _ : state) {
        GU_PrimNURBMesh *s = newSurface(d);
        benchmark::DoNotOptimize(s->approximate(g, 4, 4, 0, 0, 0, 1e-3f, 0, 0, 0, nullptr));
        state.PauseTiming();
        // The counts have to be read before the surface is deleted on the next line.
        controls = s->getNumRows() * s->getNumCols();
        d.deletePrimitive(s, 1);
        state.ResumeTiming();
    }
    state.counters["controls"] = double(controls);
}
BENCHMARK(BM_ApproximateGrid)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OCCT_FIT
void occtGrid(TColgp_Array2OfPnt &pts)
{
    for (int i = 0; i < SFB_N; i++)
        for (int j = 0; j < SFB_N; j++) {
            UT_Vector4 p = sample(i, j);
            // The array counts from 1 and its first index is U, so U follows x: i = 0, j = 99
            // lands at (100, 1).
            pts.SetValue(j + 1, i + 1, gp_Pnt(p.x(), p.y(), p.z()));
        }
}

void BM_OcctInterpolateGrid(benchmark::State &state)
{
    TColgp_Array2OfPnt pts(1, SFB_N, 1, SFB_N);
    occtGrid(pts);
    for (auto _ : state) {
        GeomAPI_PointsToBSplineSurface fit;
        fit.Interpolate(pts);
        benchmark::DoNotOptimize(fit.Surface().get());
    }
}
BENCHMARK(BM_OcctInterpolateGrid)->Unit(benchmark::kMillisecond);

void BM_OcctApproximateGrid(benchmark::State &state)
{
    TColgp_Array2OfPnt pts(1, SFB_N, 1, SFB_N);
    occtGrid(pts);
    int controls = 0;
    for (auto _ : state) {
        GeomAPI_PointsToBSplineSurface fit;
        // Minimum and maximum degree are both 3, and 1e-3 matches the tolerance given to
        // approximate() above.
        fit.Init(pts, 3, 3, GeomAbs_C2, 1e-3);
        controls = fit.Surface()->NbUPoles() * fit.Surface()->NbVPoles();
    }
    state.counters["controls"] = double(controls);
}
BENCHMARK(BM_OcctApproximateGrid)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
