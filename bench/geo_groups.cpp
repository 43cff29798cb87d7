// Ordered groups: appending n points of a detail to an ordered point group
// in ascending, descending and shuffled order, beside pushing the same
// pointers onto a std::vector (the order alone) and inserting them into a
// std::set (an index alone); and a detail whose file holds one ordered
// group of n entries, loaded in the text form. A cost that grows with
// the square of n shows as items per second falling with n.
#include <benchmark/benchmark.h>

#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// range(1): 0 ascending, 1 descending, 2 shuffled.
std::vector<GEO_Point *> pointsInOrder(GU_Detail &d, int n, int order)
{
    std::vector<GEO_Point *> pts;
    pts.reserve(size_t(n));
    for (int i = 0; i < n; i++)
        pts.push_back(d.appendPoint());
    if (order == 1)
        std::reverse(pts.begin(), pts.end());
    else if (order == 2)
        std::shuffle(pts.begin(), pts.end(), std::mt19937(11));
    return pts;
}

void BM_OrderedGroupAppend(benchmark::State &state)
{
    const int n = int(state.range(0));
    GU_Detail d;
    const std::vector<GEO_Point *> pts = pointsInOrder(d, n, int(state.range(1)));
    for (auto _ : state) {
        GB_PointGroup *g = d.pointGroups().newGroup("ordered", 0);
        for (GEO_Point *p : pts)
            g->add(p, 1);
        benchmark::DoNotOptimize(g->entryList()->entries());
        d.destroyPointGroup(g);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void BM_VectorAppend(benchmark::State &state)
{
    const int n = int(state.range(0));
    GU_Detail d;
    const std::vector<GEO_Point *> pts = pointsInOrder(d, n, int(state.range(1)));
    for (auto _ : state) {
        std::vector<GEO_Point *> v;
        for (GEO_Point *p : pts)
            v.push_back(p);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void BM_SetInsert(benchmark::State &state)
{
    const int n = int(state.range(0));
    GU_Detail d;
    const std::vector<GEO_Point *> pts = pointsInOrder(d, n, int(state.range(1)));
    for (auto _ : state) {
        std::set<int> s;
        for (GEO_Point *p : pts)
            s.insert(p->getNum());
        benchmark::DoNotOptimize(s.size());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

// The text form of a file of n points and one ordered point group that
// lists them from the last to the first.
std::string orderedGroupFile(int n)
{
    std::string s = "PGEO V5\nNPoints " + std::to_string(n) +
                    " NPrims 0\nNPointGroups 1 NPrimGroups 0\n"
                    "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int i = 0; i < n; i++)
        s += std::to_string(i) + " 0 0 1\n";
    s += "walk ordered\n" + std::to_string(n) + " " + std::string(size_t(n), '1') + "\n" +
         std::to_string(n);
    for (int i = n; i-- > 0;)
        s += " " + std::to_string(i);
    s += "\nbeginExtra\nendExtra\n";
    return s;
}

void BM_LoadOrderedGroup(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::string bytes = orderedGroupFile(n);
    GU_Detail d;
    for (auto _ : state) {
        std::istringstream in(bytes);
        if (d.load(in) < 0) {
            state.SkipWithError("the file did not load");
            break;
        }
        benchmark::DoNotOptimize(d.numPoints());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void appendSizes(benchmark::internal::Benchmark *b)
{
    for (int order = 0; order < 3; order++)
        for (int n : {32000, 128000, 512000})
            b->Args({n, order});
}

BENCHMARK(BM_OrderedGroupAppend)->Apply(appendSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorAppend)->Apply(appendSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetInsert)->Apply(appendSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOrderedGroup)
    ->Arg(32000)
    ->Arg(128000)
    ->Arg(512000)
    ->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
