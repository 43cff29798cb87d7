// NURB curve fitting: global interpolation of 1,000 points, approximation
// of 500 points within 1e-3, and knot reduction of a curve of about 1,000
// knots; OpenCASCADE's interpolation, approximation and knot removal are
// the yardsticks when present.
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Basis.h"
#include "math/UT_VectorF.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#ifdef KV_HAVE_OCCT_FIT
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

// Points along a smooth space curve.
UT_Vector4 sample(int i, int n)
{
    // Dividing by n - 1 puts the last sample at a full turn, so sample 0 and sample n - 1 both lie
    // at about (3.3, 0, 0) and the curve closes on itself. n must be at least 2, or the division
    // is by zero.
    float t = 6.2831853f * float(i) / float(n - 1);
    return UT_Vector4(3 * std::cos(t) + 0.3f * std::cos(5 * t), 2 * std::sin(t),
                      0.5f * std::sin(3 * t), 1);
}

void samples(int n, GU_PositionArray &out)
{
    for (int i = 0; i < n; i++)
        out.append(sample(i, n));
}

GU_PrimNURBCurve *newCurve(GU_Detail &d)
{
    // The curve belongs to the detail: callers never delete it, and they must read what they need
    // from it before the detail goes.
    return dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
}

void BM_InterpolateThousand(benchmark::State &state)
{
    GU_PositionArray pts;
    samples(1000, pts);
    for (auto _ : state) {
        // A new detail for every run means each fit starts from an empty curve; building and
        // destroying it is part of the measured time.
        GU_Detail d;
        GU_PrimNURBCurve *c = newCurve(d);
        benchmark::DoNotOptimize(c->interpolatePositions(pts, 4, 0, 1, 1, nullptr));
    }
}
BENCHMARK(BM_InterpolateThousand)->Unit(benchmark::kMillisecond);

void BM_ApproximateFiveHundred(benchmark::State &state)
{
    GU_PositionArray pts;
    samples(500, pts);
    int controls = 0;
    for (auto _ : state) {
        GU_Detail d;
        GU_PrimNURBCurve *c = newCurve(d);
        c->approxGlobal(pts, 4, 0, 1e-3f, 0, 1);
        // Every run fits the same points, so the count kept from the last run stands for all of
        // them.
        controls = c->getVertexCount();
    }
    state.counters["controls"] = controls;
}
BENCHMARK(BM_ApproximateFiveHundred)->Unit(benchmark::kMillisecond);

// A cubic through 1,000 samples has about 1,000 knots; the reduction then
// removes what 1e-3 allows.
void BM_ReduceThousandKnots(benchmark::State &state)
{
    GU_PositionArray pts;
    samples(1000, pts);
    // The bounds are inclusive: 0 to 999 gives 1,000 entries, one per sample, and the parameters
    // run from 0 to exactly 1.
    UT_VectorF t(0, 999), errors(0, 999);
    for (int i = 0; i < 1000; i++)
        t(i) = float(i) / 999.0f;
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The detail is on the heap so that its destruction can be placed inside the paused
        // stretch below; a local would be destroyed after the timer had resumed.
        auto d = std::make_unique<GU_Detail>();
        GU_PrimNURBCurve *c = newCurve(*d);
        // The reduction changes the curve, so each run interpolates it afresh, untimed, over the
        // same parameters that reduceKnots is then given.
        c->interpolatePositions(pts, 4, 0, 0, 1, &t);
        errors.zero();
        state.ResumeTiming();
        c->reduceKnots(t, errors, 1e-3f, 0, nullptr);
        left = c->getBasis()->getLength();
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
    state.counters["knots_left"] = left;
}
BENCHMARK(BM_ReduceThousandKnots)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OCCT_FIT
Handle(TColgp_HArray1OfPnt) occtPoints(int n)
{
    Handle(TColgp_HArray1OfPnt) a = new TColgp_HArray1OfPnt(1, n);
    for (int i = 0; i < n; i++) {
        UT_Vector4 p = sample(i, n);
        // OpenCASCADE's array was made with bounds 1 to n, hence i + 1. The fourth coordinate can
        // be dropped because sample() always sets it to 1.
        a->SetValue(i + 1, gp_Pnt(p.x(), p.y(), p.z()));
    }
    return a;
}

void BM_OcctInterpolateThousand(benchmark::State &state)
{
    Handle(TColgp_HArray1OfPnt) pts = occtPoints(1000);
    for (auto _ : state) {
        GeomAPI_Interpolate in(pts, Standard_False, 1e-7);
        in.Perform();
        benchmark::DoNotOptimize(in.IsDone());
    }
}
BENCHMARK(BM_OcctInterpolateThousand)->Unit(benchmark::kMillisecond);

void BM_OcctApproximateFiveHundred(benchmark::State &state)
{
    Handle(TColgp_HArray1OfPnt) pts = occtPoints(500);
    int controls = 0;
    for (auto _ : state) {
        // Minimum and maximum degree are both 3, which matches the order 4 and the tolerance of
        // BM_ApproximateFiveHundred.
        GeomAPI_PointsToBSpline ap(pts->Array1(), 3, 3, GeomAbs_C2, 1e-3);
        controls = ap.Curve()->NbPoles();
    }
    state.counters["controls"] = controls;
}
BENCHMARK(BM_OcctApproximateFiveHundred)->Unit(benchmark::kMillisecond);

// The same curve as ours (the OpenCASCADE interpolation of the samples),
// every interior knot tried once for removal within 1e-3.
void BM_OcctRemoveThousandKnots(benchmark::State &state)
{
    Handle(TColgp_HArray1OfPnt) pts = occtPoints(1000);
    GeomAPI_Interpolate in(pts, Standard_False, 1e-7);
    in.Perform();
    Handle(Geom_BSplineCurve) start = in.Curve();
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Handle(Geom_BSplineCurve) c = Handle(Geom_BSplineCurve)::DownCast(start->Copy());
        state.ResumeTiming();
        // Going from the top down keeps the indices still to be visited valid, since a removal
        // only renumbers the knots above it. The first and last knots are left out because they
        // bound the curve.
        for (int i = c->LastUKnotIndex() - 1; i > c->FirstUKnotIndex(); i--)
            c->RemoveKnot(i, 0, 1e-3);
        // Counts knots with their multiplicity: a cubic with 100 poles has 100 + 3 + 1 = 104.
        left = c->NbPoles() + c->Degree() + 1;
    }
    state.counters["knots_left"] = left;
}
BENCHMARK(BM_OcctRemoveThousandKnots)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
