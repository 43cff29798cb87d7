#include <gtest/gtest.h>

#include "kin/KIN_Chain.h"

TEST(KIN_ChainTest, Empty)
{
    KIN_Chain c;
    UT_Vector3 e(1, 1, 1);
    c.getEndPosition(e);
    EXPECT_EQ(e[0], 0);
}
