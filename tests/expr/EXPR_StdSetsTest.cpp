// The standard value types, operators and function sets of the expression
// language, exercised by calling the registered handlers with cells: the
// conversions between the four standard types, the operator variants, and
// the string, vector and matrix functions with their index and size
// limits.
#include "tests/expr/ExprTestFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "util/UT_Interrupt.h"
#include "util/UT_ErrorManager.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

class EXPR_StdSetsTest : public ExprCellFixture {
protected:
    EXPR_Value *str(const char *s)
    {
        EXPR_Value *c = keep(EXPRnewValue(EXPR_TYPE_STRING));
        EXPRsetString(c, s);
        return c;
    }
    EXPR_Value *vec(std::initializer_list<float> values)
    {
        EXPR_Value *c = keep(EXPRnewValue(EXPR_TYPE_VECTOR));
        int i = 0;
        for (float f : values)
            c->data.v->set(i++, f);
        return c;
    }
    EXPR_Value *mat(int rows, int cols, std::initializer_list<float> values)
    {
        EXPR_Value *c = keep(EXPRnewValue(EXPR_TYPE_MATRIX));
        c->data.m->setSize(rows, cols);
        int i = 0;
        for (float f : values)
        {
            c->data.m->row[i / cols][i % cols] = f;
            ++i;
        }
        return c;
    }

    // Runs a registered function on the argument cells, for ctx when it
    // reads its evaluation's context.
    EXPR_Value *call(const char *name, std::vector<EXPR_Value *> args,
                     const EXPR_Context &ctx = EXPR_Context())
    {
        EXPR_Function *fn = EXPRfindFunction(name);
        EXPECT_NE(fn, nullptr) << name;
        if (!fn)
            return num(0);
        EXPECT_EQ(fn->argCount, (int)args.size()) << name;
        for (size_t i = 0; i < args.size(); ++i)
            EXPECT_EQ(EXPRtypeId(args[i]), fn->argTypes[i]) << name << " arg " << i;
        EXPR_Value *result = keep(EXPRnewValue(fn->resultType));
        if (fn->contextHandler)
            fn->contextHandler(fn, result, args.data(), ctx);
        else
            fn->handler(fn, result, args.data());
        return result;
    }

    // The operator variant of a level with exactly these operand types.
    static EXPR_Operator *findOp(int level, int token, int binary, int left,
                                 int right)
    {
        for (EXPR_Operator *op = EXPRgetOperators(level); op; op = op->next)
            if (op->token == token && op->binary == binary &&
                op->rightType == right && (!binary || op->leftType == left))
                return op;
        return nullptr;
    }
    EXPR_Value *apply(int level, int token, EXPR_Value *a, EXPR_Value *b)
    {
        EXPR_Operator *op = findOp(level, token, a ? 1 : 0,
                                   a ? EXPRtypeId(a) : 0, EXPRtypeId(b));
        EXPECT_NE(op, nullptr) << "token " << token << " level " << level;
        if (!op)
            return num(0);
        EXPR_Value *result = keep(EXPRnewValue(op->resultType));
        op->handler(result, a, b);
        return result;
    }

    // Converts through the source type, as the evaluator does.
    EXPR_Value *convert(EXPR_Value *src, int typeId, int *status)
    {
        EXPR_Value *dest = keep(EXPRnewValue(typeId));
        *status = src->type->convertTo(dest, src);
        return dest;
    }
    std::string text(EXPR_Value *c)
    {
        if (EXPRtypeId(c) != EXPR_TYPE_STRING)
        {
            int st = 0;
            c = convert(c, EXPR_TYPE_STRING, &st);
            EXPECT_GE(st, 0);
        }
        return c->data.s ? c->data.s : "<null>";
    }

};

enum { T_PLUS = 1, T_MINUS = 2, T_TIMES = 3, T_DIVIDE = 4, T_POWER = 5,
       T_MOD = 6, T_NOT = 7, T_EQ = 8, T_NE = 9, T_AND = 14, T_OR = 15,
       T_COMMA = 16, T_INDEX = 30 };

// ---------------------------------------------------------------------
// Registration.

TEST_F(EXPR_StdSetsTest, SetsRegisterEightyTwoBuiltinFunctions)
{
    const char *names[] = {
        "deg", "rad", "sin", "cos", "tan", "asin", "acos", "atan", "atan2",
        "sinh", "cosh", "tanh", "sqrt", "exp", "pow", "log", "log10", "abs",
        "int", "round", "rint", "trunc", "floor", "ceil", "min", "max",
        "sign", "fit", "length", "distance", "clamp", "clamptosphere",
        "pulse", "rand", "smooth", "wrap", "if", "hsv", "rgb", "index",
        "rindex", "strlen", "strcat", "strcmp", "strcasecmp", "strmatch",
        "strcasematch", "substr", "ftoa", "atof", "padzero", "tolower",
        "toupper", "stripmatrix", "arg", "argc", "vector", "vector3",
        "vector4", "vset", "dot", "cross", "normalize", "vangle", "vlength2",
        "vlength", "vscale", "vsize", "matrix", "identity", "mzero",
        "invert", "determinant", "transpose", "dihedral", "mlookat",
        "translate", "scale", "rotate", "rotaxis", "mrows", "mcols"};
    ASSERT_EQ(sizeof(names) / sizeof(names[0]), 82u);
    for (const char *n : names)
    {
        EXPR_Function *fn = EXPRfindFunction(n);
        ASSERT_NE(fn, nullptr) << n;
        bool plain = !strcmp(n, "arg") || !strcmp(n, "argc");
        EXPECT_EQ(fn->flags, plain ? 0u : (uint32_t)EXPR_FLAG_BUILTIN) << n;
    }
    // The types are in the table under their ids and names.
    EXPECT_STREQ(EXPRgetType(EXPR_TYPE_FLOAT)->name, "float");
    EXPECT_STREQ(EXPRgetType(EXPR_TYPE_STRING)->name, "string");
    EXPECT_STREQ(EXPRgetType(EXPR_TYPE_VECTOR)->name, "vector");
    EXPECT_STREQ(EXPRgetType(EXPR_TYPE_MATRIX)->name, "matrix");
    EXPECT_EQ(EXPRerrorNumber, 0);
}

