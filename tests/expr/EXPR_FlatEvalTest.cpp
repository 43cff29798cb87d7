// Float programs run from their flat form; every other program, and every
// program while the flat form is switched off, runs through the general
// walk. The two must not be told apart: each expression here is run through
// both with the same protocol (float, cell and text entry points, three
// rounds, with the variables changing between rounds), and everything
// observable is compared: value bits, result cell type and flags, error
// numbers, the expression's flags, whether the program was kept, the order
// and count of variable conversions and typeOf calls, the random generator
// state and the flags of a function whose descriptor changes per call.
#include "tests/expr/ExprTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Rand.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------
// A variable type: $A reads theA (time dependent), $N counts its
// conversions and gives the count (so the order of conversions shows),
// $Z reads a NaN, $B never converts.

enum { TEST_VAR_ID = 40, TEST_TYPEOF_ID = 41 };

float theA = 2.5f;
float theNaN = 0.0f;  // set to a NaN when installed
int theN = 0;
int theTypeOfCalls = 0;
std::string theConversions;

EXPR_Value *
varFromText(const char *name)
{
    void *where;
    uint32_t flags = 0;
    if (!strcmp(name, "A")) {
        where = &theA;
        flags = EXPR_FLAG_TIME;
    } else if (!strcmp(name, "N")) {
        where = &theN;
        flags = EXPR_FLAG_UNCACHEABLE;
    } else if (!strcmp(name, "Z")) {
        where = &theNaN;
    } else if (!strcmp(name, "B")) {
        where = nullptr;
    } else {
        return nullptr;
    }
    EXPR_Value *cell = EXPRnewValue(TEST_VAR_ID);
    cell->data.p = where;
    cell->flags |= flags;
    return cell;
}

int
varConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    if (EXPRtypeId(dest) != EXPR_TYPE_FLOAT || !src->data.p)
        return -1;
    if (src->data.p == &theN) {
        theN++;
        theConversions += "N";
        dest->data.f = (float)theN;
    } else {
        theConversions += src->data.p == &theA ? "A" : "Z";
        dest->data.f = *(const float *)src->data.p;
    }
    return 0;
}

EXPR_Type theVarType = {TEST_VAR_ID, "testVar", nullptr, nullptr,
                        varFromText, varConvertTo, nullptr, nullptr,
                        nullptr, "", nullptr};

// A variable type whose cells name the float their conversion reads, so
// that float programs read it directly: $D reads theD (time dependent),
// $E reads theE; $U reads theU but names no address, so it is converted
// as usual.

enum { TEST_DIRECT_ID = 42 };

float theD = 1.75f;
float theE = -0.375f;
float theU = 4.5f;
// $H converts to theHValue and leaves it in theHCache, where direct reads
// find it (a NaN there: not computed yet).
float theHValue = 1.0f;
float theHCache = 0.0f;
int theHConversions = 0;

EXPR_Value *
directFromText(const char *name)
{
    EXPR_Value *cell;
    if (!strcmp(name, "D")) {
        cell = EXPRnewValue(TEST_DIRECT_ID);
        cell->data.p = &theD;
        cell->flags |= EXPR_FLAG_TIME;
    } else if (!strcmp(name, "E")) {
        cell = EXPRnewValue(TEST_DIRECT_ID);
        cell->data.p = &theE;
    } else if (!strcmp(name, "U")) {
        cell = EXPRnewValue(TEST_DIRECT_ID);
        cell->data.p = &theU;
        cell->flags |= EXPR_FLAG_NODE;
    } else if (!strcmp(name, "H")) {
        cell = EXPRnewValue(TEST_DIRECT_ID);
        cell->data.p = &theHCache;
    } else {
        return nullptr;
    }
    return cell;
}

// Conversions of the type, outside the traces (reading the address
// directly instead is the point).
int theDirectConversions = 0;

int
directConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    if (EXPRtypeId(dest) != EXPR_TYPE_FLOAT)
        return -1;
    if (src->data.p == &theHCache) {
        theHConversions++;
        theHCache = theHValue;
        dest->data.f = theHValue;
        return 0;
    }
    theDirectConversions++;
    dest->data.f = *(const float *)src->data.p;
    return 0;
}

const float *
directAddress(const EXPR_Value *cell)
{
    return cell->data.p == &theU ? nullptr : (const float *)cell->data.p;
}

EXPR_Type theDirectType = {TEST_DIRECT_ID, "testDirect", nullptr, nullptr,
                           directFromText, directConvertTo, nullptr,
                           nullptr, nullptr, "", nullptr, directAddress};

