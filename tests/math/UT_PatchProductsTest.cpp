#include "math/UT_PatchProducts.h"

#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <gtest/gtest.h>

#include "tests/support/KvTestSupport.h"

#include <cmath>
#include <sstream>
#include <string>
#include <random>
#include <vector>

namespace {

UT_TripleTerm term(int a0, int b0, int a1, int b1, int a2, int b2, int w)
{
    UT_TripleTerm t;
    t.a0 = a0; t.b0 = b0; t.a1 = a1; t.b1 = b1; t.a2 = a2; t.b2 = b2;
    t.weight = w;
    t.p0 = t.p1 = t.p2 = nullptr;
    return t;
}

// Entry (row, col) of the patch product matrix written straight from its
// definition: the sum of the determinants of the three control points of
// every raw term, in double precision.
double directEntry(int n, int m, int row, int col, const UT_MatrixF &x,
                   const UT_MatrixF &y, const UT_MatrixF &z)
{
    int p = row % (n - 1), q = row / (n - 1);
    int s = col / (m - 1), t = col % (m - 1);
    double sum = 0;
    for (int i = 0; i <= std::min(s, n - 1); i++)
        for (int k = std::max(s - i - (n - 1), 0);
             k <= std::min(s - i, n - 2 - p); k++)
            for (int j = 0; j <= std::min(q, m - 1); j++)
                for (int l = std::max(q - j - (m - 1), 0);
                     l <= std::min(q - j, m - 2 - t); l++) {
                    int r[3] = {j, t + 1 + l, q - l - j};
                    int c[3] = {i, s - k - i, p + 1 + k};
                    double P[3][3];
                    for (int a = 0; a < 3; a++) {
                        P[a][0] = x(r[a] + 1, c[a] + 1);
                        P[a][1] = y(r[a] + 1, c[a] + 1);
                        P[a][2] = z(r[a] + 1, c[a] + 1);
                    }
                    sum += P[0][0] * (P[1][1] * P[2][2] - P[1][2] * P[2][1]) -
                           P[1][0] * (P[0][1] * P[2][2] - P[0][2] * P[2][1]) +
                           P[2][0] * (P[0][1] * P[1][2] - P[0][2] * P[1][1]);
                }
    return sum;
}

void randomMatrix(UT_MatrixF &m, int rows, int cols, std::mt19937 &rng)
{
    std::uniform_real_distribution<float> u(-1, 1);
    m.init(1, rows, 1, cols);
    for (int i = 1; i <= rows; i++)
        for (int j = 1; j <= cols; j++)
            m(i, j) = u(rng);
}

} // namespace

TEST(UT_PatchProductsTest, TermNormalisation)
{
    float table[64] = {0};
    UT_TripleTermArray terms;
    terms.append(term(2, 0, 1, 0, 0, 0, 1));
    UT_TripleTermList list;
    list.build(terms, table, 2, 3);
    ASSERT_EQ(list.count(), 1);
    const UT_TripleTerm &t = list.term(0);
    EXPECT_EQ(t.a0, 0);
    EXPECT_EQ(t.a1, 1);
    EXPECT_EQ(t.a2, 2);
    EXPECT_EQ(t.weight, -1);
    // p0 is the product entry of pairs 1 and 2: ((1·2 + 0)·3 + 2)·2 + 0.
    EXPECT_EQ(t.p0, table + 16);

    UT_TripleTermArray more;
    more.append(term(0, 0, 0, 0, 1, 1, 1));  // equal adjacent pairs: dropped
    more.append(term(0, 1, 1, 0, 2, 0, 1));
    more.append(term(0, 1, 1, 0, 2, 0, 1));  // merges: weight 2
    more.append(term(0, 0, 1, 1, 2, 1, 1));
    more.append(term(0, 0, 1, 1, 2, 1, -1)); // cancels
    more.append(term(1, 0, 0, 1, 2, 0, 1));  // one swap: -1, merges with 2
    list.build(more, table, 2, 3);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.term(0).weight, 1);
    UT_TripleTermArray none;
    list.build(none, table, 2, 3);
    EXPECT_EQ(list.count(), 0);
    UT_MatrixF x(1, 3, 1, 2);
    x.zero();
    EXPECT_EQ(list.evaluate(x), 0.0);
}

