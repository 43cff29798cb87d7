// Knot reduction of a dense NURB surface (N x N control points of a smooth
// height field on uniform knots, order 4, one datum per control point in
// each direction). With tolerance 0 no knot goes: the time is the set-up
// (every knot's bound on every control line) and one measure per knot. At
// 1e-4 the reduction also removes knots and recomputes the bounds near
// each. The counters give the heap calls per run and the knots removed.
// No public library offers this reduction; the rows compare the tree with
// itself before and after a change.
#include "bench/bench_alloc_counter.h"

#include "geo/GB_Basis.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/spline/GU_NURBSurfaceFitting.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const int SRB_ORDER = 4;

std::vector<float> uniformKnots(int n)
{
    std::vector<float> U(size_t(SRB_ORDER), 0.0f);
    const int interior = n - SRB_ORDER;
    for (int i = 1; i <= interior; i++)
        U.push_back(float(i) / float(interior + 1));
    U.insert(U.end(), size_t(SRB_ORDER), 1.0f);
    return U;
}

GEO_PrimNURBMesh *denseSurface(GU_Detail &d, int n)
{
    auto *s = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    s->setSize(n, n);
    std::vector<float> U = uniformKnots(n);
    s->setUBasis(new GB_NURBBasis(U.data(), int(U.size()), SRB_ORDER, 1));
    s->setVBasis(new GB_NURBBasis(U.data(), int(U.size()), SRB_ORDER, 1));
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            float x = float(c) / float(n - 1), y = float(r) / float(n - 1);
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(x, y, 0.2f * std::sin(3 * x) * std::cos(2 * y) + 0.1f * x * y, 1));
            (*s)(unsigned(r), unsigned(c)).setPt(p);
        }
    return s;
}

void params(UT_VectorF &t, int n)
{
    t.init(0, n - 1);
    for (int i = 0; i < n; i++)
        t(i) = float(i) / float(n - 1);
}

void BM_ReduceDenseSurface(benchmark::State &state)
{
    const int n = int(state.range(0));
    const float tol = state.range(1) ? 1e-4f : 0.0f;
    UT_VectorF u(0, 0), v(0, 0);
    params(u, n);
    params(v, n);
    UT_MatrixF errors;
    double removed = 0;
    long long allocs = 0;
    std::unique_ptr<GU_Detail> d;
    for (auto _ : state) {
        state.PauseTiming();
        d = std::make_unique<GU_Detail>();
        GEO_PrimNURBMesh *s = denseSurface(*d, n);
        errors.init(0, n - 1, 0, n - 1);
        errors.zero();
        const long long before = kvbench::allocations().load();
        state.ResumeTiming();
        removed = GUreduceSurfaceKnots(*s, u, v, errors, tol, 0, 0, nullptr, nullptr);
        state.PauseTiming();
        allocs = kvbench::allocations().load() - before;
        state.ResumeTiming();
    }
    state.counters["removed"] = removed;
    state.counters["allocs"] = double(allocs);
}
BENCHMARK(BM_ReduceDenseSurface)
    ->Args({200, 0})
    ->Args({500, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