// A variable type with a typeOf that counts its calls: $Q is 7.25.
EXPR_Value *
typeOfFromText(const char *name)
{
    if (strcmp(name, "Q"))
        return nullptr;
    EXPR_Value *cell = EXPRnewValue(TEST_TYPEOF_ID);
    cell->data.f = 7.25f;
    return cell;
}

int
typeOfConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    if (EXPRtypeId(dest) != EXPR_TYPE_FLOAT)
        return -1;
    theConversions += "Q";
    dest->data.f = src->data.f;
    return 0;
}

int
typeOfCount(EXPR_Value *)
{
    theTypeOfCalls++;
    return TEST_TYPEOF_ID;
}

EXPR_Type theTypeOfType = {TEST_TYPEOF_ID, "testTypeOf", nullptr, nullptr,
                           typeOfFromText, typeOfConvertTo, nullptr,
                           nullptr, typeOfCount, "", nullptr};

// ---------------------------------------------------------------------
// Test functions.

const int F1[] = {EXPR_TYPE_FLOAT};

// Its descriptor's time flag flips on every call, as "eval" changes its
// descriptor per call: the flags must be read after each call.
void
flipHandler(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args)
{
    self->flags ^= EXPR_FLAG_TIME;
    result->data.f = args[0]->data.f;
}

// Evaluates the current expression again, for the same context:
// recursion ends in error 8.
void
againHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
             const EXPR_Context &ctx)
{
    result->data.f =
        EXPRevalFloat(EXPRgetCurrentExpression(), ctx) + args[0]->data.f;
}

// Replaces the current expression's source while its program runs.
void
resourceHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    EXPR_Expression *expr = EXPRgetCurrentExpression();
    std::string source = expr->source ? expr->source : "";
    EXPRsetSource(expr, source.c_str());
    result->data.f = args[0]->data.f;
}

// Evaluates another expression that fails, for the same context.
EXPR_Expression *theFailing = nullptr;

void
nestHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
            const EXPR_Context &ctx)
{
    result->data.f = EXPRevalFloat(theFailing, ctx) + args[0]->data.f;
}

void
zeroHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **)
{
    result->data.f = 1.0f;
}

// Hands back a string cell in place of its float result.
void
stringResultHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", (double)args[0]->data.f + 0.5);
    result->type = EXPRgetType(EXPR_TYPE_STRING);
    result->data.s = nullptr;
    EXPRsetString(result, buf);
}

// Records the flags and identity of its argument and result cells.
std::string theCellsSeen;

void
cellsHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "[%x %x %d]", (unsigned)args[0]->flags,
             (unsigned)result->flags, args[1] == nullptr);
    theCellsSeen += buf;
    result->data.f = args[0]->data.f;
}

// Whether its result cell lives on the evaluating thread's stack (the flat
// walk's scratch cells) rather than on the heap (the free list).
bool theResultOnStack = false;

void
whereHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)
{
    char here;
    intptr_t d = (intptr_t)result - (intptr_t)&here;
    theResultOnStack = d > -(1 << 20) && d < (1 << 20);
    result->data.f = args[0]->data.f;
}

EXPR_Function theFlip(0, "flip", 1, EXPR_TYPE_FLOAT, F1, flipHandler);
EXPR_Function theAgain(0, "again", 1, EXPR_TYPE_FLOAT, F1, againHandler);
EXPR_Function theResource(0, "resrc", 1, EXPR_TYPE_FLOAT, F1,
                          resourceHandler);
EXPR_Function theNest(0, "nest", 1, EXPR_TYPE_FLOAT, F1, nestHandler);
EXPR_Function theZero(EXPR_FLAG_NODE, "zero", 0, EXPR_TYPE_FLOAT, nullptr,
                      zeroHandler);
EXPR_Function theStringResult(0, "strres", 1, EXPR_TYPE_FLOAT, F1,
                              stringResultHandler);
EXPR_Function theCells(0, "cells", 1, EXPR_TYPE_FLOAT, F1, cellsHandler);
EXPR_Function theWhere(0, "where", 1, EXPR_TYPE_FLOAT, F1, whereHandler);

// A variable type that names no variable: registering it changes the type
// tables and nothing else.
EXPR_Value *
noVariableFromText(const char *)
{
    return nullptr;
}

EXPR_Type theNoVariableType = {43, "testNone", nullptr, nullptr,
                               noVariableFromText, nullptr, nullptr,
                               nullptr, nullptr, "", nullptr};

EXPR_Type *const theTestTypes[] = {&theVarType, &theTypeOfType, &theDirectType};
EXPR_Function *const theTestFunctions[] = {&theFlip,   &theAgain,        &theResource,
                                           &theNest,   &theZero,         &theStringResult,
                                           &theCells,  &theWhere};

