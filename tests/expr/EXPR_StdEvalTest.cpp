// The standard sets end to end: expression text compiled and evaluated to a
// float or a text, so that operator variant choice, argument conversion
// and the handlers are checked together.
#include "tests/expr/ExprTestFixture.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class EXPR_StdEvalTest : public ExprTestFixture {};

TEST_F(EXPR_StdEvalTest, FloatResults)
{
    // The third column is the expected error number, and a failing row still expects the value 0.
    // Operators first: 2^3^2 groups from the left, (2^3)^2 = 64, and the minus in -2^2 binds
    // tighter than the power, giving 4. A negative base takes a rounded exponent, so (-2)^2.4 is
    // (-2)^2 = 4. && and || drop fractions first, so 0.5 counts as false. trunc goes down (-1.5 to
    // -2) while int goes towards zero (-1). An index past the end reads the last component:
    // vector3(1,2,3)[7] is 3.
    struct Case { const char *text; float want; int error; } cases[] = {
        {"index('abc', 'c')", 2, 0},
        {"index('abc', 'x')", -1, 0},
        {"index('ab', 'abcd')", -1, 0},
        {"rindex('abcabc', 'bc')", 4, 0},
        {"argc('')", 0, 0},
        {"argc('a \"b c\" d')", 3, 0},
        {"trunc(-1.5)", -2, 0},
        {"int(-1.5)", -1, 0},
        {"round(-1.5)", -1, 0},
        {"if(-1, 2, 3)", 3, 0},
        {"0.5 && 1", 0, 0},
        {"1.5 && -1.5", 1, 0},
        {"0.5 || 0.9", 0, 0},
        {"1/0", 0, 0},
        {"log(0)", 0, 0},
        {"pow(-8, 0.5)", 0, EXPR_ERR_BAD_OPERATION},
        {"2^3^2", 64, 0},
        {"-2^2", 4, 0},
        {"(-2)^2.4", 4, 0},
        {"7 % 3", 1, 0},
        {"sin(30)", 0.5f, 0},
        {"deg(rad(45))", 45, 0},
        {"fit(0.5, 0, 1, 0, 10)", 5, 0},
        {"fit(2, 1, 0, 0, 10)", 0, 0},
        {"clamp(5, 3, 1)", 3, 0},
        {"wrap(370, 0, 360)", 10, 0},
        {"smooth(0.5, 0, 1)", 0.5f, 0},
        {"rand(1) == rand(1)", 1, 0},
        {"vsize(vset(3, 0.7))", 3, 0},
        {"vset(3, 0.7)[1]", 0, 0},
        {"dot(vector3(1,2,3), vector4(1,1,1,9))", 6, 0},
        {"(vector3(1,2,3) * vector3(4,5,6))[1]", 6, 0},
        {"vector('[-1,2]') == vector('[-1,2]')", 1, 0},
        {"vector('[-1,2]') != vector('[-1,2]')", 0, 0},
        {"vector3(1,2,3)[7]", 3, 0},
        {"vlength(vector3(3,4,12))", 13, 0},
        {"mrows(identity(2))", 2, 0},
        {"mcols(identity(3) * translate(1,2,3))", 4, 0},
        {"determinant(scale(2,3,4))", 24, 0},
        {"determinant(invert(scale(2,4,8)))", 1.0f / 64, 0},
        {"(vector3(1,1,1) * translate(1,2,3))[2]", 4, 0},
        {"strcmp(abc, 'abc')", 0, 0},
        {"strlen(\"hello\" + 'x')", 6, 0},
        {"atof('2.5') * 2", 5, 0},
        {"'4' * 2", 8, 0},
        {"strmatch('a*,^ab*', 'ax') + strmatch('a*,^ab*', 'abc')", 1, 0},
        {"hsv(1, 0, 0, 'v')", 1, 0},
        {"rgb(120, 1, 1, 'g')", 1, 0},
        {"max(1)", 0, EXPR_ERR_ARG_COUNT},
        {"max(1, 2, 3)", 0, EXPR_ERR_STACK},
    };
    for (const Case &c : cases)
    {
        // Starts at -1 so that an error number never written cannot pass for the 0 of success.
        int error = -1;
        float got = evalFloat(c.text, &error);
        EXPECT_EQ(error, c.error) << c.text;
        // The tolerance is absolute up to magnitude 1 and relative above: 1e-5 for a want of 0.5,
        // 6.4e-4 for 64.
        EXPECT_NEAR(got, c.want, 1e-5f * (std::fabs(c.want) > 1 ? std::fabs(c.want) : 1))
            << c.text;
    }
}

