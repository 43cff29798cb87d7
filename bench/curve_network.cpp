// Topology of intersection curve networks: every curve end looks for a
// node within the tolerance before it makes one. The curves here are
// short chains whose ends all lie apart, as many small crossings of two
// finely divided surfaces give, so every end makes its own node. The time
// should grow about linearly with the curve count, not as its square: the
// network's budget of 65,536 curves in well under a second (a search of the
// whole node list for every end took about 20 s there).
//
// BM_MergeChain joins one long chain of two-point curves through its
// two-edge nodes. The node list, newest first, hands the joins over from
// the far end, so each join used to copy the chain grown so far onto the
// next short curve: 65,536 curves took about 2.4 s; the joins now keep
// runs of points and write each curve out once.
//
// BM_StarNode meets every curve at one node, their other ends apart: the
// search for duplicates scanned that node's claims for each curve (65,536
// curves: about 6 s); the claims are now counted by their node pair.
#include <benchmark/benchmark.h>

#include <memory>

#include "gu/ray/GU_CurveNetwork.h"

namespace {

// Times buildTopology on n two-point curves, the i-th from (u, v) to
// (s, t) as ends(i) gives them (u, v, s, t), then resolveJunctions when
// asked.
template <typename Ends>
void
timeTopology(benchmark::State &state, Ends ends, bool junctions = false)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GU_CurveNetwork net;
        for (int i = 0; i < n; i++) {
            const UT_Vector4 e = ends(i);
            auto c = std::make_unique<GU_IsectCurve>();
            c->append(UT_Vector4(e[0], e[1], e[0], e[1]));
            c->append(UT_Vector4(e[2], e[3], e[0], e[1]));
            net.addCurve(std::move(c));
        }
        state.ResumeTiming();
        // The tolerances of a surface operator trimming the first surface.
        net.buildTopology(UT_Vector4(0.0005f, 0.0005f, 1e15f, 1e15f), 0.002f, 1e15f, 0);
        if (junctions)
            net.resolveJunctions(0, 0.004f);
        benchmark::DoNotOptimize(net.curveCount());
        state.PauseTiming();
        net.clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void
BM_BuildTopology(benchmark::State &state)
{
    timeTopology(state, [](int i) {
        const float u = float(i % 256) * 0.01f, v = float(i / 256) * 0.01f;
        return UT_Vector4(u, v, u + 0.004f, v + 0.004f);
    });
}

void
BM_MergeChain(benchmark::State &state)
{
    timeTopology(state, [](int i) {
        return UT_Vector4(float(i) * 0.01f, 0, float(i + 1) * 0.01f, 0);
    });
}

void
BM_StarNode(benchmark::State &state)
{
    timeTopology(state, [](int i) {
        return UT_Vector4(0, 0, float(i % 256 + 1) * 0.01f, float(i / 256 + 1) * 0.01f);
    });
}

void
BM_ResolveJunctions(benchmark::State &state)
{
    // Pairs of curves coming into one node each: the junction pass looks
    // for a node near every end it cannot join.
    timeTopology(
        state,
        [](int i) {
            const int k = i / 2;
            const float u = float(k % 256) * 0.01f, v = float(k / 256) * 0.01f;
            return UT_Vector4(u - 0.004f, v + (i % 2 ? 0.004f : -0.004f), u, v);
        },
        true);
}

} // namespace

BENCHMARK(BM_ResolveJunctions)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_StarNode)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_MergeChain)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_BuildTopology)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
