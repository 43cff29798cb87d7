/*
 * Exercises LU solving, Newton iteration, full elimination and determinant derivatives on small
 * dense float systems, against stored numpy records and hand-worked numbers. The LU tests factor a
 * matrix in place and hand the same matrix and its permutation to the solve or the inverse, so
 * decomposition has to come first. The perturbation tests likewise eliminate first, then pass the
 * reduced matrices, both orders and the sign on to the determinant step. The Newton tests supply
 * callbacks that fill the residual and the Jacobian, some of them counting calls through the user
 * pointer. A golden record is one flat row of doubles, consumed front to back by a running
 * position.
 */
#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records of tests/math/data/dense_solve_golden.txt (made by
// tests/math/gen_dense_solve_golden.py with numpy) whose tag is tag.
std::vector<std::vector<double>> loadGolden(const std::string &tag)
{
    // The path is relative, so finding the file is left to the test support code.
    return kvtest::loadTaggedRecords("tests/math/data/dense_solve_golden.txt",
                                     tag);
}

// Fills the n×n matrix m (from 1) from row-major values starting at *pos.
void fillFrom(UT_MatrixF &m, int n, const std::vector<double> &v, size_t &pos)
{
    // pos ends just past the n*n values read, so repeated calls take successive matrices from one
    // record.
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            m(r, c) = float(v[pos++]);
}

// Starts from the matrix's own low indices, so it also fills ranges such as rows -2..0. The rows
// given must fit the matrix; nothing here checks that.
void setRows(UT_MatrixF &m, const std::vector<std::vector<float>> &rows)
{
    int r = m.getRowLow();
    for (const auto &row : rows) {
        int c = m.getColLow();
        for (float x : row)
            m(r, c++) = x;
        ++r;
    }
}

} // namespace

TEST(UT_DenseSolveTest, LuSolveAndInverseMatchNumpy)
{
    auto recs = loadGolden("LU");
    // With no records the loop below would pass without testing anything, so a minimum count is
    // demanded first.
    ASSERT_GE(recs.size(), 15u);
    for (const auto &v : recs) {
        // A record holds n, the matrix, the right side, the solution and the inverse: for n = 2
        // that is 1 + 4 + 2 + 2 + 4 = 13 values.
        int n = int(v[0]);
        size_t pos = 1;
        UT_MatrixF a(1, n, 1, n);
        fillFrom(a, n, v, pos);
        UT_VectorF b(1, n);
        for (int i = 1; i <= n; ++i)
            b(i) = float(v[pos++]);
        UT_IntVector perm(1, n);
        float parity = 0;
        // From here a holds the factors, no longer the matrix. A failure ends the test, because
        // the solve and the inverse below both need those factors.
        ASSERT_EQ(UTluDecompose(a, perm, &parity, 1e-20f), 1) << "n=" << n;
        EXPECT_TRUE(parity == 1.0f || parity == -1.0f);
        UTluBackSubstitute(a, perm, b);
        // b was overwritten with the solution. The tolerance grows with it: an entry of 9 may be
        // off by 2e-4.
        for (int i = 1; i <= n; ++i)
            EXPECT_NEAR(b(i), v[pos++], 2e-5 * (1 + std::fabs(b(i))))
                << "n=" << n << " x" << i;
        UT_MatrixF inv(1, n, 1, n);
        // Uses the factors a second time, so the solve above must have left a and perm intact.
        UTluInvert(a, perm, inv);
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c)
                EXPECT_NEAR(inv(r, c), v[pos++], 2e-5)
                    << "n=" << n << " inv" << r << c;
    }
}

