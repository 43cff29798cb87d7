// The transport component of a Transport panel operator: its two strips
// bound to the shared mode and button values, the buttons' actions on the
// playback time and "playbackControl", the modes' actions on the segment
// state, a recording of a preset, the count-in click against numpy, and
// the segment times the buttons jump to.
#include "tests/panels/PanelFixture.h"

#include "clip/CL_Clip.h"
#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "clip/CL_Track.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "panels/chop/CHOP_SegmentPanel.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Commands.h"
#include "panels/GAD_SegmentList.h"
#include "panels/GAD_Transport.h"
#include "panels/GAD_ImageLook.h"
#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "tests/support/KvTestSupport.h"
#include "io/VFS_Install.h"
#include "ui/UI_Icon.h"
#include "util/UT_Env.h"

#include <cmath>
#include <sstream>

using namespace paneltest;

namespace {

// One count-in click as it reached the clip output, copied out while the clip is still at hand so
// that the test can compare it after the playback steps are done.
struct Click
{
    std::vector<float> samples;
    float rate;
    int tracks;
    std::string name;
    float level, pan;
    int bar;
};
// Global because the clip output is a plain function with no object to write to; the fixture
// empties it before each test and the count-in test before each case.
std::vector<Click> theClicks;

// The play ranges asked for, without moving the project's range.
std::vector<std::string> theFranges;
// Stands in for the "frange" command. It rebuilds the call from its arguments, so a call with 1
// and 601 is kept as "frange 1 601".
void recordFrange(CMD_Args &args)
{
    std::string line = "frange";
    for (int i = 1; i < args.argc(); i++)
        line += std::string(" ") + args.argv(i);
    theFranges.push_back(line);
}

void recordClick(const CL_Clip &clip, float level, float pan)
{
    Click c;
    c.rate = clip.getRate();
    c.tracks = clip.getNumTracks();
    // A clip without tracks gives an empty name, null data and, through the length of 0 below, no
    // samples.
    c.name = c.tracks ? clip.getTrack(0)->getName() : "";
    const float *s = c.tracks ? clip.getTrack(0)->getData() : nullptr;
    c.samples.assign(s, s + (s ? clip.getTrackLength() : 0));
    c.level = level;
    c.pan = pan;
    // The bar is not passed to the output function, so it is read from the item's static state
    // during the call, before a later click can replace it.
    c.bar = GAD_TransportItem::getLastClickBar();
    theClicks.push_back(c);
}

// The mode and button values, the segment state and the beat state are shared objects that outlive
// a test. SetUp and TearDown therefore reset or restore what the tests change, and the helpers
// drive the transport through those values as a user would.
class GAD_TransportTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // Every transport uses these two values, so a choice left by an earlier test would
        // otherwise be the starting point of this one.
        GADtransportModeValue().setValue(0);
        GADtransportButtonValue().setValue(3);
        GAD_TransportItem::resetClicks();
        GADsetClipOutput(recordClick);
        theClicks.clear();
        beat = UTgetMidiBeatState();
        // The tempo belongs to the shared beat state; it is kept here and put back in TearDown.
        savedTempo = beat->getBeatsPerMinute();
        ch = OPgetRootManager();
        ch->setFramesPerSecond(30);
        // 601 frames have 600 steps between them, and 600 / 30 gives the 20 s; the last frame,
        // 601, is also the end the range tests expect.
        ch->setFrameCount(601); // 0 .. 20 s
        CMDgetManager()->installCommand("frange", "", recordFrange,
                                        CMD_SYNTH_ALLOWED);
        theFranges.clear();
    }
    void TearDown() override
    {
        // The panel goes before the base TearDown because its gadgets were built from nodes of the
        // fixture's network.
        panel.reset();
        GADsetClipOutput(nullptr);
        beat->setBeatsPerMinute(savedTempo);
        PanelFixture::TearDown();
    }
    // A panel of a container holding a segment list and a transport.
    GAD_TransportItem *open(bool withList = true)
    {
        TestPanel *root = make("root", 300, 300, 1);
        auto *t = net->createNode("transport", "tr");
        t->setFloat("size", 200, 0, 0);
        t->setFloat("size", 60, 1, 0);
        root->setInput(0, t);
        if (withList)
        {
            // Without a list seg stays null, so entry() and seg->getList() may be used only after
            // open(true).
            seg = dynamic_cast<CHOP_SegmentPanel *>(net->createNode("segment", "seg"));
            seg->setFloat("size", 200, 0, 0);
            seg->setFloat("size", 200, 1, 0);
            root->setInput(1, seg);
        }
        // The fixture keeps the panel; the item returned below is one of the panel's own and is
        // good only until the panel is reset.
        panel = GAD_Panel::openInHost(root, nullptr);
        pump();
        for (int i = 0; i < panel->getItemCount(); i++)
            if (auto *g = dynamic_cast<GAD_TransportItem *>(panel->getItem(i)))
                return g;
        // ADD_FAILURE does not leave the function, so callers get null and have to assert on the
        // result before using it.
        ADD_FAILURE() << "no transport gadget";
        return nullptr;
    }
    void press(int button, int modifiers = 0)
    {
        set(GADtransportButtonValue(), button, modifiers);
    }
    void mode(int m, int modifiers = 0) { set(GADtransportModeValue(), m, modifiers); }
    // Acts as a click on a strip: the value is set, the change is announced with the modifier keys
    // held, and the pump delivers it. Setting the value alone would announce nothing.
    void set(UI_Value &v, int code, int modifiers)
    {
        v.setValue(code);
        UI_DeviceState st;
        st.modifiers = uint16_t(modifiers);
        v.changed(nullptr, 0, &st);
        pump();
    }
    // Moves the playback time as a running transport would, announcing it so that recording,
    // count-in and point presets can react before the function returns.
    void setTime(float t)
    {
        UI_Value *v = manager->findValue("TIME", 1);
        v->setValue(t);
        v->changed(nullptr);
        pump();
    }
    float now() { return manager->findValue("TIME", 1)->getFloat(); }
    int control() { return manager->findValue("playbackControl", 1)->getInt(); }
    // Adds a segment from in to in + length. A sequence of 0 keeps it out of the sequence. Tests
    // go on using the returned pointer after adding more entries, so they rely on the list not
    // moving its entries.
    CHOP_Segment *entry(const char *name, float in, float length, int sequence)
    {
        CHOP_Segment *e = seg->getList().addEntry();
        e->name = name;
        e->inTime = e->homeTime = in;
        e->length = length;
        e->sequence = sequence;
        return e;
    }

    std::unique_ptr<GAD_Panel> panel;
    CHOP_SegmentPanel *seg = nullptr;
    UT_MidiBeatState *beat = nullptr;
    float savedTempo = 0;
    CH_Manager *ch = nullptr;
};

