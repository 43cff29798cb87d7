/*
 * Checks two-component arithmetic, products with a 2x2 matrix given as four scalars, projections,
 * and loading from text and binary streams. Expected values are small enough to work out by hand,
 * and the stream cases also pin what a short read leaves behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "math/UT_Vector2.h"
#include "math/UT_Vector4.h"

TEST(UT_Vector2Test, ArithmeticAndMatrixProducts)
{
    UT_Vector2 a(1, 2), b(3, -4);
    EXPECT_DOUBLE_EQ(dot(a, b), -5);
    a += b;
    EXPECT_EQ(a.x(), 4);
    EXPECT_EQ(a.y(), -2);
    UT_Vector2 s = a * 0.5f;
    EXPECT_EQ(s.x(), 2);
    EXPECT_EQ(s.y(), -1);

    // Row vector times [[m00, m01], [m10, m11]]: (x·m00 + y·m10,
    // x·m01 + y·m11). (1, 0) picks row 0.
    UT_Vector2 r(1, 0);
    r.multiply(1, 2, 3, 4);
    EXPECT_EQ(r.x(), 1);
    EXPECT_EQ(r.y(), 2);
    UT_Vector2 p = UTmultiply(UT_Vector2(5, 7), 1, 2, 3, 4);
    EXPECT_EQ(p.x(), 5 * 1 + 7 * 3);
    EXPECT_EQ(p.y(), 5 * 2 + 7 * 4);
    // Putting the matrix first does not turn this into a column product: both forms give (26, 38),
    // where a column product would give (19, 43).
    UT_Vector2 q = UTmultiply(1, 2, 3, 4, UT_Vector2(5, 7));
    EXPECT_EQ(q.x(), p.x());
    EXPECT_EQ(q.y(), p.y());
}

TEST(UT_Vector2Test, ProjectionsAndLoad)
{
    UT_Vector2 out;
    UT_Vector2(2, 0).projection(out, UT_Vector2(3, 5));
    EXPECT_FLOAT_EQ(out.x(), 3);
    EXPECT_FLOAT_EQ(out.y(), 0);

    // The direction need not be a unit vector: t = (4·2) / 4 = 2, so the point is (1, 1) + 2·(0,
    // 2) = (1, 5).
    UT_Vector2(3, 5).projectOnLine(out, UT_Vector2(1, 1), UT_Vector2(0, 2));
    EXPECT_FLOAT_EQ(out.x(), 1);
    EXPECT_FLOAT_EQ(out.y(), 5);

    UT_Vector2 v(9, 9);
    std::istringstream ascii("1.25 -3");
    EXPECT_TRUE(v.load(ascii, 0));
    EXPECT_EQ(v.x(), 1.25f);
    EXPECT_EQ(v.y(), -3);

    // Big-endian 2.0 and -0.5.
    const char bytes[] = {0x40, 0, 0, 0, char(0xbf), 0, 0, 0};
    std::istringstream bin(std::string(bytes, sizeof(bytes)));
    EXPECT_TRUE(v.load(bin, 1));
    EXPECT_EQ(v.x(), 2);
    EXPECT_EQ(v.y(), -0.5f);
    // Six bytes: x is read, y stays, the stream fails.
    UT_Vector2 t(7, 8);
    std::istringstream shortBin(std::string(bytes, 6));
    EXPECT_FALSE(t.load(shortBin, 1));
    EXPECT_EQ(t.x(), 2);
    EXPECT_EQ(t.y(), 8);
}
