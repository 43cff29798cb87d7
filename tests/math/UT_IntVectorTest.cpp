/*
 * Checks that UT_IntVector keeps its elements when rebase moves indices 1..4 to 0..3, and that an
 * inverted range is empty and accepts zero().
 */
#include "math/UT_IntVector.h"
#include "math/UT_VectorF.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(UT_IntVectorTest, RangeZeroAndRebase)
{
    UT_IntVector v(1, 4);
    EXPECT_EQ(v.length(), 4);
    for (int i = 1; i <= 4; i++)
        v(i) = i * 10;
    v.rebase(0);
    EXPECT_EQ(v.getLow(), 0);
    EXPECT_EQ(v.getHigh(), 3);
    EXPECT_EQ(v(0), 10);
    EXPECT_EQ(v(3), 40);
    v.zero();
    EXPECT_EQ(v(2), 0);

    UT_IntVector e(5, 1);
    EXPECT_EQ(e.length(), 0);
    e.zero();
}
