#include "ch/CH_Expression.h"
#include "ch/CH_TensionSpline.h"
#include "expr/EXPR.h"
#include "tests/ch/ChTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------
// Tension spline

std::string
tableFile()
{
    return "tests/ch/data/ch_tension_spline.txt";
}

void
fillSpline(CH_TensionSpline &sp, const std::vector<double> &pts)
{
    // pts: id tension slopeSwitch startSlope endSlope x0 y0 x1 y1 ...
    sp.clear();
    sp.myTension = (float)pts[1];
    sp.mySlopeSwitch = (int)pts[2];
    sp.myStartSlope = (float)pts[3];
    sp.myEndSlope = (float)pts[4];
    for (size_t i = 5; i + 1 < pts.size(); i += 2)
        ASSERT_TRUE(sp.append((float)pts[i], (float)pts[i + 1]));
}

} // namespace

TEST(CH_TensionSplineTest, TwoPointsAreAStraightLine)
{
    CH_TensionSpline sp;
    EXPECT_EQ(sp.myTension, 1.0f);
    EXPECT_EQ(sp.myStartSlope, -2.0f);
    EXPECT_EQ(sp.myEndSlope, -1.0f);
    EXPECT_EQ(sp.mySlopeSwitch, 0);
    sp.append(0.0f, 0.0f);
    sp.append(1.0f, 2.0f);
    sp.fit();
    EXPECT_FLOAT_EQ(sp.evaluate(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(sp.evaluate(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(sp.evaluate(1.0f), 2.0f);
    EXPECT_FLOAT_EQ(sp.evaluate(0.25f), 0.5f);
}

TEST(CH_TensionSplineTest, MatchesDoublePrecisionReference)
{
    auto cases = kvtest::loadTaggedRecords(tableFile(), "pts");
    auto values = kvtest::loadTaggedRecords(tableFile(), "val");
    // Case 5 holds 500 points with one interval whose scaled tension is
    // far beyond the float range of exp().
    ASSERT_GE(cases.size(), 6u) << tableFile();
    ASSERT_FALSE(values.empty());
    std::map<int, std::vector<double>> byId;
    for (auto &c : cases)
        byId[(int)c[0]] = c;

    for (auto &v : values) {
        ASSERT_EQ(v.size(), 3u);
        CH_TensionSpline sp;
        fillSpline(sp, byId[(int)v[0]]);
        sp.fit();
        float got = sp.evaluate((float)v[1]);
        double want = v[2];
        // The hyperbolic terms are formed from exp() in float, which loses
        // digits as the scaled tension times the interval shrinks.
        double tol = sp.myTension < 0.5f ? 2e-3 : 2e-4;
        EXPECT_NEAR(got, want, tol * std::max(1.0, std::fabs(want)))
            << "case " << v[0] << " at x = " << v[1];
    }
}

TEST(CH_TensionSplineTest, PassesThroughItsPoints)
{
    auto cases = kvtest::loadTaggedRecords(tableFile(), "pts");
    ASSERT_FALSE(cases.empty());
    for (auto &c : cases) {
        CH_TensionSpline sp;
        fillSpline(sp, c);
        sp.fit();
        for (int i = 0; i < sp.myCount; ++i)
            EXPECT_NEAR(sp.evaluate(sp.myPoints[i].x), sp.myPoints[i].y,
                        1e-4f * std::max(1.0f, std::fabs(sp.myPoints[i].y)))
                << "case " << c[0] << " point " << i;
    }
}

// With little tension the curve approaches the cubic spline with the same
// end slopes.
TEST(CH_TensionSplineTest, LowTensionApproachesCubicSpline)
{
    auto cases = kvtest::loadTaggedRecords(tableFile(), "pts");
    auto cubic = kvtest::loadTaggedRecords(tableFile(), "cub");
    ASSERT_FALSE(cubic.empty());
    std::map<int, std::vector<double>> byId;
    for (auto &c : cases)
        byId[(int)c[0]] = c;
    for (auto &v : cubic) {
        CH_TensionSpline sp;
        fillSpline(sp, byId[(int)v[0]]);
        sp.fit();
        EXPECT_NEAR(sp.evaluate((float)v[1]), v[2], 5e-3) << "x = " << v[1];
    }
}

TEST(CH_TensionSplineTest, DegenerateInputsStayFinite)
{
    CH_TensionSpline sp;
    // No points, one point.
    sp.fit();
    EXPECT_EQ(sp.evaluate(3.0f), 0.0f);
    sp.append(2.0f, 7.0f);
    sp.fit();
    EXPECT_EQ(sp.evaluate(3.0f), 7.0f);

    // Coincident x values: zero divisors count as one.
    sp.clear();
    sp.append(0.0f, 0.0f);
    sp.append(1.0f, 1.0f);
    sp.append(1.0f, 2.0f);
    sp.append(2.0f, 0.0f);
    sp.fit();
    for (float x = -0.5f; x <= 2.5f; x += 0.125f)
        EXPECT_TRUE(std::isfinite(sp.evaluate(x))) << x;

}

TEST(CH_TensionSplineTest, HoldsAtMostFiveHundredPoints)
{
    CH_TensionSpline sp;
    int appended = 0;
    for (int i = 0; i < 600; ++i)
        appended += sp.append((float)i, (float)(i & 1));
    EXPECT_EQ(appended, CH_SPLINE_MAX_POINTS);
    EXPECT_EQ(sp.myCount, CH_SPLINE_MAX_POINTS);
    // A count set beyond the array by hand is clamped, not read past.
    sp.myCount = 100000;
    sp.fit();
    EXPECT_EQ(sp.myCount, CH_SPLINE_MAX_POINTS);
    EXPECT_NEAR(sp.evaluate(499.0f), 1.0f, 1e-3f);
}
