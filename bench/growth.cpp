// Growing collections one entry at a time: appends to the pointer array
// (against std::vector) and ramps built key by key (against a sorted
// std::vector of the same records with binary-search insertion); and
// lookups in a ramp of many keys (against std::lower_bound over the same
// records and the blend of the two keys found).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "math/UT_Ramp.h"
#include "util/UT_PtrArray.h"

namespace {

// Each round makes a new array and destroys it, so the time covers growing the storage from empty
// and freeing it, not just the writes.
void
BM_PtrArrayAppend(benchmark::State &state)
{
    const uintptr_t n = uintptr_t(state.range(0));
    for (auto _ : state)
    {
        UT_PtrArray a;
        // The stored values are plain numbers 1 to n cast to pointers and are never dereferenced;
        // starting at 1 keeps a null pointer out of the array.
        for (uintptr_t i = 0; i < n; i++)
            a.append(reinterpret_cast<void *>(i + 1));
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PtrArrayAppend)->Arg(1000)->Arg(100000)->Arg(1000000);

void
BM_StdVectorPushBack(benchmark::State &state)
{
    const uintptr_t n = uintptr_t(state.range(0));
    for (auto _ : state)
    {
        std::vector<void *> a;
        for (uintptr_t i = 0; i < n; i++)
            a.push_back(reinterpret_cast<void *>(i + 1));
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdVectorPushBack)->Arg(1000)->Arg(100000)->Arg(1000000);

// Keys in increasing order, as a ramp file gives them.
void
BM_RampAddKeys(benchmark::State &state)
{
    const int n = int(state.range(0));
    const float rgba[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    for (auto _ : state)
    {
        UT_Ramp ramp;
        // Positions run from 0 to (n - 1) / n and never reach 1: with n = 1000 the last key sits
        // at 0.999.
        for (int i = 0; i < n; i++)
            ramp.addKey(float(i) / float(n), rgba);
        benchmark::DoNotOptimize(ramp.getKeys());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RampAddKeys)->Arg(1000)->Arg(32767);

void
BM_SortedVectorInsert(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state)
    {
        std::vector<UT_RampKey> keys;
        for (int i = 0; i < n; i++)
        {
            UT_RampKey key;
            key.pos = float(i) / float(n);
            key.rgba[0] = 1.0f;
            key.rgba[1] = 0.5f;
            key.rgba[2] = 0.25f;
            key.rgba[3] = 1.0f;
            // The search returns the first key with a greater position, so a key equal to an
            // existing one would go after it. With positions arriving in increasing order the
            // result is the end each time, so the insert shifts no records and the cost is the
            // binary search plus an append.
            auto at = std::upper_bound(
                keys.begin(), keys.end(), key,
                [](const UT_RampKey &a, const UT_RampKey &b) { return a.pos < b.pos; });
            keys.insert(at, key);
        }
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortedVectorInsert)->Arg(1000)->Arg(32767);

// A lookup per position, spread over the ramp, as a raster fill makes.
void
BM_RampLookupManyKeys(benchmark::State &state)
{
    const int n = int(state.range(0));
    UT_Ramp ramp;
    for (int i = 0; i < n; i++)
    {
        // Red equals the key's position, so the looked-up colour changes with f while the other
        // channels stay constant.
        const float rgba[4] = {float(i) / float(n), 0.5f, 0.25f, 1.0f};
        ramp.addKey(float(i) / float(n), rgba);
    }
    float f = 0.0f, out[4];
    for (auto _ : state)
    {
        // Stepping by the golden ratio's fraction scatters successive positions over the ramp
        // instead of walking it in order: 0.618, 0.236, 0.854 and so on. Both terms are below 1,
        // so one subtraction is enough to bring f back under 1.
        f += 0.618034f;
        if (f >= 1.0f)
            f -= 1.0f;
        ramp.lookup(f, out, 1);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RampLookupManyKeys)->Arg(16)->Arg(32767);

void
BM_LowerBoundLookupManyKeys(benchmark::State &state)
{
    const int n = int(state.range(0));
    // Sized up front and filled by index in increasing position, so the records already have the
    // order the binary search needs.
    std::vector<UT_RampKey> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
    {
        keys[size_t(i)].pos = float(i) / float(n);
        keys[size_t(i)].rgba[0] = float(i) / float(n);
        keys[size_t(i)].rgba[1] = 0.5f;
        keys[size_t(i)].rgba[2] = 0.25f;
        keys[size_t(i)].rgba[3] = 1.0f;
    }
    float f = 0.0f, out[4];
    for (auto _ : state)
    {
        f += 0.618034f;
        if (f >= 1.0f)
            f -= 1.0f;
        auto hi = std::lower_bound(keys.begin(), keys.end(), f,
                                   [](const UT_RampKey &k, float p) { return k.pos < p; });
        // Past the last key the blend runs towards the first key, placed at position 1. With 16
        // keys the last is at 0.9375, so f = 0.96875 gives t = 0.5 and a red of 0.46875, halfway
        // between 0.9375 and 0.
        const UT_RampKey &b = hi == keys.end() ? keys.front() : *hi;
        // If the first key is the one found there is no key before it, so both ends are that same
        // key and t falls to 0 below.
        const UT_RampKey &a = hi == keys.begin() ? *hi : *(hi - 1);
        const float pb = hi == keys.end() ? 1.0f : b.pos;
        const float t = pb != a.pos ? (f - a.pos) / (pb - a.pos) : 0.0f;
        for (int c = 0; c < 4; c++)
            out[c] = (1.0f - t) * a.rgba[c] + t * b.rgba[c];
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LowerBoundLookupManyKeys)->Arg(16)->Arg(32767);

} // namespace

BENCHMARK_MAIN();