TEST(UT_PatchProductsTest, MatrixEqualsSumOfDeterminants)
{
    std::mt19937 rng(9);
    struct Case {
        int rows, cols; // control points: R + 1 rows, C + 1 columns
    } cases[] = {{1, 3}, {2, 2}, {3, 2}, {2, 4}, {4, 4}, {6, 3}, {3, 7},
                 {2, 3}, {3, 2}, {7, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols);
        UT_MatrixF x, y, z, result;
        randomMatrix(x, c.rows, c.cols, rng);
        randomMatrix(y, c.rows, c.cols, rng);
        randomMatrix(z, c.rows, c.cols, rng);
        UTpatchProductMatrix(result, x, y, z);
        int R = c.rows - 1, C = c.cols - 1;
        int size = 2 * R * C;
        if (size == 0) {
            EXPECT_TRUE(result.isEmpty());
            continue;
        }
        ASSERT_EQ(result.rows(), size);
        ASSERT_EQ(result.columns(), size);
        int n = C + 1, m = R + 1;
        double worst = 0;
        for (int i = 0; i < size; i++)
            for (int j = 0; j < size; j++) {
                double want = directEntry(n, m, i, j, x, y, z);
                worst = std::max(worst, std::fabs(result(i + 1, j + 1) - want) /
                                            (1 + std::fabs(want)));
            }
        EXPECT_LT(worst, 1e-5);
    }
}

TEST(UT_PatchProductsTest, CurveProductMatrix)
{
    // The product matrix of two polynomials is singular exactly when they
    // share a root.
    auto det3 = [](const UT_MatrixF &m) {
        return m(1, 1) * (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) -
               m(1, 2) * (m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1)) +
               m(1, 3) * (m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1));
    };
    UT_VectorF a(0, 3), b(0, 3), c(0, 3);
    // a = (t-1)(t-2)(t+1), b = (t-1)(t+3)(t-4), c = (t+2)(t-3)(t+5)
    const float av[4] = {2, -1, -2, 1}, bv[4] = {12, -11, -2, 1},
                cv[4] = {-30, -1, 4, 1};
    for (int i = 0; i < 4; i++) {
        a(i) = av[i];
        b(i) = bv[i];
        c(i) = cv[i];
    }
    UT_MatrixF shared, apart;
    UTcurveProductMatrix(shared, a, b);
    UTcurveProductMatrix(apart, a, c);
    ASSERT_EQ(shared.rows(), 3);
    EXPECT_NEAR(det3(shared), 0.0, 1e-3);
    EXPECT_GT(std::fabs(det3(apart)), 1.0);

    // Quadratics, worked by hand from the placement rule: (1, 1) gets
    // a1 b0 - a0 b1, (1, 2) and (2, 1) get a2 b0 - a0 b2, (2, 2) gets
    // a2 b1 - a1 b2. The singularity test above cannot tell a sign or a
    // transposition; these entries can.
    {
        UT_VectorF qa(0, 2), qb(0, 2);
        qa(0) = 1; qa(1) = 2; qa(2) = 3;
        qb(0) = 5; qb(1) = 7; qb(2) = 11;
        UT_MatrixF m2;
        UTcurveProductMatrix(m2, qa, qb);
        ASSERT_EQ(m2.rows(), 2);
        ASSERT_EQ(m2.columns(), 2);
        EXPECT_EQ(m2(1, 1), 2 * 5 - 1 * 7);
        EXPECT_EQ(m2(1, 2), 3 * 5 - 1 * 11);
        EXPECT_EQ(m2(2, 1), 3 * 5 - 1 * 11);
        EXPECT_EQ(m2(2, 2), 3 * 7 - 2 * 11);
    }

    UT_VectorF p(0, 1), q(0, 1);
    p(0) = 1; p(1) = 2; q(0) = 3; q(1) = 4;
    UT_MatrixF one;
    UTcurveProductMatrix(one, p, q);
    ASSERT_EQ(one.rows(), 1);
    EXPECT_FLOAT_EQ(one(1, 1), 2 * 3 - 1 * 4);

    // Two products that round to the same float differ by 2^-24 exactly
    // (exact rational arithmetic); the entry keeps that difference.
    p(0) = 1.0f; p(1) = 1.0f + 0x1p-12f;
    q(0) = 1.0f + 0x1p-12f; q(1) = 1.0f + 0x1p-11f;
    UTcurveProductMatrix(one, p, q);
    EXPECT_EQ(one(1, 1), 0x1p-24f);
}