TEST(UT_DenseSolveTest, LuDecomposeEdgeCases)
{
    {
        UT_MatrixF a(1, 3, 1, 3);
        // The identity is its own factorisation: no row moves, so perm(i) is i and parity stays
        // +1.
        a.identity();
        UT_IntVector perm(1, 3);
        float parity = 0;
        EXPECT_EQ(UTluDecompose(a, perm, &parity, 1e-20f), 1);
        EXPECT_EQ(parity, 1.0f);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(perm(i), i);
            for (int j = 1; j <= 3; ++j)
                EXPECT_EQ(a(i, j), i == j ? 1.0f : 0.0f);
        }
        UT_VectorF b(1, 3);
        b(1) = 0;
        b(2) = 5;
        b(3) = -2;
        UTluBackSubstitute(a, perm, b);
        EXPECT_EQ(b(1), 0.0f);
        EXPECT_EQ(b(2), 5.0f);
        EXPECT_EQ(b(3), -2.0f);
    }
    {
        UT_MatrixF a(1, 2, 1, 2);
        // The zero in the corner forces an exchange. perm lists the exchanges step by step and is
        // not a permutation: step 1 swaps with row 2, step 2 keeps row 2, hence (2, 2).
        setRows(a, {{0, 1}, {1, 0}});
        UT_IntVector perm(1, 2);
        float parity = 0;
        EXPECT_EQ(UTluDecompose(a, perm, &parity, 1e-20f), 1);
        EXPECT_EQ(parity, -1.0f);
        EXPECT_EQ(perm(1), 2);
        EXPECT_EQ(perm(2), 2);
        UT_VectorF b(1, 2);
        b(1) = 3;
        b(2) = 7;
        UTluBackSubstitute(a, perm, b);
        // The equations read x2 = 3 and x1 = 7, so the right side comes back with its entries
        // exchanged.
        EXPECT_EQ(b(1), 7.0f);
        EXPECT_EQ(b(2), 3.0f);
    }
    // Unusable matrices report 0 and stay unchanged, parity 1.
    struct Bad {
        const char *what;
        std::vector<std::vector<float>> rows;
    } bad[] = {
        {"zero row", {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}}},
        {"nan", {{1, 2, 3}, {0, NAN, 1}, {4, 5, 6}}},
        {"inf", {{1, 2, 3}, {0, 1, 1}, {INFINITY, 5, 6}}},
    };
    for (const Bad &k : bad) {
        UT_MatrixF a(1, 3, 1, 3);
        setRows(a, k.rows);
        UT_IntVector perm(1, 3);
        // Starts at 0 so that the 1 expected below can only have been written by the call.
        float parity = 0;
        EXPECT_EQ(UTluDecompose(a, perm, &parity, 1e-20f), 0) << k.what;
        EXPECT_EQ(parity, 1.0f) << k.what;
        // Two opposite corners stand for the whole matrix. Neither is the NaN, which would compare
        // unequal even to itself.
        EXPECT_EQ(a(3, 1), k.rows[2][0]) << k.what;
        EXPECT_EQ(a(1, 3), 3.0f) << k.what;
    }
    {
        // Two equal rows: the last pivot is replaced by +tiny.
        UT_MatrixF a(1, 3, 1, 3);
        // Row 2 is the first pivot (2/4 beats 1/3). Both other rows then reduce to (2.5, 1), so
        // the last pivot is 1 - 1 = 0, which the result 2 reports as replaced.
        setRows(a, {{1, 2, 3}, {2, -1, 4}, {1, 2, 3}});
        UT_IntVector perm(1, 3);
        float parity = 0;
        EXPECT_EQ(UTluDecompose(a, perm, &parity, 1e-7f), 2);
        EXPECT_EQ(a(3, 3), 1e-7f);
        // With no tolerance the zero pivot cannot be divided by.
        setRows(a, {{1, 2, 3}, {2, -1, 4}, {1, 2, 3}});
        // The rows had to be set again above, since the previous call left its factors in a.
        EXPECT_EQ(UTluDecompose(a, perm, &parity, 0.0f), 0);
    }
}