// The test types go in front of the standard ones for each test and come
// out again after it, so that the other tests of the program see the
// language as start-up leaves it.
class EXPR_FlatEvalTest : public ExprTestFixture {
protected:
    void SetUp() override
    {
        ExprTestFixture::SetUp();
        for (EXPR_Type *t : theTestTypes)
            EXPRaddVariableType(t, 0);
        for (EXPR_Function *f : theTestFunctions)
            EXPRaddFunction(f);
        theNaN = std::nan("") * 1.0f;
        if (!theFailing)
            theFailing = EXPRnewExpression();
    }
    void TearDown() override
    {
        for (EXPR_Type *t : theTestTypes)
            EXPRremoveVariableType(t);
        // The test of registrations adds this one.
        EXPRremoveVariableType(&theNoVariableType);
        for (EXPR_Function *f : theTestFunctions)
            EXPRremoveFunction(f);
        ExprTestFixture::TearDown();
    }
};

// The context of evaluations that run every program through the general
// walk.
EXPR_Context
generalWalk()
{
    EXPR_Context ctx;
    ctx.fastPath = false;
    return ctx;
}

std::string
hexOf(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    char buf[16];
    snprintf(buf, sizeof(buf), "%08x", bits);
    return buf;
}

// Everything observable of three rounds of evaluations of one source,
// through the entry points without a context (fast) or for a context that
// asks for the general walk.
std::string
trace(const std::string &source, int fast)
{
    const EXPR_Context general = generalWalk();
    theA = 2.5f;
    theD = 1.75f;
    theE = -0.375f;
    theN = 0;
    theTypeOfCalls = 0;
    theConversions.clear();
    theCellsSeen.clear();
    theFlip.flags = 0;
    UTsrand48(12345);
    EXPRsetSource(theFailing, "$B + 1");

    std::string out;
    char buf[160];
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, source.c_str());
    for (int round = 0; round < 3; round++) {
        EXPRclearError();
        float f = fast ? EXPRevalFloat(expr) : EXPRevalFloat(expr, general);
        snprintf(buf, sizeof(buf), "F %s e%d x%08x p%d | ", hexOf(f).c_str(),
                 EXPRerrorNumber, (unsigned)expr->flags,
                 expr->program != nullptr);
        out += buf;

        EXPRclearError();
        EXPR_Value *v = fast ? EXPRevaluate(expr) : EXPRevaluate(expr, general);
        if (v) {
            int id = EXPRtypeId(v);
            snprintf(buf, sizeof(buf), "V t%d f%08x %s ", id,
                     (unsigned)v->flags,
                     id == EXPR_TYPE_FLOAT ? hexOf(v->data.f).c_str()
                     : id == EXPR_TYPE_STRING && v->data.s ? v->data.s
                                                            : "-");
            out += buf;
            EXPRfreeTemporary(v);
        } else {
            out += "V none ";
        }
        snprintf(buf, sizeof(buf), "e%d x%08x p%d | ", EXPRerrorNumber,
                 (unsigned)expr->flags, expr->program != nullptr);
        out += buf;

        EXPRclearError();
        char *text =
            fast ? EXPRevalString(expr) : EXPRevalString(expr, general);
        snprintf(buf, sizeof(buf), "S e%d x%08x | ", EXPRerrorNumber,
                 (unsigned)expr->flags);
        out += "\"" + std::string(text) + "\" " + buf;
        free(text);

        theA = theA * -1.5f + 0.25f;
        theD = theD * -2.5f + 0.125f;
        theE = theE * 3.0f - 0.5f;
        out += "\n";
    }
    snprintf(buf, sizeof(buf), "N%d typeOf%d flip%08x rand%s ", theN,
             theTypeOfCalls, (unsigned)theFlip.flags,
             hexOf((float)UTdrand48()).c_str());
    out += buf;
    out += theConversions + " " + theCellsSeen;
    EXPRfreeExpression(expr);
    EXPRclearError();
    UTgetErrorManager()->clearErrors();
    return out;
}

void
expectSame(const std::string &source)
{
    std::string general = trace(source, 0);
    std::string fast = trace(source, 1);
    EXPECT_EQ(fast, general) << "source: " << source;
}

// ---------------------------------------------------------------------

