// The knob panel operator and the slide-bar base under it: values limited
// by the channel's range with the script after each change, the second
// input driving the values absolutely or relatively, the mouse dragging a
// value while its key is held, and the saved capture section.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "input/UT_KeyCodes.h"
#include "op/OP_Director.h"
#include "panels/chop/CHOP_KnobPanel.h"
#include "panels/GAD_Description.h"
#include "prm/PRM_ParmList.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Queue.h"

namespace {

class CHOP_SlideBarTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
    }
    // A knob bank of n channels over the range lo .. hi, clamped.
    CHOP_KnobPanel *knob(int n, float lo, float hi)
    {
        auto *k = dynamic_cast<CHOP_KnobPanel *>(net->createNode("knob", "knob1"));
        EXPECT_NE(k, nullptr);
        for (int i = 0; i < n; i++) {
            auto d = k->getGadgetList()->newDesc();
            d->name = "k" + std::to_string(i);
            d->range.min = d->range.clampLow = lo;
            d->range.max = d->range.clampHigh = hi;
            d->range.clampLowOn = d->range.clampHighOn = 1;
            k->getGadgetList()->append(std::move(d));
        }
        cook(k);
        return k;
    }
    CHOP_Node *constant(const char *name, float value)
    {
        auto *c = dynamic_cast<CHOP_Node *>(net->createNode("constant", name));
        c->setString(UT_String("chan"), "name0", 0, 0.0f);
        c->setFloat("value0", value, 0, 0.0f);
        return c;
    }
    void cook(CHOP_Node *n, float t = 0)
    {
        OP_Context ctx(t);
        n->getCookedClip(&ctx);
    }

    OP_Network *net = nullptr;
};

} // namespace

TEST_F(CHOP_SlideBarTest, ValuesStayInTheirRangeAndRunTheScript)
{
    CHOP_KnobPanel *k = knob(1, -1, 1);
    std::ostringstream out;
    CMD_Manager *cmd = CMDgetManager();
    std::ostream *old = cmd->setOutputStream(&out);
    k->setString(UT_String("echo knob $V"), "script", 0, 0.0f);
    EXPECT_EQ(k->setChannelValue(0, 0.5f, CHOP_SET_QUIET), 1);
    EXPECT_EQ(k->setChannelValue(0, 3.0f, CHOP_SET_QUIET), 2);
    EXPECT_EQ(k->getChannelValue(0), 1.0f);
    EXPECT_EQ(k->setChannelValue(0, 1.000001f, CHOP_SET_QUIET), 1);
    cmd->setOutputStream(old);
    EXPECT_EQ(out.str(), "knob 0.5\nknob 1\nknob 1\n");

    GAD_Description d;
    ASSERT_EQ(k->getGadgetInfo(&d, 0), 1);
    EXPECT_EQ(d.type, GAD_TYPE_KNOB);
    EXPECT_FLOAT_EQ(d.knob.valueLength, 0.9f);
    EXPECT_FLOAT_EQ(d.knob.notchColor[0], 0.95f);
    EXPECT_EQ(k->interpolatesWhenRecording(), 1);
}

TEST_F(CHOP_SlideBarTest, SecondInputDrivesTheValues)
{
    // Only the second input: the first cook records 0.25; 0.5 then puts
    // the channel at the middle of its range (0 .. 2 -> 1). A constant
    // input sets nothing after that, so a value set by hand stays.
    CHOP_KnobPanel *k = knob(1, 0, 2);
    CHOP_Node *in = constant("in", 0.25f);
    k->setInput(1, in);
    cook(k);
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 0.0f);
    in->setFloat("value0", 0.5f, 0, 0.0f);
    cook(k);
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 1.0f);
    k->setChannelValue(0, 0.75f, CHOP_SET_QUIET);
    cook(k, 1.0f);
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 0.75f);

    // After a resync the next cook only records the input.
    k->resyncToTime(0);
    in->setFloat("value0", 1.0f, 0, 0.0f);
    cook(k);
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 0.75f);

    // Relative following: the value moves by the input's change since the
    // capture (mapped through the range).
    OP_Context ctx(0);
    k->setChannelValue(0, 0.0f, CHOP_SET_QUIET);
    EXPECT_EQ(k->followInput(ctx, 0, 0), 1);
    in->setFloat("value0", 1.25f, 0, 0.0f);
    EXPECT_EQ(k->followInput(ctx, 0, 1), 1);
    // captured 0 + 0.25 = 0.25 as a position of 0 .. 2: 0.5.
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 0.5f);
    EXPECT_EQ(k->followInput(ctx, 0, 2), 0);
}

