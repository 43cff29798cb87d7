// The twist deformer on a million points against a plain loop doing the
// same work: each point turned about y by an angle proportional to its
// height, read from a source array and written into a preallocated output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gu/deform/GU_Deform.h"
#include "gu/GU_Detail.h"

namespace {

const int kPoints = 1000000;

float coord(int i, int k)
{
    return float((i * (k + 3) * 2654435761u) % 2000u) / 1000.0f - 1.0f;
}

void BM_TwistDeformer(benchmark::State &state)
{
    GU_Detail src, out;
    for (int i = 0; i < kPoints; i++) {
        src.appendPoint()->setPos(
            UT_Vector4(coord(i, 0), coord(i, 1), coord(i, 2), 1.0f));
        out.appendPoint();
    }
    GU_TwistParms parms;
    parms.source = &src;
    parms.primaryAxis = 1;
    parms.strength = 90.0f;
    parms.rolloff = 1.0f;
    for (auto _ : state) {
        out.twist(GU_DEFORM_TWIST, parms);
        benchmark::DoNotOptimize(out.point(7)->getPos());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TwistDeformer)->Unit(benchmark::kMillisecond);

// The same rotation per point written by hand over flat arrays.
void BM_TwistPlainLoop(benchmark::State &state)
{
    std::vector<float> in(size_t(kPoints) * 4), res(size_t(kPoints) * 4);
    for (int i = 0; i < kPoints; i++) {
        in[size_t(i) * 4] = coord(i, 0);
        in[size_t(i) * 4 + 1] = coord(i, 1);
        in[size_t(i) * 4 + 2] = coord(i, 2);
        in[size_t(i) * 4 + 3] = 1.0f;
    }
    const float k = 90.0f * float(M_PI) / 180.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < size_t(kPoints); i++) {
            const float *p = &in[i * 4];
            float *q = &res[i * 4];
            const float c = p[1];
            const float a = c >= 0.0f ? -k * std::fabs(c) : k * std::fabs(c);
            const float cs = std::cos(a), sn = std::sin(a);
            q[0] = p[0] * cs + p[2] * sn;
            q[1] = p[1];
            q[2] = -p[0] * sn + p[2] * cs;
            q[3] = p[3];
        }
        benchmark::DoNotOptimize(res.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TwistPlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
