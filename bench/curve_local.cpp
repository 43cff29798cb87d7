// Local cubic interpolation through many points: one tangent estimate and
// one magnitude per gap, no system of equations, so the time should grow
// linearly with the point count (1,000,000 points in well under 150 ms on
// one core). The floor beside it appends the same number of points and
// vertices without any of the arithmetic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"

namespace {

std::vector<UT_Vector4>
helix(int n)
{
    std::vector<UT_Vector4> p(size_t(n), UT_Vector4(0, 0, 0, 1));
    for (int i = 0; i < n; i++) {
        float t = float(i) * 0.05f;
        p[size_t(i)] = UT_Vector4(std::cos(t), std::sin(t), 0.01f * t, 1);
    }
    return p;
}

template <typename Curve, unsigned Type>
void
BM_LocalCubic(benchmark::State &state)
{
    int n = int(state.range(0));
    std::vector<UT_Vector4> pts = helix(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto *gdp = new GU_Detail;
        auto *c = static_cast<Curve *>(gdp->appendPrimitive(Type));
        state.ResumeTiming();
        c->interpLocalPositions(pts, 4, 0, 1);
        benchmark::DoNotOptimize(c->getVertexCount());
        state.PauseTiming();
        delete gdp;
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// The floor: the NURB curve's 2n + 2 new points and vertices alone.
void
BM_LocalCubicFloor(benchmark::State &state)
{
    int n = int(state.range(0));
    std::vector<UT_Vector4> pts = helix(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto *gdp = new GU_Detail;
        auto *c = static_cast<GEO_Face *>(gdp->appendPrimitive(GEOPRIMNURBCURVE));
        state.ResumeTiming();
        unsigned count = unsigned(2 * n);
        c->setSize(count);
        for (unsigned i = 0; i < count; i++) {
            GEO_Point *p = gdp->appendPoint();
            p->setPos(pts[i / 2]);
            c->getVertex(i).setPt(p);
        }
        benchmark::DoNotOptimize(c->getVertexCount());
        state.PauseTiming();
        delete gdp;
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

} // namespace

BENCHMARK_TEMPLATE(BM_LocalCubic, GU_PrimNURBCurve, GEOPRIMNURBCURVE)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_LocalCubic, GU_PrimBezierCurve, GEOPRIMBEZCURVE)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LocalCubicFloor)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
