/*
 * Checks how input records enter and leave the generator thread's ring, with everything called
 * from the test's own thread. Tests queue records directly, through key transitions or by
 * translating a platform event, then drain them and compare order and contents. A drain removes
 * what it returns, so later counts cover only what was queued since.
 */
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Queue.h"
#include "sys/SYS_Display.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The ring alone, without a platform thread.
class RingOnly : public UI_GeneratorThread
{
public:
    void run() override {}
    void runWaiting() override {}
    void press(int key, int down) { keyTransition(key, down); }
};

TEST(UI_GeneratorThreadTest, MotionsCollapseOtherRecordsDoNot)
{
    RingOnly t;
    UI_DeviceState s;
    s.x = 1;
    t.queueEvent(UI_MOTION, s);
    s.x = 2;
    t.queueEvent(UI_MOTION, s);
    EXPECT_EQ(t.getUnread(), 1);
    t.queueEvent(UI_BUTTON, s);
    // The button now lies between the motions, so this one must not merge backwards: x=1 and x=2
    // became one record holding 2, while 3 gets its own.
    s.x = 3;
    t.queueEvent(UI_MOTION, s);
    EXPECT_EQ(t.getUnread(), 3);
    UI_DeviceState out[8];
    ASSERT_EQ(t.drain(out, 8), 3);
    EXPECT_EQ(out[0].kind, UI_MOTION);
    EXPECT_EQ(out[0].x, 2);
    EXPECT_EQ(out[1].kind, UI_BUTTON);
    EXPECT_EQ(out[2].x, 3);
    EXPECT_EQ(t.hasEvents(), 0);
}

TEST(UI_GeneratorThreadTest, FullRingRefusesTheLastRecord)
{
    RingOnly t;
    UI_DeviceState s;
    // One slot stays unused, so this fills the ring with values 0 to UI_INPUT_RING_SIZE - 2. s
    // keeps the last value for all later calls.
    for (int i = 0; i < UI_INPUT_RING_SIZE - 1; i++)
    {
        s.value = i;
        t.queueEvent(UI_BUTTON, s);
    }
    testing::internal::CaptureStderr();
    t.queueEvent(UI_BUTTON, s);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "NT_GeneratorThread::queueEvent event queue full. Event dropped.\n");
    EXPECT_EQ(t.getUnread(), UI_INPUT_RING_SIZE - 1);
    // Draining in two pieces keeps the order across the wrap.
    std::vector<UI_DeviceState> out(UI_INPUT_RING_SIZE);
    ASSERT_EQ(t.drain(out.data(), 100), 100);
    // Only 100 slots are free again, so 100 of these 150 records fit and the other 50 are refused.
    for (int i = 0; i < 150; i++)
        t.queueEvent(UI_BUTTON, s);
    int n = t.drain(out.data(), UI_INPUT_RING_SIZE);
    EXPECT_EQ(n, UI_INPUT_RING_SIZE - 1 - 100 + 100);
    // Values 0 to 99 left with the first drain, so the oldest remaining record holds 100.
    EXPECT_EQ(out[0].value, 100);
    EXPECT_EQ(out[size_t(n) - 1].value, UI_INPUT_RING_SIZE - 2);
}

TEST(UI_GeneratorThreadTest, KeyUpDownOnlyWithTrackingAndRealChanges)
{
    RingOnly t;
    // This untracked press must not mark the key as down, or the first tracked press would pass
    // for auto-repeat.
    t.press(UI_KEY_A, 1);
    EXPECT_EQ(t.getUnread(), 0);
    t.enableKeyTracking();
    t.press(UI_KEY_A, 1);
    t.press(UI_KEY_A, 1); // auto-repeat: no new record
    t.press(UI_KEY_A, 0);
    UI_DeviceState out[4];
    ASSERT_EQ(t.drain(out, 4), 2);
    EXPECT_EQ(out[0].kind, UI_KEYUPDOWN);
    EXPECT_EQ(out[0].value, 1);
    EXPECT_EQ(out[0].key, UI_KEY_A);
    EXPECT_EQ(out[1].value, 0);
}

// A key press becomes the character it types; Tab is the Tab character
// with or without Shift, although the platform gives Shift+Tab no text.
TEST(UI_GeneratorThreadTest, TabIsTheTabCharacterAlsoWithShift)
{
    const struct
    {
        const char *name;
        int key;
        const char *text;
        unsigned state;
        int kind;
        int value;
        int modifiers;
    } cases[] = {
        {"tab", SYS_KEY_TAB, "\t", 0, UI_KEYBOARD, '\t', 0},
        {"shift tab", SYS_KEY_TAB, "", 1, UI_KEYBOARD, '\t', UI_MOD_SHIFT},
        {"letter", SYS_KEY_CHAR, "q", 0, UI_KEYBOARD, 'q', 0},
        {"home", SYS_KEY_HOME, "", 0, UI_KEYOTHER, UI_KEY_HOME, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        NT_GeneratorThread t;
        SYS_InputEvent e = {};
        e.kind = SYS_EV_KEY_DOWN;
        e.key = c.key;
        // Only character keys carry a letter; Tab and Home must be recognised by their key code.
        e.letter = c.key == SYS_KEY_CHAR ? c.text[0] : 0;
        e.state = c.state;
        e.textLength = int(std::string(c.text).size());
        std::snprintf(e.text, sizeof e.text, "%s", c.text);
        t.translate(&e);
        UI_DeviceState out[4];
        ASSERT_EQ(t.drain(out, 4), 1);
        EXPECT_EQ(out[0].kind, c.kind);
        EXPECT_EQ(out[0].value, c.value);
        // Masking ignores other modifier bits, so only Shift is compared.
        EXPECT_EQ(out[0].modifiers & UI_MOD_SHIFT, c.modifiers);
    }
}

} // namespace
