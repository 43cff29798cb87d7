// Playback transport, headless: a private queue, a private channel
// manager and an injected clock. Loop modes at the range ends, real-time
// frames independent of the queue's pace, what typing and dragging a frame
// write, minimising, the bar jump, key jumps without a key source, the
// step buttons at the range ends, and a chain that the queue refuses or
// that step mode paces with a timer.
#include "si/SI_Install.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_Playback.h"
#include "si/SI_Slider.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Range.h"
#include "ui/UI_Slider.h"
#include "ui/UI_SliderField.h"

#include "ch/CH_Manager.h"
#include "input/UT_MidiBeatState.h"
#include "input/UT_MinimizeNotifier.h"
#include "input/UT_PlayState.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <memory>
#include <vector>

namespace {

struct FakeClock {
    int ms = 0;
    static int read(void *data) { return static_cast<FakeClock *>(data)->ms; }
};

// Records what the transport tells a music back-end.
class RecordingBackEnd : public AU_Player {
public:
    void update(float seconds, int how) override
    {
        times.push_back(seconds);
        modes.push_back(how);
    }
    void setState(int d) override { directions.push_back(d); }
    std::vector<float> times;
    std::vector<int> modes;
    std::vector<int> directions;
};

// A song device that writes down each command of a song player.
class SongLog : public AU_SongDevice {
public:
    int open(const char *) override { return 1; }
    void close() override {}
    void pause() override { log.push_back("pause"); }
    int playFrom(long ms) override
    {
        log.push_back("play " + std::to_string(ms));
        return 1;
    }
    float lengthMs() override { return 60000; }
    std::vector<std::string> log;
};

// Counts the announcements of a value that reach another listener.
class TimeListener : public UI_Object {
public:
    void heard(UI_Event *e)
    {
        count++;
        lastData = e->data;
    }
    int count = 0;
    int lastData = -1;
};

class SI_PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SIresetState();
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        myChannels.reset(new CH_Manager(0));
        configure(25.0f, 10, 1, 10);
        myTime.reset(new UI_Value(0.0f));
        myTransport.reset(new SI_Playback(myTime.get(), myChannels.get()));
        myTransport->getPlayers().add(&myMusic);
        myTransport->init(nullptr, nullptr);
        myTime->addInterest(&myListener,
                            static_cast<UI_EventMethod>(&TimeListener::heard));
        pump();
    }
    void TearDown() override
    {
        myTime->removeInterest(&myListener);
        myTransport.reset();
        UTgetMinimizeNotifier()->setState(0);
        SIresetState();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }

    void configure(float fps, int frames, float s, float e)
    {
        myChannels->setFrameCount(frames);
        myChannels->setFramesPerSecondKeepFrames(fps);
        myChannels->setPlaybackRange(s, e);
    }
    // Every queued record delivered (a few passes).
    void pump(int passes = 6)
    {
        for (int i = 0; i < passes; i++)
            myQueue.deliverPass();
    }
    // One frame of the chain: the clock moves, then the three passes.
    void frame(int ms)
    {
        myClock.ms += ms;
        myQueue.deliverPass();
        myQueue.deliverPass();
        myQueue.deliverPass();
    }
    UI_Value *value(const char *name)
    {
        UI_Value *v = myTransport->getValueSymbol(name);
        EXPECT_NE(v, nullptr) << name;
        return v;
    }
    void set(const char *name, int v)
    {
        value(name)->setValue(v);
        value(name)->changed(nullptr);
        pump();
    }
    void set(const char *name, float v)
    {
        value(name)->setValue(v);
        value(name)->changed(nullptr);
        pump();
    }
    float current() const { return myTransport->getCurrentFrame(); }
    // From frame 1, Ctrl+Right: one bar on at the tempo given.
    void barFromFirstFrame(float bpm)
    {
        UTgetMidiBeatState()->setBeatsPerMinute(bpm);
        myTransport->setFrame(1, 1);
        pump();
        UI_Event key;
        key.state.value = SI_KEY_RIGHT;
        key.state.modifiers = SI_MOD_CTRL;
        myTransport->handleArrowKey(&key);
        pump();
    }

    UI_Queue myQueue{1024};
    std::unique_ptr<CH_Manager> myChannels;
    std::unique_ptr<UI_Value> myTime;
    std::unique_ptr<SI_Playback> myTransport;
    RecordingBackEnd myMusic;
    TimeListener myListener;
    FakeClock myClock;
};

TEST_F(SI_PlaybackTest, SynchronisesFromTheChannelManager)
{
    float lim[2], sub[2];
    value("frameLimits")->getValues(lim, 2);
    value("subRange")->getValues(sub, 2);
    EXPECT_FLOAT_EQ(lim[0], 1);
    EXPECT_FLOAT_EQ(lim[1], 10);
    EXPECT_FLOAT_EQ(sub[0], 1);
    EXPECT_FLOAT_EQ(sub[1], 10);
    EXPECT_FLOAT_EQ(value("frameRate")->getFloat(), 25);
    EXPECT_EQ(value("playbackControl")->getInt(), SI_STOP);
    EXPECT_EQ(SI_Playback::getCurrent(), myTransport.get());
    EXPECT_EQ(myTransport->getValueSymbol("nosuch"), nullptr);
}

