#include "math/UT_PolyEigen.h"

#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"
#include "util/UT_Rand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A fixed rotation used to hide diagonal matrices: Q·D·Qᵀ.
const double Q[3][3] = {{0.36, 0.48, -0.8}, {-0.8, 0.6, 0.0},
                        {0.48, 0.64, 0.6}};

void rotated(UT_MatrixF &m, int col0, const double d[3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double s = 0;
            for (int k = 0; k < 3; k++)
                s += Q[i][k] * d[k] * Q[j][k];
            m(i + 1, col0 + j + 1) = float(s);
        }
}

struct Poly {
    int n, k;
    UT_MatrixF blocks, L, factors, work;
    UT_IntVector perm;
    UT_VectorF x, y;
    Poly(int n_, int k_)
        : n(n_), k(k_), blocks(1, n_, 1, k_ * n_), L(1, n_, 1, n_),
          factors(1, n_, 1, k_ * n_), work(1, n_, 1, k_ * n_), perm(1, n_),
          x(1, k_ * n_), y(1, k_ * n_)
    {
        L.identity();
    }
    int eigen(float shift, float *l1, float *l2)
    {
        return UTpolynomialEigenvalue(L, blocks, factors, work, perm, shift,
                                      l1, l2, x, y, 1e-6f, 200, 1e-7f, 1e-6f,
                                      400);
    }
};

} // namespace

TEST(UT_PolyEigenTest, LinearPencilFindsNearestEigenvalue)
{
    UTsrand48(3);
    Poly p(3, 1);
    const double d[3] = {1.0, 3.0, 7.0};
    rotated(p.blocks, 0, d);
    struct Case {
        float shift;
        float want;
    } cases[] = {{2.8f, 3.0f}, {0.7f, 1.0f}, {6.1f, 7.0f}, {3.2f, 3.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shift);
        float l1 = 0, l2 = 0;
        int r = p.eigen(c.shift, &l1, &l2);
        ASSERT_GE(r, 0);
        if (r == 1) // a pair may be reported; one of them is the answer
            EXPECT_TRUE(std::fabs(l1 - c.want) < 1e-3 ||
                        std::fabs(l2 - c.want) < 1e-3);
        else
            EXPECT_NEAR(l1, c.want, 1e-3);
    }
}

TEST(UT_PolyEigenTest, QuadraticPolynomial)
{
    // M0 + λ·M1 - λ²·I with M0 = Q·diag(m0)·Qᵀ, M1 = Q·diag(m1)·Qᵀ: the
    // eigenvalues are the roots of m0 + λ·m1 - λ² per diagonal entry.
    UTsrand48(11);
    Poly p(3, 2);
    const double m0[3] = {2.0, 6.0, 1.0};
    const double m1[3] = {1.0, -1.0, 0.5};
    rotated(p.blocks, 0, m0);
    rotated(p.blocks, 3, m1);
    for (int i = 0; i < 3; i++) {
        double disc = std::sqrt(m1[i] * m1[i] + 4 * m0[i]);
        double roots[2] = {(m1[i] + disc) / 2, (m1[i] - disc) / 2};
        for (double root : roots) {
            SCOPED_TRACE(root);
            float l1 = 0, l2 = 0;
            int r = p.eigen(float(root + 0.05), &l1, &l2);
            ASSERT_GE(r, 0);
            if (r == 1)
                EXPECT_TRUE(std::fabs(l1 - root) < 2e-3 ||
                            std::fabs(l2 - root) < 2e-3);
            else
                EXPECT_NEAR(l1, root, 2e-3);
        }
    }
}

TEST(UT_PolyEigenTest, ComplexPairFromRecurrence)
{
    // A non-normal matrix with eigenvalues ±2i: the Rayleigh quotient keeps
    // moving, so the single iteration cannot settle; the pair iteration
    // gives them.
    UTsrand48(5);
    Poly p(2, 1);
    p.blocks(1, 1) = 0;
    p.blocks(1, 2) = -4;
    p.blocks(2, 1) = 1;
    p.blocks(2, 2) = 0;
    float l1 = 0, l2 = 0;
    int r = p.eigen(0.3f, &l1, &l2);
    ASSERT_EQ(r, 2);
    EXPECT_NEAR(l1, 0.0f, 1e-3);
    EXPECT_NEAR(std::fabs(l2), 2.0f, 1e-3);
}