TEST_F(GAD_TransportTest, StripsShowTheSharedValues)
{
    // The button icons come from the program's icon library.
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall();
    // Drops icons looked up earlier, so that the lookups below use the path just set.
    UI_Icon::resetLibrary();
    // SetUp left the shared mode value at 0, so finding 3 after the build shows that it was taken
    // from the segment state.
    CHOP_SegmentState::getInstance().setMode(3);
    GAD_TransportItem *g = open(false);
    ASSERT_NE(g, nullptr);
    // The build takes the segment state's mode.
    EXPECT_EQ(GADtransportModeValue().getInt(), 3);
    auto *box = g->getFeel();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->getChildCount(), 2);
    auto *modes = dynamic_cast<SI_ButtonStrip *>(box->getChild(0));
    auto *buttons = dynamic_cast<SI_ButtonStrip *>(box->getChild(1));
    ASSERT_NE(modes, nullptr);
    ASSERT_NE(buttons, nullptr);
    // Pointers are compared, not numbers: the strip has to be bound to the shared value itself, or
    // two transports could show different modes.
    EXPECT_EQ(modes->getValue(), &GADtransportModeValue());
    EXPECT_EQ(buttons->getValue(), &GADtransportButtonValue());
    EXPECT_EQ(modes->getChildCount(), 4);
    ASSERT_EQ(buttons->getChildCount(), 6);
    const char *icons[6] = {"SI_reset", "SI_prevKey", "SI_fastRev",
                            "SI_stop",  "SI_playFwd", "SI_fastFwd"};
    for (int k = 0; k < 6; k++)
    {
        SCOPED_TRACE(icons[k]);
        auto *b = dynamic_cast<SI_Button *>(buttons->getChild(k));
        ASSERT_NE(b, nullptr);
        auto *icon = dynamic_cast<UI_Icon *>(b->currentPicture());
        ASSERT_NE(icon, nullptr);
        // Checked first, because two failed lookups would both be null and the comparison below
        // would pass.
        ASSERT_NE(icon->getOffIcon(), nullptr);
        EXPECT_EQ(icon->getOffIcon(), UI_Icon::getIcon(icons[k]));
    }
    // The buttons' pictures refer to icons of the library, so the panel is closed before the
    // library is reset.
    panel.reset();
    UI_Icon::resetLibrary();
    UTunsetEnv("KELVO_PATH");
}

