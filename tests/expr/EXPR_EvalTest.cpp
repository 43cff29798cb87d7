// The evaluator: recursion limit, recompilation after failures, the error
// number protocol, string expansion on every evaluation, dependency flags,
// per-call-site caches, the value stack and the typed entry points.
#include "tests/expr/ExprTestFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class EXPR_EvalTest : public ExprTestFixture {};

// ---------------------------------------------------------------------
// Test-only functions.

int theCalls = 0;

void
recurseHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    theCalls++;
    result->data.f = EXPRevalFloat(EXPRgetCurrentExpression()) + 1.0f;
}

void
replaceSourceHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    theCalls++;
    EXPRsetSource(EXPRgetCurrentExpression(), "5");
    result->data.f = 3.0f;
}

void *theSeenCache = nullptr;
int theCachesMade = 0;
int theCachesFreed = 0;
int theCacheData[16];

void *
makeCache()
{
    return &theCacheData[theCachesMade++ % 16];
}

void
freeCache(void *data)
{
    EXPECT_GE((int *)data, theCacheData);
    EXPECT_LT((int *)data, theCacheData + 16);
    theCachesFreed++;
}

void
cacheHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    theSeenCache = EXPRgetCallCache();
    result->data.f = args[0]->data.f;
}

void
timeHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    result->data.f = 2.0f;
}

void
sumHandler(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args)
{
    float sum = 0;
    for (int i = 0; i < self->argCount; i++)
        sum += args[i]->data.f;
    result->data.f = sum;
}

int theFloatArgs[64];

// A chain of distinct expressions, each calling the next one's value plus
// one, as a parameter reading the channel of another node that reads a
// third's; the last is the number 1.
std::vector<EXPR_Expression *> theChain;
size_t theChainAt = 0;

void
nextHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    theCalls++;
    const size_t at = ++theChainAt;
    result->data.f =
        at < theChain.size() ? EXPRevalFloat(theChain[at]) + 1.0f : 0.0f;
}

EXPR_Function theRecurse(0, "zz_recurse", 0, EXPR_TYPE_FLOAT, nullptr,
                         recurseHandler);
EXPR_Function theReplace(0, "zz_replace", 0, EXPR_TYPE_FLOAT, nullptr,
                         replaceSourceHandler);
EXPR_Function theCached(0, "zz_cached", 1, EXPR_TYPE_FLOAT, theFloatArgs,
                        cacheHandler);
EXPR_Function theTimed(EXPR_FLAG_TIME, "zz_timed", 0, EXPR_TYPE_FLOAT,
                       nullptr, timeHandler);
EXPR_Function theSum64(0, "zz_sum64", 64, EXPR_TYPE_FLOAT, theFloatArgs,
                       sumHandler);
EXPR_Function theNext(0, "zz_next", 0, EXPR_TYPE_FLOAT, nullptr,
                      nextHandler);

class EXPR_EvalFunctionsTest : public EXPR_EvalTest {
protected:
    static void SetUpTestSuite()
    {
        installStandardSets();
        EXPRaddFunction(&theRecurse);
        EXPRaddFunction(&theReplace);
        EXPRaddFunction(&theCached);
        EXPRsetFunctionCache("zz_cached", makeCache, freeCache);
        EXPRaddFunction(&theTimed);
        EXPRaddFunction(&theSum64);
        EXPRaddFunction(&theNext);
    }
    void SetUp() override
    {
        EXPR_EvalTest::SetUp();
        theCalls = 0;
        theSeenCache = nullptr;
        theCachesMade = theCachesFreed = 0;
    }
};

TEST_F(EXPR_EvalFunctionsTest, RecursionStopsAtTheEleventhLevel)
{
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "zz_recurse()");
    EXPECT_EQ(EXPRevalFloat(expr), 0.0f);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_RECURSION);
    EXPECT_EQ(theCalls, 10);
    EXPECT_EQ(expr->program, nullptr);  // dropped after the failure
    EXPECT_EQ(expr->depth, 0);
    EXPECT_EQ(EXPRgetCurrentExpression(), nullptr);

    // Each attempt fails the same way.
    EXPRclearError();
    theCalls = 0;
    EXPECT_EQ(EXPRevalFloat(expr), 0.0f);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_RECURSION);
    EXPECT_EQ(theCalls, 10);
    EXPRfreeExpression(expr);
}

