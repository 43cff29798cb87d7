// Knot insertion with one piece cut from a bicubic surface, and knot
// removal on a long curve: ours against OpenCASCADE's Geom_BSplineSurface
// (InsertUKnots / InsertVKnots and Segment) and Geom_BSplineCurve
// (RemoveKnot) on the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geo/GB_Basis.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"

#ifdef KV_HAVE_OCCT
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#endif

namespace {

const int theCVs = 64;        // control vertices per direction
const int theNewKnots = 16;   // knots inserted per direction
const int theCurveKnots = 1000;

float height(int r, int c) { return std::sin(0.3f * float(r)) * std::cos(0.2f * float(c)); }

// The 16 unit values inserted, between the existing uniform knots.
std::vector<float> unitValues()
{
    // The 0.37 offset keeps the values off the ends and off the knots: they run from 0.37 / 16 =
    // 0.023 to 15.37 / 16 = 0.961, and on the 61 spans the first falls at 1.41. With no offset the
    // first would land on the clamped end knot.
    std::vector<float> v;
    for (int i = 0; i < theNewKnots; i++)
        v.push_back((float(i) + 0.37f) / float(theNewKnots));
    return v;
}

void buildSurface(GU_Detail &d)
{
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, theCVs, theCVs, 4, 4);
    for (int r = 0; r < theCVs; r++)
        for (int c = 0; c < theCVs; c++)
            (*s)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(c), float(r), height(r, c), 1));
}

void BM_OursInsertAndCut(benchmark::State &state)
{
    GU_Detail source, work;
    buildSurface(source);
    const std::vector<float> values = unitValues();
    const float piece[2] = {0.25f, 0.75f};
    for (auto _ : state) {
        // The refinement and the cut change the detail in place, so each round needs a fresh copy.
        // The copy is timed; BM_OursCopyOnly gives the share to subtract.
        work.copy(source, 0);
        // Sixteen new knots per direction take the 64 vertices per direction to 80, before the cut
        // keeps the middle half of each range.
        work.refine(values.data(), theNewKnots, values.data(), theNewKnots, 1, 1, 0, nullptr,
                    nullptr);
        work.cut(piece, 2, piece, 2, nullptr, 1, 0, 0, 0, 0, nullptr);
        benchmark::DoNotOptimize(work.numPrimitives());
    }
}
BENCHMARK(BM_OursInsertAndCut)->Unit(benchmark::kMicrosecond);

// The fresh copy each iteration starts from, alone.
void BM_OursCopyOnly(benchmark::State &state)
{
    GU_Detail source, work;
    buildSurface(source);
    for (auto _ : state) {
        work.copy(source, 0);
        benchmark::DoNotOptimize(work.numPrimitives());
    }
}
BENCHMARK(BM_OursCopyOnly)->Unit(benchmark::kMicrosecond);

// A cubic with theCurveKnots interior knots, every one of them removable
// (inserted into a cubic of a few spans).
void buildLongCurve(GU_Detail &d)
{
    GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, 8, 4, 0, 1, 1);
    for (int i = 0; i < 8; i++)
        c->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(float(i), std::sin(float(i)), 0.0f, 1.0f));
    std::vector<float> values;
    for (int i = 0; i < theCurveKnots; i++)
        values.push_back((float(i) + 0.5f) / float(theCurveKnots));
    // Knot insertion does not alter the curve's shape, so each knot added here can be taken out
    // again. The values run from 0.0005 to 0.9995 and miss the uniform knots of the five original
    // spans, which lie at fifths of the range.
    d.refine(values.data(), int(values.size()), nullptr, 0, 1, 1, 0, nullptr, nullptr);
}

