// NURB surfaces: grids by forward differencing, direct evaluation with
// first rates of change and the normal, knot insertion and degree
// elevation; OpenCASCADE's B-spline surface is the yardstick when present.
#include "bench/bench_alloc_counter.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#ifdef KV_HAVE_OCCT
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#endif

namespace {

// Allocations made while a benchmark loop runs.

class BenchDetail : public GEO_Detail {
public:
    // Clears while the object is still a BenchDetail, before virtual calls fall back to the base
    // class.
    ~BenchDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (typeId == GEOPRIMNURBSURF)
            return new GEO_PrimNURBMesh(this);
        return nullptr;
    }
};

// Height of the control point at row r and column c, within 0.3 of zero. Both libraries' surfaces
// are built from it, so they are compared on the same shape.
float bumpZ(int r, int c)
{
    return 0.3f * std::sin(0.7f * float(c)) * std::cos(0.5f * float(r));
}

// Clamped uniform knots. For count 20 and order 4 there are 17 spans: four zeros, 1 to 16, and
// four 17s, 24 knots in all, which is count plus order. The count must be at least the order.
std::vector<float> clampedKnots(int count, int order)
{
    std::vector<float> k;
    int spans = count - order + 1;
    for (int i = 0; i < order; i++)
        k.push_back(0);
    for (int i = 1; i < spans; i++)
        k.push_back(float(i));
    for (int i = 0; i < order; i++)
        k.push_back(float(spans));
    return k;
}

// Columns run along x and the u direction, rows along y and v. Each control point gets a point of
// its own, with weight 1.
GEO_PrimNURBMesh *bicubic(BenchDetail &d, int n)
{
    auto *m = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    m->setSize(n, n);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), bumpZ(r, c), 1));
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
    std::vector<float> k = clampedKnots(n, 4);
    // u and v get separate basis objects although their knots are equal, because refineU and
    // elevateUOrder change one direction only.
    m->setUBasis(new GB_NURBBasis(k.data(), int(k.size()), 4));
    m->setVBasis(new GB_NURBBasis(k.data(), int(k.size()), 4));
    return m;
}

