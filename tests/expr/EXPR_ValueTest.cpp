// Value cells, vectors and matrices with their literal texts, conversions
// between types, the environment variable types, and the registries of
// types, operators and functions.
#include "tests/expr/ExprTestFixture.h"

#include "util/UT_Env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exercises the layer below whole expressions: vector and matrix storage, the parsing of literals,
// conversion between cells, and the process-wide registries of types, operators and functions.
// Cells come from EXPRnewValue or EXPRconvert and go back through EXPRfreeValue, and most tests do
// this by hand. The registries outlive each test, so records added here are static, and some stay
// registered after their test ends. The error number is shared as well, which is why tests clear
// it between an expected failure and a later check for 0.
class EXPR_ValueTest : public ExprTestFixture {};

// Reads clamp to the nearest component while writes either grow the vector or do nothing. After
// set(3, 4) there are four components, so get(-5) reads component 0 and get(99) reads component 3.
TEST_F(EXPR_ValueTest, VectorComponentsClampAndGrow)
{
    EXPR_Vector v;
    EXPECT_EQ(v.size(), 1);
    EXPECT_EQ(v.get(0), 0.0f);
    v.set(3, 4.0f);  // grows with zero fill
    EXPECT_EQ(v.size(), 4);
    EXPECT_EQ(v.get(1), 0.0f);
    EXPECT_EQ(v.get(-5), 0.0f);
    EXPECT_EQ(v.get(99), 4.0f);
    v.set(-1, 9.0f);                    // ignored
    // Growing without bound would let an expression from a synth allocate
    // gigabytes: writes beyond the cap are ignored, sizes are cut to it.
    v.set(EXPR_MAX_COMPONENTS, 1.0f);
    EXPECT_EQ(v.size(), 4);
    v.setSize(EXPR_MAX_COMPONENTS + 10);
    EXPECT_EQ(v.size(), EXPR_MAX_COMPONENTS);
    // A vector keeps at least one component, so a size of 0 becomes 1.
    v.setSize(0);
    EXPECT_EQ(v.size(), 1);

    // Copy construction and assignment must each give the vector its own components: the write to
    // the copy leaves the source at 0 until the assignment carries the 2 over.
    EXPR_Vector copy(v);
    copy.set(0, 2.0f);
    EXPECT_EQ(v.get(0), 0.0f);
    v = copy;
    EXPECT_EQ(v.get(0), 2.0f);
}

// Both indexes clamp independently on reads, and a write grows both dimensions at once: set(2, 1)
// on a 1 x 1 matrix makes it 3 x 2 with zeros elsewhere.
TEST_F(EXPR_ValueTest, MatrixElementsClampAndGrow)
{
    EXPR_Matrix m;
    EXPECT_EQ(m.rows, 1);
    EXPECT_EQ(m.cols, 1);
    m.set(2, 1, 5.0f);
    EXPECT_EQ(m.rows, 3);
    EXPECT_EQ(m.cols, 2);
    EXPECT_EQ(m.get(0, 1), 0.0f);
    EXPECT_EQ(m.get(9, 9), 5.0f);
    EXPECT_EQ(m.get(-1, -1), 0.0f);
    m.set(-1, 0, 1.0f);
    // As for vectors: unbounded growth would be a huge allocation from one
    // hostile index, so writes past the cap are ignored.
    m.set(0, EXPR_MAX_DIMENSION, 1.0f);
    EXPECT_EQ(m.cols, 2);
    // Unlike a vector's setSize(0), which falls back to 1, a row count of 0 leaves the matrix
    // untouched.
    m.setRows(0);  // ignored
    EXPECT_EQ(m.rows, 3);
    m.setSize(EXPR_MAX_DIMENSION + 5, 2);
    EXPECT_EQ(m.rows, EXPR_MAX_DIMENSION);
    m.reset();
    EXPECT_EQ(m.rows, 1);
    EXPECT_EQ(m.get(0, 0), 0.0f);
}

