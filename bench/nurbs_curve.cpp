// NURB curves: a million samples by forward differencing, knot insertion,
// knot removal and order raising; OpenCASCADE's B-spline curve is the
// yardstick when present.
#include "bench/bench_alloc_counter.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#ifdef KV_HAVE_OCCT
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

// Allocations made while a benchmark loop runs.

class CurveBenchDetail : public GEO_Detail {
public:
    // Clearing happens here, while the object is still a CurveBenchDetail; once this body ends,
    // virtual calls go to the base class.
    ~CurveBenchDetail() override { clear(); }
    // Returns a new object for the one type built here and null for any other. The static_cast in
    // cubicCurve depends on this pairing of type id and class.
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (typeId == GEOPRIMNURBCURVE)
            return new GEO_PrimNURBCurve(this);
        return nullptr;
    }
};

// An open clamped cubic of n points with uniform interior knots.
GEO_PrimNURBCurve *cubicCurve(CurveBenchDetail &d, int n)
{
    auto *c = static_cast<GEO_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    for (int i = 0; i < n; i++) {
        GEO_Point *p = d.appendPoint();
        p->setPos(UT_Vector4(float(i), std::sin(0.3f * float(i)), std::cos(0.2f * float(i)), 1));
        c->GEO_Face::insertVertex(p, unsigned(i));
    }
    std::vector<float> k;
    // For n = 100 there are 97 spans: four knots at 0, then 1 to 96, then four at 97, which makes
    // 104, or n plus the order 4. At least four points are needed to have one span.
    int spans = n - 3;
    for (int i = 0; i < 4; i++)
        k.push_back(0);
    for (int i = 1; i < spans; i++)
        k.push_back(float(i));
    for (int i = 0; i < 4; i++)
        k.push_back(float(spans));
    c->setBasis(new GB_NURBBasis(k.data(), int(k.size()), 4));
    return c;
}

void BM_UniformMillion(benchmark::State &state)
{
    CurveBenchDetail d;
    GEO_PrimNURBCurve *c = cubicCurve(d, 100);
    float a, b;
    c->getDomain(a, b);
    const int count = 1000000;
    std::vector<UT_Vector4> out(count);
    // Read after the output buffer is allocated, so that only allocations from the loop onwards
    // are counted. The difference is averaged over the iterations, with a floor of one to avoid
    // dividing by zero.
    long long before = kvbench::allocations().load();
    for (auto _ : state) {
        c->evaluateUniform(a, b, count, out.data(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs/iter"] =
        double(kvbench::allocations().load() - before) / double(std::max<long long>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UniformMillion)->Unit(benchmark::kMillisecond);

void BM_InsertRemoveRaise(benchmark::State &state)
{
    // The edits change the curve, so each iteration needs a fresh one, built while the timer is
    // paused.
    for (auto _ : state) {
        state.PauseTiming();
        CurveBenchDetail d;
        GEO_PrimNURBCurve *c = cubicCurve(d, 200);
        state.ResumeTiming();
        // 100 insertions, 100 removals of the same knots, then 3 -> 5.
        std::vector<int> at;
        // With 200 points the domain is 0 to 197, so the values 0.5 to 99.5 each fall in the
        // middle of a different span.
        for (int i = 0; i < 100; i++)
            at.push_back(c->insertKnot(float(i) + 0.5f, 1));
        // The indices were recorded while inserting in rising order. Removing the highest first
        // leaves the lower ones still valid.
        for (int i = 99; i >= 0; i--)
            c->removeKnot(at[size_t(i)], 1, 0, -1.0f);
        // The argument is an order, one more than the degree: 4 to 5 here is degree 3 to 4,
        // matching IncreaseDegree(4) in the OpenCASCADE run.
        c->raiseOrder(5);
        benchmark::DoNotOptimize(c->getVertexCount());
        state.PauseTiming();
        // Teardown is done while paused, so the destructor, which runs with the timer on, finds
        // the detail already cleared.
        d.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertRemoveRaise)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OCCT
// Builds the same curve as cubicCurve. OpenCASCADE takes distinct knots with multiplicities, in
// arrays counted from 1: for n = 100 that is 98 knots, the end ones of multiplicity 4, again 104
// in total.
Handle(Geom_BSplineCurve) occtCubic(int n)
{
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < n; i++)
        poles.SetValue(i + 1, gp_Pnt(i, std::sin(0.3 * i), std::cos(0.2 * i)));
    int spans = n - 3;
    TColStd_Array1OfReal knots(1, spans + 1);
    TColStd_Array1OfInteger mults(1, spans + 1);
    for (int i = 0; i <= spans; i++) {
        knots.SetValue(i + 1, i);
        mults.SetValue(i + 1, i == 0 || i == spans ? 4 : 1);
    }
    return new Geom_BSplineCurve(poles, knots, mults, 3);
}

void BM_OcctD0Million(benchmark::State &state)
{
    Handle(Geom_BSplineCurve) c = occtCubic(100);
    const int count = 1000000;
    double a = c->FirstParameter(), b = c->LastParameter();
    for (auto _ : state) {
        gp_Pnt p;
        for (int i = 0; i < count; i++) {
            // Dividing by count - 1 puts the last sample exactly at the end of the domain. The
            // product is already double, so no integer division takes place. Each point is
            // evaluated on its own.
            c->D0(a + (b - a) * i / (count - 1), p);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OcctD0Million)->Unit(benchmark::kMillisecond);

void BM_OcctInsertRemoveRaise(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Handle(Geom_BSplineCurve) c = occtCubic(200);
        state.ResumeTiming();
        for (int i = 0; i < 100; i++)
            c->InsertKnot(i + 0.5, 1);
        for (int i = 99; i >= 0; i--) {
            // Removal goes by index, so the knot is looked up by value first, and that search is
            // timed too. The loop must stop after a removal, since the knot array has changed. The
            // huge tolerance lets the removal through whatever it does to the shape.
            for (int k = 1; k <= c->NbKnots(); k++)
                if (std::fabs(c->Knot(k) - (i + 0.5)) < 1e-9) {
                    c->RemoveKnot(k, 0, 1e9);
                    break;
                }
        }
        c->IncreaseDegree(4);
        benchmark::DoNotOptimize(c->NbPoles());
    }
}
BENCHMARK(BM_OcctInsertRemoveRaise)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