TEST_F(EXPR_StdSetsTest, FloatVariantsComeLastInEveryLevel)
{
    // The parser falls back on the last float variant; the string and
    // vector variants, installed later, sit ahead of it.
    EXPR_Operator *last = nullptr;
    for (EXPR_Operator *op = EXPRgetOperators(6); op; op = op->next)
        if (op->token == T_PLUS && op->binary)
            last = op;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->leftType, EXPR_TYPE_FLOAT);
    EXPECT_EQ(last->rightType, EXPR_TYPE_FLOAT);
    EXPR_Operator *first = EXPRgetOperators(9);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->leftType, EXPR_TYPE_STRING);  // string '[' first
    // The commas have no handler.
    ASSERT_NE(findOp(1, T_COMMA, 1, 0, 0), nullptr);
    EXPECT_EQ(findOp(1, T_COMMA, 1, 0, 0)->handler, nullptr);
    ASSERT_NE(findOp(1, T_COMMA, 1, EXPR_TYPE_VECTOR, 0), nullptr);
}

TEST_F(EXPR_StdSetsTest, RepeatedInstallersChangeNothing)
{
    int before = EXPRnumFunctions();
    EXPRinitFloat();
    EXPRinitString();
    EXPRinitVector();
    EXPRinitMatrix();
    EXPRinitVector();
    EXPR_Operator *headBefore = EXPRgetOperators(6);
    EXPRinitFloat();
    EXPECT_EQ(EXPRnumFunctions(), before);
    EXPECT_EQ(EXPRgetOperators(6), headBefore);
}

// ---------------------------------------------------------------------
// Conversions.

TEST_F(EXPR_StdSetsTest, StringToFloatReadsOnlyANumericStart)
{
    struct Case { const char *text; float value; } cases[] = {
        {"abc", 0.0f}, {"  5", 0.0f}, {"5abc", 5.0f}, {"-.5", -0.5f},
        {"+2e2x", 200.0f}, {".25", 0.25f}, {"", 0.0f}, {"1,5", 1.0f}};
    for (const Case &c : cases)
    {
        int st = -1;
        EXPR_Value *f = convert(str(c.text), EXPR_TYPE_FLOAT, &st);
        EXPECT_GE(st, 0) << c.text;
        EXPECT_EQ(f->data.f, c.value) << c.text;
    }
    int st = -1;
    EXPR_Value *f = convert(str(nullptr), EXPR_TYPE_FLOAT, &st);
    EXPECT_EQ(f->data.f, 0.0f);
    EXPECT_EQ(call("atof", {str("3.5e1")})->data.f, 35.0f);
    EXPECT_EQ(call("atof", {str("x")})->data.f, 0.0f);
}

TEST_F(EXPR_StdSetsTest, TextFormsOfNumbersVectorsAndMatrices)
{
    EXPECT_EQ(text(num(0.5f)), "0.5");
    EXPECT_EQ(text(num(1e7f)), "1e+07");
    EXPECT_EQ(text(num(-3.0f)), "-3");
    EXPECT_EQ(text(vec({1, 2, 3})), "[1,2,3]");
    EXPECT_EQ(text(vec({-0.25f})), "[-0.25]");
    EXPECT_EQ(text(mat(2, 2, {1, 0, 0, 1})), "[[1,0][0,1]]");
    EXPECT_EQ(text(mat(1, 3, {1.5f, 2, 3})), "[[1.5,2,3]]");
    EXPECT_EQ(text(call("ftoa", {num(0.1f)})), "0.1");
}

