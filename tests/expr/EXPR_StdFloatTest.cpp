// The numeric expression functions against a golden table written by
// gen_expr_math.py from Python's math and colorsys modules and numpy
// (tests/expr/data/expr_math.txt), plus the float quirks that the table
// cannot show (the rand sequence, grey colours, hues out of range, no
// allocation for float work).
//
// Each line of the table carries its tolerance, absolute up to 1 and
// relative above. 1e-6 for the math functions: the inputs are floats, the
// reference computes in double from the same floats and the only rounding
// on our side is the final narrowing to float (or a handful of float
// operations that the generator repeats in float32), so a few float ulps
// is all the room needed. 2e-5 for the colour conversions, which the
// colour library does in float throughout. 1e-4 for matrix inversion,
// determinants and products, which eliminate in float while numpy uses
// double (the inputs are well conditioned).
#include "tests/expr/ExprTestFixture.h"
#include "util/UT_ErrorManager.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvAllocCounter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class EXPR_StdFloatTest : public ExprCellFixture {
protected:
    // The number of x ^ e (over bases and exponents) whose bits differ from
    // pow's narrowed to float, a negative base taking the rounded exponent as
    // the operator does. The first few are reported.
    int powerMismatches(const std::vector<float> &bases,
                        std::initializer_list<float> exponents)
    {
        EXPR_Operator *op = EXPRgetOperators(7);
        for (; op; op = op->next)
            if (op->token == 5 && op->leftType == EXPR_TYPE_FLOAT)
                break;
        if (!op) {
            ADD_FAILURE() << "no float '^' operator";
            return -1;
        }
        EXPR_Value *a = keep(EXPRnewValue(EXPR_TYPE_FLOAT));
        EXPR_Value *b = keep(EXPRnewValue(EXPR_TYPE_FLOAT));
        EXPR_Value *r = keep(EXPRnewValue(EXPR_TYPE_FLOAT));
        int mismatches = 0;
        for (float x : bases) {
            for (float e : exponents) {
                a->data.f = x;
                b->data.f = e;
                op->handler(r, a, b);
                double ee = x > 0 ? (double)e : std::floor((double)e + 0.5);
                float want = (float)std::pow((double)x, ee);
                if (std::memcmp(&want, &r->data.f, sizeof(float)) != 0 &&
                    !(std::isnan(want) && std::isnan(r->data.f))) {
                    if (++mismatches < 5)
                        ADD_FAILURE() << x << " ^ " << e << ": " << r->data.f
                                      << " vs " << want;
                }
            }
        }
        return mismatches;
    }

    static std::vector<float> numbers(const std::string &list)
    {
        std::vector<float> out;
        std::stringstream ss(list);
        std::string item;
        while (std::getline(ss, item, ','))
            out.push_back(strtof(item.c_str(), nullptr));
        return out;
    }

    // A cell from a table token: a number, "s:text", "v:a,b" or
    // "m:rows:cols:a,b,...".
    EXPR_Value *cellOf(const std::string &tok)
    {
        if (tok.compare(0, 2, "s:") == 0)
        {
            EXPR_Value *c = keep(EXPRnewValue(EXPR_TYPE_STRING));
            EXPRsetString(c, tok.c_str() + 2);
            return c;
        }
        if (tok.compare(0, 2, "v:") == 0)
        {
            EXPR_Value *c = keep(EXPRnewValue(EXPR_TYPE_VECTOR));
            std::vector<float> vals = numbers(tok.substr(2));
            for (size_t i = 0; i < vals.size(); ++i)
                c->data.v->set((int)i, vals[i]);
            return c;
        }
        if (tok.compare(0, 2, "m:") == 0)
        {
            int rows = 0, cols = 0, used = 0;
            sscanf(tok.c_str(), "m:%d:%d:%n", &rows, &cols, &used);
            EXPR_Value *c = keep(EXPRnewValue(EXPR_TYPE_MATRIX));
            c->data.m->setSize(rows, cols);
            std::vector<float> vals = numbers(tok.substr(used));
            for (size_t i = 0; i < vals.size(); ++i)
                c->data.m->row[i / cols][i % cols] = vals[i];
            return c;
        }
        EXPR_Value *c = keep(EXPRnewValue(EXPR_TYPE_FLOAT));
        c->data.f = strtof(tok.c_str(), nullptr);
        return c;
    }

    static bool close(double got, double want, double tol)
    {
        double scale = std::fabs(want) > 1.0 ? std::fabs(want) : 1.0;
        return std::fabs(got - want) <= tol * scale;
    }

    // Compares a result cell with the expected token; returns a message
    // for a mismatch, empty when they agree.
    std::string compare(EXPR_Value *got, const std::string &want, double tol)
    {
        std::ostringstream msg;
        EXPR_Value *ref = cellOf(want);
        int type = EXPRtypeId(ref);
        if (EXPRtypeId(got) != type)
            return "wrong result type";
        if (type == EXPR_TYPE_FLOAT)
        {
            if (!close(got->data.f, ref->data.f, tol))
                msg << "got " << got->data.f << " want " << ref->data.f;
        }
        else if (type == EXPR_TYPE_MATRIX)
        {
            const EXPR_Matrix *g = got->data.m, *w = ref->data.m;
            if (g->rows != w->rows || g->cols != w->cols)
                msg << "got " << g->rows << "x" << g->cols << " want "
                    << w->rows << "x" << w->cols;
            else
                for (int r = 0; r < w->rows; ++r)
                    for (int c = 0; c < w->cols; ++c)
                        if (!close(g->row[r][c], w->row[r][c], tol))
                            msg << "(" << r << "," << c << ") got "
                                << g->row[r][c] << " want " << w->row[r][c]
                                << "; ";
        }
        return msg.str();
    }

};

