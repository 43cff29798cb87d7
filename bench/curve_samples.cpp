// Bulk samples of Bezier curves and of trim-domain NURB and Bezier curves:
// the forward-differenced forms beside one evaluation per sample (the
// spline bases' own forms) on the same curves.
#include "bench/bench_alloc_counter.h"
#include "geo/GD_Curve.h"
#include "geo/GD_Detail.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimBezierCurve.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class BezierBenchDetail : public GEO_Detail {
public:
    // Clearing here, while the object is still a BezierBenchDetail, lets virtual calls made during
    // the clearing reach this class; in the base destructor they no longer would.
    ~BezierBenchDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        // Bezier curves are the one type made here, which is what the static_cast in bezierCurve
        // relies on; any other id gives null.
        if (typeId == GEOPRIMBEZCURVE)
            return new GEO_PrimBezierCurve(this);
        return nullptr;
    }
};

// An open cubic Bezier curve of 33 segments (100 control points).
GEO_PrimBezierCurve *bezierCurve(BezierBenchDetail &d)
{
    auto *c = static_cast<GEO_PrimBezierCurve *>(d.appendPrimitive(GEOPRIMBEZCURVE));
    // An open cubic needs 3 * segments + 1 points, as neighbouring segments share an end: 3 * 33 +
    // 1 = 100.
    const int n = 100;
    for (int i = 0; i < n; i++) {
        GEO_Point *p = d.appendPoint();
        p->setPos(UT_Vector4(float(i), std::sin(0.3f * float(i)), std::cos(0.2f * float(i)), 1));
        c->GEO_Face::insertVertex(p, unsigned(i));
    }
    // The third argument counts breakpoints, one more than the segments: 99 / 3 + 1 = 34.
    c->setBasis(new GB_BezierBasis(0.0f, 1.0f, (n - 1) / 3 + 1, 4));
    return c;
}

template <int direct>
void BM_BezierUniform(benchmark::State &state)
{
    BezierBenchDetail d;
    GEO_PrimBezierCurve *c = bezierCurve(d);
    float a, b;
    c->getDomain(a, b);
    const int count = 100000;
    std::vector<UT_Vector4> out(count);
    // Taken after the curve and the output buffer exist, so that only allocations from the loop
    // onwards are counted.
    long long before = kvbench::allocations().load();
    for (auto _ : state) {
        // Naming the base class switches off virtual dispatch and runs the general one-by-one form
        // on the very same curve.
        if (direct)
            c->GEO_Curve::evaluateUniform(a, b, count, out.data(), 0);
        else
            c->evaluateUniform(a, b, count, out.data(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    // The maximum with 1 avoids a division by zero when no iteration ran.
    state.counters["allocs/iter"] = double(kvbench::allocations().load() - before) /
                                    double(std::max<long long>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK_TEMPLATE(BM_BezierUniform, 0)->Name("BM_BezierUniform/differenced");
BENCHMARK_TEMPLATE(BM_BezierUniform, 1)->Name("BM_BezierUniform/one_by_one");

class TrimBenchDetail : public GD_Detail {
public:
    void getDomain(float &umin, float &vmin, float &umax, float &vmax) const override
    {
        // The square from -1 to 1 just holds the unit circle on which trimCurve puts its vertices.
        umin = vmin = -1;
        umax = vmax = 1;
    }
};

// A closed trim curve of 40 spans (NURB: periodic cubic of 40 vertices;
// Bezier: closed cubic of 40 spans) around the unit circle.
GD_Curve *trimCurve(GD_Detail &d, int bezier)
{
    // A closed cubic Bezier needs 3 points per span, the last span ending on the first point, so
    // 40 spans take 120; a periodic NURB curve needs one vertex per span.
    const int n = bezier ? 120 : 40;
    GD_Curve *c = bezier ? static_cast<GD_Curve *>(GD_PrimBezierCurve::build(&d, n, 4, 1, 1))
                         : GD_PrimNURBCurve::build(&d, n, 4, 1, 0, 1);
    for (int i = 0; i < n; i++) {
        float a = 2 * float(M_PI) * float(i) / float(n);
        c->getPoint(unsigned(i))->setPos(UT_Vector3(std::cos(a), std::sin(a), 1));
    }
    c->setRational(1);
    return c;
}

template <int bezier, int direct>
void BM_TrimCurvePoints(benchmark::State &state)
{
    TrimBenchDetail d;
    GD_Curve *c = trimCurve(d, bezier);
    int k0, k1;
    c->getParameterRange(k0, k1);
    const int divisions = 255;
    // Room for one span more than the range holds, plus one closing sample. With a range of 0 to
    // 40 that is 41 * 256 + 1 = 10,497 entries, while the item count below takes 40 * 256 =
    // 10,240.
    std::vector<UT_Vector3> out(size_t(k1 - k0 + 1) * (divisions + 1) + 1);
    long long before = kvbench::allocations().load();
    for (auto _ : state) {
        // As in BM_BezierUniform, the qualified call bypasses the curve's own override.
        int n = direct ? c->GD_Curve::evaluatePoints(k0, k1, divisions, out.data(), 0)
                       : c->evaluatePoints(k0, k1, divisions, out.data(), 0);
        benchmark::DoNotOptimize(n);
    }
    state.counters["allocs/iter"] = double(kvbench::allocations().load() - before) /
                                    double(std::max<long long>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * (k1 - k0) * (divisions + 1));
}
BENCHMARK_TEMPLATE(BM_TrimCurvePoints, 0, 0)->Name("BM_TrimNURBPoints/differenced");
BENCHMARK_TEMPLATE(BM_TrimCurvePoints, 0, 1)->Name("BM_TrimNURBPoints/one_by_one");
BENCHMARK_TEMPLATE(BM_TrimCurvePoints, 1, 0)->Name("BM_TrimBezierPoints/differenced");
BENCHMARK_TEMPLATE(BM_TrimCurvePoints, 1, 1)->Name("BM_TrimBezierPoints/one_by_one");

} // namespace

BENCHMARK_MAIN();