TEST_F(EXPR_StdEvalTest, TextResults)
{
    // These compare exactly, so number formatting counts too. The shorter vector or matrix is
    // filled with zeros: [1,2,3] - [1] is [1-1, 2-0, 3-0] = [0,2,3]. Dividing a vector by zero
    // leaves it unchanged, whereas the float 1/0 gives 0.
    struct Case { const char *text; const char *want; } cases[] = {
        {"substr('hello', 1, 3)", "ell"},
        {"substr('hello', 3, 10)", "lo"},
        {"substr('hello', 5, 1)", ""},
        {"padzero(4, 7)", "0007"},
        {"padzero(40, 7)", "00000000000000000000000000000007"},
        {"arg('one \"two words\" three', 1)", "two words"},
        {"arg('one two', 5)", ""},
        {"'abc'[1]", "b"},
        {"'abc' + 1", "abc1"},
        {"1 + 'abc'", "1abc"},
        {"ftoa(1/3)", "0.333333"},
        {"toupper('abc') + tolower('DEF')", "ABCdef"},
        {"vector3(1,2,3) - vector('[1]')", "[0,2,3]"},
        {"vector('[1]') - vector3(1,2,3)", "[0,-2,-3]"},
        {"vector3(1,2,3) * 2", "[2,4,6]"},
        {"2 - vector3(1,2,3)", "[1,0,-1]"},
        {"-vector3(1,2,3)", "[-1,-2,-3]"},
        {"vector3(1,2,3) / 0", "[1,2,3]"},
        {"normalize(vector3(0,3,4))", "[0,0.6,0.8]"},
        {"identity(2)", "[[1,0][0,1]]"},
        {"identity(3) * translate(1,2,3)", "[[1,0,0,0][0,1,0,0][0,0,1,0][1,2,3,1]]"},
        {"transpose(matrix('[[1,2,3]]'))", "[[1][2][3]]"},
        {"2 * identity(2)", "[[2,0][0,2]]"},
        {"identity(2) + identity(3)", "[[2,0,0][0,2,0][0,0,1]]"},
        {"stripmatrix(ftoa(1) + '[2,3]')", "1 2 3 "},
    };
    for (const Case &c : cases)
    {
        int error = -1;
        EXPECT_EQ(evalString(c.text, &error), c.want) << c.text;
        EXPECT_EQ(error, 0) << c.text;
    }
}

// One expression is evaluated twice with the variable changed in between, so an expansion kept
// from the first run would show up as "one" again. The single-quoted half must keep its dollar
// text both times.
TEST_F(EXPR_StdEvalTest, DoubleQuotedStringsExpandOnEveryEvaluation)
{
    UTsetEnv("KV_EXPR_STD_EVAL", "one");
    EXPR_Expression *e = EXPRnewExpression();
    EXPRsetSource(e, "\"$KV_EXPR_STD_EVAL\" + '$KV_EXPR_STD_EVAL'");
    char *s = EXPRevalString(e);
    EXPECT_STREQ(s, "one$KV_EXPR_STD_EVAL");
    // The caller owns the returned text and must free it before s is reused.
    free(s);
    UTsetEnv("KV_EXPR_STD_EVAL", "two");
    s = EXPRevalString(e);
    EXPECT_STREQ(s, "two$KV_EXPR_STD_EVAL");
    free(s);
    EXPECT_EQ(EXPRerrorNumber, 0);
    EXPRfreeExpression(e);
    // The environment belongs to the whole process, so the variable is removed for later tests.
    // The EXPECT checks above carry on after a failure, so this line is still reached.
    UTunsetEnv("KV_EXPR_STD_EVAL");
}

} // namespace
