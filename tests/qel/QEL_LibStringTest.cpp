// The string group: copies and appends keep the shared table's counts,
// lengths and pattern matches, joins, and the bound on built texts.
#include "tests/qel/QEL_LibHarness.h"
#include "tests/support/KvTestSupport.h"

#include "qel/QEL_State.h"
#include "util/UT_Budget.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace qellibtest;

namespace {

class QEL_LibStringTest : public ::testing::Test {
protected:
    // Each test is a run of its own: the warnings given once a run (a cut
    // text, a text dropped past the table's budget) start afresh, whatever
    // ran before.
    QEL_LibStringTest() { ++QELstate().runSerial; }
    std::unique_ptr<QEL_Context> ctx = newLibContext();
};

TEST_F(QEL_LibStringTest, CopyAppendAndJoin)
{
    const int before = QELstringCount();
    {
        OpCall add(*ctx, "add@SS", {US("abc"), US("")});
        add.run();
        EXPECT_STREQ(add.s(0), "abc");
        OpCall add2(*ctx, "add@SS", {US("ab"), US("cd")});
        add2.run();
        EXPECT_STREQ(add2.s(0), "abcd");
        OpCall set(*ctx, "set@SS", {US("old"), US("new")});
        set.run();
        EXPECT_STREQ(set.s(0), "new");
        OpCall cat(*ctx, "concat@SSS", {US(""), US("x"), US("yy"), US("zzz")});
        EXPECT_EQ(cat.run(), 5);
        EXPECT_STREQ(cat.s(0), "xyyzzz");
        // Nothing is written when every element is inactive.
        OpCall none(*ctx, "set@SS", {US("keep"), US("lost")}, 2, {1, 1});
        none.run();
        EXPECT_STREQ(none.s(0), "keep");
    }
    // Every reference taken was given back.
    EXPECT_EQ(QELstringCount(), before);
}

// The five ops, in their order of registration, each with its masked
// evaluation alone (the other slots fall back to it), the default written
// arguments and the ordinary optimiser class; the append alone reads back
// the argument it writes, and the join takes any number of arguments.
TEST_F(QEL_LibStringTest, GroupRegistersFiveOpsInOrder)
{
    struct Case {
        const char *name;
        int argCount;
        unsigned flags;
    };
    const Case cases[] = {{"add@SS", 2, 1u},
                          {"set@SS", 2, 0u},
                          {"strlen@IS", 2, 0u},
                          {"match@ISS", 3, 0u},
                          {"concat@SSS", -4, 0u}};
    int lastIndex = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QEL_Op *op = ctx->findOp(c.name);
        ASSERT_TRUE(op);
        EXPECT_GT(op->getIndex(), lastIndex);
        lastIndex = op->getIndex();
        EXPECT_EQ(op->getArgCount(), c.argCount);
        EXPECT_EQ(op->getFlags(), c.flags);
        EXPECT_EQ(op->getOptClass(), 1);
        ASSERT_TRUE(op->getMasked());
        EXPECT_EQ(op->getUnmasked(), op->getMasked());
        EXPECT_EQ(op->getThreeSample(), op->getMasked());
        EXPECT_EQ(op->getRefList(), QEL_Op::defaultRefList());
        EXPECT_EQ(op->getCodeHook(), nullptr);
        EXPECT_EQ(op->getGlobals(), nullptr);
    }
}

// Arguments of the join past the signature may be of any type: only the
// strings among them are joined, in argument order; the others add
// nothing, neither to the text nor to its length.
TEST_F(QEL_LibStringTest, JoinSkipsArgumentsThatAreNotStrings)
{
    OpCall cat(*ctx, "concat@SSS",
               {US("old"), US("ab"), US("cd"), UI(7), UF(2.5f), US("ef")});
    EXPECT_EQ(cat.run(), 7);
    EXPECT_STREQ(cat.s(0), "abcdef");
}