// The pivot row is the one with the largest element relative to its own
// row's largest (implicit scaling), a later row winning a tie. Worked by
// hand: in [[3, 1000], [2, 1]] plain partial pivoting would keep row 1
// (3 > 2), scaled the candidates are 0.003 and 1.
TEST(UT_DenseSolveTest, LuPivotChoice)
{
    struct Case {
        const char *what;
        std::vector<std::vector<float>> rows;
        int result, perm1, perm2;
        float parity;
        // Both factors in one matrix: multipliers below the diagonal, the upper factor on and
        // above it. For the scaled case the swap puts (2, 1) on top, the multiplier is 3/2 = 1.5
        // and the last pivot 1000 - 1.5*1 = 998.5.
        std::vector<std::vector<float>> lu;
    } cases[] = {
        {"scaled rows", {{3, 1000}, {2, 1}}, 1, 2, 2, -1, {{2, 1}, {1.5f, 998.5f}}},
        {"tie goes to the later row", {{1, 1}, {1, 1}}, 2, 2, 2, -1, {{1, 1}, {1, 1e-7f}}},
        {"no swap", {{4, 1}, {1, 3}}, 1, 1, 2, 1, {{4, 1}, {0.25f, 2.75f}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        UT_MatrixF a(1, 2, 1, 2);
        setRows(a, k.rows);
        UT_IntVector perm(1, 2);
        float parity = 0;
        EXPECT_EQ(UTluDecompose(a, perm, &parity, 1e-7f), k.result);
        EXPECT_EQ(perm(1), k.perm1);
        EXPECT_EQ(perm(2), k.perm2);
        EXPECT_EQ(parity, k.parity);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j)
                EXPECT_FLOAT_EQ(a(i, j), k.lu[size_t(i - 1)][size_t(j - 1)]) << i << j;
    }
}

// The reciprocals 0.5, -0.25 and 2 are exact in float, so exact comparison is fair here.
TEST(UT_DenseSolveTest, InvertDiagonal)
{
    UT_MatrixF a(1, 3, 1, 3);
    a.zero();
    a(1, 1) = 2;
    a(2, 2) = -4;
    a(3, 3) = 0.5f;
    UT_IntVector perm(1, 3);
    float parity;
    ASSERT_EQ(UTluDecompose(a, perm, &parity, 1e-20f), 1);
    UT_MatrixF inv(1, 3, 1, 3);
    UTluInvert(a, perm, inv);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(inv(i, j), i != j ? 0.0f : i == 1 ? 0.5f : i == 2 ? -0.25f : 2.0f);
}

namespace {

// Reaches the callbacks as their untyped data pointer. Those that count cast it back and
// dereference it, so they need a real log.
struct NewtonLog {
    int calls = 0;
};

// x² + y² = 4 and x = y: the root (√2, √2).
int circleLine(UT_VectorF &x, UT_VectorF &f, UT_MatrixF &j, void *data)
{
    // Counting comes with every evaluation, which lets a test tell how often the solver asked.
    static_cast<NewtonLog *>(data)->calls++;
    f(1) = x(1) * x(1) + x(2) * x(2) - 4;
    f(2) = x(1) - x(2);
    j(1, 1) = 2 * x(1);
    j(1, 2) = 2 * x(2);
    j(2, 1) = 1;
    j(2, 2) = -1;
    return 1;
}

// f(x) = x - 10, with a unit Jacobian: one step jumps straight to 10.
int shiftTo10(UT_VectorF &x, UT_VectorF &f, UT_MatrixF &j, void *data)
{
    static_cast<NewtonLog *>(data)->calls++;
    f(1) = x(1) - 10;
    j(1, 1) = 1;
    return 1;
}

// The second Jacobian row is twice the first, so no Newton step can be solved for. There is no
// root either: x1 + x2 would have to be both -1 and 0. The data pointer is ignored.
int singular(UT_VectorF &x, UT_VectorF &f, UT_MatrixF &j, void *)
{
    f(1) = x(1) + x(2) + 1;
    f(2) = 2 * (x(1) + x(2));
    j(1, 1) = 1;
    j(1, 2) = 1;
    j(2, 1) = 2;
    j(2, 2) = 2;
    return 1;
}

} // namespace

TEST(UT_DenseSolveTest, NewtonSystem)
{
    NewtonLog log;
    UT_VectorF x(1, 2);
    x(1) = 1;
    x(2) = 3;
    // From (1, 3) the residual is (6, -2) and the first step (0.75, -1.25), giving (1.75, 1.75).
    // The next lands near 1.446 in both, closing in on 1.41421.
    EXPECT_EQ(UTsolveNewtonSystem(circleLine, &log, 1e-6f, 1e-6f, x, 50), 1);
    EXPECT_NEAR(x(1), std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(x(2), std::sqrt(2.0), 1e-5);

    // Already converged: x unchanged, one evaluation.
    log.calls = 0;
    x(1) = 2;
    x(2) = 0;
    UT_VectorF on(1, 2);
    on(1) = x(1) = 1.4142135f;
    on(2) = x(2) = 1.4142135f;
    // The step tolerance is 0, so the residual tolerance alone has to end this on the first
    // evaluation.
    EXPECT_EQ(UTsolveNewtonSystem(circleLine, &log, 0, 1e-5f, x, 5), 1);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(x(1), on(1));

    // Out of trials.
    x(1) = 100;
    x(2) = -3;
    // Both tolerances are 0 and two steps from (100, -3) do not reach the root, so the trials run
    // out.
    EXPECT_EQ(UTsolveNewtonSystem(circleLine, &log, 0, 0, x, 2), 0);
    log.calls = 0;
    EXPECT_EQ(UTsolveNewtonSystem(circleLine, &log, 1, 1, x, 0), 0);
    // Zero trials means the callback is not called even once.
    EXPECT_EQ(log.calls, 0);

    EXPECT_EQ(UTsolveNewtonSystem(singular, nullptr, 1e-6f, 1e-6f, x, 5), -1);
}

TEST(UT_DenseSolveTest, NewtonBoundedClampsStep)
{
    NewtonLog log;
    UT_VectorF x(1, 1), lo(1, 1), hi(1, 1);
    lo(1) = -1;
    hi(1) = 4;
    x(1) = 0;
    // The full step is 10 and fails tolx 5; clamped at 4 it is 4 and passes.
    EXPECT_EQ(UTsolveNewtonSystemBounded(shiftTo10, &log, lo, hi, 5, 1e-6f,
                                         x, 1),
              1);
    // x lies on the upper bound, where the residual is still 4 - 10 = -6: success here means a
    // small enough step, not a root.
    EXPECT_EQ(x(1), 4.0f);
    x(1) = 0;
    EXPECT_EQ(UTsolveNewtonSystemBounded(shiftTo10, &log, lo, hi, 3, 1e-6f,
                                         x, 1),
              0);
    // The same clamped step of 4 exceeds tolx 3, yet x keeps the move although the call reports 0.
    EXPECT_EQ(x(1), 4.0f);
    // Unbounded the same step would not converge within tolx 5.
    x(1) = 0;
    EXPECT_EQ(UTsolveNewtonSystem(shiftTo10, &log, 5, 1e-6f, x, 1), 0);
    EXPECT_EQ(x(1), 10.0f);
}

TEST(UT_DenseSolveTest, EliminateFullRank)
{
    struct Case {
        const char *what;
        // Lowest row and column index, varied so that ranges starting at 0 or below are covered
        // too.
        int rowLow, colLow;
        std::vector<std::vector<float>> rows;
        int rank;
    } cases[] = {
        {"rank 2 no zeros", 1, 1, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 2},
        {"zero", 1, 1, {{0, 0}, {0, 0}}, 0},
        // Rows with a zero in the pivot column still offer their later
        // entries as the next pivot; skipping them would stop the identity
        // after one step and report rank 1.
        {"identity", 1, 1, {{1, 0}, {0, 1}}, 2},
        {"permutation", 0, 0, {{0, 0, 2}, {3, 0, 0}, {0, 1, 0}}, 3},
        {"rectangular", 1, 1, {{1, 2, 3}, {2, 4, 7}}, 2},
        {"rank 1 tall", -2, 5, {{1, 2}, {2, 4}, {-3, -6}}, 1},
        {"below tol", 1, 1, {{1e-8f, 0}, {0, 1e-8f}}, 0},
    };
    for (const Case &k : cases) {
        int nr = int(k.rows.size());
        int nc = int(k.rows[0].size());
        // The tall case becomes rows -2..0 and columns 5..6.
        UT_MatrixF a(k.rowLow, k.rowLow + nr - 1, k.colLow, k.colLow + nc - 1);
        setRows(a, k.rows);
        UT_IntVector order(k.rowLow, k.rowLow + nr - 1);
        // Entries up to the tolerance count as zero, which is why a diagonal of 1e-8 has rank 0.
        EXPECT_EQ(UTeliminateFull(a, order, 1e-6f), k.rank) << k.what;
        // The order is a permutation of the row range.
        std::vector<int> seen(size_t(nr), 0);
        for (int i = k.rowLow; i < k.rowLow + nr; ++i)
            seen[size_t(order(i) - k.rowLow)]++;
        for (int s : seen)
            EXPECT_EQ(s, 1) << k.what;
    }
}

TEST(UT_DenseSolveTest, PerturbedDeterminantMatchesNumpy)
{
    auto recs = loadGolden("PERT");
    ASSERT_GE(recs.size(), 10u);
    for (const auto &v : recs) {
        // A record holds n, the three matrices, then the determinant and its two derivatives.
        int n = int(v[0]);
        size_t pos = 1;
        UT_MatrixF a(1, n, 1, n), b(1, n, 1, n), c(1, n, 1, n);
        fillFrom(a, n, v, pos);
        fillFrom(b, n, v, pos);
        fillFrom(c, n, v, pos);
        UT_IntVector ro(1, n), co(1, n);
        float sign = 0, det, dB, dC;
        // Reduces all three matrices in place; the determinant call needs them together with the
        // orders and sign produced here.
        UTeliminateWithPerturbation(a, b, c, ro, co, &sign);
        UTdeterminantWithPerturbation(a, b, c, ro, co, sign, &det, &dB, &dC);
        EXPECT_NEAR(det, v[pos], 1e-4 * (1 + std::fabs(v[pos]))) << n;
        EXPECT_NEAR(dB, v[pos + 1], 1e-4 * (1 + std::fabs(v[pos + 1]))) << n;
        EXPECT_NEAR(dC, v[pos + 2], 1e-4 * (1 + std::fabs(v[pos + 2]))) << n;
    }
}

TEST(UT_DenseSolveTest, PerturbedDeterminantSmallCases)
{
    // det, d/dt det(A + tB), d/dt det(A + tC) at t = 0, worked by hand.
    struct Case {
        const char *what;
        std::vector<std::vector<float>> a, b, c;
        // In the singular case b gives (4 + t) - 4 = t, so dB is 1, and c gives 4(1 + t) - 4 = 4t,
        // so dC is 4. For the zero matrix the determinant is t², whose slope at 0 is 0.
        float det, dB, dC;
    } cases[] = {
        {"identity: dB is the trace",
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {{2, 9, 9}, {9, -1, 9}, {9, 9, 4}},
         1, 3, 5},
        // Zeros below the pivot in a still need b's entries eliminated:
        // det [[1, 1], [t, 1]] = 1 - t.
        {"zero below pivot", {{1, 1}, {0, 1}}, {{0, 0}, {1, 0}},
         {{0, 0}, {0, 0}}, 1, -1, 0},
        {"odd permutation",
         {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}},
         -1, 0, 0},
        // Rank n - 1: det(A + tB) = t·(cofactor) to first order.
        {"singular", {{1, 2}, {2, 4}}, {{0, 0}, {0, 1}}, {{1, 0}, {0, 0}},
         0, 1, 4},
        {"zero matrix", {{0, 0}, {0, 0}}, {{1, 0}, {0, 1}}, {{0, 0}, {0, 0}},
         0, 0, 0},
    };
    for (const Case &k : cases) {
        int n = int(k.a.size());
        UT_MatrixF a(1, n, 1, n), b(1, n, 1, n), c(1, n, 1, n);
        setRows(a, k.a);
        setRows(b, k.b);
        setRows(c, k.c);
        UT_IntVector ro(1, n), co(1, n);
        float sign = 0, det, dB, dC;
        UTeliminateWithPerturbation(a, b, c, ro, co, &sign);
        UTdeterminantWithPerturbation(a, b, c, ro, co, sign, &det, &dB, &dC);
        // This comparison is relative to a few float steps, so an expected 0 leaves practically no
        // room for rounding.
        EXPECT_FLOAT_EQ(det, k.det) << k.what;
        EXPECT_FLOAT_EQ(dB, k.dB) << k.what;
        EXPECT_FLOAT_EQ(dC, k.dC) << k.what;
    }
}
