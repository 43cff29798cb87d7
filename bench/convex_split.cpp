// Speed of splitting concave outlines into convex pieces: a long star (the
// outline a synth makes from a circle of many divisions pulled in at every
// other point) and an ordinary concave 8-gon. The yardstick is CGAL's
// Hertel-Mehlhorn convex partition (approx_convex_partition_2) of the same
// outline; both write convex pieces, the splitter's of at most 100 sides
// (it has no unbounded setting), CGAL's of any number (a star's pieces have
// fewer sides than that either way). Both read the outline from the same
// float array at every iteration; the splitter's arrays are kept from one
// split to the next, as the operators keep them.
#include "math/UT_PolygonSource.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef KV_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Partition_traits_2.h>
#include <CGAL/partition_2.h>

#include <list>
#endif

namespace {

// A counter-clockwise star of the given arms (radii 1 and 0.4), or with
// arms 0 a concave 8-gon (a square with a notch cut into each side).
std::vector<float> outline(int arms)
{
    std::vector<float> xy;
    if (arms == 0) {
        const float p[8][2] = {{0, 0}, {2, 1}, {4, 0}, {3, 2}, {4, 4}, {2, 3}, {0, 4}, {1, 2}};
        for (const auto &q : p) {
            xy.push_back(q[0]);
            xy.push_back(q[1]);
        }
        return xy;
    }
    for (int i = 0; i < 2 * arms; ++i) {
        const double a = M_PI * i / arms, r = (i % 2) ? 0.4 : 1.0;
        xy.push_back(float(r * std::cos(a)));
        xy.push_back(float(r * std::sin(a)));
    }
    return xy;
}

class Outline : public UT_PolygonSource {
public:
    explicit Outline(const std::vector<float> &p) : xy(p) {}
    int pointCount() override { return int(xy.size() / 2); }
    void getPoint(int i, float *x, float *y) override
    {
        *x = xy[size_t(2 * i)];
        *y = xy[size_t(2 * i + 1)];
    }
    void beginPolygon(int, int) override { ++pieces; }
    void addVertex(int i) override { sum += i; }
    void endPolygon() override {}
    const std::vector<float> &xy;
    long pieces = 0, sum = 0;
};

void BM_ConvexSplit(benchmark::State &state)
{
    const std::vector<float> xy = outline(int(state.range(0)));
    UT_PolygonScratch kept;
    long pieces = 0;
    for (auto _ : state) {
        Outline s(xy);
        s.setScratch(&kept);
        UTconvexPolygon(s, 100, nullptr);
        pieces = s.pieces;
        benchmark::DoNotOptimize(s.sum);
    }
    state.counters["pieces"] = double(pieces);
    state.SetItemsProcessed(state.iterations() * int64_t(xy.size() / 2));
}
BENCHMARK(BM_ConvexSplit)->Arg(0)->Arg(12000)->Unit(benchmark::kMicrosecond);

#ifdef KV_HAVE_CGAL
void BM_ConvexSplitCGAL(benchmark::State &state)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Traits = CGAL::Partition_traits_2<K>;
    const std::vector<float> xy = outline(int(state.range(0)));
    long pieces = 0;
    for (auto _ : state) {
        std::vector<Traits::Point_2> pts;
        pts.reserve(xy.size() / 2);
        for (size_t i = 0; i + 1 < xy.size(); i += 2)
            pts.emplace_back(xy[i], xy[i + 1]);
        std::list<Traits::Polygon_2> out;
        CGAL::approx_convex_partition_2(pts.begin(), pts.end(), std::back_inserter(out));
        pieces = long(out.size());
        benchmark::DoNotOptimize(out);
    }
    state.counters["pieces"] = double(pieces);
    state.SetItemsProcessed(state.iterations() * int64_t(xy.size() / 2));
}
BENCHMARK(BM_ConvexSplitCGAL)->Arg(0)->Arg(12000)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
