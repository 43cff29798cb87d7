// The Pick operator on synthetic pick events sent through the process-wide
// callback list: the thirteen state rules in one table, primitive masks,
// Off To On pulses, resets held by input 2, missing channels, segment
// playback, and the saved entry.
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Pick.h"
#include "prm/PRM_ParmList.h"
#include "chop/JEDI_PickEvent.h"
#include "input/UT_MidiBeatState.h"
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
        JEDI_PickEvent e;
        e.leftButton = button;
        e.inside = inside;
        e.u = su;
        e.v = sv;
        e.planeX = su * 2;
        e.planeY = sv * 2;
        e.hitState = hit ? CHOP_PICK_HIT : CHOP_PICK_NO_HIT;
        e.hitObject = hit;
        e.hitPrimitive = prim;
        e.hitPosition[0] = su * 10;
        e.hitU = sv;
        UTgetCallbackList()->callAll(static_cast<void *>(&e));
    }
    // Sends one event with the buttons (bits 0, 1, 2: left, middle,
    // right) from a viewer node.
    void sendFrom(OP_Node *viewer, int buttons, OP_Node *hit)
    {
        JEDI_PickEvent e;
        e.viewerNode = viewer;
        e.leftButton = buttons & 1;
        e.middleButton = (buttons >> 1) & 1;
        e.rightButton = (buttons >> 2) & 1;
        e.inside = 1;
        e.hitState = hit ? CHOP_PICK_HIT : CHOP_PICK_NO_HIT;
        e.hitObject = hit;
        e.hitPrimitive = 0;
        UTgetCallbackList()->callAll(static_cast<void *>(&e));
    }
    int state(const char *name = "pk")
    {
        return dynamic_cast<CHOP_Pick *>(node(name))->getState();
    }
    // The items of a parameter's menu as "token:label" joined by ';'.
    std::string menu(const char *name, const char *parm)
    {
        CHOP_Node *n = node(name);
        const PRM_Parm *p = n->getParmList()->getParm(parm);
        const PRM_Template *t = p ? p->getTemplate() : nullptr;
        PRM_Name *items = nullptr;
        if (t && t->getChoiceListPtr())
            t->getChoiceListPtr()->getChoiceNames(items, n);
        std::string got;
        for (int i = 0; items && items[i].getToken(); i++)
            got += std::string(i ? ";" : "") + items[i].getToken() + ":" +
                   (items[i].getLabel() ? items[i].getLabel() : "");
        return got;
    }

    OP_Node *target = nullptr;
    OP_Node *other = nullptr;
};

TEST_F(CHOP_PickTest, Layout)
{
    kvtest::expectChopLayout("pick", {16},
        {{"button", PRM_WORD_BUTTON_MASK, 3, "1,1,1", ""},
         {"viewer", PRM_WORD_STRING, 1, "__anyviewer__", nullptr},
         {"object", PRM_WORD_STRING, 1, "obj1", nullptr},
         {"reference", PRM_WORD_STRING, 1, "__no_object__", nullptr},
         {"statetype", PRM_WORD_MENU, 1, "2",
          "off;inside;picked;rollover;inreleasein;inreleaseout;outreleasein;outreleaseout;"
          "dragin;dragover;dragout;overviewport;buttondown"},
         {"stateoutput", PRM_WORD_MENU, 1, "1", "offon;on;onoff;off"},
         {"state", PRM_WORD_STRING, 1, "state", ""},
         {"primmask", PRM_WORD_FLOAT, 1, "-1", ""},
         {"primidx", PRM_WORD_STRING, 1, "pr", ""},
         {"relative", PRM_WORD_TOGGLE, 1, "0", ""},
         {"pos", PRM_WORD_STRING, 3, "tx,ty,tz", ""},
         {"prim", PRM_WORD_STRING, 2, "u,v", ""},
         {"screen", PRM_WORD_STRING, 2, "su,sv", ""},
         {"cam", PRM_WORD_STRING, 2, ",", ""},
         {"reset", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"golive", PRM_WORD_TOGGLE, 1, "0", ""}});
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

    // A version 6 entry restores the values, and so does a later one from
    // the same fields; versions 1 to 5 are skipped; others print their
    // message.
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
    EXPECT_EQ(load("7 5 6 7 0.5 0.25 0.1 0.2 3 9 8 99\n"), "");
    node("pk")->forceCook();
    out = node("pk")->getClip();
    EXPECT_EQ(samples(out, "tz"), Samples{7});
    EXPECT_EQ(samples(out, "pr"), Samples{3});
    EXPECT_EQ(load("0 1\n"), "CHOP_Pick: Unknown version 0\n");
}

