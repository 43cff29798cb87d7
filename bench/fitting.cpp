// Speed of curve fitting and polygon convexing on typical outline sizes.
#include "math/UT_CurveFit.h"
#include "math/UT_PolygonSource.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times curve fitting on a closed wavy outline and convexing on a star, both computed rather than
// loaded. wavyCircle() returns a flat x, y array, while StarSource hands out its corners through
// the UT_PolygonSource virtuals and merely counts the pieces reported back.
std::vector<float> wavyCircle(int n)
{
    std::vector<float> xy;
    for (int i = 0; i <= n; ++i) {
        // The modulo makes the last point repeat the first exactly, closing the outline: n = 256
        // gives 257 points.
        double a = 2 * M_PI * (i % n) / n;
        double r = 100 + 10 * std::sin(7 * a);
        xy.push_back(float(r * std::cos(a)));
        xy.push_back(float(r * std::sin(a)));
    }
    return xy;
}

class StarSource : public UT_PolygonSource {
public:
    explicit StarSource(int spikes)
    {
        for (int i = 0; i < 2 * spikes; ++i) {
            // Radii alternate between 5 and 9, so the inner corners are concave at the sizes run
            // here. With 32 spikes there are 64 corners.
            double r = (i % 2) ? 9 : 5, a = M_PI * i / spikes;
            xy.push_back(float(r * std::cos(a)));
            xy.push_back(float(r * std::sin(a)));
        }
    }
    int pointCount() override { return int(xy.size() / 2); }
    void getPoint(int i, float *x, float *y) override
    {
        *x = xy[size_t(2 * i)];
        *y = xy[size_t(2 * i + 1)];
    }
    void beginPolygon(int, int) override { ++pieces; }
    void addVertex(int) override {}
    void endPolygon() override {}
    std::vector<float> xy;
    int pieces = 0;
};

void BM_FitClosedOutline(benchmark::State &state)
{
    std::vector<float> xy = wavyCircle(int(state.range(0)));
    int n = int(xy.size() / 2);
    UT_CurveFit fit;
    for (auto _ : state)
        benchmark::DoNotOptimize(fit.fitCurve(xy.data(), n, 1, 0.01f));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FitClosedOutline)->Arg(256)->Arg(4096);

void BM_ConvexStar(benchmark::State &state)
{
    StarSource s(int(state.range(0)));
    for (auto _ : state) {
        // The source is reused, so this is cleared to keep one round's value from reaching the
        // next.
        s.points = nullptr;
        UTconvexPolygon(s, int(state.range(1)), nullptr);
    }
    state.SetItemsProcessed(state.iterations() * s.pointCount());
}
BENCHMARK(BM_ConvexStar)->Args({32, 3})->Args({32, 8})->Args({512, 3})->Args({512, 8});

} // namespace

BENCHMARK_MAIN();
