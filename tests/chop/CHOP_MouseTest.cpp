// The Mouse operator fed through the input-event hub as the main loop
// feeds it: positions normalised to the screen, buttons, the wheel, the
// Active modes, segment playback, the time-sliced ramp and its saved entry.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Mouse.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "op/OP_NodeFlags.h"
#include "prm/PRM_ParmList.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Endian.h"

namespace {

// Segment playback in a fixed mode.
class FixedSegments : public CHOP_SegmentPlayback {
public:
    explicit FixedSegments(int mode) : myMode(mode) {}
    int getMode() const override { return myMode; }
    int hasActiveSegment() const override { return 0; }
    const CL_Clip *getSegmentClip(CHOP_Node *, float) override { return nullptr; }
    void recordValues(CHOP_Node *, const CL_Clip &, float) override {}

private:
    int myMode;
};

class CHOP_MouseTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        hub = UTgetInputEvents();
        hub->setScreenSize(1600, 1200);
        hub->setPlaying(0);
        run("opadd mouse ms");
        mouse = dynamic_cast<CHOP_Mouse *>(node("ms"));
        ASSERT_NE(mouse, nullptr);
        cook("ms");
    }
    void TearDown() override
    {
        hub->setScreenSize(1, 1);
        hub->setPlaying(0);
        ChopOpFixture::TearDown();
    }
    void pointer(int x, int y, int buttons = 0, int key = 0)
    {
        UI_HubRecord r = {};
        r.kind = key;
        r.x = (int16_t)x;
        r.y = (int16_t)y;
        r.buttons = buttons;
        // As the queue hands them over: every record under type 0, pointer
        // records once more under their own type.
        hub->dispatch(&r, UT_INPUT_RECORDS);
        if (key == 0)
            hub->dispatch(&r, UT_INPUT_POINTER);
    }
    void wheel(int notches)
    {
        UI_HubRecord r = {};
        r.delta = 120 * notches;
        hub->dispatch(&r, UT_INPUT_WHEEL);
    }
    float value(const char *track, float t = 0)
    {
        const CL_Clip *c = cook("ms", t);
        const CL_Track *tr = c ? c->getTrack(track) : nullptr;
        return tr ? (*tr)(0) : NAN;
    }
    bool dirty(float t = 0)
    {
        OP_Context ctx(t);
        return mouse->needToCook(ctx) != 0;
    }

    UT_InputEvents *hub = nullptr;
    CHOP_Mouse *mouse = nullptr;
};

