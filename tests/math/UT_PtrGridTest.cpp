#include "math/UT_PtrGrid.h"

#include <gtest/gtest.h>

TEST(UT_PtrGridTest, ResizeKeepsSlots)
{
    UT_PtrGrid g;
    g.resize(3, 4);
    ASSERT_EQ(g.rows(), 3u);
    ASSERT_EQ(g.columns(), 4u);
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_EQ(g.getRow(i)->count(), 4u);
        for (unsigned j = 0; j < 4; j++) {
            EXPECT_EQ(g(i, j), nullptr);
            g(i, j) = reinterpret_cast<void *>(uintptr_t(10 * i + j + 1));
        }
    }

    // More rows: the old slots stay, new rows are null with count 0.
    g.resize(5, 4);
    ASSERT_EQ(g.rows(), 5u);
    for (unsigned i = 0; i < 3; i++)
        for (unsigned j = 0; j < 4; j++)
            EXPECT_EQ(g(i, j), reinterpret_cast<void *>(uintptr_t(10 * i + j + 1)));
    for (unsigned i = 3; i < 5; i++) {
        EXPECT_EQ(g.getRow(i)->count(), 0u);
        EXPECT_GE(g.getRow(i)->capacity(), 4u);
        for (unsigned j = 0; j < 4; j++)
            EXPECT_EQ(g.getRow(i)->data()[j], nullptr);
    }

    // Back to 3 rows, then more columns.
    g.resize(3, 4);
    g.resize(3, 6);
    ASSERT_EQ(g.columns(), 6u);
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_EQ(g.getRow(i)->count(), 6u);
        for (unsigned j = 0; j < 4; j++)
            EXPECT_EQ(g(i, j), reinterpret_cast<void *>(uintptr_t(10 * i + j + 1)));
        EXPECT_EQ(g(i, 4), nullptr);
        EXPECT_EQ(g(i, 5), nullptr);
    }

    // Fewer columns cut the rows.
    g.resize(2, 2);
    EXPECT_EQ(g.rows(), 2u);
    EXPECT_EQ(g.getRow(1)->count(), 2u);
    EXPECT_EQ(g(1, 1), reinterpret_cast<void *>(uintptr_t(12)));

    g.resize(0, 7);
    EXPECT_EQ(g.rows(), 0u);
    EXPECT_EQ(g.columns(), 0u);
}
