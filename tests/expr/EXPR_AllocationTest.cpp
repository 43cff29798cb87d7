// Evaluating a compiled expression takes its cells and instructions from
// free lists: once warm, it allocates nothing. The program counts heap
// calls by replacing malloc and friends with forwarders to the C library's
// own allocator.
#include "tests/expr/ExprTestFixture.h"
#include "tests/support/KvAllocCounter.h"

#include <cstddef>

namespace {
// References rather than copies, so a write here reaches the counter's own flag and count.
// Volatile keeps the compiler from dropping or merging the writes that bracket the measured calls.
volatile bool &theCounting = kvtest::allocationCounting;
volatile long &theAllocations = kvtest::allocationCount;
} // namespace

namespace {

class EXPR_AllocationTest : public ExprTestFixture {
protected:
    void SetUp() override
    {
#ifdef KV_NO_MALLOC_COUNT
        // Returns from SetUp at once, before the base set-up, and googletest then does not run the
        // test body.
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
#endif
        ExprTestFixture::SetUp();
    }
};

TEST_F(EXPR_AllocationTest, CounterSeesHeapCalls)
{
    theAllocations = 0;
    theCounting = true;
    // The volatile pointer keeps the compiler from removing an otherwise unused malloc and free
    // pair. One call here and one in EXPRstrdup make the 2 expected below.
    void *volatile p = malloc(16);
    char *s = EXPRstrdup("x");
    theCounting = false;
    free(p);
    free(s);
    EXPECT_EQ(theAllocations, 2);
}

TEST_F(EXPR_AllocationTest, WarmEvaluationAllocatesNothing)
{
    const char *sources[] = {
        "sin(3 * 2.5) + abs(-4) * 2 - (1 < 2) + max(1, 2) ^ 2 % 3",
        "fit(0.25, 0, 1, 10, 20) * -(2 + 3) / 7 != 0 || !1 && 1",
        "strlen('abc') + strcmp(abc, 'abd')",
    };
    for (const char *source : sources) {
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, source);
        EXPRclearError();
        // Uncounted rounds that fill the free lists, so the counted loop measures only reuse.
        for (int i = 0; i < 3; i++)
            EXPRevalFloat(expr);
        ASSERT_EQ(EXPRerrorNumber, 0) << source;
        ASSERT_NE(expr->program, nullptr);
        // Shows that the loop really produced values: a null adds nothing and a non-float adds 1,
        // so 1000 null results would leave 0 and fail.
        float sum = 0;
        theAllocations = 0;
        theCounting = true;
        for (int i = 0; i < 1000; i++) {
            EXPR_Value *value = EXPRevaluate(expr);
            if (value)
                sum += EXPRtypeId(value) == EXPR_TYPE_FLOAT ? value->data.f
                                                            : 1.0f;
            // Gives the result back each round for the next to reuse; kept values would drain the
            // free lists and force new allocations.
            EXPRfreeTemporary(value);
        }
        theCounting = false;
        EXPECT_EQ(theAllocations, 0) << source;
        EXPECT_EQ(EXPRerrorNumber, 0) << source;
        EXPECT_NE(sum, 0.0f);
        EXPRfreeExpression(expr);
    }
}

TEST_F(EXPR_AllocationTest, WarmFloatEntryPointAllocatesNothing)
{
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "cos(45) * sqrt(16) + floor(-1.5) + rand(3)");
    EXPRclearError();
    // This single call is the whole warm-up and also sets the value that each later round must
    // match exactly, rand(3) included.
    float first = EXPRevalFloat(expr);
    theAllocations = 0;
    theCounting = true;
    // A passing EXPECT_EQ builds no message, so it can run while counting is on.
    for (int i = 0; i < 1000; i++)
        EXPECT_EQ(EXPRevalFloat(expr), first);
    theCounting = false;
    EXPECT_EQ(theAllocations, 0);
    EXPRfreeExpression(expr);
}

} // namespace
