// Applying a pick buffer of 10,000 point records to a point selection on a
// detail of 1,000,000 points, with the closures brought up to date at the
// end as every pick does: once over bare points and once over a grid of
// quads. The aim is under 10 ms per pick. A pick keeps the members it set
// and a map from points to primitives, so a warm pick clears and rebuilds
// only those; BM_PlainMarking is the yardstick beside it: the same marking
// written as a plain loop over flat arrays (a byte per point and per
// primitive, the same map from points to primitives, the same kept lists),
// with no groups, elements or virtual calls.
#include <benchmark/benchmark.h>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/GU_PrimPoly.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

const int theSide = 1000;

std::unique_ptr<GU_Detail>
makeDetail(bool quads)
{
    auto d = std::make_unique<GU_Detail>();
    for (int r = 0; r < theSide; r++)
        for (int c = 0; c < theSide; c++)
            d->appendPoint()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    if (quads)
        for (int r = 0; r + 1 < theSide; r++)
            for (int c = 0; c + 1 < theSide; c++) {
                GEO_PrimPoly *p = GU_PrimPoly::build(d.get(), 4, 0, 0);
                int a = r * theSide + c;
                const int idx[] = {a, a + 1, a + theSide + 1, a + theSide};
                for (int k = 0; k < 4; k++)
                    p->getVertex(unsigned(k)).setPt(d->point(unsigned(idx[k])));
            }
    return d;
}

std::vector<int>
pickBuffer(int records, int bits, int names)
{
    std::vector<int> buf;
    for (int i = 0; i < records; i++) {
        int n = (i * 7919) % (theSide * theSide);
        buf.push_back(names);
        buf.push_back(bits);
        buf.push_back(n % ((theSide - 1) * (theSide - 1)));
        if (names == 4) {
            int r = n / theSide % (theSide - 1), c = n % (theSide - 1);
            buf.push_back(r * theSide + c);
            buf.push_back(r * theSide + c + 1);
        }
    }
    return buf;
}

void
BM_PointPicks(benchmark::State &state)
{
    auto d = makeDetail(state.range(0) != 0);
    GU_PointSelection sel(d.get(), "_dm_spoint_", 0, "selectedPoints");
    std::vector<int> buf = pickBuffer(10000, GU_PICK_POINT, 2);
    GU_PickBuffer pb{buf.data(), int(buf.size()), 10000};
    for (auto _ : state) {
        GU_PickElement first;
        benchmark::DoNotOptimize(sel.selectPicked(pb, first, GU_MODE_REPLACE, nullptr, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PointPicks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A single click on the grid of quads, alternating between two points: a
// pick of one record keeps its group ordered.
void
BM_PointClick(benchmark::State &state)
{
    auto d = makeDetail(true);
    GU_PointSelection sel(d.get(), "_dm_spoint_", 0, "selectedPoints");
    const std::vector<int> bufs[2] = {{2, GU_PICK_POINT, 5000}, {2, GU_PICK_POINT, 777777}};
    int k = 0;
    for (auto _ : state) {
        GU_PickBuffer pb{bufs[k].data(), int(bufs[k].size()), 1};
        k ^= 1;
        GU_PickElement first;
        benchmark::DoNotOptimize(sel.selectPicked(pb, first, GU_MODE_REPLACE, nullptr, nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointClick)->Unit(benchmark::kMicrosecond);

void
BM_EdgePicks(benchmark::State &state)
{
    auto d = makeDetail(true);
    GU_EdgeSelection sel(d.get(), "selectedEdges");
    std::vector<int> buf = pickBuffer(10000, GU_PICK_EDGE, 4);
    GU_PickBuffer pb{buf.data(), int(buf.size()), 10000};
    for (auto _ : state) {
        GU_PickElement first;
        benchmark::DoNotOptimize(sel.selectPicked(pb, first, GU_MODE_REPLACE, nullptr, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EdgePicks)->Unit(benchmark::kMillisecond);

// The marking of BM_PointPicks/1 over flat arrays: the last pick's points
// and primitives unmarked from their lists, the picked points marked, and
// every primitive using one of them, each listed once.
void
BM_PlainMarking(benchmark::State &state)
{
    const unsigned np = theSide * theSide, side = theSide - 1, nprim = side * side;
    std::vector<unsigned> start(np + 1, 0), users;
    for (unsigned r = 0; r < side; r++)
        for (unsigned c = 0; c < side; c++) {
            const unsigned a = r * theSide + c;
            for (unsigned p : {a, a + 1, a + theSide + 1, a + theSide})
                start[p + 1]++;
        }
    for (unsigned p = 0; p < np; p++)
        start[p + 1] += start[p];
    users.resize(start[np]);
    std::vector<unsigned> next(start.begin(), start.end() - 1);
    for (unsigned r = 0; r < side; r++)
        for (unsigned c = 0; c < side; c++) {
            const unsigned a = r * theSide + c;
            for (unsigned p : {a, a + 1, a + theSide + 1, a + theSide})
                users[next[p]++] = r * side + c;
        }
    std::vector<uint8_t> pointMark(np, 0), primMark(nprim, 0);
    std::vector<unsigned> keptPoints, keptPrims;
    std::vector<int> buf = pickBuffer(10000, GU_PICK_POINT, 2);
    for (auto _ : state) {
        for (unsigned p : keptPoints)
            pointMark[p] = 0;
        for (unsigned q : keptPrims)
            primMark[q] = 0;
        keptPoints.clear();
        keptPrims.clear();
        for (size_t i = 0; i + 2 < buf.size(); i += 3) {
            const unsigned p = unsigned(buf[i + 2]);
            if (p < np && !pointMark[p]) {
                pointMark[p] = 1;
                keptPoints.push_back(p);
            }
        }
        for (unsigned p : keptPoints)
            for (unsigned k = start[p]; k < start[p + 1]; k++)
                if (!primMark[users[k]]) {
                    primMark[users[k]] = 1;
                    keptPrims.push_back(users[k]);
                }
        benchmark::DoNotOptimize(primMark.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PlainMarking)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