TEST_F(QEL_LibStringTest, LengthsAndMatches)
{
    OpCall len(*ctx, "strlen@IS", {VI({9, 9, 9}), US("four")}, 3, {0, 1, 0});
    len.run();
    EXPECT_EQ(len.i(0, 0), 4);
    EXPECT_EQ(len.i(0, 1), 9);
    EXPECT_EQ(len.i(0, 2), 4);
    // A uniform result gets the length once; a run with no active element
    // gets nothing, varying or not.
    OpCall one(*ctx, "strlen@IS", {UI(-1), US("")}, 3);
    EXPECT_EQ(one.run(), 3);
    EXPECT_EQ(one.i(0), 0);
    OpCall idle(*ctx, "strlen@IS", {VI({9, 9}), US("four")}, 2, {1, 1});
    idle.run();
    EXPECT_EQ(idle.i(0, 0), 9);
    EXPECT_EQ(idle.i(0, 1), 9);
    OpCall idleMatch(*ctx, "match@ISS", {UI(7), US("*"), US("x")}, 2, {1, 1});
    EXPECT_EQ(idleMatch.run(), 4);
    EXPECT_EQ(idleMatch.i(0), 7);

    struct Case {
        const char *patterns, *text;
        int want;
    };
    const Case cases[] = {
        {"*.txt, ^test*", "a.txt", 1},
        {"*.txt, ^test*", "test.txt", 0},
        {"a*", "A1", 0},
        {"a*, b*", "b2", 1},
        {"", "x", 0},
        {"?x[ab]", "zxb", 1},
        {"?x[ab]", "zxc", 0},
        {"^a*,a*", "ab", 1},
        // Either separator character alone splits the list.
        {"a* b*", "b2", 1},
        {"x,y", "y", 1},
        {"x,y", "x,y", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.patterns) + " / " + c.text);
        OpCall m(*ctx, "match@ISS", {UI(-1), US(c.patterns), US(c.text)});
        EXPECT_EQ(m.run(), 4);
        EXPECT_EQ(m.i(0), c.want);
    }
}