TEST_F(GAD_TransportTest, TheCustomLookDrawsEveryButtonWithPictures)
{
    // The transport is opened as the panel itself and not through open(), because its look
    // parameters have to be set before the build.
    OP_Node *t = net->createNode("transport", "tr");
    ASSERT_NE(t, nullptr);
    t->setFloat("size", 200, 0, 0);
    t->setFloat("size", 60, 1, 0);
    t->setInt("tlook", 1, 0, 0);
    t->setInt("transparent", 1, 0, 0);
    panel = GAD_Panel::openInHost(t, nullptr);
    GAD_TransportItem *g = nullptr;
    for (int i = 0; i < panel->getItemCount(); i++)
        if (auto *x = dynamic_cast<GAD_TransportItem *>(panel->getItem(i)))
            g = x;
    ASSERT_NE(g, nullptr);
    // Two pictures a button, kept by the item; a transparent panel's
    // buttons have no look of their own.
    EXPECT_EQ(g->getLookCount(), 2 * (4 + 6));
    UI_Feel *box = g->getFeel();
    ASSERT_EQ(box->getChildCount(), 2);
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < box->getChild(s)->getChildCount(); k++)
        {
            // The tens digit is the strip and the units digit the button: 13 is the button at
            // index 3 of the second strip.
            SCOPED_TRACE(s * 10 + k);
            auto *b = dynamic_cast<SI_Button *>(box->getChild(s)->getChild(k));
            ASSERT_NE(b, nullptr);
            EXPECT_NE(dynamic_cast<GAD_ImageLook *>(b->currentPicture()), nullptr);
            EXPECT_EQ(b->getLook(), nullptr);
        }
}

TEST_F(GAD_TransportTest, StopTwiceInRecordLeavesForPlaySegment)
{
    GAD_TransportItem *g = open();
    ASSERT_NE(g, nullptr);
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    mode(GAD_TRANSPORT_RECORD);
    EXPECT_EQ(state.getMode(), 2);
    // "Go to Segment In Time" clears the stopped flag: one Stop keeps
    // Record, the second leaves it.
    press(GAD_TRANSPORT_INTIME);
    EXPECT_EQ(g->isStopped(), 0);
    // A jump is not a lasting state: once it is done the strip shows Stop again.
    EXPECT_EQ(GADtransportButtonValue().getInt(), GAD_TRANSPORT_STOP);
    // This Stop only sets the stopped flag that the jump had cleared; the next one finds it set
    // and changes the mode.
    press(GAD_TRANSPORT_STOP);
    EXPECT_EQ(GADtransportModeValue().getInt(), GAD_TRANSPORT_RECORD);
    EXPECT_EQ(control(), 1);
    press(GAD_TRANSPORT_STOP);
    EXPECT_EQ(GADtransportModeValue().getInt(), GAD_TRANSPORT_SEGMENT);
    EXPECT_EQ(state.getMode(), 1);
}

