/*
 * Checks four-component arithmetic, normalizing and the homogeneous divide on small values worked
 * out by hand.
 */
#include "math/UT_Vector2.h"
#include "math/UT_Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

TEST(UT_Vector4Test, ArithmeticAndNormalize)
{
    UT_Vector4 a(1, 2, 3, 4), b(4, 3, 2, 1);
    EXPECT_DOUBLE_EQ(dot(a, b), 4 + 6 + 6 + 4);
    EXPECT_EQ(a + b, UT_Vector4(5, 5, 5, 5));
    EXPECT_EQ(a - b, UT_Vector4(-3, -1, 1, 3));
    UT_Vector4 c = a;
    c *= 2;
    EXPECT_EQ(c, UT_Vector4(2, 4, 6, 8));

    UT_Vector4 n(2, 0, 0, 2);
    // The result is the length before scaling, sqrt(4 + 0 + 0 + 4), so w counts too.
    EXPECT_NEAR(n.normalize(), std::sqrt(8.0), 1e-12);
    EXPECT_FLOAT_EQ(n.x(), float(1 / std::sqrt(2.0)));
    EXPECT_FLOAT_EQ(n.w(), float(1 / std::sqrt(2.0)));
    UT_Vector4 z(0, 0, 0, 0);
    EXPECT_EQ(z.normalize(), 0);
    EXPECT_EQ(z, UT_Vector4(0, 0, 0, 0));

    UT_Vector4 h(2, 4, 6, 2);
    // Divides x, y and z by w but keeps w at 2, so homogenize() can multiply them back.
    h.dehomogenize();
    EXPECT_EQ(h, UT_Vector4(1, 2, 3, 2));
    h.homogenize();
    EXPECT_EQ(h, UT_Vector4(2, 4, 6, 2));
}
