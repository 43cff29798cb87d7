// The QZ solver runs inside cooks: a solve makes its work storage once, so
// its heap calls do not grow with the number of QZ steps it takes.
#include "math/UT_QZ.h"

#include "math/UT_MatrixF.h"

#include <gtest/gtest.h>

#include "tests/support/KvAllocCounter.h"

namespace {

// Heap calls of one UTqz on an n×n pencil of fixed pseudo-random entries
// (general pencils: every one needs QZ steps, more of them as n grows).
long allocationsOfSolve(int n)
{
    UT_MatrixF a(1, n, 1, n), b(1, n, 1, n);
    unsigned s = 12345u + unsigned(n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            s = s * 1664525u + 1013904223u;
            a(i, j) = float(s >> 8) / float(1 << 24) - 0.5f;
            s = s * 1664525u + 1013904223u;
            b(i, j) = float(s >> 8) / float(1 << 24) - 0.5f;
        }
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    int r = UTqz(a, b, 1e-7f, 30);
    kvtest::allocationCounting = false;
    EXPECT_EQ(r, 0) << n;
    return kvtest::allocationCount;
}

TEST(UT_QZAllocTest, HeapCallsDoNotGrowWithTheSteps)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "allocations are not counted under the sanitizers";
#endif
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    // A 3×3 pencil takes a handful of steps, a 16×16 one dozens; each step
    // used to make its own two work vectors.
    long small = allocationsOfSolve(3);
    for (int n : {6, 10, 16}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(allocationsOfSolve(n), small);
    }
}

} // namespace