TEST_F(EXPR_StdFloatTest, GoldenTable)
{
    std::ifstream in(kvtest::sourceDir() + "/tests/expr/data/expr_math.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ss(line);
        std::string name, tok;
        ss >> name;
        std::vector<EXPR_Value *> args;
        while (ss >> tok && tok != "=")
            args.push_back(cellOf(tok));
        std::string want;
        double tol = 0;
        ss >> want >> tol;
        ASSERT_GT(tol, 0.0) << line;

        EXPR_Value *result = nullptr;
        if (name == "op*")
        {
            // The matrix product operator.
            EXPR_Operator *op = EXPRgetOperators(7);
            for (; op; op = op->next)
                if (op->token == 3 && op->leftType == EXPR_TYPE_MATRIX &&
                    op->rightType == EXPR_TYPE_MATRIX)
                    break;
            ASSERT_NE(op, nullptr);
            result = keep(EXPRnewValue(op->resultType));
            op->handler(result, args[0], args[1]);
        }
        else
        {
            EXPR_Function *fn = EXPRfindFunction(name.c_str());
            ASSERT_NE(fn, nullptr) << name;
            ASSERT_EQ(fn->argCount, (int)args.size()) << line;
            result = keep(EXPRnewValue(fn->resultType));
            fn->handler(fn, result, args.data());
        }
        std::string diff = compare(result, want, tol);
        EXPECT_TRUE(diff.empty()) << line << "\n  " << diff;
        ++checked;
    }
    EXPECT_GT(checked, 300);
    EXPECT_EQ(EXPRerrorNumber, 0);
}

// Calls a float function of the math set.
// With withText a last string argument holding text (which may be null).
float
callFloat(const char *name, std::vector<float> in, const char *text = nullptr,
          bool withText = false)
{
    EXPR_Function *fn = EXPRfindFunction(name);
    EXPECT_NE(fn, nullptr) << name;
    if (!fn)
        return NAN;
    std::vector<EXPR_Value *> args;
    for (float f : in)
    {
        EXPR_Value *c = EXPRnewValue(EXPR_TYPE_FLOAT);
        c->data.f = f;
        args.push_back(c);
    }
    if (text || withText)
    {
        EXPR_Value *c = EXPRnewValue(EXPR_TYPE_STRING);
        EXPRsetString(c, text);
        args.push_back(c);
    }
    EXPECT_EQ((int)args.size(), fn->argCount) << name;
    if ((int)args.size() != fn->argCount)
        return NAN;
    EXPR_Value *r = EXPRnewValue(EXPR_TYPE_FLOAT);
    fn->handler(fn, r, args.data());
    float out = r->data.f;
    EXPRfreeValue(r);
    for (EXPR_Value *c : args)
        EXPRfreeValue(c);
    return out;
}

