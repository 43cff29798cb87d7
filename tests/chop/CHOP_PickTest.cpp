// The Pick operator on synthetic pick events sent through the process-wide
// callback list: the thirteen state rules in one table, primitive masks,
// Off To On pulses, resets held by input 2, missing channels, segment
// playback, and the saved entry.
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Pick.h"
#include "op/DM_PickEvent.h"
#include "op/OP_Network.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_CallbackList.h"

namespace {

using Samples = std::vector<float>;

// A segment playback double: only its mode is read.
class ModeOnly : public CHOP_SegmentPlayback {
public:
    explicit ModeOnly(int mode) : myMode(mode) {}
    int getMode() const override { return myMode; }
    int hasActiveSegment() const override { return 0; }
    const CL_Clip *getSegmentClip(CHOP_Node *, float) override { return nullptr; }
    void recordValues(CHOP_Node *, const CL_Clip &, float) override {}
    int myMode;
};

class CHOP_PickTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        OP_Network *obj = director->getManager(OP_MANAGER_OBJECTS);
        ASSERT_NE(obj, nullptr);
        target = obj->findChild("ball");
        if (!target)
            target = obj->createNode("geo", "ball");
        other = obj->findChild("box");
        if (!other)
            other = obj->createNode("geo", "box");
        ASSERT_NE(target, nullptr);
        run("opadd pick pk\nopparm pk object ball");
    }
    void TearDown() override
    {
        CHOPsetSegmentPlayback(nullptr);
        ChopOpFixture::TearDown();
    }
    // Sends one event: left button, over the viewport, hitting node (or
    // nothing) on primitive prim at screen (su, sv).
    void send(int button, OP_Node *hit, int prim = 0, float su = 0.5f, float sv = 0.5f,
              int inside = 1)
    {
        DM_PickEvent e;
        e.leftButton = button;
        e.inside = inside;
        e.u = su;
        e.v = sv;
        e.planeX = su * 2;
        e.planeY = sv * 2;
        e.hitState = hit ? DM_PICK_HIT : DM_PICK_NO_HIT;
        e.hitObject = hit;
        e.hitPrimitive = prim;
        e.hitPosition[0] = su * 10;
        e.hitU = sv;
        UTgetCallbackList()->callAll(static_cast<void *>(&e));
    }
    int state() { return dynamic_cast<CHOP_Pick *>(node("pk"))->getState(); }

    OP_Node *target = nullptr;
    OP_Node *other = nullptr;
};

TEST_F(CHOP_PickTest, Layout)
{
    kvtest::expectChopLayout(
        "pick", {{"Pick", 16}},
        {{"button", "Mouse Buttons", PRM_WORD_TOGGLE, 3, "1,1,1", nullptr},
         {"viewer", "Target Viewer", PRM_WORD_STRING, 1, "__anyviewer__", nullptr},
         {"object", "Pick Object", PRM_WORD_STRING, 1, "obj1", nullptr},
         {"reference", "Reference Object", PRM_WORD_STRING, 1, "__no_object__", nullptr},
         {"statetype", "State Type", PRM_WORD_MENU, 1, "2",
          "off:Off;inside:While Inside;picked:While Picked;rollover:Roll Over;"
          "inreleasein:In Release In;inreleaseout:In Release Out;outreleasein:Out Release In;"
          "outreleaseout:Out Release Out;dragin:Drag In;dragover:Drag Over;dragout:Drag Out;"
          "overviewport:While Over Viewport;buttondown:While Button Down"},
         {"stateoutput", "State Output", PRM_WORD_MENU, 1, "1",
          "offon:Off To On;on:While On;onoff:On To Off;off:While Off"},
         {"state", "State", PRM_WORD_STRING, 1, "state", ""},
         {"primmask", "Primitive Mask", PRM_WORD_FLOAT, 1, "-1", ""},
         {"primidx", "Primitive Index", PRM_WORD_STRING, 1, "pr", ""},
         {"relative", "Relative", PRM_WORD_TOGGLE, 1, "0", ""},
         {"pos", "Position", PRM_WORD_STRING, 3, "tx,ty,tz", ""},
         {"prim", "Primitive U/V", PRM_WORD_STRING, 2, "u,v", ""},
         {"screen", "Screen U/V", PRM_WORD_STRING, 2, "su,sv", ""},
         {"cam", "Camera X/Y", PRM_WORD_STRING, 2, ",", ""},
         {"reset", "Reset", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"golive", "Go Live On Change", PRM_WORD_TOGGLE, 1, "0", ""}});
}