// Assigning or appending nothing keeps the very table entry a held, with
// its one reference: the new reference is taken before the old one is
// given back, so a self-assignment never reads a freed text.
TEST_F(QEL_LibStringTest, SelfAssignAndEmptyAppendKeepTheEntry)
{
    const int before = QELstringCount();
    struct Case {
        const char *op, *b;
        bool self;
    };
    const Case cases[] = {{"set@SS", "", true}, {"add@SS", "", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        {
            OpCall call(*ctx, c.op, {US("held text"), US(c.b)});
            if (c.self)
                call.cell(1) = call.cell(0);
            const char *was = call.s(0);
            EXPECT_EQ(call.run(), 3);
            EXPECT_EQ(call.s(0), was);
            EXPECT_STREQ(call.s(0), "held text");
        }
        // One reference was held for a; giving it back removes the entry.
        EXPECT_EQ(QELstringCount(), before);
    }
}

// Joined texts on either side of the 1024-byte stack buffer come out
// whole, for the append and the join.
TEST_F(QEL_LibStringTest, JoinsAroundTheStackBuffer)
{
    for (size_t total : {1022u, 1023u, 1024u, 1025u, 4000u}) {
        SCOPED_TRACE(total);
        const std::string a(total / 2, 'a'), b(total - total / 2 - 1, 'b');
        const std::string want = a + b + "c";
        OpCall add(*ctx, "add@SS", {US(a.c_str()), US((b + "c").c_str())});
        add.run();
        EXPECT_EQ(std::string(add.s(0)), want);
        OpCall cat(*ctx, "concat@SSS", {US("old"), US(a.c_str()), US(b.c_str()), US("c")});
        EXPECT_EQ(cat.run(), 5);
        EXPECT_EQ(std::string(cat.s(0)), want);
    }
}

// A built text longer than 1 MiB is cut there, with one warning per run.
// Not a rule of the ops themselves: synth programs are untrusted, and a
// loop of appends would otherwise double a string's size on every pass
// until memory runs out; the cap bounds each text before it is built.
TEST_F(QEL_LibStringTest, BuiltTextsAreBounded)
{
    static int warnings = 0;
    warnings = 0;
    QEL_MessageHandler saved = QELgetWarningHandler();
    QELsetWarningHandler([](const char *) { ++warnings; });
    const std::string half((1u << 19) + 10, 'a');
    OpCall cat(*ctx, "concat@SSS", {US(""), US(half.c_str()), US(half.c_str()), US("tail")});
    cat.run();
    EXPECT_EQ(strlen(cat.s(0)), 1u << 20);
    EXPECT_EQ(warnings, 1);
    QELsetWarningHandler(saved);
}

// A wildcard compares up to the product of the two lengths: two texts of a
// megabyte would be a million million characters in one instruction. The
// match is charged to the frame's budget and stops at what is left of it,
// and the run then stops with the budget's message; a short match costs
// next to nothing.
TEST_F(QEL_LibStringTest, MatchesChargeAndStopAtTheFrameBudget)
{
    static std::vector<std::string> errors;
    errors.clear();
    QEL_MessageHandler saved = QELgetErrorHandler();
    QELsetErrorHandler([](const char *m) { errors.push_back(m); });
    UT_FrameBudget frame;
    frame.setLimits(1000000, 0.0);
    frame.beginCook(0.0);

    OpCall small(*ctx, "match@ISS", {UI(-1), US("a*"), US("ab")});
    small.instance().setFrameBudget(&frame);
    EXPECT_EQ(small.run(), 4);
    EXPECT_EQ(small.i(0), 1);
    EXPECT_LE(frame.getEvaluations(), 1);

    const std::string pattern = "*" + std::string(1u << 20, 'a') + "b";
    const std::string text(1u << 20, 'a');
    OpCall big(*ctx, "match@ISS", {UI(-1), US(pattern.c_str()), US(text.c_str())});
    big.instance().setFrameBudget(&frame);
    EXPECT_EQ(big.run(), 4);
    EXPECT_EQ(big.i(0), 0);
    EXPECT_TRUE(frame.isExceeded());
    // Stopped at the budget, not at the product of the lengths.
    EXPECT_LE(frame.getEvaluations(), 1000000 + (1 << 17));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("budget of 1000000 evaluations"), std::string::npos) << errors[0];
    frame.endCook();
    QELsetErrorHandler(saved);
}

// The shared table holds at most 64 MiB of strings: texts built past it
// are dropped (the empty string takes their place, with one warning a
// run), while the strings built before keep their texts. Without the
// budget a program holding many long strings exhausts memory.
TEST_F(QEL_LibStringTest, TableIsBounded)
{
    static int warnings = 0;
    warnings = 0;
    QEL_MessageHandler saved = QELgetWarningHandler();
    QELsetWarningHandler([](const char *) { ++warnings; });
    const size_t before = QELstringBytes();
    const std::string block((1u << 19) - 8, 'b');
    std::vector<std::unique_ptr<OpCall>> held;
    int kept = 0, dropped = 0;
    for (int i = 0; i < 80; i++) {
        const std::string tag = std::to_string(i);
        held.push_back(std::make_unique<OpCall>(
            *ctx, "concat@SSS", std::vector<Arg>{US(""), US(tag.c_str()), US(block.c_str())}));
        held.back()->run();
        const size_t len = strlen(held.back()->s(0));
        if (len == tag.size() + block.size())
            ++kept;
        else if (len == 0)
            ++dropped;
        EXPECT_LE(QELstringBytes(), QEL_STRING_TABLE_BUDGET);
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(kept + dropped, 80);
    EXPECT_EQ(warnings, 1);
    held.clear();
    // Every entry given back: the bytes are those of the start.
    EXPECT_EQ(QELstringBytes(), before);
    QELsetWarningHandler(saved);
}

} // namespace