TEST_F(EXPR_StdFloatTest, RandDependsOnlyOnItsArgument)
{
    float a = callFloat("rand", {1});
    callFloat("rand", {2});
    EXPECT_EQ(callFloat("rand", {1}), a);
    EXPECT_NE(callFloat("rand", {2}), a);
    for (float x : {-1e6f, -1.0f, 0.0f, 0.5f, 3e4f, 1e30f})
    {
        float r = callFloat("rand", {x});
        EXPECT_GE(r, 0.0f) << x;
        EXPECT_LT(r, 1.0f) << x;
    }
    // rand(x) and rand(-x) share sin(x*x) and therefore their value.
    EXPECT_EQ(callFloat("rand", {-3}), callFloat("rand", {3}));
}

TEST_F(EXPR_StdFloatTest, EdgeCasesOfTheFloatSet)
{
    struct Case { const char *name; std::vector<float> in; float want; } cases[] = {
        {"trunc", {-1.5f}, -2}, {"int", {-1.5f}, -1}, {"round", {-1.5f}, -1},
        {"if", {-1, 2, 3}, 3}, {"if", {0, 2, 3}, 3}, {"sqrt", {-4}, 0},
        {"log", {0}, 0}, {"log10", {-1}, 0}, {"asin", {2}, 90},
        {"acos", {-7}, 180}, {"sign", {-0.0f}, 0}, {"min", {NAN, 1}, 1},
        {"fit", {5, 3, 3, 7, 9}, 7}, {"fit", {-10, 10, 0, 0, 1}, 1},
        {"fit", {20, 10, 0, 0, 1}, 0}, {"smooth", {1, 2, 2}, 0},
        {"wrap", {-0.5f, 2, 0}, 1.5f}, {"wrap", {9, 4, 4}, 4},
        {"clamp", {9, 5, 1}, 5}, {"pulse", {1, 5, 1}, 1},
        {"clamptosphere", {0, 0, 0, 1, 2}, 0}};
    for (const Case &c : cases)
    {
        const char *text = !strcmp(c.name, "clamptosphere") ? "x" : nullptr;
        EXPECT_EQ(callFloat(c.name, c.in, text), c.want) << c.name;
    }
    EXPECT_TRUE(std::isnan(callFloat("pow", {-8, 0.5f})));
}

// Floats over many binades (2^-binades .. 2^binades), both signs, from a
// fixed xorshift sequence.
std::vector<float> powerTestBases(unsigned state, int count, int binades)
{
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        float x = std::ldexp((float)(state & 0xFFFFFF) / 16777216.0f + 0.5f,
                             (int)((state >> 24) % unsigned(2 * binades)) - binades);
        out.push_back(i & 1 ? -x : x);
    }
    return out;
}

// The '^' operator multiplies out small whole powers; its results must be
// those of pow narrowed to float.
TEST_F(EXPR_StdFloatTest, SmallPowersAgreeWithPow)
{
    EXPECT_EQ(powerMismatches(powerTestBases(2463534242u, 200000, 40),
                              {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 2.4f, 3.5f}),
              0);
}

