// Speed of the sparse matrix products and the iterative solvers on a
// 2D Laplacian of 100,000 unknowns, beside Eigen's sparse solvers. The
// solvers run a fixed number of iterations, so the figures compare the
// cost of the same work (the least-squares solver works on the normal
// equations: two products per iteration, like Eigen's least-squares
// conjugate gradient).
#include <benchmark/benchmark.h>

#include <vector>

#include "math/UT_SparseMatrix.h"

#ifdef KV_HAVE_EIGEN
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/Sparse>
#endif

namespace {

const int theSide = 317; // 100,489 unknowns
const int theN = theSide * theSide;
const int theIterations = 50;

// The solver callbacks have no argument for the matrix, so multiply reads it from here. A
// benchmark that passes multiply to a solver must set this first.
UT_SparseMatrix *theMatrix;

void multiply(const UT_VectorF &in, UT_VectorF &out, int transpose)
{
    if (transpose)
        theMatrix->transposeMultVec(in, out);
    else
        theMatrix->multVec(in, out);
}

// The solver gets its own vector back, so no preconditioning is done and only the copy costs time.
void identity(const UT_VectorF &in, UT_VectorF &out)
{
    out = in;
}

void identityT(const UT_VectorF &in, UT_VectorF &out, int)
{
    out = in;
}

// Keeps each entry twice, in the matrix under test and as row, column and value lists, so that
// eigenMatrix can rebuild exactly the same operator for the yardstick.
struct Laplacian {
    UT_SparseMatrix a;
    std::vector<int> r, c;
    std::vector<float> v;
    Laplacian()
    {
        // Five entries a row is an upper bound: 5 * 100,489 = 502,445. Each of the four borders
        // lacks 317 neighbours, so 502,445 - 1,268 = 501,177 are appended.
        a.init(theN, theN, 5 * theN);
        for (int y = 0; y < theSide; y++)
            for (int x = 0; x < theSide; x++) {
                int i = y * theSide + x;
                auto put = [&](int j, float val) {
                    a.append(i, j, val);
                    r.push_back(i);
                    c.push_back(j);
                    v.push_back(val);
                };
                // The puts run in ascending column order; the cell at x = 2, y = 1 is unknown 319
                // and gets columns 2, 318, 319, 320 and 636. The tests on x stop a row's end from
                // being linked to the start of the next, which is only one index away. The
                // diagonal stays 4 at the borders too, which keeps the matrix positive definite.
                if (y > 0) put(i - theSide, -1);
                if (x > 0) put(i - 1, -1);
                put(i, 4.0f);
                if (x + 1 < theSide) put(i + 1, -1);
                if (y + 1 < theSide) put(i + theSide, -1);
            }
    }
};

// Built on the first call and shared from then on. The benchmarks reach it ahead of their timed
// loops, directly or through eigenMatrix, so assembly is not in the figures.
Laplacian &lap()
{
    static Laplacian l;
    return l;
}

void BM_SparseMultVec(benchmark::State &state)
{
    Laplacian &l = lap();
    UT_VectorF x(0, theN - 1), y(0, theN - 1);
    for (int i = 0; i < theN; i++)
        x(i) = float(i % 7) - 3;
    for (auto _ : state) {
        l.a.multVec(x, y);
        benchmark::DoNotOptimize(y.base());
    }
}
BENCHMARK(BM_SparseMultVec);

void BM_LeastSquaresCG(benchmark::State &state)
{
    Laplacian &l = lap();
    theMatrix = &l.a;
    UT_VectorF x(0, theN - 1), b(0, theN - 1);
    for (int i = 0; i < theN; i++)
        b(i) = 1;
    for (auto _ : state) {
        // The last round's answer is cleared so that every round starts from the same x; the
        // clearing is inside the timing.
        x.zero();
        float err = UTsolveLeastSquaresCG(multiply, identity, theN, theN, x, b,
                                          0.0f, 2, theIterations);
        benchmark::DoNotOptimize(err);
    }
}
BENCHMARK(BM_LeastSquaresCG)->Unit(benchmark::kMillisecond);

void BM_BiCG(benchmark::State &state)
{
    Laplacian &l = lap();
    theMatrix = &l.a;
    UT_VectorF x(0, theN - 1), b(0, theN - 1);
    for (int i = 0; i < theN; i++)
        b(i) = 1;
    for (auto _ : state) {
        x.zero();
        float err = UTsolveBiCG(multiply, identityT, theN, x, b, 0.0f, 2,
                                theIterations);
        benchmark::DoNotOptimize(err);
    }
}
BENCHMARK(BM_BiCG)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_EIGEN
typedef Eigen::SparseMatrix<float, Eigen::RowMajor> SpMat;

SpMat eigenMatrix()
{
    Laplacian &l = lap();
    std::vector<Eigen::Triplet<float>> t;
    for (size_t k = 0; k < l.v.size(); k++)
        t.emplace_back(l.r[k], l.c[k], l.v[k]);
    SpMat m(theN, theN);
    m.setFromTriplets(t.begin(), t.end());
    return m;
}

void BM_EigenMultVec(benchmark::State &state)
{
    SpMat m = eigenMatrix();
    Eigen::VectorXf x(theN), y(theN);
    for (int i = 0; i < theN; i++)
        x(i) = float(i % 7) - 3;
    for (auto _ : state) {
        y.noalias() = m * x;
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_EigenMultVec);

void BM_EigenConjugateGradient(benchmark::State &state)
{
    SpMat m = eigenMatrix();
    Eigen::VectorXf b = Eigen::VectorXf::Ones(theN);
    Eigen::ConjugateGradient<SpMat, Eigen::Lower | Eigen::Upper,
                             Eigen::IdentityPreconditioner>
        cg;
    cg.setMaxIterations(theIterations);
    cg.setTolerance(0);
    // The solver keeps a reference to m rather than a copy, so m must stay alive and unchanged
    // until the last solve.
    cg.compute(m);
    for (auto _ : state) {
        Eigen::VectorXf x = cg.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
    // Count from the last solve; it shows whether the zero tolerance really let all 50 iterations
    // run.
    state.counters["iterations"] = double(cg.iterations());
}
BENCHMARK(BM_EigenConjugateGradient)->Unit(benchmark::kMillisecond);

void BM_EigenLeastSquaresCG(benchmark::State &state)
{
    SpMat m = eigenMatrix();
    Eigen::VectorXf b = Eigen::VectorXf::Ones(theN);
    Eigen::LeastSquaresConjugateGradient<SpMat, Eigen::LeastSquareDiagonalPreconditioner<float>> cg;
    cg.setMaxIterations(theIterations);
    cg.setTolerance(0);
    cg.compute(m);
    for (auto _ : state) {
        Eigen::VectorXf x = cg.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["iterations"] = double(cg.iterations());
}
BENCHMARK(BM_EigenLeastSquaresCG)->Unit(benchmark::kMillisecond);

void BM_EigenBiCGSTAB(benchmark::State &state)
{
    SpMat m = eigenMatrix();
    Eigen::VectorXf b = Eigen::VectorXf::Ones(theN);
    // BiCGSTAB multiplies by the matrix twice per iteration and never by its transpose, whereas
    // BiCG pairs one product with a transposed one.
    Eigen::BiCGSTAB<SpMat, Eigen::IdentityPreconditioner> s;
    s.setMaxIterations(theIterations);
    s.setTolerance(0);
    s.compute(m);
    for (auto _ : state) {
        Eigen::VectorXf x = s.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["iterations"] = double(s.iterations());
}
BENCHMARK(BM_EigenBiCGSTAB)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