TEST_F(GAD_TransportTest, ButtonsMoveTheTimeAndSetPlaybackControl)
{
    beat->setBeatsPerMinute(120); // a bar is 2 s
    GAD_TransportItem *g = open();
    ASSERT_NE(g, nullptr);
    CHOP_Segment *e = entry("a", 8, 4, 1);
    // The list's current entry and the shared state's segment are separate settings, and both are
    // pointed at the 8 .. 12 s segment.
    seg->getList().setCurrent(0);
    CHOP_SegmentState::getInstance().setSegment(e);
    // Drops ranges set while the panel was opened, so that exactly one call can be expected from
    // the mode change.
    theFranges.clear();
    mode(GAD_TRANSPORT_SEGMENT);
    // A mode change sets the play range anew: Play Segment plays the
    // global range.
    ASSERT_EQ(theFranges.size(), 1u);
    EXPECT_EQ(theFranges[0], "frange 1 601");
    struct Step
    {
        int button;
        float timeBefore;
        float time; // after
        // 0 means that the case makes no claim about "playbackControl"; the loop then skips that
        // check.
        int control;
    } steps[] = {
        {GAD_TRANSPORT_START, 5, 0, 0},    // the global start
        {GAD_TRANSPORT_PREROLL, 5, 4, 0},  // in time less two bars
        {GAD_TRANSPORT_INTIME, 5, 8, 0},
        {GAD_TRANSPORT_OUTTIME, 5, 12, 0},
        {GAD_TRANSPORT_PLAY, 5, 5, 2},
        {GAD_TRANSPORT_STOP, 5, 5, 1},
    };
    for (const Step &s : steps)
    {
        SCOPED_TRACE(s.button);
        // Each step starts again from 5 s, so no jump depends on the one before. Preroll gives 8 -
        // 2 * 2 = 4 s, and Play and Stop leave the time at 5.
        setTime(s.timeBefore);
        press(s.button);
        EXPECT_FLOAT_EQ(now(), s.time);
        if (s.control) {
            EXPECT_EQ(control(), s.control);
        }
    }
    // "playbackControl" shows on the strip: playing is Play, else Stop.
    UI_Value *c = manager->findValue("playbackControl", 1);
    c->setValue(2);
    c->changed(nullptr);
    pump();
    EXPECT_EQ(GADtransportButtonValue().getInt(), GAD_TRANSPORT_PLAY);
    c->setValue(5);
    c->changed(nullptr);
    pump();
    EXPECT_EQ(GADtransportButtonValue().getInt(), GAD_TRANSPORT_STOP);
    // Preroll in sequence mode asks the transport for 9.
    mode(GAD_TRANSPORT_SEQUENCE);
    press(GAD_TRANSPORT_PREROLL);
    EXPECT_EQ(control(), 9);
    EXPECT_EQ(GADtransportButtonValue().getInt(), GAD_TRANSPORT_PREROLL);
    // Live input from a panel returns sequence playback to Live.
    UT_MidiBeatChange live = UT_MidiBeatChange::goLive();
    // Sent to the beat state's listeners directly, as a message from elsewhere would arrive, and
    // not through the mode value.
    beat->notifyListeners(&live, nullptr);
    pump();
    EXPECT_EQ(GADtransportModeValue().getInt(), GAD_TRANSPORT_LIVE);
}

TEST_F(GAD_TransportTest, RecordingWithPlayMakesAPresetOverTheRecordedTime)
{
    GAD_TransportItem *g = open();
    ASSERT_NE(g, nullptr);
    setTime(3);
    press(GAD_TRANSPORT_PLAY);
    // The transport is already playing when Record is chosen, so the preset is opened at once, at
    // the current 3 s.
    mode(GAD_TRANSPORT_RECORD);
    ASSERT_NE(g->getRecordingEntry(), nullptr);
    ASSERT_EQ(seg->getList().entries(), 1);
    EXPECT_EQ(seg->getList().getEntry(0)->name, "seg");
    EXPECT_EQ(seg->getList().getEntry(0)->preset, 1);
    setTime(7.5f);
    // Stop closes the preset at the current time: its length is 7.5 - 3 = 4.5 s.
    press(GAD_TRANSPORT_STOP);
    EXPECT_EQ(g->getRecordingEntry(), nullptr);
    const CHOP_Segment *e = seg->getList().getEntry(0);
    EXPECT_FLOAT_EQ(e->inTime, 3.0f);
    EXPECT_FLOAT_EQ(e->homeTime, 3.0f);
    EXPECT_FLOAT_EQ(e->length, 4.5f);

    // With Ctrl the recording is a point: it closes at its own start once
    // the time moves, and the mode goes back to the one before.
    mode(GAD_TRANSPORT_SEGMENT);
    press(GAD_TRANSPORT_PLAY);
    setTime(9);
    // Modifier 4 is Ctrl.
    mode(GAD_TRANSPORT_RECORD, 4);
    ASSERT_EQ(seg->getList().entries(), 2);
    // Any move of the time closes the point. Its length is 0 and not 0.5 because it ends at its
    // own start of 9 s.
    setTime(9.5f);
    EXPECT_EQ(GADtransportModeValue().getInt(), GAD_TRANSPORT_SEGMENT);
    EXPECT_EQ(g->getRecordingEntry(), nullptr);
    e = seg->getList().getEntry(1);
    EXPECT_EQ(e->name, "seg1");
    EXPECT_FLOAT_EQ(e->inTime, 9.0f);
    EXPECT_FLOAT_EQ(e->length, 0.0f);
}

