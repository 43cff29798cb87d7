// Evaluating an animated parameter through its list, once warm, allocates
// nothing. The program counts heap calls by replacing malloc and friends
// with forwarders to the C library's own allocator.
#include "tests/prm/PrmTestFixture.h"

#include <cstddef>

#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvAllocCounter.h"

namespace {
// The references are volatile, so the writes that switch counting on and off are not optimized
// away around the measured calls.
volatile bool &theCounting = kvtest::allocationCounting;
volatile long &theAllocations = kvtest::allocationCount;
} // namespace

namespace {

PRM_Name theTName("t", "Translate");
PRM_Template theTemplates[] = {
    PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 3, &theTName),
    PRM_Template()};

class PRM_ParmListAllocationTest : public PrmTestFixture {
public:
    void SetUp() override
    {
#ifdef KV_NO_MALLOC_COUNT
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
#endif
        PrmTestFixture::SetUp();
    }
};

// Proves that the counter sees a heap call; without this, the zero expected by the next test would
// mean nothing.
TEST_F(PRM_ParmListAllocationTest, CounterSeesHeapCalls)
{
    theAllocations = 0;
    theCounting = true;
    // The volatile pointer keeps the compiler from dropping the unused malloc and free pair, which
    // would leave the count at 0.
    void *volatile p = malloc(16);
    theCounting = false;
    free(p);
    EXPECT_EQ(1, theAllocations);
}

TEST_F(PRM_ParmListAllocationTest, AnimatedEvaluationAllocatesNothing)
{
    PRM_ParmList list(theTemplates, myCollection);
    PRM_Parm *t = list.getParm("t");
    // The components cover three cases: an expression on 0, the constant 3 on 1, and on 2 a
    // channel given values at times 0 and 5.
    t->addChannel(0, "$F * 2 + sin($T * 90)");
    t->setFloat(0, 3.0f, 0, 1, 0);
    t->addChannel(2, nullptr);
    t->setFloat(0.0f, 1.0f, 0, 2, 1);
    t->setFloat(5.0f, 4.0f, 0, 2, 1);
    float sum = 0;
    // Warms up with times 0 to 4.9 on the three components, so that set-up done on first use falls
    // outside the count.
    for (int k = 0; k < 50; ++k) {
        float v[3];
        for (int c = 0; c < 3; ++c)
            t->evalFloat(k * 0.1f, v[c], c);
        sum += v[0] + v[1] + v[2];
    }
    theAllocations = 0;
    theCounting = true;
    for (int k = 0; k < 2000; ++k) {
        float v = 0;
        for (int c = 0; c < 3; ++c) {
            t->evalFloat((float)(k % 500) * 0.01f, v, c);
            sum += v;
        }
    }
    theCounting = false;
    EXPECT_EQ(0, theAllocations);
    EXPECT_GT(sum, 0.0f);
    float v = 0;
    t->evalFloat(0.5f, v, 0);
    // At time 0.5 the test expects $F to be 31, and $T * 90 is 45 degrees, so the sum is 62 +
    // 0.7071.
    EXPECT_NEAR(31.0f * 2.0f + 0.70710678f, v, 1e-4f);  // sin in degrees
}

} // namespace