// Calls nest as deep as a chain of references is long: a chain of 100
// evaluates whole (99 calls of one each on the last one's 1), one far
// longer than the thread's stack could hold fails with the recursion
// error after the limit of nested calls, and returns.
TEST_F(EXPR_EvalFunctionsTest, LongReferenceChainsStopAtTheCallLimit)
{
    const struct
    {
        size_t length;
        float value;
        int error, calls;
    } cases[] = {{100, 100.0f, EXPR_ERR_NONE, 99},
                 {200000, 0.0f, EXPR_ERR_RECURSION, EXPR_MAX_CALL_NESTING}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        theChain.assign(c.length, nullptr);
        for (size_t i = 0; i < c.length; i++) {
            theChain[i] = EXPRnewExpression();
            EXPRsetSource(theChain[i], i + 1 < c.length ? "zz_next()" : "1");
        }
        theChainAt = 0;
        theCalls = 0;
        EXPRclearError();
        EXPECT_EQ(EXPRevalFloat(theChain[0]), c.value);
        EXPECT_EQ(EXPRerrorNumber, c.error);
        EXPECT_EQ(theCalls, c.calls);
        EXPECT_EQ(EXPRgetCurrentExpression(), nullptr);
        for (EXPR_Expression *e : theChain)
            EXPRfreeExpression(e);
        theChain.clear();
    }
}

TEST_F(EXPR_EvalFunctionsTest, SourceReplacedDuringEvaluation)
{
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "zz_replace() + 1");
    EXPECT_EQ(EXPRevalFloat(expr), 4.0f);  // the running program finishes
    EXPECT_EQ(EXPRerrorNumber, 0);
    EXPECT_EQ(EXPRevalFloat(expr), 5.0f);  // then the new source is used
    EXPECT_EQ(theCalls, 1);
    EXPRfreeExpression(expr);
}

// Two programs of one expression replaced while walks run over both: each
// walk ends where its own program ends.
int theOuterCalls = 0;
int theInnerCalls = 0;

void
outerHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
             const EXPR_Context &ctx)
{
    theOuterCalls++;
    EXPR_Expression *expr = EXPRgetCurrentExpression();
    EXPRsetSource(expr, "zz_inner() + 100");
    result->data.f = EXPRevalFloat(expr, ctx);
}

void
innerHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    theInnerCalls++;
    EXPRsetSource(EXPRgetCurrentExpression(), "7");
    result->data.f = 5.0f;
}

TEST_F(EXPR_EvalTest, ProgramsReplacedDuringNestedWalks)
{
    static EXPR_Function outer(0, "zz_outer", 0, EXPR_TYPE_FLOAT, nullptr,
                               outerHandler);
    static EXPR_Function inner(0, "zz_inner", 0, EXPR_TYPE_FLOAT, nullptr,
                               innerHandler);
    EXPRaddFunction(&outer);
    EXPRaddFunction(&inner);
    for (bool fast : {true, false}) {
        EXPR_Context ctx;
        ctx.fastPath = fast;
        theOuterCalls = theInnerCalls = 0;
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, "zz_outer() + 10");
        EXPRclearError();
        EXPECT_EQ(EXPRevalFloat(expr, ctx), 115.0f);
        EXPECT_EQ(EXPRerrorNumber, 0);
        EXPECT_EQ(theOuterCalls, 1);
        EXPECT_EQ(theInnerCalls, 1);
        EXPECT_EQ(expr->retired, nullptr);
        EXPECT_EQ(EXPRevalFloat(expr, ctx), 7.0f);
        EXPRfreeExpression(expr);
    }
    EXPRremoveFunction(&outer);
    EXPRremoveFunction(&inner);
}

TEST_F(EXPR_EvalTest, FailedEvaluationCompilesAgain)
{
    static EXPR_Function later(0, "zz_later", 0, EXPR_TYPE_FLOAT, nullptr,
                               timeHandler);
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "zz_later() * 3");
    EXPECT_EQ(EXPRevalFloat(expr), 0.0f);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_UNKNOWN_FUNCTION);
    EXPECT_EQ(expr->program, nullptr);
    EXPRaddFunction(&later);
    EXPRclearError();
    EXPECT_EQ(EXPRevalFloat(expr), 6.0f);
    EXPECT_EQ(EXPRerrorNumber, 0);
    EXPRremoveFunction(&later);
    EXPRfreeExpression(expr);
}