void BM_OursRemoveKnots(benchmark::State &state)
{
    GU_Detail source, work;
    buildLongCurve(source);
    for (auto _ : state) {
        // The knots are removed from the detail itself, so the refined curve is copied afresh each
        // round; the yardstick's copy is timed too.
        work.copy(source, 0);
        work.unrefine(0, 1, -1, -1, 1, 1, 1e-3f, 1e-3f, nullptr, nullptr);
        benchmark::DoNotOptimize(work.primitive(0)->getVertexCount());
    }
}
BENCHMARK(BM_OursRemoveKnots)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OCCT
Handle(Geom_BSplineSurface) occtSurface()
{
    TColgp_Array2OfPnt poles(1, theCVs, 1, theCVs);
    for (int r = 0; r < theCVs; r++)
        for (int c = 0; c < theCVs; c++)
            poles.SetValue(c + 1, r + 1, gp_Pnt(c, r, height(r, c)));
    // 61 spans need 62 distinct knots; with the ends counted four times the sum is 60 + 8 = 68 =
    // 64 + 3 + 1.
    const int spans = theCVs - 3;
    TColStd_Array1OfReal knots(1, spans + 1);
    TColStd_Array1OfInteger mults(1, spans + 1);
    for (int i = 0; i <= spans; i++) {
        knots.SetValue(i + 1, double(i));
        mults.SetValue(i + 1, (i == 0 || i == spans) ? 4 : 1);
    }
    return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
}

void BM_OcctInsertAndSegment(benchmark::State &state)
{
    Handle(Geom_BSplineSurface) source = occtSurface();
    const std::vector<float> values = unitValues();
    // Our calls take positions from 0 to 1, while this surface's knots run from 0 to 61, so the
    // inserted values and the cut ends are scaled by the span count. The cut goes from 15.25 to
    // 45.75.
    const double span = theCVs - 3;
    TColStd_Array1OfReal knots(1, theNewKnots);
    TColStd_Array1OfInteger mults(1, theNewKnots);
    for (int i = 0; i < theNewKnots; i++) {
        knots.SetValue(i + 1, values[size_t(i)] * span);
        mults.SetValue(i + 1, 1);
    }
    for (auto _ : state) {
        // Copy returns a handle to the base geometry class, hence the cast. The insertions and
        // Segment modify s itself, so source has to be copied to stay as built.
        Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(source->Copy());
        s->InsertUKnots(knots, mults);
        s->InsertVKnots(knots, mults);
        s->Segment(0.25 * span, 0.75 * span, 0.25 * span, 0.75 * span);
        benchmark::DoNotOptimize(s->NbUPoles());
    }
}
BENCHMARK(BM_OcctInsertAndSegment)->Unit(benchmark::kMicrosecond);

void BM_OcctCopyOnly(benchmark::State &state)
{
    Handle(Geom_BSplineSurface) source = occtSurface();
    for (auto _ : state) {
        Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(source->Copy());
        benchmark::DoNotOptimize(s->NbUPoles());
    }
}
BENCHMARK(BM_OcctCopyOnly)->Unit(benchmark::kMicrosecond);

Handle(Geom_BSplineCurve) occtLongCurve()
{
    TColgp_Array1OfPnt poles(1, 8);
    for (int i = 0; i < 8; i++)
        poles.SetValue(i + 1, gp_Pnt(i, std::sin(float(i)), 0));
    TColStd_Array1OfReal knots(1, 6);
    TColStd_Array1OfInteger mults(1, 6);
    for (int i = 0; i < 6; i++) {
        knots.SetValue(i + 1, i);
        mults.SetValue(i + 1, (i == 0 || i == 5) ? 4 : 1);
    }
    Handle(Geom_BSplineCurve) c = new Geom_BSplineCurve(poles, knots, mults, 3);
    // The parameters go from 0.0025 to 4.9975 in steps of 0.005, far wider than the 1e-9
    // tolerance, so none merges with a neighbour and 8 poles become 1,008.
    for (int i = 0; i < theCurveKnots; i++)
        c->InsertKnot(5.0 * (i + 0.5) / theCurveKnots, 1, 1e-9, Standard_True);
    return c;
}

// A successful RemoveKnot moves the next knot down to index i, so i advances only on a refusal.
// Starting at 2 and stopping before NbKnots, which is read again each time, leaves the two end
// knots alone.
void BM_OcctRemoveKnots(benchmark::State &state)
{
    Handle(Geom_BSplineCurve) source = occtLongCurve();
    for (auto _ : state) {
        Handle(Geom_BSplineCurve) c = Handle(Geom_BSplineCurve)::DownCast(source->Copy());
        // Every interior knot tried once, as one unrefinement pass does.
        for (int i = 2; i < c->NbKnots();)
            if (!c->RemoveKnot(i, 0, 1e-3))
                i++;
        benchmark::DoNotOptimize(c->NbPoles());
    }
}
BENCHMARK(BM_OcctRemoveKnots)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
