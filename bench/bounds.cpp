// Speed of the bounding-volume operations that sit in the inner loops of
// the ray trees, the point search tree and the bounding of geometry, with
// Eigen's aligned box as a yardstick where it has a counterpart.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Plane.h"
#include "math/UT_Vector3.h"

#ifdef KV_HAVE_EIGEN
#include <Eigen/Dense>
#include <Eigen/Geometry>
#endif

namespace {

// Must stay a power of two: the loops wrap their index with & (N - 1), so 4095 + 1 = 4096 becomes
// 0.
const int N = 4096;

// Each coordinate is drawn uniformly between -scale and scale. The seed fixes the sequence, so
// equal arguments give equal points, which lets the Eigen cases run on the same data.
std::vector<UT_Vector3> randomPoints(unsigned seed, float scale)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<UT_Vector3> pts(N);
    for (UT_Vector3 &p : pts)
        p.assign(u(rng), u(rng), u(rng));
    return pts;
}

// Origins fill a cube five times as wide as the box, so about 1 ray in 125 starts inside it.
// Directions are not scaled to unit length.
void BM_BoxIntersectRay(benchmark::State &state)
{
    UT_BoundingBox box(-1, -1, -1, 1, 1, 1);
    std::vector<UT_Vector3> org = randomPoints(1, 5), dir = randomPoints(2, 1);
    size_t i = 0;
    for (auto _ : state)
    {
        float t;
        UT_Vector3 n;
        // The limit of 1e30 is far beyond the scene, so distance does not cut off a hit.
        int hit = box.intersectRay(org[i], dir[i], 1e30f, &t, &n);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(t);
        i = (i + 1) & (N - 1);
    }
}
BENCHMARK(BM_BoxIntersectRay);

// The points spread over three times the box's width, so about 1 in 27 lies inside and the rest
// outside.
void BM_BoxDistance2Point(benchmark::State &state)
{
    UT_BoundingBox box(-1, -1, -1, 1, 1, 1);
    std::vector<UT_Vector3> pts = randomPoints(3, 3);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(box.distance2(pts[i]));
        i = (i + 1) & (N - 1);
    }
}
BENCHMARK(BM_BoxDistance2Point);

void BM_BoxEnlargeByPoints(benchmark::State &state)
{
    std::vector<UT_Vector3> pts = randomPoints(4, 10);
    for (auto _ : state)
    {
        UT_BoundingBox box;
        // The first point seeds the box, so the loop starts at 1. Building the box anew in each
        // iteration repeats the full growth instead of testing points that already fit.
        box.initBounds(pts[0]);
        for (int i = 1; i < N; i++)
            box.enlargeBounds(pts[i]);
        benchmark::DoNotOptimize(box.xmax);
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_BoxEnlargeByPoints);

void BM_BoxTransform(benchmark::State &state)
{
    UT_BoundingBox box(-1, -2, -3, 1, 2, 3), out;
    UT_Matrix4 m = UT_Matrix4::rotationMat(4, 0.3f);
    m[3][0] = 5;
    for (auto _ : state)
    {
        // The result goes to a separate box, so every iteration transforms the same input; writing
        // back into box would change it from pass to pass.
        box.transform(m, out);
        benchmark::DoNotOptimize(out.xmin);
    }
}
BENCHMARK(BM_BoxTransform);

// Adds the points to a default sphere and reads the radius with no closing fit() call, unlike
// BM_SphereDeferredFit. The two use different seeds but the same count and spread of points.
void BM_SphereIncremental(benchmark::State &state)
{
    std::vector<UT_Vector3> pts = randomPoints(5, 10);
    for (auto _ : state)
    {
        UT_BoundingSphere s;
        for (const UT_Vector3 &p : pts)
            s.addPoint(p);
        benchmark::DoNotOptimize(s.radius);
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_SphereIncremental);

void BM_SphereDeferredFit(benchmark::State &state)
{
    std::vector<UT_Vector3> pts = randomPoints(6, 10);
    for (auto _ : state)
    {
        UT_BoundingSphere s;
        s.reset(1);
        for (const UT_Vector3 &p : pts)
            s.addPoint(p);
        // Runs after the last point and inside the timed loop, so the result covers both gathering
        // the points and fitting the sphere.
        s.fit();
        benchmark::DoNotOptimize(s.radius);
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_SphereDeferredFit);

void BM_PlaneIntersectRay(benchmark::State &state)
{
    // The normal passed in is not of unit length: its squared length is 0.04 + 0.09 + 1 = 1.13.
    UT_Plane plane(UT_Vector3(0, 0, 1), UT_Vector3(0.2f, 0.3f, 1), 1);
    std::vector<UT_Vector3> org = randomPoints(7, 5), dir = randomPoints(8, 1);
    size_t i = 0;
    for (auto _ : state)
    {
        UT_Vector3 hit;
        benchmark::DoNotOptimize(plane.intersectRay(org[i], dir[i], hit));
        benchmark::DoNotOptimize(hit);
        i = (i + 1) & (N - 1);
    }
}
BENCHMARK(BM_PlaneIntersectRay);

#ifdef KV_HAVE_EIGEN
void BM_EigenBoxSquaredExteriorDistance(benchmark::State &state)
{
    Eigen::AlignedBox3f box(Eigen::Vector3f(-1, -1, -1), Eigen::Vector3f(1, 1, 1));
    // Same seed, scale and box corners as BM_BoxDistance2Point. The conversion to Eigen vectors is
    // done before the loop and is not timed.
    std::vector<UT_Vector3> src = randomPoints(3, 3);
    std::vector<Eigen::Vector3f> pts;
    for (const UT_Vector3 &p : src)
        pts.emplace_back(p.x(), p.y(), p.z());
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(box.squaredExteriorDistance(pts[i]));
        i = (i + 1) & (N - 1);
    }
}
BENCHMARK(BM_EigenBoxSquaredExteriorDistance);

void BM_EigenBoxExtendByPoints(benchmark::State &state)
{
    // Same seed and scale as BM_BoxEnlargeByPoints, so both grow a box over the same points, each
    // starting from the first.
    std::vector<UT_Vector3> src = randomPoints(4, 10);
    std::vector<Eigen::Vector3f> pts;
    for (const UT_Vector3 &p : src)
        pts.emplace_back(p.x(), p.y(), p.z());
    for (auto _ : state)
    {
        Eigen::AlignedBox3f box(pts[0]);
        for (int i = 1; i < N; i++)
            box.extend(pts[i]);
        benchmark::DoNotOptimize(box.max());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_EigenBoxExtendByPoints);
#endif

} // namespace

BENCHMARK_MAIN();