TEST_F(CHOP_PickTest, StateRules)
{
    // Each rule over one script of events: (button, on target) pairs, and
    // the state after each event.
    struct Step {
        int button;
        bool hit;
    };
    const std::vector<Step> script = {{0, true},  {1, true},  {1, false}, {0, false},
                                      {0, true},  {1, false}, {1, true},  {0, true},
                                      {0, false}, {1, true},  {0, false}};
    struct Case {
        int type;
        const char *what;
        std::vector<int> want;
    } cases[] = {
        {0, "off", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, "while inside", {0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0}},
        {2, "while picked", {0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0}},
        {3, "roll over", {1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0}},
        {4, "in release in", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {5, "in release out", {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}},
        {6, "out release in", {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
        {7, "out release out", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {8, "drag in", {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {9, "drag over", {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {10, "drag out", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {11, "over viewport", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {12, "button down", {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("oprm pk\nopadd pick pk\nopparm pk object ball statetype " + std::to_string(c.type));
        // A cook reads the targets.
        cook("pk");
        std::vector<int> got;
        for (const Step &s : script) {
            send(s.button, s.hit ? target : other);
            got.push_back(state());
        }
        EXPECT_EQ(got, c.want);
    }
    // In Release In stays on until a button is pressed again.
    run("oprm pk\nopadd pick pk\nopparm pk object ball statetype 4");
    cook("pk");
    send(1, target);
    send(0, target);
    EXPECT_EQ(state(), 1);
    send(0, other);
    EXPECT_EQ(state(), 1);
    send(1, other);
    EXPECT_EQ(state(), 0);
}

TEST_F(CHOP_PickTest, ValuesMasksAndPulses)
{
    run("opparm pk statetype 3 stateoutput 0 primmask 3");
    cook("pk");
    send(0, target, 2, 0.25f);
    EXPECT_EQ(state(), 0) << "primitive 2 is masked out";
    send(0, target, 3, 0.25f, 0.75f);
    EXPECT_EQ(state(), 1);
    // (The cook at time 0 that read the targets gave its output already:
    // at one time value the first output stands.)
    CL_Clip *out = cook("pk", 1 / 30.0f);
    ASSERT_NE(out, nullptr) << errors("pk");
    EXPECT_EQ(names(out), (std::vector<std::string>{"state", "pr", "tx", "ty", "tz", "u", "v",
                                                    "su", "sv"}));
    EXPECT_EQ(samples(out, "state"), Samples{1});
    EXPECT_EQ(samples(out, "pr"), Samples{3});
    EXPECT_EQ(samples(out, "tx"), Samples{2.5f});
    EXPECT_EQ(samples(out, "u"), Samples{0.75f});
    EXPECT_EQ(samples(out, "sv"), Samples{0.75f});
    // Off To On lasts one time value.
    out = cook("pk", 2 / 30.0f);
    EXPECT_EQ(samples(out, "state"), Samples{0});

    // Empty names drop their channels; camera names add theirs.
    run("opparm pk state '' primidx '' pos '' '' tz cam cx cy");
    out = cook("pk", 3 / 30.0f);
    EXPECT_EQ(names(out), (std::vector<std::string>{"tz", "u", "v", "su", "sv", "cx", "cy"}));
    EXPECT_EQ(samples(out, "cx"), Samples{0.5f});
}

TEST_F(CHOP_PickTest, ResetsSegmentsAndEntries)
{
    source("vals", {"state", "tx", "su"}, {{1}, {7}, {0.125f}});
    source("gate", {"g"}, {{1}});
    run("opwire vals -0 pk\nopwire gate -1 pk\nopparm pk statetype 3");
    cook("pk");
    send(0, target, 0, 0.9f);
    // Input 2 above 0 holds the values of input 1.
    CL_Clip *out = cook("pk", 0);
    ASSERT_NE(out, nullptr) << errors("pk");
    EXPECT_EQ(samples(out, "tx"), Samples{7});
    EXPECT_EQ(samples(out, "su"), Samples{0.125f});

    // Segment playback (not recording) ignores events.
    ModeOnly playing(1);
    CHOPsetSegmentPlayback(&playing);
    node("pk")->setInput(1, nullptr);
    send(0, other);
    EXPECT_EQ(state(), 1);
    CHOPsetSegmentPlayback(nullptr);

    // A version 6 entry restores the values; versions 1 to 5 are skipped;
    // others print their message.
    auto *pk = dynamic_cast<CHOP_Pick *>(node("pk"));
    auto load = [&](const std::string &text) {
        std::istringstream is(text);
        testing::internal::CaptureStderr();
        pk->loadEntry(is, 0, "pick", (long long)text.size(), "pk");
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(load("6 1 2 3 0.5 0.25 0.1 0.2 4 9 8\n"), "");
    node("pk")->setInput(0, nullptr);
    out = cook("pk", 1);
    EXPECT_EQ(samples(out, "ty"), Samples{2});
    EXPECT_EQ(samples(out, "pr"), Samples{4});
    EXPECT_EQ(load("3 1 2 3 4 5 6 7 1 2 3 4 5 6 7 8\n"), "");
    EXPECT_EQ(load("7 1\n"), "CHOP_Pick: Unknown version 7\n");
}

} // namespace
