// Dense LU solve of a 100x100 system: decomposition plus back-substitution
// with the float solvers, side by side with Eigen's PartialPivLU (when
// available) on the same float matrix.
#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#ifdef KV_HAVE_EIGEN
#include <Eigen/Dense>
#endif

namespace {

// Times factorizing and solving one system of 100 unknowns with the library's float routines and,
// if built in, with Eigen. makeSystem() gives both the same numbers, stored row after row. Each
// iteration first copies the source into a work matrix, and that copy is timed on both sides.
const int kN = 100;

// A diagonally heavy random matrix (fixed seed) and right-hand side.
void makeSystem(std::vector<float> &a, std::vector<float> &b)
{
    uint32_t s = 12345u;
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the result lies in [-1, 1);
        // 2^23 maps to 0.
        return float(s >> 8) / float(1 << 24) * 2.0f - 1.0f;
    };
    a.resize(size_t(kN) * kN);
    b.resize(kN);
    for (int r = 0; r < kN; ++r) {
        // Diagonal entries fall in [9, 11), the others in [-1, 1).
        for (int c = 0; c < kN; ++c)
            a[size_t(r) * kN + c] = next() + (r == c ? 10.0f : 0.0f);
        b[size_t(r)] = next();
    }
}

void BM_LuSolve(benchmark::State &state)
{
    std::vector<float> a, b;
    makeSystem(a, b);
    UT_MatrixF src, m(1, kN, 1, kN);
    src.wrapData(a.data(), 1, kN, 1, kN);
    UT_IntVector perm(1, kN);
    UT_VectorF x(1, kN);
    for (auto _ : state) {
        m = src;
        // The back-substitution turns the right-hand side in x into the solution, so x is refilled
        // each time. Library indices start at 1, the vector's at 0.
        for (int i = 1; i <= kN; ++i)
            x(i) = b[size_t(i - 1)];
        float parity;
        benchmark::DoNotOptimize(UTluDecompose(m, perm, &parity, 1e-20f));
        UTluBackSubstitute(m, perm, x);
        benchmark::DoNotOptimize(x.base());
    }
}
BENCHMARK(BM_LuSolve);

#ifdef KV_HAVE_EIGEN
void BM_EigenPartialPivLU(benchmark::State &state)
{
    std::vector<float> a, b;
    makeSystem(a, b);
    typedef Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic,
                          Eigen::RowMajor>
        Mat;
    Eigen::Map<Mat> src(a.data(), kN, kN);
    Eigen::Map<Eigen::VectorXf> rhs(b.data(), kN);
    Mat m(kN, kN);
    Eigen::VectorXf x(kN);
    for (auto _ : state) {
        m = src;
        // The constructor allocates its own storage, copies m into it and factorizes there, so m
        // itself stays unchanged.
        Eigen::PartialPivLU<Mat> lu(m);
        x = lu.solve(rhs);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_EigenPartialPivLU);
#endif

} // namespace

BENCHMARK_MAIN();