TEST_F(EXPR_FlatEvalTest, FlatWalkRunsForFloatPrograms)
{
    // The flat walk's results live in its own frame; the general walk's
    // come from the free list.
    theResultOnStack = false;
    evalFloat("where($A * 2) + 1");
    EXPECT_TRUE(theResultOnStack);
    const EXPR_Context general = generalWalk();
    evalFloat("where($A * 2) + 1", nullptr, &general);
    EXPECT_FALSE(theResultOnStack);
    EXPR_Context fast;
    evalFloat("where($A * 2) + 1", nullptr, &fast);
    EXPECT_TRUE(theResultOnStack);
    // A nested evaluation handed the context walks as it asks.
    EXPRsetSource(theFailing, "where($A * 2) + 1");
    evalFloat("nest(1) + 1", nullptr, &general);
    EXPECT_FALSE(theResultOnStack);
    evalFloat("nest(1) + 1", nullptr, &fast);
    EXPECT_TRUE(theResultOnStack);
    EXPRsetSource(theFailing, "$B + 1");
    // Not a float program: the general walk.
    evalFloat("where(strlen('abc'))");
    EXPECT_FALSE(theResultOnStack);
}

TEST_F(EXPR_FlatEvalTest, EveryOperatorOverEveryOperandPair)
{
    const char *operands[] = {"2.5",    "-3",       "0",       "$A",
                              "$N",     "sin(30)",  "1e30",    "$Q",
                              "$B",     "zero()",   "flip(1)", "strres(2)",
                              "$Z",     "(1, 2)",   "cells(4)"};
    const char *binary[] = {"+",  "-", "*",  "/",  "^",  "%",  "==",
                            "!=", "<", "<=", ">",  ">=", "&&", "||"};
    for (const char *op : binary)
        for (const char *l : operands)
            for (const char *r : operands)
                expectSame(std::string(l) + " " + op + " " + r);
    for (const char *x : operands) {
        expectSame(std::string("-") + x);
        expectSame(std::string("!") + x);
        expectSame(std::string("+") + x);
        expectSame(x);
    }
}

TEST_F(EXPR_FlatEvalTest, MathSetCalls)
{
    const char *one[] = {"deg",   "rad",   "sin",   "cos",  "tan",   "asin",
                         "acos",  "atan",  "sinh",  "cosh", "tanh",  "sqrt",
                         "exp",   "log",   "log10", "abs",  "int",   "round",
                         "rint",  "trunc", "floor", "ceil", "sign",  "rand",
                         "flip",  "cells", "strres"};
    const char *args[] = {"0.5", "-2.75", "$A", "$N", "$B", "$Q", "1e30",
                          "$Z"};
    for (const char *fn : one)
        for (const char *a : args)
            expectSame(std::string(fn) + "(" + a + ") * 3 - " + fn + "(" +
                       a + " + 1)");
    const char *many[] = {
        "atan2($A, $N)", "pow($N, $A)", "pow(-8, 0.5)", "min($N, $A)",
        "max($A, $N) + max($N, $B)", "fit($A, 0, 10, $N, 1)",
        "fit($A, $B, 1, 2, 3) * 2", "length($N, $N, $A)",
        "distance(1, 2, 3, $N, $A, $N)", "clamp($A, $N, -1)",
        "pulse($A, 0, $N)", "smooth($A, -1, $N)", "wrap($A, $N, 3)",
        "if($A > 1, $N, -$N)", "if($B, 1, 2)", "hsv($A, 0.5, 0.5, 'v')",
        "clamptosphere($A, 1, 2, 0.5, 1, 'x')", "max(1)", "max(1, 2, 3)",
        "fit(1, 2)", "sin()", "zero(1)", "zero() + zero() * $N"};
    for (const char *source : many)
        expectSame(source);
}

TEST_F(EXPR_FlatEvalTest, ErrorsNestingAndRecompiling)
{
    const char *sources[] = {
        "", "1/0", "$A/0", "0/0", "1e30*1e30", "$Z", "$Z + 1", "$B", "-$B",
        "$B + 1", "1 + $B", "$A - $B", "$B - $A", "sin($B) + $N",
        "max($B, $A) + $N", "$N * max($N, $B) * $N",
        "1 + max($B, $N) * $N - flip($N)", "(1, $B) + $N", "again(1)",
        "again($N) + $A", "resrc(2) + 3", "resrc($N) * resrc($A)",
        "nest(1) + 2", "$N + nest($N)", "1 2", "1 +", "(1", "sin(", "nosuch(1)",
        "$nosuch + 1", "1 + 'abc'", "strlen('abc') + $N",
        "'abc'", "\"$F\"", "[1, 2, 3] + 1", "$A $N", "flip(flip(flip($A)))",
        "strres($N) + strres($A)", "-strres(1)", "cells($A) + cells(2) + $N"};
    for (const char *source : sources)
        expectSame(source);
}

