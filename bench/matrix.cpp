// Float 4x4 matrices: transforming many points, products and inverses,
// side by side with a plain loop and (when available) Eigen's fixed-size
// types used with row vectors.
//
// Pairs: the library's point transforms and products take float inputs,
// accumulate in double and round once to float, so their like is the same
// work in Eigen on the inputs widened to double (the *EigenDouble rows)
// and the plain loop with double accumulation (PlainLoopDouble); Eigen and
// the plain loop in float throughout (the *Eigen rows) are the float
// yardstick, doing less work than the library promises. The float inverse
// is an elimination in float against Eigen's float inverse; invertDouble
// against Eigen's double inverse of the widened matrix, rounded back.
// Everything is compiled in this program at the build's flags (no
// processor-specific options): Eigen then uses two-lane vectors, while
// the library picks four-lane kernels at run time where the processor has
// them, and for the float inverse a 16-lane kernel on processors with
// 512-bit vectors. The inverses do not do the same work: Eigen's is a
// closed form (cofactors over the determinant, four float lanes), ours a
// Gauss-Jordan elimination with full pivoting, four dependent passes whose
// results (bits, pivots, the singular state) the library keeps.
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#ifdef KV_HAVE_EIGEN
#include <Eigen/Dense>
#endif

namespace {

const std::size_t kPoints = 10000000;

UT_Matrix4 sampleTransform()
{
    UT_Matrix4 m;
    m.identity();
    m.rotate(1, 0.3f);
    m.rotate(4, -1.1f);
    m = m.scale(1.5f, 0.5f, 2.0f);
    m.translate(3, -4, 5);
    return m;
}

// A well-conditioned general matrix for products and inverses.
UT_Matrix4 sampleGeneral()
{
    return UT_Matrix4(2, 0.5f, -1, 0.25f, 0.3f, 3, 0.7f, -0.2f, -0.6f, 0.4f,
                      2.5f, 0.1f, 1, -2, 0.5f, 1.5f);
}

std::vector<float> makePoints()
{
    std::vector<float> p(3 * kPoints);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = float(int(i * 2654435761u % 2001) - 1000) * 0.01f;
    return p;
}

const std::vector<float> &points()
{
    static const std::vector<float> p = makePoints();
    return p;
}

// Results go to a second buffer, so that every pass transforms the same
// input.
std::vector<float> &results()
{
    static std::vector<float> r(3 * kPoints);
    return r;
}

void BM_PointTransform_UT(benchmark::State &state)
{
    const UT_Matrix4 m = sampleTransform();
    const UT_Vector3 *in = reinterpret_cast<const UT_Vector3 *>(points().data());
    UT_Vector3 *out = reinterpret_cast<UT_Vector3 *>(results().data());
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPoints; ++i)
            in[i].multiply(out[i], m);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_PointTransform_UT)->Unit(benchmark::kMillisecond);

