// Whole expressions through the parser and evaluator against values worked
// by hand from the rules of the standard sets (the rand values come from a
// separate transcription of the 48-bit generator and its seeding).
#include "tests/expr/ExprTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Runs two tables of whole expressions, one with float results and one with text results, and
// hands each row to a fixture helper that builds, evaluates and frees its own expression. No state
// passes from row to row, so their order does not matter, but the standard sets must be installed
// first, which the fixture does. The float table also demands an error number of 0, so odd input
// that answers with a plain value is part of what it fixes.
class EXPR_StdTableTest : public ExprTestFixture {};

// One row: the text given to the parser and its value. Comparisons answer 1 or 0, and sizes and
// string positions come back as floats too.
struct FloatCase {
    const char *source;
    float expected;
};

// Out-of-range input yields a value: sqrt(-4), log(0) and 1 / 0 give 0, asin(2) clamps to 90
// degrees, and a vector divided by 0 stays as it was. A negative base rounds its exponent, so (-2)
// ^ 2.4 is 4 and (-2) ^ 2.5 is -8. Bounds may come in falling order: fit(2, 10, 0, 0, 100) lies (2
// - 10) / (0 - 10) = 0.8 of the way along and gives 80.
TEST_F(EXPR_StdTableTest, FloatResults)
{
    // In vector sums missing components count as 0, so the last component of (1,2,3) - [1] is 3. A
    // vector times a smaller matrix repeats the matrix's last row and column: component 0 of
    // (1,2,3) * [[1,2][3,4]] is 1*1 + 2*3 + 3*3 = 16, and component 2 is 1*2 + 2*4 + 3*4 = 22.
    // Against a 4 x 4 matrix a three-component vector acts as if its fourth were 1, so translate
    // moves it, while an explicit fourth component of 0 cancels the move.
    const FloatCase cases[] = {
        // rounding family: trunc and floor both round down
        {"trunc(-1.5)", -2}, {"int(-1.5)", -1}, {"round(-1.5)", -1},
        {"rint(2.5)", 3}, {"round(-2.5)", -2}, {"ceil(-1.5)", -1},
        // operators
        {"if(-1, 2, 3)", 3}, {"0.5 && 1", 0}, {"0.5 || 0.5", 0},
        {"1.5 || 0", 1}, {"(-2) ^ 2.4", 4}, {"(-2) ^ 2.5", -8},
        {"4 ^ 0.5", 2}, {"-5 % 3", -2}, {"1 / 0", 0}, {"!0", 1}, {"!2", 0},
        // math set
        {"fit(5, 0, 10, 0, 100)", 50}, {"fit(-1, 0, 10, 0, 100)", 0},
        {"fit(11, 0, 10, 0, 100)", 100}, {"fit(2, 10, 0, 0, 100)", 80},
        {"fit(12, 10, 0, 0, 100)", 0}, {"fit(-1, 10, 0, 0, 100)", 100},
        {"fit(3, 2, 2, 7, 9)", 7},
        {"clamp(5, 3, 1)", 3}, {"clamp(0, 3, 1)", 1},
        {"wrap(-1, 0, 3)", 2}, {"wrap(3, 0, 3)", 0}, {"wrap(7, 3, 1)", 1},
        {"wrap(5, 2, 2)", 2},
        {"smooth(0.5, 0, 1)", 0.5f}, {"smooth(1, 1, 1)", 0},
        {"smooth(0.25, 0, 1)", 0.14644661f}, {"smooth(2, 0, 1)", 1},
        {"pulse(2, 3, 1)", 1}, {"pulse(4, 3, 1)", 0},
        {"sqrt(-4)", 0}, {"log(0)", 0}, {"log10(100)", 2},
        {"sign(-0.5)", -1}, {"sign(0)", 0},
        {"atan2(1, -1)", 135}, {"asin(2)", 90}, {"acos(-2)", 180},
        {"sin(90)", 1}, {"min(2, 1)", 1}, {"max(1, 2)", 2},
        {"deg(1)", 57.29577951308232f}, {"rad(180)", 3.14159265f},
        {"clamptosphere(3, 4, 0, 1, 2, \"x\")", 1.2f},
        {"clamptosphere(3, 4, 0, 1, 2, \"Y\")", 1.6f},
        {"clamptosphere(0.3, 0.4, 0, 1, 2, \"y\")", 0.8f},
        {"clamptosphere(3, 4, 0, 1, 2, \"w\")", 0},
        {"clamptosphere(0, 0, 0, 1, 2, \"x\")", 0},
        {"distance(0, 0, 0, 3, 4, 12)", 13}, {"length(3, 4, 12)", 13},
        {"hsv(0, 1, 0, \"h\")", 120}, {"hsv(0, 0.5, 1, \"s\")", 1}, {"hsv(0.5, 1, 1, \"s\")", 0.5f},
        {"hsv(0, 0.5, 1, \"v\")", 1}, {"hsv(1, 1, 1, \"q\")", 0},
        {"rgb(120, 1, 1, \"g\")", 1}, {"rgb(240, 1, 1, \"r\")", 0},
        {"rgb(0, 0, 0.5, \"b\")", 0.5f},
        {"rand(1)", 0.2732497751712799f}, {"rand(0.5)", 0.32259631156921387f},
        {"rand(-3.25)", 0.3988373875617981f},
        // vector set and operators
        {"vsize(vset(3, 0.7))", 3}, {"vset(3, 0.7)[2]", 0},
        {"vset(2, 5.9)[1]", 5}, {"vsize(vset(-1, 5))", 1},
        {"(vector3(1,2,3) * vector3(4,5,6))[0]", -3},
        {"(vector3(1,2,3) * vector3(4,5,6))[1]", 6},
        {"dot(vector3(1,2,3), vector4(1,1,1,9))", 6},
        {"(vector3(1,2,3) - vector(\"[1]\"))[0]", 0},
        {"(vector3(1,2,3) - vector(\"[1]\"))[2]", 3},
        {"(vector(\"[1]\") - vector3(1,2,3))[2]", -3},
        {"vsize(vector(\"[1]\") - vector3(1,2,3))", 3},
        {"vector3(1,2,3)[5]", 3}, {"vector3(1,2,3)[-1]", 1},
        {"vector3(1,2,3)[1.9]", 2}, {"(vector3(1,2,3) / 0)[2]", 3},
        {"(2 - vector3(1,2,3))[2]", -1}, {"(vector3(1,2,3) - 1)[0]", 0},
        {"vector('[-1,2]') == vector('[-1,2]')", 1},
        {"vector3(1,2,0) == vector('[1,2]')", 0},
        {"vector3(1,2,0) != vector('[1,2]')", 1},
        {"normalize(vector3(3,0,4))[2]", 0.8f},
        {"vlength(vector4(1,1,1,1))", 2}, {"vlength2(vector4(1,1,1,1))", 4},
        {"vangle(vector3(1,0,0), vector3(0,2,0))", 90},
        {"vangle(vector3(2,0,0), vector3(3,0,0))", 0},
        {"vscale(vector3(1,2,3), 2)[2]", 6}, {"vsize(vector(\"abc\"))", 1},
        {"(-vector3(1,2,3))[1]", -2}, {"(vector3(1,2,3) * 2)[2]", 6},
        {"(2 * vector3(1,2,3))[1]", 4},
        // strings
        {"index('abc', 'c')", 2}, {"index('abc', 'x')", -1},
        {"index('ab', 'abcd')", -1}, {"rindex('abcabc', 'bc')", 4},
        {"strlen('hello')", 5}, {"strcmp('a', 'b')", -1},
        {"strcmp('b', 'a')", 1}, {"strcmp('a', 'a')", 0},
        {"strcasecmp('ABC', 'abc')", 0},
        {"strmatch('a*,^ab*', 'ax')", 1}, {"strmatch('a*,^ab*', 'abc')", 0},
        {"strmatch('A*', 'ax')", 0}, {"strcasematch('A*', 'ax')", 1},
        {"strmatch('b* a?', 'ax')", 1}, {"strmatch('[xa]x', 'ax')", 1},
        {"atof('2.5')", 2.5f}, {"atof('x')", 0},
        {"argc('')", 0}, {"argc('a b c')", 3},
        {"strlen(padzero(40, 7))", 32},
        // matrices
        {"mrows(identity(2))", 2}, {"mrows(identity(0))", 1},
        {"mrows(identity(3) * translate(1,2,3))", 4},
        {"determinant(scale(2, 3, 4))", 24},
        {"determinant(matrix('[[1,2][3,4]]'))", 0},
        {"determinant(matrix('[[2,0,0][0,3,0][0,0,4]]'))", 24},
        {"mcols(transpose(matrix('[[1,2,3][4,5,6]]')))", 2},
        {"(vector3(1,2,3) * translate(1,1,1))[2]", 4},
        {"vsize(vector3(1,2,3) * translate(1,1,1))", 3},
        {"(vector4(1,2,3,0) * translate(1,1,1))[0]", 1},
        {"vsize(vector4(1,2,3,0) * translate(1,1,1))", 4},
        {"(vector3(1,2,3) * matrix('[[1,2][3,4]]'))[2]", 22},
        {"(vector3(1,2,3) * matrix('[[1,2][3,4]]'))[0]", 16},
        {"mrows(matrix('[[1,2][3,4]]') + identity(3))", 3},
        {"determinant(invert(scale(2, 4, 5)))", 0.025f},
        {"mrows(invert(matrix('[[2,0][0,4]]')))", 3},
        {"mrows(mzero(matrix('[[1,2,3][4,5,6]]')))", 2},
        {"matrix('[[1,2][3,4]]') == matrix('[[1,2][3,4]]')", 1},
        {"mrows(matrix('[[1,2][3,4]]') * matrix('[[1,2][3,4]]'))", 3},
        {"determinant(matrix('[[1,2][3,4]]') * matrix('[[1,2][3,4]]'))", 4},
        {"determinant(matrix('[[1,2][3,4]]') + identity(3))", 4},
        {"determinant(identity(3) - matrix('[[1,2][3,4]]'))", -6},
        {"mcols(matrix('[[1,2][3,4]]') / 0)", 2},
        {"determinant(2 * scale(1, 2, 3))", 96},
        {"determinant(scale(1, 2, 3) * 2)", 96},
        {"determinant(-identity(3))", -1},
        {"determinant(translate(1, 2, 3))", 1},
        {"identity(2) == identity(3)", 0}, {"identity(3) != identity(3)", 0},
        {"mrows(transpose(matrix('[[1,2,3][4,5,6]]')))", 3},
        {"(vector4(1,2,3,1) * translate(1,1,1))[3]", 1},
        {"(vector('[1 2 3 4 5]') * translate(1,1,1))[2]", 7},
        {"vsize(vector('[1 2 3 4 5]') * translate(1,1,1))", 4},
        {"(vector3(1,2,3) * scale(2,2,2))[2]", 6},
        {"vlength(vector3(1,0,0) * rotate(90, \"z\"))", 1},
        {"abs((vector3(1,0,0) * rotate(90, \"Z\"))[0])", 0},
        {"abs((vector3(1,0,0) * rotaxis(90, vector3(0,0,2)))[1] - (vector3(1,0,0) * rotate(90, \"z\"))[1]) < 0.000001", 1},
        {"determinant(rotate(30, \"q\"))", 1}, {"mrows(rotate(30, \"x\"))", 4},
        {"(vector3(1,0,0) * dihedral(vector3(1,0,0), vector3(-1,0,0)))[0]", 1},
        {"(vector3(1,0,0) * dihedral(vector3(1,0,0), vector3(0,3,0)))[1]", 1},
        {"mrows(dihedral(vector3(1,0,0), vector3(0,3,0)))", 3},
        {"vsize(vector3(1,2,3) + vector4(1,1,1,1))", 4},
        {"(vector3(1,2,3) + vector4(1,1,1,1))[3]", 1},
        {"(vector('[1 2]') * vector('[3]'))[2]", -6},
        {"vsize(vector('[1 2]') * vector('[3]'))", 3},
        {"dot(vector('[1 2]'), vector3(3,4,5))", 11},
        {"cross(vector3(1,0,0), vector3(0,1,0))[2]", 1},
        {"normalize(vector4(0,0,0,0))[0]", 0},
        {"normalize(vector4(2,0,0,0))[0]", 1},
        {"vangle(vector3(1,1,1), vector3(1,1,1)) < 0.05", 1},
    };
    for (const FloatCase &c : cases) {
        SCOPED_TRACE(c.source);
        // Starts at a value that the check below rejects, so an error number left unwritten cannot
        // pass as success.
        int error = -1;
        float got = evalFloat(c.source, &error);
        EXPECT_EQ(error, 0);
        // The tolerance grows with the expected value, from 1e-5 at 0 to about 1e-3 at 100. The
        // added 1 keeps it from vanishing where the expected value is 0.
        EXPECT_NEAR(got, c.expected, 1e-5f * (1 + std::fabs(c.expected)));
    }
}

