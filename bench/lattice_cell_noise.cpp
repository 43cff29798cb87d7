// Cost of one lattice noise and one cellular noise evaluation per
// dimension, over a spread of points.
#include <benchmark/benchmark.h>

#include "math/UT_CellNoise.h"
#include "math/UT_LatticeNoise.h"

namespace {

// Times single lattice and cellular noise evaluations, with set-up done before each loop. The
// loops turn their iteration counter into coordinates through coord(), which is cheap and
// repeatable: i = 0 on axis 1 gives 101 * 0.0731 - 30, about -22.6. Values run from -30 to about
// 42.8, and the points repeat after 997 iterations.
float coord(int i, int axis)
{
    return float((i * 37 + axis * 101) % 997) * 0.0731f - 30.0f;
}

void BM_LatticeScalar(benchmark::State &state)
{
    UTlatticeNoiseInit();
    const int dim = int(state.range(0));
    int i = 0;
    for (auto _ : state) {
        float v;
        // All four coordinates are computed whatever the dimension, so this overhead is equal in
        // every row of the results.
        const float x = coord(i, 0), y = coord(i, 1), z = coord(i, 2),
                    w = coord(i, 3);
        switch (dim) {
        case 1: v = UTlatticeNoise(x); break;
        case 2: v = UTlatticeNoise(x, y); break;
        case 3: v = UTlatticeNoise(UT_Vector3(x, y, z)); break;
        default: v = UTlatticeNoise(UT_Vector4(x, y, z, w)); break;
        }
        benchmark::DoNotOptimize(v);
        ++i;
    }
}
BENCHMARK(BM_LatticeScalar)->DenseRange(1, 4);

void BM_LatticeVector3D(benchmark::State &state)
{
    UTlatticeNoiseInit();
    int i = 0;
    UT_Vector3 r;
    for (auto _ : state) {
        UTlatticeNoiseVector(r, UT_Vector3(coord(i, 0), coord(i, 1), coord(i, 2)));
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_LatticeVector3D);

void BM_CellNoise(benchmark::State &state)
{
    UTcellNoiseInit();
    const int dim = int(state.range(0));
    const int n = int(state.range(1));
    // Four entries match the largest n registered below; a larger second argument needs a larger
    // array.
    UT_CellNoiseHit out[4];
    int i = 0;
    for (auto _ : state) {
        // The 2D overload takes a pointer, hence the array. The third and fourth coordinates are
        // computed just in the cases that use them.
        const float p[2] = {coord(i, 0), coord(i, 1)};
        switch (dim) {
        case 1: UTcellNoise(p[0], out, n); break;
        case 2: UTcellNoise(p, out, n); break;
        case 3: UTcellNoise(UT_Vector3(p[0], p[1], coord(i, 2)), out, n); break;
        default:
            UTcellNoise(UT_Vector4(p[0], p[1], coord(i, 2), coord(i, 3)), out, n);
            break;
        }
        benchmark::DoNotOptimize(out);
        ++i;
    }
}
// Every dimension is paired with both values of n, giving eight runs.
BENCHMARK(BM_CellNoise)->ArgsProduct({{1, 2, 3, 4}, {2, 4}});

} // namespace

BENCHMARK_MAIN();
