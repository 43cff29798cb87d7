// Topology of intersection curve networks: every curve end looks for a
// node within the tolerance before it makes one. The curves here are
// short chains whose ends all lie apart, as many small crossings of two
// finely divided surfaces give, so every end makes its own node. The time
// should grow about linearly with the curve count, not as its square: the
// network's budget of 65,536 curves in well under a second (a search of the
// whole node list for every end took about 20 s there).
#include <benchmark/benchmark.h>

#include <memory>

#include "gu/ray/GU_CurveNetwork.h"

namespace {

void
BM_BuildTopology(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GU_CurveNetwork net;
        for (int i = 0; i < n; i++) {
            auto c = std::make_unique<GU_IsectCurve>();
            const float u = float(i % 256) * 0.01f, v = float(i / 256) * 0.01f;
            c->append(UT_Vector4(u, v, u, v));
            c->append(UT_Vector4(u + 0.004f, v + 0.004f, u, v));
            net.addCurve(std::move(c));
        }
        state.ResumeTiming();
        // The tolerances of a surface operator trimming the first surface.
        net.buildTopology(UT_Vector4(0.0005f, 0.0005f, 1e15f, 1e15f), 0.002f, 1e15f, 0);
        benchmark::DoNotOptimize(net.nodes().size());
        state.PauseTiming();
        net.clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

} // namespace

BENCHMARK(BM_BuildTopology)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