// The standard float operators and the cheap math functions are computed
// in place by the flat walk: over special values (signed zeros, infinities,
// NaN, denormals, huge values, negative bases and fractional exponents,
// zero divisors) the results must keep every bit of the handlers'. Each
// expression also runs inside a call that sees its cells, which keeps the
// program on the cell-based flat walk rather than the float-only one.
TEST_F(EXPR_FlatEvalTest, InlineCodesOverSpecialValues)
{
    const char *values[] = {"0",     "-0",     "1e39",  "-1e39", "$Z",
                            "1e-40", "-1e-40", "3e38",  "-3e38", "-2",
                            "-2.5",  "0.5",    "-0.5",  "2",     "3",
                            "4",     "5",      "1",     "$A",    "-8",
                            "1e-7",  "0.49"};
    const char *binary[] = {"+",  "-", "*",  "/",  "^",  "%",  "==",
                            "!=", "<", "<=", ">",  ">=", "&&", "||"};
    auto both = [](const std::string &e) {
        expectSame(e);
        expectSame("cells(" + e + ")");
    };
    for (const char *op : binary)
        for (const char *l : values)
            for (const char *r : values)
                both(std::string("(") + l + ") " + op + " (" + r + ")");
    const char *one[] = {"sin", "cos",   "abs",  "int", "floor",
                         "ceil", "trunc", "sign"};
    for (const char *x : values) {
        both(std::string("-(") + x + ")");
        both(std::string("+(") + x + ")");
        both(std::string("!(") + x + ")");
        for (const char *fn : one)
            both(std::string(fn) + "(" + x + ")");
        for (const char *y : values) {
            both(std::string("min(") + x + ", " + y + ")");
            both(std::string("max(") + x + ", " + y + ")");
        }
    }
    const char *few[] = {"0", "-0", "$Z", "1e39", "-1", "0.5", "$A", "2"};
    for (const char *a : few)
        for (const char *b : few)
            for (const char *c : few) {
                std::string args = std::string(a) + ", " + b + ", " + c;
                both("if(" + args + ")");
                both("clamp(" + args + ")");
                both("fit(" + args + ", " + b + ", " + a + ")");
                both("fit(" + args + ", -1, " + c + ")");
            }
    // Every inline code in one program, with a variable that fails to
    // convert at each position in turn.
    const char *steps[] = {"$A ^ 3", "$A % 0.7", "-$A / ($A - $A)",
                           "fit($A, 1, 4, 0, 10)", "if($A, $N, 2)",
                           "clamp($N, 0, $A)", "sin($A) * cos($N)",
                           "min($A, 2) + max($N, 1)", "!$A || $N && 1"};
    std::string all;
    for (const char *step : steps)
        all += std::string(all.empty() ? "" : " + ") + "(" + step + ")";
    both(all);
    for (const char *step : steps) {
        std::string broken = std::string("$B * (") + step + ")";
        both(all + " - " + broken);
        both(broken + " - " + all);
    }
}

TEST_F(EXPR_FlatEvalTest, DeepAndLongPrograms)
{
    // Stack limits: 64 values are fine, 65 are a stack error.
    for (int depth : {10, 63, 64, 65, 80}) {
        std::string source;
        for (int i = 0; i < depth - 1; i++)
            source += "$N+(";
        source += "1";
        source += std::string(depth - 1, ')');
        expectSame(source);
    }
    std::string longSum = "0";
    for (int i = 0; i < 200; i++)
        longSum += i % 3 ? " + $A * " + std::to_string(i) : " - $N ^ 2";
    expectSame(longSum);
}

