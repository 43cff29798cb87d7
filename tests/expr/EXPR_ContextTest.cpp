// The evaluation context: a function that takes one gets what the caller
// of the evaluation handed in, on the general walk and on the flat walk,
// through every typed entry point, and a plain context without one.
#include "tests/expr/ExprTestFixture.h"

#include <cstdlib>
#include <string>

namespace {

const EXPR_Context *theSeen = nullptr;

void
contextTimeHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
                   const EXPR_Context &ctx)
{
    theSeen = &ctx;
    result->data.f = ctx.time;
}

EXPR_Function theContextTime(EXPR_FLAG_TIME, "zz_ctxtime", 0,
                             EXPR_TYPE_FLOAT, nullptr, contextTimeHandler);

class EXPR_ContextTest : public ExprTestFixture {
protected:
    static void SetUpTestSuite()
    {
        installStandardSets();
        EXPRaddFunction(&theContextTime);
    }
    void SetUp() override
    {
        ExprTestFixture::SetUp();
        theSeen = nullptr;
    }
};

TEST_F(EXPR_ContextTest, FunctionsGetTheCallersContext)
{
    struct Case {
        const char *source;
        int fast;
    };
    const Case cases[] = {
        {"zz_ctxtime()", 1},     {"zz_ctxtime()", 0},
        {"zz_ctxtime() * 2 - zz_ctxtime()", 1},
        {"zz_ctxtime() * 2 - zz_ctxtime()", 0},
        {"sin(0) + zz_ctxtime()", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.fast ? " fast" : " general"));
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, c.source);
        EXPR_Context ctx(2.5f);
        ctx.fastPath = c.fast != 0;
        EXPECT_FLOAT_EQ(EXPRevalFloat(expr, ctx), 2.5f);
        EXPECT_EQ(theSeen, &ctx);
        // Again, compiled: the program is reused with another context.
        EXPR_Context later(-4.0f);
        later.fastPath = c.fast != 0;
        EXPECT_FLOAT_EQ(EXPRevalFloat(expr, later), -4.0f);
        EXPECT_EQ(theSeen, &later);
        // Without one the function gets a plain context at time 0.
        EXPECT_FLOAT_EQ(EXPRevalFloat(expr), 0.0f);
        ASSERT_NE(theSeen, nullptr);
        EXPECT_EQ(theSeen->kind, EXPR_Context::PLAIN);
        EXPECT_EQ(EXPRerrorNumber, 0);
        EXPECT_NE(expr->flags & EXPR_FLAG_TIME, 0u);
        EXPRfreeExpression(expr);
    }
}

TEST_F(EXPR_ContextTest, TypedEntryPointsPassTheContext)
{
    const EXPR_Context ctx(1.5f);
    EXPR_Expression *expr = EXPRnewExpression();

    EXPRsetSource(expr, "zz_ctxtime()");
    EXPR_Value *v = EXPRevaluate(expr, ctx);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->data.f, 1.5f);
    EXPRfreeTemporary(v);

    char *text = EXPRevalString(expr, ctx);
    EXPECT_STREQ(text, "1.5");
    std::free(text);

    EXPRsetSource(expr, "vector3(zz_ctxtime(), 0, zz_ctxtime())");
    EXPR_Vector vec;
    ASSERT_EQ(EXPRevalVector(expr, vec, ctx), 1);
    EXPECT_FLOAT_EQ(vec.get(0), 1.5f);
    EXPECT_FLOAT_EQ(vec.get(1), 0.0f);
    EXPECT_FLOAT_EQ(vec.get(2), 1.5f);

    EXPRsetSource(expr, "identity(2) * zz_ctxtime()");
    EXPR_Matrix m;
    ASSERT_EQ(EXPRevalMatrix(expr, m, ctx), 1);
    EXPECT_FLOAT_EQ(m.get(1, 1), 1.5f);
    EXPECT_FLOAT_EQ(m.get(0, 1), 0.0f);
    EXPECT_EQ(theSeen, &ctx);
    EXPECT_EQ(EXPRerrorNumber, 0);
    EXPRfreeExpression(expr);
}

}  // namespace
