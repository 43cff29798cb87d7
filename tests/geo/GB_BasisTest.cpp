#include "geo/GB_Basis.h"
#include "math/UT_MatrixF.h"
#include "math/UT_Vector4.h"
#include "math/UT_VectorF.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sstream>
#include <limits>
#include <vector>

namespace {

const int W = GB_Basis::theMaxOrder;

std::vector<float> knotsOf(const GB_Basis &b)
{
    return b.knots();
}

TEST(GB_BasisTest, ValuesAndRatesMatchTheRecursion)
{
    auto knotRecs = kvtest::loadTaggedRecords("tests/geo/data/basis_reference.txt", "knots");
    auto valueRecs = kvtest::loadTaggedRecords("tests/geo/data/basis_reference.txt", "value");
    ASSERT_FALSE(knotRecs.empty());
    ASSERT_FALSE(valueRecs.empty());
    std::map<int, std::unique_ptr<GB_NURBBasis>> bases;
    for (const auto &r : knotRecs) {
        std::vector<float> k(r.begin() + 2, r.end());
        bases[int(r[0])] = std::make_unique<GB_NURBBasis>(k.data(), int(k.size()), int(r[1]));
    }
    int checked = 0;
    for (const auto &r : valueRecs) {
        const GB_NURBBasis &b = *bases[int(r[0])];
        int span = int(r[1]);
        float u = float(r[2]);
        int rate = int(r[3]);
        SCOPED_TRACE(testing::Message() << "case " << r[0] << " span " << span << " u " << u
                                        << " rate " << rate);
        // The span search finds the reference span (the domain end evaluates
        // on the last non-empty span).
        EXPECT_EQ(b.getSpan(u, -1), span);
        float v[W];
        b.evalBasis(u, span, rate, v);
        float table[W * W];
        b.evalBasisRates(u, span, rate, table);
        float scale = 1;
        for (size_t j = 4; j < r.size(); j++)
            scale = std::max(scale, float(std::fabs(r[j])));
        for (int j = 0; j < b.getOrder(); j++) {
            EXPECT_NEAR(v[j], r[size_t(4 + j)], 2e-5 * scale) << j;
            EXPECT_NEAR(table[rate * W + j], r[size_t(4 + j)], 2e-5 * scale) << j;
            if (rate == 0) {
                int fn = span - b.getOrder() + 1 + j;
                EXPECT_NEAR(b.evaluateOne(fn, u), r[size_t(4 + j)], 2e-5) << fn;
            }
        }
        checked++;
    }
    EXPECT_GT(checked, 300);
}

TEST(GB_BasisTest, SpansAndLayouts)
{
    GB_NURBBasis clamped(0.0f, 1.0f, 8, 4, 1);
    EXPECT_EQ(knotsOf(clamped), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(clamped.getSpan(1.0f, -1), 3);
    float v[W];
    clamped.evaluate(1.0f, v, 0, -1);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    GB_NURBBasis free(0.0f, 1.0f, 8, 4, 0);
    EXPECT_EQ(knotsOf(free), (std::vector<float>{0, 0, 1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(free.getEndMultiplicity(), 2);
    GB_NURBBasis b(0.0f, 1.0f, 10, 4, 1); // 0 0 0 0 1 2 3 3 3 3
    EXPECT_EQ(b.findSpan(1.0f - 5e-6f, 0), 4);
    EXPECT_EQ(b.findSpan(1.0f - 2e-5f, 0), 3);
    EXPECT_EQ(b.findSpan(-1.0f, 0), -1);
    EXPECT_EQ(b.findSpan(3.0f, 0), 6);
    // The scan runs upward from the hint; a hint past u (knot 2 at index 5
    // for u = 0.5) would leave u outside its span and evaluate the cubic
    // off its interval, so the search starts over at the domain start.
    const struct {
        float u;
        int hint, span;
    } hinted[] = {{0.5f, 3, 3}, {1.5f, 3, 4}, {2.5f, 5, 5}, {0.5f, 5, 3}, {1.5f, 6, 4}};
    for (const auto &c : hinted) {
        SCOPED_TRACE(std::to_string(c.u) + " from " + std::to_string(c.hint));
        EXPECT_EQ(b.findSpan(c.u, c.hint), c.span);
    }
    EXPECT_EQ(b.getNumBreakpoints(), 4);
    std::vector<float> bp;
    EXPECT_EQ(b.getBreakpoints(bp), 4);
    EXPECT_EQ(bp, (std::vector<float>{0, 1, 2, 3}));
    int idx;
    EXPECT_EQ(b.getKnotMultiplicity(0.0f, idx), 3); // counted down to index 1
    EXPECT_EQ(b.getKnotMultiplicity(2.0f, idx), 1);
    EXPECT_EQ(idx, 5);
    EXPECT_EQ(b.getKnotMultiplicity(5.0f, idx), -1);
    // Rates at or past the order, and spans outside the domain, give zeros.
    b.evalBasis(0.5f, 3, 4, v);
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(v[j], 0.0f);
    b.evalBasis(0.5f, 7, 0, v);
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(v[j], 0.0f);
    int first, last;
    b.getVertexRange(0.5f, 2.5f, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5);
    GB_NURBBasis many(4, 0, 4);
    EXPECT_EQ(knotsOf(many), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3}));
    // An order past 11 would overrun the 11-wide evaluation rows: it becomes 4.
    GB_NURBBasis tiny(8, 99);
    EXPECT_EQ(tiny.getOrder(), 4);
}

TEST(GB_BasisTest, ClampedCubicEndsAtItsLastControlPoint)
{
    GB_NURBBasis b(0.0f, 1.0f, 9, 4, 1); // five vertices
    float pts[5] = {0, 1, 5, 2, 7};
    for (float u : {2.0f, 2.0f - 1e-6f}) {
        float v[W];
        int span = b.getSpan(u, -1);
        b.evalBasis(u, span, 0, v);
        float x = 0;
        for (int j = 0; j < 4; j++)
            x += v[j] * pts[span - 3 + j];
        EXPECT_NEAR(x, 7.0f, 1e-4);
    }
}

TEST(GB_BasisTest, ReadingRecords)
{
    struct Case {
        const char *text;
        int nv, wrapped, ok;
        std::vector<float> knots;
    } cases[] = {
        {"basis 4 end 0 0 1", 5, 0, 1, {0, 0, 0, 0, 0.001f, 1, 1, 1, 1}},
        {"basis 4 end 0 1 2", 5, 0, 1, {0, 0, 0, 0, 1, 2, 2, 2, 2}},
        {"basis 4 noend 0 1 2 3 4 5", 4, 0, 1, {0, 0, 1, 2, 3, 4, 5, 5}},
        {"basis 4 end 0 2 1", 5, 0, 1, {0, 0, 0, 0, 2, 2, 2, 2, 2}},
        {"basis 4 noend 0 1 2 3", 2, 1, 1, {0, 0, 1, 2, 3, 4, 5, 6, 6}},
        {"basis 4 clamp 0 1 2", 2, 0, 0, {}},
        {"basis 12 end 0 1 2", 2, 0, 0, {}},
        {"basis 4 end 0 1", 2, 0, 0, {}},
        {"basis 4 end 0 1 2", -5, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GB_NURBBasis b(8, 4);
        std::istringstream is(c.text);
        int r = b.load(is, c.nv, c.wrapped, 0);
        EXPECT_EQ(r == 0, bool(c.ok));
        if (r == 0) {
            ASSERT_EQ(b.getLength(), int(c.knots.size()));
            for (size_t i = 0; i < c.knots.size(); i++)
                EXPECT_NEAR(b.getKnot(int(i)), c.knots[i], 1e-6);
        }
    }
    // Binary: order, flag, ignored word, knots.
    std::string s("\0\0\0\2\0\1\0\0", 8);
    for (float f : {0.0f, 2.0f}) {
        uint32_t x;
        std::memcpy(&x, &f, 4);
        for (int k = 3; k >= 0; k--)
            s += char((x >> (8 * k)) & 0xFF);
    }
    GB_NURBBasis b(8, 4);
    std::istringstream is(s);
    ASSERT_EQ(b.load(is, 2, 0, 1), 0);
    EXPECT_EQ(knotsOf(b), (std::vector<float>{0, 0, 2, 2}));
}

TEST(GB_BasisTest, VertexEdits)
{
    GB_NURBBasis b(0.0f, 1.0f, 8, 4, 1);
    EXPECT_EQ(b.removeLastVertex(0), 7);
    EXPECT_EQ(b.appendVertex(0), 8);
    EXPECT_EQ(knotsOf(b), (std::vector<float>{0, 0, 0, 0, 1, 2, 2, 2, 2}));
    EXPECT_EQ(b.removeLastVertex(0), 8);
    EXPECT_EQ(knotsOf(b), (std::vector<float>{0, 0, 0, 0, 2, 2, 2, 2}));
    GB_NURBBasis f(0.0f, 1.0f, 8, 4, 0); // 0 0 1 2 3 4 5 5
    EXPECT_EQ(f.insertVertex(0, 0), 2);
    EXPECT_EQ(knotsOf(f), (std::vector<float>{-1, -1, 0, 1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(f.insertVertex(9, 0), -1);
    EXPECT_FLOAT_EQ(f.getGreville(0, 1), f.getKnot(3));
    GB_NURBBasis t(0.0f, 1.0f, 8, 4, 1);
    t.toggleEndInterpolation();
    EXPECT_EQ(knotsOf(t), (std::vector<float>{-2, -2, -1, 0, 1, 2, 3, 3}));
    t.toggleEndInterpolation();
    EXPECT_EQ(knotsOf(t), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));
    GB_NURBBasis c(0.0f, 1.0f, 10, 4, 1);
    c.close();
    EXPECT_FALSE(c.getEndInterpolation());
    EXPECT_EQ(c.getLength(), 13);
    EXPECT_TRUE(c.checkValid(6, 13, 1));
    EXPECT_EQ(c.validateKnots(0), 1);
}

TEST(GB_BasisTest, BezierSegmentsAndBernstein)
{
    const float br[3] = {0, 1, 3};
    GB_BezierBasis b(br, 3, 4);
    EXPECT_EQ(b.findSegment(2.0f), 1);
    EXPECT_EQ(b.findSegment(3.0f), 2);
    EXPECT_EQ(b.findSegment(-1.0f), -1);
    float v[W];
    b.evaluate(2.0f, v, 0, -1);
    float ref[4] = {0.125f, 0.375f, 0.375f, 0.125f};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(v[i], ref[i], 1e-6);
        EXPECT_NEAR(b.evaluateOne(3 + i, 2.0f), ref[i], 1e-6);
    }
    // Rates with respect to the segment's local parameter.
    GBbernsteinRates(0.5f, 3, 1, v);
    float d1[4] = {-0.75f, -0.75f, 0.75f, 0.75f};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(v[i], d1[i], 1e-6);
    GBbernsteinRates(0.25f, 3, 3, v);
    float d3[4] = {-6, 18, -18, 6};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(v[i], d3[i], 1e-5);
    EXPECT_TRUE(b.checkValid(7, 3, 0));
    EXPECT_TRUE(b.checkValid(6, 3, 1));
    EXPECT_FALSE(b.checkValid(6, 3, 0));
    EXPECT_FLOAT_EQ(b.getGreville(4), 1.0f + 2.0f / 3.0f);
    int first, last;
    b.getVertexRange(2.0f, 2.0f, first, last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 3);

    std::istringstream is("basis 4 use 0 0.5 2");
    GB_BezierBasis l(br, 3, 4);
    ASSERT_EQ(l.load(is, 7, 0, 0), 0);
    EXPECT_EQ(knotsOf(l), (std::vector<float>{0, 0.5f, 2}));
    std::istringstream w("basis 4 use 0 1");
    ASSERT_EQ(l.load(w, 6, 1, 0), 0);
    EXPECT_EQ(knotsOf(l), (std::vector<float>{0, 1, 2}));
    std::istringstream bad("basis 4 use 0 0");
    EXPECT_LT(l.load(bad, 7, 0, 0), 0);
    std::istringstream none("basis 4");
    ASSERT_EQ(l.load(none, 10, 0, 0), 0);
    EXPECT_EQ(knotsOf(l), (std::vector<float>{0, 1, 2, 3}));
}

// A knot vector is refused when a run of equal knots among the valid ones
// reaches the order, the run ending on the end of the domain included (it
// would leave a span of no length, or the whole domain of none).
TEST(GB_BasisTest, ValidationRefusesFullMultiplicityRuns)
{
    struct Case {
        const char *what;
        std::vector<float> knots;
        int order;
        short clamped;
        int want;
    } cases[] = {
        {"free quadratic, the last three valid knots equal", {1.5f, 1.5f, 2, 2.5f, 2.5f, 2.5f, 3, 3}, 3, 0, 0},
        {"clamped linear with a domain of no length", {0.5f, 0.5f, 0.5f, 0.5f}, 2, 1, 0},
        {"clamped linear", {0.5f, 0.5f, 1, 1}, 2, 1, 1},
        {"free quadratic, a double knot at the end", {0, 0, 1, 2, 2.5f, 2.5f, 3, 3}, 3, 0, 1},
        {"free quadratic, a triple knot inside", {0, 0, 1, 1, 1, 2, 3, 3}, 3, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_NURBBasis b(c.knots.data(), int(c.knots.size()), c.order, c.clamped);
        EXPECT_EQ(b.validateKnots(0), c.want);
    }
}

// A Bezier basis function lives on the one or two segments of its vertex:
// on a segment the functions of its own d + 1 vertices are the Bernstein
// values of the local parameter and every other function is 0, so that they
// sum to 1. Reference: C(3, i) t^i (1 - t)^(3 - i) worked by hand.
TEST(GB_BasisTest, BezierFunctionsVanishOffTheirSegments)
{
    const float br[3] = {0, 1, 3};
    GB_BezierBasis b(br, 3, 4);
    struct Case {
        float u;
        float want[7];
    } cases[] = {
        // Segment 0, t = 0.5: vertices 0 .. 3.
        {0.5f, {0.125f, 0.375f, 0.375f, 0.125f, 0, 0, 0}},
        // Segment 0, t = 0.25: vertices 4 and 5 belong to segment 1 only.
        {0.25f, {0.421875f, 0.421875f, 0.140625f, 0.015625f, 0, 0, 0}},
        // Segment 1, t = 0.75: vertices 3 .. 6.
        {2.5f, {0, 0, 0, 0.015625f, 0.140625f, 0.421875f, 0.421875f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u);
        float sum = 0;
        for (int i = 0; i < 7; i++) {
            EXPECT_NEAR(b.evaluateOne(i, c.u), c.want[i], 1e-6) << "vertex " << i;
            sum += b.evaluateOne(i, c.u);
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6);
    }
}

TEST(GB_BasisTest, DegreeElevationIsBinomial)
{
    for (int order = 2; order <= 6; order++)
        for (int t = 1; order - 1 + t <= 10; t++) {
            SCOPED_TRACE(testing::Message() << order << " + " << t);
            GB_BezierBasis b(0.0f, 1.0f, 2, order);
            float c[W * W];
            for (float &x : c)
                x = -7;
            ASSERT_EQ(b.degreeElevationCoeffs(t, c), 0);
            int p = order - 1, ph = p + t;
            for (int i = 0; i <= ph; i++) {
                float sum = 0;
                for (int j = std::max(0, i - t); j <= std::min(p, i); j++) {
                    double ref = std::tgamma(p + 1) / std::tgamma(j + 1) / std::tgamma(p - j + 1) *
                                 std::tgamma(t + 1) / std::tgamma(i - j + 1) /
                                 std::tgamma(t - i + j + 1) /
                                 (std::tgamma(ph + 1) / std::tgamma(i + 1) / std::tgamma(ph - i + 1));
                    EXPECT_NEAR(c[i * W + j], ref, 1e-5) << i << "," << j;
                    sum += c[i * W + j];
                }
                EXPECT_NEAR(sum, 1.0f, 1e-5);
            }
            // Only the weights of the rows' vertex ranges are written: the
            // caller's table keeps every other entry.
            for (int i = 0; i < W; i++)
                for (int j = 0; j < W; j++)
                    if (i > ph || j < std::max(0, i - t) || j > std::min(p, i)) {
                        EXPECT_EQ(c[i * W + j], -7.0f) << i << "," << j;
                    }
        }
}

TEST(GB_BasisTest, FactoryAndMerging)
{
    std::unique_ptr<GB_Basis> n(GBnewBasis("NURB"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getType(), 2);
    EXPECT_EQ(n->getLength(), 8);
    std::unique_ptr<GB_Basis> z(GBnewBasis(1));
    EXPECT_STREQ(z->getName(), "Bezier");
    EXPECT_EQ(GBnewBasis("nurb"), nullptr);
    EXPECT_EQ(GBnewBasis(3), nullptr);

    std::vector<float> dst{0, 0, 1, 2, 2}, src{0, 0.5f, 1, 1, 2, 2, 2}, added;
    GBmergeKnots(dst, src, &added);
    EXPECT_EQ(dst, (std::vector<float>{0, 0, 0.5f, 1, 1, 2, 2, 2}));
    EXPECT_EQ(added, (std::vector<float>{0.5f, 1, 2}));
    // Broken vectors (NaN, infinities) end the merge instead of hanging it.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::vector<float> &broken :
         {std::vector<float>{0, nan, 1}, std::vector<float>{0, inf, inf},
          std::vector<float>{0, 0.5f, -inf}}) {
        std::vector<float> d1{0, 0.25f, inf}, d2 = broken, s2{0, 0.5f, 1};
        GBmergeKnots(d1, broken, nullptr);
        GBmergeKnots(d2, s2, nullptr);
        EXPECT_LE(d1.size(), 6u);
        EXPECT_LE(d2.size(), 6u);
    }
    // A knot just over the tolerance below another, where 1 - tol rounds
    // onto it (0x3f7fff58 below 1), is a knot of its own.
    {
        const float below = 0.99998999f;
        std::vector<float> d{below}, s{1.0f}, more;
        GBmergeKnots(d, s, &more);
        EXPECT_EQ(d, (std::vector<float>{below, 1.0f}));
        EXPECT_EQ(more, (std::vector<float>{1.0f}));
    }

    const float a[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const float b[9] = {0, 0, 0, 0, 5, 10, 10, 10, 10};
    GB_NURBBasis x(a, 8, 4), y(b, 9, 4);
    EXPECT_EQ(x.merge(y), 0);
    EXPECT_EQ(knotsOf(x), (std::vector<float>{0, 0, 0, 0, 0.5f, 1, 1, 1, 1}));
    std::vector<int> mult;
    EXPECT_EQ(x.getMultiplicities(mult), 3);
    EXPECT_EQ(mult, (std::vector<int>{4, 1, 4}));
    GB_NURBBasis o3(a, 8, 3);
    EXPECT_EQ(x.merge(o3), -1);
}

TEST(GB_BasisTest, ParametersAndKnotPlacement)
{
    const float a[10] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    const float b[10] = {0, 0, 0, 0, 2, 4, 6, 6, 6, 6};
    GB_NURBBasis A(a, 10, 4), B(b, 10, 4);
    float u = 1.5f;
    EXPECT_EQ(A.mapParameter(B, u, 0), 4);
    EXPECT_FLOAT_EQ(u, 3.0f);
    u = 3.0f;
    EXPECT_EQ(A.mapParameter(B, u, 0), 5);
    EXPECT_FLOAT_EQ(u, 6.0f);
    u = 4.0f;
    EXPECT_EQ(A.mapParameter(B, u, 0), -1);
    EXPECT_EQ(A.getBreakpointKnotIndex(0), 3);
    EXPECT_EQ(A.getBreakpointKnotIndex(1), 4);
    EXPECT_EQ(A.getBreakpointKnotIndex(3), 6);
    EXPECT_EQ(A.getBreakpointKnotIndex(4), 7);
    EXPECT_EQ(A.getBreakpointIndex(1.5f), 1);
    EXPECT_EQ(A.getBreakpointIndex(3.0f), 3);
    EXPECT_EQ(A.getBreakpointIndex(-1.0f), -1);

    UT_VectorF t(0, 4);
    for (int i = 0; i <= 4; i++)
        t(i) = 0.25f * float(i);
    int idx;
    EXPECT_EQ(GBfindParam(t, 0.3f, idx, 0, 4), 1);
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(GBfindParam(t, 2.0f, idx, 0, 4), 0);
    GB_NURBBasis c(9, 4);
    c.setKnotsByAveraging(t, 0);
    EXPECT_EQ(knotsOf(c), (std::vector<float>{0, 0, 0, 0, 0.5f, 1, 1, 1, 1}));
    c.setUniformInterpolationKnots(t, 0);
    EXPECT_EQ(knotsOf(c), (std::vector<float>{0, 0, 0, 0, 0.5f, 1, 1, 1, 1}));
    c.setApproximationKnots(t);
    EXPECT_EQ(knotsOf(c), (std::vector<float>{0, 0, 0, 0, 0.5f, 1, 1, 1, 1}));

    GB_NURBBasis d(a, 10, 4);
    d.biasKnots(1.5f, 2.5f, 0.5f);
    EXPECT_EQ(knotsOf(d), knotsOf(A));
    d.biasKnots(1.5f, 2.5f, 0.75f); // the knot at 2 moves half its gap up
    EXPECT_EQ(knotsOf(d), (std::vector<float>{0, 0, 0, 0, 1, 2.5f, 3, 3, 3, 3}));
}

TEST(GB_BasisTest, ClosedAveragedKnotsKeepTheClosingInterval)
{
    // Four points of a closed curve at 0, 0.2, 0.45, 0.7: one period runs
    // 0 .. 1, the last interval 0.7 .. 1 closes it, and the knots beyond
    // the period repeat its intervals. Filling them as the periodic tail
    // does (the first interval scaled, from the last parameter on) rewrites
    // the period's end to 0.7 + 1.25 * 0.2 = 0.95: the closing interval
    // shrinks and the curve no longer closes at the parameter 1.
    UT_VectorF t(0, 3);
    const float at[4] = {0, 0.2f, 0.45f, 0.7f};
    for (int i = 0; i < 4; i++)
        t(i) = at[i];
    GB_NURBBasis b(4 + 2 * 4 - 1, 4);
    b.setEndInterpolation(0);
    b.setKnotsByAveraging(t, 1);
    const std::vector<float> want = {-0.55f, -0.55f, -0.3f, 0, 0.2f, 0.45f, 0.7f, 1, 1.2f, 1.45f, 1.45f};
    const std::vector<float> got = knotsOf(b);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
}

TEST(GB_BasisTest, MergingRangesAndChordKnots)
{
    const float a[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const float b[9] = {0, 0, 0, 0, 5, 10, 10, 10, 10};
    GB_NURBBasis x(a, 8, 4), y(b, 9, 4);
    EXPECT_EQ(x.mergeMapped(y), 0);
    EXPECT_EQ(knotsOf(x), (std::vector<float>{0, 0, 0, 0, 0.5f, 1, 1, 1, 1}));
    EXPECT_EQ(knotsOf(y), (std::vector<float>{0, 0, 0, 0, 5, 10, 10, 10, 10}));
    GB_NURBBasis r(8, 4);
    std::vector<float> toThis, toB;
    const float c[9] = {0, 0, 0, 0, 2, 4, 4, 4, 4};
    GB_NURBBasis z(c, 9, 4);
    EXPECT_EQ(r.mergeRanges(y, z, 0, 8, 0, 8, &toThis, &toB), 0);
    // A NURB basis adds one more knot at each end of the merged range.
    EXPECT_EQ(knotsOf(r), (std::vector<float>{0, 0, 0, 0, 0, 5, 10, 10, 10, 10, 10}));
    EXPECT_EQ(r.getEndInterpolation(), 1);
    EXPECT_TRUE(toThis.empty());
    EXPECT_TRUE(toB.empty());
    // Inner ranges whose ends are single knots do not interpolate their ends.
    const float steps[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    GB_NURBBasis u1(steps, 9, 4, 0), u2(steps, 9, 4, 0), inner(8, 4);
    EXPECT_EQ(inner.mergeRanges(u1, u2, 2, 6, 0, 4, nullptr, nullptr), 0);
    EXPECT_EQ(knotsOf(inner), (std::vector<float>{2, 2, 3, 4, 5, 6, 6}));
    EXPECT_EQ(inner.getEndInterpolation(), 0);

    GB_BezierBasis bz(0.0f, 1.0f, 3, 3); // 0 1 2, five vertices
    std::vector<UT_Vector4> pts{{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {5, 0, 0, 1},
                                {8, 0, 0, 1}};
    bz.setChordKnots(pts);
    EXPECT_EQ(knotsOf(bz), (std::vector<float>{0, 0.5f, 2}));
    // A basis whose breakpoints span nothing (the factory's default, 0 and
    // 0) has no range to map back onto: it keeps the chord spacing 0 ... 1.
    std::unique_ptr<GB_Basis> flat(GBnewBasis(1));
    std::vector<UT_Vector4> line{{0, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 0, 1}, {6, 0, 0, 1}};
    static_cast<GB_BezierBasis *>(flat.get())->setChordKnots(line);
    EXPECT_EQ(knotsOf(*flat), (std::vector<float>{0, 1}));
    GB_NURBBasis nb(0.0f, 1.0f, 8, 4, 1);
    std::vector<UT_Vector4> four{{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}};
    nb.setChordKnots(four);
    EXPECT_EQ(knotsOf(nb), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));

    // Breakpoints stop short of their neighbours when pushed all the way.
    const float br[4] = {0, 1, 2, 3};
    GB_BezierBasis bb(br, 4, 4);
    bb.biasKnots(0.5f, 1.5f, 1.0f);
    EXPECT_NEAR(bb.getKnot(1), 2 - 3e-5f, 1e-6);
    GB_NURBBasis cs(0.0f, 1.0f, 10, 4, 1);
    int index = 6;
    EXPECT_EQ(cs.countKnotSteps(index, 0, 9), 3);
    EXPECT_EQ(index, 9);
}

TEST(GB_BasisTest, KnotStepsCountTheDistinctValuesUpToAKnot)
{
    // The breakpoint index of a knot index: the distinct knot values passed
    // from the start of the valid interval, counted by hand. A run of equal
    // knots is one breakpoint below zero as above it.
    struct Case {
        const char *what;
        std::vector<float> knots;
        int index, from, steps;
    };
    const Case cases[] = {
        {"clamped, no repeats", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 5, 3, 2},
        {"a double interior knot", {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3}, 6, 3, 2},
        {"the start itself", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 3, 3, 0},
        {"negative knots with a double", {-1, -1, -1, -1, -0.5f, -0.5f, 0, 1, 1, 1, 1}, 6, 3,
         2},
        {"a domain around zero", {-2, -2, -2, -2, -1, 0, 1, 2, 2, 2, 2}, 6, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_NURBBasis b(c.knots.data(), int(c.knots.size()), 4, 1);
        int stop = c.index;
        EXPECT_EQ(b.countKnotSteps(stop, c.from, c.index), c.steps);
        EXPECT_EQ(stop, c.index);
    }
    // A knot index outside the vector has no breakpoint index.
    const float k[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    GB_NURBBasis b(k, 8, 4, 1);
    int outside = 8;
    EXPECT_EQ(b.countKnotSteps(outside, 3, 8), -1);
    const float br[3] = {0, 1, 2};
    GB_BezierBasis bz(br, 3, 4);
    int two = 2;
    EXPECT_EQ(bz.countKnotSteps(two, 0, 2), 2);
    int three = 3;
    EXPECT_EQ(bz.countKnotSteps(three, 0, 3), -1);
}

TEST(GB_BasisTest, BreakpointVertexRangesHoldTheFunctionsNonZeroThere)
{
    // The range of a breakpoint must be exactly the functions that do not
    // vanish on it, whatever the layout and multiplicities.
    struct Case {
        const char *what;
        std::vector<float> knots;
        int order;
        short clamped;
    } cases[] = {
        {"clamped cubic with a double knot", {0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3}, 4, 1},
        {"clamped quadratic", {0, 0, 0, 1, 2, 3, 3, 3}, 3, 1},
        {"free cubic", {0, 0, 1, 2, 3, 4, 5, 6, 7, 7}, 4, 0},
        {"free quintic with a triple knot", {0, 0, 1, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9, 10, 11, 11},
         5, 0},
        {"clamped linear", {0, 0, 1, 2, 3, 3}, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_NURBBasis b(c.knots.data(), int(c.knots.size()), c.order, c.clamped);
        std::vector<float> breaks;
        int nb = b.getBreakpoints(breaks);
        ASSERT_GE(nb, 2);
        for (int k = 0; k < nb; k++) {
            SCOPED_TRACE("breakpoint " + std::to_string(k));
            int first = -1, last = -1;
            b.getBreakpointVertexRange(k, first, last);
            std::vector<int> want, got;
            for (int i = 0; i < b.getNumBasisFunctions(); i++)
                if (std::fabs(b.evaluateOne(i, breaks[size_t(k)])) > 1e-6f)
                    want.push_back(i);
            for (int i = first; i <= last; i++)
                got.push_back(i);
            EXPECT_EQ(got, want);
        }
        int first = 7, last = 7;
        b.getBreakpointVertexRange(nb, first, last);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 0);
    }

    // A Bezier breakpoint is the first vertex of its segment.
    float br[] = {0, 1, 2, 4};
    GB_BezierBasis bez(br, 4, 4);
    int first, last;
    bez.getBreakpointVertexRange(2, first, last);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 6);
}

// The intervals of the valid interval of a wrapped free basis.
std::vector<float> domainIntervals(const GB_NURBBasis &b)
{
    int s, e;
    b.getValidInterval(s, e);
    std::vector<float> out;
    for (int i = s; i < e; i++)
        out.push_back(b.getKnot(i + 1) - b.getKnot(i));
    return out;
}

void expectKnots(const std::vector<float> &got, const std::vector<float> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1e-4) << "knot " << i;
}

TEST(GB_BasisTest, CyclingAWrappedBasisRotatesItsIntervals)
{
    // A wrapped free cubic of five vertices: 5 + 2*4 - 1 = 12 knots with
    // the intervals 1, 2, 1, 3, 1 repeating.
    std::vector<float> k = {-4, -4, -3, -2, 0, 1, 4, 5, 6, 8, 9, 9};
    GB_NURBBasis b(k.data(), int(k.size()), 4, 0);
    b.rebuildPeriodicTail();
    std::vector<float> start = b.knots();
    std::vector<float> j0 = domainIntervals(b);
    ASSERT_EQ(j0.size(), 5u);

    // One place up: the last interval comes in at the front.
    GB_NURBBasis up(b);
    EXPECT_EQ(up.cycle(1, 0), 1);
    std::vector<float> j1 = domainIntervals(up);
    std::vector<float> want = {j0[4], j0[0], j0[1], j0[2], j0[3]};
    expectKnots(j1, want);
    EXPECT_EQ(up.getLength(), 12);
    EXPECT_EQ(up.getEndInterpolation(), 0);
    // And back down again.
    EXPECT_EQ(up.cycle(-1, 0), 1);
    expectKnots(up.knots(), start);

    // Two places down equals three up, less one whole turn.
    GB_NURBBasis down(b), three(b);
    down.cycle(-2, 0);
    three.cycle(3, 0);
    expectKnots(domainIntervals(down), domainIntervals(three));

    // keepDomain keeps the first knot and the length.
    GB_NURBBasis kept(b);
    kept.cycle(2, 1);
    EXPECT_NEAR(kept.getKnot(0), start.front(), 1e-4);
    EXPECT_NEAR(kept.getKnot(11), start.back(), 1e-4);

    // Whole turns are taken at once: a huge amount is as cheap as its
    // remainder and shifts the knots by whole domain lengths.
    GB_NURBBasis huge(b), small(b);
    EXPECT_EQ(huge.cycle(1000000001, 1), 1);
    small.cycle(1, 1);
    expectKnots(huge.knots(), small.knots());

    // Orders below 3 and amount 0 leave the basis alone.
    GB_NURBBasis same(b);
    EXPECT_EQ(same.cycle(0, 0), 0);
    float lin[] = {0, 0, 1, 2, 3, 3};
    GB_NURBBasis linear(lin, 6, 2, 0);
    EXPECT_EQ(linear.cycle(1, 0), 0);
    expectKnots(linear.knots(), {0, 0, 1, 2, 3, 3});
}

TEST(GB_BasisTest, CyclingAClampedWrappedBasisMakesItFree)
{
    // A clamped wrapped cubic: n = v + p + 1.
    std::vector<float> k = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    GB_NURBBasis b(k.data(), int(k.size()), 4, 1);
    EXPECT_EQ(b.cycle(1, 0), 1);
    EXPECT_EQ(b.getEndInterpolation(), 0);
    EXPECT_EQ(b.getLength(), 12);
    // Nondecreasing, and back where it was after rotating down once.
    for (int i = 1; i < b.getLength(); i++)
        EXPECT_LE(b.getKnot(i - 1), b.getKnot(i) + 1e-6f);
    GB_NURBBasis back(b);
    back.cycle(-1, 0);
    GB_NURBBasis freed(k.data(), int(k.size()), 4, 1);
    freed.knots().resize(12, 3);
    freed.rebuildPeriodicTail();
    expectKnots(back.knots(), freed.knots());
}


// Merging without changing the other basis fits the other's knots exactly as
// merge does (mapped onto this range by the knot mapping, the ends copied,
// the end knots repeated by the other's end multiplicity), only on a copy.
// References worked by hand and with numpy float32: the mapping divides each
// knot by range / length (3 / (7 / 1) = 0x3edb6db7, where scaling by 1 / 7
// gives 0x3edb6db8); a free basis of end multiplicity 2 repeats its first
// and last mapped knots, so they enter the merge as double knots.
TEST(GB_BasisTest, MergingMappedFitsACopyAsMergeDoes)
{
    struct Case {
        const char *what;
        std::vector<float> mine, other;
        short endInterp;
        std::vector<float> want;
    } cases[] = {
        {"clamped, an inner knot at 3 of 7",
         {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 3, 7, 7, 7, 7}, 1,
         {0, 0, 0, 0, 3.0f / 7.0f, 1, 1, 1, 1}},
        {"free, twice as long: the end knots doubled",
         {0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 4, 6, 8, 10, 12, 14}, 0,
         {0, 0, 1, 2, 3, 4, 5, 6, 7, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_NURBBasis mapped(c.mine.data(), int(c.mine.size()), 4, c.endInterp);
        GB_NURBBasis other(c.other.data(), int(c.other.size()), 4, c.endInterp);
        ASSERT_EQ(mapped.mergeMapped(other), 0);
        EXPECT_EQ(knotsOf(mapped), c.want);
        EXPECT_EQ(knotsOf(other), c.other);
        // merge itself gives the same knots (and fits the other).
        GB_NURBBasis merged(c.mine.data(), int(c.mine.size()), 4, c.endInterp);
        GB_NURBBasis changed(c.other.data(), int(c.other.size()), 4, c.endInterp);
        ASSERT_EQ(merged.merge(changed), 0);
        EXPECT_EQ(knotsOf(merged), c.want);
    }
    uint32_t bits;
    const float inner = 3.0f / 7.0f;
    std::memcpy(&bits, &inner, 4);
    EXPECT_EQ(bits, 0x3edb6db7u);
}

// Breakpoint edits of a Bezier basis, worked by hand from their rules on
// breakpoints 0 1 3 (order 4): appending adds the mean step (3 / 2); closing
// appends and then repeats the first interval; attaching appends the other's
// intervals after a unit gap (joined 0) or from the shared last breakpoint;
// reversing mirrors the intervals, a wrapped basis keeping its closing one
// last.
TEST(GB_BasisTest, BezierBreakpointEditsFollowTheirRules)
{
    const float br[3] = {0, 1, 3};
    static const float other[3] = {0, 2, 5};
    struct Case {
        const char *what;
        std::vector<float> start;
        int (*edit)(GB_BezierBasis &);
        int result;
        std::vector<float> want;
    } cases[] = {
        {"append", {0, 1, 3}, [](GB_BezierBasis &b) { return b.appendVertex(0); }, 2,
         {0, 1, 3, 4.5f}},
        {"append to one breakpoint", {2}, [](GB_BezierBasis &b) { return b.appendVertex(0); }, 0,
         {2, 2.1f}},
        {"remove the last", {0, 1, 3}, [](GB_BezierBasis &b) { return b.removeLastVertex(0); },
         2, {0, 1}},
        {"two breakpoints stay", {0, 1}, [](GB_BezierBasis &b) { return b.removeLastVertex(0); },
         2, {0, 1}},
        {"close", {0, 1, 3}, [](GB_BezierBasis &b) { b.close(); return 0; }, 0, {0, 1, 3, 4}},
        {"open", {0, 1, 3, 4}, [](GB_BezierBasis &b) { b.open(); return 0; }, 0, {0, 1, 3}},
        {"attach with a gap", {0, 1, 3},
         [](GB_BezierBasis &b) { return b.attach(GB_BezierBasis(other, 3, 4), 0, 0); }, 0,
         {0, 1, 3, 4, 6, 9}},
        {"attach joined", {0, 1, 3},
         [](GB_BezierBasis &b) { return b.attach(GB_BezierBasis(other, 3, 4), 1, 0); }, 0,
         {0, 1, 3, 5, 8}},
        {"attach another order", {0, 1, 3},
         [](GB_BezierBasis &b) { return b.attach(GB_BezierBasis(other, 3, 3), 0, 0); }, -1,
         {0, 1, 3}},
        {"attach a NURB basis", {0, 1, 3},
         [](GB_BezierBasis &b) { return b.attach(GB_NURBBasis(8, 4), 0, 0); }, -1, {0, 1, 3}},
        {"reverse open", {0, 1, 3, 4.5f}, [](GB_BezierBasis &b) { b.reverse(0); return 0; }, 0,
         {0, 1.5f, 3.5f, 4.5f}},
        {"reverse wrapped", {0, 1, 3, 4.5f}, [](GB_BezierBasis &b) { b.reverse(1); return 0; },
         0, {0, 2, 3, 4.5f}},
        {"reverse uniform", {0, 1, 2}, [](GB_BezierBasis &b) { b.reverse(0); return 0; }, 0,
         {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_BezierBasis b(c.start.data(), int(c.start.size()), 4);
        EXPECT_EQ(c.edit(b), c.result);
        ASSERT_EQ(b.getLength(), int(c.want.size()));
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_NEAR(b.getKnot(int(i)), c.want[i], 1e-6) << i;
    }

    // Multiplicities: -1 outside the breakpoints (beyond the tolerance),
    // else the index of the last breakpoint at or below u and how many from
    // there equal u.
    GB_BezierBasis m(br, 3, 4);
    struct Mult {
        float u;
        int result, index;
    } mults[] = {{-2e-5f, -1, -1}, {0, 1, 0}, {1.000005f, 1, 1}, {2, 0, 1}, {3, 1, 2},
                 {3.00002f, -1, -1}};
    for (const Mult &c : mults) {
        SCOPED_TRACE(c.u);
        int index = -1;
        EXPECT_EQ(m.getKnotMultiplicity(c.u, index), c.result);
        if (c.result >= 0) {
            EXPECT_EQ(index, c.index);
        }
    }
    EXPECT_FLOAT_EQ(m.getGreville(6), 3.0f);
    EXPECT_FLOAT_EQ(m.getGreville(2), 2.0f / 3.0f);
}

// A Bezier record's breakpoints: a value that does not pass the first is
// refused. So is one that does not pass the one before it, where a check
// against the first alone would take it: breakpoints strictly increase, and
// a segment of no or negative length holds no parameter for the segment
// search, so a curve read from it would jump to its end inside the domain.
TEST(GB_BasisTest, BezierRecordsRefuseBreakpointsThatDoNotIncrease)
{
    struct Case {
        const char *text;
        int nv, wrapped, ok;
    } cases[] = {
        {"basis 4 use 0 1 2", 7, 0, 1},
        {"basis 4 use 0 0 2", 7, 0, 0},
        {"basis 4 use 0 -1 2", 7, 0, 0},
        {"basis 4 use 0 2 1", 7, 0, 0},
        {"basis 4 use 0 1 1", 7, 0, 0},
        {"basis 4 use 0 2", 6, 1, 1},
        {"basis 4 use 0 0", 6, 1, 0},
        {"basis 2 use 0 1 3", 3, 0, 1},
        // The closing breakpoint a wrapped record makes must pass the one
        // before it too: 1e30 + 1 is 1e30 in floats (a segment of no
        // length), and 3e38 + (3e38 - -3e38) is infinite.
        {"basis 4 use 1e30", 3, 1, 0},
        {"basis 4 use 0 1 1e30", 9, 1, 0},
        {"basis 4 use -3e38 3e38", 6, 1, 0},
        {"basis 4 use 1e6 1e6", 6, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GB_BezierBasis b(0.0f, 1.0f, 2, 4);
        std::istringstream is(c.text);
        EXPECT_EQ(b.load(is, c.nv, c.wrapped, 0) == 0, bool(c.ok));
    }
}

// A wrapped record holds one breakpoint fewer than the basis, the closing
// interval repeating the first. With one segment the record holds only the
// first breakpoint and the first interval is the closing one itself: taken
// from a breakpoint not yet known, it left 5 0, a domain running backwards
// that no evaluation can use. It closes over a unit interval instead, as a
// record without breakpoints does (0 1). Two segments repeat the first
// interval as the rule says (worked by hand).
TEST(GB_BasisTest, WrappedBezierRecordOfOneSegmentClosesOverAUnitInterval)
{
    struct Case {
        const char *text;
        int order, nv, binary;
        std::vector<float> want;
    } cases[] = {
        {"basis 4 use 5", 4, 3, 0, {5, 6}},
        {"basis 2 use 5", 2, 1, 0, {5, 6}},
        {"basis 4", 4, 3, 0, {0, 1}},
        {"basis 4 use 5 7", 4, 6, 0, {5, 7, 9}},
        {"binary", 4, 3, 1, {-2, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        if (c.binary) {
            // Order 4, breakpoints follow, the first of them -2.
            text = std::string("\0\0\0\4\1", 5);
            const float first = -2;
            uint32_t x;
            std::memcpy(&x, &first, 4);
            for (int k = 3; k >= 0; k--)
                text += char((x >> (8 * k)) & 0xFF);
        }
        GB_BezierBasis b(0.0f, 1.0f, 2, c.order);
        std::istringstream is(text);
        ASSERT_EQ(b.load(is, c.nv, 1, c.binary), 0);
        EXPECT_EQ(knotsOf(b), c.want);
        EXPECT_EQ(b.validateKnots(0), 1);
    }
}

// Chord breakpoints go back onto the old range through the knot mapping
// (each chord parameter divided by range / length, then shifted to the old
// first breakpoint), the one every basis uses. Order 3, breakpoints 0 3 7,
// five points one apart: parameters 0, 0.5, 1; numpy float32 of the mapping
// with scale 1 / 7 gives 0, 0x405fffff (3.4999998) and 0x40dfffff
// (6.9999995), where multiplying by the range would give 3.5 and 7.
TEST(GB_BasisTest, BezierChordBreakpointsAreMappedByTheKnotMapping)
{
    const float br[3] = {0, 3, 7};
    GB_BezierBasis b(br, 3, 3);
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 5; i++)
        pts.push_back(UT_Vector4(float(i), 0, 0, 1));
    b.setChordKnots(pts);
    const uint32_t want[3] = {0u, 0x405fffffu, 0x40dfffffu};
    ASSERT_EQ(b.getLength(), 3);
    for (int i = 0; i < 3; i++) {
        uint32_t got;
        const float k = b.getKnot(i);
        std::memcpy(&got, &k, 4);
        EXPECT_EQ(got, want[i]) << i << ": " << k;
    }
}

} // namespace

// Knot edits and knot placement against a transcription of their rules
// (removing a vertex at either end or inside, opening, reversing, averaged
// and approximation knots of a free or clamped cubic), the expected vectors
// worked by that transcription (tests/geo/knot_edits_ref.py).
TEST(GB_BasisTest, KnotEditsAndPlacementMatchTheirRules)
{
    const float clamped[10] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    const float freeK[10] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 7};
    struct Removal {
        const char *what;
        const float *knots;
        short end;
        int index;
        std::vector<float> expect;
    } removals[] = {
        // The first vertex: the front run moves up onto k(p).
        {"clamped, first", clamped, 1, 0, {1, 1, 1, 1, 2, 3, 3, 3, 3}},
        // The last vertex: k(n-p-1) becomes the end of the domain; the
        // outermost knot keeps its value (it plays no part in evaluating
        // the domain).
        {"clamped, last", clamped, 1, 5, {0, 0, 0, 0, 1, 2, 2, 2, 3}},
        {"clamped, inside", clamped, 1, 3, {0, 0, 0, 0, 2, 3, 3, 3, 3}},
        {"free, first", freeK, 0, 0, {1, 1, 2, 3, 4, 5, 6, 7, 7}},
        {"free, inside", freeK, 0, 4, {0, 0, 1, 2, 3, 5, 6, 7, 7}},
    };
    for (const Removal &c : removals) {
        SCOPED_TRACE(c.what);
        GB_NURBBasis b(c.knots, 10, 4, c.end);
        EXPECT_EQ(b.removeVertex(c.index, 0), 9);
        EXPECT_EQ(knotsOf(b), c.expect);
    }
    GB_NURBBasis b(clamped, 10, 4, 1);
    EXPECT_EQ(b.removeVertex(6, 0), -1);

    const float openFree[12] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
    GB_NURBBasis of(openFree, 12, 4, 0);
    of.open();
    EXPECT_EQ(knotsOf(of), (std::vector<float>{0, 0, 1, 2, 3, 4, 5, 6, 7}));
    GB_NURBBasis small(freeK, 10, 4, 0); // n < 3p - 1: 2p knots
    small.open();
    EXPECT_EQ(knotsOf(small), (std::vector<float>{0, 0, 1, 2, 3, 4, 5, 6}));
    const float openClamped[11] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    GB_NURBBasis oc(openClamped, 11, 4, 1);
    oc.open();
    EXPECT_EQ(knotsOf(oc), (std::vector<float>{0, 0, 0, 0, 1, 2, 4, 4, 4, 4}));

    const float revClamped[10] = {0, 0, 0, 0, 1, 3, 6, 6, 6, 6};
    GB_NURBBasis rc(revClamped, 10, 4, 1);
    rc.reverse(0);
    EXPECT_EQ(knotsOf(rc), (std::vector<float>{0, 0, 0, 0, 3, 5, 6, 6, 6, 6}));
    const float revFree[10] = {0, 0, 1, 2, 4, 7, 8, 9, 10, 10};
    GB_NURBBasis rf(revFree, 10, 4, 0);
    rf.reverse(0);
    EXPECT_EQ(knotsOf(rf), (std::vector<float>{0, 0, 1, 2, 3, 6, 8, 9, 10, 10}));

    UT_VectorF t(0, 6);
    const float params[7] = {0, 0.1f, 0.3f, 0.6f, 0.7f, 0.85f, 1};
    for (int i = 0; i <= 6; i++)
        t(i) = params[i];
    struct Placed {
        const char *what;
        short end;
        int approximate;
        std::vector<float> expect;
    } placed[] = {
        {"averaged, free, open", 0, 0,
         {-0.6666667f, -0.6666667f, -0.3333333f, 0, 0.3333333f, 0.5333333f, 1, 1.4666667f,
          1.9333333f, 1.9333333f}},
        {"approximation", 1, 1, {0, 0, 0, 0, 0.3f, 0.7f, 1, 1, 1, 1}},
    };
    for (const Placed &c : placed) {
        SCOPED_TRACE(c.what);
        GB_NURBBasis k(0.0f, 1.0f, 10, 4, c.end);
        if (c.approximate)
            k.setApproximationKnots(t);
        else
            k.setKnotsByAveraging(t, 0);
        ASSERT_EQ(k.getLength(), int(c.expect.size()));
        for (int i = 0; i < k.getLength(); i++)
            EXPECT_NEAR(k.getKnot(i), c.expect[size_t(i)], 1e-6) << i;
    }
}

// Chord-length and centripetal parameters of five points, open and closed
// (the closing chord counted in the total), and the nudge that keeps two
// coincident end points from sharing a parameter; expected values from a
// transcription of the rules (tests/geo/knot_edits_ref.py).
TEST(GB_BasisTest, ChordParametersMatchTheirRules)
{
    struct Case {
        const char *what;
        float pts[5][3];
        int closed, root;
        std::vector<float> expect;
    } cases[] = {
        {"chord, open", {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 2}, {0, 2, 2}}, 0, 0,
         {0, 0.1666667f, 0.5f, 0.8333333f, 1}},
        {"chord, closed", {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 2}, {0, 2, 2}}, 1, 0,
         {0, 0.1132705f, 0.3398114f, 0.5663523f, 0.6796228f}},
        {"centripetal, open", {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 2}, {0, 2, 2}}, 0, 1,
         {0, 0.2071068f, 0.5f, 0.7928932f, 1}},
        {"coincident ends", {{0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4, 0}}, 0, 0,
         {0, 0.2142857f, 0.4285714f, 0.7142857f, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_MatrixF m(0, 4, 0, 2);
        for (int r = 0; r < 5; r++)
            for (int k = 0; k < 3; k++)
                m(r, k) = c.pts[r][k];
        UT_VectorF t(0, 4);
        EXPECT_EQ((c.root ? GBparamCentripetal : GBparamChordLength)(m, c.closed, t, 2), 1);
        for (int i = 0; i <= 4; i++)
            EXPECT_NEAR(t(i), c.expect[size_t(i)], 1e-6) << i;
    }
    UT_MatrixF same(0, 2, 0, 2);
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++)
            same(r, k) = 1;
    UT_VectorF t(0, 2);
    EXPECT_EQ(GBparamChordLength(same, 0, t, 2), 0); // falls back to uniform
    EXPECT_FLOAT_EQ(t(1), 0.5f);
}

// Attaching one cubic basis to another: with a unit gap between the two
// ranges (the other's intervals from its third knot on), or sharing the
// seam vertex (one knot fewer, so that the count fits the joined curve's
// vertices), and with the knots around the seam made uniform. Worked by
// hand from the attach rule. On a short joined pair the uniform run would
// reach into the end run of equal knots: it stops at the end of the
// editable range, so that the clamped end still interpolates its last
// vertex (the Part's run of p - 1 places past the seam would leave
// 1.5 ... 2 there and the curve would stop short of its end).
TEST(GB_BasisTest, AttachingKeepsTheEndsOfTheLayout)
{
    const float four[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const float eight[12] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5};
    const float third = 1.0f / 3.0f;
    struct Case {
        const char *what;
        const float *knots;
        int n, joined, blend, vertices;
        std::vector<float> expect;
    } cases[] = {
        {"gap", four, 8, 0, 0, 10, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3}},
        {"joined", four, 8, 1, 0, 7, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}},
        {"gap, blended", four, 8, 0, 1, 10,
         {0, 0, 0, 0, 1, 1 + third, 1 + 2 * third, 2, 2 + third, 2 + 2 * third, 3, 3, 3, 3}},
        {"joined, blended: the end run stays", four, 8, 1, 1, 7,
         {0, 0, 0, 0, 1, 1 + third, 1 + 2 * third, 2, 2, 2, 2}},
        {"long, joined, blended", eight, 12, 1, 1, 15,
         {0, 0, 0, 0, 1, 2, 3, 4, 5, 5 + 2 * third, 6 + third, 7, 7 + 2 * third, 8 + third, 9,
          10, 10, 10, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_NURBBasis a(c.knots, c.n, 4, 1), b(c.knots, c.n, 4, 1);
        EXPECT_EQ(a.attach(b, c.joined, c.blend), 0);
        ASSERT_EQ(a.getLength(), int(c.expect.size()));
        for (int i = 0; i < a.getLength(); i++)
            EXPECT_NEAR(a.getKnot(i), c.expect[size_t(i)], 1e-5) << i;
        EXPECT_TRUE(a.isValid(c.vertices, 0));
        // The end of the domain evaluates to the last vertex alone.
        float v[W];
        const int e = a.getLength() - 4;
        a.evaluate(a.getKnot(e), v, 0, -1);
        EXPECT_NEAR(v[3], 1.0f, 1e-5);
    }
    GB_NURBBasis clamped(four, 8, 4, 1), freeB(0.0f, 1.0f, 8, 4, 0), cubicQuad(four, 8, 3, 1);
    EXPECT_EQ(clamped.attach(cubicQuad, 0, 0), -1);
    EXPECT_EQ(clamped.attach(freeB, 0, 0), 0);
    EXPECT_FALSE(clamped.getEndInterpolation());
}

// One basis means one order and the same knots within 1e-5 each: knots
// that are only proportional, or one NaN knot, make another basis.
TEST(GB_BasisTest, EqualBasesShareOrderAndKnots)
{
    const std::vector<float> k = {0, 0, 0, 0.25f, 0.5f, 1, 1, 1};
    const GB_NURBBasis a(k.data(), int(k.size()), 3, 0);
    struct Case {
        const char *what;
        std::vector<float> knots;
        int order;
        int equal;
    } cases[] = {
        {"the same", k, 3, 1},
        {"a knot 5e-6 off", {0, 0, 0, 0.250005f, 0.5f, 1, 1, 1}, 3, 1},
        {"a knot 2e-5 off", {0, 0, 0, 0.25002f, 0.5f, 1, 1, 1}, 3, 0},
        {"twice the knots", {0, 0, 0, 0.5f, 1, 2, 2, 2}, 3, 0},
        {"another order", k, 4, 0},
        {"one knot fewer", {0, 0, 0, 0.25f, 0.5f, 1, 1}, 3, 0},
        {"a NaN knot", {0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0.5f, 1, 1, 1}, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const GB_NURBBasis b(c.knots.data(), int(c.knots.size()), c.order, 0);
        EXPECT_EQ(a.isEqual(b), c.equal);
        EXPECT_EQ(b.isEqual(a), c.equal);
    }
}

// The parameter helpers of the base and the uniform layouts, on a clamped
// cubic and a free cubic; every value worked by hand from the rules (valid
// interval k(p-1) .. k(n-p), knot tolerance 1e-5).
TEST(GB_BasisTest, DomainHelpersAndUniformLayouts)
{
    const float clampedK[10] = {0, 0, 0, 0, 1, 3, 6, 6, 6, 6};
    const float freeK[10] = {0, 0, 1, 2, 4, 7, 8, 9, 10, 10};
    const float evenK[10] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    const GB_NURBBasis c(clampedK, 10, 4, 1), f(freeK, 10, 4, 0), even(evenK, 10, 4, 1);

    // The widest interval of [start, end): the first wins a tie; an empty
    // range gives -1, a range of one index that index.
    EXPECT_EQ(c.findWidestSpan(3, 6), 5);
    EXPECT_EQ(even.findWidestSpan(3, 6), 3);
    EXPECT_EQ(c.findWidestSpan(3, 3), -1);
    EXPECT_EQ(c.findWidestSpan(4, 5), 4);

    // The free basis's valid interval is [k3, k6] = [2, 8], its whole
    // vector [0, 10].
    struct Map {
        const char *what;
        float in;
        int valid;
        float toDomain, toUnit;
    } maps[] = {
        {"a quarter", 0.25f, 1, 3.5f, 0},
        {"a quarter of the whole vector", 0.25f, 0, 2.5f, 0.025f},
        {"past the end, clamped", 2, 1, 8, 0},
        {"below the start, clamped", -1, 0, 0, 0},
        {"the middle of the domain", 0.5f, 1, 5, 0},
    };
    for (const Map &m : maps) {
        SCOPED_TRACE(m.what);
        EXPECT_NEAR(f.unitToDomain(m.in, m.valid), m.toDomain, 1e-6);
        // The inverse clamps the parameter into the interval first.
        EXPECT_NEAR(f.domainToUnit(m.in, m.valid), m.toUnit, 1e-6);
    }
    EXPECT_NEAR(f.domainToUnit(12, 0), 1, 1e-6);
    EXPECT_NEAR(f.domainToUnit(5, 1), 0.5f, 1e-6);
    EXPECT_EQ(GB_NURBBasis(8, 4).domainToUnit(0.5f, 1), 0); // no length

    struct InRange {
        float u;
        int found, index;
    } inRange[] = {{4.5f, 1, 4}, {4 - 5e-6f, 1, 4}, {8.000005f, 1, 6}, {1, 0, -7}, {9, 0, -7}};
    for (const InRange &r : inRange) {
        SCOPED_TRACE(r.u);
        int index = -7;
        EXPECT_EQ(f.findSpanInRange(r.u, index, 3, 6), r.found);
        EXPECT_EQ(index, r.index);
    }

    // Proportional: the intervals of 1 .. n-3 are one multiple of the
    // other's; a zero interval of the other must be zero here.
    const float doubled[10] = {0, 0, 2, 4, 8, 14, 16, 18, 20, 20};
    const float bent[10] = {0, 0, 2, 4, 8, 14, 16, 19, 20, 20};
    const float gap[10] = {0, 0, 0, 1, 3, 6, 7, 8, 9, 9};
    EXPECT_EQ(f.isProportional(GB_NURBBasis(doubled, 10, 4, 0)), 1);
    EXPECT_EQ(f.isProportional(GB_NURBBasis(bent, 10, 4, 0)), 0);
    EXPECT_EQ(f.isProportional(GB_NURBBasis(gap, 10, 4, 0)), 0);
    EXPECT_EQ(f.isProportional(GB_NURBBasis(doubled, 10, 3, 0)), 0);

    // Breakpoints placed at the ends and inside a clamped cubic.
    GB_NURBBasis ends(clampedK, 10, 4, 1);
    UT_VectorF b(0, 3);
    const float bp[4] = {0, 1, 2.5f, 4};
    for (int i = 0; i < 4; i++)
        b(i) = bp[i];
    ends.setEndKnots(b);
    EXPECT_EQ(knotsOf(ends), (std::vector<float>{0, 0, 0, 0, 1, 2.5f, 4, 4, 4, 4}));

    // Uniform knots over the editable range (free 2 .. n-2, clamped
    // p .. n-p), the knots after it repeating its last; uniformity is
    // tested over that range.
    struct Uniform {
        const char *what;
        const float *knots;
        short end;
        std::vector<float> expect;
    } uniform[] = {
        {"free", freeK, 0, {1, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 4.5f}},
        {"clamped", clampedK, 1, {1, 1, 1, 1, 1.5f, 2, 2.5f, 2.5f, 2.5f, 2.5f}},
    };
    for (const Uniform &u : uniform) {
        SCOPED_TRACE(u.what);
        GB_NURBBasis k(u.knots, 10, 4, u.end);
        EXPECT_EQ(k.isUniform(), 0);
        k.setUniformKnots(1, 0.5f);
        EXPECT_EQ(knotsOf(k), u.expect);
        EXPECT_EQ(k.isUniform(), 1);
    }
}
