// The iso-surface operator's warm cooks, frame after frame, allocate
// nothing.
#include "gu/GU_Detail.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/sop/SopWarmAllocs.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_IsoAllocTest = soptest::SopFixture;

TEST_F(SOP_IsoAllocTest, WarmCooksAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    SOP_Node *n = make("iso");
    // The surface is the unit sphere. The 0*$T term adds zero at every time, yet makes the
    // expression refer to time while the shape stays the same.
    ASSERT_TRUE(sopgentest::setExpression(n, "func", 0, "$X*$X + $Y*$Y + $Z*$Z - 1 + 0*$T"));
    const long counted = soptest::warmCookAllocations(n, 8, [&](GU_Detail *d) {
        ASSERT_NE(d, nullptr) << errors(n);
        // With an empty surface, a zero count would say nothing about polygon building.
        ASSERT_GT(d->numPrimitives(), 0u);
    });
    EXPECT_EQ(counted, 0);
}

} // namespace