namespace {

// Rosenbrock in any dimension: sum of 100 (x[i+1] - x[i]²)² + (1 - x[i])².
void rosenbrock(const UT_VectorF &x, float *value, UT_VectorF *grad, void *)
{
    double f = 0;
    int lo = x.getLow(), hi = x.getHigh();
    if (grad)
        grad->zero();
    for (int i = lo; i < hi; i++) {
        double a = x(i + 1) - double(x(i)) * x(i), b = 1 - double(x(i));
        f += 100 * a * a + b * b;
        if (grad) {
            (*grad)(i) += float(-400 * a * x(i) - 2 * b);
            (*grad)(i + 1) += float(200 * a);
        }
    }
    *value = float(f);
}

void bowl(const UT_VectorF &x, float *value, UT_VectorF *grad, void *)
{
    // Minimum at (3, -2).
    double dx = x(1) - 3.0, dy = x(2) + 2.0;
    *value = float(dx * dx + 2 * dy * dy);
    if (grad) {
        (*grad)(1) = float(2 * dx);
        (*grad)(2) = float(4 * dy);
    }
}

// A slanted valley with its minimum at (0.4, 0.1): from the corner (0, 0)
// of the unit box the steepest descent points out of the box in y.
void valley(const UT_VectorF &x, float *value, UT_VectorF *grad, void *)
{
    double a = x(1) - 0.4, b = x(2) - 0.1 - 0.5 * a;
    *value = float(a * a + 10 * b * b);
    if (grad) {
        (*grad)(1) = float(2 * a - 10 * b);
        (*grad)(2) = float(20 * b);
    }
}

} // namespace

