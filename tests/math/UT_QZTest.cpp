#include "math/UT_QZ.h"

#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"

namespace {

typedef std::complex<double> Cx;

struct Pencil {
    int n;
    std::vector<double> a, b;
    std::vector<Cx> eig;
    std::vector<int> infinite;
};

std::vector<Pencil> loadPencils()
{
    const char *path = "tests/math/data/qz_golden.txt";
    auto heads = kvtest::loadTaggedRecords(path, "pencil");
    auto as = kvtest::loadTaggedRecords(path, "a");
    auto bs = kvtest::loadTaggedRecords(path, "b");
    auto es = kvtest::loadTaggedRecords(path, "eig");
    std::vector<Pencil> out;
    size_t row = 0;
    for (auto &h : heads) {
        Pencil p;
        p.n = int(h[0]);
        for (int i = 0; i < p.n; i++, row++) {
            p.a.insert(p.a.end(), as[row].begin(), as[row].end());
            p.b.insert(p.b.end(), bs[row].begin(), bs[row].end());
            p.eig.push_back(Cx(es[row][0], es[row][1]));
            p.infinite.push_back(int(es[row][2]));
        }
        out.push_back(p);
    }
    return out;
}

void fill(UT_MatrixF &m, const std::vector<double> &v, int n)
{
    m.init(1, n, 1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++)
            m(i, j) = float(v[size_t((i - 1) * n + (j - 1))]);
}

// Eigenvalues of the pencil through UTqz; beta 0 (relative to alpha) gives
// an infinite one.
int solve(const Pencil &p, std::vector<Cx> &finite, int &infinite)
{
    UT_MatrixF a, b;
    fill(a, p.a, p.n);
    fill(b, p.b, p.n);
    int r = UTqz(a, b, 1e-7f, 30);
    UT_VectorF beta(1, p.n), betaIm(1, p.n), are(1, p.n), aim(1, p.n);
    UTqzEigenvalues(a, b, beta, betaIm, are, aim);
    infinite = 0;
    for (int i = 1; i <= p.n; i++) {
        double mag = std::hypot(are(i), aim(i));
        if (beta(i) == 0.0f || std::fabs(beta(i)) < 1e-5 * mag) {
            infinite++;
            continue;
        }
        finite.push_back(Cx(are(i) / beta(i), aim(i) / beta(i)));
        EXPECT_EQ(betaIm(i), 0.0f);
    }
    return r;
}

} // namespace

TEST(UT_QZTest, EigenvaluesMatchReference)
{
    std::vector<Pencil> pencils = loadPencils();
    ASSERT_GE(pencils.size(), 20u);
    int index = 0, compared = 0, infiniteSeen = 0;
    for (const Pencil &p : pencils) {
        SCOPED_TRACE("pencil " + std::to_string(index++) + " n=" +
                     std::to_string(p.n));
        std::vector<Cx> got;
        int infinite = 0;
        ASSERT_EQ(solve(p, got, infinite), 0);

        // Reference eigenvalues of huge size stand for infinite ones that
        // rounding the pencil to float made finite.
        std::vector<Cx> want;
        int wantInfinite = 0;
        for (size_t i = 0; i < p.eig.size(); i++) {
            if (p.infinite[i] || std::abs(p.eig[i]) > 1e4)
                wantInfinite++;
            else
                want.push_back(p.eig[i]);
        }
        // Computed values above the same bound count as infinite too.
        std::vector<Cx> gotFinite;
        for (Cx z : got) {
            if (std::abs(z) > 1e4)
                infinite++;
            else
                gotFinite.push_back(z);
        }
        EXPECT_EQ(infinite, wantInfinite);
        infiniteSeen += infinite;
        ASSERT_EQ(gotFinite.size(), want.size());
        std::vector<int> used(gotFinite.size(), 0);
        for (Cx w : want) {
            int best = -1;
            double bestD = 1e30;
            for (size_t k = 0; k < gotFinite.size(); k++)
                if (!used[k] && std::abs(gotFinite[k] - w) < bestD) {
                    bestD = std::abs(gotFinite[k] - w);
                    best = int(k);
                }
            ASSERT_GE(best, 0);
            used[size_t(best)] = 1;
            compared++;
            double tol = (wantInfinite ? 2e-2 : 2e-3) * (1 + std::abs(w));
            EXPECT_LT(bestD, tol) << "want " << w << " got "
                                  << gotFinite[size_t(best)];
        }
    }
    EXPECT_GT(compared, 100);
    EXPECT_GE(infiniteSeen, 5);
}