TEST_F(EXPR_EvalTest, ErrorNumberProtocol)
{
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "1 + 1");
    EXPECT_EQ(EXPRevalFloat(expr), 2.0f);
    ASSERT_NE(expr->program, nullptr);

    // Clearing the number is the caller's part: a number left from an
    // earlier evaluation stays, fails the next one (no value, the program
    // dropped) and is what the caller reads afterwards. Once cleared, the
    // same expression compiles again and gives its value.
    EXPRerrorNumber = EXPR_ERR_SYNTAX;
    EXPECT_EQ(EXPRevalFloat(expr), 0.0f);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_SYNTAX);
    EXPECT_EQ(expr->program, nullptr);
    EXPRerrorNumber = EXPR_ERR_STACK;
    char *text = EXPRevalString(expr);
    EXPECT_STREQ(text, "");
    free(text);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_STACK);
    EXPRclearError();
    EXPECT_EQ(EXPRevalFloat(expr), 2.0f);
    EXPECT_EQ(EXPRerrorNumber, 0);
    EXPECT_NE(expr->program, nullptr);
    // The register form of a compiled float program gives way to the
    // recorded number as well.
    EXPRerrorNumber = EXPR_ERR_BAD_TYPE;
    EXPECT_EQ(EXPRevalFloat(expr), 0.0f);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_BAD_TYPE);
    EXPRclearError();
    EXPECT_EQ(EXPRevalFloat(expr), 2.0f);

    // The first error of an evaluation wins.
    EXPRsetError(EXPR_ERR_BAD_TYPE);
    EXPRsetError(EXPR_ERR_STACK);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_BAD_TYPE);
    EXPRclearError();
    EXPECT_EQ(EXPRerrorNumber, 0);
    EXPECT_STREQ(EXPRerrorTexts[EXPR_ERR_NONE], "No error");
    EXPECT_STREQ(EXPRerrorTexts[EXPR_ERR_RECURSION],
                 "Expression recursion too deep");
    EXPECT_STREQ(EXPRerrorTexts[EXPR_ERR_BAD_OPERATION],
                 "Division by zero or other bad operation");
    EXPRfreeExpression(expr);
}

// A handler that records an error and then evaluates another expression:
// inside an evaluation the recorded number still fails what it reaches.
EXPR_Expression *theFailingInner = nullptr;
float theFailingInnerValue = -1.0f;

void
failThenEvaluate(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    EXPRsetError(EXPR_ERR_BAD_TYPE);
    theFailingInnerValue = EXPRevalFloat(theFailingInner);
    result->data.f = 1.0f;
}

TEST_F(EXPR_EvalTest, NestedEvaluationsKeepTheRecordedNumber)
{
    static EXPR_Function fn(0, "failthenevaluate", 0, EXPR_TYPE_FLOAT,
                            nullptr, failThenEvaluate);
    EXPRaddFunction(&fn);
    theFailingInner = EXPRnewExpression();
    EXPRsetSource(theFailingInner, "3 + 4");
    EXPR_Expression *outer = EXPRnewExpression();
    EXPRsetSource(outer, "failthenevaluate()");
    EXPRclearError();
    EXPECT_EQ(EXPRevalFloat(outer), 0.0f);
    EXPECT_EQ(theFailingInnerValue, 0.0f);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_BAD_TYPE);
    EXPECT_EQ(theFailingInner->program, nullptr);
    // On its own, after its caller clears the number, the inner
    // expression is fine.
    EXPRclearError();
    EXPECT_EQ(EXPRevalFloat(theFailingInner), 7.0f);
    EXPRremoveFunction(&fn);
    EXPRfreeExpression(outer);
    EXPRfreeExpression(theFailingInner);
    theFailingInner = nullptr;
}

TEST_F(EXPR_EvalTest, MissingArgumentsOverrideEarlierErrors)
{
    // mrows('x') cannot convert its argument (error 5) and pushes
    // nothing; max then finds no values: error 6 replaces the 5.
    int error = 0;
    evalFloat("max(mrows('x'))", &error);
    EXPECT_EQ(error, EXPR_ERR_ARG_COUNT);
    evalFloat("mrows('x')", &error);
    EXPECT_EQ(error, EXPR_ERR_BAD_TYPE);
}

int theExpansions = 0;

char *
countingExpander(const char *text, const EXPR_Context &)
{
    theExpansions++;
    std::string s = text;
    size_t at = s.find("$N");
    if (at != std::string::npos)
        s.replace(at, 2, std::to_string(theExpansions));
    return EXPRstrdup(s.c_str());
}

