// Evaluation of hulls and faces with attribute values: a mesh blended at
// many (u, v), a polygon sampled along its edges, a NURB curve sampled
// evenly and a bicubic patch stepped by forward differencing, each
// carrying a colour and a texture coordinate. The allocation counter shows
// that none of them allocates once warm.
#include "bench/bench_alloc_counter.h"
#include "geo/GB_BasisMatrix.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimPoly.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

class EvalBenchDetail : public GEO_Detail {
public:
    ~EvalBenchDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (typeId == GEOPRIMPOLY)
            return new GEO_PrimPoly(this);
        if (typeId == GEOPRIMMESH)
            return new GEO_PrimMesh(this);
        if (typeId == GEOPRIMNURBCURVE)
            return new GEO_PrimNURBCurve(this);
        return nullptr;
    }
};

// A colour (three floats) and a texture coordinate (three floats) on the
// points; the offset list of their floats.
void addValues(EvalBenchDetail &d, GB_AttribOffsetList &list)
{
    float zero[3] = {0, 0, 0};
    d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    d.pointAttribs().getFloatOffsets(list);
}

GEO_Point *valuedPoint(EvalBenchDetail &d, const GB_AttribOffsetList &list, float x, float y)
{
    GEO_Point *p = d.appendPoint();
    p->setPos(UT_Vector4(x, y, std::sin(x) * std::cos(y), 1));
    for (int i = 0; i < list.entries(); i++)
        *p->getData().floatAt(list(i)) = std::sin(0.7f * x + 0.3f * y + float(i));
    return p;
}

std::vector<GB_AttributeData> valueBlocks(const EvalBenchDetail &d, size_t n)
{
    std::vector<GB_AttributeData> v(n);
    for (GB_AttributeData &b : v)
        b.reallocate(d.pointAttribs().getDataSize());
    return v;
}

void reportAllocs(benchmark::State &state, long long before)
{
    state.counters["allocs/iter"] =
        double(kvbench::allocations().load() - before) / double(state.iterations());
}

// 64 x 64 samples of a 16 x 16 mesh, each blended with its values.
void BM_HullEvaluateWithAttributes(benchmark::State &state)
{
    EvalBenchDetail d;
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    addValues(d, list);
    auto *m = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
    const int n = 16;
    m->setSize(n, n);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            (*m)(unsigned(r), unsigned(c)).setPt(valuedPoint(d, list, float(c), float(r)));
    std::vector<GB_AttributeData> values = valueBlocks(d, 1);
    UT_Vector4 pos;
    const int k = 64;
    long long before = kvbench::allocations().load();
    for (auto _ : state) {
        for (int i = 0; i < k; i++)
            for (int j = 0; j < k; j++)
                m->evaluateWithAttributes(float(i) / (k - 1), float(j) / (k - 1), pos,
                                          values[0], list, 0, 0);
        benchmark::DoNotOptimize(values[0].data());
    }
    reportAllocs(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * k * k);
}

// A closed polygon of 1000 edges, 15 divisions per edge, with values.
void BM_FaceSamplesWithAttributes(benchmark::State &state)
{
    EvalBenchDetail d;
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    addValues(d, list);
    auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    const int n = 1000, div = 15;
    for (int i = 0; i < n; i++) {
        float a = 6.2831853f * float(i) / n;
        poly->appendVertex(valuedPoint(d, list, std::cos(a), std::sin(a)));
    }
    poly->close();
    std::vector<UT_Vector4> out(size_t(n) * (div + 1) + 1);
    std::vector<GB_AttributeData> values = valueBlocks(d, out.size());
    long long before = kvbench::allocations().load();
    for (auto _ : state) {
        int got = poly->evaluateSamplesWithAttributes(0, n, div, out.data(), values.data(), list);
        benchmark::DoNotOptimize(got);
    }
    reportAllocs(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// 20000 even samples of an open cubic NURB curve of 100 control points,
// with values.
void BM_NURBCurveUniformWithAttributes(benchmark::State &state)
{
    EvalBenchDetail d;
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    addValues(d, list);
    auto *c = static_cast<GEO_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    const int n = 100;
    for (int i = 0; i < n; i++)
        c->GEO_Face::insertVertex(valuedPoint(d, list, float(i), std::sin(0.3f * float(i))),
                                  unsigned(i));
    // Clamped knots: four at each end, the spans between at the integers.
    std::vector<float> knots(4, 0.0f);
    for (int i = 1; i < n - 3; i++)
        knots.push_back(float(i));
    knots.insert(knots.end(), 4, float(n - 3));
    c->setBasis(new GB_NURBBasis(knots.data(), int(knots.size()), 4, 1));
    float a, b;
    c->getDomain(a, b);
    const int count = 20000;
    std::vector<UT_Vector4> out(count);
    std::vector<GB_AttributeData> values = valueBlocks(d, count);
    long long before = kvbench::allocations().load();
    for (auto _ : state) {
        c->evaluateUniformWithAttributes(a, b, count, out.data(), values.data(), list, 0);
        benchmark::DoNotOptimize(out.data());
    }
    reportAllocs(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// A bicubic patch stepped to 32 x 32 samples with six value floats.
void BM_BasisSurfaceWithAttributes(benchmark::State &state)
{
    const int N = GB_BasisMatrix::MAX_ORDER, nu = 32, nv = 32, size = 24;
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    for (int i = 0; i < 6; i++)
        list.append(4 * i);
    std::vector<UT_Vector4> rates(N * N, UT_Vector4(0, 0, 0, 0));
    std::vector<GB_AttributeData> ra(N * N);
    for (int k = 0; k < 4; k++)
        for (int l = 0; l < 4; l++) {
            rates[k * N + l] = UT_Vector4(float(k + 1), float(l + 1), float(k * l), 1);
            ra[k * N + l].reallocate(size);
            for (int i = 0; i < 6; i++)
                *ra[k * N + l].floatAt(4 * i) = float(k - l + i);
        }
    std::vector<UT_Vector4> out(nu * nv);
    std::vector<GB_AttributeData> oa(nu * nv);
    for (GB_AttributeData &b : oa)
        b.reallocate(size);
    GB_BasisMatrix m;
    m.compute(4, 1.0f / (nu - 1), 4, 1.0f / (nv - 1));
    long long before = kvbench::allocations().load();
    for (auto _ : state) {
        m.evalSurfaceAttribs(nu, nv, 0, 0, nv, rates.data(), out.data(), ra.data(), oa.data(),
                             list, size);
        benchmark::DoNotOptimize(out.data());
    }
    reportAllocs(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * nu * nv);
}

} // namespace

BENCHMARK(BM_HullEvaluateWithAttributes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaceSamplesWithAttributes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NURBCurveUniformWithAttributes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BasisSurfaceWithAttributes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