TEST_F(EXPR_StdSetsTest, ConversionsBetweenVectorsMatricesAndFloats)
{
    int st;
    // float -> vector sets every component of the destination.
    EXPR_Value *v = keep(EXPRnewValue(EXPR_TYPE_VECTOR));
    v->data.v->setSize(3);
    EXPR_Value *f = num(7);
    EXPECT_GE(f->type->convertTo(v, f), 0);
    EXPECT_EQ(text(v), "[7,7,7]");
    EXPECT_EQ(text(convert(num(4), EXPR_TYPE_VECTOR, &st)), "[4]");
    EXPECT_EQ(text(convert(num(4), EXPR_TYPE_MATRIX, &st)), "[[4]]");
    // vector -> float, matrix
    EXPECT_EQ(convert(vec({5, 6}), EXPR_TYPE_FLOAT, &st)->data.f, 5.0f);
    EXPR_Value *m = convert(vec({1, 2, 3}), EXPR_TYPE_MATRIX, &st);
    EXPECT_EQ(m->data.m->rows, 1);
    EXPECT_EQ(text(m), "[[1,2,3]]");
    // matrix -> float (element 0,0), vector (first row)
    EXPR_Value *mm = mat(2, 3, {9, 8, 7, 6, 5, 4});
    EXPECT_EQ(convert(mm, EXPR_TYPE_FLOAT, &st)->data.f, 9.0f);
    EXPECT_EQ(text(convert(mm, EXPR_TYPE_VECTOR, &st)), "[9,8,7]");
    // string -> vector, matrix; failures report a negative status
    EXPECT_EQ(text(convert(str("[1 2 3]"), EXPR_TYPE_VECTOR, &st)), "[1,2,3]");
    EXPECT_GE(st, 0);
    convert(str("1 2"), EXPR_TYPE_VECTOR, &st);
    EXPECT_LT(st, 0);
    convert(str(nullptr), EXPR_TYPE_VECTOR, &st);
    EXPECT_LT(st, 0);
    EXPECT_EQ(text(convert(str("[[1,2][3]]"), EXPR_TYPE_MATRIX, &st)), "[[1,2][3,0]]");
    EXPECT_GE(st, 0);
    convert(str("[ [1]]"), EXPR_TYPE_MATRIX, &st);
    EXPECT_LT(st, 0);
}

TEST_F(EXPR_StdSetsTest, StringCellsFromTextCarryTheirMarkers)
{
    EXPR_Type *t = EXPRgetType(EXPR_TYPE_STRING);
    ASSERT_NE(t->fromText, nullptr);
    struct Case { const char *text; bool expand; } cases[] = {
        {"plain", false}, {"$HOME/x", true}, {"a`b`", true}, {"", false}};
    for (const Case &c : cases)
    {
        EXPR_Value *cell = keep(t->fromText(c.text));
        EXPECT_STREQ(cell->data.s, c.text);
        EXPECT_TRUE(cell->flags & EXPR_FLAG_BUILTIN);
        EXPECT_EQ((cell->flags & EXPR_FLAG_EXPAND) != 0, c.expand) << c.text;
    }
    EXPR_Value *none = keep(t->fromText(nullptr));
    EXPECT_EQ(none->data.s, nullptr);
    // The other standard types are never made from a bare word.
    EXPECT_EQ(EXPRgetType(EXPR_TYPE_FLOAT)->fromText, nullptr);
    EXPECT_EQ(EXPRgetType(EXPR_TYPE_VECTOR)->fromText, nullptr);
    EXPECT_EQ(EXPRgetType(EXPR_TYPE_MATRIX)->fromText, nullptr);
}

TEST_F(EXPR_StdSetsTest, CopiesAreDeep)
{
    EXPR_Value *v = vec({1, 2, 3});
    EXPR_Value *v2 = keep(EXPRnewValue(EXPR_TYPE_VECTOR));
    v->type->copy(v2, v);
    v->data.v->set(0, 99);
    EXPECT_EQ(text(v2), "[1,2,3]");
    EXPR_Value *m = mat(2, 2, {1, 2, 3, 4});
    EXPR_Value *m2 = keep(EXPRnewValue(EXPR_TYPE_MATRIX));
    m->type->copy(m2, m);
    m->data.m->row[1][1] = 0;
    EXPECT_EQ(text(m2), "[[1,2][3,4]]");
    EXPR_Value *s = str("abc");
    EXPR_Value *s2 = keep(EXPRnewValue(EXPR_TYPE_STRING));
    s->type->copy(s2, s);
    EXPECT_NE(s2->data.s, s->data.s);
    EXPECT_STREQ(s2->data.s, "abc");
}