// A failed parse still leaves what it read: "[1,2" returns 0 with components 1 and 2. An element
// without a number counts as 0, so the trailing comma in "[1,]" makes a second component.
TEST_F(EXPR_ValueTest, VectorLiterals)
{
    struct Case {
        const char *text;
        int ok;
        std::vector<float> components;
    } cases[] = {
        {"[1,2,3]", 1, {1, 2, 3}},
        {"  [1 2 3]", 1, {1, 2, 3}},
        {"[1, 2,\t3]", 1, {1, 2, 3}},
        {"[-.5,2e1]", 1, {-0.5f, 20}},
        {"[]", 1, {0}},
        {"[1,]", 1, {1, 0}},
        {"[ 1]", 1, {0, 1}},  // no blanks are skipped after '['
        {"[abc,4]", 1, {0, 4}},
        {"[1,2", 0, {1, 2}},
        {"1,2]", 0, {0}},
        {"", 0, {0}},
    };
    for (const Case &c : cases) {
        EXPR_Vector v;
        // Leaves six components behind, so the parse must drop old contents and not merely
        // overwrite the first few.
        v.set(5, 1.0f);
        EXPECT_EQ(v.parse(c.text), c.ok) << c.text;
        // The size has to match before the components are compared, because a read past the end
        // clamps and would repeat the last component instead of failing.
        ASSERT_EQ(v.size(), (int)c.components.size()) << c.text;
        for (size_t i = 0; i < c.components.size(); i++)
            EXPECT_FLOAT_EQ(v.get((int)i), c.components[i]) << c.text;
    }
    EXPR_Vector v;
    EXPECT_EQ(v.parse(nullptr), 0);

    // An element is at most 125 characters; the rest of a longer one is
    // read as further elements, never past the text.
    std::string longText = "[" + std::string(300, '7') + "]";
    EXPECT_EQ(v.parse(longText.c_str()), 1);
    // The 300 digits split into elements of 125, 125 and 50 characters. Only the count is checked,
    // since numbers of that many digits are far beyond a float's range.
    EXPECT_EQ(v.size(), 3);
}

// The longest row sets the column count and shorter rows are filled with 0. Blanks may stand
// before the literal and between rows, but not between the two opening brackets, and a comma
// between rows is an error.
TEST_F(EXPR_ValueTest, MatrixLiterals)
{
    EXPR_Matrix m;
    EXPECT_EQ(m.parse("[[1,2][3]]"), 1);
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.cols, 2);
    EXPECT_EQ(m.get(0, 1), 2.0f);
    EXPECT_EQ(m.get(1, 0), 3.0f);
    EXPECT_EQ(m.get(1, 1), 0.0f);

    EXPECT_EQ(m.parse("  [[1 0] [0 1]]"), 1);
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.get(1, 1), 1.0f);

    const char *bad[] = {"[ [1]]", "[[1][2]", "[[1],[2]]", "[[1", "[1]",
                         "", "[[1]x]"};
    for (const char *text : bad)
        EXPECT_EQ(m.parse(text), 0) << text;
    EXPECT_EQ(m.parse(nullptr), 0);
}

// Text to float never fails here: it reads a leading number and ignores the rest, and gives 0 if
// the text does not start with one. Leading blanks are not skipped, so "  5" gives 0, unlike with
// atof.
TEST_F(EXPR_ValueTest, Conversions)
{
    struct ToFloat {
        const char *text;
        float value;
    } toFloat[] = {{"abc", 0}, {"  5", 0}, {"5abc", 5}, {"-.5", -0.5f},
                   {"+2e2", 200}, {".25x", 0.25f}};
    for (const ToFloat &c : toFloat) {
        EXPR_Value *s = EXPRnewValue(EXPR_TYPE_STRING);
        EXPRsetString(s, c.text);
        EXPR_Value *f = EXPRconvert(s, EXPR_TYPE_FLOAT);
        ASSERT_NE(f, nullptr) << c.text;
        EXPECT_EQ(EXPRtypeId(f), EXPR_TYPE_FLOAT);
        // A converted cell is a new one marked temporary, and the caller frees it separately from
        // its source.
        EXPECT_TRUE(f->flags & EXPR_FLAG_TEMPORARY);
        EXPECT_FLOAT_EQ(f->data.f, c.value) << c.text;
        EXPRfreeValue(f);
        EXPRfreeValue(s);
    }

    EXPR_Value *v = EXPRnewValue(EXPR_TYPE_VECTOR);
    v->data.v->parse("[1,2,3]");
    EXPR_Value *s = EXPRconvert(v, EXPR_TYPE_STRING);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->data.s, "[1,2,3]");
    EXPRfreeValue(s);
    // With no new cell made, source and result are the same pointer and must be freed once only.
    EXPECT_EQ(EXPRconvert(v, EXPR_TYPE_VECTOR), v);  // same type: itself
    EXPRfreeValue(v);

    EXPR_Value *m = EXPRnewValue(EXPR_TYPE_MATRIX);
    m->data.m->parse("[[1,0][0,1]]");
    s = EXPRconvert(m, EXPR_TYPE_STRING);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->data.s, "[[1,0][0,1]]");
    EXPRfreeValue(s);
    EXPRfreeValue(m);

    // Texts that are literals convert; others fail.
    EXPR_Value *text = EXPRnewValue(EXPR_TYPE_STRING);
    EXPRsetString(text, "[1 2 3]");
    EXPR_Value *vec = EXPRconvert(text, EXPR_TYPE_VECTOR);
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec->data.v->size(), 3);
    EXPRfreeValue(vec);
    EXPRsetString(text, "[ [1]]");
    EXPECT_EQ(EXPRconvert(text, EXPR_TYPE_MATRIX), nullptr);
    EXPRfreeValue(text);
    // A failed conversion reports itself by the null result alone and leaves the error number at
    // 0.
    EXPECT_EQ(EXPRerrorNumber, 0);
}

