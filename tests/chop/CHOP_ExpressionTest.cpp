// The Expression operator: the default reproduces its input, groups of
// channels cycle through the expressions, the per-sample variables, and a
// Num Expressions below 1 is refused.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

class CHOP_ExpressionTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "wave1"));
        expr = dynamic_cast<CHOP_Node *>(net->createNode("express", "expr1"));
        ASSERT_NE(expr, nullptr);
        wave->setString(UT_String("c[0-6]"), "channelname", 0, 0);
        wave->setFloat("end", 1, 0, 0);
        expr->setInput(0, wave);
    }
    CL_Clip *cook()
    {
        OP_Context ctx(0);
        return expr->getCookedClip(&ctx);
    }
    void setExpression(const char *parm, const char *text,
                       const std::string &node = "expr1")
    {
        std::ostringstream out, err;
        CMD_Manager *m = director->getCommandManager();
        const std::string path = "/ch/ch1/" + node;
        m->execute(("chadd " + path + " " + parm).c_str(), 0, &out, &err, 1);
        m->execute((std::string("chkey -t 0 -F '") + text + "' " + path + "/" + parm).c_str(),
                   0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << parm;
    }
    // Makes the node cook again at the next request for its clip (as
    // forceCook does, without cooking it now for a request of its own).
    static void cookAgain(CHOP_Node *node)
    {
        node->setParmsChanged();
        node->flags().forceCook = 1;
    }
    OP_Network *net = nullptr;
    CHOP_Node *wave = nullptr, *expr = nullptr;
};

TEST_F(CHOP_ExpressionTest, DefaultReproducesTheInput)
{
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    const CL_Clip *in = wave->getClip();
    ASSERT_EQ(clip->getNumTracks(), 7);
    ASSERT_EQ(clip->getTrackLength(), in->getTrackLength());
    for (int c = 0; c < 7; c++)
        for (int i = 0; i < clip->getTrackLength(); i++)
            ASSERT_NEAR((*clip->getTrack(c))(i), (*in->getTrack(c))(i), 1e-7)
                << c << " " << i;
}

// The operator's type, its variables and its parameters: two parameters on
// "Group", six expressions on "Expr", then the common page.
TEST_F(CHOP_ExpressionTest, TypeVariablesAndParameters)
{
    OP_OperatorType *op = CHOPNET_Node::getChildTable()->getOperatorType("express");
    ASSERT_NE(op, nullptr);
    EXPECT_STREQ(op->getLabel().buffer(), "Expression");
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 9999);
    EXPECT_EQ(op->getFlags(), 4u);
    const struct {
        const char *name;
        int id;
    } vars[] = {{"V", 200}, {"I", 201}, {"C", 202}, {"NC", 203}};
    const OP_LocalVariable *v = op->getVariables();
    ASSERT_NE(v, nullptr);
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(vars[i].name);
        ASSERT_NE(v[i].name, nullptr);
        EXPECT_STREQ(v[i].name, vars[i].name);
        EXPECT_EQ(v[i].id, vars[i].id);
    }
    EXPECT_EQ(v[4].name, nullptr); // the family adds none

    std::vector<kvtest::ChopParmRow> rows = {{"chanperexpr", PRM_WORD_INT, 1, "1", ""},
                                             {"numexpr", PRM_WORD_INT, 1, "1", ""}};
    static const char *tokens[] = {"expr0", "expr1", "expr2", "expr3", "expr4", "expr5"};
    for (const char *t : tokens)
        rows.push_back({t, PRM_WORD_FLOAT, 1, "$V", ""});
    kvtest::expectChopLayout("express", {2, 6}, rows);
    const PRM_Template *t = op->getTemplates();
    EXPECT_STREQ(t[0].getDefault(0)->getString(), "Group");
    EXPECT_STREQ(t[0].getDefault(1)->getString(), "Expr");
    EXPECT_STREQ(t[0].getDefault(2)->getString(), "Common");
    const char *labels[] = {"Channels Per Expr", "Num Expressions", "Expression 1",
                            "Expression 2",      "Expression 3",    "Expression 4",
                            "Expression 5",      "Expression 6"};
    for (int i = 0; i < 8; i++)
        EXPECT_STREQ(t[i + 1].getLabel(), labels[i]) << i;
    // Ranges: kind and value of each end.
    const struct {
        int parm, minKind;
        float min;
        int maxKind;
        float max;
    } ranges[] = {{1, 3, 1, 1, 10}, {2, 3, 1, 3, 6}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(t[r.parm].getToken());
        const PRM_Range *range = t[r.parm].getRangePtr();
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->getMinFlags(), r.minKind);
        EXPECT_FLOAT_EQ(range->getMinValue(), r.min);
        EXPECT_EQ(range->getMaxFlags(), r.maxKind);
        EXPECT_FLOAT_EQ(range->getMaxValue(), r.max);
    }
    for (int i = 3; i < 9; i++)
        EXPECT_EQ(t[i].getRangePtr(), nullptr) << t[i].getToken();
}

