// Plain global interpolation of long open NURB curves: the solve of the
// collocation system for 120 and 150 rows (the largest the tests solve)
// and for 10,000 rows. Each run reports, beside its time, whether the
// solve succeeded and the largest residual |A x - b| of the system it
// solved, so that a faster path that gives a wrong answer shows. Eigen's
// sparse LU (a direct solve) and its BiCGSTAB with a diagonal
// preconditioner solve the same system as yardsticks when present.
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Basis.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <benchmark/benchmark.h>

#ifdef KV_HAVE_EIGEN
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseLU>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

struct System {
    UT_MatrixF values;
    UT_VectorF params{0, 0};
    std::unique_ptr<GB_NURBBasis> basis;
};

// Case 0: the tests' wave over uniform parameters (order 3); case 1:
// random points under chord-length parameters (order 4); case 2: a smooth
// space curve under chord-length parameters (order 4).
void makeSystem(System &s, int kind, int n)
{
    const int k = kind == 0 ? 3 : 4;
    s.values.init(0, n - 1, 0, 2);
    s.params.init(0, n - 1);
    std::mt19937 rng(unsigned(n * 7 + k));
    std::uniform_real_distribution<float> r(-1, 1);
    float x = 0;
    for (int i = 0; i < n; i++) {
        if (kind == 0) {
            s.values(i, 0) = std::cos(0.13f * float(i));
            s.values(i, 1) = std::sin(0.29f * float(i));
            s.values(i, 2) = 0.01f * float(i % 7);
        } else if (kind == 1) {
            x += 0.5f + 0.5f * (r(rng) + 1);
            s.values(i, 0) = x;
            s.values(i, 1) = r(rng);
            s.values(i, 2) = 0.3f * r(rng);
        } else {
            const float t = 6.2831853f * float(i) / float(n - 1);
            s.values(i, 0) = 3 * std::cos(t) + 0.3f * std::cos(5 * t);
            s.values(i, 1) = 2 * std::sin(t);
            s.values(i, 2) = 0.5f * std::sin(3 * t);
        }
    }
    if (kind == 0) {
        for (int i = 0; i < n; i++)
            s.params(i) = float(i) / float(n - 1);
    } else {
        GBparamChordLength(s.values, 0, s.params, 2);
    }
    s.basis = std::make_unique<GB_NURBBasis>(0.0f, 1.0f, n + k, k, 1);
    s.basis->setKnotsByAveraging(s.params, 0);
}

// max |sum_j N_j(t_i) ctrl_j - v_i| over rows and columns.
double residual(const System &s, const UT_MatrixF &ctrl)
{
    const int n = s.values.rows(), k = s.basis->getOrder();
    float row[GB_Basis::theMaxOrder];
    double worst = 0;
    int hint = 0;
    for (int i = 0; i < n; i++) {
        const int span = s.basis->findSpanHinted(s.params(i), hint);
        hint = span;
        s.basis->evalBasis(s.params(i), span, 0, row);
        for (int c = 0; c < 3; c++) {
            double sum = 0;
            for (int j = 0; j < k; j++)
                sum += double(row[j]) * ctrl(span - (k - 1) + j, c);
            worst = std::max(worst, std::fabs(sum - double(s.values(i, c))));
        }
    }
    return worst;
}

// The systems every solve runs on: (kind, rows).
void cases(benchmark::internal::Benchmark *b)
{
    for (auto [kind, rows] : {std::pair{0, 150}, {1, 120}, {0, 10000}, {1, 10000}, {2, 10000}})
        b->Args({kind, rows});
    b->Unit(benchmark::kMillisecond);
}

void BM_InterpGlobal(benchmark::State &state)
{
    System s;
    makeSystem(s, int(state.range(0)), int(state.range(1)));
    UT_MatrixF ctrl;
    int ok = 0;
    for (auto _ : state) {
        ok = GU_PrimNURBCurve::interpGlobal(s.values, s.params, *s.basis, ctrl, 0);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["solved"] = ok;
    state.counters["residual"] = ok ? residual(s, ctrl) : -1;
}
BENCHMARK(BM_InterpGlobal)
    ->Apply(cases);

#ifdef KV_HAVE_EIGEN
// The collocation matrix of the system as an Eigen sparse matrix.
Eigen::SparseMatrix<double> eigenMatrix(const System &s)
{
    const int n = s.values.rows(), k = s.basis->getOrder();
    std::vector<Eigen::Triplet<double>> entries;
    float row[GB_Basis::theMaxOrder];
    int hint = 0;
    for (int i = 0; i < n; i++) {
        const int span = s.basis->findSpanHinted(s.params(i), hint);
        hint = span;
        s.basis->evalBasis(s.params(i), span, 0, row);
        for (int j = 0; j < k; j++)
            entries.emplace_back(i, span - (k - 1) + j, row[j]);
    }
    Eigen::SparseMatrix<double> A(n, n);
    A.setFromTriplets(entries.begin(), entries.end());
    return A;
}

template <typename Solver>
void eigenSolve(benchmark::State &state)
{
    System s;
    makeSystem(s, int(state.range(0)), int(state.range(1)));
    const int n = s.values.rows();
    Eigen::MatrixXd b(n, 3), x;
    for (int i = 0; i < n; i++)
        for (int c = 0; c < 3; c++)
            b(i, c) = s.values(i, c);
    int ok = 0;
    for (auto _ : state) {
        Eigen::SparseMatrix<double> A = eigenMatrix(s);
        Solver solver;
        solver.compute(A);
        x = solver.solve(b);
        ok = solver.info() == Eigen::Success;
        benchmark::DoNotOptimize(x.data());
    }
    UT_MatrixF ctrl(0, n - 1, 0, 2);
    for (int i = 0; i < n; i++)
        for (int c = 0; c < 3; c++)
            ctrl(i, c) = float(x(i, c));
    state.counters["solved"] = ok;
    state.counters["residual"] = residual(s, ctrl);
}

void BM_EigenSparseLU(benchmark::State &state)
{
    eigenSolve<Eigen::SparseLU<Eigen::SparseMatrix<double>>>(state);
}
void BM_EigenBiCGSTAB(benchmark::State &state)
{
    eigenSolve<Eigen::BiCGSTAB<Eigen::SparseMatrix<double>>>(state);
}
BENCHMARK(BM_EigenSparseLU)
    ->Apply(cases);
BENCHMARK(BM_EigenBiCGSTAB)
    ->Apply(cases);
#endif

} // namespace

BENCHMARK_MAIN();