// An unregistered id still yields a usable float cell or type, with the failure recorded in the
// error number, so callers get no null. Id 3 must therefore stay unregistered for this test to
// hold.
TEST_F(EXPR_ValueTest, InvalidTypeIdsFallBackToFloat)
{
    EXPR_Value *cell = EXPRnewValue(3);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_BAD_TYPE);
    EXPECT_EQ(EXPRtypeId(cell), EXPR_TYPE_FLOAT);
    EXPRfreeValue(cell);
    EXPRclearError();
    // The error number was cleared just before, so the value checked next can only come from this
    // lookup.
    EXPECT_EQ(EXPRgetType(-1)->id, EXPR_TYPE_FLOAT);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_BAD_TYPE);
    EXPRclearError();
    EXPECT_EQ(EXPRgetType(100000)->id, EXPR_TYPE_FLOAT);
    EXPECT_EQ(EXPRfreeValue(nullptr), -1);
}

TEST_F(EXPR_ValueTest, FreedCellsAreReused)
{
    EXPR_Value *a = EXPRnewValue(EXPR_TYPE_STRING);
    EXPRsetString(a, "text");
    // Sets every flag bit, so that a reused cell which kept its old flags would show up in the
    // check for 0 below.
    a->flags = 0xffffffffu;
    EXPRfreeValue(a);
    EXPR_Value *b = EXPRnewValue(EXPR_TYPE_FLOAT);
    // The next cell handed out is the one just freed, now with another type. A pointer kept after
    // EXPRfreeValue may thus refer to someone else's live cell.
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->flags, 0u);
    EXPECT_EQ(b->data.f, 0.0f);
    EXPRfreeValue(b);
}

// The compiled program holds the variable's name rather than its value: with the same program, "3"
// gives 3 + 1 = 4 and then "5.5" gives 6.5. Whether the name exists is decided at compilation, so
// unsetting it later reads as empty without an error.
TEST_F(EXPR_ValueTest, EnvironmentVariablesAreReadAtEachEvaluation)
{
    UTsetEnv("EXPR_TEST_VALUE", "3");
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, "$EXPR_TEST_VALUE + 1");
    EXPECT_EQ(EXPRevalFloat(expr), 4.0f);
    EXPR_Instruction *program = expr->program;
    ASSERT_NE(program, nullptr);
    UTsetEnv("EXPR_TEST_VALUE", "5.5");
    EXPECT_EQ(EXPRevalFloat(expr), 6.5f);
    EXPECT_EQ(expr->program, program);  // not recompiled
    EXPECT_EQ(EXPRerrorNumber, 0);

    // ${NAME} with a plain name is $NAME.
    EXPRsetSource(expr, "${EXPR_TEST_VALUE} * 2");
    EXPECT_EQ(EXPRevalFloat(expr), 11.0f);
    EXPRsetSource(expr, "$EXPR_TEST_VALUE");
    char *text = EXPRevalString(expr);
    EXPECT_STREQ(text, "5.5");
    // The text returned by EXPRevalString belongs to the caller and is released with free.
    free(text);
    UTsetEnv("EXPR_TEST_VALUE", "[1 2 3]");
    EXPR_Vector v;
    EXPECT_EQ(EXPRevalVector(expr, v), 1);
    EXPECT_EQ(v.size(), 3);
    EXPR_Matrix m;
    EXPECT_EQ(EXPRevalMatrix(expr, m), 0);  // no conversion to matrix
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_BAD_TYPE);
    // Clears the expected matrix failure, so the check for 0 after the variable is unset concerns
    // that evaluation alone.
    EXPRclearError();

    // Unset: the compiled program reads an empty value.
    UTunsetEnv("EXPR_TEST_VALUE");
    EXPECT_EQ(EXPRevalFloat(expr), 0.0f);
    EXPECT_EQ(EXPRerrorNumber, 0);
    // ...and a fresh compilation no longer finds the name.
    EXPRsetSource(expr, "$EXPR_TEST_VALUE");
    EXPECT_EQ(EXPRevalFloat(expr), 0.0f);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_UNDEFINED_VARIABLE);
    EXPRfreeExpression(expr);
}