TEST(UT_PolyEigenTest, ShiftAtEigenvalueAndFactorLimits)
{
    UTsrand48(1);
    Poly p(2, 1);
    p.blocks(1, 1) = 4;
    p.blocks(1, 2) = 0;
    p.blocks(2, 1) = 0;
    p.blocks(2, 2) = 9;
    float l1 = -1, l2 = -1;
    EXPECT_EQ(p.eigen(4.0f, &l1, &l2), 0);
    EXPECT_EQ(l1, 4.0f);

    // A ratio beyond 1/tiny is refused before work changes.
    p.work(1, 1) = 123;
    EXPECT_EQ(UTfactorShiftedPolynomial(p.blocks, 1e-9f, 1.0f, p.work, p.perm,
                                        1e-7f),
              -3);
    EXPECT_EQ(p.work(1, 1), 123.0f);
    // 0/0 is no ratio at all: refused as out of range too, where the plain
    // comparison would let a NaN ratio fill work with NaN.
    EXPECT_EQ(UTfactorShiftedPolynomial(p.blocks, 0.0f, 0.0f, p.work, p.perm,
                                        1e-7f),
              -3);
    EXPECT_EQ(UTfactorShiftedPolynomial(p.blocks, 1.0f, 0.0f, p.work, p.perm,
                                        1e-7f),
              0);
}

TEST(UT_PolyEigenTest, PairWithOneRootAtInfinityGivesTheFiniteOne)
{
    // P(λ) = 3 - λ (n = k = 1) from shift 2.5, with one step allowed to the
    // single iteration so that it cannot settle. Every iterate is a multiple
    // of the last, so the fit has D = 0: q = 0 and p = 1/(3 - 2.5) = 2. The
    // pair formula then gives shift + 2/(p + e) = 3 and shift + 2/(p - e)
    // = 2/0: the second root of μ² - p·μ = 0 is μ = 0, an eigenvalue at
    // infinity. Reporting that as a second real eigenvalue would hand the
    // caller an infinity, so the finite one comes back alone (answer 0).
    UTsrand48(7);
    Poly p(1, 1);
    p.blocks(1, 1) = 3;
    float l1 = -1, l2 = -1;
    int r = UTpolynomialEigenvalue(p.L, p.blocks, p.factors, p.work, p.perm, 2.5f,
                                   &l1, &l2, p.x, p.y, 1e-6f, 1, 1e-5f, 1e-6f, 10);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(l1, 3.0f, 1e-5);
    EXPECT_EQ(l2, -1.0f);
}

TEST(UT_PolyEigenTest, PickParameterPair)
{
    UT_VectorF c(1, 16);
    for (int i = 1; i <= 16; i++)
        c(i) = float(i);
    float u = 7, v = 7;
    EXPECT_EQ(UTpickParameterPair(c, 1, 4, 1, &u, &v), 0);
    EXPECT_EQ(UTpickParameterPair(c, 2, 1, 1, &u, &v), 0);
    EXPECT_EQ(u, 7.0f);
    EXPECT_EQ(v, 7.0f);
    // nu = nv = 2: stride 8. Step 3 applies (|c8| + |c7| >= |c1| + |c2|)
    // and |c8| >= |c7|: u = c8 / (c6 + c8), v = c8 / (c7 + c8).
    EXPECT_EQ(UTpickParameterPair(c, 2, 2, 1, &u, &v), 1);
    EXPECT_FLOAT_EQ(u, 8.0f / 14.0f);
    EXPECT_FLOAT_EQ(v, 8.0f / 15.0f);
    // count 2 starts at the second block (k0 = 9).
    EXPECT_EQ(UTpickParameterPair(c, 2, 2, 2, &u, &v), 1);
    EXPECT_FLOAT_EQ(u, 16.0f / 30.0f);
    EXPECT_FLOAT_EQ(v, 16.0f / 31.0f);
    // A count beyond the array is refused: its block would be read past
    // the end of the coefficients.
    EXPECT_EQ(UTpickParameterPair(c, 2, 2, 3, &u, &v), 0);
}

