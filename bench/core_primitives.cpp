// Costs of the small primitives that run in inner loops: the random
// generators, uncontended locks and a nested performance-monitor event.
#include <benchmark/benchmark.h>

#include "util/UT_PerfMonitor.h"
#include "util/UT_Rand.h"
#include "util/UT_SpinLock.h"

// Measures each primitive alone in a tight loop, so a reported time is the cost of one call, one
// lock and unlock pair, or one nested pair of events. The locks are local to their benchmark, so
// no other thread competes for them.
static void
BM_drand48(benchmark::State &state)
{
    UTsrand48(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(UTdrand48());
}
BENCHMARK(BM_drand48);

static void
BM_random(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(UTrandom());
}
BENCHMARK(BM_random);

static void
BM_spinLockUncontended(benchmark::State &state)
{
    UT_SpinLock lock(UT_SpinLock::YIELD);
    for (auto _ : state)
    {
        lock.lock();
        lock.unlock();
    }
}
BENCHMARK(BM_spinLockUncontended);

static void
BM_lockWordUncontended(benchmark::State &state)
{
    UT_LockWord word(0);
    for (auto _ : state)
    {
        UTlockWord(&word);
        UTunlockWord(&word);
    }
}
BENCHMARK(BM_lockWordUncontended);

static void
BM_perfEventNested(benchmark::State &state)
{
    UT_PerfMonitor mon;
    for (auto _ : state)
    {
        // Two starts are matched by two stops, inner event first, so no event stays open between
        // passes and nesting doesn't deepen.
        mon.startEvent("cook", "outer", "/obj/a", 0);
        mon.startEvent("cook", "inner", "/obj/b", 1);
        mon.stopEvent(0);
        benchmark::DoNotOptimize(mon.stopEvent(0));
    }
}
BENCHMARK(BM_perfEventNested);

BENCHMARK_MAIN();