// Programs of floats only, read from constants and from variables that
// name their addresses, run from their register form: the fused steps
// (products added or subtracted on either side, whole powers) and every
// inline code over special values must give what the walk gives.
TEST_F(EXPR_FlatEvalTest, RegisterFormMatchesTheWalk)
{
    const char *sources[] = {
        "sin($D*3)*2+1", "fit($E,0,1,0,10)",
        "1+2*$D+3*$D^2+4*$D^3+5*$D^4+6*$D^5",
        "($D>=10)*($D<20)*5+if($E>0.5,1,-1)",
        "$D*$E+1", "1+$D*$E", "$D*$E-1", "1-$D*$E", "$D*2+$E*3",
        "$D*2-$E*3", "-($D*2)+3", "($D*2)*($E*3)+($D-$E)*4",
        "$D*0+1e39", "1e39*$D-1e39*$D", "$D*1e30*1e30+1", "$U*$D+$E",
        "$D*$U+$E", "$D^0", "$D^1", "$D^2", "$D^3", "$D^4", "$D^5",
        "$D^-2", "$D^0.5", "$D^2.5", "(-$D)^3", "(-$E)^4", "$E^$D",
        "2^$D", "0^0", "-0^3", "(-0)^2", "1e20^2", "1e13^3", "1e10^4",
        "1e-20^2", "1e-15^3", "3^$D*2+1", "if($D, $E*2+1, $E*3-1)",
        "fit($D*2+1, $E, $E*2+1, 0, 1)", "clamp($D*$E+1, -1, 1)",
        "min($D*$E+1, max($E, $D))", "abs($E)*floor($D)+ceil($E)*int($D)",
        "!$D || $E && sign($D*$E-1)", "$D % $E + $E / ($D - $D)",
        "cos($D)*sin($E)-cos($E)*sin($D)", "$D == $D*1 != ($E < $D)"};
    for (const char *source : sources)
        expectSame(source);
    std::string longSum = "0";
    for (int i = 0; i < 300; i++)
        longSum += i % 3 ? " + $D * " + std::to_string(i) : " - $E ^ 2";
    expectSame(longSum);
    // Deep stacks: 64 values are fine, 65 are a stack error.
    for (int depth : {63, 64, 65}) {
        std::string source;
        for (int i = 0; i < depth - 1; i++)
            source += "$D*2+(";
        source += "$E";
        source += std::string(depth - 1, ')');
        expectSame(source);
    }
}

// Whole constant exponents from 5 to 8 become power steps of their own in
// the register form; they must give what the walk's operator gives, with
// bases of both signs, results beyond the floats at both ends, and bases
// whose products land exactly on the half between two floats.
TEST_F(EXPR_FlatEvalTest, RegisterFormWholePowers)
{
    const char *bases[] = {"$D",   "$E",    "(-$D)", "($D*$E)", "1.8125",
                           "-1.8125", "1.0625", "1.375", "1e8",  "-1e8",
                           "1e-9", "-1e-9", "0",     "-0",      "3e38"};
    for (const char *base : bases)
        for (const char *e : {"5", "6", "7", "8", "8.0", "5.5", "9"}) {
            expectSame(std::string(base) + "^" + e);
            expectSame(std::string("1+2*") + base + "^" + e + "*3");
        }
    expectSame("1+2*$D+3*$D^2+4*$D^3+5*$D^4+6*$D^5+7*$D^6+8*$D^7+9*$D^8");
}

TEST_F(EXPR_FlatEvalTest, AddressedVariablesReadDirectly)
{
    struct Case {
        const char *source;
        int conversions;  // per evaluation with the flat form on
        float change;     // of the value when $D goes from 2 to 3
    } cases[] = {
        {"$D * 2 + $E", 0, 2.0f},
        // $U is converted, so the program has no register form and $D is
        // converted too.
        {"$U * 2 + $D", 2, 1.0f},
        {"strlen('ab') + $D", 1, 1.0f}, // not a float program
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, c.source);
        EXPRevalFloat(expr);
        theDirectConversions = 0;
        theD = 2.0f;
        theE = 0.5f;
        float first = EXPRevalFloat(expr);
        theD = 3.0f;
        float second = EXPRevalFloat(expr);
        EXPR_Value *cell = EXPRevaluate(expr);
        ASSERT_NE(cell, nullptr);
        EXPRfreeTemporary(cell);
        EXPECT_EQ(theDirectConversions, 3 * c.conversions);
        EXPECT_EQ(second - first, c.change);
        EXPRfreeExpression(expr);
    }
}