// Stands in for the string expander and knows a single name. It compares against the whole form,
// dollar sign and braces included, because that is what the cell passes on; other text comes back
// unchanged.
char *
testExpander(const char *text, const EXPR_Context &)
{
    if (strcmp(text, "${my var}") == 0)
        return EXPRstrdup("7");
    return EXPRstrdup(text);
}

TEST_F(EXPR_ValueTest, BracedNamesAreExpandedAtConversion)
{
    // The expander is shared by the whole process, so the previous one is kept and put back at the
    // end for the tests that follow.
    EXPR_StringExpander old = EXPRgetStringExpander();
    EXPRsetStringExpander(testExpander);
    EXPECT_EQ(evalFloat("${my var} + 1"), 8.0f);
    EXPECT_EQ(evalString("${my var}"), "7");

    // The cell holds the whole ${...} form.
    EXPR_Value *cell = nullptr;
    for (EXPR_Type *t = EXPRgetVariableTypes(); t && !cell; t = t->next)
        if (t->id == EXPR_TYPE_BRACEVAR)
            cell = t->fromText("{my var}");
    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(cell->data.s, "${my var}");
    EXPRfreeValue(cell);
    EXPRsetStringExpander(old);
}

TEST_F(EXPR_ValueTest, VariableTypeOrder)
{
    // "bracevariable" is consulted before "unixvariable".
    EXPR_Type *first = EXPRgetVariableTypes();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "bracevariable");
    ASSERT_NE(first->next, nullptr);
    EXPECT_STREQ(first->next->name, "unixvariable");
    // A second installation changes nothing (and makes no loop).
    EXPRinitVariableTypes();
    EXPRaddVariableType(first, 0);
    EXPECT_EQ(EXPRgetVariableTypes(), first);
    EXPECT_STREQ(first->next->name, "unixvariable");
    // Exactly two variable types are registered. Adding a linked record again must not touch its
    // next pointer, or walking the list might never end.
    EXPECT_EQ(first->next->next, nullptr);
}

TEST_F(EXPR_ValueTest, ValueTypeReplacedById)
{
    // The registry links these records through their own next field and nothing removes them here,
    // so they must outlive the test. Their handlers are null, so no cell of type 15 may be
    // created.
    static EXPR_Type first = {15,      "first",  nullptr, nullptr, nullptr,
                              nullptr, nullptr,  nullptr, nullptr, nullptr,
                              nullptr};
    static EXPR_Type second = {15,      "second", nullptr, nullptr, nullptr,
                               nullptr, nullptr,  nullptr, nullptr, nullptr,
                               nullptr};
    EXPRaddValueType(&first);
    EXPECT_EQ(EXPRgetType(15), &first);
    // Taken before the replacement, to compare with what the new record links to.
    EXPR_Type *after = first.next;
    EXPRaddValueType(&second);
    EXPECT_EQ(EXPRgetType(15), &second);
    EXPECT_EQ(EXPRgetValueTypes(), &second);  // first's place in the list
    EXPECT_EQ(second.next, after);
    int count = 0;
    for (EXPR_Type *t = EXPRgetValueTypes(); t; t = t->next)
        count += t->id == 15;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(EXPRerrorNumber, 0);
}

// The function is declared to return a float, so the handler writes straight into the result's
// float field. It takes no arguments and ignores the argument array.
void
answerHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    result->data.f = 1.0f;
}

