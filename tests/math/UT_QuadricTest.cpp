#include <gtest/gtest.h>

#include "math/UT_Quadric.h"

TEST(UT_QuadricTest, SumsSquaredPlaneDistances)
{
    UT_Quadric q;
    q.setFromPlane(0, 0, 1, -2);
    const float origin[3] = {0, 0, 0}, onPlane[3] = {5, 7, 2};
    EXPECT_DOUBLE_EQ(q.evaluatePoint(origin), 4);
    EXPECT_DOUBLE_EQ(q.evaluatePoint(onPlane), 0);

    q.addPlane(1, 0, 0, 0);
    const float p[3] = {3, 0, 0};
    EXPECT_DOUBLE_EQ(q.evaluatePoint(p), 13);

    // A plane not along an axis: (x + y)/√2 = 1 as (a, b, c, d).
    const float s = 0.70710678f;
    const float plane[4] = {s, s, 0, -1};
    UT_Quadric r;
    r.setFromPlane(plane);
    const float pts[][3] = {{0, 0, 0}, {1, 1, 5}, {-2, 3, 1}};
    for (const auto &pt : pts)
    {
        double d = double(s) * pt[0] + double(s) * pt[1] - 1.0;
        EXPECT_NEAR(r.evaluatePoint(pt), d * d, 1e-6);
    }

    // The general form with a weight other than 1.
    const float v[4] = {2, 2, 0, 2};
    double d = double(s) * 2 + double(s) * 2 - 2;
    EXPECT_NEAR(r.evaluate(v), d * d, 1e-6);

    // setFromPlane replaces what was accumulated.
    q.setFromPlane(0, 1, 0, 0);
    EXPECT_DOUBLE_EQ(q.evaluatePoint(p), 0);
}
