// Speed of the tube and circle builders: the exact rational NURB tube of
// 1,000 rows (order 4 around, 12 control columns, so 12,000 control
// points), the same grid as a mesh tube, and the exact NURB circle. Each
// build goes into a fresh detail; the counters give the cost per row and
// per control point. A plain loop that writes the same tube's control net
// (the same arithmetic, no detail) is the yardstick of what the geometry
// storage adds.
#include <benchmark/benchmark.h>

#include "gu/GU_Detail.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimTube.h"
#include "gu/GU_QuadricBuild.h"
#include "math/UT_Vector4.h"

#include <vector>

namespace {

void
perElement(benchmark::State &state, int rows, int points)
{
    state.counters["rows"] = rows;
    state.counters["ns_per_row"] = benchmark::Counter(
        double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ns_per_point"] =
        benchmark::Counter(double(points),
                           benchmark::Counter::kIsIterationInvariantRate |
                               benchmark::Counter::kInvert);
}

// The tube of range(0) rows as the type range(1), 12 columns around.
void
BM_Tube(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        GU_Detail d;
        GU_TubeParms parms;
        parms.detail = &d;
        parms.rows = rows;
        parms.cols = 12;
        parms.taper = 0.5f;
        GEO_Primitive *made = GU_PrimTube::build(parms, GU_CapParms(), int(state.range(1)));
        benchmark::DoNotOptimize(made);
    }
    perElement(state, rows, rows * 12);
}
// The exact NURB tube, then the mesh tube of the same grid.
BENCHMARK(BM_Tube)->Args({1000, GEOPRIMNURBSURF})->Args({1000, GEOPRIMMESH})
    ->Unit(benchmark::kMicrosecond);

// The yardstick: the exact tube's control net into a flat array.
void
BM_ExactNetFlatArray(benchmark::State &state)
{
    const int rows = int(state.range(0)), M = 3;
    std::vector<UT_Vector4> net(size_t(rows) * 4 * M);
    for (auto _ : state) {
        std::vector<UT_Vector4> arc;
        GUquarterArc(M, arc);
        for (int r = 0; r < rows; r++) {
            const float rho = 1.0f - 0.5f * float(r) / float(rows - 1);
            const float y = -0.5f + float(r) / float(rows - 1);
            UT_Vector4 *row = &net[size_t(r) * 4 * M];
            for (int j = 0; j < M; j++) {
                const float x = arc[size_t(j)].x() * rho, z = arc[size_t(j)].y() * rho;
                const float w = arc[size_t(j)].w();
                row[j] = UT_Vector4(x, y, z, w);
                row[j + M] = UT_Vector4(-z, y, x, w);
                row[j + 2 * M] = UT_Vector4(-x, y, -z, w);
                row[j + 3 * M] = UT_Vector4(z, y, -x, w);
            }
        }
        benchmark::DoNotOptimize(net.data());
        benchmark::ClobberMemory();
    }
    perElement(state, rows, rows * 12);
}
BENCHMARK(BM_ExactNetFlatArray)->Arg(1000)->Unit(benchmark::kMicrosecond);

void
BM_ExactNurbCircle(benchmark::State &state)
{
    for (auto _ : state) {
        GU_Detail d;
        GU_CircleParms parms;
        parms.detail = &d;
        parms.order = int(state.range(0));
        GEO_Primitive *made = GU_PrimCircle::build(parms, GEOPRIMNURBCURVE);
        benchmark::DoNotOptimize(made);
    }
}
BENCHMARK(BM_ExactNurbCircle)->Arg(3)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