TEST(UT_PolyEigenTest, PickParameterPairBranches)
{
    // nu = nv = 2, stride 8, one block (k0 = 1): e0 = |c1|, e1 = |c2|, the
    // far pair is c8, c7. Ratios worked by hand from the selection rules.
    struct Case {
        const char *what;
        float c[8];
        float u, v;
    } cases[] = {
        // Far pair wins, |c7| > |c8|: u = c7/(c5 + c7), v = c8/(c7 + c8).
        {"far pair, second larger", {1, 2, 3, 4, 5, 6, 10, 3}, 10.0f / 15.0f, 3.0f / 13.0f},
        // Near pair wins, e0 <= e1: u = c4/(c2 + c4), v = c2/(c1 + c2).
        {"near pair, e0 <= e1", {10, 20, 3, 4, 5, 6, 1, 1}, 4.0f / 24.0f, 20.0f / 30.0f},
        // Near pair wins, e0 > e1: u = c3/(c1 + c3), v = c2/(c1 + c2).
        {"near pair, e0 > e1", {20, 10, 3, 4, 5, 6, 1, 1}, 3.0f / 23.0f, 10.0f / 30.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        UT_VectorF c(1, 8);
        for (int i = 1; i <= 8; i++)
            c(i) = k.c[i - 1];
        float u = -1, v = -1;
        ASSERT_EQ(UTpickParameterPair(c, 2, 2, 1, &u, &v), 1);
        EXPECT_FLOAT_EQ(u, k.u);
        EXPECT_FLOAT_EQ(v, k.v);
    }

    // Two blocks whose last is smaller at its ends than the first: k0 falls
    // back to 1 (|c16| + |c9| < |c8| + |c1|), so the first block decides.
    UT_VectorF c(1, 16);
    const float first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 1; i <= 8; i++) {
        c(i) = first[i - 1];
        c(i + 8) = 0.5f;
    }
    float u = -1, v = -1;
    ASSERT_EQ(UTpickParameterPair(c, 2, 2, 2, &u, &v), 1);
    EXPECT_FLOAT_EQ(u, 8.0f / 14.0f);
    EXPECT_FLOAT_EQ(v, 8.0f / 15.0f);
}

TEST(UT_PolyEigenTest, QuadraticWithGeneralLeadingMatrix)
{
    // P(λ) = M0 + λ·M1 - λ²·L with L neither the identity nor symmetric, so
    // L must enter both the shifted factorisation and each step's B·x. The
    // eigenvalues come from scipy.linalg.eig of the companion pencil
    // A = [[0, I], [M0, M1]], B = [[I, 0], [0, L]]:
    //   -0.78608883, 1.26391993 and 0.17859287 ± 0.83468999i.
    struct Case {
        float shift;
        int want;
        double l1, l2;
    } cases[] = {
        {1.1f, 0, 1.26391993, 0},
        {1.4f, 0, 1.26391993, 0},
        {-0.6f, 0, -0.78608883, 0},
        {0.2f, 2, 0.17859287, 0.83468999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shift);
        UTsrand48(9);
        Poly p(2, 2);
        const float m0[2][2] = {{2.0f, 0.5f}, {0.3f, -1.0f}};
        const float m1[2][2] = {{1.0f, -0.4f}, {0.2f, 0.5f}};
        const float l[2][2] = {{2.0f, 0.3f}, {0.1f, 1.5f}};
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++) {
                p.blocks(i + 1, j + 1) = m0[i][j];
                p.blocks(i + 1, j + 3) = m1[i][j];
                p.L(i + 1, j + 1) = l[i][j];
            }
        float l1 = 0, l2 = 0;
        int r = p.eigen(c.shift, &l1, &l2);
        if (c.want == 0 && r == 1) {
            EXPECT_TRUE(std::fabs(l1 - c.l1) < 1e-3 || std::fabs(l2 - c.l1) < 1e-3);
            continue;
        }
        ASSERT_EQ(r, c.want);
        EXPECT_NEAR(l1, c.l1, 1e-3);
        if (c.want == 2) {
            EXPECT_NEAR(std::fabs(l2), c.l2, 1e-3);
        }
    }
}

TEST(UT_PolyEigenTest, LinearPencilWithLeadingMatrixGivesComplexPair)
{
    // k = 1: P(λ) = M0 - λ·L, the pencil (M0, L) itself. scipy.linalg.eig
    // (M0, L) gives 1.65 ± 0.16583124i; from shift 1.5 the single iteration
    // cannot settle on a real value, and the pair comes from the recurrence.
    UTsrand48(4);
    Poly p(2, 1);
    p.blocks(1, 1) = 3.0f;
    p.blocks(1, 2) = 1.0f;
    p.blocks(2, 1) = 0.5f;
    p.blocks(2, 2) = 2.0f;
    p.L(1, 1) = 2.0f;
    p.L(1, 2) = 0.0f;
    p.L(2, 1) = 0.4f;
    p.L(2, 2) = 1.0f;
    float l1 = 0, l2 = 0;
    ASSERT_EQ(p.eigen(1.5f, &l1, &l2), 2);
    EXPECT_NEAR(l1, 1.65f, 1e-3);
    EXPECT_NEAR(std::fabs(l2), 0.16583124f, 1e-3);
}
