// Lookups of 100,000 names in UT_SymbolTable and in std::unordered_map,
// side by side. Two name sets: numbered node names ("node0" .. "node99999",
// the common case, whose byte sums crowd into few buckets) and random
// eight-letter names.
#include "util/UT_SymbolTable.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times lookups and table building over the same keys for both containers. names() makes each key
// set once and keeps it, so making the strings stays outside every timed loop. Each lookup row
// fills its table first and then searches for every key, so all searches succeed; the build rows
// fill a new table in each iteration.
const int NAMES = 100000;

const std::vector<std::string> &names(int set)
{
    // The sets live until the program ends, so the returned reference and the c_str() pointers
    // taken from it stay valid. Each is filled on its first request.
    static std::vector<std::string> sets[2];
    std::vector<std::string> &v = sets[set];
    if (v.empty()) {
        // The fixed seed gives the same random names in every run. With 26^8, about 2 * 10^11,
        // possible names, a repeat among 100,000 is unlikely.
        std::mt19937 rng(42);
        for (int i = 0; i < NAMES; ++i) {
            if (set == 0) {
                v.push_back("node" + std::to_string(i));
            } else {
                std::string s;
                for (int k = 0; k < 8; ++k)
                    s += char('a' + rng() % 26);
                v.push_back(s);
            }
        }
    }
    return v;
}

void BM_SymbolTable(benchmark::State &state)
{
    const std::vector<std::string> &keys = names(int(state.range(0)));
    UT_SymbolTable table(int(state.range(1)));
    // Storing i + 1 keeps the first value from being a null pointer. At 512 buckets the average
    // load is about 195 names, at 65536 about 1.5.
    for (size_t i = 0; i < keys.size(); ++i)
        table.addSymbol(keys[i].c_str(), reinterpret_cast<void *>(i + 1));
    for (auto _ : state) {
        size_t found = 0;
        for (const std::string &k : keys) {
            void *v;
            found += table.findSymbol(k.c_str(), v);
        }
        benchmark::DoNotOptimize(found);
    }
    // Counting every key as an item makes the report show lookups per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void BM_UnorderedMap(benchmark::State &state)
{
    const std::vector<std::string> &keys = names(int(state.range(0)));
    std::unordered_map<std::string, void *> table;
    for (size_t i = 0; i < keys.size(); ++i)
        table[keys[i]] = reinterpret_cast<void *>(i + 1);
    for (auto _ : state) {
        size_t found = 0;
        // The keys are already std::string, so find() needs no temporary string.
        for (const std::string &k : keys)
            found += table.find(k) != table.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

// Building a table of all the names (the lookups above exclude it).
void BM_SymbolTableBuild(benchmark::State &state)
{
    const std::vector<std::string> &keys = names(int(state.range(0)));
    for (auto _ : state) {
        // The table is made and destroyed inside the loop, so the time includes its destruction.
        UT_SymbolTable table(int(state.range(1)));
        for (size_t i = 0; i < keys.size(); ++i)
            table.addSymbol(keys[i].c_str(), reinterpret_cast<void *>(i + 1));
        benchmark::DoNotOptimize(table.entries());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void BM_UnorderedMapBuild(benchmark::State &state)
{
    const std::vector<std::string> &keys = names(int(state.range(0)));
    for (auto _ : state) {
        // Nothing is reserved, so the time includes the rehashing as the map grows.
        std::unordered_map<std::string, void *> table;
        for (size_t i = 0; i < keys.size(); ++i)
            table[keys[i]] = reinterpret_cast<void *>(i + 1);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

} // namespace

// Args: name set (0 numbered, 1 random), bucket count.
BENCHMARK(BM_SymbolTable)->Args({0, 512})->Args({0, 65536})->Args({1, 512})->Args({1, 65536})
    ->Unit(benchmark::kMillisecond);
// The argument is the name set alone, as the map picks its own bucket count.
BENCHMARK(BM_UnorderedMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolTableBuild)->Args({0, 512})->Args({1, 512})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
