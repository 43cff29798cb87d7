// Patch product matrices of the implicit form of a Bezier patch: the cached
// term lists of small patches and the direct sums of the larger ones, by
// the spans of the patch (the implicit form takes spans up to 10).
#include "math/UT_MatrixF.h"
#include "math/UT_PatchProducts.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// x, y and z coefficient matrices of spans x spans, filled from a fixed
// seed.
void fillPatch(UT_MatrixF (&m)[3], int spans)
{
    uint32_t s = 2024u;
    for (UT_MatrixF &c : m) {
        c.init(1, spans + 1, 1, spans + 1);
        for (int i = 1; i <= spans + 1; i++)
            for (int j = 1; j <= spans + 1; j++) {
                s = s * 1664525u + 1013904223u;
                c(i, j) = float(s >> 8) / float(1 << 24) * 2.0f - 1.0f;
            }
    }
}

void BM_PatchProductMatrix(benchmark::State &state)
{
    const int spans = int(state.range(0));
    UT_MatrixF m[3], result;
    fillPatch(m, spans);
    // The cache of the small patches is filled before the timing.
    UTpatchProductMatrix(result, m[0], m[1], m[2]);
    for (auto _ : state) {
        UTpatchProductMatrix(result, m[0], m[1], m[2]);
        benchmark::DoNotOptimize(result(1, 1));
    }
    state.counters["side"] = result.rows();
}
BENCHMARK(BM_PatchProductMatrix)->Arg(3)->Arg(5)->Arg(6)->Arg(8)->Arg(10)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
