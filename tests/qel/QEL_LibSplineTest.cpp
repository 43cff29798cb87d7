// The spline group: the four interpolation schemes of the key tables, key
// conversion, and the ops' per-instruction tables (placing, dropping, keys
// re-read from uniform arguments every run, never from constants).
#include "tests/qel/QEL_LibHarness.h"
#include "tests/qel/QEL_TestOps.h"

#include "qel/QEL_Spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace qellibtest;

namespace {

// A float table of the values.
std::unique_ptr<QEL_SplineKeys> floatTable(int kind, const std::vector<float> &keys)
{
    auto t = QELmakeSplineKeys(kind, QEL_TYPE_FLOAT, (int)keys.size());
    for (size_t k = 0; k < keys.size(); k++)
        t->setKey((int)k, QEL_TYPE_FLOAT, &keys[k], 0);
    return t;
}

float at(const QEL_SplineKeys &s, float t)
{
    float out[4] = {-1, -1, -1, -1};
    s.evaluate(t, out);
    return out[0];
}

TEST(QEL_SplineKeysTest, Schemes)
{
    struct Case {
        int kind;
        std::vector<float> keys;
        float t, want;
    };
    const Case cases[] = {
        {0, {0, 10, 20}, 0.25f, 5},
        {0, {0, 10, 20}, 1, 20},
        {0, {0, 10, 20}, -0.5f, 0},
        {0, {0, 10, 20}, 1.2f, 20},
        {1, {0, 0, 10, 20, 20}, 0, 0},
        {1, {0, 0, 10, 20, 20}, 0.5f, 10},
        {1, {0, 0, 10, 20, 20}, 1, 20},
        {1, {0, 0, 10, 20, 20}, -0.1f, 0},
        {1, {0, 0, 10, 20, 20}, 1.7f, 20},
        {2, {0, 0, 10, 2}, 1, 5},
        {2, {0, 0, 10, 2}, -1, -5},
        {2, {0, 0, 10, 2}, 3, 10},
        {2, {3, 1.0f, 7, 1.00005f}, 1.00005f, 3},
        {2, {3, 1.0f, 7, 1.00005f}, 1.0001f, 7},
        {3, {1, 0, 2, 1, 3, 2, 4, 3}, -5, 2},
        {3, {1, 0, 2, 1, 3, 2, 4, 3}, 10, 3},
        {3, {1, 0, 2, 1, 3, 2, 4, 3}, 1, 2},
        {3, {1, 0, 2, 1, 3, 2, 4, 3}, 2, 3},
        {0, {}, 0.5f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " t " + std::to_string(c.t));
        EXPECT_EQ(at(*floatTable(c.kind, c.keys), c.t), c.want);
    }
    // The cubic between keys: the Hermite curve with tension 0.5 through
    // keys 1 and 2 (a transcription of the weights, at f = 0.5).
    const float mid = 0.5f * 0 + 0.5f * 10 + 0.125f * 0.5f * 10 - 0.125f * 0.5f * 20;
    EXPECT_FLOAT_EQ(at(*floatTable(1, {0, 0, 10, 20, 20}), 0.25f), mid);

    // A vector table takes a float key in all three components; a float
    // table takes the x of a vector.
    auto v = QELmakeSplineKeys(0, QEL_TYPE_VECTOR, 1);
    const float two = 2;
    v->setKey(0, QEL_TYPE_FLOAT, &two, 0);
    float out[4] = {0, 0, 0, 0};
    v->evaluate(0, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{2, 2, 2}));
    auto f = QELmakeSplineKeys(0, QEL_TYPE_FLOAT, 1);
    const float xyz[3] = {7, 8, 9};
    f->setKey(0, QEL_TYPE_VECTOR, xyz, 0);
    EXPECT_EQ(at(*f, 0.3f), 7.0f);
    EXPECT_EQ(QELmakeSplineKeys(0, QEL_TYPE_FLOAT, 0)->getCount(), 1);