// A NaN at a variable's address says its value is not at hand: that
// variable is converted (its conversion may store the value there), the
// others are still read directly, and a conversion that gives a NaN too
// sends the program through the general walk. Either way the results and
// the expression's flags are those of the general walk.
TEST_F(EXPR_FlatEvalTest, NaNAtTheAddressConvertsInstead)
{
    struct Case {
        const char *source;
        float h;  // the value $H converts to
        float d;
        int firstConversions;  // of $H with the flat form on, first run
    } cases[] = {
        {"$H * 2 + $E", 1.5f, 2.0f, 1},
        {"$H * $H - $D", -0.25f, 2.0f, 1},
        {"if($D, $H, 2)", 4.0f, 1.0f, 1},
        {"fit($D, 0, 1, 2, 3) + $E^2", 0.0f, 1.0f, 0},
        // Programs of one step, which read their operands where they are.
        {"$H * 2", 1.5f, 2.0f, 1},
        {"$E - $H", -0.25f, 2.0f, 1},
        {"min($D, $H)", 4.0f, 1.0f, 1},
        {"-$H", 0.0f, 2.0f, 1},
        {"$H * 1e39", 1.5f, 2.0f, 1},
        {"$H / 0", 1.5f, 2.0f, 1},
        // A converted value whose result is not finite: error 11.
        {"$H * 1e30 * 1e30", 1.5f, 2.0f, 1},
        {"sin($D) + $H * 1e30 * 1e30", 1.5f, 2.0f, 1},
        // A true NaN: the general walk decides.
        {"$H * 2 + $E", NAN, 2.0f, 2},
        {"if($D, 1, 2)", 0.0f, NAN, 0},
        {"$D * 2 + $E", 0.0f, NAN, 0},
        {"$H + 1", NAN, 2.0f, 2},
        {"$D > $E", 0.0f, NAN, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        std::string seen[2];
        for (int fast = 0; fast < 2; fast++) {
            EXPR_Context ctx;
            ctx.fastPath = fast != 0;
            EXPR_Expression *expr = EXPRnewExpression();
            EXPRsetSource(expr, c.source);
            theD = 2.0f;
            theE = 0.5f;
            theHValue = 1.0f;
            theHCache = theNaN;
            EXPRevalFloat(expr, ctx);
            theD = c.d;
            theHValue = c.h;
            theHCache = theNaN;
            theDirectConversions = 0;
            theHConversions = 0;
            for (int run = 0; run < 2; run++) {
                EXPRclearError();
                float v = EXPRevalFloat(expr, ctx);
                seen[fast] += hexOf(v) + " e" +
                              std::to_string(EXPRerrorNumber) + " x" +
                              std::to_string(expr->flags) + " ";
                if (fast && run == 0 && c.h == c.h && c.d == c.d) {
                    EXPECT_EQ(theHConversions, c.firstConversions);
                    EXPECT_EQ(theDirectConversions, 0);
                }
            }
            // With a number stored, the second run read it directly.
            if (fast && c.h == c.h && c.d == c.d) {
                EXPECT_EQ(theHConversions, c.firstConversions);
            }
            EXPRfreeExpression(expr);
            EXPRclearError();
        }
        EXPECT_EQ(seen[1], seen[0]);
    }
}

// Random expressions from a small grammar (fixed seed): operands, every
// operator, calls with right and wrong argument counts, nesting.
struct Generator {
    uint32_t state = 0x2545F491u;

    int next(int n)
    {
        state = state * 1664525u + 1013904223u;
        return (int)((state >> 8) % (uint32_t)n);
    }

    std::string expression(int depth)
    {
        static const char *const leaves[] = {
            "1", "2.5", "0", "-4", "1e30", "$A", "$N", "$Q", "$B", "$Z",
            "zero()", "'3'"};
        static const char *const binary[] = {
            "+", "-", "*", "/", "^", "%", "==", "!=", "<", "<=", ">", ">=",
            "&&", "||", ","};
        static const char *const calls[] = {
            "sin", "max", "fit", "if", "rand", "flip", "strres", "cells",
            "pow", "clamp", "again", "resrc", "nest"};
        static const int arity[] = {1, 2, 5, 3, 1, 1, 1, 1, 2, 3, 1, 1, 1};
        if (depth <= 0 || next(4) == 0)
            return leaves[next(12)];
        switch (next(4)) {
        case 0:
            return expression(depth - 1) + " " + binary[next(15)] + " " +
                   expression(depth - 1);
        case 1:
            return std::string(next(2) ? "-" : "!") + expression(depth - 1);
        case 2: {
            int f = next(13);
            int n = arity[f] + (next(8) == 0 ? next(3) - 1 : 0);
            std::string text = std::string(calls[f]) + "(";
            for (int i = 0; i < n; i++)
                text += (i ? ", " : "") + expression(depth - 1);
            return text + ")";
        }
        default:
            return "(" + expression(depth - 1) + ")";
        }
    }
};

TEST_F(EXPR_FlatEvalTest, RandomExpressions)
{
    Generator gen;
    for (int i = 0; i < 3000; i++)
        expectSame(gen.expression(5));
}

// Random float programs (fixed seed) that mostly run from their register
// form: constants, directly read variables, the inline operators and
// functions.
TEST_F(EXPR_FlatEvalTest, RandomFloatPrograms)
{
    uint32_t state = 0x9E3779B9u;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return (int)((state >> 8) % (uint32_t)n);
    };
    static const char *const leaves[] = {"1",   "2.5", "0",  "-4", "1e30",
                                         "$D",  "$E",  "$U", "3",  "-0",
                                         "0.5", "2"};
    static const char *const binary[] = {"+",  "-", "*",  "/",  "^",
                                         "%",  "==", "!=", "<", "<=",
                                         ">",  ">=", "&&", "||"};
    static const char *const calls[] = {"sin", "max", "fit", "if",
                                        "clamp", "abs", "floor", "min"};
    static const int arity[] = {1, 2, 5, 3, 3, 1, 1, 2};
    std::function<std::string(int)> expression = [&](int depth) {
        if (depth <= 0 || next(4) == 0)
            return std::string(leaves[next(12)]);
        switch (next(4)) {
        case 0:
        case 1:
            return expression(depth - 1) + " " + binary[next(14)] + " " +
                   expression(depth - 1);
        case 2: {
            int f = next(8);
            std::string text = std::string(calls[f]) + "(";
            for (int i = 0; i < arity[f]; i++)
                text += (i ? ", " : "") + expression(depth - 1);
            return text + ")";
        }
        default:
            return "-(" + expression(depth - 1) + ")";
        }
    };
    for (int i = 0; i < 2000; i++)
        expectSame(expression(5));
}

