// The weighted shape blend of 8 targets of a million points each against
// Eigen doing the same sums as 8 axpy operations over flat float arrays
// (x, y, z, w per point) into a preallocated result. The blend also keeps
// a common w instead of its sum, which Eigen's row does not do.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_alloc_counter.h"
#include "gu/GU_Detail.h"

#ifdef KV_HAVE_EIGEN
#include <Eigen/Core>
#endif

namespace {

const int kPoints = 1000000;
const int kTargets = 8;

float coord(int i, int k)
{
    return float((unsigned(i) * unsigned(k + 3) * 2654435761u) % 2000u) / 1000.0f - 1.0f;
}

float weight(int k) { return 0.05f + 0.025f * float(k); }

void fill(GU_Detail &d, int seed)
{
    for (int i = 0; i < kPoints; i++)
        d.appendPoint()->setPos(UT_Vector4(coord(i, 3 * seed), coord(i, 3 * seed + 1),
                                           coord(i, 3 * seed + 2), 1.0f));
}

void BM_BlendDetails(benchmark::State &state)
{
    std::vector<std::unique_ptr<GU_Detail>> owned;
    std::vector<const GU_Detail *> targets;
    std::vector<float> weights;
    for (int k = 0; k < kTargets; k++) {
        owned.push_back(std::make_unique<GU_Detail>());
        fill(*owned.back(), k);
        targets.push_back(owned.back().get());
        weights.push_back(weight(k));
    }
    GU_Detail out;
    fill(out, kTargets);
    long long allocs = 0;
    for (auto _ : state) {
        const long long before = kvbench::allocations().load();
        out.blendDetails(targets.data(), weights.data(), kTargets, 1, 0, 0, 0, nullptr, nullptr);
        allocs += kvbench::allocations().load() - before;
        benchmark::DoNotOptimize(out.point(7)->getPos());
    }
    state.counters["allocs_per_call"] =
        benchmark::Counter(double(allocs) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BlendDetails)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_EIGEN
void BM_EigenAxpy(benchmark::State &state)
{
    std::vector<Eigen::ArrayXf> targets;
    for (int k = 0; k < kTargets; k++) {
        Eigen::ArrayXf a(size_t(kPoints) * 4);
        for (int i = 0; i < kPoints; i++) {
            a[4 * i] = coord(i, 3 * k);
            a[4 * i + 1] = coord(i, 3 * k + 1);
            a[4 * i + 2] = coord(i, 3 * k + 2);
            a[4 * i + 3] = 1.0f;
        }
        targets.push_back(std::move(a));
    }
    Eigen::ArrayXf out(size_t(kPoints) * 4);
    for (auto _ : state) {
        out.setZero();
        for (int k = kTargets; k-- > 0;)
            out += weight(k) * targets[size_t(k)];
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_EigenAxpy)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
