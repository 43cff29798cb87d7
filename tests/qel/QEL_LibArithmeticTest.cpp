// The arithmetic group: in-place updates, conversions, constructors,
// decompositions and component access, with the element loop's rules for
// uniform and varying arguments under a mask.
#include "tests/qel/QEL_LibHarness.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_GeoBinding.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

using namespace qellibtest;

namespace {

class QEL_LibArithmeticTest : public ::testing::Test {
protected:
    std::unique_ptr<QEL_Context> ctx = newLibContext();
};


TEST_F(QEL_LibArithmeticTest, ScalarUpdatesFollowTheNumberRules)
{
    struct Case {
        const char *op;
        Arg d, s;
        double want; // compared bit for bit as the destination's type
    };
    const Case cases[] = {
        {"add@FF", UF(1.5f), UF(2.25f), 3.75},
        {"div@FF", UF(3.0f), UF(-0.0f), 0.0},
        {"div@FF", UF(3.0f), UF(kNaN), 0.0},
        {"div@FF", UF(3.0f), UF(kInf), 0.0},
        {"div@FF", UF(1.0f), UF(3.0f), (double)(1.0f / 3.0f)},
        {"div@II", UI(7), UI(0), 0},
        {"div@II", UI(-7), UI(2), -3},
        {"div@II", UI(7), UI(-2), -3},
        {"div@II", UI(INT_MIN), UI(-1), INT_MIN},
        {"add@II", UI(INT_MAX), UI(1), INT_MIN},
        {"mul@II", UI(65536), UI(65536), 0},
        {"div@IF", UI(7), UF(0.5f), 0},
        {"div@IF", UI(7), UF(2.9f), 3},
        {"div@IF", UI(INT_MIN), UF(-1.0f), INT_MIN},
        {"div@IF", UI(7), UF(kNaN), 0},
        {"div@IF", UI(7), UF(4294967296.0f), 0}, // 2^32 keeps low bits 0
        {"add@IF", UI(5), UF(-0.5f), 4},
        {"add@IF", UI(-5), UF(0.5f), -4},
        {"mul@IF", UI(3), UF(0.5f), 1},
        {"add@IF", UI(16777217), UF(0.0f), 16777217},
        {"add@IF", UI(0), UF(kInf), 0},
        {"add@IF", UI(0), UF(4294967296.0f), 0},
        {"add@FI", UF(0.5f), UI(16777217), (double)(float)16777217.5},
        {"div@FI", UF(1.0f), UI(0), 0.0},
        {"div@FI", UF(1.0f), UI(3), (double)(float)(1.0 / 3.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " want " + std::to_string(c.want));
        OpCall call(*ctx, c.op, {c.d, c.s});
        EXPECT_EQ(call.run(), 3);
        if (c.d.letter == 'I') {
            EXPECT_EQ(call.i(0), (int32_t)c.want);
        } else {
            float got = call.f(0);
            float want = (float)c.want;
            EXPECT_EQ(fw(got), fw(want)) << got;
        }
    }
}

TEST_F(QEL_LibArithmeticTest, VectorUpdatesKeepOrIgnoreW)
{
    struct Case {
        const char *op;
        Arg d, s;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"add@PF", U('P', {1, 2, 3, 4}), UF(1), {2, 3, 4, 5}},
        {"add@PV", U('P', {1, 2, 3, 4}), U('V', {1, 1, 1}), {2, 3, 4, 4}},
        {"sub@PV", U('P', {1, 2, 3, 4}), U('V', {1, 1, 1}), {0, 1, 2, 4}},
        {"add@VP", U('V', {1, 2, 3}), U('P', {1, 1, 1, 100}), {2, 3, 4}},
        {"mul@VV", U('V', {1, 2, 3}), U('V', {2, 3, 4}), {2, 6, 12}},
        {"div@VF", U('V', {1, 2, 3}), UF(-0.0f), {0, 0, 0}},
        {"div@PF", U('P', {1, 2, 3, 4}), UF(kNaN), {0, 0, 0, 0}},
        {"div@VF", U('V', {1, 2, 3}), UF(3), {(float)(1 / 3.0), (float)(2 / 3.0), 1}},
        {"div@PI", U('P', {1, 2, 3, 4}), UI(0), {0, 0, 0, 0}},
        {"div@VI", U('V', {3, 6, 9}), UI(3), {1, 2, 3}},
        {"mul@PI", U('P', {1, 2, 3, 4}), UI(2), {2, 4, 6, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        OpCall call(*ctx, c.op, {c.d, c.s});
        call.run();
        EXPECT_EQ(call.comps(0), c.want);
    }
}

// Vector-by-matrix products treat vectors as rows; mul@V4 adds row 3 and
// ignores column 3; matrix products are d x s.
TEST_F(QEL_LibArithmeticTest, MatrixProducts)
{
    const std::vector<float> m4 = {1, 0, 0, 7,  //
                                   0, 2, 0, 8,  //
                                   0, 0, 3, 9,  //
                                   10, 20, 30, 1};
    OpCall v4(*ctx, "mul@V4", {U('V', {1, 1, 1}), U('4', m4)});
    v4.run();
    EXPECT_EQ(v4.comps(0), (std::vector<float>{11, 22, 33}));

    OpCall p4(*ctx, "mul@P4", {U('P', {1, 1, 1, 2}), U('4', m4)});
    p4.run();
    EXPECT_EQ(p4.comps(0), (std::vector<float>{21, 42, 63, 26}));

    const std::vector<float> a = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const std::vector<float> b = {0, 1, 0, 0, 0, 1, 1, 0, 0}; // permutation
    OpCall m33(*ctx, "mul@33", {U('3', a), U('3', b)});
    m33.run();
    // Row r of d x b: columns moved right by one.
    EXPECT_EQ(m33.comps(0), (std::vector<float>{3, 1, 2, 6, 4, 5, 10, 7, 8}));

    OpCall v3(*ctx, "mul@V3", {U('V', {1, 2, 3}), U('3', a)});
    v3.run();
    EXPECT_EQ(v3.comps(0), (std::vector<float>{30, 36, 45}));
}

// Where an integer meets a float the operation is carried out in double
// and rounded once, and the sums of products of the vector and matrix
// products are formed in double: with 2^24 and two ones the exact results
// below (numpy: float64 then float32) differ from a float32 evaluation
// (16777216 + 1 + 1 stays 16777216 in float32; 1 + (float)16777217 gives
// 16777216; 3 * (float)16777217 gives 50331650).
TEST_F(QEL_LibArithmeticTest, MixedAndProductSumsAreFormedInDouble)
{
    const float big = 16777216.0f;
    const std::vector<float> ones3 = {1, 0, 0, 1, 0, 0, 1, 0, 0}; // column 0 all ones
    const std::vector<float> ones4 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    struct Case {
        const char *op;
        Arg d, s;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"add@VI", U('V', {1, 0, 0}), UI(16777217), {16777218, 16777216, 16777216}},
        {"mul@PI", U('P', {3, 0, 0, 1}), UI(16777217), {50331652, 0, 0, 16777216}},
        {"mul@V3", U('V', {big, 1, 1}), U('3', ones3), {16777218, 0, 0}},
        {"mul@V4", U('V', {big, 1, 0}), U('4', ones4), {16777218, 0, 0}},
        {"mul@P4", U('P', {big, 1, 1, 0}), U('4', ones4), {16777218, 0, 0, 0}},
        {"mul@33", U('3', {big, 1, 1, 0, 0, 0, 0, 0, 0}), U('3', ones3),
         {16777218, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        OpCall call(*ctx, c.op, {c.d, c.s});
        call.run();
        EXPECT_EQ(call.comps(0), c.want);
    }
}

// The rows of the computation table that the cases above leave out, each
// against values from numpy written from the number rules alone
// (tests/qel/arith_ref.py: float ops in float32; where an integer meets a
// float, the integer exactly in float64, the op in float64, a float result
// rounded once and an integer one truncated; sums of products in float64).
// The values near 2^24 tell a float64 evaluation from a float32 one: in
// float32, 0.5 - (float)-16777217 gives 16777216, 3 * (float)16777217
// gives 50331648 and 16777219 - 0.25 gives 16777220.
TEST_F(QEL_LibArithmeticTest, EveryRemainingRowAgainstTheNumberRules)
{
    using V = std::vector<float>;
    const V a3 = {1, 2, 3, 4, 5, 6, 7, 8, 9}, b3 = {2, 0, 1, 0, 1, 0, 1, 0, 3};
    const V a4 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const V b4 = {1, 0, 2, 0, 0, 1, 0, 0, 3, 0, 1, 0, 0, 5, 0, 1};
    const V big4 = {16777216, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const V col0 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char *op;
        Arg d, s;
        std::vector<double> want; // compared bit for bit as the destination's type
    };
    const Case cases[] = {
        {"sub@FF", UF(0.1f), UF(0.2f), {-0.10000000149011612f}},
        {"mul@FF", UF(0.1f), UF(3), {0.30000001192092896f}},
        {"sub@II", UI(INT_MIN), UI(1), {INT_MAX}},
        {"sub@FI", UF(0.5f), UI(-16777217), {16777218}},
        {"mul@FI", UF(3), UI(16777217), {50331652}},
        {"sub@IF", UI(16777219), UF(0.25f), {16777218}},
        {"mul@IF", UI(-7), UF(0.5f), {-3}},
        {"add@VI", U('V', {0.5f, 0, -1}), UI(16777217), {16777218, 16777216, 16777216}},
        {"sub@VI", U('V', {0.5f, 1, 0}), UI(-16777217), {16777218, 16777218, 16777216}},
        {"mul@VI", U('V', {3, 1, -1}), UI(16777217), {50331652, 16777216, -16777216}},
        {"add@PI", U('P', {0.5f, 0, 0, 1}), UI(16777217), {16777218, 16777216, 16777216, 16777218}},
        {"sub@PI", U('P', {0, 1, 2, 3}), UI(5), {-5, -4, -3, -2}},
        {"add@VF", U('V', {1, 2, 3}), UF(0.5f), {1.5f, 2.5f, 3.5f}},
        {"sub@VF", U('V', {1, 2, 3}), UF(0.5f), {0.5f, 1.5f, 2.5f}},
        {"sub@PF", U('P', {1, 2, 3, 4}), UF(1), {0, 1, 2, 3}},
        {"mul@PF", U('P', {1, 2, 3, 4}), UF(-2), {-2, -4, -6, -8}},
        {"div@PF", U('P', {1, 2, 3, 4}), UF(3),
         {0.3333333432674408f, 0.6666666865348816f, 1, 1.3333333730697632f}},
        {"sub@VV", U('V', {1, 2, 3}), U('V', {3, 2, 1}), {-2, 0, 2}},
        {"add@PP", U('P', {1, 2, 3, 4}), U('P', {4, 3, 2, 1}), {5, 5, 5, 5}},
        {"mul@PP", U('P', {1, 2, 3, 4}), U('P', {2, 3, 4, 5}), {2, 6, 12, 20}},
        {"sub@VP", U('V', {1, 2, 3}), U('P', {1, 1, 1, 100}), {0, 1, 2}},
        {"mul@VP", U('V', {1, 2, 3}), U('P', {2, 3, 4, 100}), {2, 6, 12}},
        {"mul@PV", U('P', {1, 2, 3, 4}), U('V', {2, 3, 4}), {2, 6, 12, 4}},
        {"add@33", U('3', a3), U('3', b3), {3, 2, 4, 4, 6, 6, 8, 8, 12}},
        {"sub@33", U('3', a3), U('3', b3), {-1, 2, 2, 4, 4, 6, 6, 8, 6}},
        {"add@44", U('4', a4), U('4', b4), {2, 2, 5, 4, 5, 7, 7, 8, 12, 10, 12, 12, 13, 19, 15, 17}},
        {"sub@44", U('4', a4), U('4', b4), {0, 2, 1, 4, 5, 5, 7, 8, 6, 10, 10, 12, 13, 9, 15, 15}},
        // d x s (numpy a4 @ b4), not s x d.
        {"mul@44", U('4', a4), U('4', b4),
         {10, 22, 5, 4, 26, 46, 17, 8, 42, 70, 29, 12, 58, 94, 41, 16}},
        {"mul@44", U('4', big4), U('4', col0), {16777218, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        OpCall call(*ctx, c.op, {c.d, c.s});
        EXPECT_EQ(call.run(), 3);
        if (c.d.letter == 'I') {
            ASSERT_EQ(c.want.size(), 1u);
            EXPECT_EQ(call.i(0), (int32_t)c.want[0]);
            continue;
        }
        const V got = call.comps(0);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_EQ(fw(got[k]), fw((float)c.want[k])) << k << ": " << got[k];
    }
}

// A uniform destination is updated once, from element 0 of a varying
// operand even when that element is inactive, and not at all when every
// element is inactive; a varying destination only in active elements.
TEST_F(QEL_LibArithmeticTest, MaskAndKindRules)
{
    {
        OpCall c(*ctx, "add@FF", {UF(1), UF(2)}, 8);
        c.run();
        EXPECT_EQ(c.f(0), 3.0f);
        c.run(false);
        EXPECT_EQ(c.f(0), 5.0f);
    }
    {
        OpCall c(*ctx, "add@FF", {UF(1), Vy('F', {10, 20, 30})}, 3, {1, 0, 0});
        c.run();
        EXPECT_EQ(c.f(0), 11.0f);
    }
    {
        OpCall c(*ctx, "add@FF", {UF(1), UF(2)}, 3, {1, 1, 1});
        c.run();
        EXPECT_EQ(c.f(0), 1.0f);
    }
    {
        OpCall c(*ctx, "add@FF", {Vy('F', {1, 2, 3}), UF(10)}, 3, {0, 1, 0});
        c.run();
        EXPECT_EQ(c.comps(0, 0)[0], 11.0f);
        EXPECT_EQ(c.f(0, 1), 2.0f);
        EXPECT_EQ(c.f(0, 2), 13.0f);
    }
    {
        // One element: a varying destination takes the uniform path.
        OpCall c(*ctx, "mul@FF", {Vy('F', {3}), UF(2)}, 1);
        c.run();
        EXPECT_EQ(c.f(0), 6.0f);
    }
}

TEST_F(QEL_LibArithmeticTest, Conversions)
{
    struct Case {
        const char *op;
        Arg s;
        char dest;
        std::vector<float> want; // integers compared after conversion
    };
    std::vector<float> diag4(16, 0.0f);
    diag4[0] = diag4[5] = diag4[10] = diag4[15] = 2;
    std::vector<float> diag3(9, 0.0f);
    diag3[0] = diag3[4] = diag3[8] = 3;
    const Case cases[] = {
        {"set@4F", UF(2), '4', diag4},
        {"set@3I", UI(3), '3', diag3},
        {"set@PV", U('V', {1, 2, 3}), 'P', {1, 2, 3, 1}},
        {"set@VP", U('P', {2, 4, 6, 2}), 'V', {2, 4, 6}},
        {"set@FV", U('V', {7, 8, 9}), 'F', {7}},
        {"set@FP", U('P', {7, 8, 9, 10}), 'F', {7}},
        {"set@FI", UI(16777217), 'F', {16777216.0f}},
        {"set@VI", UI(-4), 'V', {-4, -4, -4}},
        {"set@PF", UF(0.5f), 'P', {0.5f, 0.5f, 0.5f, 0.5f}},
        {"set@IF", UF(2.7f), 'I', {2}},
        {"set@IF", UF(-2.7f), 'I', {-2}},
        {"set@IF", UF(kNaN), 'I', {0}},
        {"set@IF", UF(-kInf), 'I', {0}},
        {"set@IF", UF(4294967296.0f * 4 + 4096), 'I', {4096}},
        {"set@IF", UF(1e30f), 'I', {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        Arg d = U(c.dest, std::vector<float>(components(c.dest), -1.0f));
        OpCall call(*ctx, c.op, {d, c.s});
        call.run();
        if (c.dest == 'I')
            EXPECT_EQ(call.i(0), (int32_t)c.want[0]);
        else
            EXPECT_EQ(call.comps(0), c.want);
    }
    // set@43 puts the 3x3 block in and makes the last row and column
    // (0, 0, 0, 1); set@34 takes it back.
    const std::vector<float> m3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    OpCall up(*ctx, "set@43", {U('4', std::vector<float>(16, 5)), U('3', m3)});
    up.run();
    EXPECT_EQ(up.comps(0), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}));
    OpCall down(*ctx, "set@34", {U('3', std::vector<float>(9, 0)), U('4', up.comps(0))});
    down.run();
    EXPECT_EQ(down.comps(0), m3);
}

// Constructors take each component from its own source, each stepping by
// its own kind.
TEST_F(QEL_LibArithmeticTest, ConstructorsAndDecompositionsMixKinds)
{
    OpCall v(*ctx, "set@VFFF", {Vy('V', std::vector<float>(9, 0)), Vy('F', {1, 2, 3}), UF(7),
                                 UF(8)},
             3, {0, 1, 0});
    v.run();
    EXPECT_EQ(v.comps(0, 0), (std::vector<float>{1, 7, 8}));
    EXPECT_EQ(v.comps(0, 1), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(v.comps(0, 2), (std::vector<float>{3, 7, 8}));

    // Sixteen floats, alternately varying (element value 100 k + e) and
    // uniform (value k).
    std::vector<Arg> args = {Vy('4', std::vector<float>(32, 0))};
    for (int k = 0; k < 16; k++)
        args.push_back(k % 2 ? UF((float)k) : Vy('F', {100.0f * k, 100.0f * k + 1}));
    OpCall m(*ctx, "set@4FFFFFFFFFFFFFFFF", args, 2);
    EXPECT_EQ(m.run(), 18);
    for (int e = 0; e < 2; e++)
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(m.f(0, e, k), k % 2 ? (float)k : 100.0f * k + e) << e << " " << k;

    // assign writes each of its written arguments from its own element.
    std::vector<Arg> outs;
    for (int k = 0; k < 16; k++)
        outs.push_back(k % 2 ? UF(-1) : Vy('F', {-1, -1}));
    std::vector<float> src(32);
    for (int i = 0; i < 32; i++)
        src[i] = (float)i;
    outs.push_back(Vy('4', src));
    OpCall a(*ctx, "assign@FFFFFFFFFFFFFFFF4", outs, 2);
    EXPECT_EQ(a.run(), 18);
    for (int k = 0; k < 16; k += 2) {
        EXPECT_EQ(a.f(k, 0), (float)k);
        EXPECT_EQ(a.f(k, 1), (float)(16 + k));
    }
    // A uniform written argument beside varying ones ends with the last
    // active element's component.
    EXPECT_EQ(a.f(1), 17.0f);
    EXPECT_EQ(ctx->findOp("assign@FFFV")->getRefList()[2], 2);
    EXPECT_EQ(ctx->findOp("assign@FFFV")->getRefList()[3], QEL_REFLIST_END);
}

TEST_F(QEL_LibArithmeticTest, ComponentIndicesAreClamped)
{
    struct Case {
        const char *op;
        std::vector<Arg> args;
        std::vector<float> want; // the first argument afterwards
    };
    std::vector<float> m4(16);
    for (int i = 0; i < 16; i++)
        m4[i] = (float)i;
    const Case cases[] = {
        {"getcomp@FVI", {UF(0), U('V', {1, 2, 3}), UI(5)}, {3}},
        {"getcomp@FVI", {UF(0), U('V', {1, 2, 3}), UI(-1)}, {1}},
        {"getcomp@FPI", {UF(0), U('P', {1, 2, 3, 4}), UI(3)}, {4}},
        {"setcomp@PFI", {U('P', {1, 2, 3, 4}), UF(9), UI(7)}, {1, 2, 3, 9}},
        {"setcomp@VFI", {U('V', {1, 2, 3}), UF(9), UI(INT_MIN)}, {9, 2, 3}},
        {"getcomp@F4II", {UF(0), U('4', m4), UI(3), UI(0)}, {12}},
        {"getcomp@F3II", {UF(0), U('3', {0, 1, 2, 3, 4, 5, 6, 7, 8}), UI(9), UI(-3)}, {6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        OpCall call(*ctx, c.op, c.args);
        call.run();
        EXPECT_EQ(call.comps(0), c.want);
    }
    // A varying index picks a component per element.
    OpCall vi(*ctx, "getcomp@FVI", {Vy('F', {0, 0, 0}), U('V', {1, 2, 3}), VI({2, 0, 1})}, 3);
    vi.run();
    EXPECT_EQ(vi.comps(0, 0)[0], 3.0f);
    EXPECT_EQ(vi.f(0, 1), 1.0f);
    EXPECT_EQ(vi.f(0, 2), 2.0f);
}

// A uniform matrix destination of setcomp runs per active element and ends
// with the last one's value; setcomp@VFI takes element 0.
TEST_F(QEL_LibArithmeticTest, UniformSetcompDestinations)
{
    OpCall m(*ctx, "setcomp@3FII",
             {U('3', std::vector<float>(9, 0)), Vy('F', {1, 2, 3, 4}), UI(1), UI(1)}, 4,
             {0, 0, 1, 0});
    m.run();
    EXPECT_EQ(m.f(0, 0, 4), 4.0f);
    OpCall m2(*ctx, "setcomp@3FII",
              {U('3', std::vector<float>(9, 0)), Vy('F', {1, 2, 3, 4}), UI(1), UI(1)}, 4,
              {0, 0, 0, 1});
    m2.run();
    EXPECT_EQ(m2.f(0, 0, 4), 3.0f);
    OpCall v(*ctx, "setcomp@VFI", {U('V', {0, 0, 0}), Vy('F', {5, 6}), UI(1)}, 2, {1, 0});
    v.run();
    EXPECT_EQ(v.comps(0), (std::vector<float>{0, 5, 0}));
    OpCall none(*ctx, "setcomp@4FII",
                {U('4', std::vector<float>(16, 0)), UF(1), UI(0), UI(0)}, 2, {1, 1});
    none.run();
    EXPECT_EQ(none.f(0, 0, 0), 0.0f);
}

TEST_F(QEL_LibArithmeticTest, RegistrationRecords)
{
    struct Case {
        const char *op;
        unsigned flags;
        int cls;
        bool ownUnmasked;
    };
    const Case cases[] = {
        {"add@FF", QEL_OP_READBACK, QEL_OPT_ZERO_IDENTITY, true},
        {"div@PI", QEL_OP_READBACK, QEL_OPT_ONE_IDENTITY, true},
        {"mul@V4", QEL_OP_READBACK, QEL_OPT_ONE_IDENTITY, false},
        {"set@FF", 0, QEL_OPT_ORDINARY, true},
        {"set@3F", 0, QEL_OPT_ORDINARY, false},
        {"setcomp@4FII", QEL_OP_READBACK, QEL_OPT_ORDINARY, false},
        {"getcomp@FVI", 0, QEL_OPT_ORDINARY, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        QEL_Op *op = ctx->findOp(c.op);
        ASSERT_TRUE(op);
        EXPECT_EQ(op->getFlags(), c.flags);
        EXPECT_EQ(op->getOptClass(), c.cls);
        EXPECT_EQ(op->getUnmasked() != op->getMasked(), c.ownUnmasked);
    }
    // The group's first and last ops hold the group's first indices.
    EXPECT_LT(ctx->findOp("set@3FFFFFFFFF")->getIndex(), ctx->findOp("getcomp@F4II")->getIndex());
}

// The group's 91 ops in the order of registration (so their indices
// rise along the list), and every add, sub, mul and div as an in-place
// update of two arguments with the read-back flag and the class of the
// constant that leaves it unchanged: 4 (zero) for add and sub, 8 (one) for
// mul and div. mul@V3, mul@V4 and mul@P4 have no unmasked function of
// their own.
TEST_F(QEL_LibArithmeticTest, TheGroupRegistersEveryOpInItsOrder)
{
    const char *const order[] = {
        "set@3FFFFFFFFF", "set@4FFFFFFFFFFFFFFFF", "assign@FFFFFFFFF3",
        "assign@FFFFFFFFFFFFFFFF4", "set@FF", "add@FF", "sub@FF", "mul@FF", "div@FF", "set@II",
        "add@II", "sub@II", "mul@II", "div@II", "set@VV", "add@VV", "sub@VV", "mul@VV",
        "set@PP", "add@PP", "sub@PP", "mul@PP", "set@33", "set@3F", "set@3I", "add@33",
        "sub@33", "mul@33", "set@44", "set@4F", "set@4I", "add@44", "sub@44", "mul@44",
        "set@FI", "add@FI", "sub@FI", "mul@FI", "div@FI", "set@IF", "add@IF", "sub@IF",
        "mul@IF", "div@IF", "set@VP", "add@VP", "sub@VP", "mul@VP", "set@PV", "add@PV",
        "sub@PV", "mul@PV", "set@VF", "add@VF", "sub@VF", "mul@VF", "div@VF", "set@PF",
        "add@PF", "sub@PF", "mul@PF", "div@PF", "set@VI", "add@VI", "sub@VI", "mul@VI",
        "div@VI", "set@PI", "add@PI", "sub@PI", "mul@PI", "div@PI", "mul@V3", "mul@V4",
        "mul@P4", "set@FV", "set@FP", "set@34", "set@43", "set@VFFF", "set@PFFFF",
        "assign@FFFV", "assign@FFFFP", "getcomp@FVI", "getcomp@FPI", "setcomp@VFI",
        "setcomp@PFI", "setcomp@3FII", "setcomp@4FII", "getcomp@F3II", "getcomp@F4II",
    };
    static_assert(sizeof(order) / sizeof(order[0]) == 91, "the group has 91 ops");
    int last = -1;
    for (const char *name : order) {
        SCOPED_TRACE(name);
        QEL_Op *op = ctx->findOp(name);
        ASSERT_TRUE(op);
        EXPECT_GT(op->getIndex(), last);
        last = op->getIndex();
        const std::string text(name);
        const std::string verb = text.substr(0, text.find('@'));
        if (verb != "add" && verb != "sub" && verb != "mul" && verb != "div")
            continue;
        EXPECT_EQ(op->getArgCount(), 2);
        EXPECT_EQ(op->getFlags(), unsigned(QEL_OP_READBACK));
        EXPECT_EQ(op->getOptClass(), verb == "add" || verb == "sub" ? 4 : 8);
        // No three-sample function and no written-arguments list of its
        // own: the masked function serves, and only the first is written.
        EXPECT_EQ(op->getThreeSample(), op->getMasked());
        EXPECT_EQ(op->getRefList(), QEL_Op::defaultRefList());
        if (text == "mul@V3" || text == "mul@V4" || text == "mul@P4")
            EXPECT_EQ(op->getUnmasked(), op->getMasked());
        else
            EXPECT_NE(op->getUnmasked(), op->getMasked());
    }
}

// Every copy, conversion, constructor, decomposition and component op as
// the group registers it: argument count from the signature, class 1, the
// read-back flag only on setcomp, an unmasked function of its own only for
// the listed ops, and the written-arguments list of each assign.
TEST_F(QEL_LibArithmeticTest, MoveOpRegistrationValues)
{
    const char *const ops[] = {
        "set@3FFFFFFFFF", "set@4FFFFFFFFFFFFFFFF", "assign@FFFFFFFFF3",
        "assign@FFFFFFFFFFFFFFFF4", "set@FF", "set@II", "set@VV", "set@PP", "set@33", "set@3F",
        "set@3I", "set@44", "set@4F", "set@4I", "set@FI", "set@IF", "set@VP", "set@PV",
        "set@VF", "set@PF", "set@VI", "set@PI", "set@FV", "set@FP", "set@34", "set@43",
        "set@VFFF", "set@PFFFF", "assign@FFFV", "assign@FFFFP", "getcomp@FVI", "getcomp@FPI",
        "setcomp@VFI", "setcomp@PFI", "setcomp@3FII", "setcomp@4FII", "getcomp@F3II",
        "getcomp@F4II"};
    const std::set<std::string> ownUnmasked = {
        "set@FF", "set@II", "set@VV", "set@PP", "set@33", "set@44", "set@FI", "set@IF",
        "set@VP", "set@PV", "set@VF", "set@PF", "set@VI", "set@PI", "set@34", "set@43",
        "set@VFFF", "set@PFFFF", "assign@FFFV", "assign@FFFFP", "getcomp@FVI", "setcomp@VFI"};
    for (const char *name : ops) {
        SCOPED_TRACE(name);
        const std::string text = name;
        const size_t at = text.find('@');
        const std::string kind = text.substr(0, at);
        const int argc = int(text.size() - at - 1);
        QEL_Op *op = ctx->findOp(name);
        ASSERT_TRUE(op);
        EXPECT_EQ(op->getArgCount(), argc);
        EXPECT_EQ(op->getOptClass(), 1);
        EXPECT_EQ(op->getFlags(), kind == "setcomp" ? 1u : 0u);
        EXPECT_EQ(op->getThreeSample(), op->getMasked()); // none of its own
        EXPECT_EQ(op->getUnmasked() != op->getMasked(), ownUnmasked.count(text) == 1);
        const int written = kind == "assign" ? argc - 1 : 1;
        const int *list = op->getRefList();
        ASSERT_TRUE(list);
        for (int k = 0; k < written; k++)
            EXPECT_EQ(list[k], k);
        EXPECT_EQ(list[written], QEL_REFLIST_END);
    }
    // The unmasked decomposition over a run of all-active elements.
    OpCall a(*ctx, "assign@FFFV",
             {Vy('F', {-1, -1}), UF(-1), Vy('F', {-1, -1}), Vy('V', {1, 2, 3, 4, 5, 6})}, 2);
    EXPECT_EQ(a.run(false), 5);
    EXPECT_EQ(a.f(0, 0), 1.0f);
    EXPECT_EQ(a.f(0, 1), 4.0f);
    EXPECT_EQ(a.f(1), 5.0f);
    EXPECT_EQ(a.f(2, 0), 3.0f);
    EXPECT_EQ(a.f(2, 1), 6.0f);
}

// The optimiser drops an update whose constant operand changes nothing
// (zero for add and sub, one for mul and div) and keeps the others.
TEST_F(QEL_LibArithmeticTest, OptimiserDropsIdentityUpdates)
{
    MessageSink sink;
    QEL_GeoContext geo("Sop");
    geo.addOpGroups(QEL_GROUP_ALL);
    struct Case {
        const char *decl, *line, *op;
        bool kept;
    };
    const Case cases[] = {
        {"_decl c float const 0", "add@FF Pw c", "add@FF", false},
        {"_decl c float const 1", "add@FF Pw c", "add@FF", true},
        {"_decl c float const 1", "mul@FF Pw c", "mul@FF", false},
        {"_decl c vector const 0 0 0", "sub@VV P c", "sub@VV", false},
        {"_decl c vector const 1 1 1", "div@VF P one", "div@VF", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        auto code = std::make_unique<QEL_Code>(geo);
        const std::string text = std::string(c.decl) + "\n_decl one float const 1\n" + c.line + "\n";
        ASSERT_TRUE(code->loadText(text.c_str()));
        code->setName("t");
        QEL_Code *prog = geo.adoptCode(std::move(code));
        const char *argv[] = {"t"};
        std::unique_ptr<QEL_Instance> inst(
            prog->createInstance(1, argv, nullptr, QELgetGeoWritableGlobals(), 256));
        ASSERT_TRUE(inst);
        EXPECT_EQ(inst->usesOp(c.op) != 0, c.kept);
        inst.reset();
        geo.removeCode("t");
    }
}

// The element loop's mask and kind rules for every way the group runs its
// ops (four-wide lanes, the select loop of small values, the loop of
// matrices, the masked-only products), with results worked by hand: five
// elements, so that a four-wide body and its tail both run.
TEST_F(QEL_LibArithmeticTest, MaskAndKindRulesForEveryLoop)
{
    const std::vector<float> scalars = {2, 4, 0.5f, 8, 0.25f};
    auto scaled = [](char letter, int e) {
        // (e + 2) times the identity, or e's scalar.
        std::vector<float> m(letter == '3' ? 9 : 16, 0.0f);
        const int side = letter == '3' ? 3 : 4;
        for (int r = 0; r < side; r++)
            m[(size_t)(r * side + r)] = float(e + 2);
        return m;
    };
    struct Case {
        const char *op;
        char dl, sl;
        std::vector<float> d;
        // Element e of the second argument, and d combined with it.
        std::function<std::vector<float>(int)> s;
        std::function<std::vector<float>(const std::vector<float> &, int)> want;
    };
    const Case cases[] = {
        {"add@VF", 'V', 'F', {1, 2, 3}, [&](int e) { return std::vector<float>{scalars[e]}; },
         [&](const std::vector<float> &d, int e) {
             return std::vector<float>{d[0] + scalars[e], d[1] + scalars[e], d[2] + scalars[e]};
         }},
        {"div@PF", 'P', 'F', {2, 4, 6, 8}, [&](int e) { return std::vector<float>{scalars[e]}; },
         [&](const std::vector<float> &d, int e) {
             std::vector<float> r;
             for (float x : d)
                 r.push_back(x / scalars[e]);
             return r;
         }},
        {"sub@PV", 'P', 'V', {1, 2, 3, 4},
         [&](int e) { return std::vector<float>(3, scalars[e]); },
         [&](const std::vector<float> &d, int e) {
             return std::vector<float>{d[0] - scalars[e], d[1] - scalars[e], d[2] - scalars[e],
                                       d[3]};
         }},
        {"add@33", '3', '3', {1, 2, 3, 4, 5, 6, 7, 8, 9},
         [&](int e) { return std::vector<float>(9, scalars[e]); },
         [&](const std::vector<float> &d, int e) {
             std::vector<float> r;
             for (float x : d)
                 r.push_back(x + scalars[e]);
             return r;
         }},
        {"mul@V3", 'V', '3', {1, 2, 3}, [&](int e) { return scaled('3', e); },
         [&](const std::vector<float> &d, int e) {
             std::vector<float> r;
             for (float x : d)
                 r.push_back(x * float(e + 2));
             return r;
         }},
        {"mul@P4", 'P', '4', {1, 2, 3, 4}, [&](int e) { return scaled('4', e); },
         [&](const std::vector<float> &d, int e) {
             std::vector<float> r;
             for (float x : d)
                 r.push_back(x * float(e + 2));
             return r;
         }},
    };
    const int n = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        std::vector<float> src, dv;
        for (int e = 0; e < n; e++) {
            const std::vector<float> s = c.s(e);
            src.insert(src.end(), s.begin(), s.end());
            dv.insert(dv.end(), c.d.begin(), c.d.end());
        }
        for (bool masked : {true, false}) {
            SCOPED_TRACE(masked ? "masked" : "unmasked");
            // A uniform destination: once, from element 0 even when it is
            // inactive.
            {
                OpCall call(*ctx, c.op, {U(c.dl, c.d), Vy(c.sl, src)}, n,
                            masked ? std::vector<uint8_t>{1, 0, 1, 0, 0}
                                   : std::vector<uint8_t>{});
                call.run(masked);
                EXPECT_EQ(call.comps(0), c.want(c.d, 0));
            }
            // A varying destination: each active element from its own.
            {
                const std::vector<uint8_t> mask = {0, 1, 0, 1, 0};
                OpCall call(*ctx, c.op, {Vy(c.dl, dv), Vy(c.sl, src)}, n,
                            masked ? mask : std::vector<uint8_t>{});
                call.run(masked);
                for (int e = 0; e < n; e++) {
                    SCOPED_TRACE(e);
                    EXPECT_EQ(call.comps(0, e),
                              masked && mask[(size_t)e] ? c.d : c.want(c.d, e));
                }
            }
        }
        // Every element inactive: a uniform destination stays.
        OpCall call(*ctx, c.op, {U(c.dl, c.d), U(c.sl, c.s(0))}, n, {1, 1, 1, 1, 1});
        call.run();
        EXPECT_EQ(call.comps(0), c.d);
    }
}

} // namespace

// Under a mask that follows no pattern, every mix of uniform and varying
// inputs gives each active element the element rule's value and leaves
// each inactive element's bits as they were, also where the inactive
// elements' inputs would divide by zero or overflow.
TEST_F(QEL_LibArithmeticTest, MaskedElementsOverEveryMixOfKinds)
{
    const int n = 37;
    std::vector<uint8_t> mask(n);
    for (int i = 0; i < n; i++)
        mask[(size_t)i] = (uint8_t)((i * 7 + i / 5) % 3 == 0);
    auto series = [&](char letter, float base, float step) {
        std::vector<float> v;
        for (int i = 0; i < n; i++)
            for (int c = 0; c < components(letter); c++)
                v.push_back(base + step * (float)((i * 13 + c * 5) % 11 - 5));
        return Vy(letter, v);
    };
    struct Case {
        const char *op;
        std::vector<Arg> args;
        // Active element i, component c, from the arguments' values.
        std::function<uint32_t(const OpCall &, int, int)> rule;
    };
    const std::vector<Case> cases = {
        {"add@VV", {series('V', 1, 0.5f), series('V', 2, 0.25f)},
         [](const OpCall &c, int i, int k) { return fw(c.f(0, i, k) + c.f(1, i, k)); }},
        {"add@VV", {series('V', 1, 0.5f), U('V', {1.5f, -2, 3})},
         [](const OpCall &c, int i, int k) { return fw(c.f(0, i, k) + c.f(1, 0, k)); }},
        {"mul@VF", {series('V', 1, 0.5f), series('F', 0, 3)},
         [](const OpCall &c, int i, int k) { return fw(c.f(0, i, k) * c.f(1, i)); }},
        {"div@VF", {series('V', 1, 0.5f), series('F', 0, 1)},
         [](const OpCall &c, int i, int k) {
             const float s = c.f(1, i);
             return fw(s == 0 ? 0.0f : (float)(c.f(0, i, k) * (1.0 / (double)s)));
         }},
        {"sub@PP", {series('P', 0, 1), series('P', 3, 2)},
         [](const OpCall &c, int i, int k) { return fw(c.f(0, i, k) - c.f(1, i, k)); }},
        {"set@VFFF", {series('V', 0, 0), series('F', 1, 1), UF(7), series('F', 2, 3)},
         [](const OpCall &c, int i, int k) { return fw(k == 1 ? 7.0f : c.f(k + 1, i)); }},
        {"lt@IFF", {VI(std::vector<int32_t>(n, 9)), series('F', 0, 1), UF(0)},
         [](const OpCall &c, int i, int) { return (uint32_t)(c.f(1, i) < 0.0f); }},
        {"lt@IFF", {VI(std::vector<int32_t>(n, 9)), UF(0), series('F', 0, 1)},
         [](const OpCall &c, int i, int) { return (uint32_t)(0.0f < c.f(2, i)); }},
        {"div@II", {VI(std::vector<int32_t>(n, INT_MIN)), VI(std::vector<int32_t>(n, 0))},
         [](const OpCall &, int, int) { return 0u; }},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.op);
        OpCall before(*ctx, t.op, t.args, n, mask);
        OpCall c(*ctx, t.op, t.args, n, mask);
        ASSERT_GT(c.run(), 0);
        const int comps = components(t.args[0].letter);
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            for (int k = 0; k < comps; k++) {
                const uint32_t got = fw(c.f(0, i, k));
                if (mask[(size_t)i])
                    EXPECT_EQ(got, fw(before.f(0, i, k)));
                else
                    EXPECT_EQ(got, t.rule(before, i, k));
            }
        }
    }
}