TEST(UT_PatchProductsTest, BoxMinimiser)
{
    struct Case {
        const char *name;
        UT_BoxMinimiser::Function fn;
        int n;
        float start[4], lo[4], hi[4], want[4];
        float tol;
    } cases[] = {
        {"rosenbrock 2", rosenbrock, 2, {-1.2f, 1}, {-2, -2}, {2, 2}, {1, 1},
         2e-2f},
        {"rosenbrock 4", rosenbrock, 4, {0.5f, 0.5f, 0.5f, 0.5f},
         {-2, -2, -2, -2}, {2, 2, 2, 2}, {1, 1, 1, 1}, 3e-2f},
        {"rosenbrock cut", rosenbrock, 2, {-1, 1}, {-2, -2}, {0.5f, 2},
         {0.5f, 0.25f}, 2e-2f},
        {"bowl inside", bowl, 2, {0, 0}, {-5, -5}, {5, 5}, {3, -2}, 1e-3f},
        // The search slides along the bound it meets first and leaves it.
        // A line search that simply stops at the first bound it touches
        // reports (0, 0) as the minimum, a wrong answer given as success.
        {"valley from a corner", valley, 2, {0, 0}, {0, 0}, {1, 1}, {0.4f, 0.1f}, 1e-3f},
        // A bowl whose minimum lies outside the box: the box corner
        // nearest to it.
        {"bowl outside", bowl, 2, {0, 0}, {-1, -1}, {1, 1}, {1, -1}, 1e-4f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_VectorF p(1, c.n), lo(1, c.n), hi(1, c.n);
        for (int i = 0; i < c.n; i++) {
            p(i + 1) = c.start[i];
            lo(i + 1) = c.lo[i];
            hi(i + 1) = c.hi[i];
        }
        UT_BoxMinimiser m(c.fn, nullptr);
        EXPECT_EQ(m.minimise(p, lo, hi, 1e-10f, 2000), 1);
        for (int i = 0; i < c.n; i++) {
            EXPECT_NEAR(p(i + 1), c.want[i], c.tol) << i;
            EXPECT_GE(p(i + 1), c.lo[i]);
            EXPECT_LE(p(i + 1), c.hi[i]);
        }
    }

    // A zero gradient at the start: success after the first line search,
    // the point unchanged.
    UT_VectorF p(1, 2), lo(1, 2), hi(1, 2);
    p(1) = 3;
    p(2) = -2;
    lo(1) = lo(2) = -5;
    hi(1) = hi(2) = 5;
    UT_BoxMinimiser m(bowl, nullptr);
    EXPECT_EQ(m.minimise(p, lo, hi, 1e-6f, 1), 1);
    EXPECT_EQ(p(1), 3.0f);
    EXPECT_EQ(p(2), -2.0f);
}

namespace {
void parabola(float t, float *f, float *df, void *)
{
    *f = (t - 0.3f) * (t - 0.3f);
    *df = 2 * (t - 0.3f);
}
} // namespace

TEST(UT_PatchProductsTest, BrentWithSlopes)
{
    float xmin = 0, fmin = 0;
    EXPECT_EQ(UTbrentSlope(parabola, nullptr, -1, 0, 2, 1e-6f, &xmin, &fmin,
                           100),
              1);
    EXPECT_NEAR(xmin, 0.3f, 1e-4);
    EXPECT_NEAR(fmin, 0.0f, 1e-7);
    // The interval end when the minimum lies beyond it.
    EXPECT_EQ(UTbrentSlope(parabola, nullptr, -1, 0, 0.1f, 1e-6f, &xmin,
                           &fmin, 100),
              1);
    EXPECT_NEAR(xmin, 0.1f, 1e-4);
    EXPECT_EQ(UTbrentSlope(parabola, nullptr, -100, 0, 100, 1e-9f, &xmin,
                           &fmin, 1),
              0);
}

namespace {
// A quartic with two minima, in floats as line functions are; every place
// the search asks for is logged.
struct QuarticLog {
    std::vector<double> asked;
};
void quartic(float t, float *f, float *df, void *data)
{
    static_cast<QuarticLog *>(data)->asked.push_back(t);
    *f = t * t * t * t - 3.0f * t * t + t;
    *df = 4.0f * t * t * t - 6.0f * t + 1.0f;
}
} // namespace

// The whole search, step by step, against a transcription of Brent's
// method with slopes (tests/math/brent_slope_ref.py): the same places asked
// for in the same order, the same end and the same result, for starts that
// use the secant steps from both sides, bisections, the minimum step and a
// run out of iterations.
TEST(UT_PatchProductsTest, BrentWithSlopesStepByStep)
{
    struct Case {
        float a, x, b, tol;
        int iterations;
    } cases[] = {{-2, 0.4f, 3, 1e-6f, 100}, {-2, -0.3f, 0.5f, 1e-4f, 100},
                 {0, 2.5f, 3, 1e-7f, 100},  {-3, 2.9f, 3, 1e-5f, 100},
                 {-2, 0.4f, 3, 1e-6f, 4}};
    std::ostringstream records;
    records.precision(9);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        records << "case " << i << " " << cases[i].a << " " << cases[i].x << " "
                << cases[i].b << " " << cases[i].tol << " " << cases[i].iterations
                << "\n";
    const auto ref = kvtest::runReference("tests/math/brent_slope_ref.py", records.str());
    ASSERT_EQ(ref.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        const std::vector<double> &want = ref.at("case " + std::to_string(i));
        ASSERT_GE(want.size(), 3u);
        QuarticLog log;
        float xmin = 0, fmin = 0;
        const int result = UTbrentSlope(quartic, &log, c.a, c.x, c.b, c.tol, &xmin,
                                        &fmin, c.iterations);
        EXPECT_EQ(result, int(want[0]));
        EXPECT_FLOAT_EQ(xmin, float(want[1]));
        EXPECT_FLOAT_EQ(fmin, float(want[2]));
        ASSERT_EQ(log.asked.size(), want.size() - 3);
        for (size_t k = 0; k < log.asked.size(); k++)
            EXPECT_FLOAT_EQ(float(log.asked[k]), float(want[k + 3])) << "step " << k;
    }
}