TEST_F(CHOP_ExpressionTest, GroupsCycleThroughTheExpressions)
{
    expr->setInt("chanperexpr", 2, 0, 0);
    expr->setInt("numexpr", 3, 0, 0);
    setExpression("expr0", "1");
    setExpression("expr1", "2 + $C * 0");
    setExpression("expr2", "3");
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    const float want[] = {1, 1, 2, 2, 3, 3, 1};
    for (int c = 0; c < 7; c++)
        EXPECT_FLOAT_EQ((*clip->getTrack(c))(5), want[c]) << c;

    // $C gives each channel its index; $I the sample index from the
    // clip's start; $V * $NC the input scaled by the channel count.
    expr->setInt("numexpr", 1, 0, 0);
    struct Case {
        const char *text;
        int channel, sample;
        float value;
    } cases[] = {
        {"$C", 4, 7, 4},
        {"$I", 0, 3, 13},
        {"$V * $NC", 0, 15, 7},
    };
    wave->setFloat("start", 10 / 60.0f, 0, 0);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        setExpression("expr0", k.text);
        clip = cook();
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ(clip->getStart(), 10);
        EXPECT_NEAR((*clip->getTrack(k.channel))(k.sample), k.value, 1e-5);
    }
}

TEST_F(CHOP_ExpressionTest, BadCountsAndInputsFail)
{
    // Num Expressions of 0 (its range holds it at 1) divides by nothing.
    setExpression("numexpr", "0");
    setExpression("expr0", "5");
    ASSERT_NE(cook(), nullptr);
    EXPECT_FLOAT_EQ((*expr->getClip()->getTrack(6))(0), 5);

    // More than six selects the sixth at most.
    setExpression("numexpr", "9");
    expr->setInt("chanperexpr", 1, 0, 0);
    setExpression("expr5", "6");
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(5))(0), 6);

    // An input that fails to cook leaves no clip: the cook fails too.
    wave->setFloat("rate", 0, 0, 0);
    EXPECT_EQ(cook(), nullptr);
}

// Outside a cook $V, $I and $C read 0; $NC keeps the channel count of the
// last cook's input.
TEST_F(CHOP_ExpressionTest, VariablesAfterACook)
{
    wave->setFloat("start", 10 / 60.0f, 0, 0);
    setExpression("expr0", "$V + $I + $C");
    ASSERT_NE(cook(), nullptr);
    const struct {
        const char *name;
        int id;
        float value;
    } vars[] = {{"V", 200, 0}, {"I", 201, 0}, {"C", 202, 0}, {"NC", 203, 7}};
    for (const auto &v : vars) {
        SCOPED_TRACE(v.name);
        EXPECT_FLOAT_EQ(expr->evalVariableValue(v.id), v.value);
    }
}

// An expression that fails when it is tried before the samples (with $V,
// $I and $C at 0) stops the cook with its error before any sample is
// rewritten: the output holds the input's copy.
TEST_F(CHOP_ExpressionTest, AFailingExpressionLeavesTheInputCopy)
{
    setExpression("expr0", "$V + nosuchfunc(1)");
    cookAgain(expr);
    cook();
    EXPECT_GE(expr->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    UT_String text;
    expr->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "").find("Unknown function"),
              std::string::npos);
    const CL_Clip *in = wave->getClip();
    const CL_Clip *out = expr->getClip();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->getNumTracks(), 7);
    for (int c = 0; c < 7; c++)
        for (int i = 0; i < out->getTrackLength(); i++)
            ASSERT_EQ((*out->getTrack(c))(i), (*in->getTrack(c))(i)) << c << " " << i;
}

// The poll, counted from the start of the sample loop's interrupt
// operation, at which the interrupt is raised: the start's own poll (the
// start is then refused), or the next one, in the loop.
int theExprStopPoll = 0;
int theExprPolls = -1;