// A transport built while another one records shows the shared mode and
// does nothing else: the other transport neither starts a second preset
// nor loses the one it records.
TEST_F(GAD_TransportTest, ABuildShowsTheModeWithoutActingOnIt)
{
    GAD_TransportItem *g = open();
    ASSERT_NE(g, nullptr);
    setTime(3);
    press(GAD_TRANSPORT_PLAY);
    mode(GAD_TRANSPORT_RECORD);
    // Kept to compare identity later: a preset closed and opened again would also leave one
    // recording, but at another entry.
    CHOP_Segment *recording = g->getRecordingEntry();
    ASSERT_NE(recording, nullptr);
    ASSERT_EQ(seg->getList().entries(), 1);

    TestPanel *other = make("other", 300, 300, 1);
    auto *t = net->createNode("transport", "tr2");
    other->setInput(0, t);
    std::unique_ptr<GAD_Panel> second = GAD_Panel::openInHost(other, nullptr);
    // Delivers whatever the second build queued, so a delayed reaction to the Record mode would
    // show in the checks below.
    pump();
    EXPECT_EQ(GADtransportModeValue().getInt(), GAD_TRANSPORT_RECORD);
    EXPECT_EQ(seg->getList().entries(), 1);
    EXPECT_EQ(g->getRecordingEntry(), recording);
    second.reset();
}

TEST_F(GAD_TransportTest, CountInClicksOncePerBarAsNumpysSine)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::string ref;
    ASSERT_EQ(kvtest::runCommand(
                  "/usr/bin/python3 -c \"import numpy as np; "
                  "print(' '.join('%.9g' % v for v in "
                  "np.sin(200 * np.arange(1000, dtype=np.float64))"
                  ".astype(np.float32)))\"",
                  &ref),
              0);
    std::istringstream in(ref);
    std::vector<float> expected;
    // The reference is printed with nine significant digits, enough to read back each 32-bit float
    // exactly.
    for (float v; in >> v;)
        expected.push_back(v);
    // Extraction stops at the first text that is no number, so a short or spoiled output is caught
    // here and not in the sample comparison.
    ASSERT_EQ(expected.size(), 1000u);

    struct Case
    {
        float bpm;
        std::vector<int> bars; // the clicks' bars, in order
    } cases[] = {
        {120, {2, 1, 0}}, // bars of 2 s from 6 s to the in time at 10 s
        {60, {1, 0}},     // bars of 4 s
        {0, {}},          // no tempo: no bar, nothing divides
        {-30, {}},
    };
    GAD_TransportItem *g = open();
    ASSERT_NE(g, nullptr);
    CHOP_Segment *e = entry("a", 10, 2, 1);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.bpm);
        theClicks.clear();
        // The record of clicks is static and would otherwise carry the last case's bar into this
        // one.
        GAD_TransportItem::resetClicks();
        beat->setBeatsPerMinute(c.bpm);
        seg->getList().setCurrent(0);
        CHOP_SegmentState::getInstance().setSegment(e);
        press(GAD_TRANSPORT_STOP);
        press(GAD_TRANSPORT_STOP);
        // Record is chosen while stopped and the time put before the segment's in time of 10 s, so
        // that Play begins a count-in instead of a recording in place.
        mode(GAD_TRANSPORT_RECORD);
        setTime(6);
        press(GAD_TRANSPORT_PLAY);
        // Holds for a tempo of 0 or below as well: the count-in runs, but without clicks.
        EXPECT_EQ(g->isCountingIn(), 1);
        // Steps of 0.1 s from 6.1 to 14 s pass both the in time and the out time at 12 s, so a
        // click repeated within a bar or sounded after bar 0 would spoil the list. At 120 the bars
        // left are 2 at 6 s, 1 at 8 s and 0 at 10 s.
        for (int i = 1; i <= 80; i++)
            setTime(6.0f + 0.1f * float(i));
        std::vector<int> bars;
        for (const Click &k : theClicks)
            bars.push_back(k.bar);
        EXPECT_EQ(bars, c.bars);
        for (const Click &k : theClicks)
        {
            EXPECT_EQ(k.tracks, 1);
            EXPECT_EQ(k.name, "a");
            EXPECT_EQ(k.rate, 4000.0f);
            EXPECT_EQ(k.level, 0.5f);
            EXPECT_EQ(k.pan, 0.5f);
            // 1000 samples at a rate of 4000 make a click of a quarter of a second.
            ASSERT_EQ(k.samples.size(), 1000u);
            for (size_t n = 0; n < 1000; n++)
                ASSERT_NEAR(k.samples[n], expected[n], 1e-6) << n;
        }
        // The second Stop ends the count-in.
        press(GAD_TRANSPORT_STOP);
        press(GAD_TRANSPORT_STOP);
        EXPECT_EQ(g->isCountingIn(), 0);
        // Leaves Record, so that the next case enters it anew through a mode change.
        mode(GAD_TRANSPORT_LIVE);
    }
}

