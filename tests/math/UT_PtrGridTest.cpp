#include "math/UT_PtrGrid.h"

#include "tests/support/KvTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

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

// Growing rows and columns together: the new rows take the new column
// count as their count too, since every row's count follows a column
// change; the old slots stay.
TEST(UT_PtrGridTest, MoreRowsAndColumnsAtOnce)
{
    UT_PtrGrid g;
    g.resize(2, 2);
    g(1, 1) = &g;
    g.resize(4, 3);
    ASSERT_EQ(g.rows(), 4u);
    ASSERT_EQ(g.columns(), 3u);
    for (unsigned i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.getRow(i)->count(), 3u);
        EXPECT_GE(g.getRow(i)->capacity(), 3u);
        for (unsigned j = 0; j < 3; j++)
            EXPECT_EQ(g(i, j), i == 1 && j == 1 ? static_cast<void *>(&g) : nullptr);
    }
}

// A size no pointer array can hold leaves the grid as it was. Without the
// check the column count was taken on while the rows kept no block (every
// slot write then went past it), and a row count that large appended rows
// without end.
TEST(UT_PtrGridTest, SizesBeyondAnyArrayLeaveTheGridAsItWas)
{
    const struct {
        unsigned rows, columns;
    } cases[] = {{2, 0x80000000u}, {0x80000000u, 3}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        UT_PtrGrid g;
        g.resize(2, 3);
        g(1, 2) = &g;
        g.resize(c.rows, c.columns);
        EXPECT_EQ(g.rows(), 2u);
        EXPECT_EQ(g.columns(), 3u);
        EXPECT_EQ(g.getRow(1)->count(), 3u);
        EXPECT_EQ(g(1, 2), static_cast<void *>(&g));
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define UT_PTRGRID_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define UT_PTRGRID_TEST_SANITIZED 1
#endif
#endif

// A size every array can hold whose row blocks the memory cannot give (the
// address space is held to a few megabytes more than the program uses, so
// a row of 2^27 slots, a gigabyte, cannot be had) leaves the grid as it
// was. Without the check the grid took on the columns while the rows kept
// the blocks they had or none at all, and every slot past them was written
// outside any block.
TEST(UT_PtrGridTest, RowBlocksThatCannotBeHadLeaveTheGridAsItWas)
{
#ifdef UT_PTRGRID_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers map their own memory beside the program's";
#else
    kvtest::inFreshProgram([] {
        UT_PtrGrid g;
        g.resize(2, 3);
        g(1, 2) = &g;
        UT_PtrGrid fresh;
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        ASSERT_GT(pages, 0);
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (64u << 20);
        struct rlimit limit = {room, room};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
        const unsigned wide = 1u << 27;
        const struct {
            const char *name;
            unsigned rows;
        } cases[] = {{"same rows, wider", 2}, {"more rows, wider", 4}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            g.resize(c.rows, wide);
            EXPECT_EQ(g.rows(), 2u);
            EXPECT_EQ(g.columns(), 3u);
            EXPECT_EQ(g.getRow(1)->count(), 3u);
            EXPECT_EQ(g(1, 2), static_cast<void *>(&g));
        }
        // A grid of no rows asks for wide ones: none is made.
        fresh.resize(3, wide);
        EXPECT_EQ(fresh.rows(), 0u);
        EXPECT_EQ(fresh.columns(), 0u);
    });
#endif
}
