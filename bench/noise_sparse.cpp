// Evaluation cost of the sparse-convolution, alligator and radial-kernel
// noise generators, scalar and vector, over a fixed spread of points.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "math/UT_KernelNoise.h"
#include "math/UT_Noise.h"
#include "math/UT_SparseNoise.h"

namespace {

// 4096 points with a fixed seed, built once and shared by the scalar and vector runs. Draws are
// centred and then scaled, so 0.75 becomes 16.
const std::vector<UT_Vector3> &points()
{
    static std::vector<UT_Vector3> v;
    if (v.empty()) {
        unsigned state = 4321u;
        for (int i = 0; i < 4096; ++i) {
            const float x = (UTnoiseDraw(state) - 0.5f) * 64.0f;
            const float y = (UTnoiseDraw(state) - 0.5f) * 64.0f;
            const float z = (UTnoiseDraw(state) - 0.5f) * 64.0f;
            v.emplace_back(x, y, z);
        }
    }
    return v;
}

// The benchmark argument selects the generator, which the unique_ptr owns for the length of the
// run. Tables are filled before the loop, so only evaluation is timed; buildTables measures the
// filling.
void scalarNoise(benchmark::State &st)
{
    std::unique_ptr<UT_NoiseGenerator> g(UTnewNoiseGenerator(int(st.range(0))));
    g->initTables(7);
    const std::vector<UT_Vector3> &pts = points();
    for (auto _ : st) {
        float sum = 0.0f;
        for (const UT_Vector3 &p : pts)
            sum += g->noiseScalar(p);
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(pts.size()));
}

void vectorNoise(benchmark::State &st)
{
    std::unique_ptr<UT_NoiseGenerator> g(UTnewNoiseGenerator(int(st.range(0))));
    g->initTables(7);
    const std::vector<UT_Vector3> &pts = points();
    for (auto _ : st) {
        UT_Vector3 v, sum(0, 0, 0);
        for (const UT_Vector3 &p : pts) {
            g->noiseVector(p, v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(pts.size()));
}

void buildTables(benchmark::State &st)
{
    std::unique_ptr<UT_NoiseGenerator> g(UTnewNoiseGenerator(int(st.range(0))));
    // The seed changes on every iteration, so each pass has different tables to build.
    // ClobberMemory makes the compiler treat the table writes as observed, so they are not
    // optimised away.
    int seed = 0;
    for (auto _ : st) {
        g->initTables(seed++);
        benchmark::ClobberMemory();
    }
}

} // namespace

// Arguments: 1 sparse, 3 radial kernel, 4 alligator.
BENCHMARK(scalarNoise)->Arg(1)->Arg(3)->Arg(4);
// Each Arg registers a separate run, whose value is read back through st.range(0).
BENCHMARK(vectorNoise)->Arg(1)->Arg(3)->Arg(4);
BENCHMARK(buildTables)->Arg(1)->Arg(3)->Arg(4);

BENCHMARK_MAIN();