TEST_F(GAD_TransportTest, SegmentTimesByModeAndSequenceBoundaries)
{
    GAD_TransportItem *g = open();
    ASSERT_NE(g, nullptr);
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    // Narrower than the whole 0 .. 20 s, so that the cases without a current segment show which
    // range is used: 1 s backwards and 10 s forwards.
    ch->setPlaybackRange(31, 301); // 1 s to 10 s at 30 fps
    // 1.5 frames at 30 fps is 0.05 s: 4.02 lies within it of 4.
    CHOP_Segment *a = entry("a", 2, 2, 1);    // 2 .. 4
    entry("b", 4.02f, 3, 1);                  // 4.02 .. 7.02
    entry("x", 5, 1, 0);                      // not in sequence
    entry("c", 8, 1, 1);                      // 8 .. 9
    struct Case
    {
        int mode;
        bool current;
        float t;
        // Without the sequence, 1 asks for the start and 0 for the end of the segment or range. In
        // mode 3 it picks the side of t to search. From 4 forwards, 4.02 is too near to count, so
        // 7.02 is next; from 2.04 backwards, 2 is too near and nothing lies before it, so the time
        // stays.
        int backwards;
        float expected;
    } cases[] = {
        {0, true, 5, 1, 2},  {1, true, 5, 0, 4},   {2, true, 1, 0, 4},
        {0, false, 5, 1, 1}, {1, false, 5, 0, 10},
        // the sequence: boundaries 2, 4 (4.02 counts once), 7.02, 8, 9
        {3, false, 3, 0, 4},     {3, false, 4, 0, 7.02f}, {3, false, 7.5f, 0, 8},
        {3, false, 6, 1, 4},     {3, false, 2.04f, 1, 2.04f},
        {3, false, 9.5f, 0, 9.5f}, {3, false, 8.5f, 1, 8},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.t) +
                     (c.backwards ? " back" : " forward"));
        state.setMode(c.mode);
        state.setSegment(c.current ? a : nullptr);
        EXPECT_NEAR(GADfindSegmentTime(c.t, c.backwards), c.expected, 1e-5);
    }
    // Without an entry in sequence the time stays.
    seg->getList().clear();
    state.setMode(3);
    EXPECT_FLOAT_EQ(GADfindSegmentTime(6.5f, 0), 6.5f);
    EXPECT_FLOAT_EQ(GADfindSegmentTime(6.5f, 1), 6.5f);
    // A mode outside those handled gives 0 and not the time passed in.
    state.setMode(7);
    EXPECT_FLOAT_EQ(GADfindSegmentTime(6.5f, 1), 0.0f);
}

TEST_F(GAD_TransportTest, FrameRangeFollowsTheMode)
{
    GAD_TransportItem *g = open();
    ASSERT_NE(g, nullptr);
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOP_Segment *a = entry("a", 2, 2, 1);
    // Starts before the first entry but ends before it too. This tells the sequence's end, the out
    // time of the last entry in list order (2 s, frame 61), from the largest out time (4 s, frame
    // 121).
    entry("b", 1, 1, 1);
    // Not in sequence: if it counted, the range in mode 3 would end at 7 s, frame 211.
    entry("c", 6, 1, 0);
    struct Case
    {
        int mode;
        CHOP_Segment *current;
        // A time t is frame t * 30 + 1, so 2 s is frame 61 and 4 s is frame 121.
        int start, end;
    } cases[] = {
        {0, a, 1, 601},  // the global range 0 .. 20 s
        {1, a, 61, 121}, // 2 .. 4 s
        {2, a, 61, 121},
        {1, nullptr, 1, 601},
        {3, nullptr, 31, 61}, // smallest in 1 s, the last entry's out 2 s
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.mode);
        state.setMode(c.mode);
        state.setSegment(c.current);
        // Neither -1 is an expected frame, so a result left unwritten fails the checks.
        int s = -1, e = -1;
        GADgetSegmentFrameRange(&s, &e);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.end);
    }
}

} // namespace