// Go Live On Change: outside live playback an event is stored only when it
// changes something, and every change (live or not) with the toggle on is
// announced to the beat state's listeners, except the node, as the record
// of ten words -2, -2, -2, 0, 0, 0, 0, 1, 0, 0.
TEST_F(CHOP_PickTest, GoLiveOnChangeStoresChangesAndAnnouncesThem)
{
    struct Heard {
        std::vector<std::vector<int32_t>> records;
        static void hear(void *self, const void *event)
        {
            const int32_t *w = static_cast<const int32_t *>(event);
            static_cast<Heard *>(self)->records.emplace_back(w, w + 10);
        }
    } heard;
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    ASSERT_NE(beat, nullptr);
    beat->addListener(&heard, &Heard::hear);
    const std::vector<int32_t> goLive = {-2, -2, -2, 0, 0, 0, 0, 1, 0, 0};

    struct Case {
        const char *what;
        int mode;   // segment playback mode
        int golive; // the toggle
        int stateAfterHit;
        size_t records; // announced after a hit, a repeat and a miss
    } cases[] = {
        {"live, toggle off", 0, 0, 1, 0},
        {"live, toggle on", 0, 1, 1, 2},
        {"recording (live)", 2, 1, 1, 2},
        {"playing, toggle off: ignored", 1, 0, 0, 0},
        {"playing, toggle on", 1, 1, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("oprm pk\nopadd pick pk\nopparm pk object ball statetype 3 golive " +
            std::to_string(c.golive));
        cook("pk");
        ModeOnly segments(c.mode);
        CHOPsetSegmentPlayback(&segments);
        heard.records.clear();
        send(0, target); // Roll Over turns on
        EXPECT_EQ(state(), c.stateAfterHit);
        send(0, target); // the same again: no change, nothing announced
        send(0, other);  // off again
        EXPECT_EQ(state(), 0);
        ASSERT_EQ(heard.records.size(), c.records);
        for (const auto &r : heard.records)
            EXPECT_EQ(r, goLive);
        CHOPsetSegmentPlayback(nullptr);
    }
    beat->removeListener(&heard, &Heard::hear);
}

// A held drag belongs to the viewport it began in: while a selected button
// is held, events from other viewports are ignored; releasing frees it.
TEST_F(CHOP_PickTest, HeldDragIsCapturedByItsViewport)
{
    run("opparm pk statetype 1"); // While Inside
    cook("pk");
    int paneA = 0, paneB = 0;
    auto sendIn = [&](const void *pane, int button, OP_Node *hit) {
        JEDI_PickEvent e;
        e.sender = pane;
        e.leftButton = button;
        e.inside = 1;
        e.hitState = hit ? CHOP_PICK_HIT : CHOP_PICK_NO_HIT;
        e.hitObject = hit;
        e.hitPrimitive = 0;
        UTgetCallbackList()->callAll(static_cast<void *>(&e));
    };
    sendIn(&paneA, 1, target);
    EXPECT_EQ(state(), 1);
    sendIn(&paneB, 1, other); // another viewport during the drag
    EXPECT_EQ(state(), 1);
    sendIn(&paneA, 1, other);
    EXPECT_EQ(state(), 0);
    sendIn(&paneA, 0, other); // released: no capture
    sendIn(&paneB, 1, target); // a press in B captures B
    EXPECT_EQ(state(), 1);
    sendIn(&paneA, 1, other);
    EXPECT_EQ(state(), 1);
}

// Relative adds each event's change since the previous one to the stored
// values; the event that turns the state on only takes its values as the
// reference. Roll Over, values worked by hand: screen u 0.5 then 0.75 (the
// send helper puts the hit position x at 10 times it), then off the target,
// then back on at 0.875.
TEST_F(CHOP_PickTest, RelativeAddsTheChangesSinceThePreviousEvent)
{
    run("opparm pk statetype 3 relative 1");
    cook("pk");
    const struct {
        bool hit;
        float su;
        float wantSu, wantTx;
        int wantState;
    } steps[] = {
        {true, 0.5f, 0, 0, 1},        // on: the reference is taken
        {true, 0.75f, 0.25f, 2.5f, 1}, // 0.25 and 2.5 more
        {false, 0.25f, 0.25f, 2.5f, 0}, // off: the values stay
        {true, 0.875f, 0.25f, 2.5f, 1}, // on again: a new reference
    };
    int i = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(i);
        send(0, s.hit ? target : other, 0, s.su);
        EXPECT_EQ(state(), s.wantState);
        CL_Clip *out = cook("pk", float(++i) / 30.0f);
        ASSERT_NE(out, nullptr) << errors("pk");
        EXPECT_EQ(samples(out, "su"), Samples{s.wantSu});
        EXPECT_EQ(samples(out, "tx"), Samples{s.wantTx});
    }
}

