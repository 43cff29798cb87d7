// The channel functions of the expression language: values of a channel
// by path at the current time, a frame, a time and a sample index; clip
// sizes by node; the inputs' clips from inside a channel operator; the
// messages of each failure, and the dependencies the lookups record.
// Expected values are worked by hand from the clips below.
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Manager.h"
#include "op/OP_Director.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_ErrorManager.h"

namespace {

using Samples = std::vector<float>;

class CHOP_ExprTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        OPgetRootManager()->setFramesPerSecond(30);
        // wave1: chan1 = 3 6 9 12 at 30 a second from sample 0.
        source("wave1", {"chan1"}, {{3, 6, 9, 12}}, 30, 0);
        // w10: five samples from sample 10.
        source("w10", {"x"}, {{2.5f, 1, 2, 3, 4}}, 30, 10);
        // a: one channel whose own name holds a slash.
        source("a", {"b/c"}, {{7, 7}}, 30, 0);
        run("opadd constant probe");
    }
    // What a command line writes on its output stream; its error stream
    // in err.
    std::string runOut(const std::string &line, std::string *err)
    {
        std::ostringstream out, e;
        director->getCommandManager()->execute(line.c_str(), 0, &out, &e, 1);
        *err = e.str();
        return out.str();
    }
    // Gives parm of name the expression text; the errors a previous
    // expression left do not matter here.
    void setExpression(const std::string &name, const std::string &parm, const std::string &text)
    {
        runErrors("chadd /ch/ch1/" + name + " " + parm + "\nchkey -t 0 -F '" + text +
                  "' /ch/ch1/" + name + "/" + parm);
        UTgetErrorManager()->clearErrors();
    }
    // value0 of probe evaluated at time 0 with text as its expression; the
    // global errors the evaluation left.
    float probe(const std::string &text, std::string *messages)
    {
        setExpression("probe", "value0", text);
        const float v = node("probe")->evalFloat("value0", 0, 0.0f);
        UT_String m;
        UTgetErrorManager()->getErrorMessages(m);
        *messages = m.buffer() ? m.buffer() : "";
        return v;
    }
};

TEST_F(CHOP_ExprTest, ValuesAndSizesByPath)
{
    struct Case {
        const char *text;
        float value;
    } cases[] = {
        {"chop(\"../wave1/chan1\")", 3},
        // Frame 1 is time 0; frame 3 is 2/30 s, sample 2.
        {"chopf(\"../wave1/chan1\", 1)", 3},
        {"chopf(\"../wave1/chan1\", 3)", 9},
        {"chopt(\"../wave1/chan1\", 0.1)", 12},
        {"chopi(\"../wave1/chan1\", 2)", 9},
        {"chopi(\"../w10/x\", 11)", 1},
        // The node path a/b names nothing: the split moves left to node a
        // and its channel b/c.
        {"chop(\"../a/b/c\")", 7},
        {"chopn(\"../wave1\")", 1},
        {"chops(\"../w10\")", 10},
        {"chope(\"../w10\")", 14},
        {"chopl(\"../w10\")", 5},
        {"chopr(\"../w10\")", 30},
        // Channel numbers truncate toward zero; out of range gives 0.
        {"chopcf(\"../wave1\", 0.9, 2)", 6},
        {"chopcf(\"../wave1\", 1, 1)", 0},
        {"chopcf(\"../wave1\", -1, 1)", 0},
        {"chopct(\"../wave1\", 0, 0.1)", 12},
        {"chopci(\"../w10\", 0, 12)", 2},
        {"chopci(\"../w10\", 2, 12)", 0},
        // "%g" of 2.5 is three characters.
        {"strlen(chopstr(\"../w10/x\"))", 3},
        // Nodes that are not channel operators, or none: 0.
        {"chopn(\"..\")", 0},
        {"chopl(\"../nosuch\")", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string messages;
        EXPECT_FLOAT_EQ(probe(c.text, &messages), c.value);
        EXPECT_EQ(messages, "");
    }
}

TEST_F(CHOP_ExprTest, PathFailuresNameTheText)
{
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"chop(\"../wave1/nope\")", "The specified path ../wave1/nope is invalid."},
        {"strlen(chopstr(\"../wave1/nope\"))", "The specified path ../wave1/nope is invalid."},
        {"chopf(\"nope\", 1)", "The specified path nope is invalid."},
        {"chopi(\"../w10/chan1\", 10)", "The specified path ../w10/chan1 is invalid."},
        // A channel operator that fails to cook is named as the chop, by
        // the path lookups and by the clip-size functions alike.
        {"chop(\"../bad/chan1\")", "The specified chop ../bad is invalid."},
        {"chopn(\"../bad\")", "The specified chop ../bad is invalid."},
        {"chopcf(\"../bad\", 0, 1)", "The specified chop ../bad is invalid."},
    };
    // A wave at rate 0 cannot cook.
    run("opadd wave bad\nopparm bad rate 0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string messages;
        EXPECT_FLOAT_EQ(probe(c.text, &messages), 0);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        // The cook of the node the parameter belongs to collects them.
        EXPECT_EQ(cook("probe"), nullptr);
        EXPECT_NE(errors("probe").find(c.message), std::string::npos) << errors("probe");
    }
}