// A stopped sample loop leaves the samples it computed and the input's
// copy in the rest, and ends its interrupt operation either way: refused
// at its start nothing is rewritten; stopped in the loop, a run of samples
// from the first is rewritten ($V + 1) and every later one is the input's.
// The loop polls once per 65536 samples, so the clip is longer than that.
TEST_F(CHOP_ExpressionTest, AStoppedSampleLoopKeepsTheInputCopyInTheRest)
{
    auto callback = [](UT_Interrupt *me, int code, const char *text) {
        const char *label = "Evaluating Expression(s)";
        if ((code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START) && text &&
            std::string(text) == label)
            theExprPolls = 0;
        else if (code == UT_INTERRUPT_POLL && theExprPolls >= 0 && me->getActiveLabel() &&
                 std::string(me->getActiveLabel()) == label &&
                 ++theExprPolls == theExprStopPoll)
            me->interrupt(0);
    };
    wave->setString(UT_String("c0"), "channelname", 0, 0);
    wave->setFloat("end", 1100, 0, 0);
    setExpression("expr0", "$V + 1");
    for (int stop : {1, 2}) {
        SCOPED_TRACE(stop == 1 ? "at the start" : "in the loop");
        theExprStopPoll = stop;
        theExprPolls = -1;
        cookAgain(expr);
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(callback);
        OP_Context request(0.0f);
        request.interrupt = &own;
        expr->getCookedClip(&request);
        own.setCallback(nullptr);
        EXPECT_GE(theExprPolls, stop);
        EXPECT_EQ(own.getDepth(), 0);
        const CL_Clip *in = wave->getClip();
        const CL_Clip *out = expr->getClip();
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->getNumTracks(), 1);
        const int length = out->getTrackLength();
        ASSERT_EQ(length, in->getTrackLength());
        ASSERT_GT(length, 65536);
        const CL_Track &a = *in->getTrack(0), &b = *out->getTrack(0);
        int computed = 0;
        while (computed < length && b(computed) == a(computed) + 1)
            computed++;
        if (stop == 1) {
            EXPECT_EQ(computed, 0);
        } else {
            EXPECT_GT(computed, 0);
            EXPECT_LT(computed, length);
        }
        for (int i = computed; i < length; i++)
            ASSERT_EQ(b(i), a(i)) << i;
        // Outside the cook the per-sample variables are 0 again.
        EXPECT_FLOAT_EQ(expr->evalVariableValue(200), 0);
        EXPECT_FLOAT_EQ(expr->evalVariableValue(201), 0);
        EXPECT_FLOAT_EQ(expr->evalVariableValue(202), 0);
    }
}

// What a cook at time t leaves: every sample of every track, and the
// node's error messages.
struct CookResult {
    bool cooked = false;
    std::vector<std::vector<float>> tracks;
    std::string errors;
};