// Pick Object and Reference Object name objects of the obj network, not
// paths: a path that leads to the same object names none.
TEST_F(CHOP_PickTest, ObjectsAreNamedInTheObjNetwork)
{
    run("opparm /obj/box t 2 0 0");
    const struct {
        const char *object, *reference;
        int wantState;
        float wantTx;
    } cases[] = {
        {"ball", "box", 1, 3},          // 5 in box's space
        {"../obj/ball", "box", 0, -2},  // no pick object: never a hit
        {"ball", "../obj/box", 1, 5},   // no reference: as stored
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.reference);
        run("oprm pk\nopadd pick pk\nopparm pk statetype 3 object '" + std::string(c.object) +
            "' reference '" + c.reference + "'");
        cook("pk", float(i++) / 30.0f);
        send(0, target, 0, 0.5f);
        EXPECT_EQ(state(), c.wantState);
        CL_Clip *out = cook("pk", float(i++) / 30.0f);
        ASSERT_NE(out, nullptr) << errors("pk");
        EXPECT_FLOAT_EQ(samples(out, "tx")[0], c.wantTx);
    }
}

TEST_F(CHOP_PickTest, WhileOnWritesTheStoredState)
{
    // A reset takes the state from input 1 as an integer, and "While On"
    // writes the stored state as it is; the other modes only test it.
    source("vals", {"state"}, {{2}});
    source("gate", {"g"}, {{1}});
    run("opwire vals -0 pk\nopwire gate -1 pk\nopparm pk statetype 3");
    const struct {
        int output;
        float want;
    } cases[] = {{1, 2}, {3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        run("opparm pk stateoutput " + std::to_string(c.output));
        CL_Clip *out = cook("pk", c.output / 30.0f);
        ASSERT_NE(out, nullptr) << errors("pk");
        EXPECT_EQ(samples(out, "state"), Samples{c.want});
    }
}

TEST_F(CHOP_PickTest, MouseButtonMask)
{
    // One component a button, named left, middle and right.
    const PRM_Template *t = CHOPgetPickTemplates();
    const char *const tokens[] = {"buttonleft", "buttonmiddle", "buttonright"};
    for (int i = 0; i < 3; i++) {
        UT_String token;
        t[1].getComponentToken(token, i);
        EXPECT_STREQ(token.buffer(), tokens[i]);
    }
    // While Inside over the target with each button alone, by mask.
    struct Case {
        const char *mask;
        int buttons;
        int want;
    } cases[] = {
        {"1 1 1", 1, 1}, {"1 1 1", 2, 1}, {"1 1 1", 4, 1}, {"1 0 0", 2, 0},
        {"1 0 0", 4, 0}, {"0 0 1", 1, 0}, {"0 0 1", 4, 1}, {"0 1 0", 6, 1},
        {"0 0 0", 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " buttons " + std::to_string(c.buttons));
        run("oprm pk\nopadd pick pk\nopparm pk object ball statetype 1 button " +
            std::string(c.mask));
        cook("pk");
        sendFrom(nullptr, c.buttons, target);
        EXPECT_EQ(state(), c.want);
        sendFrom(nullptr, 0, target);
        EXPECT_EQ(state(), 0);
    }
}

TEST_F(CHOP_PickTest, TargetViewerMenusAndDependencies)
{
    // Viewers: one in this network, one in a network inside it, and an
    // ordinary node that is no viewer.
    run("opadd viewer v1\nopadd subnet inner\nopcf inner\nopadd viewer v2\nopadd null n\nopcf ..");
    OP_Node *v1 = node("v1");
    ASSERT_NE(v1, nullptr);
    OP_Node *v2 = v1->findNode("/ch/ch1/inner/v2");
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(menu("pk", "viewer"),
              "__anyviewer__:any;/ch/ch1/v1:ch1/v1;/ch/ch1/inner/v2:ch1/inner/v2");

    // The object menus list the obj network's objects after the fixed
    // items.
    std::string objects;
    OP_Network *obj = director->getManager(OP_MANAGER_OBJECTS);
    for (int i = 0; i < obj->nChildren(); i++)
        objects += std::string(";") + obj->getChild(i)->getName().buffer() + ":" +
                   obj->getChild(i)->getName().buffer();
    EXPECT_NE(objects.find(";ball:ball"), std::string::npos);
    EXPECT_EQ(menu("pk", "object"), "__no_object__:none;_separator_:_separator_" + objects);
    EXPECT_EQ(menu("pk", "reference"),
              "__no_object__:none;__target_object__:Target Object;_separator_:_separator_" + objects);

    // A target viewer hears only its own events; any viewer hears all.
    run("opparm pk statetype 12 viewer /ch/ch1/v1");
    ASSERT_NE(cook("pk"), nullptr) << errors("pk");
    sendFrom(v2, 1, nullptr);
    EXPECT_EQ(state(), 0);
    sendFrom(nullptr, 1, nullptr);
    EXPECT_EQ(state(), 0);
    sendFrom(v1, 1, nullptr);
    EXPECT_EQ(state(), 1);
    sendFrom(v1, 0, nullptr);
    run("opparm pk viewer __anyviewer__");
    cook("pk", 1 / 30.0f);
    sendFrom(v2, 1, nullptr);
    EXPECT_EQ(state(), 1);
    sendFrom(v2, 0, nullptr);

    // A path naming nothing is an error.
    run("opparm pk viewer /ch/ch1/nothing");
    EXPECT_EQ(cook("pk", 2 / 30.0f), nullptr);
    EXPECT_NE(errors("pk").find("The specified path /ch/ch1/nothing is invalid."),
              std::string::npos)
        << errors("pk");

    // Name dependencies on the targets and the viewer's network; the
    // reference object also by data.
    run("opparm pk viewer /ch/ch1/inner/v2 reference box");
    ASSERT_NE(cook("pk", 3 / 30.0f), nullptr) << errors("pk");
    CHOP_Node *pk = node("pk");
    EXPECT_TRUE(pk->hasExtraInput(target, OP_DEP_NAME, nullptr));
    EXPECT_TRUE(pk->hasExtraInput(v2, OP_DEP_NAME, nullptr));
    EXPECT_TRUE(pk->hasExtraInput(v2->getParent(), OP_DEP_NAME, nullptr));
    EXPECT_TRUE(pk->hasExtraInput(other, OP_DEP_NAME, nullptr));
    EXPECT_TRUE(pk->hasExtraInput(other, OP_DEP_DATA, nullptr));
    EXPECT_FALSE(pk->hasExtraInput(target, OP_DEP_DATA, nullptr));

    // Moving the reference object cooks the node again: the stored
    // position is given in the moved object's space.
    run("opparm pk statetype 3 viewer __anyviewer__");
    cook("pk", 4 / 30.0f);
    send(0, target, 0, 0.5f);
    CL_Clip *out = cook("pk", 4 / 30.0f);
    ASSERT_NE(out, nullptr) << errors("pk");
    EXPECT_FLOAT_EQ(samples(out, "tx")[0], 5.0f);
    run("opparm /obj/box t 2 0 0");
    out = cook("pk", 4 / 30.0f);
    ASSERT_NE(out, nullptr) << errors("pk");
    EXPECT_FLOAT_EQ(samples(out, "tx")[0], 3.0f);
}

} // namespace