// A channel found through a node path makes the cooking node depend on
// that node's data; the clip-size and numbered-channel functions record no
// data dependency.
TEST_F(CHOP_ExprTest, PathLookupsRecordADataDependency)
{
    CHOP_Node *p = node("probe");
    setExpression("probe", "value0", "chop(\"../wave1/chan1\")");
    ASSERT_NE(cook("probe"), nullptr) << errors("probe");
    EXPECT_FLOAT_EQ(samples(cook("probe"), 0).at(0), 3);
    EXPECT_TRUE(p->hasExtraInput(node("wave1"), OP_DEP_DATA, nullptr));
    p->deleteExtraInputs();
    setExpression("probe", "value0", "chopn(\"../wave1\") + chopcf(\"../wave1\", 0, 1)");
    ASSERT_NE(cook("probe"), nullptr) << errors("probe");
    EXPECT_FLOAT_EQ(samples(cook("probe"), 0).at(0), 4);
    EXPECT_FALSE(p->hasExtraInput(node("wave1"), OP_DEP_DATA, nullptr));
}

// A bare channel name is looked up on the evaluating channel operator
// itself (a parameter its cook does not read: the lookup cooks it).
TEST_F(CHOP_ExprTest, BareChannelNameReadsTheEvaluatingNode)
{
    run("opadd pulse p2\nopparm p2 pulse0 6");
    setExpression("p2", "pulse31", "chop(\"chan1\")");
    EXPECT_FLOAT_EQ(node("p2")->evalFloat("pulse31", 0, 0.0f), 6);
    setExpression("p2", "pulse31", "chop(\"chan2\")");
    EXPECT_FLOAT_EQ(node("p2")->evalFloat("pulse31", 0, 0.0f), 0);
}

// From inside a channel operator: the first pulse of a Pulse wired to the
// input carries the expression's value on its first sample.
TEST_F(CHOP_ExprTest, InputFunctionsReadTheInputsClip)
{
    source("in", {"a", "b"}, {{1, 5, -2}, {0, 2, 4}}, 24, 10);
    run("opadd pulse p1\nopwire in -0 p1\nopparm p1 number 1");
    struct Case {
        const char *text;
        float value;
    } cases[] = {
        {"icn(0)", 2},         {"ics(0)", 10},        {"ice(0)", 12},
        {"icl(0)", 3},         {"icr(0)", 24},        {"icmax(0, 0)", 5},
        {"icmin(0, 0)", -2},   {"icmax(0, 1.9)", 4},  {"icmin(0.9, 1)", 0},
        {"ic(0, 0, 11)", 5},   {"ic(0, 1, 12)", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        setExpression("p1", "pulse0", c.text);
        const CL_Clip *out = cook("p1");
        ASSERT_NE(out, nullptr) << errors("p1");
        EXPECT_FLOAT_EQ(samples(out, 0).at(0), c.value);
    }

    struct Failure {
        const char *text;
        const char *message;
    } failures[] = {
        {"icmax(0, 2)", "The specified channel 2 is invalid."},
        {"ic(0, -1, 10)", "The specified channel -1 is invalid."},
        {"icn(3)", "The specified input chop 3 is invalid."},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.text);
        setExpression("p1", "pulse0", f.text);
        cook("p1");
        EXPECT_NE(errors("p1").find(f.message), std::string::npos) << errors("p1");
    }
}

// Outside a channel operator the input functions answer 0 and name
// themselves.
TEST_F(CHOP_ExprTest, InputFunctionsOutsideAChannelOperator)
{
    for (const char *fn : {"icn", "ics", "ice", "icl", "icr"}) {
        SCOPED_TRACE(fn);
        std::string err;
        EXPECT_EQ(runOut(std::string("echo `") + fn + "(0)`", &err), "0\n");
        const std::string want = std::string("Function ") + fn + " is only valid from within a chop.";
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
}

// Whether a parameter follows time: "chop" marks it when the channel
// varies (wave1's samples change, a/b/c holds 7 throughout), "chopi"
// always; "chopf" and the clip sizes of a node without the time-dependent
// flag leave the function's mark off, so the channel holds still.
TEST_F(CHOP_ExprTest, TimeDependenceFollowsTheChannelRead)
{
    struct Case {
        const char *text;
        bool timeDependent;
    } cases[] = {
        {"chop(\"../wave1/chan1\")", true},
        {"chop(\"../a/b/c\")", false},
        {"chopi(\"../a/b/c\", 0)", true},
        {"chopf(\"../wave1/chan1\", 2)", false},
        {"chopn(\"../wave1\")", false},
    };
    CHOP_Node *p = node("probe");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string messages;
        probe(c.text, &messages);
        EXPECT_EQ(messages, "");
        PRM_Parm *parm = p->getParmList()->getParmPtr(p->getParmList()->getParmIndex("value0"));
        ASSERT_NE(parm, nullptr);
        ASSERT_NE(parm->getValue()->getChannel(0), nullptr);
        EXPECT_EQ(parm->getValue()->getChannel(0)->isTimeDependent() != 0, c.timeDependent);
    }
}

} // namespace