void
otherHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    result->data.f = 2.0f;
}

TEST_F(EXPR_ValueTest, FunctionReplacedByName)
{
    static EXPR_Function first(0, "zz_exprtest", 0, EXPR_TYPE_FLOAT, nullptr,
                               answerHandler);
    static EXPR_Function second(0, "zz_exprtest", 0, EXPR_TYPE_FLOAT, nullptr,
                                otherHandler);
    EXPRaddFunction(&first);
    EXPECT_EQ(evalFloat("zz_exprtest()"), 1.0f);
    // Counted with the first function already in the table, so a replacement keeps this number and
    // the removal lowers it by one.
    int before = EXPRnumFunctions();
    EXPRaddFunction(&second);
    EXPECT_EQ(EXPRfindFunction("zz_exprtest"), &second);
    EXPECT_EQ(evalFloat("zz_exprtest()"), 2.0f);

    ASSERT_EQ(EXPRnumFunctions(), before);
    int seen = 0;
    for (int i = 0; i < EXPRnumFunctions(); i++) {
        EXPR_Function *fn = EXPRgetFunction(i);
        if (strcmp(fn->name, "zz_exprtest") == 0) {
            EXPECT_EQ(fn, &second);
            seen++;
        }
        if (i > 0) {
            // Strictly less, so the check demands both sorted names and no duplicates.
            EXPECT_LT(strcmp(EXPRgetFunction(i - 1)->name, fn->name), 0);
        }
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(EXPRgetFunction(-1), nullptr);
    EXPECT_EQ(EXPRgetFunction(EXPRnumFunctions()), nullptr);

    EXPRremoveFunction(&second);
    EXPECT_EQ(EXPRfindFunction("zz_exprtest"), nullptr);
    EXPECT_EQ(EXPRnumFunctions(), before - 1);
    int error = 0;
    evalFloat("zz_exprtest()", &error);
    EXPECT_EQ(error, EXPR_ERR_UNKNOWN_FUNCTION);
}

TEST_F(EXPR_ValueTest, OperatorLevels)
{
    static EXPR_Operator op = {0, 99, 1, 0, 0, 0, nullptr, nullptr};
    // The rejected levels are reported on standard output, so it is captured to compare the
    // messages word for word.
    testing::internal::CaptureStdout();
    EXPRaddOperator(&op, EXPR_NUM_LEVELS);
    EXPRaddOperator(&op, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PROGRAMMING ERROR: Op 12 not in 0 to 11\n"
              "PROGRAMMING ERROR: Op -1 not in 0 to 11\n");
    EXPECT_EQ(EXPRgetOperators(EXPR_NUM_LEVELS), nullptr);

    // The same record added twice stays once in its list.
    EXPRaddOperator(&op, 10);
    EXPRaddOperator(&op, 10);
    EXPECT_EQ(EXPRgetOperators(10), &op);
    // Linked twice, the record would point to itself. Null also shows that it is alone in level
    // 10.
    EXPECT_EQ(op.next, nullptr);
    EXPECT_EQ(EXPRfindOperator(&op, 0, 0), &op);
    EXPECT_EQ(EXPRfindOperator(&op, 0, 1), nullptr);

    // The float '+' is the last of level 6's '+' variants.
    EXPR_Operator *plus = nullptr;
    for (EXPR_Operator *o = EXPRgetOperators(6); o; o = o->next)
        if (o->token == 1 && o->binary)
            plus = plus ? plus : o;
    ASSERT_NE(plus, nullptr);
    EXPR_Operator *floats = EXPRfindOperator(plus, 0, 0);
    ASSERT_NE(floats, nullptr);
    for (EXPR_Operator *o = floats->next; o; o = o->next)
        EXPECT_FALSE(o->token == 1 && o->binary);
}

} // namespace