// Formatting and reading stay in the "C" locale when the program has
// switched to a locale with a decimal comma.
TEST_F(EXPR_StdSetsTest, NumbersIgnoreTheProgramLocale)
{
    const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    std::string saved = setlocale(LC_ALL, nullptr);
    const char *got = nullptr;
    for (const char *n : names)
        if ((got = setlocale(LC_ALL, n)))
            break;
    if (!got)
    {
        // Build one into the build tree when the system has none (kept
        // there for later runs).
        std::string dir = kvtest::buildDir() + "/test-locales";
        std::string cmd = "mkdir -p " + dir + " && { test -d " + dir +
                          "/de_DE.UTF-8 || localedef -i de_DE -f UTF-8 " +
                          dir + "/de_DE.UTF-8; } >/dev/null 2>&1";
        if (system(cmd.c_str()) == 0)
        {
            setenv("LOCPATH", dir.c_str(), 1);
            got = setlocale(LC_ALL, "de_DE.UTF-8");
            unsetenv("LOCPATH");
        }
        if (!got)
            GTEST_SKIP() << "no locale with a decimal comma available";
    }
    char probe[32];
    snprintf(probe, sizeof(probe), "%g", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale really is active
    EXPECT_EQ(text(num(0.5f)), "0.5");
    EXPECT_EQ(text(vec({1.5f, 2})), "[1.5,2]");
    int st;
    EXPECT_EQ(convert(str("2.75"), EXPR_TYPE_FLOAT, &st)->data.f, 2.75f);
    EXPECT_EQ(call("atof", {str("0.125")})->data.f, 0.125f);
    setlocale(LC_ALL, saved.c_str());
}

// ---------------------------------------------------------------------
// Float operators.

TEST_F(EXPR_StdSetsTest, FloatOperatorQuirks)
{
    struct Case { int level, token; float a, b, want; } cases[] = {
        {7, T_DIVIDE, 1, 0, 0},      // division by zero gives 0
        {7, T_DIVIDE, 1, 4, 0.25f},
        {7, T_POWER, 2, 3, 8},
        {7, T_POWER, -2, 2.4f, 4},   // negative base: rounded exponent
        {7, T_POWER, -2, 2.5f, -8},  // floor(2.5 + 0.5) = 3
        {7, T_POWER, 4, 0.5f, 2},    // positive base: real exponent
        {7, T_MOD, 7, 3, 1},
        {7, T_MOD, -7, 3, -1},
        {3, T_AND, 0.5f, 1, 0},      // both truncated
        {3, T_AND, 1.9f, -1.2f, 1},
        {3, T_OR, 0.9f, -0.9f, 0},
        {3, T_OR, 0, 2, 1},
        {3, T_AND, 1e30f, 1, 1},     // beyond the int range: still non-zero
        {4, T_EQ, 0.1f, 0.1f, 1},
        {4, T_NE, 1, 1, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(apply(c.level, c.token, num(c.a), num(c.b))->data.f, c.want)
            << "token " << c.token << " " << c.a << ", " << c.b;
    EXPECT_EQ(apply(8, T_MINUS, nullptr, num(2))->data.f, -2.0f);
    EXPECT_EQ(apply(8, T_PLUS, nullptr, num(2))->data.f, 2.0f);
    EXPECT_EQ(apply(5, T_NOT, nullptr, num(0))->data.f, 1.0f);
    EXPECT_EQ(apply(5, T_NOT, nullptr, num(0.1f))->data.f, 0.0f);
}

// ---------------------------------------------------------------------
// Strings.

TEST_F(EXPR_StdSetsTest, SearchAndCompare)
{
    struct Case { const char *fn, *a, *b; float want; } cases[] = {
        {"index", "abc", "c", 2}, {"index", "abc", "x", -1},
        {"index", "ab", "abcd", -1}, {"index", nullptr, "a", -1},
        {"index", "abc", nullptr, -1}, {"rindex", "abcabc", "bc", 4},
        {"rindex", "abc", "abcd", -1}, {"rindex", "aaa", "a", 2},
        {"strcmp", "a", "b", -1}, {"strcmp", "b", "a", 1},
        {"strcmp", "same", "same", 0}, {"strcmp", nullptr, "", -1},
        {"strcmp", "", nullptr, 1}, {"strcmp", nullptr, nullptr, 0},
        {"strcasecmp", "HeLLo", "hello", 0}, {"strcasecmp", nullptr, "a", -1},
        {"strcasecmp", nullptr, nullptr, 0},
        {"strmatch", "a*,^ab*", "ax", 1}, {"strmatch", "a*,^ab*", "abc", 0},
        {"strmatch", "A*", "abc", 0}, {"strmatch", "x y*", "yes", 1},
        {"strmatch", nullptr, "abc", 0}, {"strmatch", "*", nullptr, 0},
        {"strcasematch", "A*", "abc", 1}, {"strcasematch", "?b[cd]", "ABD", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(call(c.fn, {str(c.a), str(c.b)})->data.f, c.want)
            << c.fn << "(" << (c.a ? c.a : "null") << ", "
            << (c.b ? c.b : "null") << ")";
    // Case-insensitive order follows the lower-case letters.
    EXPECT_LT(call("strcasecmp", {str("apple"), str("BANANA")})->data.f, 0);
    EXPECT_GT(call("strcasecmp", {str("b"), str("A")})->data.f, 0);
    EXPECT_EQ(call("strlen", {str("hello")})->data.f, 5);
    EXPECT_EQ(call("strlen", {str(nullptr)})->data.f, 0);
}

// A wildcard compares up to the product of its length and the text's: a
// long one against a long text is millions of characters in one call.
// Inside a cook that work is charged to the cook's budget, which then
// refuses, and once it is spent no further match is tried.
TEST_F(EXPR_StdSetsTest, WildcardMatchesChargeWhatTheyCompareToTheCooksBudget)
{
    const std::string pattern = "*" + std::string(1000, 'a') + "b";
    const std::string text(4000, 'a');
    UT_FrameBudget budget;
    budget.setLimits(1000000, 0);
    UT_Interrupt irq;
    irq.setBudget(&budget);
    EXPR_Context ctx;
    ctx.interrupt = &irq;

    // Outside a cook nothing is charged and the answer is the match's.
    EXPECT_EQ(call("strmatch", {str("a*"), str("ax")}, ctx)->data.f, 1);
    EXPECT_EQ(call("strmatch", {str(pattern.c_str()), str(text.c_str())}, ctx)->data.f, 0);
    EXPECT_EQ(budget.getEvaluations(), 0);

    budget.start(0);
    budget.beginCook(0);
    // A short match costs next to nothing.
    EXPECT_EQ(call("strcasematch", {str("A*"), str("ax")}, ctx)->data.f, 1);
    EXPECT_LE(budget.getEvaluations(), 1);
    // The long one is charged a unit for every 16 characters compared:
    // about a million characters for each of the 3000 positions its star
    // tries would be 187500 units at least.
    const UT_StopTracker stops(&irq);
    call("strmatch", {str(pattern.c_str()), str(text.c_str())}, ctx);
    const int64_t one = budget.getEvaluations();
    EXPECT_GE(one, 180000);
    int calls = 1;
    while (!budget.isExceeded() && calls < 100) {
        call("strcasematch", {str(pattern.c_str()), str(text.c_str())}, ctx);
        ++calls;
    }
    EXPECT_TRUE(budget.isExceeded());
    EXPECT_LE(calls, 1000000 / one + 1);
    // Spent: a matching text answers 0 and charges nothing more, and the
    // cook's next poll stops with the budget's message.
    const int64_t spent = budget.getEvaluations();
    EXPECT_EQ(call("strmatch", {str("a*"), str("ax")}, ctx)->data.f, 0);
    call("strmatch", {str(pattern.c_str()), str(text.c_str())}, ctx);
    EXPECT_EQ(budget.getEvaluations(), spent);
    EXPECT_NE(irq.opInterrupt(), 0);
    EXPECT_EQ(stops.cause(), UT_STOP_BUDGET);
    EXPECT_NE(stops.refusal().find("used up their budget"), std::string::npos)
        << stops.refusal();
    budget.endCook();
}

TEST_F(EXPR_StdSetsTest, SubstrClampsToTheText)
{
    struct Case { const char *s; float start, len; const char *want; } cases[] = {
        {"hello", 1, 3, "ell"}, {"hello", 3, 10, "lo"}, {"hello", 5, 1, nullptr},
        {"hello", 0, 0, nullptr}, {"hello", 1.9f, 2.9f, "el"},
        {"hello", -2, 4, "he"}, {"hello", -10, 3, nullptr},
        {"hello", 2, 1e30f, "llo"}, {"hello", -1e30f, 1e30f, nullptr},
        {"hello", 1e30f, 1, nullptr}, {nullptr, 0, 3, nullptr}, {"", 0, 3, nullptr}};
    for (const Case &c : cases)
    {
        EXPR_Value *r = call("substr", {str(c.s), num(c.start), num(c.len)});
        if (c.want)
            EXPECT_STREQ(r->data.s, c.want) << c.start << "," << c.len;
        else
            EXPECT_EQ(r->data.s, nullptr) << c.start << "," << c.len;
    }
}

TEST_F(EXPR_StdSetsTest, PadzeroAndCase)
{
    EXPECT_EQ(text(call("padzero", {num(4), num(7)})), "0007");
    EXPECT_EQ(text(call("padzero", {num(3.6f), num(6.5f)})), "0007");
    EXPECT_EQ(text(call("padzero", {num(40), num(7)})), std::string(31, '0') + "7");
    EXPECT_EQ(text(call("padzero", {num(1e30f), num(1e30f)})).size(), 32u);
    EXPECT_EQ(text(call("padzero", {num(3), num(-4)})), "-04");
    // A negative width pads on the right (printf's "%0*d"). It is capped
    // at 32 characters too: the width comes from the expression, and an
    // uncapped -1e9 would ask printf for a text of a billion blanks.
    EXPECT_EQ(text(call("padzero", {num(-3), num(5)})), "5  ");
    EXPECT_EQ(text(call("padzero", {num(-2.6f), num(-4)})), "-4 ");
    EXPECT_EQ(text(call("padzero", {num(-1e9f), num(7)})), "7" + std::string(31, ' '));
    EXPECT_EQ(text(call("tolower", {str("AbC-1")})), "abc-1");
    EXPECT_EQ(text(call("toupper", {str("AbC-1")})), "ABC-1");
    EXPECT_EQ(call("tolower", {str(nullptr)})->data.s, nullptr);
    EXPECT_EQ(text(call("stripmatrix", {str("[[1,2][3]]")})), "  1 2  3  ");
    EXPECT_EQ(text(call("strcat", {str("ab"), str(nullptr)})), "ab");
}

TEST_F(EXPR_StdSetsTest, ArgAndArgcSplitWords)
{
    const char *line = "one \"two words\" three\n";
    EXPECT_EQ(call("argc", {str(line)})->data.f, 3);
    EXPECT_EQ(text(call("arg", {str(line), num(0)})), "one");
    EXPECT_EQ(text(call("arg", {str(line), num(1)})), "two words");
    EXPECT_EQ(text(call("arg", {str(line), num(2.9f)})), "three");
    EXPECT_EQ(call("arg", {str(line), num(3)})->data.s, nullptr);
    EXPECT_EQ(call("arg", {str(line), num(-1)})->data.s, nullptr);
    EXPECT_EQ(text(call("arg", {str("a \"b\\\"c\" d"), num(1)})), "b\\\"c");
    EXPECT_EQ(call("argc", {str("")})->data.f, 0);
    EXPECT_EQ(call("argc", {str(nullptr)})->data.f, 0);

    // 1022 words are counted; one more gives -1 and no word.
    std::string many;
    for (int i = 0; i < 1022; ++i)
        many += "w" + std::to_string(i) + " ";
    EXPECT_EQ(call("argc", {str(many.c_str())})->data.f, 1022);
    EXPECT_EQ(text(call("arg", {str(many.c_str()), num(1021)})), "w1021");
    many += "extra";
    EXPECT_EQ(call("argc", {str(many.c_str())})->data.f, -1);
    EXPECT_EQ(call("arg", {str(many.c_str()), num(0)})->data.s, nullptr);
}

TEST_F(EXPR_StdSetsTest, StringOperators)
{
    EXPECT_EQ(text(apply(6, T_PLUS, str("ab"), str("cd"))), "abcd");
    EXPECT_EQ(text(apply(6, T_PLUS, str(nullptr), str("cd"))), "cd");
    struct Case { const char *s; float i; const char *want; } cases[] = {
        {"abc", 1, "b"}, {"abc", 0.9f, "a"}, {"abc", -1, ""}, {"abc", 3, ""},
        {"abc", 1e30f, ""}, {nullptr, 0, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(text(apply(9, T_INDEX, str(c.s), num(c.i))), c.want) << c.i;
}

TEST_F(EXPR_StdSetsTest, DefaultExpanderUsesTheEnvironment)
{
    EXPR_StringExpander fn = EXPRgetStringExpander();
    ASSERT_NE(fn, nullptr);
    UTsetEnv("KV_EXPR_STD_TEST", "value");
    char *out = fn("a/$KV_EXPR_STD_TEST/${KV_EXPR_STD_TEST}", EXPR_Context());
    // The channel functions may have put their own expander in; the
    // default one expands from the environment the same way.
    EXPECT_STREQ(out, "a/value/value");
    free(out);
    std::string big(20000, 'x');
    out = fn(big.c_str(), EXPR_Context());
    ASSERT_NE(out, nullptr);
    EXPECT_LT(strlen(out), 8192u);  // cut at the buffer
    free(out);
}

// ---------------------------------------------------------------------
// Vectors.

TEST_F(EXPR_StdSetsTest, VectorOperators)
{
    struct Case { int level, token; EXPR_Value *a, *b; const char *want; };
    std::vector<Case> cases = {
        {7, T_TIMES, vec({1, 2, 3}), vec({4, 5, 6}), "[-3,6,-3]"},
        {7, T_TIMES, vec({1}), vec({0, 1}), "[0,0,1]"},
        {7, T_TIMES, vec({1, 2}), num(3), "[3,6]"},
        {7, T_TIMES, num(2), vec({1, -1}), "[2,-2]"},
        {7, T_DIVIDE, vec({2, 4}), num(2), "[1,2]"},
        {7, T_DIVIDE, vec({2, 4}), num(0), "[2,4]"},
        {6, T_MINUS, vec({1, 2, 3}), vec({1}), "[0,2,3]"},
        {6, T_MINUS, vec({1}), vec({1, 2, 3}), "[0,-2,-3]"},
        {6, T_PLUS, vec({1, 2}), vec({10, 20, 30}), "[11,22,30]"},
        {6, T_PLUS, vec({1, 2}), num(1), "[2,3]"},
        {6, T_MINUS, vec({1, 2}), num(1), "[0,1]"},
        {6, T_PLUS, num(1), vec({1, 2}), "[2,3]"},
        {6, T_MINUS, num(1), vec({1, 2}), "[0,-1]"},
        {8, T_MINUS, nullptr, vec({1, -2}), "[-1,2]"},
        {8, T_PLUS, nullptr, vec({1, -2}), "[1,-2]"}};
    for (const Case &c : cases)
        EXPECT_EQ(text(apply(c.level, c.token, c.a, c.b)), c.want)
            << text(c.a ? c.a : num(0)) << " op " << c.token << " " << text(c.b);
    EXPECT_EQ(apply(4, T_EQ, vec({-1, 2}), vec({-1, 2}))->data.f, 1);
    EXPECT_EQ(apply(4, T_EQ, vec({1, 2}), vec({1, 2, 0}))->data.f, 0);
    EXPECT_EQ(apply(4, T_NE, vec({1, 2}), vec({1, 3}))->data.f, 1);
    struct Index { float i, want; } idx[] = {{1, 20}, {-5, 10}, {9, 30}, {1.7f, 20}, {1e30f, 30}, {NAN, 10}};
    for (const Index &c : idx)
        EXPECT_EQ(apply(9, T_INDEX, vec({10, 20, 30}), num(c.i))->data.f, c.want) << c.i;
}

TEST_F(EXPR_StdSetsTest, VectorFunctions)
{
    EXPECT_EQ(text(call("vset", {num(3), num(0.7f)})), "[0,0,0]");
    EXPECT_EQ(text(call("vset", {num(-2), num(2.9f)})), "[2]");
    // max(int(n), 1) components as written would be 4 GB for n = 1e9 from
    // a synth's expression: the size is cut to the vector cap.
    EXPECT_EQ(call("vsize", {call("vset", {num(1e9f), num(1)})})->data.f,
              (float)EXPR_MAX_COMPONENTS);
    EXPECT_EQ(text(call("vector3", {num(1), num(2), num(3)})), "[1,2,3]");
    EXPECT_EQ(text(call("vector4", {num(1), num(2), num(3), num(4)})), "[1,2,3,4]");
    EXPECT_EQ(text(call("vector", {str("  [1, 2 3]")})), "[1,2,3]");
    EXPECT_EQ(text(call("vector", {str("[1,2")})), "[0]");
    EXPECT_EQ(text(call("vector", {str(nullptr)})), "[0]");
    EXPECT_EQ(call("dot", {vec({1, 2, 3}), vec({1, 1, 1, 9})})->data.f, 6);
    EXPECT_EQ(text(call("cross", {vec({1, 0, 0}), vec({0, 1, 0})})), "[0,0,1]");
    EXPECT_EQ(text(call("normalize", {vec({3, 4})})), "[0.6,0.8]");
    EXPECT_EQ(text(call("normalize", {vec({0, 0})})), "[0,0]");
    EXPECT_EQ(text(call("normalize", {vec({0.6f, 0.8f})})), "[0.6,0.8]");
    EXPECT_EQ(call("vlength", {vec({3, 4, 12})})->data.f, 13);
    EXPECT_EQ(call("vlength2", {vec({3, 4})})->data.f, 25);
    EXPECT_EQ(text(call("vscale", {vec({1, -2}), num(0.5f)})), "[0.5,-1]");
    EXPECT_EQ(call("vsize", {vec({1, 2, 3, 4, 5})})->data.f, 5);
    // Equal directions: rounding must not push acos past 1 into a NaN.
    float same = call("vangle", {vec({0.1f, 0.7f, 0.3f}), vec({0.2f, 1.4f, 0.6f})})->data.f;
    EXPECT_FALSE(std::isnan(same));
    EXPECT_NEAR(same, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(call("vangle", {vec({1, 0, 0}), vec({0, 0, 5})})->data.f, 90.0f);
    EXPECT_EQ(call("vangle", {vec({0, 0, 0}), vec({1, 0, 0})})->data.f, 90.0f);
}

// ---------------------------------------------------------------------
// Matrices.

TEST_F(EXPR_StdSetsTest, MatrixProductsPickTheirSize)
{
    // identity(3) * translate(1,2,3): one operand is 4x4, so 4x4.
    EXPR_Value *p = apply(7, T_TIMES, call("identity", {num(3)}),
                          call("translate", {num(1), num(2), num(3)}));
    EXPECT_EQ(text(p), "[[1,0,0,0][0,1,0,0][0,0,1,0][1,2,3,1]]");
    // Two small matrices multiply as 3x3 embedded in the identity.
    EXPR_Value *q = apply(7, T_TIMES, mat(2, 2, {1, 2, 3, 4}), mat(1, 1, {2}));
    EXPECT_EQ(text(q), "[[2,2,0][6,4,0][0,0,1]]");
    // A 2x5 matrix is below 4x4 too.
    EXPR_Value *r = apply(7, T_TIMES, mat(2, 5, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}),
                          mat(1, 1, {3}));
    EXPECT_EQ(r->data.m->rows, 3);
}

TEST_F(EXPR_StdSetsTest, VectorTimesMatrix)
{
    EXPR_Value *t = call("translate", {num(1), num(2), num(3)});
    // Up to three components and a 4x4 matrix: a point, translated.
    EXPECT_EQ(text(apply(7, T_TIMES, vec({1, 1, 1}), t)), "[2,3,4]");
    EXPECT_EQ(text(apply(7, T_TIMES, vec({1}), t)), "[2,2,3]");
    // Four components: a 4-vector, the w component carries the translation.
    EXPECT_EQ(text(apply(7, T_TIMES, vec({1, 1, 1, 0}), t)), "[1,1,1,0]");
    EXPECT_EQ(text(apply(7, T_TIMES, vec({1, 1, 1, 2}), t)), "[3,5,7,2]");
    // A small matrix extends by repeating its last row and column.
    EXPECT_EQ(text(apply(7, T_TIMES, vec({1, 1, 1}), mat(1, 1, {2}))), "[6,6,6]");
    EXPECT_EQ(text(apply(7, T_TIMES, vec({1, 2, 3, 4}), mat(2, 2, {1, 0, 0, 1}))),
              "[1,5,5]");
}

TEST_F(EXPR_StdSetsTest, MatrixOperators)
{
    EXPR_Value *a = mat(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(text(apply(7, T_TIMES, num(2), a)), "[[2,4][6,8]]");
    EXPECT_EQ(text(apply(7, T_TIMES, a, num(-1))), "[[-1,-2][-3,-4]]");
    EXPECT_EQ(text(apply(7, T_DIVIDE, a, num(2))), "[[0.5,1][1.5,2]]");
    EXPECT_EQ(text(apply(7, T_DIVIDE, a, num(0))), "[[1,2][3,4]]");
    EXPECT_EQ(text(apply(6, T_PLUS, a, mat(1, 3, {1, 1, 1}))), "[[2,3,1][3,4,0]]");
    EXPECT_EQ(text(apply(6, T_MINUS, mat(1, 1, {5}), a)), "[[4,-2][-3,-4]]");
    EXPECT_EQ(text(apply(8, T_MINUS, nullptr, a)), "[[-1,-2][-3,-4]]");
    EXPECT_EQ(apply(4, T_EQ, a, mat(2, 2, {1, 2, 3, 4}))->data.f, 1);
    EXPECT_EQ(apply(4, T_EQ, a, mat(2, 3, {1, 2, 0, 3, 4, 0}))->data.f, 0);
    EXPECT_EQ(apply(4, T_NE, a, mat(2, 2, {1, 2, 3, 5}))->data.f, 1);
}

TEST_F(EXPR_StdSetsTest, MatrixFunctions)
{
    EXPECT_EQ(text(call("identity", {num(2)})), "[[1,0][0,1]]");
    EXPECT_EQ(text(call("identity", {num(0)})), "[[0]]");
    EXPECT_EQ(call("mrows", {call("identity", {num(2)})})->data.f, 2);
    // An n x n identity as written would be a huge allocation for a large
    // n from a synth: both sizes are cut to the matrix cap.
    EXPR_Value *big = call("identity", {num(1e9f)});
    EXPECT_EQ(big->data.m->rows, (int)EXPR_MAX_DIMENSION);
    EXPECT_EQ(call("mcols", {big})->data.f, (float)EXPR_MAX_DIMENSION);
    EXPECT_EQ(text(call("mzero", {mat(2, 3, {1, 2, 3, 4, 5, 6})})), "[[0,0,0][0,0,0]]");
    EXPECT_EQ(text(call("transpose", {mat(2, 3, {1, 2, 3, 4, 5, 6})})), "[[1,4][2,5][3,6]]");
    EXPECT_EQ(text(call("matrix", {str("[[1,2][3,4]]")})), "[[1,2][3,4]]");
    EXPECT_EQ(text(call("matrix", {str("[1,2]")})), "[[0]]");
    EXPECT_EQ(text(call("matrix", {str(nullptr)})), "[[0]]");
    EXPECT_EQ(text(call("scale", {num(2), num(3), num(4)})),
              "[[2,0,0,0][0,3,0,0][0,0,4,0][0,0,0,1]]");
    EXPECT_EQ(text(call("rotate", {num(30), str(nullptr)})),
              text(call("identity", {num(4)})));
    EXPECT_EQ(text(call("rotate", {num(30), str("w")})),
              text(call("identity", {num(4)})));
    // A singular matrix inverts without an error.
    EXPR_Value *s = call("invert", {mat(2, 2, {1, 2, 2, 4})});
    EXPECT_EQ(s->data.m->rows, 3);
    EXPECT_EQ(EXPRerrorNumber, 0);
}

TEST_F(EXPR_StdSetsTest, RotationsFollowRowVectors)
{
    // 90 degrees about z turns x onto y.
    for (const char *axis : {"z", "Z", "zed"})
    {
        EXPR_Value *r = call("rotate", {num(90), str(axis)});
        EXPR_Value *p = apply(7, T_TIMES, vec({1, 0, 0}), r);
        EXPECT_NEAR(p->data.v->get(0), 0, 1e-6);
        EXPECT_NEAR(p->data.v->get(1), 1, 1e-6);
    }
    EXPR_Value *ra = call("rotaxis", {num(90), vec({0, 0, 7})});
    EXPR_Value *p = apply(7, T_TIMES, vec({1, 0, 0}), ra);
    EXPECT_NEAR(p->data.v->get(0), 0, 1e-6);
    EXPECT_NEAR(p->data.v->get(1), 1, 1e-6);
    // An axis of no length gives the identity, not a scaling.
    EXPECT_EQ(text(call("rotaxis", {num(30), vec({0, 0, 0})})),
              text(call("identity", {num(4)})));
    // dihedral turns a onto b.
    EXPR_Value *d = call("dihedral", {vec({1, 0, 0}), vec({0, 2, 0})});
    EXPR_Value *q = apply(7, T_TIMES, vec({1, 0, 0}), d);
    EXPECT_NEAR(q->data.v->get(0), 0, 1e-6);
    EXPECT_NEAR(q->data.v->get(1), 1, 1e-6);
    EXPECT_NEAR(q->data.v->get(2), 0, 1e-6);
    // Opposite directions give the identity.
    EXPECT_EQ(text(call("dihedral", {vec({1, 0, 0}), vec({-1, 0, 0})})),
              "[[1,0,0][0,1,0][0,0,1]]");
    // mlookat: a rotation (orthonormal rows) that is not the identity.
    EXPR_Value *l = call("mlookat", {vec({0, 0, 0}), vec({1, 1, 0})});
    ASSERT_EQ(l->data.m->rows, 3);
    for (int i = 0; i < 3; ++i)
    {
        float len = 0;
        for (int j = 0; j < 3; ++j)
            len += l->data.m->row[i][j] * l->data.m->row[i][j];
        EXPECT_NEAR(len, 1, 1e-5);
    }
    EXPECT_NE(text(l), "[[1,0,0][0,1,0][0,0,1]]");
    // The viewing rotation's -z axis turns toward to - from: looking down
    // -z is the identity, looking along +x has the rows (0,0,1), (0,1,0),
    // (-1,0,0) (worked by hand from the roll-pitch-yaw builder: yaw
    // asin(-1) = -90 degrees about y).
    struct Look { std::initializer_list<float> from, to; float want[9]; } looks[] = {
        {{0, 0, 0}, {0, 0, -5}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{0, 0, 0}, {5, 0, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
        {{1, 1, 1}, {1, 1, 6}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}}};
    for (const Look &c : looks)
    {
        EXPR_Value *m = call("mlookat", {vec(c.from), vec(c.to)});
        SCOPED_TRACE(text(m));
        ASSERT_EQ(m->data.m->rows, 3);
        ASSERT_EQ(m->data.m->cols, 3);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m->data.m->row[i / 3][i % 3], c.want[i], 1e-6) << i;
    }
    EXPECT_EQ(text(call("mlookat", {vec({1, 2, 3}), vec({1, 2, 3})})),
              "[[1,0,0][0,1,0][0,0,1]]");
}

} // namespace