TEST_F(EXPR_EvalTest, StringsExpandAtEveryEvaluation)
{
    EXPR_StringExpander old = EXPRgetStringExpander();
    EXPRsetStringExpander(countingExpander);
    theExpansions = 0;
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "\"v$N\"");
    char *a = EXPRevalString(expr);
    char *b = EXPRevalString(expr);
    EXPECT_STREQ(a, "v1");
    EXPECT_STREQ(b, "v2");
    free(a);
    free(b);
    // The compiled literal keeps its unexpanded text.
    ASSERT_NE(expr->program, nullptr);
    EXPECT_STREQ(expr->program->u.cell->data.s, "v$N");

    // Single quotes never expand.
    EXPRsetSource(expr, "'v$N'");
    a = EXPRevalString(expr);
    EXPECT_STREQ(a, "v$N");
    free(a);
    EXPECT_EQ(theExpansions, 2);

    // An expansion equal to the text leaves the literal to be pushed.
    EXPRsetSource(expr, "\"v$M\"");
    a = EXPRevalString(expr);
    EXPECT_STREQ(a, "v$M");
    free(a);
    EXPECT_EQ(expr->program->u.cell->flags, (uint32_t)EXPR_FLAG_EXPAND);
    EXPRfreeExpression(expr);
    EXPRsetStringExpander(old);
}

TEST_F(EXPR_EvalFunctionsTest, DependencyFlags)
{
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "zz_timed() + 1");
    EXPECT_EQ(EXPRevalFloat(expr), 3.0f);
    EXPECT_TRUE(expr->flags & EXPR_FLAG_TIME);
    EXPECT_TRUE(expr->flags & EXPR_FLAG_EVALUATED);
    // Standard functions and literals add no dependency bits.
    EXPECT_EQ(expr->flags & EXPR_FLAG_DEPENDENCY & ~EXPR_FLAG_TIME, 0u);

    // The owner's bits survive evaluations; others are recomputed.
    expr->flags |= 0x80000000u | EXPR_FLAG_NODE;
    EXPRevalFloat(expr);
    EXPECT_TRUE(expr->flags & 0x80000000u);
    EXPECT_FALSE(expr->flags & EXPR_FLAG_NODE);

    EXPRsetSource(expr, "1");
    EXPECT_EQ(expr->flags, 0u);
    EXPRevalFloat(expr);
    EXPECT_EQ(expr->flags, (uint32_t)EXPR_FLAG_EVALUATED);
    EXPRfreeExpression(expr);
}

TEST_F(EXPR_EvalFunctionsTest, CallSiteCaches)
{
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "zz_cached(1) + zz_cached(2)");
    EXPECT_EQ(EXPRevalFloat(expr), 3.0f);
    EXPECT_EQ(theCachesMade, 2);  // one per call site
    EXPECT_EQ(theSeenCache, &theCacheData[1]);
    EXPECT_EQ(EXPRgetCallCache(), nullptr);  // restored after the call
    EXPRevalFloat(expr);
    EXPECT_EQ(theCachesMade, 2);  // reused by the compiled program
    EXPRsetSource(expr, "1");
    EXPECT_EQ(theCachesFreed, 2);

    // A compilation that fails releases the caches it made.
    EXPRsetSource(expr, "zz_cached(1) + nosuchfunction(2)");
    EXPRevalFloat(expr);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_UNKNOWN_FUNCTION);
    EXPECT_EQ(theCachesMade, 3);
    EXPECT_EQ(theCachesFreed, 3);
    EXPRfreeExpression(expr);
}

TEST_F(EXPR_EvalFunctionsTest, ValueStackLimit)
{
    std::string args = "1";
    for (int i = 1; i < 64; i++)
        args += ",1";
    int error = 0;
    EXPECT_EQ(evalFloat(("zz_sum64(" + args + ")").c_str(), &error), 64.0f);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(evalFloat(("zz_sum64(" + args + ",1)").c_str(), &error), 0.0f);
    EXPECT_EQ(error, EXPR_ERR_STACK);
    EXPECT_EQ(evalFloat(("zz_sum64(" + args.substr(2) + ")").c_str(), &error),
              0.0f);
    EXPECT_EQ(error, EXPR_ERR_ARG_COUNT);
}