TEST_F(CHOP_MouseTest, Layout)
{
    kvtest::expectChopLayout("mouse", {8, 4},
        {{"active", PRM_WORD_MENU, 1, "1", "off;on;play"},
         {"posxname", PRM_WORD_STRING, 1, "tx", ""},
         {"posyname", PRM_WORD_STRING, 1, "ty", ""},
         {"lbuttonname", PRM_WORD_STRING, 1, "", ""},
         {"rbuttonname", PRM_WORD_STRING, 1, "", ""},
         {"mbuttonname", PRM_WORD_STRING, 1, "", ""},
         {"wheel", PRM_WORD_STRING, 1, "", ""},
         {"wheel_inc", PRM_WORD_FLOAT_UNLINKED, 1, "0.1", ""},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"left", PRM_WORD_MENU, 1, "0", "hold;slope;cycle;mirror;default"},
         {"right", PRM_WORD_MENU, 1, "0", nullptr},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
    // The sample rate stops at 0 but not at its slider's 120; the default
    // value's slider of -10 to 10 bounds nothing.
    const struct {
        const char *parm;
        float set, want;
    } bounds[] = {{"rate", -5, 0}, {"rate", 200, 200}, {"defval", -30, -30}, {"defval", 30, 30}};
    PRM_ParmList *parms = mouse->getParmList();
    for (const auto &b : bounds) {
        SCOPED_TRACE(std::string(b.parm) + " " + std::to_string(b.set));
        run(std::string("opparm ms ") + b.parm + " " + std::to_string(b.set));
        EXPECT_FLOAT_EQ(mouse->evalFloat(parms->getParmIndex(b.parm), 0, 0.0f), b.want);
    }
}

TEST_F(CHOP_MouseTest, PositionsAreNormalisedToTheScreen)
{
    const struct {
        int w, h, x, y;
        float tx, ty;
    } cases[] = {
        {1600, 1200, 800, 600, 0, 0},
        {1600, 1200, 0, 0, -1, 0.75f},
        {1600, 1200, 1600, 1200, 1, -0.75f},
        {1200, 1600, 0, 800, -0.75f, 0},
        // No screen size: raw pixel offsets.
        {0, 0, 5, -3, 5, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
        hub->setScreenSize((unsigned short)c.w, (unsigned short)c.h);
        pointer(c.x, c.y);
        EXPECT_FLOAT_EQ(value("tx"), c.tx);
        EXPECT_FLOAT_EQ(value("ty"), c.ty);
    }
}

TEST_F(CHOP_MouseTest, ButtonsAndWheel)
{
    run("opparm ms lbuttonname lb rbuttonname rb mbuttonname mb wheel wh");
    EXPECT_EQ(names(cook("ms")), (std::vector<std::string>{"tx", "ty", "lb", "rb", "mb", "wh"}));
    pointer(800, 600, UT_INPUT_LEFT | UT_INPUT_RIGHT);
    EXPECT_EQ(value("lb"), 1.0f);
    EXPECT_EQ(value("rb"), 1.0f);
    EXPECT_EQ(value("mb"), 0.0f);
    pointer(800, 600, UT_INPUT_MIDDLE);
    EXPECT_EQ(value("lb"), 0.0f);
    EXPECT_EQ(value("mb"), 1.0f);
    // Two notches away from the user add two increments; towards the user
    // take them off again. The wheel is never reset.
    wheel(2);
    EXPECT_FLOAT_EQ(value("wh"), 0.2f);
    wheel(-2);
    wheel(-2);
    EXPECT_FLOAT_EQ(value("wh"), -0.2f);
    run("opparm ms wheel_inc 0.5");
    wheel(1);
    EXPECT_FLOAT_EQ(value("wh"), 0.3f);
    // No names: no channels.
    run("opparm ms posxname '' posyname '' lbuttonname '' rbuttonname '' mbuttonname '' wheel ''");
    EXPECT_EQ(cook("ms")->getNumTracks(), 0);
}

// A sample rate of 0 is reported and leaves the last output as it was.
TEST_F(CHOP_MouseTest, ZeroRateKeepsTheLastOutput)
{
    pointer(1200, 600);
    EXPECT_FLOAT_EQ(value("tx"), 0.5f);
    run("opparm ms rate 0");
    pointer(1600, 600);
    cook("ms");
    EXPECT_NE(errors("ms").find("Sample rate is zero."), std::string::npos) << errors("ms");
    const CL_Track *tr = mouse->getClip()->getTrack("tx");
    ASSERT_NE(tr, nullptr);
    EXPECT_FLOAT_EQ((*tr)(0), 0.5f);
    EXPECT_FLOAT_EQ(mouse->getClip()->getRate(), 60.0f);
}

TEST_F(CHOP_MouseTest, ActiveModes)
{
    // On, player stopped: motion asks for a cook, a key record does not.
    pointer(900, 600);
    EXPECT_TRUE(dirty());
    EXPECT_FLOAT_EQ(value("tx"), 0.125f);
    EXPECT_FALSE(dirty());
    pointer(1000, 600, 0, 12);
    EXPECT_FALSE(dirty());
    // The mouse takes no key record, so typing still reaches the player's
    // key commands when no keyboard device listens.
    UI_HubRecord key = {};
    key.kind = 12;
    key.flags = UT_INPUT_KEY_DOWN;
    EXPECT_EQ(hub->dispatch(&key, UT_INPUT_RECORDS), 0);
    EXPECT_FLOAT_EQ(value("tx"), 0.125f);
    wheel(1);
    EXPECT_TRUE(dirty());
    value("tx");

    // On while playing: stored without a cook request.
    hub->setPlaying(1);
    pointer(1200, 600);
    EXPECT_FALSE(dirty());
    EXPECT_FLOAT_EQ(mouse->getX(), 0.5f);
    hub->setPlaying(0);

    // While Playing: the values follow the pointer, the channels move at
    // the next cook only.
    run("opparm ms active play");
    EXPECT_FLOAT_EQ(value("tx"), 0.5f);
    pointer(1600, 600);
    EXPECT_FALSE(dirty());
    EXPECT_FLOAT_EQ(value("tx", 1.0f / 60), 1.0f);

    // Off: events change nothing; the channels keep their values.
    run("opparm ms active off");
    EXPECT_FLOAT_EQ(value("tx"), 1.0f);
    pointer(0, 0);
    wheel(3);
    EXPECT_FLOAT_EQ(mouse->getX(), 1.0f);
    EXPECT_FLOAT_EQ(mouse->getWheel(), 0.1f);
    EXPECT_FLOAT_EQ(value("tx", 2.0f / 60), 1.0f);
}

TEST_F(CHOP_MouseTest, SegmentPlaybackAndLockIgnoreInput)
{
    CHOP_SegmentPlayback *saved = CHOPgetSegmentPlayback();
    for (int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        FixedSegments seg(mode);
        CHOPsetSegmentPlayback(&seg);
        pointer(0, 0);
        wheel(1);
        CHOPsetSegmentPlayback(saved);
        EXPECT_FLOAT_EQ(mouse->getX(), 0.0f);
        EXPECT_FLOAT_EQ(mouse->getWheel(), 0.0f);
    }
    // Recording (mode 2) still takes the pointer.
    FixedSegments recording(2);
    CHOPsetSegmentPlayback(&recording);
    pointer(0, 600);
    CHOPsetSegmentPlayback(saved);
    EXPECT_FLOAT_EQ(mouse->getX(), -1.0f);

    // A locked node takes neither the pointer nor the wheel, whichever
    // lock it has: hard or soft, the callbacks answer 0 and store nothing.
    const struct {
        const char *name;
        int lock;
    } locks[] = {{"hard", OP_HARD_LOCK}, {"soft", OP_SOFT_LOCK}};
    for (const auto &l : locks) {
        SCOPED_TRACE(l.name);
        mouse->setLockState(l.lock, 0);
        UI_HubRecord r = {};
        r.x = 1600;
        r.y = 600;
        r.delta = 120;
        EXPECT_EQ(CHOP_Mouse::pointerCallback(0, mouse, &r, 0, 1600, 1200), 0);
        EXPECT_EQ(CHOP_Mouse::wheelCallback(0, mouse, &r, 0, 1600, 1200), 0);
        pointer(1600, 600);
        wheel(1);
        mouse->setLockState(OP_UNLOCKED, 0);
        EXPECT_FLOAT_EQ(mouse->getX(), -1.0f);
        EXPECT_FLOAT_EQ(mouse->getWheel(), 0.0f);
    }
    // Unlocked again, the same pointer record is taken.
    pointer(1600, 600);
    EXPECT_FLOAT_EQ(mouse->getX(), 1.0f);
}

TEST_F(CHOP_MouseTest, TimeSlicedRampFromTheLastPosition)
{
    // 120 samples a second at 30 frames a second: 4 samples a frame.
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 10);
    m->setFramesPerSecond(30);
    run("opparm ms rate 120 timeslice 1");
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    hub->setPlaying(1);
    std::vector<float> frame2;
    for (int f = 1; f <= 2; f++) {
        const float t = (f - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)f);
        if (f == 2)
            pointer(1600, 600);
        const CL_Clip *c = cook("ms", t);
        ASSERT_NE(c, nullptr);
        if (f == 2)
            frame2 = samples(c, "tx");
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    EXPECT_EQ(frame2, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(CHOP_MouseTest, SavedEntry)
{
    // Version 1: the clip follows; another version is reported and the
    // rest of the project goes on loading.
    std::istringstream v1("1\n{ rate = 60 start = 0 tracklength = 1 tracks = 1\n"
                          "{ name = tx data = 0.5 }\n}\n");
    mouse->loadEntry(v1, 0, "mouse", -1, nullptr);
    ASSERT_EQ(mouse->getClip()->getNumTracks(), 1);
    EXPECT_EQ(mouse->getNumStates(), 1);

    std::ostringstream err;
    std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
    std::istringstream v2("2\n");
    mouse->loadEntry(v2, 0, "mouse", -1, nullptr);
    std::cerr.rdbuf(old);
    EXPECT_EQ(err.str(), "CHOP_Mouse: Unknown version 2\n");

    // The binary section holds its version as a big-endian word; the text
    // name does not open it.
    std::ostringstream bin;
    const int32_t two = 2;
    UTwrite(bin, &two, 1);
    const std::string body = bin.str();
    ASSERT_EQ(body, std::string("\0\0\0\2", 4));
    const struct {
        const char *entry;
        const char *printed;
    } cases[] = {{"bmouse", "CHOP_Mouse: Unknown version 2\n"}, {"mousex", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        std::ostringstream e;
        old = std::cerr.rdbuf(e.rdbuf());
        std::istringstream is(body);
        mouse->loadEntry(is, 1, c.entry, (long long)body.size(), nullptr);
        std::cerr.rdbuf(old);
        EXPECT_EQ(e.str(), c.printed);
    }
}

// The time-slice base's state sections are not the operator's: a saved
// "btsmouse" section makes no state, whatever it holds.
TEST_F(CHOP_MouseTest, SliceStateSectionsAreNotRead)
{
    std::ostringstream os;
    const int32_t head[] = {(1 << 16) | 1, 1, 10, 9, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    UTwrite(os, head, 13);
    const float rate = 60;
    const int32_t nameLen = 2;
    UTwrite(os, &rate, 1);
    UTwrite(os, &nameLen, 1);
    os << "tx";
    const std::string body = os.str();
    const int before = mouse->getNumStates();
    std::istringstream is(body);
    mouse->loadEntry(is, 1, "btsmouse", (long long)body.size(), nullptr);
    EXPECT_EQ(mouse->getNumStates(), before);
}

} // namespace
