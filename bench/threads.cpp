// Hand-off latency of the worker-thread set: start N workers on empty
// slices and wait for all of them. The yardstick is an OpenMP parallel
// loop of N iterations on N threads (BM_OpenMPParallelFor): both keep their
// threads between rounds. OpenMP's calling thread runs one iteration
// itself, so it hands work to N - 1 threads where the set's owner hands it
// to N workers and only waits: BM_OpenMPParallelForWithOwner runs N + 1
// iterations on N + 1 threads, the same number of threads as the set with
// its owner. Creating and joining N std::threads is shown only for scale;
// it is not a like-for-like pair.
//
// Every row reports wall time per hand-off and the processor time of the
// whole process per hand-off (all threads, waiting included): a hand-off
// that looks fast because idle workers spin on otherwise free processors
// shows its cost there. On a machine shared with other work the wall time
// mostly measures how soon the scheduler runs the woken threads; run the
// program under taskset with fewer processors than workers to see how
// each form behaves when its threads must share processors.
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

// Worker counts are fixed (the benchmark's argument), so that figures
// from machines with other processor counts compare.

void BM_ThreadSetHandOff(benchmark::State &state)
{
    UT_ThreadSet set(int(state.range(0)), 0);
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
BENCHMARK(BM_ThreadSetHandOff)
    ->DenseRange(1, 8)->UseRealTime()->MeasureProcessCPUTime();

void BM_StdThreadCreateJoin(benchmark::State &state)
{
    const int n = int(state.range(0));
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
BENCHMARK(BM_StdThreadCreateJoin)
    ->Arg(8)->UseRealTime()->MeasureProcessCPUTime();

#ifdef _OPENMP
void BM_OpenMPParallelFor(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state)
    {
#pragma omp parallel for num_threads(n)
        for (int i = 0; i < n; ++i)
            touchSlice(nullptr);
    }
    state.counters["workers"] = n;
}
BENCHMARK(BM_OpenMPParallelFor)
    ->DenseRange(1, 8)->UseRealTime()->MeasureProcessCPUTime();

void BM_OpenMPParallelForWithOwner(benchmark::State &state)
{
    const int n = int(state.range(0)) + 1;
    for (auto _ : state)
    {
#pragma omp parallel for num_threads(n)
        for (int i = 0; i < n; ++i)
            touchSlice(nullptr);
    }
    state.counters["workers"] = n - 1;
}
BENCHMARK(BM_OpenMPParallelForWithOwner)
    ->DenseRange(1, 8)->UseRealTime()->MeasureProcessCPUTime();
#endif

} // namespace

BENCHMARK_MAIN();
