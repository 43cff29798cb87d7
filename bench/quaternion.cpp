// Spherical interpolation of quaternions, the per-sample work of rotation
// channel blending: UT_Quaternion::interpolate over a table of unit
// quaternion pairs and weights, with Eigen's slerp on the same data as a
// yardstick when Eigen is available.
//
// Pairs: interpolate takes the direct arc and Eigen's slerp the shorter
// one, so every pair in the table has a non-negative dot product and both
// follow the same arc. interpolate reads and writes floats but works in
// double; it is paired with Eigen's Quaterniond (the same precision inside)
// and, for scale, with Quaternionf (float throughout).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "math/UT_Quaternion.h"

#ifdef KV_HAVE_EIGEN
#include <Eigen/Geometry>
#endif

namespace {

const int theCount = 4096;

struct Pair {
    float a[4], b[4], t;
};

const std::vector<Pair> &
pairs()
{
    static std::vector<Pair> p = [] {
        std::mt19937 gen(5);
        std::normal_distribution<float> n;
        std::uniform_real_distribution<float> u(0, 1);
        std::vector<Pair> v(theCount);
        for (Pair &e : v) {
            for (float *q : {e.a, e.b}) {
                double len = 0;
                for (int i = 0; i < 4; ++i) {
                    q[i] = n(gen);
                    len += double(q[i]) * q[i];
                }
                for (int i = 0; i < 4; ++i)
                    q[i] = float(q[i] / std::sqrt(len));
            }
            double d = 0;
            for (int i = 0; i < 4; ++i)
                d += double(e.a[i]) * e.b[i];
            if (d < 0)
                for (int i = 0; i < 4; ++i)
                    e.b[i] = -e.b[i];
            e.t = u(gen);
        }
        return v;
    }();
    return p;
}

void
BM_UTQuaternionSlerp(benchmark::State &state)
{
    const std::vector<Pair> &p = pairs();
    std::vector<UT_Quaternion> a(theCount), b(theCount), out(theCount);
    for (int i = 0; i < theCount; ++i) {
        a[i].assign(p[i].a[0], p[i].a[1], p[i].a[2], p[i].a[3]);
        b[i].assign(p[i].b[0], p[i].b[1], p[i].b[2], p[i].b[3]);
    }
    for (auto _ : state) {
        for (int i = 0; i < theCount; ++i)
            a[i].interpolate(out[i], b[i], p[i].t);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * theCount);
}
BENCHMARK(BM_UTQuaternionSlerp);

#ifdef KV_HAVE_EIGEN
void
BM_EigenQuaternionfSlerp(benchmark::State &state)
{
    const std::vector<Pair> &p = pairs();
    std::vector<Eigen::Quaternionf> a(theCount), b(theCount), out(theCount);
    for (int i = 0; i < theCount; ++i) {
        // Eigen's constructor takes w first.
        a[i] = Eigen::Quaternionf(p[i].a[3], p[i].a[0], p[i].a[1], p[i].a[2]);
        b[i] = Eigen::Quaternionf(p[i].b[3], p[i].b[0], p[i].b[1], p[i].b[2]);
    }
    for (auto _ : state) {
        for (int i = 0; i < theCount; ++i)
            out[i] = a[i].slerp(p[i].t, b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * theCount);
}
BENCHMARK(BM_EigenQuaternionfSlerp);

// Float quaternions in and out, double inside, as interpolate does.
void
BM_EigenQuaterniondSlerp(benchmark::State &state)
{
    const std::vector<Pair> &p = pairs();
    std::vector<Eigen::Quaternionf> a(theCount), b(theCount), out(theCount);
    for (int i = 0; i < theCount; ++i) {
        a[i] = Eigen::Quaternionf(p[i].a[3], p[i].a[0], p[i].a[1], p[i].a[2]);
        b[i] = Eigen::Quaternionf(p[i].b[3], p[i].b[0], p[i].b[1], p[i].b[2]);
    }
    for (auto _ : state) {
        for (int i = 0; i < theCount; ++i)
            out[i] = a[i].cast<double>()
                         .slerp(double(p[i].t), b[i].cast<double>())
                         .cast<float>();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * theCount);
}
BENCHMARK(BM_EigenQuaterniondSlerp);
#endif

void
BM_UTQuaternionProduct(benchmark::State &state)
{
    const std::vector<Pair> &p = pairs();
    std::vector<UT_Quaternion> a(theCount), b(theCount);
    for (int i = 0; i < theCount; ++i) {
        a[i].assign(p[i].a[0], p[i].a[1], p[i].a[2], p[i].a[3]);
        b[i].assign(p[i].b[0], p[i].b[1], p[i].b[2], p[i].b[3]);
    }
    std::vector<UT_Quaternion> out(theCount);
    for (auto _ : state) {
        for (int i = 0; i < theCount; ++i)
            out[i] = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * theCount);
}
BENCHMARK(BM_UTQuaternionProduct);

} // namespace

BENCHMARK_MAIN();
