// Counting heap calls in a benchmark program, for rows that show a warm
// path allocates nothing. Include it in exactly one file of a program: it
// replaces the global operator new and delete of the whole program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/bench_memory.h"

namespace kvbench {

// Calls of operator new so far (any thread).
inline std::atomic<long long> &
allocations()
{
    static std::atomic<long long> count{0};
    return count;
}

// Heap calls and minor page faults of the loop that follows it, reported
// per iteration as the counters "allocs" and "minflt". Made after the first
// cook, it shows what a warm cook costs.
class WarmFigures
{
public:
    WarmFigures()
        : myAllocs(allocations().load()), myFaults(bench_memory::minorFaults())
    {
    }
    void report(benchmark::State &state) const
    {
        state.counters["allocs"] =
            benchmark::Counter(double(allocations().load() - myAllocs),
                               benchmark::Counter::kAvgIterations);
        bench_memory::countFaults(state, myFaults);
    }

private:
    long long myAllocs;
    long myFaults;
};

// Times warm cooks of a channel operator that cooked once already: one
// more cook, then a forced cook per iteration, with the heap calls and page
// faults of the timed cooks reported.
template <class Node>
void timeWarmCooks(benchmark::State &state, Node &node)
{
    node.forceCook();
    const WarmFigures figures;
    for (auto _ : state) {
        node.forceCook();
        benchmark::DoNotOptimize(node.getClip()->getTrack(0)->getData());
    }
    figures.report(state);
}

} // namespace kvbench

// GCC takes the malloc inside the replacement operator new for a mismatch
// with the free in operator delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void *
operator new(std::size_t n)
{
    kvbench::allocations().fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void
operator delete(void *p) noexcept
{
    std::free(p);
}

void
operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