TEST_F(EXPR_FlatEvalTest, FuzzCorpus)
{
    std::string dir = kvtest::sourceDir() + "/fuzz/corpus/expr_compile";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int files = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::string bytes;
        ASSERT_TRUE(kvtest::readFile(dir + "/" + e->d_name, bytes));
        // The language reads NUL-terminated texts.
        expectSame(std::string(bytes.c_str()));
        files++;
    }
    closedir(d);
    EXPECT_GT(files, 0);
}

// Once built, a register form runs straight from EXPRevalFloat. Whatever
// changes between two evaluations must still be seen there: a new source,
// the flat form switched off and on, types registered since, an error
// pending in the evaluation it is nested in, and the nesting depth.
TEST_F(EXPR_FlatEvalTest, RegisterFormEntryFollowsChanges)
{
    theD = 2.0f;
    theE = 0.5f;
    EXPR_Expression *expr = EXPRnewExpression();
    // The value and the conversions of $D and $E of one evaluation (none
    // when they are read from the register form).
    auto eval = [&](float &value) {
        theDirectConversions = 0;
        EXPRclearError();
        value = EXPRevalFloat(expr);
        EXPECT_EQ(EXPRerrorNumber, 0);
        return theDirectConversions;
    };
    float v = 0.0f;
    EXPRsetSource(expr, "$D*2+$E");
    eval(v);
    EXPECT_EQ(eval(v), 0);
    EXPECT_EQ(v, 4.5f);
    EXPRsetSource(expr, "$D*3+$E");
    EXPECT_EQ(eval(v), 0);
    EXPECT_EQ(v, 6.5f);

    // An evaluation that asks for the general walk converts; the next one
    // that does not reads the register form again.
    const EXPR_Context general = generalWalk();
    theDirectConversions = 0;
    EXPRclearError();
    v = EXPRevalFloat(expr, general);
    EXPECT_EQ(EXPRerrorNumber, 0);
    EXPECT_EQ(theDirectConversions, 2);
    EXPECT_EQ(v, 6.5f);
    EXPECT_EQ(eval(v), 0);
    EXPECT_EQ(v, 6.5f);

    // The flat program is built again against the new tables.
    EXPRaddVariableType(&theNoVariableType, 1);
    theD = 4.0f;
    EXPECT_EQ(eval(v), 0);
    EXPECT_EQ(v, 12.5f);

    // Depth as the nested typed evaluations leave it: 10 levels are the
    // most, the next is error 8.
    for (int depth : {9, 10}) {
        SCOPED_TRACE(depth);
        expr->depth = depth;
        EXPRclearError();
        v = EXPRevalFloat(expr);
        EXPECT_EQ(v, depth == 9 ? 12.5f : 0.0f);
        EXPECT_EQ(EXPRerrorNumber, depth == 9 ? 0 : EXPR_ERR_RECURSION);
        expr->depth = 0;
    }
    EXPRfreeExpression(expr);

    // Nested in an evaluation whose error is pending, a ready program
    // fails too and is compiled afresh next time, as in the general walk.
    for (int fast : {0, 1}) {
        SCOPED_TRACE(fast);
        EXPR_Context ctx;
        ctx.fastPath = fast != 0;
        EXPRsetSource(theFailing, "$D*2+$E");
        EXPRclearError();
        EXPRevalFloat(theFailing, ctx);
        EXPRevalFloat(theFailing, ctx);
        ASSERT_NE(theFailing->program, nullptr);
        int error = 0;
        evalFloat("($B + 1) * nest(1)", &error, &ctx);
        EXPECT_EQ(error, EXPR_ERR_BAD_TYPE);
        EXPECT_EQ(theFailing->program, nullptr);
        EXPECT_EQ(evalFloat("1 + nest(1)", &error, &ctx), 10.5f);
        EXPECT_EQ(error, 0);
    }
}

} // namespace