TEST(UT_QZTest, HouseholderReflectsOntoFirstAxis)
{
    UT_VectorF x(1, 2), v(1, 2);
    x(1) = 3;
    x(2) = 4;
    float beta;
    UThouseholder(x, v, &beta);
    EXPECT_FLOAT_EQ(v(1), 1.0f);
    EXPECT_FLOAT_EQ(v(2), -2.0f);
    EXPECT_FLOAT_EQ(beta, 0.4f);
    // (I - beta v vᵀ) x = (5, 0)
    double s = beta * (v(1) * x(1) + v(2) * x(2));
    EXPECT_NEAR(x(1) - s * v(1), 5.0, 1e-6);
    EXPECT_NEAR(x(2) - s * v(2), 0.0, 1e-6);

    UT_VectorF y(1, 3), w(1, 3);
    y(1) = 2;
    y(2) = 0;
    y(3) = 0;
    UThouseholder(y, w, &beta);
    EXPECT_EQ(beta, 0.0f);

    // The column form reads a one-column view; other shapes do nothing.
    UT_MatrixF m(1, 2, 1, 1);
    m(1, 1) = 3;
    m(2, 1) = 4;
    UThouseholderOfColumn(m, v, &beta);
    EXPECT_FLOAT_EQ(beta, 0.4f);
    UT_MatrixF sq(1, 2, 1, 2);
    beta = 7;
    UThouseholderOfColumn(sq, v, &beta);
    EXPECT_EQ(beta, 7.0f);
}

TEST(UT_QZTest, ShapesAndSmallPencils)
{
    UT_MatrixF a(1, 1, 1, 1), b(1, 1, 1, 1);
    a(1, 1) = 5;
    b(1, 1) = 2;
    EXPECT_EQ(UTqz(a, b, 1e-7f, 30), 0);
    EXPECT_EQ(a(1, 1), 5.0f);
    EXPECT_EQ(b(1, 1), 2.0f);

    UT_MatrixF r(1, 2, 1, 3), s(1, 2, 1, 3);
    EXPECT_EQ(UTqz(r, s, 1e-7f, 30), -1);

    // A 2x2 block with a complex pair: equal real parts, opposite
    // imaginary parts.
    UT_MatrixF c(1, 2, 1, 2), d(1, 2, 1, 2);
    c(1, 1) = 1; c(1, 2) = -2; c(2, 1) = 3; c(2, 2) = 1;
    d.identity();
    ASSERT_EQ(UTqz(c, d, 1e-7f, 30), 0);
    UT_VectorF beta(1, 2), betaIm(1, 2), re(1, 2), im(1, 2);
    UTqzEigenvalues(c, d, beta, betaIm, re, im);
    EXPECT_FLOAT_EQ(re(1) / beta(1), re(2) / beta(2));
    EXPECT_NEAR(im(1) / beta(1), -im(2) / beta(2), 1e-6);
    EXPECT_NEAR(std::fabs(im(1) / beta(1)), std::sqrt(6.0), 1e-5);
    EXPECT_NEAR(re(1) / beta(1), 1.0, 1e-5);

    // Vectors that do not end at n leave everything alone.
    UT_VectorF shortV(1, 1);
    re(1) = 99;
    UTqzEigenvalues(c, d, shortV, betaIm, re, im);
    EXPECT_EQ(re(1), 99.0f);

    // A b that does not match a, or a vector that does not start by 1, is
    // never read or written past its ends: nothing is written at all.
    struct BadShape {
        const char *what;
        int bLo, bHi, vecLo;
    };
    const BadShape bad[] = {
        {"b smaller than a", 1, 1, 1},
        {"b larger than a", 1, 3, 1},
        {"b not indexed from 1", 0, 1, 1},
        {"a vector starting at 2", 1, 2, 2},
    };
    for (const BadShape &t : bad) {
        SCOPED_TRACE(t.what);
        UT_MatrixF bb(t.bLo, t.bHi, t.bLo, t.bHi);
        bb.identity();
        UT_VectorF be(1, 2), bi(1, 2), ar(t.vecLo, 2), ai(1, 2);
        be(1) = be(2) = bi(1) = bi(2) = ai(1) = ai(2) = 77;
        for (int i = t.vecLo; i <= 2; i++)
            ar(i) = 77;
        UTqzEigenvalues(c, bb, be, bi, ar, ai);
        EXPECT_EQ(be(1), 77.0f);
        EXPECT_EQ(be(2), 77.0f);
        EXPECT_EQ(bi(2), 77.0f);
        EXPECT_EQ(ai(1), 77.0f);
        EXPECT_EQ(ar(2), 77.0f);
    }
}