void BM_GridForwardDifferencing(benchmark::State &state)
{
    BenchDetail d;
    GEO_PrimNURBMesh *m = bicubic(d, 20);
    float u0, u1, v0, v1;
    m->getUDomain(u0, u1);
    m->getVDomain(v0, v1);
    std::vector<UT_Vector4> out(256 * 256);
    // Taken after the output grid is allocated, so that buffer is not charged to the loop.
    long long before = kvbench::allocations().load();
    for (auto _ : state) {
        m->evaluateMesh(u0, u1, 256, v0, v1, 256, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs/iter"] =
        double(kvbench::allocations().load() - before) / double(std::max<long long>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_GridForwardDifferencing);

// u creeps from 0.1 to 16 and starts over, staying inside the 0 to 17 domain of a 20 by 20
// surface, so successive evaluations differ. v stays at 7.3.
void BM_DirectFirstRatesAndNormal(benchmark::State &state)
{
    BenchDetail d;
    GEO_PrimNURBMesh *m = bicubic(d, 20);
    float u = 0.1f;
    for (auto _ : state) {
        UT_Vector4 p, su, sv;
        m->evaluateFirstRates(u, 7.3f, p, su, sv);
        // This is sv x su, the reverse of su x sv: with su along +x and sv along +y it points to
        // -z. BM_OcctD1 crosses in the same order. The fourth components are ignored.
        UT_Vector3 n(sv.y() * su.z() - sv.z() * su.y(), sv.z() * su.x() - sv.x() * su.z(),
                     sv.x() * su.y() - sv.y() * su.x());
        float l2 = n.x() * n.x() + n.y() * n.y() + n.z() * n.z();
        // Where the two rates are parallel or zero the cross product vanishes; it is then left as
        // zero rather than divided by its length.
        if (l2 > 0) {
            float l = std::sqrt(l2);
            n.assign(n.x() / l, n.y() / l, n.z() / l);
        }
        benchmark::DoNotOptimize(n);
        u += 0.001f;
        if (u > 16)
            u = 0.1f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectFirstRatesAndNormal);

void BM_InsertKnots(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchDetail d;
        GEO_PrimNURBMesh *m = bicubic(d, 50);
        state.ResumeTiming();
        // The values run from 0.37 to 44.92, inside the 0 to 47 domain of 50 columns. None is a
        // whole number, so every insertion adds a new knot instead of repeating an existing one.
        for (int i = 0; i < 100; i++)
            m->refineU(0.37f + 0.45f * float(i), 1);
        benchmark::DoNotOptimize(m->getNumCols());
        state.PauseTiming();
        d.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertKnots)->Unit(benchmark::kMillisecond);

void BM_ElevateCubicToQuintic(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchDetail d;
        GEO_PrimNURBMesh *m = bicubic(d, 50);
        state.ResumeTiming();
        // Order 6 is degree 5. Only u is raised, as in BM_OcctElevate, where IncreaseDegree(5, 3)
        // leaves v cubic.
        m->elevateUOrder(6);
        benchmark::DoNotOptimize(m->getNumCols());
        state.PauseTiming();
        d.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ElevateCubicToQuintic)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OCCT
// The counterpart of bicubic: the first pole index is the column, so u again runs along x. Indices
// start at 1, and one knot and multiplicity array serves both directions.
Handle(Geom_BSplineSurface) occtBicubic(int n)
{
    TColgp_Array2OfPnt poles(1, n, 1, n);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            poles.SetValue(c + 1, r + 1, gp_Pnt(c, r, bumpZ(r, c)));
    int spans = n - 3;
    TColStd_Array1OfReal knots(1, spans + 1);
    TColStd_Array1OfInteger mults(1, spans + 1);
    for (int i = 0; i <= spans; i++) {
        knots.SetValue(i + 1, i);
        mults.SetValue(i + 1, i == 0 || i == spans ? 4 : 1);
    }
    return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
}

void BM_OcctGridD0(benchmark::State &state)
{
    Handle(Geom_BSplineSurface) s = occtBicubic(20);
    std::vector<gp_Pnt> out(256 * 256);
    for (auto _ : state) {
        // 17.0 is the end of the domain for 20 poles and must change with that size. Dividing by
        // 255 makes the 256 samples include both ends, and each is evaluated independently.
        for (int i = 0; i < 256; i++)
            for (int j = 0; j < 256; j++)
                s->D0(17.0 * i / 255.0, 17.0 * j / 255.0, out[size_t(i) * 256 + size_t(j)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_OcctGridD0);

void BM_OcctD1(benchmark::State &state)
{
    Handle(Geom_BSplineSurface) s = occtBicubic(20);
    double u = 0.1;
    for (auto _ : state) {
        gp_Pnt p;
        gp_Vec su, sv;
        s->D1(u, 7.3, p, su, sv);
        gp_Vec n = sv.Crossed(su);
        if (n.SquareMagnitude() > 0)
            n.Normalize();
        benchmark::DoNotOptimize(n);
        u += 0.001;
        if (u > 16)
            u = 0.1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OcctD1);

void BM_OcctInsertKnots(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Handle(Geom_BSplineSurface) s = occtBicubic(50);
        state.ResumeTiming();
        // Inserts the same 100 values as BM_InsertKnots. The tolerance decides when a value counts
        // as an existing knot; these lie far enough apart for each to be new.
        for (int i = 0; i < 100; i++)
            s->InsertUKnot(0.37 + 0.45 * i, 1, 1e-7);
        benchmark::DoNotOptimize(s->NbUPoles());
    }
}
BENCHMARK(BM_OcctInsertKnots)->Unit(benchmark::kMillisecond);

void BM_OcctElevate(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Handle(Geom_BSplineSurface) s = occtBicubic(50);
        state.ResumeTiming();
        s->IncreaseDegree(5, 3);
        benchmark::DoNotOptimize(s->NbUPoles());
    }
}
BENCHMARK(BM_OcctElevate)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
