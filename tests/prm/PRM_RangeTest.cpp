/*
 * Checks that a parameter range reports the bounds and flags it was built with, and that a bound
 * without flags counts as unlimited.
 */
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

TEST(PRM_RangeTest, BoundsAndFlags)
{
    // With flags 0 the given 5 and 7 are ignored, and the bounds read as minus and plus infinity.
    PRM_Range none(0, 5.0f, 0, 7.0f);
    EXPECT_EQ(none.getMin(), -HUGE_VAL);
    EXPECT_EQ(none.getMax(), HUGE_VAL);
    EXPECT_EQ(none.isMinRestricted() + none.hasMinUI(), 0);

    // Constructor order is (min flags, min, max flags, max).
    PRM_Range r(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, -1.5f, PRM_RANGE_UI,
                10.0f);
    EXPECT_EQ(r.getMin(), -1.5);
    EXPECT_EQ(r.getMax(), 10.0);
    EXPECT_EQ(r.isMinRestricted(), 1);
    EXPECT_EQ(r.hasMinUI(), 1);
    EXPECT_EQ(r.isMaxRestricted(), 0);
    EXPECT_EQ(r.hasMaxUI(), 1);
    EXPECT_EQ(r.getMinFlags(), 3);
    EXPECT_EQ(r.getMaxFlags(), 1);
}
