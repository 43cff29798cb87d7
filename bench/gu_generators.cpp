// Speed of the box and grid generators: the divided box of 100 x 100 x 100
// divisions and the 1000 x 1000 polygon grid, built into a fresh detail
// (cold) and rebuilt into a detail that stashes its elements first with a
// size that changes every time (as a cook with an animated parameter
// does). The yardstick is a plain loop that fills the same data into flat
// arrays: positions, and the point numbers of every line or quad with the
// offsets where each starts. No other geometry library is available here
// to compare against.
#include <benchmark/benchmark.h>

#include "gu/GU_Detail.h"
#include "gu/GU_GridParms.h"

#include <vector>

namespace {

const int theDivs = 100;
const int theGrid = 1000;

void BM_BoxLatticeCold(benchmark::State &state)
{
    for (auto _ : state) {
        GU_Detail d;
        benchmark::DoNotOptimize(d.box(-1, 1, -1, 1, -1, 1, theDivs, theDivs, theDivs, 0, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theDivs + 1) * (theDivs + 1) *
                            (theDivs + 1));
    state.SetLabel("items = points");
}
BENCHMARK(BM_BoxLatticeCold)->Unit(benchmark::kMillisecond);

void BM_BoxLatticeRecook(benchmark::State &state)
{
    GU_Detail d;
    float size = 1.0f;
    for (auto _ : state) {
        d.stashAll();
        size += 0.01f;
        benchmark::DoNotOptimize(
            d.box(-size, size, -1, 1, -1, 1, theDivs, theDivs, theDivs, 0, 0, 0));
        d.destroyStashed();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theDivs + 1) * (theDivs + 1) *
                            (theDivs + 1));
    state.SetLabel("items = points");
}
BENCHMARK(BM_BoxLatticeRecook)->Unit(benchmark::kMillisecond);

void BM_BoxLatticePlainLoop(benchmark::State &state)
{
    const int n = theDivs + 1;
    for (auto _ : state) {
        std::vector<float> pos;
        std::vector<int> verts, starts;
        const float step = 2.0f / float(theDivs);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                for (int k = 0; k < n; k++)
                    pos.insert(pos.end(),
                               {float(i) * step - 1, float(j) * step - 1, float(k) * step - 1});
        auto p = [n](int i, int j, int k) { return (i * n + j) * n + k; };
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++) {
                starts.push_back(int(verts.size()));
                for (int s = 0; s < n; s++)
                    verts.push_back(p(s, a, b));
            }
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++) {
                starts.push_back(int(verts.size()));
                for (int s = 0; s < n; s++)
                    verts.push_back(p(a, s, b));
            }
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++) {
                starts.push_back(int(verts.size()));
                for (int s = 0; s < n; s++)
                    verts.push_back(p(a, b, s));
            }
        benchmark::DoNotOptimize(pos.data());
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n * n);
    state.SetLabel("items = points");
}
BENCHMARK(BM_BoxLatticePlainLoop)->Unit(benchmark::kMillisecond);

GU_GridParms gridParms(float size)
{
    GU_GridParms p;
    p.rows = theGrid;
    p.cols = theGrid;
    p.xsize = size;
    p.ysize = size;
    return p;
}

void BM_GridPolygonsCold(benchmark::State &state)
{
    for (auto _ : state) {
        GU_Detail d;
        benchmark::DoNotOptimize(d.buildGrid(gridParms(10), 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = points");
}
BENCHMARK(BM_GridPolygonsCold)->Unit(benchmark::kMillisecond);

void BM_GridPolygonsRecook(benchmark::State &state)
{
    GU_Detail d;
    float size = 10.0f;
    for (auto _ : state) {
        d.stashAll();
        size += 0.01f;
        benchmark::DoNotOptimize(d.buildGrid(gridParms(size), 0));
        d.destroyStashed();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = points");
}
BENCHMARK(BM_GridPolygonsRecook)->Unit(benchmark::kMillisecond);

void BM_GridPolygonsPlainLoop(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<float> pos;
        std::vector<int> verts, starts;
        const float dx = 10.0f / float(theGrid - 1), x0 = -5.0f;
        for (int r = 0; r < theGrid; r++)
            for (int c = 0; c < theGrid; c++)
                pos.insert(pos.end(), {float(c) * dx + x0, float(r) * dx + x0, 0.0f});
        for (int r = 0; r + 1 < theGrid; r++)
            for (int c = 0; c + 1 < theGrid; c++) {
                starts.push_back(int(verts.size()));
                const int a = r * theGrid + c;
                verts.insert(verts.end(), {a, a + 1, a + 1 + theGrid, a + theGrid});
            }
        benchmark::DoNotOptimize(pos.data());
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = points");
}
BENCHMARK(BM_GridPolygonsPlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
