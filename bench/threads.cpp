// Hand-off latency of the worker-thread set: start 8 workers on empty slices
// and wait for all of them. The yardstick is an OpenMP parallel loop of 8
// iterations on 8 threads (BM_OpenMPParallelFor): both keep their threads
// between rounds. Creating and joining 8 std::threads is shown only for
// scale; it is not a like-for-like pair.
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

// A fixed count, so that figures from machines with other processor
// counts compare.
int workerCount() { return 8; }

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