// With the first input wired, its channel gates the relative following:
// rising above 0 captures the second input and the value, and while it
// stays up the value moves by the second input's change (as a position of
// the range); after it falls the second input no longer moves it.
TEST_F(CHOP_SlideBarTest, FirstInputGatesTheRelativeFollowing)
{
    CHOP_KnobPanel *k = knob(1, 0, 2);
    k->setChannelValue(0, 0.0f, CHOP_SET_QUIET);
    CHOP_Node *gate = constant("gate", 1.0f);
    CHOP_Node *in = constant("in", 0.25f);
    k->setInput(0, gate);
    k->setInput(1, in);
    cook(k);
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 0.0f);
    in->setFloat("value0", 0.5f, 0, 0.0f);
    cook(k);
    // captured 0 + (0.5 - 0.25) = 0.25, a quarter of 0 .. 2.
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 0.5f);
    gate->setFloat("value0", 0.0f, 0, 0.0f);
    cook(k);
    in->setFloat("value0", 1.0f, 0, 0.0f);
    cook(k);
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 0.5f);
}

TEST_F(CHOP_SlideBarTest, HeldKeyAndMouseDragTheValue)
{
    // Key set "1": channels 0 and 1 have the keys 1 and 2. Holding 1 and
    // moving half a window right asks 1.5 ranges: from 0 that is 3,
    // clamped to the range 0 .. 2.
    CHOP_KnobPanel *k = knob(2, 0, 2);
    k->setInt("hotkey", UT_KEY_DIGIT0 + 1, 0, 0.0f);
    k->setInt("keymouse", 0, 0, 0.0f);
    UT_String label;
    ASSERT_EQ(k->getItemLabel(1, label), 1);
    EXPECT_STREQ(label.buffer(), "2");

    EXPECT_EQ(k->keyEvent(UT_KEY_DIGIT0 + 1, 1), 1);
    // A repeat of a held key changes nothing: only the held bit is looked
    // at, since counting the repeats would leave the held count, and with
    // it the mouse axis, wrong.
    EXPECT_EQ(k->keyEvent(UT_KEY_DIGIT0 + 1, 1), 1); // a repeat
    EXPECT_EQ(k->mouseEvent(0.25f, 0.5f), 1);         // the capture
    EXPECT_EQ(k->mouseEvent(0.50f, 0.5f), 1);
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 1.5f);
    EXPECT_EQ(k->mouseEvent(0.75f, 0.5f), 1);
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 2.0f);
    EXPECT_FLOAT_EQ(k->getChannelValue(1), 0.0f);
    EXPECT_EQ(k->keyEvent(UT_KEY_DIGIT0 + 1, 0), 1);
    EXPECT_EQ(k->mouseEvent(0.1f, 0.5f), 0);

    // Mouse Y: moving up (screen y falling) raises the value. The hub's
    // records give screen y growing downwards, so the y of the record is
    // negated once and then used as it is: negating it a second time, as
    // a y growing upwards would need, would make a drag up lower the value,
    // against the negation's purpose (moving up increases it).
    k->setInt("keymouse", 1, 0, 0.0f);
    k->setChannelValue(1, 0.0f, CHOP_SET_QUIET);
    k->keyEvent(UT_KEY_DIGIT0 + 2, 1);
    k->mouseEvent(0.5f, 0.5f);
    k->mouseEvent(0.5f, 0.4f);
    EXPECT_NEAR(k->getChannelValue(1), 0.1f * 2 * 3, 1e-5);
}