    // The keyed cubic inside a segment, worked by hand from the Hermite
    // weights at u = 0.5: pairs (1 @ 0, 2 @ 1, 5 @ 3, 4 @ 4), t = 2 is in
    // segment 1 with T1 = (5 - 2) / (1 - 0) = 3, T2 = (4 - 2) / (4 - 3) = 2,
    // so 0.5 * 2 + 0.5 * 5 + 0.125 * 0.5 * 3 - 0.125 * 0.5 * 2 = 3.5625.
    EXPECT_FLOAT_EQ(at(*floatTable(3, {1, 0, 2, 1, 5, 3, 4, 4}), 2), 3.5625f);
    // Two pairs at one position: their spacing, too small to invert, is
    // used as it is (0), so the far tangent vanishes instead of becoming
    // infinite: pairs (1 @ 0, 2 @ 1, 5 @ 3, 4 @ 3), t = 2 in segment 1 has
    // T1 = 3, T2 = (4 - 2) x 0 = 0 and 0.5 * 2 + 0.5 * 5 + 0.125 * 0.5 * 3
    // = 3.6875.
    EXPECT_FLOAT_EQ(at(*floatTable(3, {1, 0, 2, 1, 5, 3, 4, 3}), 2), 3.6875f);
}

// Key conversion by the table's type and the source's type.
TEST(QEL_SplineKeysTest, KeyConversion)
{
    const float v4[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float v3[6] = {1, 2, 3, 4, 5, 6};
    const float f1[2] = {5, 6};
    const int32_t i1[2] = {7, 9};
    const float m3[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    struct Case {
        int table, source;
        const void *values;
        std::vector<float> want; // the key of element 1
    };
    const Case cases[] = {
        {QEL_TYPE_VECTOR4, QEL_TYPE_VECTOR4, v4, {5, 6, 7, 8}},
        {QEL_TYPE_VECTOR4, QEL_TYPE_VECTOR, v3, {4, 5, 6, 1}},
        {QEL_TYPE_VECTOR4, QEL_TYPE_FLOAT, f1, {6, 6, 6, 6}},
        {QEL_TYPE_VECTOR4, QEL_TYPE_INT, i1, {9, 9, 9, 9}},
        {QEL_TYPE_VECTOR4, QEL_TYPE_MATRIX3, m3, {10, 11, 12, 13}},
        {QEL_TYPE_VECTOR4, QEL_TYPE_STRING, v4, {0, 0, 0, 0}},
        {QEL_TYPE_VECTOR, QEL_TYPE_VECTOR4, v4, {5, 6, 7}},
        {QEL_TYPE_VECTOR, QEL_TYPE_INT, i1, {9, 9, 9}},
        {QEL_TYPE_FLOAT, QEL_TYPE_VECTOR4, v4, {5}},
        {QEL_TYPE_FLOAT, QEL_TYPE_INT, i1, {9}},
        {QEL_TYPE_FLOAT, QEL_TYPE_MATRIX3, m3, {10}},
        {QEL_TYPE_FLOAT, QEL_TYPE_STRING, v4, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("table " + std::to_string(c.table) + " source " + std::to_string(c.source));
        auto s = QELmakeSplineKeys(0, c.table, 1);
        s->setKey(0, c.source, c.values, 1);
        float out[4] = {-1, -1, -1, -1};
        s->evaluate(0, out);
        EXPECT_EQ(std::vector<float>(out, out + c.want.size()), c.want);
    }
}

class QEL_LibSplineTest : public ::testing::Test {
protected:
    std::unique_ptr<QEL_Context> ctx = newLibContext();
};

// Constant keys are loaded when the instruction is placed; other uniform
// keys again every run; varying keys per element.
TEST_F(QEL_LibSplineTest, KeysOfEveryKind)
{
    const int before = QELsplineCount();
    Arg k0 = UF(0);
    k0.constant = true;
    OpCall c(*ctx, "lspline@FFF", {Vy('F', {-1, -1, -1}), Vy('F', {0, 0.5f, 1}), k0, UF(10)}, 3);
    c.hook(0);
    EXPECT_EQ(QELsplineCount(), before + 1);
    EXPECT_EQ(c.run(), 5);
    EXPECT_EQ(c.comps(0, 1)[0], 5.0f);
    EXPECT_EQ(c.f(0, 2), 10.0f);
    c.words(3)[0] = fw(20.0f); // the uniform key changes between runs
    c.words(2)[0] = fw(100.0f); // a constant never is re-read
    c.run();
    EXPECT_EQ(c.f(0, 1), 10.0f);
    EXPECT_EQ(c.f(0, 2), 20.0f);
    c.hook(1);
    EXPECT_EQ(QELsplineCount(), before);

    OpCall v(*ctx, "lspline@FFF", {Vy('F', {-1, -1}), UF(1), Vy('F', {0, 0}), Vy('F', {10, 30})},
             2);
    v.hook(0);
    v.run();
    EXPECT_EQ(v.f(0, 0), 10.0f);
    EXPECT_EQ(v.f(0, 1), 30.0f);
    v.hook(1);

    // Inactive elements are left alone; the active ones use their own
    // keys at their own t (halfway: 5, 15; 0.25 of the way: 10).
    OpCall w(*ctx, "lspline@FFF",
             {Vy('F', {-1, -1, -1}), Vy('F', {0.5f, 0.5f, 0.25f}), Vy('F', {0, 10, 0}),
              Vy('F', {10, 20, 40})},
             3, {0, 1, 0});
    w.hook(0);
    EXPECT_EQ(w.run(), 5);
    EXPECT_EQ(w.f(0, 0), 5.0f);
    EXPECT_EQ(w.f(0, 1), -1.0f);
    EXPECT_EQ(w.f(0, 2), 10.0f);
    w.hook(1);

    // Every element inactive: nothing is written.
    OpCall none(*ctx, "lspline@FFF", {UF(-1), UF(0.5f), UF(0), UF(10)}, 2, {1, 1});
    none.hook(0);
    none.run();
    EXPECT_EQ(none.f(0, 0), -1.0f);
    none.hook(1);
}

// Placing two, dropping the first and placing a third reuses its slot;
// loading and unloading many programs leaves no table behind.
TEST_F(QEL_LibSplineTest, TablesLiveWithTheirInstructions)
{
    const int before = QELsplineCount();
    {
        OpCall a(*ctx, "cspline@FFF", {UF(0), UF(0.5f), UF(1)});
        OpCall b(*ctx, "cspline@FFF", {UF(0), UF(0.5f), UF(1)});
        a.hook(0);
        b.hook(0);
        EXPECT_EQ(QELsplineCount(), before + 2);
        a.hook(1);
        OpCall c(*ctx, "cspline@FFF", {UF(0), UF(0.5f), UF(1)});
        c.hook(0);
        EXPECT_EQ(QELsplineCount(), before + 2);
        // The slot is kept in the first key's cell, marked attached; the
        // third takes the slot the first left, the highest empty one.
        EXPECT_EQ(a.cell(2).flags & QEL_CELL_STATE, 0);
        EXPECT_NE(c.cell(2).flags & QEL_CELL_STATE, 0);
        EXPECT_EQ(c.cell(2).count, a.cell(2).count);
        const int bSlot = b.cell(2).count, cSlot = c.cell(2).count;
        b.hook(1);
        c.hook(1);
        // With both empty again the next one goes to the higher of them.
        OpCall d(*ctx, "cspline@FFF", {UF(0), UF(0.5f), UF(1)});
        d.hook(0);
        EXPECT_EQ(d.cell(2).count, std::max(bSlot, cSlot));
        d.hook(1);
    }
    EXPECT_EQ(QELsplineCount(), before);

    qeltest::MessageLog log;
    std::unique_ptr<QEL_Context> fam(new qeltest::FamilyContext);
    const char *writable[] = {"out", nullptr};
    const char *argv[] = {"t"};
    for (int i = 0; i < 1000; i++) {
        QEL_Code *code = qeltest::loadText(
            *fam, "_decl a float const 1\n_decl b float parm 3\nlkspline@FFFF out P a a b b\n"
                  "cspline@FFF out P a b b b\n");
        ASSERT_TRUE(code) << qeltest::MessageLog::all();
        code->setName("t");
        std::unique_ptr<QEL_Instance> inst(code->createInstance(1, argv, nullptr, writable, 256));
        ASSERT_TRUE(inst);
        if (i == 0) {
            EXPECT_GT(QELsplineCount(), before); // the instance's code owns tables
        }
        inst.reset();
        fam->removeCode("t");
    }
    fam.reset();
    EXPECT_EQ(QELsplineCount(), before);
}

// A spline without a key fails at load.
TEST_F(QEL_LibSplineTest, InstructionsNeedAKey)
{
    qeltest::MessageLog log;
    std::unique_ptr<QEL_Context> fam(new qeltest::FamilyContext);
    EXPECT_FALSE(qeltest::loadText(*fam, "lspline@FFF out P\n"));
    EXPECT_FALSE(qeltest::loadText(*fam, "_decl a float const 1\nlkspline@FFFF out P a\n"));
    EXPECT_TRUE(qeltest::loadText(*fam, "_decl a float const 1\nlkspline@FFFF out P a a\n"));
}

} // namespace
