// Per-point vector operations as the geometry loops use them: point and
// direction transforms, normalisation, cross and dot products. Where Eigen
// is available the same work is timed with it for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

#ifdef KV_HAVE_EIGEN
#include <Eigen/Dense>
#endif

namespace {

// Both point builders and the item counts use this one size, so the rates reported for the two
// libraries cover the same number of points.
const int kPoints = 4096;

// Depends on nothing but the index, so each run and each benchmark sees the same input. Index 0
// gives (0, 5, -48), and z runs through the whole numbers from -48 to 48.
std::vector<UT_Vector3> makePoints()
{
    std::vector<UT_Vector3> pts(kPoints);
    for (int i = 0; i < kPoints; i++)
        pts[i].assign(std::sin(i * 0.37f) * 10, std::cos(i * 0.11f) * 5,
                      float(i % 97) - 48);
    return pts;
}

// The upper 3x3 part is a pure rotation: 0.8 and 0.6 give rows of unit length (0.64 + 0.36 = 1).
// The translation sits in the last row, so (1, 0, 0) goes to (10.8, 20.6, 30).
UT_Matrix4 makeXform()
{
    return UT_Matrix4(0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1, 0, 10,
                      20, 30, 1);
}

void BM_PointTransform(benchmark::State &state)
{
    std::vector<UT_Vector3> pts = makePoints();
    const UT_Matrix4 m = makeXform();
    for (auto _ : state)
    {
        // Works in place, so each pass starts from the result of the one before. The rotation does
        // not scale, which keeps repeated passes from blowing the values up or shrinking them to
        // zero.
        for (UT_Vector3 &p : pts)
            p *= m;
        // Makes the stored results count as used; otherwise the compiler could drop the loop
        // above.
        benchmark::DoNotOptimize(pts.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PointTransform);

void BM_DirectionTransform(benchmark::State &state)
{
    std::vector<UT_Vector3> pts = makePoints();
    const UT_Matrix4 m = makeXform();
    for (auto _ : state)
    {
        for (UT_Vector3 &p : pts)
            p.multiply3(m);
        benchmark::DoNotOptimize(pts.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_DirectionTransform);

void BM_Normalize(benchmark::State &state)
{
    const std::vector<UT_Vector3> src = makePoints();
    std::vector<UT_Vector3> pts = src;
    for (auto _ : state)
    {
        // The points are restored before each pass, as a second pass would otherwise normalise
        // vectors that already have unit length. The copy is kept out of the measured time.
        state.PauseTiming();
        pts = src;
        state.ResumeTiming();
        for (UT_Vector3 &p : pts)
            p.normalize();
        benchmark::DoNotOptimize(pts.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Normalize);

void BM_CrossDot(benchmark::State &state)
{
    const std::vector<UT_Vector3> pts = makePoints();
    for (auto _ : state)
    {
        // The sum ties all the products together so that none can be dropped. Its value is of no
        // interest: a cross product is perpendicular to both its inputs, so each term is zero but
        // for rounding.
        double sum = 0;
        for (int i = 1; i < kPoints; i++)
            sum += dot(cross(pts[i - 1], pts[i]), pts[i]);
        benchmark::DoNotOptimize(sum);
    }
    // 4096 points make 4095 neighbouring pairs.
    state.SetItemsProcessed(state.iterations() * (kPoints - 1));
}
BENCHMARK(BM_CrossDot);

#ifdef KV_HAVE_EIGEN

// Must keep the formula of makePoints, or the two libraries would be timed on different data.
std::vector<Eigen::Vector3f> makeEigenPoints()
{
    std::vector<Eigen::Vector3f> pts(kPoints);
    for (int i = 0; i < kPoints; i++)
        pts[i] = Eigen::Vector3f(std::sin(i * 0.37f) * 10,
                                 std::cos(i * 0.11f) * 5, float(i % 97) - 48);
    return pts;
}

// Has to stay the transpose of makeXform: here too (1, 0, 0) goes to (10.8, 20.6, 30).
Eigen::Affine3f makeEigenXform()
{
    Eigen::Matrix4f m;
    // Column-vector form of the row-vector transform above.
    m << 0.8f, -0.6f, 0, 10, 0.6f, 0.8f, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1;
    return Eigen::Affine3f(m);
}

void BM_Eigen_PointTransform(benchmark::State &state)
{
    std::vector<Eigen::Vector3f> pts = makeEigenPoints();
    const Eigen::Affine3f m = makeEigenXform();
    for (auto _ : state)
    {
        for (Eigen::Vector3f &p : pts)
            p = m * p;
        benchmark::DoNotOptimize(pts.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Eigen_PointTransform);

void BM_Eigen_DirectionTransform(benchmark::State &state)
{
    std::vector<Eigen::Vector3f> pts = makeEigenPoints();
    const Eigen::Affine3f m = makeEigenXform();
    for (auto _ : state)
    {
        // Only the 3x3 part is applied, so the translation stays out. Eigen evaluates the product
        // into a temporary before assigning, which lets p stand on both sides.
        for (Eigen::Vector3f &p : pts)
            p = m.linear() * p;
        benchmark::DoNotOptimize(pts.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Eigen_DirectionTransform);

void BM_Eigen_Normalize(benchmark::State &state)
{
    const std::vector<Eigen::Vector3f> src = makeEigenPoints();
    std::vector<Eigen::Vector3f> pts = src;
    for (auto _ : state)
    {
        state.PauseTiming();
        pts = src;
        state.ResumeTiming();
        for (Eigen::Vector3f &p : pts)
            p.normalize();
        benchmark::DoNotOptimize(pts.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Eigen_Normalize);

void BM_Eigen_CrossDot(benchmark::State &state)
{
    const std::vector<Eigen::Vector3f> pts = makeEigenPoints();
    for (auto _ : state)
    {
        double sum = 0;
        for (int i = 1; i < kPoints; i++)
            sum += pts[i - 1].cross(pts[i]).dot(pts[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (kPoints - 1));
}
BENCHMARK(BM_Eigen_CrossDot);

#endif

} // namespace

BENCHMARK_MAIN();