// Every pair of the standard value types, with the results the conversion
// table gives, worked by hand: a float fills the destination's existing
// components (one in a fresh vector) or a 1 x 1 matrix; a vector gives its
// first component, a 1 x n matrix; a matrix gives element (0, 0) and its
// first row; texts print with "%g"; a text that is no literal fails.
TEST_F(EXPR_ValueTest, ConversionTableOfTheStandardTypes)
{
    // Fills the source cell directly, without EXPRconvert, so that a wrong result points to the
    // conversion under test. The caller owns the cell.
    auto make = [](int type, const char *literal) {
        EXPR_Value *cell = EXPRnewValue(type);
        switch (type) {
        case EXPR_TYPE_FLOAT: cell->data.f = (float)atof(literal); break;
        case EXPR_TYPE_STRING: EXPRsetString(cell, literal); break;
        case EXPR_TYPE_VECTOR: cell->data.v->parse(literal); break;
        case EXPR_TYPE_MATRIX: cell->data.m->parse(literal); break;
        }
        return cell;
    };
    // The result written as a literal of its own type: a float as "%g",
    // a vector as [a,b,...], a matrix as [[..][..]], a string as is.
    auto show = [](EXPR_Value *cell) {
        std::string out;
        char buf[64];
        switch (EXPRtypeId(cell)) {
        case EXPR_TYPE_FLOAT:
            snprintf(buf, sizeof(buf), "%g", cell->data.f);
            return std::string(buf);
        case EXPR_TYPE_STRING: return std::string(cell->data.s ? cell->data.s : "(null)");
        case EXPR_TYPE_VECTOR:
            out = "[";
            for (int i = 0; i < cell->data.v->size(); i++) {
                // The comma goes in front of every component but the first, so none trails. A
                // trailing one would read back as an extra 0.
                snprintf(buf, sizeof(buf), i ? ",%g" : "%g", cell->data.v->get(i));
                out += buf;
            }
            return out + "]";
        case EXPR_TYPE_MATRIX:
            out = "[";
            for (int r = 0; r < cell->data.m->rows; r++) {
                out += "[";
                for (int c = 0; c < cell->data.m->cols; c++) {
                    snprintf(buf, sizeof(buf), c ? ",%g" : "%g", cell->data.m->get(r, c));
                    out += buf;
                }
                out += "]";
            }
            return out + "]";
        }
        return std::string("?");
    };
    const int F = EXPR_TYPE_FLOAT, S = EXPR_TYPE_STRING, V = EXPR_TYPE_VECTOR,
              M = EXPR_TYPE_MATRIX;
    struct Case {
        int from;
        const char *literal;
        int to;
        const char *result;  // null: the conversion fails
    } cases[] = {
        {F, "2.5", S, "2.5"},
        {F, "0.00001", S, "1e-05"},
        {F, "1234567", S, "1.23457e+06"},
        {F, "3", V, "[3]"},
        {F, "-4", M, "[[-4]]"},
        {S, "7.5e-1 apples", F, "0.75"},
        {S, "[1,2]", V, "[1,2]"},
        {S, "  [[1][2,3]]", M, "[[1,0][2,3]]"},
        {S, "[1,2]", M, nullptr},
        {S, "abc", V, nullptr},
        {S, "[1,2", V, nullptr},
        {V, "[1,2,3]", F, "1"},
        {V, "[0.5,-2]", S, "[0.5,-2]"},
        {V, "[1,2,3]", M, "[[1,2,3]]"},
        {M, "[[1,2][3,4]]", F, "1"},
        {M, "[[1,2,3][4,5,6]]", V, "[1,2,3]"},
        {M, "[[1,2,3][4,5,6]]", S, "[[1,2,3][4,5,6]]"},
        {M, "[[0.5]]", S, "[[0.5]]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + c.literal + " -> " +
                     std::to_string(c.to));
        EXPR_Value *src = make(c.from, c.literal);
        EXPR_Value *dest = EXPRconvert(src, c.to);
        if (!c.result) {
            EXPECT_EQ(dest, nullptr);
        } else {
            ASSERT_NE(dest, nullptr);
            EXPECT_EQ(EXPRtypeId(dest), c.to);
            EXPECT_EQ(show(dest), c.result);
            EXPRfreeValue(dest);
        }
        EXPRfreeValue(src);
    }
    // A float fills every component the destination already has.
    EXPR_Value *three = EXPRnewValue(V);
    three->data.v->setSize(3);
    EXPR_Value *f = make(F, "2");
    // Called directly because EXPRconvert makes its own destination, which would have one
    // component. Here 0 means success, whereas parse returns 1.
    ASSERT_EQ(f->type->convertTo(three, f), 0);
    EXPECT_EQ(show(three), "[2,2,2]");
    EXPRfreeValue(f);
    EXPRfreeValue(three);
    EXPRclearError();
}
