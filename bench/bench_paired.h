// One round of our work and one of its yardstick, timed back to back in
// the same process and repeated: on a loaded machine a change in the load
// touches both sides of a round alike, so the median of the per-round
// ratios is steadier than the ratio of two rows run minutes apart. The
// order of the two sides alternates from round to round. Each side's
// minor page faults are counted too, so that a row can show that neither
// side paid for fresh memory.
#pragma once

#include "bench/bench_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench_paired {

struct Side {
    double seconds = 0;
    long faults = 0;
};

template <typename Fn>
Side timeSide(Fn &fn)
{
    using Clock = std::chrono::steady_clock;
    const long f0 = bench_memory::minorFaults();
    const auto t0 = Clock::now();
    fn();
    const auto t1 = Clock::now();
    return Side{std::chrono::duration<double>(t1 - t0).count(),
                bench_memory::minorFaults() - f0};
}

// The value at fraction q of the sorted values (0 for none).
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
}

// Runs ours() and anchor() once per iteration of the state's loop; before
// every round (outside the timing) prepare() readies ours, as a copy of
// the input that ours changes. Counters: ratio (the median of the
// per-round ratios), ratio_q1 and ratio_q3 (its quartiles), each side's
// median in milliseconds and each side's page faults per round.
template <typename Prepare, typename Ours, typename Anchor>
void rounds(benchmark::State &state, Prepare prepare, Ours ours, Anchor anchor)
{
    std::vector<double> ratios, oursS, anchorS;
    long oursFaults = 0, anchorFaults = 0;
    bool flip = false;
    for (auto _ : state) {
        prepare();
        Side a, b;
        if (flip) {
            b = timeSide(anchor);
            a = timeSide(ours);
        } else {
            a = timeSide(ours);
            b = timeSide(anchor);
        }
        flip = !flip;
        oursS.push_back(a.seconds);
        anchorS.push_back(b.seconds);
        ratios.push_back(b.seconds > 0 ? a.seconds / b.seconds : 0.0);
        oursFaults += a.faults;
        anchorFaults += b.faults;
    }
    const double n = double(std::max<size_t>(ratios.size(), 1));
    state.counters["ratio"] = quantile(ratios, 0.5);
    state.counters["ratio_q1"] = quantile(ratios, 0.25);
    state.counters["ratio_q3"] = quantile(ratios, 0.75);
    state.counters["ours_ms"] = quantile(oursS, 0.5) * 1e3;
    state.counters["anchor_ms"] = quantile(anchorS, 0.5) * 1e3;
    state.counters["ours_minflt"] = double(oursFaults) / n;
    state.counters["anchor_minflt"] = double(anchorFaults) / n;
}

template <typename Ours, typename Anchor>
void rounds(benchmark::State &state, Ours ours, Anchor anchor)
{
    rounds(state, [] {}, ours, anchor);
}

} // namespace bench_paired
