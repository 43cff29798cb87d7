// What a node's saved entry costs to read: an archive's header claims the
// entry's size, and a synth writes the header. Reading a claim of a
// gigabyte from a few bytes allocates about the bytes that are there.
#include <sstream>
#include <string>

#include "chop/CHOP_Count.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvAllocCounter.h"

namespace {

class CHOP_NodeAllocTest : public kvtest::ChopOpFixture {
};

TEST_F(CHOP_NodeAllocTest, AnEntrysClaimedSizeCostsOnlyItsBytes)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#else
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    run("opadd count c");
    auto *c = dynamic_cast<CHOP_Count *>(node("c"));
    ASSERT_NE(c, nullptr);
    const std::string body = "65537 1 3 2 0 0 1 1 0 0 0 0 0 30 a 0.5 7 1 4";
    const long long claims[] = {(long long)body.size(), 1LL << 30,
                                (1LL << 31) - 1, -1};
    for (long long claim : claims) {
        SCOPED_TRACE(claim);
        std::istringstream is(body);
        kvtest::allocationLargest = 0;
        kvtest::allocationCounting = true;
        c->loadEntry(is, 0, "tscount", claim, "");
        kvtest::allocationCounting = false;
        EXPECT_LT(kvtest::allocationLargest, 1ul << 20);
        // The entry read is the same whatever the claim past its end.
        ASSERT_EQ(c->getNumStates(), 1);
    }
#endif
}

} // namespace