TEST(UT_QZTest, ZeroDiagonalOfBWithZeroEps)
{
    // With eps 0 an exact zero on b's diagonal is still chased instead of
    // dividing by it.
    UT_MatrixF a(1, 3, 1, 3), b(1, 3, 1, 3);
    float av[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    float bv[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) {
        a(i / 3 + 1, i % 3 + 1) = av[i];
        b(i / 3 + 1, i % 3 + 1) = bv[i];
    }
    ASSERT_EQ(UTqz(a, b, 0.0f, 30), 0);
    UT_VectorF beta(1, 3), betaIm(1, 3), re(1, 3), im(1, 3);
    UTqzEigenvalues(a, b, beta, betaIm, re, im);
    int infinite = 0;
    for (int i = 1; i <= 3; i++) {
        EXPECT_TRUE(std::isfinite(re(i)) && std::isfinite(beta(i)));
        infinite += beta(i) == 0.0f;
    }
    EXPECT_EQ(infinite, 1);
}

// Each step of the solver is callable on its own. Given matrices it cannot
// index (a pencil of two sizes, a chase position outside 1..n, an a or q
// with another row count than b), it changes nothing instead of reading
// and writing past their ends; a v too short for x is given x's range.
TEST(UT_QZTest, StepsRefuseShapesTheyCannotIndex)
{
    // Full, with no zero and no structure, so every step would change it.
    auto fillIn = [](UT_MatrixF &x, int n, int m, float seed) {
        x.init(1, n, 1, m);
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= m; j++)
                x(i, j) = seed + 1.5f * float(i) + 0.7f * float(j * j);
    };
    auto same = [](const UT_MatrixF &x, const UT_MatrixF &y) {
        if (x.rows() != y.rows() || x.columns() != y.columns())
            return false;
        for (int i = 1; i <= x.rows(); i++)
            for (int j = 1; j <= x.columns(); j++)
                if (x(i, j) != y(i, j))
                    return false;
        return true;
    };
    struct Case {
        const char *what;
        int aRows, bRows, qRows;
        int k;
        void (*run)(UT_MatrixF &, UT_MatrixF &, UT_MatrixF &, int);
    };
    const Case cases[] = {
        {"reduce: b smaller than a", 4, 3, 0, 0,
         [](UT_MatrixF &a, UT_MatrixF &b, UT_MatrixF &, int) { UTreducePencil(a, b); }},
        {"step: b smaller than a", 4, 3, 0, 0,
         [](UT_MatrixF &a, UT_MatrixF &b, UT_MatrixF &, int) { UTqzStep(a, b); }},
        {"chase: b larger than a", 3, 4, 0, 1,
         [](UT_MatrixF &a, UT_MatrixF &b, UT_MatrixF &, int k) { UTchaseZero(a, b, k); }},
        {"chase: position past n", 3, 3, 0, 4,
         [](UT_MatrixF &a, UT_MatrixF &b, UT_MatrixF &, int k) { UTchaseZero(a, b, k); }},
        {"triangularise: a shorter than b", 2, 4, 0, 0,
         [](UT_MatrixF &a, UT_MatrixF &b, UT_MatrixF &, int) {
             UTtriangulariseByHouseholder(b, a, nullptr);
         }},
        {"triangularise: q shorter than b", 4, 4, 2, 0,
         [](UT_MatrixF &a, UT_MatrixF &b, UT_MatrixF &q, int) {
             UTtriangulariseByHouseholder(b, a, &q);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_MatrixF a, b, q, a0, b0, q0;
        fillIn(a, c.aRows, c.aRows, 1);
        fillIn(b, c.bRows, c.bRows, 2);
        fillIn(q, c.qRows ? c.qRows : 1, 4, 3);
        fillIn(a0, c.aRows, c.aRows, 1);
        fillIn(b0, c.bRows, c.bRows, 2);
        fillIn(q0, c.qRows ? c.qRows : 1, 4, 3);
        c.run(a, b, q, c.k);
        EXPECT_TRUE(same(a, a0));
        EXPECT_TRUE(same(b, b0));
        EXPECT_TRUE(same(q, q0));
    }

    UT_VectorF x(1, 2), v(1, 1);
    x(1) = 3;
    x(2) = 4;
    float beta = 0;
    UThouseholder(x, v, &beta);
    ASSERT_EQ(v.getLow(), 1);
    ASSERT_EQ(v.getHigh(), 2);
    EXPECT_FLOAT_EQ(v(2), -2.0f);
    EXPECT_FLOAT_EQ(beta, 0.4f);
}

// Each step of the solver on its own, against the steps transcribed in
// double precision from their rules (tests/math/gen_qz_steps_golden.py):
// the reduction of a full pencil, one double-shift step on the reduced
// pencil, and zero chasing from the first, second and last position. The
// eigenvalue test above cannot tell a reduction or a step that reaches an
// equivalent pencil by other rotations or reflections from these.
TEST(UT_QZTest, StepsMatchTheirTranscription)
{
    const char *path = "tests/math/data/qz_steps_golden.txt";
    auto rows = [&](const char *stage) {
        return kvtest::loadTaggedRecords(path, std::string("steps_") + stage);
    };
    const auto in = rows("in");
    ASSERT_EQ(in.size(), 4u);
    auto unpack = [](const std::vector<double> &r, UT_MatrixF &a, UT_MatrixF &b) {
        const int n = int(r[0]);
        std::vector<double> av(r.begin() + 1, r.begin() + 1 + n * n);
        std::vector<double> bv(r.begin() + 1 + n * n, r.end());
        fill(a, av, n);
        fill(b, bv, n);
        return n;
    };
    // Largest difference of two pencils, relative to the reference's size.
    auto apart = [](const UT_MatrixF &a, const UT_MatrixF &b,
                    const UT_MatrixF &ra, const UT_MatrixF &rb) {
        double d = 0, size = 1;
        for (int i = 1; i <= ra.rows(); i++)
            for (int j = 1; j <= ra.rows(); j++) {
                d = std::max({d, std::fabs(double(a(i, j)) - ra(i, j)),
                              std::fabs(double(b(i, j)) - rb(i, j))});
                size = std::max({size, std::fabs(double(ra(i, j))),
                                 std::fabs(double(rb(i, j)))});
            }
        return d / size;
    };
    struct Stage {
        const char *name;
        const char *from;
        std::function<void(UT_MatrixF &, UT_MatrixF &)> run;
    };
    const Stage stages[] = {
        {"reduce", "in", [](UT_MatrixF &a, UT_MatrixF &b) { UTreducePencil(a, b); }},
        {"step", "reduce", [](UT_MatrixF &a, UT_MatrixF &b) { UTqzStep(a, b); }},
        {"chase1", "reduce", [](UT_MatrixF &a, UT_MatrixF &b) { UTchaseZero(a, b, 1); }},
        {"chase2", "reduce", [](UT_MatrixF &a, UT_MatrixF &b) { UTchaseZero(a, b, 2); }},
        {"chasen", "reduce",
         [](UT_MatrixF &a, UT_MatrixF &b) { UTchaseZero(a, b, a.rows()); }},
    };
    for (const Stage &s : stages) {
        const auto from = rows(s.from), want = rows(s.name);
        ASSERT_EQ(from.size(), in.size());
        ASSERT_EQ(want.size(), in.size());
        for (size_t p = 0; p < in.size(); p++) {
            UT_MatrixF a, b, ra, rb;
            const int n = unpack(from[p], a, b);
            SCOPED_TRACE(std::string(s.name) + " n=" + std::to_string(n));
            unpack(want[p], ra, rb);
            s.run(a, b);
            EXPECT_LT(apart(a, b, ra, rb), 1e-4);
        }
    }
}