TEST_F(CHOP_SlideBarTest, AlternateAxesFollowTheHeldCount)
{
    // Alternate Mouse X and Y: the key pressed while it makes the held
    // count odd drags by x, the next (count even) by y. Over the range
    // 0 .. 10 a move of 0.1 right and 0.2 up asks 3 and 6.
    CHOP_KnobPanel *k = knob(2, 0, 10);
    k->setInt("hotkey", UT_KEY_DIGIT0 + 1, 0, 0.0f);
    k->setInt("keymouse", 2, 0, 0.0f);
    k->setChannelValue(0, 0.0f, CHOP_SET_QUIET);
    k->setChannelValue(1, 0.0f, CHOP_SET_QUIET);
    EXPECT_EQ(k->keyEvent(UT_KEY_DIGIT0 + 1, 1), 1);
    EXPECT_EQ(k->keyEvent(UT_KEY_DIGIT0 + 2, 1), 1);
    EXPECT_EQ(k->getKeyState(0), CHOP_SlideBar::KEY_HELD | CHOP_SlideBar::KEY_ODD |
                                     CHOP_SlideBar::KEY_CAPTURE);
    EXPECT_EQ(k->getKeyState(1), CHOP_SlideBar::KEY_HELD | CHOP_SlideBar::KEY_CAPTURE);
    EXPECT_EQ(k->mouseEvent(0.4f, 0.6f), 1);
    EXPECT_EQ(k->mouseEvent(0.5f, 0.4f), 1);
    EXPECT_NEAR(k->getChannelValue(0), 3.0f, 1e-5);
    EXPECT_NEAR(k->getChannelValue(1), 6.0f, 1e-5);
    // Releasing one leaves one held: the count is odd again.
    EXPECT_EQ(k->keyEvent(UT_KEY_DIGIT0 + 1, 0), 1);
    EXPECT_EQ(k->getKeyState(0), CHOP_SlideBar::KEY_ODD | CHOP_SlideBar::KEY_CAPTURE);
}

