// The logic group: bit ops, logic on integers and truncated floats, the
// comparisons, and isbound.
#include "tests/qel/QEL_LibHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>

using namespace qellibtest;

namespace {

class QEL_LibLogicTest : public ::testing::Test {
protected:
    std::unique_ptr<QEL_Context> ctx = newLibContext();
};


TEST_F(QEL_LibLogicTest, IntegerAndFloatOperands)
{
    struct Case {
        const char *op;
        std::vector<Arg> in;
        int32_t want;
    };
    const Case cases[] = {
        {"xor@III", {UI(1), UI(1)}, 1}, // the complement of exclusive or, kept
        {"xor@III", {UI(0), UI(0)}, 1},
        {"xor@III", {UI(1), UI(0)}, 0},
        {"xor@III", {UI(5), UI(0)}, 0},
        {"bxor@III", {UI(1), UI(1)}, 0},
        {"bnot@II", {UI(0)}, -1},
        {"band@III", {UI(6), UI(3)}, 2},
        {"bor@III", {UI(6), UI(3)}, 7},
        {"not@II", {UI(7)}, 0},
        {"not@II", {UI(0)}, 1},
        {"not@IF", {UF(0.0f)}, 1},
        {"not@IF", {UF(-0.0f)}, 0},
        {"not@IF", {UF(0.5f)}, 0},
        {"and@IFF", {UF(0.5f), UF(1.0f)}, 0},
        {"and@IFF", {UF(4294967296.0f), UF(1.0f)}, 0},
        {"and@IFF", {UF(2147483648.0f), UF(1.0f)}, 1},
        {"and@IFF", {UF(kNaN), UF(1.0f)}, 0},
        {"or@IFI", {UF(-0.9f), UI(0)}, 0},
        {"or@IFI", {UF(-1.5f), UI(0)}, 1},
        {"and@IIF", {UI(2), UF(1.0f)}, 1},
        {"xor@IFF", {UF(0.2f), UF(0.0f)}, 1},
        {"lt@III", {UI(-1), UI(0)}, 1},
        {"ge@III", {UI(INT_MIN), UI(INT_MAX)}, 0},
        {"eq@IFF", {UF(0.1f), UF(0.1f)}, 1},
        {"eq@IFF", {UF(0.0f), UF(-0.0f)}, 1},
        // Unordered pairs follow IEEE: only ne holds.
        {"le@IFF", {UF(kNaN), UF(1.0f)}, 0},
        {"eq@IFF", {UF(kNaN), UF(kNaN)}, 0},
        {"ne@IFF", {UF(kNaN), UF(kNaN)}, 1},
        {"lt@ISS", {US("abc"), US("abd")}, 1},
        {"lt@ISS", {US("ab"), US("abc")}, 1},
        {"lt@ISS", {US("\xE9t\xE9"), US("z")}, 0},
        {"gt@ISS", {US(""), US("a")}, 0},
        {"ge@ISS", {US("same"), US("same")}, 1},
        {"eq@ISS", {US("same"), US("same")}, 1},
        {"ne@ISS", {US("same"), US("other")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        std::vector<Arg> args = {UI(-7)};
        args.insert(args.end(), c.in.begin(), c.in.end());
        OpCall call(*ctx, c.op, args);
        EXPECT_EQ(call.run(), 1 + (int)args.size());
        EXPECT_EQ(call.i(0), c.want);
    }
}

// A varying result takes its own element of each varying operand; a string
// comparison is computed once and written to the active elements only.
TEST_F(QEL_LibLogicTest, ElementsAndMask)
{
    OpCall lt(*ctx, "lt@IFF", {VI({9, 9, 9, 9}), Vy('F', {0, 5, 2, 7}), UF(3)}, 4, {0, 0, 1, 0});
    lt.run();
    EXPECT_EQ(lt.i(0, 0), 1);
    EXPECT_EQ(lt.i(0, 1), 0);
    EXPECT_EQ(lt.i(0, 2), 9);
    EXPECT_EQ(lt.i(0, 3), 0);

    OpCall le(*ctx, "le@ISS", {VI({9, 9, 9, 9}), US("a"), US("b")}, 4, {0, 1, 0, 1});
    le.run();
    EXPECT_EQ(le.i(0, 0), 1);
    EXPECT_EQ(le.i(0, 1), 9);
    EXPECT_EQ(le.i(0, 2), 1);
    EXPECT_EQ(le.i(0, 3), 9);

    // Both operands uniform, the result varying: one value, written to the
    // active elements only.
    for (const char *op : {"and@IFI", "le@III", "bor@III"}) {
        SCOPED_TRACE(op);
        OpCall b(*ctx, op, {VI({9, 9, 9}), std::string(op) == "and@IFI" ? UF(2.5f) : UI(3), UI(4)},
                 3, {0, 1, 0});
        b.run();
        const int32_t want = std::string(op) == "bor@III" ? 7 : 1;
        EXPECT_EQ(b.i(0, 0), want);
        EXPECT_EQ(b.i(0, 1), 9);
        EXPECT_EQ(b.i(0, 2), want);
    }

    // A uniform result takes its one value from element 0 of each operand,
    // even when element 0 itself is inactive.
    for (const char *op : {"and@III", "lt@IFF", "bxor@III"}) {
        SCOPED_TRACE(op);
        const bool f = std::string(op) == "lt@IFF";
        OpCall u(*ctx, op,
                 {UI(9), f ? Vy('F', {1, 5, 5}) : VI({6, 0, 0}), f ? UF(3) : UI(3)}, 3,
                 {1, 0, 0});
        u.run();
        EXPECT_EQ(u.i(0), std::string(op) == "bxor@III" ? 5 : 1);
    }

    OpCall none(*ctx, "eq@III", {UI(9), UI(1), UI(1)}, 2, {1, 1});
    none.run();
    EXPECT_EQ(none.i(0), 9);
}

// isbound asks for the program's last symbol of the name: family globals
// and exported outputs answer 1.
TEST_F(QEL_LibLogicTest, IsboundLooksAtTheLastDeclaration)
{
    QEL_DataSegment seg;
    int vP = seg.appendSymbol("P", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, nullptr, 0);
    seg.appendSymbol("tmp", QEL_TYPE_FLOAT, QEL_STORE_LOCAL, nullptr, 0);
    seg.appendSymbol("P2", QEL_TYPE_FLOAT, QEL_STORE_LOCAL, nullptr, 0);
    seg.appendSymbol("P2", QEL_TYPE_FLOAT, QEL_STORE_EVARIABLE, nullptr, 0);
    seg.appendSymbol("out", QEL_TYPE_FLOAT, QEL_STORE_EUNIFORM, nullptr, 0);
    // The classes on either side of the bound: "variable" (6) is not a
    // family global, "Uniform" (7) is.
    seg.appendSymbol("vary", QEL_TYPE_FLOAT, QEL_STORE_VARIABLE, nullptr, 0);
    seg.appendSymbol("Time", QEL_TYPE_FLOAT, QEL_STORE_GUNIFORM, nullptr, 0);
    seg.appendSymbol("uni", QEL_TYPE_FLOAT, QEL_STORE_UNIFORM, nullptr, 0);
    int32_t result = -1;
    int rsym = seg.appendSymbol("r", QEL_TYPE_INT, QEL_STORE_LOCAL, nullptr, 0);
    int nsym = seg.appendSymbol("n", QEL_TYPE_STRING, QEL_STORE_LOCAL, nullptr, 0);
    seg.setValue(rsym, &result);
    QEL_Op *op = ctx->findOp("isbound@IS");
    ASSERT_TRUE(op);
    QEL_Cell cells[3];
    cells[0].op = op;
    cells[0].count = 2;
    cells[1].value = rsym;
    cells[2].value = nsym;
    QEL_Instance inst(nullptr, nullptr);
    inst.setData(&seg);
    QEL_Mask mask(1);
    mask.clear();
    const struct {
        const char *name;
        int32_t want;
    } cases[] = {{"P", 1},    {"tmp", 0},  {"P2", 1},  {"out", 1},
                   {"vary", 0}, {"Time", 1}, {"uni", 0}, {"nothing", 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *s = QELstringAdd(c.name);
        seg.setValue(nsym, const_cast<char *>(s));
        inst.current = cells;
        EXPECT_EQ(op->getMasked()(inst, mask), 3);
        EXPECT_EQ(result, c.want);
        QELstringFree(s);
    }
    (void)vP;
    seg.setValue(rsym, nullptr);
    seg.setValue(nsym, nullptr);
}

// Every op of the group is registered alike: its masked evaluation alone
// (the other slots fall back to it), the default written arguments, flags
// 0 and the ordinary optimiser class.
TEST_F(QEL_LibLogicTest, EveryOpIsRegisteredWithItsMaskedEvaluationOnly)
{
    const char *names[] = {
        "bnot@II", "band@III", "bor@III", "bxor@III", "not@II",  "and@III", "or@III",
        "xor@III", "not@IF",   "and@IFF",  "or@IFF",   "xor@IFF", "and@IIF", "or@IIF",
        "xor@IIF", "and@IFI",  "or@IFI",   "xor@IFI",  "le@III",  "lt@III",  "ge@III",
        "gt@III",  "eq@III",   "ne@III",   "le@IFF",   "lt@IFF",  "ge@IFF",  "gt@IFF",
        "eq@IFF",  "ne@IFF",   "le@ISS",   "lt@ISS",   "ge@ISS",  "gt@ISS",  "eq@ISS",
        "ne@ISS",  "isbound@IS"};
    static_assert(sizeof(names) / sizeof(names[0]) == 37, "the group has 37 ops");
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const QEL_Op *op = ctx->findOp(name);
        ASSERT_TRUE(op);
        const std::string text(name);
        const bool two = text == "bnot@II" || text.rfind("not@", 0) == 0 || text == "isbound@IS";
        EXPECT_EQ(op->getArgCount(), two ? 2 : 3);
        ASSERT_TRUE(op->getMasked());
        EXPECT_EQ(op->getUnmasked(), op->getMasked());
        EXPECT_EQ(op->getThreeSample(), op->getMasked());
        EXPECT_EQ(op->getFlags(), 0u);
        EXPECT_EQ(op->getOptClass(), 1);
        EXPECT_EQ(op->getRefList(), QEL_Op::defaultRefList());
        EXPECT_EQ(op->getCodeHook(), nullptr);
        EXPECT_EQ(op->getGlobals(), nullptr);
    }
}

} // namespace