TEST_F(SI_PlaybackTest, LoopModesAtTheRangeEnds)
{
    struct Case {
        const char *what;
        int mode, hold, direction;
        float from;
        std::vector<float> frames;
        std::vector<int> jumped;
        int stoppedAfter; // index of the frame after which it stops, or -1
    } cases[] = {
        {"loop forward", SI_LOOP, 0, 1, 8, {9, 10, 1, 2}, {0, 0, 1, 0}, -1},
        {"loop backward", SI_LOOP, 0, -1, 3, {2, 1, 10, 9}, {0, 0, 1, 0}, -1},
        {"once forward", SI_PLAY_ONCE, 0, 1, 8, {9, 10, 10, 10}, {0, 0, 1}, 2},
        {"once backward", SI_PLAY_ONCE, 0, -1, 3, {2, 1, 1, 1}, {0, 0, 1}, 2},
        {"bounce", SI_BOUNCE, 0, 1, 8, {9, 10, 10, 9, 8}, {0, 0, 1, 0, 0}, -1},
        {"hold at start", SI_LOOP, 1, -1, 3, {2, 1, 1, 1}, {0, 0, 1}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        myTransport->setClockSource(FakeClock::read, &myClock);
        SI_Playback::setLoopMode(c.mode);
        pump();
        myTransport->adjustHoldAtStart(c.hold);
        myTransport->setFrame(c.from, 2);
        myMusic.times.clear();
        myMusic.modes.clear();
        myTransport->play(c.direction);
        pump(3); // the first advance only records the moved time
        ASSERT_EQ(myTransport->getDirection(), c.direction);
        for (size_t i = 0; i < c.frames.size(); i++) {
            frame(40); // one frame at 25 fps
            EXPECT_FLOAT_EQ(current(), c.frames[i]) << "frame " << i;
            EXPECT_FLOAT_EQ(myTime->getFloat(), (c.frames[i] - 1) / 25.0f);
            EXPECT_FLOAT_EQ(myChannels->getEvaluateTime(),
                            (c.frames[i] - 1) / 25.0f);
            EXPECT_FLOAT_EQ(UTgetPlayState()->getLastFrame(), c.frames[i]);
            if (c.stoppedAfter >= 0 && int(i) >= c.stoppedAfter) {
                EXPECT_EQ(myTransport->getDirection(), 0);
                EXPECT_EQ(value("playbackControl")->getInt(), SI_STOP);
                EXPECT_EQ(UTgetPlayState()->getState(), SI_STATE_STOPPED);
            }
        }
        // Jumps reach the back-ends only on the frame after an end.
        std::vector<int> jumps(myMusic.modes.begin() + 1, myMusic.modes.end());
        jumps.resize(c.jumped.size());
        EXPECT_EQ(jumps, c.jumped);
        if (c.mode == SI_BOUNCE) {
            // The command shown stays forward while the direction turned;
            // loop mode 0 restores the direction shown.
            EXPECT_EQ(myTransport->getDirection(), -1);
            EXPECT_EQ(value("playbackControl")->getInt(), SI_PLAY_FORWARD);
            SI_Playback::setLoopMode(SI_LOOP);
            pump();
            EXPECT_EQ(myTransport->getDirection(), 1);
        }
        myTransport->stop();
        myTransport->adjustHoldAtStart(-c.hold);
        pump();
    }
}

TEST_F(SI_PlaybackTest, FrameBelowTheRangeIsNotPulledIn)
{
    myChannels->setPlaybackRange(5, 10);
    myTransport->syncFromChannelManager();
    pump();
    myTransport->setClockSource(FakeClock::read, &myClock);
    myTransport->setFrame(0, 2);
    myTransport->play(1);
    pump(3);
    std::vector<float> got;
    for (int i = 0; i < 6; i++) {
        frame(40);
        got.push_back(current());
    }
    EXPECT_EQ(got, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST_F(SI_PlaybackTest, TheThumbTurnsYellowOutsideThePlaybackRange)
{
    struct Case {
        const char *what;
        float start, end, frame;
        bool inside;
    } cases[] = {
        {"inside", 1, 10, 5, true},
        {"on the first frame", 5, 10, 5, true},
        {"below the range", 5, 10, 3, false},
        {"above the range", 1, 4, 7, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        myChannels->setPlaybackRange(c.start, c.end);
        myTransport->syncFromChannelManager();
        pump();
        // The frame typed in.
        UI_Value *frame = myTransport->getValueSymbol("currentFrame");
        ASSERT_NE(frame, nullptr);
        frame->setValue(c.frame);
        frame->changed(nullptr, 1);
        pump();
        UI_Look *thumb = myTransport->getThumbLook();
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(SIisSharedLook(thumb), c.inside);
        if (c.inside) {
            EXPECT_EQ(thumb, SIgetLook(5, nullptr));
        } else {
            float r = 0, g = 0, b = 0;
            thumb->getBackground().getRGB(&r, &g, &b);
            EXPECT_EQ(r, 1.0f);
            EXPECT_EQ(g, 1.0f);
            EXPECT_EQ(b, 0.0f);
            EXPECT_EQ(thumb->getBorderStyle(), 3);
        }
    }
}

TEST_F(SI_PlaybackTest, RealTimeFollowsTheClockWhateverThePace)
{
    configure(30.0f, 1000, 1, 1000);
    myTransport->syncFromChannelManager();
    set("realTimeFactor", 2.0f);
    EXPECT_FLOAT_EQ(myChannels->getRealTimeFactor(), 2.0f);
    for (int slices : {1, 4, 10}) {
        SCOPED_TRACE(slices);
        myTransport->setClockSource(FakeClock::read, &myClock);
        myTransport->setFrame(100, 2);
        myTransport->play(1);
        pump(3);
        for (int i = 0; i < slices; i++)
            frame(1000 / slices);
        // Extra passes with a still clock add nothing.
        pump(9);
        EXPECT_FLOAT_EQ(current(), 160);
        EXPECT_FLOAT_EQ(myTime->getFloat(), 159 / 30.0f);
        EXPECT_FLOAT_EQ(UTgetPlayState()->getLastFrame(), 160);
        myTransport->stop();
        pump();
    }
    // A factor below the least allowed is corrected.
    set("realTimeFactor", 0.0f);
    EXPECT_FLOAT_EQ(value("realTimeFactor")->getFloat(), 0.001f);
    set("frameRate", 0.0f);
    EXPECT_FLOAT_EQ(value("frameRate")->getFloat(), 0.1f);
}

TEST_F(SI_PlaybackTest, TypingAndDraggingTheFrame)
{
    myTransport->setFrame(4, 1);
    pump();
    const int before = myListener.count;
    struct Case {
        float frame;
        int data;
        bool writes;
    } cases[] = {
        {4, SI_DATA_TYPED, true},  // typed: written even when unchanged
        {4, SI_DATA_DRAG, false},  // dragged onto the same time: nothing
        {6, SI_DATA_DRAG, true},   // dragged to a new time
        {6, SI_DATA_PRESS, true},
    };
    int expected = before;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << " data " << c.data);
        value("currentFrame")->setValue(c.frame);
        value("currentFrame")->changed(nullptr, c.data);
        pump();
        expected += c.writes ? 1 : 0;
        EXPECT_EQ(myListener.count, expected);
        EXPECT_FLOAT_EQ(myTime->getFloat(), (c.frame - 1) / 25.0f);
        EXPECT_FLOAT_EQ(myChannels->getEvaluateTime(), (c.frame - 1) / 25.0f);
        if (c.writes) {
            EXPECT_EQ(myListener.lastData, c.data);
        }
    }
    // While dragging no frames advance.
    myTransport->setClockSource(FakeClock::read, &myClock);
    myTransport->play(1);
    value("currentFrame")->setValue(7.0f);
    value("currentFrame")->changed(nullptr, SI_DATA_DRAG);
    pump();
    EXPECT_TRUE(myTransport->isScrubbing());
    frame(40);
    frame(40);
    EXPECT_FLOAT_EQ(current(), 7);
    EXPECT_EQ(myTransport->getDirection(), 1);
}

TEST_F(SI_PlaybackTest, TimeMovedBySomebodyElseWins)
{
    myTransport->setClockSource(FakeClock::read, &myClock);
    myTransport->setFrame(2, 2);
    myTransport->play(1);
    pump(3);
    frame(40);
    EXPECT_FLOAT_EQ(current(), 3);
    myTime->setValue(6 / 25.0f); // frame 7
    myTime->changed(nullptr);
    frame(0);
    EXPECT_FLOAT_EQ(current(), 7);
    frame(40);
    EXPECT_FLOAT_EQ(current(), 8);
}

TEST_F(SI_PlaybackTest, MinimisingStopsAndRestoringResumes)
{
    UT_MinimizeNotifier *n = UTgetMinimizeNotifier();
    n->setState(1);
    n->setState(0);
    pump();
    EXPECT_EQ(myTransport->getDirection(), 0);

    myTransport->setClockSource(FakeClock::read, &myClock);
    myTransport->setFrame(5, 2);
    myTransport->play(-1);
    pump(3);
    n->setState(1);
    EXPECT_EQ(myTransport->getDirection(), 0);
    EXPECT_EQ(UTgetPlayState()->getState(), SI_STATE_STOPPED);
    pump();
    n->setState(0);
    EXPECT_EQ(myTransport->getDirection(), -1);
    EXPECT_EQ(value("playbackControl")->getInt(), SI_PLAY_BACKWARD);
    frame(40);
    EXPECT_LT(current(), 5);
}

TEST_F(SI_PlaybackTest, ArrowKeys)
{
    configure(30.0f, 300, 1, 300);
    myTransport->syncFromChannelManager();
    pump();
    barFromFirstFrame(120);
    UI_Event key;
    key.state.modifiers = SI_MOD_CTRL;
    // Two seconds of bar at 30 fps: sixty frames on. The bar's length is
    // counted in frames; taking the bar's frame number as the count would
    // land one frame past the bar.
    EXPECT_FLOAT_EQ(current(), 61);
    EXPECT_FLOAT_EQ(myTime->getFloat(), 2.0f);
    key.state.value = SI_KEY_LEFT;
    myTransport->handleArrowKey(&key);
    pump();
    EXPECT_FLOAT_EQ(current(), 1);

    struct Case {
        int key;
        unsigned mods;
        float from, want;
    } cases[] = {
        {SI_KEY_RIGHT, 0, 10, 11},            // step
        {SI_KEY_LEFT, 0, 10, 9},
        {SI_KEY_LEFT, 0, 1, 300},             // loop mode wraps a step
        {SI_KEY_RIGHT, SI_MOD_ALT, 10, 300},  // to the range end
        {SI_KEY_LEFT, SI_MOD_ALT, 10, 1},
        {SI_KEY_UP, SI_MOD_CTRL, 10, 1},      // previous key: range start
        {SI_KEY_DOWN, SI_MOD_CTRL, 10, 1},
        {SI_KEY_LEFT | 0x200, 0, 10, 9},      // bits above the code ignored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " mods " << c.mods);
        myTransport->setFrame(c.from, 1);
        pump();
        key.state.value = c.key;
        key.state.modifiers = uint16_t(c.mods);
        myTransport->handleArrowKey(&key);
        pump();
        EXPECT_FLOAT_EQ(current(), c.want);
        EXPECT_EQ(myTransport->getDirection(), 0);
    }
    // Up plays forward, Up again stops.
    key.state.modifiers = 0;
    key.state.value = SI_KEY_UP;
    myTransport->handleArrowKey(&key);
    EXPECT_EQ(myTransport->getDirection(), 1);
    pump();
    myTransport->handleArrowKey(&key);
    EXPECT_EQ(myTransport->getDirection(), 0);
}

// A bar at 70 bpm and 30 fps is 240 / 70 * 30 = 102.857142... frames, to
// five significant digits 102.86 (by hand). It is not rounded to a whole
// number of frames: with fractional frames Ctrl+Right moves by 102.86, and
// with whole frames the current-frame handler takes the floor of the
// frame reached.
TEST_F(SI_PlaybackTest, BarJumpKeepsAFractionalBar)
{
    configure(30.0f, 1000, 1, 1000);
    myTransport->syncFromChannelManager();
    pump();
    const struct {
        int integerFrames;
        float want;
    } cases[] = {{0, 103.86f}, {1, 103.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.integerFrames);
        set("integerFrames", c.integerFrames);
        barFromFirstFrame(70);
        EXPECT_NEAR(current(), c.want, 1e-3f);
    }
    UTgetMidiBeatState()->setBeatsPerMinute(120);
}

TEST_F(SI_PlaybackTest, KeyJumpsWithoutAKeySource)
{
    struct Case {
        int direction;
        float from, want;
        int hold;
    } cases[] = {
        {1, 4, 10, 0},  // next key: the end of the range
        {1, 10, 1, 0},  // on the end: wraps to the start
        {-1, 4, 1, 0},  // previous key: the start
        {-1, 1, 10, 0}, // on the start: wraps to the end
        {-1, 1, 1, 1},  // unless held at the start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " from " << c.from);
        myTransport->adjustHoldAtStart(c.hold);
        myTransport->setFrame(c.from, 1);
        pump();
        set("playbackControl",
            c.direction > 0 ? int(SI_NEXT_KEY) : int(SI_PREVIOUS_KEY));
        EXPECT_FLOAT_EQ(current(), c.want);
        myTransport->adjustHoldAtStart(-c.hold);
    }
    // Reset rewinds to the first frame.
    myTransport->setFrame(6, 1);
    set("playbackControl", int(SI_RESET));
    EXPECT_FLOAT_EQ(current(), 1);
    EXPECT_EQ(UTgetPlayState()->getState(), SI_STATE_REWOUND);
    // Popping shows the held start while stopped on it.
    myTransport->adjustHoldAtStart(1);
    EXPECT_EQ(value("popControl")->getInt(), 1);
    myTransport->adjustHoldAtStart(-5);
    EXPECT_EQ(myTransport->getHoldAtStart(), 0);
    EXPECT_EQ(value("popControl")->getInt(), 0);
}

// The step buttons (playbackControl 3 and 4) stop and step once, by the
// frame step, in the range 1 to 10 at 25 fps. Worked by hand from the step
// rules: past an end loop mode wraps to the other end, play-once and
// bounce stay on the end; hold-at-start turns a backward loop step into a
// play-once step; every step counts one frame of elapsed play whatever
// its size, and the back-ends hear a jump exactly when an end was passed.
TEST_F(SI_PlaybackTest, StepButtonsAtTheRangeEnds)
{
    struct Case {
        const char *what;
        int mode, hold, control;
        float step, from, want;
        int jumped;
    } cases[] = {
        {"inside", SI_LOOP, 0, SI_STEP_FORWARD, 1, 4, 5, 0},
        {"loop past the end", SI_LOOP, 0, SI_STEP_FORWARD, 1, 10, 1, 1},
        {"loop past the start", SI_LOOP, 0, SI_STEP_BACK, 1, 1, 10, 1},
        {"once past the start", SI_PLAY_ONCE, 0, SI_STEP_BACK, 1, 1, 1, 1},
        {"once past the end", SI_PLAY_ONCE, 0, SI_STEP_FORWARD, 1, 10, 10, 1},
        {"bounce past the end", SI_BOUNCE, 0, SI_STEP_FORWARD, 1, 10, 10, 1},
        {"bounce past the start", SI_BOUNCE, 0, SI_STEP_BACK, 1, 1, 1, 1},
        {"hold at start stays", SI_LOOP, 1, SI_STEP_BACK, 1, 1, 1, 1},
        {"hold at start still wraps forward", SI_LOOP, 1, SI_STEP_FORWARD, 1, 10, 1, 1},
        {"a step of three", SI_LOOP, 0, SI_STEP_FORWARD, 3, 4, 7, 0},
        {"a step of three past the end", SI_LOOP, 0, SI_STEP_FORWARD, 3, 9, 1, 1},
        {"a step of three back", SI_LOOP, 0, SI_STEP_BACK, 3, 7, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SI_Playback::setLoopMode(c.mode);
        set("frameStep", c.step);
        myTransport->adjustHoldAtStart(c.hold);
        myTransport->setFrame(c.from, 1);
        pump();
        myMusic.times.clear();
        myMusic.modes.clear();
        const float elapsed = UTgetPlayState()->getStepTotal();
        set("playbackControl", c.control);
        EXPECT_FLOAT_EQ(current(), c.want);
        EXPECT_FLOAT_EQ(myTime->getFloat(), (c.want - 1) / 25.0f);
        EXPECT_FLOAT_EQ(myChannels->getEvaluateTime(), (c.want - 1) / 25.0f);
        EXPECT_FLOAT_EQ(UTgetPlayState()->getStepTotal() - elapsed,
                        c.control == SI_STEP_FORWARD ? 1.0f : -1.0f);
        ASSERT_FALSE(myMusic.modes.empty());
        EXPECT_EQ(myMusic.modes.back(), c.jumped);
        EXPECT_FLOAT_EQ(myMusic.times.back(), (c.want - 1) / 25.0f);
        EXPECT_EQ(myTransport->getDirection(), 0);
        EXPECT_EQ(value("playbackControl")->getInt(), SI_STOP);
        // Stopped on the first frame with hold-at-start: the disabled
        // step-back and play-backward buttons show.
        EXPECT_EQ(value("popControl")->getInt(), c.hold && c.want == 1 ? 1 : 0);
        myTransport->adjustHoldAtStart(-c.hold);
    }
    set("frameStep", 1.0f);
}

// A playback range typed backwards (start 10 above end 5) is kept as typed,
// and a frame is tried against the start first and then against the end
// with the frame that gives. Worked by hand from frame 7:
// - a step forward in play-once mode: 8 is below the start, clamped to 10;
//   10 is above the end, clamped to 5, and the transport stops;
// - playing forward in loop mode: 7 is below the start but moving forward
//   it stays; it is above the end, so it wraps to the start, 10; the next
//   frame, 11, is above the end again and wraps to 10.
TEST_F(SI_PlaybackTest, ARangeTypedBackwardsMeetsBothEnds)
{
    const float backwards[2] = {10, 5};
    value("subRange")->setValues(backwards, 2);
    value("subRange")->changed(nullptr);
    pump();
    SI_Playback::setLoopMode(SI_PLAY_ONCE);
    pump();
    myTransport->setFrame(7, 1);
    pump();
    set("playbackControl", SI_STEP_FORWARD);
    EXPECT_FLOAT_EQ(current(), 5);
    EXPECT_EQ(myTransport->getDirection(), 0);

    SI_Playback::setLoopMode(SI_LOOP);
    pump();
    myTransport->setClockSource(FakeClock::read, &myClock);
    myTransport->setFrame(7, 2);
    myMusic.modes.clear();
    myTransport->play(1);
    pump(3);
    EXPECT_FLOAT_EQ(current(), 10);
    ASSERT_FALSE(myMusic.modes.empty());
    EXPECT_EQ(myMusic.modes.back(), 1);
    frame(40);
    EXPECT_FLOAT_EQ(current(), 10);
    EXPECT_EQ(myTransport->getDirection(), 1);
    myTransport->stop();
    pump();
}

TEST_F(SI_PlaybackTest, SetControlDrivesThePlayState)
{
    myTransport->setClockSource(FakeClock::read, &myClock);
    struct Case {
        int control, direction, state;
    } cases[] = {
        {SI_PLAY_FORWARD, 1, SI_STATE_FORWARD},
        {SI_PLAY_BACKWARD, -1, SI_STATE_BACKWARD},
        {SI_STOP, 0, SI_STATE_STOPPED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        myTransport->setControl(c.control);
        pump(1);
        EXPECT_EQ(myTransport->getDirection(), c.direction);
        EXPECT_EQ(UTgetPlayState()->getState(), c.state);
        EXPECT_EQ(value("playbackControl")->getInt(), c.control);
    }
}

TEST_F(SI_PlaybackTest, RefusedChainAndStepPacing)
{
    // No queue to post to and no timers: the transport says so and stops
    // instead of showing play with no frames coming.
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
    testing::internal::CaptureStderr();
    myTransport->play(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("refused"), std::string::npos);
    EXPECT_EQ(myTransport->getDirection(), 0);
    EXPECT_EQ(myTransport->getRefusedSends(), 1);

    // With a manager the chain waits on a timer and goes on.
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config").c_str());
    UI_Manager manager(nullptr, nullptr);
    UTunsetEnv("KELVO_PATH");
    UI_Object::setGlobals(&manager, nullptr, nullptr);
    myTransport->init(&manager);
    myTransport->play(1);
    EXPECT_EQ(myTransport->getDirection(), 1);
    EXPECT_EQ(manager.getTimerCount(), 1);
    myTransport->stop();
    EXPECT_EQ(manager.getTimerCount(), 0);

    // Step mode: after a frame the chain waits one frame period on a timer
    // rather than spinning through the queue (posting the next link at once,
    // a 30-frame synth would play hundreds of frames a second on an idle
    // queue and keep the processor busy).
    UI_Object::setGlobals(&manager, &myQueue, nullptr);
    myTransport->setFrame(2, 1);
    myTransport->play(1);
    pump(3);
    pump(3);
    EXPECT_EQ(myQueue.getUnread(), 0);
    EXPECT_EQ(manager.getTimerCount(), 1);
    myTransport->stop();
    myTransport->init(nullptr);
    UI_Object::setGlobals(nullptr, &myQueue, nullptr);
}


// Real-time mode with a manager: after a frame the chain waits on a timer
// until the wall clock reaches the next frame (it used to go round the
// queue again at once, about a million times a second). The wait at 30
// frames a second: the rest of the frame in the direction of play at the
// factor's speed, at most one frame period; without whole frames one
// period. A clock source of the caller's keeps its own pace, and the chain
// follows it through the queue.
TEST_F(SI_PlaybackTest, RealTimeWaitsForTheNextFrame)
{
    configure(30.0f, 1000, 1, 1000);
    myTransport->syncFromChannelManager();
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config").c_str());
    UI_Manager manager(nullptr, nullptr);
    UTunsetEnv("KELVO_PATH");
    UI_Object::setGlobals(&manager, &myQueue, nullptr);
    myTransport->init(&manager);
    const struct {
        const char *what;
        int direction;
        float factor;
        int integerFrames;
        int afterMs;
        int wantMs;
    } rows[] = {
        {"on a frame", 1, 1.0f, 1, 0, 34},
        {"a third into a frame", 1, 1.0f, 1, 10, 24},
        {"twice as fast", 1, 2.0f, 1, 10, 7},
        {"half as fast: one period at most", 1, 0.5f, 1, 0, 34},
        {"backward", -1, 1.0f, 1, 10, 24},
        {"fractional frames: one period", 1, 1.0f, 0, 10, 34},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        set("realTimeFactor", r.factor);
        set("integerFrames", r.integerFrames);
        myTransport->setClockSource(FakeClock::read, &myClock);
        myTransport->setFrame(500, 2);
        myTransport->play(r.direction);
        myClock.ms += r.afterMs;
        EXPECT_EQ(myTransport->realTimeWaitMs(), r.wantMs);
        myTransport->stop();
        pump();
    }
    set("realTimeFactor", 1.0f);
    set("integerFrames", 1);

    // On the wall clock frames go on from a timer, not through the queue.
    myTransport->setClockSource(nullptr, nullptr);
    set("realTimeFlag", 1);
    myTransport->play(1);
    pump(3);
    pump(3);
    EXPECT_EQ(myQueue.getUnread(), 0);
    EXPECT_EQ(manager.getTimerCount(), 1);
    myTransport->stop();
    EXPECT_EQ(manager.getTimerCount(), 0);
    // With a clock source the chain is queued as before.
    myTransport->setClockSource(FakeClock::read, &myClock);
    myTransport->play(1);
    pump(3);
    EXPECT_GT(myQueue.getUnread(), 0);
    EXPECT_EQ(manager.getTimerCount(), 0);
    myTransport->stop();
    pump();
    set("realTimeFlag", 0);
    myTransport->init(nullptr);
    UI_Object::setGlobals(nullptr, &myQueue, nullptr);
}


TEST_F(SI_PlaybackTest, SongPlayerSeeksOnlyAfterTheWrap)
{
    SongLog dev;
    AU_SongPlayer song(&dev);
    song.setActive(1);
    song.load("song.wav");
    myTransport->getPlayers().add(&song);
    myTransport->setClockSource(FakeClock::read, &myClock);
    SI_Playback::setLoopMode(SI_LOOP);
    pump();
    myTransport->setFrame(8, 2);
    myTransport->play(1);
    pump(3);
    dev.log.clear();
    for (int i = 0; i < 4; i++) // frames 9, 10, 1, 2
        frame(40);
    EXPECT_FLOAT_EQ(current(), 2);
    // Playing on needs no seek; the wrap to frame 1 seeks once, to 0 s.
    EXPECT_EQ(dev.log, (std::vector<std::string>{"play 0"}));
    dev.log.clear();
    myTransport->stop();
    EXPECT_EQ(dev.log, (std::vector<std::string>{"pause"}));
    myTransport->getPlayers().remove(&song);
    // The transport's own song player is in its list, inactive.
    ASSERT_NE(myTransport->getSongPlayer(), nullptr);
    EXPECT_EQ(myTransport->getSongPlayer()->isActive(), 0);
}

// The transport with its shipped dialog, read from the source tree.
class SI_PlaybackDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        SIresetState();
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config").c_str());
        testing::internal::CaptureStderr();
        myManager.reset(new UI_Manager(&myQueue, nullptr));
        testing::internal::GetCapturedStderr();
        UTunsetEnv("KELVO_PATH");
        UI_Object::setGlobals(myManager.get(), &myQueue, nullptr);
        SIinstall();
        myChannels.setFrameCount(10);
        myChannels.setFramesPerSecondKeepFrames(25);
        myChannels.setPlaybackRange(1, 10);
        myTransport.reset(new SI_Playback(&myTime, &myChannels));
        // The dialog comes from the source tree's data folder.
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        testing::internal::CaptureStderr();
        myTransport->init(myManager.get());
        myInitErrors = testing::internal::GetCapturedStderr();
        UTunsetEnv("KELVO_PATH");
    }
    void TearDown() override
    {
        myTransport.reset();
        SIresetState();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    void pump()
    {
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
    }
    UI_Feel *gadget(const char *name)
    {
        return dynamic_cast<UI_Feel *>(myTransport->getObjectSymbol(name));
    }

    UI_Queue myQueue{1024};
    std::unique_ptr<UI_Manager> myManager;
    CH_Manager myChannels{0};
    UI_Value myTime{0.0f};
    std::unique_ptr<SI_Playback> myTransport;
    std::string myInitErrors;
};

TEST_F(SI_PlaybackDialog, BarMenuAndGlobalsBindTheTransportsValues)
{
    const std::string &err = myInitErrors;
    EXPECT_EQ(err.find("Couldn't open"), std::string::npos) << err;
    // Gadgets whose classes come later only warn that they are plain.
    for (const char *bad : {"Syntax error", "not defined", "stepped on"})
        EXPECT_EQ(err.find(bad), std::string::npos) << err;
    SI_Playback &transport = *myTransport;
    ASSERT_NE(transport.getPlaybackGadget(), nullptr);
    const struct {
        const char *gadget, *value;
    } bound[] = {{"frameField", "currentFrame"},
                 {"frameSlider", "currentFrame"},
                 {"stepField", "frameStep"},
                 {"reset", "playbackControl"}};
    for (const auto &b : bound) {
        SCOPED_TRACE(b.gadget);
        UI_Feel *f = dynamic_cast<UI_Feel *>(
            transport.getObjectSymbol(b.gadget));
        ASSERT_NE(f, nullptr);
        // A labelled slider hands its value on to its field.
        UI_Value *shown = f->getValue();
        if (auto *s = dynamic_cast<SI_Slider *>(f))
            shown = s->getField()->getValue();
        EXPECT_EQ(shown, transport.getValueSymbol(b.value));
    }
    for (const char *name : {"rangeStartField", "rangeEndField",
                             "rangeSlider"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(transport.getObjectSymbol(name), nullptr);
    }

    // The reset button's colour, and back to the standard background.
    UI_Feel *reset =
        dynamic_cast<UI_Feel *>(transport.getObjectSymbol("reset"));
    ASSERT_NE(reset->getLook(), nullptr);
    const UT_Color red(UT_Color::RGB, 1, 0, 0);
    transport.setResetColor(1, &red);
    EXPECT_EQ(reset->getLook()->getBackground(), red);
    transport.setResetColor(0, &red);
    EXPECT_EQ(reset->getLook()->getBackground(),
              UI_Looks::getColor("BackgroundColor"));

    // The step-channel gadgets take input only for step type 4.
    UI_Feel field;
    field.setValue(transport.getValueSymbol("stepchannels"));
    for (int type : {4, 1, 4}) {
        SI_Playback::setStepType(type);
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
        EXPECT_EQ(field.isEnabled() != 0, type == 4) << type;
    }
    field.setValue(nullptr);
}

// The bar's gadgets follow the transport: the frame slider's thumb turns
// yellow on a frame outside the playback range, the frame, range and step
// fields take whole numbers exactly while integerFrames is on, and the
// range slider shows a playback range reaching past the global range
// without clamping it.
TEST_F(SI_PlaybackDialog, GadgetsFollowTheFrameRangeAndFrameKind)
{
    auto *slider = dynamic_cast<UI_Slider *>(gadget("frameSlider"));
    ASSERT_NE(slider, nullptr);
    UI_Value *frame = myTransport->getValueSymbol("currentFrame");
    for (float f : {5.0f, 14.0f, 3.0f}) {
        SCOPED_TRACE(f);
        frame->setValue(f);
        frame->changed(nullptr, 1);
        pump();
        const bool inside = f <= 10.0f;
        EXPECT_EQ(slider->thumbLook, myTransport->getThumbLook());
        EXPECT_EQ(slider->thumbLook == SIgetLook(5, nullptr), inside);
        ASSERT_NE(slider->thumbLook, nullptr);
        float r = 0, g = 0, b = 0;
        slider->thumbLook->getBackground().getRGB(&r, &g, &b);
        EXPECT_EQ(r == 1.0f && g == 1.0f && b == 0.0f, !inside);
    }

    for (int whole : {0, 1, 0}) {
        SCOPED_TRACE(whole);
        UI_Value *v = myTransport->getValueSymbol("integerFrames");
        v->setValue(whole);
        v->changed(nullptr);
        pump();
        for (const char *name :
             {"frameField", "rangeStartField", "stepField", "rangeEndField"}) {
            SCOPED_TRACE(name);
            UI_Feel *g = gadget(name);
            UI_InputField *field = dynamic_cast<UI_InputField *>(g);
            if (auto *s = dynamic_cast<SI_Slider *>(g))
                field = s->getField();
            else if (auto *l = dynamic_cast<UI_LabelledField *>(g))
                field = l->getField();
            else if (auto *sf = dynamic_cast<UI_SliderField *>(g))
                field = sf->getField();
            else if (auto *in = dynamic_cast<SI_InputField *>(g))
                field = in->getField();
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->getFieldType(),
                      whole ? UI_INPUT_INTEGER : UI_INPUT_FLOAT);
        }
    }

    ASSERT_NE(dynamic_cast<UI_Range *>(gadget("rangeSlider")), nullptr);
    myChannels.setPlaybackRange(5, 20);
    myTransport->syncFromChannelManager();
    pump();
    float sub[2] = {0, 0};
    myTransport->getValueSymbol("subRange")->getValues(sub, 2);
    EXPECT_EQ(sub[0], 5.0f);
    EXPECT_EQ(sub[1], 20.0f);
}

} // namespace

namespace {

// A key source with one key, given in frames at 25 fps; it writes down
// which of its operations the transport asked.
class OneKeySource : public SI_PlaybackKeySource {
public:
    int hasKeyAtCurrentTime() override { return 0; }
    void commit(int, int) override {}
    float nextKeyTime(int type, const std::vector<CH_Channel *> &) override
    {
        asked.push_back(+1);
        lastType = type;
        return (keyFrame - 1.0f) / 25.0f;
    }
    float previousKeyTime(int type, const std::vector<CH_Channel *> &) override
    {
        asked.push_back(-1);
        lastType = type;
        return (keyFrame - 1.0f) / 25.0f;
    }
    float keyFrame = 0;
    int lastType = -1;
    std::vector<int> asked;
};

} // namespace

// Key jumps with a key source, range 1 to 10 at 25 fps: the key's time is
// taken, then kept inside what a jump in that direction may reach. Each
// answer is worked by hand from the jump rules: a key behind the jump
// counts as no move, a key past the range end goes to the end (or wraps
// when already past it), no move goes to the far end; on the end itself
// the jump wraps without asking the source.
TEST_F(SI_PlaybackTest, KeyJumpsWithAKeySource)
{
    OneKeySource source;
    myTransport->setKeySource(&source);
    SI_Playback::setStepType(3);
    pump();
    struct Case {
        const char *name;
        int direction;
        float from, key;
        int hold;
        float want;
        bool asks;
    } cases[] = {
        {"next key ahead", 1, 4, 7, 0, 7, true},
        {"next key behind: no move, to the end", 1, 4, 2, 0, 10, true},
        {"next key past the end", 1, 4, 15, 0, 10, true},
        {"next from past the end wraps", 1, 12, 14, 0, 1, true},
        {"next on the end wraps unasked", 1, 10, 7, 0, 1, false},
        {"previous key behind", -1, 7, 3, 0, 3, true},
        {"previous key ahead: no move, to the start", -1, 7, 9, 0, 1, true},
        {"previous key before the start", -1, 7, -4, 0, 1, true},
        {"previous from before the start wraps", -1, 0, -3, 0, 10, true},
        {"previous from before the start, held", -1, 0, -3, 1, 1, true},
        {"previous on the start wraps unasked", -1, 1, 3, 0, 10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        myTransport->adjustHoldAtStart(c.hold);
        myTransport->setFrame(c.from, 1);
        pump();
        source.keyFrame = c.key;
        source.asked.clear();
        set("playbackControl",
            c.direction > 0 ? int(SI_NEXT_KEY) : int(SI_PREVIOUS_KEY));
        EXPECT_FLOAT_EQ(current(), c.want);
        if (c.asks) {
            ASSERT_EQ(source.asked.size(), 1u);
            EXPECT_EQ(source.asked[0], c.direction);
            EXPECT_EQ(source.lastType, 3);
        } else {
            EXPECT_TRUE(source.asked.empty());
        }
        myTransport->adjustHoldAtStart(-c.hold);
    }
    myTransport->setKeySource(nullptr);
}
