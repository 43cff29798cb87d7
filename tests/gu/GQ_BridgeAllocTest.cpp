// Splitting a bridged face takes memory in proportion to the face, never to
// the detail around it: a detail of many faces with holes among many other
// points would otherwise make and clear a table of every point per face.
#include "gu/poly/GQ_Detail.h"

#include <gtest/gtest.h>

#include <vector>

#include "GQ_TestMeshes.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvAllocCounter.h"

using namespace gqtest;

namespace {

TEST(GQ_BridgeAllocTest, SplitFollowsTheFaceNotThePointCount)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    GU_Detail d;
    // The square with a bridged square hole.
    auto p = addPoints(d, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                           {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
    poly(d, p, {0, 1, 2, 3, 0, 4, 7, 6, 5, 4});
    // Half a million points on no face.
    const int loose = 500000;
    for (int i = 0; i < loose; i++)
        d.appendPoint()->setPos(UT_Vector4(10.0f + float(i), 0, 0, 1));
    GQ_Detail gq(&d, nullptr, 1e-6f);
    ASSERT_EQ(gq.faceCount(), 1);
    kvtest::allocationLargest = 0;
    kvtest::allocationCounting = true;
    gq.splitBridges(0);
    kvtest::allocationCounting = false;
    EXPECT_EQ(d.numPrimitives(), 2u);
    // A face of ten sides asks for a few hundred bytes at a time.
    EXPECT_LT(kvtest::allocationLargest, 4096ul);
}

} // namespace