TEST_F(CHOP_ExpressionTest, RegisterProgramsAgreeWithTheParameterPath)
{
    // Long enough to cross the evaluation's blocks of samples, with
    // negative and positive inputs.
    wave->setFloat("rate", 1000, 0, 0);
    wave->setFloat("end", 1, 0, 0);
    net->createNode("constant", "const1");
    expr->setInt("chanperexpr", 3, 0, 0);
    expr->setInt("numexpr", 2, 0, 0);
    struct Case {
        const char *expr0, *expr1;
    } cases[] = {
        {"$V * 2 + $I * 0.001", "$V"},
        {"7.5", "$C * $NC - $I / 3"},
        {"sin($I * 10) + cos($V) * pow($V, 3)", "-$V ^ 2 + ($V > 0)"},
        {"min($V, 0.2) + max($C, 1) + abs($V) + clamp($V, -0.1, 0.1)",
         "fit($I, 0, 100, 0, 1) + if($V > 0, $V ^ 2.5, -$V) + int($V * 9)"},
        {"$T * 60 + $F + $V", "$FF + $NFRAMES * 0 + floor($V * 3)"},
        // Values near zero snap to it.
        {"$V * 0.00000001", "$V - $V"},
        // Channel and parameter references.
        {"ch(\"../wave1/period\") * $V", "$V"},
        {"ch(\"expr0\") + $C", "$V * 3"},
        {"chop(\"../wave1/c0\") + $V", "$V"},
        // Errors at some samples only, at every sample, and at none of
        // the register programs but in the other expression.
        {"1 / ($I - 500)", "$V"},
        {"$V / 0", "$V * 2"},
        {"log($V) + $V", "$V"},
        {"$V + 1", "sqrt($V - 2)"},
        {"($V + 1e30) * 1e30", "$V"},
    };
    const float t = 0.25f;
    auto cookAt = [&](bool registers) {
        expr->getErrorManager().clearErrors();
        UTgetErrorManager()->clearErrors();
        cookAgain(expr);
        OP_Context ctx(t);
        ctx.exprFastPath = registers;
        CookResult r;
        CL_Clip *clip = expr->getCookedClip(&ctx);
        r.cooked = clip != nullptr;
        if (clip) {
            for (int c = 0; c < clip->getNumTracks(); c++) {
                const float *d = clip->getTrack(c)->getData();
                r.tracks.emplace_back(d, d + clip->getTrackLength());
            }
        }
        UT_String text;
        expr->getErrorManager().getErrorMessages(text);
        r.errors = text.buffer() ? text.buffer() : "";
        return r;
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.expr0) + " | " + k.expr1);
        setExpression("expr0", k.expr0);
        setExpression("expr1", k.expr1);
        // Twice each way: the second cook is a warm one.
        for (int round = 0; round < 2; round++) {
            CookResult direct = cookAt(true);
            CookResult general = cookAt(false);
            ASSERT_EQ(direct.cooked, general.cooked);
            EXPECT_EQ(direct.errors, general.errors);
            ASSERT_EQ(direct.tracks.size(), general.tracks.size());
            for (size_t c = 0; c < direct.tracks.size(); c++) {
                ASSERT_EQ(direct.tracks[c].size(), general.tracks[c].size());
                for (size_t i = 0; i < direct.tracks[c].size(); i++) {
                    const float a = direct.tracks[c][i];
                    const float b = general.tracks[c][i];
                    ASSERT_EQ(std::memcmp(&a, &b, sizeof(float)), 0)
                        << "channel " << c << " sample " << i << ": " << a
                        << " vs " << b;
                }
            }
        }
    }

    // An input of samples but no channels gives nothing to evaluate.
    wave->setString(UT_String(""), "channelname", 0, 0);
    setExpression("expr0", "$V * 2");
    CookResult none = cookAt(true);
    EXPECT_TRUE(none.tracks.empty());
}

// Counts the evaluations that reach it by the walk their context asks for.
int theFastWalks = 0;
int theGeneralWalks = 0;

void
walkHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **,
            const EXPR_Context &ctx)
{
    (ctx.fastPath ? theFastWalks : theGeneralWalks)++;
    result->data.f = 0.0f;
}

EXPR_Function theWalk(EXPR_FLAG_TIME, "zz_walk", 0, EXPR_TYPE_FLOAT, nullptr,
                      walkHandler);

// The walk a cook request asks for reaches every expression the cook
// evaluates: its own parameters and those of a node cooked for a chop()
// reference from one of them.
TEST_F(CHOP_ExpressionTest, CookRequestChoosesTheExpressionWalk)
{
    struct Added {
        Added() { EXPRaddFunction(&theWalk); }
        ~Added() { EXPRremoveFunction(&theWalk); }
    } added;
    CHOP_Node *other =
        dynamic_cast<CHOP_Node *>(net->createNode("wave", "wave2"));
    ASSERT_NE(other, nullptr);
    other->setString(UT_String("w"), "channelname", 0, 0);
    setExpression("period", "1 + zz_walk()", "wave2");
    setExpression("expr0", "$V + zz_walk() + chop(\"../wave2/w\")");
    for (bool fast : {false, true, false}) {
        SCOPED_TRACE(fast ? "fast" : "general");
        theFastWalks = theGeneralWalks = 0;
        cookAgain(other);
        cookAgain(expr);
        OP_Context ctx(0.25f);
        ctx.exprFastPath = fast;
        ASSERT_NE(expr->getCookedClip(&ctx), nullptr);
        UT_String text;
        expr->getErrorManager().getErrorMessages(text);
        EXPECT_EQ(std::string(text.buffer() ? text.buffer() : ""), "");
        // Every sample of the seven channels, and the period of wave2.
        const int samples = 7 * expr->getClip()->getTrackLength();
        EXPECT_GT(fast ? theFastWalks : theGeneralWalks, samples);
        EXPECT_EQ(fast ? theGeneralWalks : theFastWalks, 0);
    }
}

} // namespace