// The failure table's outcomes through the standard sets, worked by hand:
// division by 0 and log(0) give 0 without an error, a NaN power is caught
// on the float result, too few values for a call is 6 and values left
// over are 9; an empty text leaves no value (9).
TEST_F(EXPR_EvalTest, FailureTableThroughTheStandardSets)
{
    const struct {
        const char *source;
        float value;
        int error;
    } cases[] = {
        {"", 0.0f, EXPR_ERR_STACK},
        {"1/0", 0.0f, EXPR_ERR_NONE},
        {"log(0)", 0.0f, EXPR_ERR_NONE},
        {"pow(-8, 0.5)", 0.0f, EXPR_ERR_BAD_OPERATION},
        {"pow(-8, 1/3) + 2", 0.0f, EXPR_ERR_BAD_OPERATION},
        {"max(1)", 0.0f, EXPR_ERR_ARG_COUNT},
        {"max(1, 2, 3)", 0.0f, EXPR_ERR_STACK},
        {"max(1, 2)", 2.0f, EXPR_ERR_NONE},
        {"nosuchfunction(1)", 0.0f, EXPR_ERR_UNKNOWN_FUNCTION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        int error = -1;
        EXPECT_EQ(evalFloat(c.source, &error), c.value);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(EXPR_EvalTest, TypedEntryPoints)
{
    EXPR_Expression *expr = EXPRnewExpression();

    // No source at all.
    EXPECT_EQ(EXPRevalFloat(expr), 0.0f);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_UNKNOWN);
    EXPRclearError();

    EXPRsetSource(expr, "");
    char *text = EXPRevalString(expr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_STACK);
    free(text);
    EXPRclearError();

    EXPRsetSource(expr, "'[1 2 3]'");
    EXPR_Vector v;
    EXPECT_EQ(EXPRevalVector(expr, v), 1);
    EXPECT_EQ(v.size(), 3);
    EXPECT_EQ(v.get(2), 3.0f);

    EXPRsetSource(expr, "'[[1,2][3]]'");
    EXPR_Matrix m;
    EXPECT_EQ(EXPRevalMatrix(expr, m), 1);
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.get(1, 1), 0.0f);

    // A failed conversion leaves out as it was.
    EXPRsetSource(expr, "'[ [1]]'");
    EXPECT_EQ(EXPRevalMatrix(expr, m), 0);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_BAD_TYPE);
    EXPECT_EQ(m.rows, 2);
    EXPRclearError();

    EXPRsetSource(expr, "vector3(4, 5, 6)");
    EXPECT_EQ(EXPRevalFloat(expr), 4.0f);
    EXPECT_EQ(EXPRevalVector(expr, v), 1);
    EXPECT_EQ(v.get(1), 5.0f);

    // An evaluation that fails leaves out untouched.
    EXPRsetSource(expr, "1 +");
    EXPECT_EQ(EXPRevalVector(expr, v), 0);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_STACK);
    EXPECT_EQ(v.size(), 3);
    EXPRclearError();

    EXPECT_EQ(EXPRevalFloat(nullptr), 0.0f);
    EXPECT_EQ(EXPRsetSource(nullptr, "1"), -1);
    EXPECT_EQ(EXPRfreeExpression(nullptr), -1);
    EXPRfreeExpression(expr);
}

EXPR_Expression *theInner = nullptr;
EXPR_Expression *theSeenCurrent = nullptr;

void
nestedHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    float inner = EXPRevalFloat(theInner);
    theSeenCurrent = EXPRgetCurrentExpression();
    result->data.f = inner;
}

TEST_F(EXPR_EvalTest, NestedEvaluationsSeeTheirOwnExpression)
{
    static EXPR_Function nested(0, "zz_nested", 0, EXPR_TYPE_FLOAT, nullptr,
                                nestedHandler);
    EXPRaddFunction(&nested);
    theInner = EXPRnewExpression();
    EXPRsetSource(theInner, "2 + 3");
    EXPR_Expression *outer = EXPRnewExpression();
    EXPRsetSource(outer, "zz_nested() * 2");
    EXPECT_EQ(EXPRevalFloat(outer), 10.0f);
    EXPECT_EQ(theSeenCurrent, outer);
    EXPECT_EQ(EXPRgetCurrentExpression(), nullptr);
    EXPRfreeExpression(outer);
    EXPRfreeExpression(theInner);
    EXPRremoveFunction(&nested);
}

} // namespace
