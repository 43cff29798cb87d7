/*
 * Checks the play state object: it keeps the transport state, last frame, rewound flag and
 * counters, and tells registered callbacks about changes. Each test uses its own object, because
 * the one from UTgetPlayState is shared by the whole process. Counting callbacks show when a
 * change is announced and when it is passed over.
 */
#include "input/UT_InputEvents.h"
#include "input/UT_KeyCodes.h"
#include "input/UT_PlayState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Counter {
    int calls = 0;
};

// The data pointer must be a Counter; it also serves as the key under which the callback is
// registered.
void
count(void *data)
{
    static_cast<Counter *>(data)->calls++;
}

} // namespace

TEST(UT_PlayStateTest, StartsStoppedAtFrameOne)
{
    UT_PlayState *s = UTgetPlayState();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(s, UTgetPlayState());
    UT_PlayState fresh;
    EXPECT_EQ(1, fresh.getState());
    EXPECT_EQ(1.0f, fresh.getLastFrame());
    EXPECT_EQ(0, fresh.getRewound());
    EXPECT_EQ(0, fresh.getStopCount());
}

TEST(UT_PlayStateTest, CallbacksRegisterOncePerData)
{
    UT_PlayState s;
    Counter a, b;
    EXPECT_EQ(0, s.addCallback(&a, count));
    EXPECT_EQ(1, s.addCallback(&b, count));
    // Registering the same data again returns its existing index 0 and adds no entry, so notify
    // below calls it once.
    EXPECT_EQ(0, s.addCallback(&a, count));
    EXPECT_EQ(2, s.getCallbackCount());
    s.notify();
    EXPECT_EQ(1, a.calls);
    EXPECT_EQ(1, b.calls);
    s.removeCallback(&a);
    s.removeCallback(&a);
    s.notify();
    EXPECT_EQ(1, a.calls);
    EXPECT_EQ(2, b.calls);
}

TEST(UT_PlayStateTest, StateChangesNotifyOnlyWhenDifferent)
{
    UT_PlayState s;
    Counter c;
    s.addCallback(&c, count);
    s.setState(UT_PlayState::STOPPED); // already stopped
    EXPECT_EQ(0, c.calls);
    // The stop count rises on every request to stop, even one that changes nothing and notifies
    // nobody.
    EXPECT_EQ(1, s.getStopCount());
    s.setState(UT_PlayState::PLAY_FORWARD);
    EXPECT_EQ(1, c.calls);
    s.setState(UT_PlayState::STOPPED);
    EXPECT_EQ(2, c.calls);
    EXPECT_EQ(2, s.getStopCount());
    s.setState(UT_PlayState::REWOUND);
    EXPECT_EQ(1, s.getRewound());
    s.setState(UT_PlayState::REWOUND);
    // Only the first of the two rewinds notifies: 2 + 1 = 3.
    EXPECT_EQ(3, c.calls);
}

TEST(UT_PlayStateTest, FrameStepsWrapOverTheRange)
{
    struct Case {
        float last, frame;
        bool notifies;
    } cases[] = {
        {5.0f, 5.0f, false},
        {5.0f, 6.0f, true},
        {101.0f, 1.0f, false}, // (1-1) + (100-101) + 1 = 0
        {100.0f, 1.0f, true},
        {50.0f, 49.0f, true},
    };
    for (const Case &c : cases) {
        UT_PlayState s;
        s.setRange(1.0f, 100.0f);
        // Set before the callback is added, so that only the step under test is counted.
        s.setFrame(c.last);
        Counter k;
        s.addCallback(&k, count);
        s.setFrame(c.frame);
        // A step back goes round the range: from 50 to 49 is (49-1) + (100-50) + 1 = 99, not 0, so
        // it notifies.
        EXPECT_EQ(c.notifies ? 1 : 0, k.calls) << c.last << " -> " << c.frame;
        // The frame is stored even when nobody is notified, as in the step from 101 to 1.
        EXPECT_EQ(c.frame, s.getLastFrame());
    }
}

TEST(UT_PlayStateTest, RewoundFlagClearsAwayFromFrameOne)
{
    UT_PlayState s;
    s.setState(UT_PlayState::REWOUND);
    // 1.2 and 0.6 lie within half a frame of frame 1 and keep the flag; 1.6 does not and clears
    // it.
    s.setFrame(1.2f);
    EXPECT_EQ(1, s.getRewound());
    s.setFrame(0.6f);
    EXPECT_EQ(1, s.getRewound());
    s.setFrame(1.6f);
    EXPECT_EQ(0, s.getRewound());

    s.addToStepTotal(2.5f);
    s.addToStepTotal(1.0f);
    EXPECT_EQ(3.5f, s.getStepTotal());
    s.clearStepTotal();
    EXPECT_EQ(0.0f, s.getStepTotal());
}