// Whole powers from 5 to 8 are products where those round as pow does:
// floats whose powers run from below the smallest float to beyond the
// largest, both signs, exponents that negative bases round to, and bases
// whose products land on or next to the half between two floats (where
// pow decides).
TEST_F(EXPR_StdFloatTest, WholePowersFiveToEightAgreeWithPow)
{
    std::vector<float> bases = {0.0f, -0.0f, 1.0f, -1.0f, INFINITY,
                                -INFINITY, NAN, FLT_MIN, FLT_MAX,
                                FLT_TRUE_MIN};
    // Products exactly on a half (1.8125^5, 1.0625^6, 1.375^7) or 16
    // units of the double from one (0x3faa357b^6), and their neighbours.
    for (uint32_t bits : {0x3fe80000u, 0x3ff80000u, 0x3f880000u,
                          0x3faa357bu, 0x3fb00000u})
        for (uint32_t b2 = bits - 3; b2 <= bits + 3; ++b2) {
            float x;
            std::memcpy(&x, &b2, sizeof(x));
            bases.push_back(x);
            bases.push_back(-x);
        }
    for (float x : powerTestBases(88172645u, 100000, 42))
        bases.push_back(x);
    EXPECT_EQ(powerMismatches(bases,
                              {5.0f, 6.0f, 7.0f, 8.0f, 4.5f, 5.49f, 7.6f}),
              0);
}

TEST_F(EXPR_StdFloatTest, ColourComponentsNeedTheirLetter)
{
    EXPECT_EQ(callFloat("hsv", {1, 0, 0}, nullptr, true), 0.0f);
    EXPECT_EQ(callFloat("rgb", {0, 1, 1}, "x"), 0.0f);
    EXPECT_EQ(callFloat("rgb", {0, 1, 1}, "red"), 1.0f);
    // Hues beyond one turn wrap instead of leaving the result unset.
    EXPECT_NEAR(callFloat("rgb", {1000, 1, 1}, "g"), callFloat("rgb", {280, 1, 1}, "g"), 1e-5);
    EXPECT_NEAR(callFloat("rgb", {-1000, 1, 1}, "b"), callFloat("rgb", {80, 1, 1}, "b"), 1e-5);
    EXPECT_EQ(callFloat("rgb", {NAN, 1, 1}, "r"), 0.0f);
    // A grey has value but no saturation.
    EXPECT_NEAR(callFloat("hsv", {0.5f, 0.5f, 0.5f}, "v"), 0.5f, 1e-6);
    EXPECT_EQ(callFloat("hsv", {0.5f, 0.5f, 0.5f}, "s"), 0.0f);
}

// Counts heap allocations while the float handlers run: malloc is
// replaced in this program (operator new goes through it too). Sanitizer
// builds keep their own allocator and skip the count.
} // namespace

namespace {
volatile bool &theCounting = kvtest::allocationCounting;
volatile long &theAllocations = kvtest::allocationCount;
} // namespace

namespace {

TEST_F(EXPR_StdFloatTest, FloatHandlersDoNotAllocate)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "allocations are not counted under a sanitizer";
#endif
    // Warm cells, then run every float-only function of the math set.
    const char *names[] = {"deg", "rad", "sin", "cos", "tan", "asin", "acos",
                           "atan", "atan2", "sinh", "cosh", "tanh", "sqrt",
                           "exp", "pow", "log", "log10", "abs", "int",
                           "round", "rint", "trunc", "floor", "ceil", "min",
                           "max", "sign", "fit", "length", "distance",
                           "clamp", "pulse", "rand", "smooth", "wrap", "if"};
    EXPR_Value *args[6];
    for (EXPR_Value *&a : args)
    {
        a = EXPRnewValue(EXPR_TYPE_FLOAT);
        a->data.f = 0.75f;
    }
    EXPR_Value *r = EXPRnewValue(EXPR_TYPE_FLOAT);
    theAllocations = 0;
    theCounting = true;
    for (const char *n : names)
    {
        EXPR_Function *fn = EXPRfindFunction(n);
        ASSERT_NE(fn, nullptr);
        fn->handler(fn, r, args);
    }
    for (int level = 0; level < EXPR_NUM_LEVELS; ++level)
        for (EXPR_Operator *op = EXPRgetOperators(level); op; op = op->next)
            if (op->handler && op->rightType == EXPR_TYPE_FLOAT &&
                op->resultType == EXPR_TYPE_FLOAT &&
                (!op->binary || op->leftType == EXPR_TYPE_FLOAT))
                op->handler(r, op->binary ? args[0] : nullptr, args[1]);
    theCounting = false;
    EXPECT_EQ(theAllocations, 0);
    for (EXPR_Value *a : args)
        EXPRfreeValue(a);
    EXPRfreeValue(r);
}

} // namespace