TEST_F(CHOP_SlideBarTest, CaptureSectionLoadsWithinItsBytes)
{
    CHOP_KnobPanel *k = knob(1, 0, 1);
    const struct {
        const char *name;
        std::string body;
        bool error;
    } cases[] = {
        {"both arrays", "1 2 0.5 0.25 1 0.75", false},
        {"other version", "2 5", false},
        {"count beyond the bytes", "1 2000000000 1", true},
        {"negative count", "1 -3", true},
        {"cut short", "1 3 0.5", true},
        {"no version", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        k->getErrorManager().clearErrors();
        std::istringstream in(c.body);
        testing::internal::CaptureStderr();
        k->loadEntry(in, 0, "gadslideb", (long long)c.body.size(), "");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(k->getErrorManager().getSeverity() >= UT_SEVERITY_WARNING,
                  c.error);
        // Another version is named on the error stream and loads nothing.
        EXPECT_EQ(said.find("CHOP_SlideBar: Unknown version 2\n") != std::string::npos,
                  c.body == "2 5");
    }
}

// The saved capture (text or big-endian binary: the captured values, then
// the input references) is what the relative following moves from: with
// captured 0.5, reference 0.25 and the input now at 0.75 the value asks
// 0.5 + (0.75 - 0.25) = 1 as a position of the range 0 .. 4, which is 4.
TEST_F(CHOP_SlideBarTest, SavedCaptureDrivesTheRelativeFollowing)
{
    const std::string text = "1 1 0.5 1 0.25";
    const std::string bin("\0\0\0\1" "\0\0\0\1" "\x3f\0\0\0" "\0\0\0\1" "\x3e\x80\0\0", 20);
    const struct {
        const char *entry;
        std::string body;
        int binary;
    } cases[] = {{"gadslideb", text, 0}, {"bgadslideb", bin, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        CHOP_KnobPanel *k = knob(1, 0, 4);
        CHOP_Node *in = constant("in", 0.75f);
        k->setInput(1, in);
        std::istringstream is(c.body);
        k->loadEntry(is, c.binary, c.entry, (long long)c.body.size(), "");
        EXPECT_LT(k->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
        OP_Context ctx(0);
        EXPECT_EQ(k->followInput(ctx, 0, 1), 1);
        EXPECT_FLOAT_EQ(k->getChannelValue(0), 4.0f);
        k->setInput(1, nullptr);
        net->destroyNode(in);
        net->destroyNode(k);
    }
}

TEST_F(CHOP_SlideBarTest, KeySetNoneGivesNoKeys)
{
    CHOP_KnobPanel *k = knob(3, 0, 1);
    k->setInt("hotkey", 0, 0, 0.0f);
    UT_String label;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(k->getItemLabel(i, label), 0);
    }
    EXPECT_EQ(k->buildKeyMap(), -1);
    EXPECT_EQ(k->keyEvent(UT_KEY_DIGIT0 + 1, 1), 0);
}

// The process-wide input events reach the node: a key record (its kind is
// the key, flag bit 2 pressed) and pointer records (kind 0, screen
// coordinates divided by the screen size). Over the range 0 .. 2 on a
// 1000-pixel-wide screen, 250 to 500 is a quarter of the width: 0.75 of
// the range, 1.5 from 0. A hard-locked node takes no events.
TEST_F(CHOP_SlideBarTest, InputEventsDragTheHeldChannel)
{
    CHOP_KnobPanel *k = knob(1, 0, 2);
    k->setInt("hotkey", UT_KEY_DIGIT0 + 1, 0, 0.0f);
    k->setInt("keymouse", 0, 0, 0.0f);
    k->setChannelValue(0, 0.0f, CHOP_SET_QUIET);
    UT_InputEvents *events = UTgetInputEvents();
    const unsigned short oldWidth = events->getScreenWidth();
    const unsigned short oldHeight = events->getScreenHeight();
    events->setScreenSize(1000, 800);
    auto pointer = [&](int x) {
        UI_HubRecord r = {};
        r.x = int16_t(x);
        r.y = 400;
        events->dispatch(&r, 0);
    };
    UI_HubRecord key = {};
    key.kind = UT_KEY_DIGIT0 + 1;
    key.flags = UT_INPUT_KEY_DOWN;
    events->dispatch(&key, 0);
    EXPECT_EQ(k->getKeyState(0) & CHOP_SlideBar::KEY_HELD, CHOP_SlideBar::KEY_HELD);
    pointer(250);
    pointer(500);
    EXPECT_NEAR(k->getChannelValue(0), 1.5f, 1e-5);

    // Released, the key drags nothing.
    key.flags = 0;
    events->dispatch(&key, 0);
    EXPECT_EQ(k->getKeyState(0) & CHOP_SlideBar::KEY_HELD, 0);
    pointer(0);
    EXPECT_NEAR(k->getChannelValue(0), 1.5f, 1e-5);

    // Held again, but the node is hard-locked: the events pass it by.
    k->setLock(OP_HARD_LOCK);
    key.flags = UT_INPUT_KEY_DOWN;
    events->dispatch(&key, 0);
    EXPECT_EQ(k->getKeyState(0) & CHOP_SlideBar::KEY_HELD, 0);
    pointer(0);
    pointer(1000);
    EXPECT_NEAR(k->getChannelValue(0), 1.5f, 1e-5);
    events->setScreenSize(oldWidth, oldHeight);
}
