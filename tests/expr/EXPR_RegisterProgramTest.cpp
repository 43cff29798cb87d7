// Register programs: runs over columns of register values give, bit for
// bit, what evaluating the expression gives for the same variable values,
// and stop at the first run whose evaluation fails.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/expr/ExprTestFixture.h"
#include "util/UT_Env.h"

namespace {

const char *const theVariable = "KV_REGISTER_TEST";

// The environment variable is read from register 0.
int environmentInRegisterZero(const EXPR_Value *cell, void *)
{
    return EXPRtypeId(cell) == EXPR_TYPE_UNIXVAR ? 0 : -1;
}

class EXPR_RegisterProgramTest : public ExprTestFixture {
protected:
    void TearDown() override
    {
        UTunsetEnvCopy(theVariable);
        ExprTestFixture::TearDown();
    }

    static void setVariable(float v)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%.9g", (double)v);
        UTsetEnvCopy(theVariable, text);
    }

    // Compiles text (the variable must be set) and runs its register
    // program over column for ctx; the runs done, or -1 when it has none.
    static int runOver(EXPR_Expression *expr, const float *column, int n,
                       float *out, const EXPR_Context &ctx = EXPR_Context())
    {
        EXPRevalFloat(expr, ctx);
        EXPRclearError();
        EXPR_RegisterProgram *p = EXPRgetRegisterProgram(
            expr, environmentInRegisterZero, nullptr, ctx);
        if (!p)
            return -1;
        const float *columns[EXPR_MAX_REGISTERS] = {column};
        return EXPRrunRegistersOver(p, ctx, columns, n, out);
    }
};

TEST_F(EXPR_RegisterProgramTest, ColumnsGiveTheEvaluationsValues)
{
    const float column[] = {0.5f, -2.0f, 1e-3f, 7.25f, -0.0f, 1e20f, 3.0f};
    const int n = (int)(sizeof(column) / sizeof(column[0]));
    struct Case {
        const char *text;
        int runs;  // before the first that fails
    } cases[] = {
        {"$KV_REGISTER_TEST * 2 + 1", n},
        {"$KV_REGISTER_TEST", n},
        {"3", n},
        // 1e20 squared is no float: the run fails there.
        {"sin($KV_REGISTER_TEST) + abs($KV_REGISTER_TEST) ^ 2 - "
         "$KV_REGISTER_TEST * $KV_REGISTER_TEST",
         5},
        {"min($KV_REGISTER_TEST, 1) / max($KV_REGISTER_TEST, 0.25) + "
         "if($KV_REGISTER_TEST > 0, 1, -1)",
         n},
        // Division by zero (-0 too) gives 0; 1e20 cubed is no float.
        {"1 / $KV_REGISTER_TEST", n},
        {"$KV_REGISTER_TEST ^ 3 + 1e30 * $KV_REGISTER_TEST", 5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        setVariable(1.0f);
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, k.text);
        float out[n];
        const int runs = runOver(expr, column, n, out);
        EXPECT_EQ(runs, k.runs);
        for (int i = 0; i < n && i <= runs; i++) {
            SCOPED_TRACE(i);
            setVariable(column[i]);
            EXPRclearError();
            const float want = EXPRevalFloat(expr);
            const int error = EXPRerrorNumber;
            EXPRclearError();
            if (i == runs) {
                EXPECT_NE(error, 0);
                continue;
            }
            EXPECT_EQ(error, 0);
            EXPECT_EQ(std::memcmp(&out[i], &want, sizeof(float)), 0)
                << out[i] << " vs " << want;
        }
        EXPRfreeExpression(expr);
    }
}

TEST_F(EXPR_RegisterProgramTest, NotANumberStopsOnlyTheProgramsThatReadIt)
{
    const float column[] = {1.0f, 2.0f, NAN, 4.0f};
    struct Case {
        const char *text;
        int runs;
    } cases[] = {
        {"$KV_REGISTER_TEST + 1", 2},
        {"($KV_REGISTER_TEST > 100) * 3", 2},
        {"3 * 2", 4},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        setVariable(1.0f);
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, k.text);
        float out[4];
        EXPECT_EQ(runOver(expr, column, 4, out), k.runs);
        EXPRfreeExpression(expr);
    }
}

TEST_F(EXPR_RegisterProgramTest, OnlyInlineFloatProgramsHaveOne)
{
    setVariable(1.0f);
    const float column[] = {1.0f};
    float out[1];
    struct Case {
        const char *text;
        bool has;
    } cases[] = {
        {"$KV_REGISTER_TEST * 2", true},
        {"strlen(\"ab\") + $KV_REGISTER_TEST", false},
        {"$HOME_NOT_SET_ANYWHERE + 1", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, k.text);
        EXPECT_EQ(runOver(expr, column, 1, out) >= 0, k.has);
        EXPRfreeExpression(expr);
    }
    // Nor for an evaluation that asks for the general walk; the same
    // expression still has one for the others.
    EXPR_Context general;
    general.fastPath = false;
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "$KV_REGISTER_TEST * 2");
    EXPECT_EQ(runOver(expr, column, 1, out, general), -1);
    EXPECT_EQ(runOver(expr, column, 1, out), 1);
    EXPECT_EQ(runOver(expr, column, 1, out, general), -1);
    EXPRfreeExpression(expr);
}

} // namespace