// The batch entry: the matrix widened once, two points per round; the same
// bits as the loop above.
void BM_PointTransform_UTBatch(benchmark::State &state)
{
    const UT_Matrix4 m = sampleTransform();
    const UT_Vector3 *in = reinterpret_cast<const UT_Vector3 *>(points().data());
    UT_Vector3 *out = reinterpret_cast<UT_Vector3 *>(results().data());
    for (auto _ : state) {
        m.transformPoints(in, out, kPoints);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_PointTransform_UTBatch)->Unit(benchmark::kMillisecond);

// The same arithmetic written out in float, as a caller would inline it.
void BM_PointTransform_PlainLoop(benchmark::State &state)
{
    const UT_Matrix4 m = sampleTransform();
    const float *v = points().data();
    float *o = results().data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPoints; ++i) {
            const float x = v[3 * i], y = v[3 * i + 1], z = v[3 * i + 2];
            for (int j = 0; j < 3; ++j)
                o[3 * i + j] =
                    x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_PointTransform_PlainLoop)->Unit(benchmark::kMillisecond);

// The plain loop with double accumulation, the rounding the library uses.
void BM_PointTransform_PlainLoopDouble(benchmark::State &state)
{
    const UT_Matrix4 m = sampleTransform();
    const float *v = points().data();
    float *o = results().data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPoints; ++i) {
            const double x = v[3 * i], y = v[3 * i + 1], z = v[3 * i + 2];
            for (int j = 0; j < 3; ++j)
                o[3 * i + j] = float(x * m[0][j] + y * m[1][j] +
                                     z * m[2][j] + double(m[3][j]));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_PointTransform_PlainLoopDouble)->Unit(benchmark::kMillisecond);

void BM_Product_UT(benchmark::State &state)
{
    UT_Matrix4 a = sampleGeneral();
    const UT_Matrix4 b = sampleTransform();
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        UT_Matrix4 c = a * b;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Product_UT);

void BM_Invert_UT(benchmark::State &state)
{
    const UT_Matrix4 a = sampleGeneral();
    for (auto _ : state) {
        UT_Matrix4 c(a);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(c.invert());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Invert_UT);

void BM_InvertDouble_UT(benchmark::State &state)
{
    const UT_Matrix4 a = sampleGeneral();
    for (auto _ : state) {
        UT_Matrix4 c(a);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(c.invertDouble());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_InvertDouble_UT);

void BM_CofactorInvert_UT(benchmark::State &state)
{
    const UT_Matrix4 a = sampleGeneral();
    for (auto _ : state) {
        UT_Matrix4 c(a);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(c.cofactorInvert());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CofactorInvert_UT);

#ifdef KV_HAVE_EIGEN
typedef Eigen::Matrix<float, 4, 4, Eigen::RowMajor> EigenMatrix4;

EigenMatrix4 toEigen(const UT_Matrix4 &m)
{
    return Eigen::Map<const EigenMatrix4>(m.data());
}

void BM_PointTransform_Eigen(benchmark::State &state)
{
    const EigenMatrix4 m = toEigen(sampleTransform());
    const Eigen::Matrix3f r = m.topLeftCorner<3, 3>();
    const Eigen::RowVector3f t = m.block<1, 3>(3, 0);
    const float *v = points().data();
    float *o = results().data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPoints; ++i) {
            const Eigen::Map<const Eigen::RowVector3f> q(v + 3 * i);
            Eigen::Map<Eigen::RowVector3f>(o + 3 * i) = q * r + t;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_PointTransform_Eigen)->Unit(benchmark::kMillisecond);

void BM_PointTransform_EigenHomogeneous(benchmark::State &state)
{
    const Eigen::Matrix4f m = toEigen(sampleTransform());
    const float *v = points().data();
    float *o = results().data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPoints; ++i) {
            const Eigen::Map<const Eigen::RowVector3f> q(v + 3 * i);
            const Eigen::RowVector4f h = q.homogeneous() * m;
            Eigen::Map<Eigen::RowVector3f>(o + 3 * i) = h.head<3>();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_PointTransform_EigenHomogeneous)->Unit(benchmark::kMillisecond);

// The same work as the library's: float points, double sums, float results.
void BM_PointTransform_EigenDouble(benchmark::State &state)
{
    const Eigen::Matrix4d m = toEigen(sampleTransform()).cast<double>();
    const Eigen::Matrix3d r = m.topLeftCorner<3, 3>();
    const Eigen::RowVector3d t = m.block<1, 3>(3, 0);
    const float *v = points().data();
    float *o = results().data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPoints; ++i) {
            const Eigen::Map<const Eigen::RowVector3f> q(v + 3 * i);
            Eigen::Map<Eigen::RowVector3f>(o + 3 * i) =
                (q.cast<double>() * r + t).cast<float>();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_PointTransform_EigenDouble)->Unit(benchmark::kMillisecond);

void BM_Product_Eigen(benchmark::State &state)
{
    Eigen::Matrix4f a = toEigen(sampleGeneral());
    const Eigen::Matrix4f b = toEigen(sampleTransform());
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Eigen::Matrix4f c = a * b;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Product_Eigen);

// Float matrices widened, multiplied in double and rounded back, as the
// library's product does.
void BM_Product_EigenDouble(benchmark::State &state)
{
    Eigen::Matrix4f a = toEigen(sampleGeneral());
    const Eigen::Matrix4f b = toEigen(sampleTransform());
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Eigen::Matrix4f c = (a.cast<double>() * b.cast<double>()).cast<float>();
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Product_EigenDouble);

void BM_Invert_Eigen(benchmark::State &state)
{
    Eigen::Matrix4f a = toEigen(sampleGeneral());
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Eigen::Matrix4f c = a.inverse();
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Invert_Eigen);

// The pair of invertDouble: widened, inverted in double, rounded back.
void BM_InvertDouble_Eigen(benchmark::State &state)
{
    Eigen::Matrix4f a = toEigen(sampleGeneral());
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Eigen::Matrix4f c = a.cast<double>().inverse().cast<float>();
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_InvertDouble_Eigen);
#endif

} // namespace

BENCHMARK_MAIN();
