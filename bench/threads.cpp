// Hand-off latency of the worker-thread set: start N workers on empty slices
// and wait for all of them, against creating and joining N std::threads and
// against an OpenMP parallel loop of N iterations.
#include "util/UT_ThreadSet.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

std::atomic<long> theTouched{0};

void touchSlice(void *data)
{
    // The slice is empty: the job only marks that it ran.
    (void)data;
    theTouched.fetch_add(1, std::memory_order_relaxed);
}

int workerCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n ? int(n) : 2;
}

void BM_ThreadSetHandOff(benchmark::State &state)
{
    UT_ThreadSet set(workerCount(), 0);
    static char slices[256];
    set.setJob(touchSlice);
    set.setData(slices, 1);
    for (auto _ : state)
    {
        set.startAll();
        set.wait(1);
    }
    state.counters["workers"] = set.getCount();
}
BENCHMARK(BM_ThreadSetHandOff)->UseRealTime();

void BM_StdThreadCreateJoin(benchmark::State &state)
{
    const int n = workerCount();
    std::vector<std::thread> threads;
    threads.reserve(size_t(n));
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            threads.emplace_back(touchSlice, nullptr);
        for (std::thread &t : threads)
            t.join();
        threads.clear();
    }
    state.counters["workers"] = n;
}
BENCHMARK(BM_StdThreadCreateJoin)->UseRealTime();

#ifdef _OPENMP
void BM_OpenMPParallelFor(benchmark::State &state)
{
    const int n = workerCount();
    for (auto _ : state)
    {
#pragma omp parallel for num_threads(n)
        for (int i = 0; i < n; ++i)
            touchSlice(nullptr);
    }
    state.counters["workers"] = n;
}
BENCHMARK(BM_OpenMPParallelFor)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