struct StringCase {
    const char *source;
    const char *expected;
};

// String indexes start at 0 and do not clamp as vector indexes do: 'abc'[5] is empty, where
// vector3(1,2,3)[5] gives the last component. substr cuts its range to the text, so start -2 with
// length 4 covers -2 to 1 and keeps positions 0 and 1, "he".
TEST_F(EXPR_StdTableTest, StringResults)
{
    // Fractions are treated per function: substr truncates 1.9 and 2.9 to 1 and 2, while padzero
    // rounds 2.5 and 3.5 to width 3 and value 4, giving "004".
    const StringCase cases[] = {
        {"substr('hello', 1, 3)", "ell"}, {"substr('hello', 3, 10)", "lo"},
        {"substr('hello', 5, 1)", ""}, {"substr('hello', 1.9, 2.9)", "el"},
        {"substr('hello', 1, 0)", ""}, {"substr('hello', -2, 4)", "he"},
        {"padzero(4, 7)", "0007"}, {"padzero(2.5, 3.5)", "004"},
        {"arg('a \"b c\" d', 1)", "b c"}, {"arg('a b c', 3)", ""},
        {"arg('a b c', 2)", "c"},
        {"ftoa(0.5)", "0.5"}, {"tolower('AbC')", "abc"},
        {"toupper('AbC')", "ABC"}, {"stripmatrix('[1,2]')", " 1 2 "},
        {"strcat('ab', 'cd')", "abcd"}, {"'ab' + 'cd'", "abcd"},
        {"'abc'[1]", "b"}, {"'abc'[5]", ""}, {"'abc'[-1]", ""},
    };
    for (const StringCase &c : cases) {
        SCOPED_TRACE(c.source);
        // The helper turns a null result into "<null>", so a row expecting an empty text still
        // fails when the evaluation yields no text.
        EXPECT_EQ(evalString(c.source), c.expected);
    }
}

} // namespace
