// Costs of the hash table, the splay tree (random and sorted fills, with
// and without a depth limit) and bit counting.
#include "util/UT_BitArray.h"
#include "util/UT_HashTable.h"
#include "util/UT_SplayTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Equal values give equal hashes and a compare of 0, which a hash table needs from its keys.
class IntKey : public UT_HashKey {
public:
    explicit IntKey(int v) : myV(v) {}
    // Returns 0 for equal values and 1 for others, so it tells equality but no order. The cast is
    // unchecked: every key met in one table must be an IntKey.
    int compare(const UT_HashKey &o) const override
    {
        return myV != static_cast<const IntKey &>(o).myV;
    }
    // Multiplying as unsigned makes a large product wrap round, where a signed one would be
    // undefined.
    unsigned hash() const override { return unsigned(myV) * 2654435761u; }
    UT_HashKey *clone() const override { return new IntKey(myV); }

private:
    int myV;
};

// Orders the pointers by their numeric value and never reads through them: 3 against 5 gives -1, 5
// against 3 gives 1.
int cmp(const void *a, const void *b)
{
    uintptr_t x = reinterpret_cast<uintptr_t>(a);
    uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : x > y;
}

void BM_HashTableAddFind(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        // Built inside the loop, so making and destroying the table are timed along with the adds
        // and finds.
        UT_HashTable t(4093);
        for (int i = 0; i < n; ++i)
            t.add(IntKey(i), nullptr);
        void *v;
        int hits = 0;
        for (int i = 0; i < n; ++i)
            hits += t.find(IntKey(i), v);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HashTableAddFind)->Arg(10000)->Arg(100000);

// range(1): 0 random order, 1 ascending; range(2): the depth limit.
void BM_SplayInsertFind(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<uintptr_t> items(n);
    // Values start at 1, so that none becomes a null pointer.
    for (int i = 0; i < n; ++i)
        items[i] = uintptr_t(i + 1);
    // The fixed seed gives the same shuffle at every run of one build.
    if (state.range(1) == 0)
        std::shuffle(items.begin(), items.end(), std::mt19937(7));
    const int limit = int(state.range(2));
    for (auto _ : state) {
        UT_SplayTree t(cmp);
        for (uintptr_t v : items)
            t.insert(reinterpret_cast<void *>(v), limit);
        for (uintptr_t v : items)
            benchmark::DoNotOptimize(t.lookup(reinterpret_cast<void *>(v)));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SplayInsertFind)
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 1, 40});

void BM_BitCount(benchmark::State &state)
{
    UT_BitArray a(int(state.range(0)));
    for (int i = 0; i < a.size(); i += 3)
        a.setBit(i, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.numBitsSet());
    // Bits become bytes: 1 << 20 bits count as 131072 bytes an iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0) / 8);
}
BENCHMARK(BM_BitCount)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
