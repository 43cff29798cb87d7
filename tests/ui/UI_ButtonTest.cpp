#include "ui/UI_Button.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "tests/ui/UI_ReportingButton.h"
#include "tests/ui/UI_TestManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class UI_ButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue.reset(new UI_Queue(256));
        manager = UItestManager(queue.get(), nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
};

// Drives a button through steps: p press, l drag off, e drag back on,
// t repeat timer, r release.
void runSteps(UI_Button &b, const char *steps, UI_Manager *manager)
{
    UI_Event e(UI_BUTTON, &b, &b);
    UI_Event timer(UI_TIMER, &b, manager);
    for (const char *s = steps; *s; s++)
    {
        switch (*s)
        {
        case 'p':
            e.state.buttons = UI_BUTTON_LEFT;
            b.beginPress(&e);
            break;
        case 'l': b.dragLeft(&e); break;
        case 'e': b.dragEntered(&e); break;
        case 't': b.handleEvent(&timer); break;
        case 'r':
            e.state.buttons = 0;
            b.loseFocus(&e);
            break;
        }
    }
}

} // namespace

TEST_F(UI_ButtonTest, ReportsByType)
{
    struct Case
    {
        const char *name;
        int type;
        int startOn;
        const char *steps; // as runSteps
        std::vector<std::pair<int, int>> want;
        int endsOn;
    };
    const Case cases[] = {
        {"push inside", UI_BUTTON_PUSH, 0, "pr", {{0, 1}}, 0},
        {"push released outside", UI_BUTTON_PUSH, 0, "plr", {}, 0},
        {"push dragged back on", UI_BUTTON_PUSH, 0, "pler", {{0, 1}}, 0},
        // Timers at 300, 400 and 500 ms, the release after them.
        {"repeat held", UI_BUTTON_REPEAT, 0, "ptttr",
         {{1, 2}, {1, 2}, {1, 2}, {0, 1}}, 0},
        {"repeat dragged off", UI_BUTTON_REPEAT, 0, "ptltr", {{1, 2}}, 0},
        {"toggle inside", UI_BUTTON_TOGGLE, 0, "pr", {{1, 1}}, 1},
        {"toggle dragged off keeps", UI_BUTTON_TOGGLE, 0, "plr", {{0, 1}}, 0},
        {"toggle off", UI_BUTTON_TOGGLE, 1, "pr", {{0, 1}}, 0},
        {"set when off", UI_BUTTON_SET, 0, "pr", {{1, 1}}, 1},
        {"set when on", UI_BUTTON_SET, 1, "pr", {}, 1},
        {"momentary", UI_BUTTON_MOMENTARY, 0, "pr", {{1, 1}, {0, 1}}, 0},
        {"momentary left", UI_BUTTON_MOMENTARY, 0, "plr",
         {{1, 1}, {0, 1}}, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_ReportingButton b(nullptr, c.type, 1, 1);
        UI_Value v(c.startOn);
        b.setValue(&v);
        runSteps(b, c.steps, manager.get());
        EXPECT_EQ(b.reports, c.want);
        EXPECT_EQ(b.isPressed(), c.endsOn);
        EXPECT_EQ(manager->getTimerCount(), 0); // no repeat outlives a press
        b.setValue(nullptr);
    }
}

TEST_F(UI_ButtonTest, RepeatTimerRunsOnlyWhilePressedInside)
{
    UI_ReportingButton b(nullptr, UI_BUTTON_REPEAT, 1, 1);
    UI_Event e(UI_BUTTON, &b, &b);
    e.state.buttons = UI_BUTTON_LEFT;
    b.beginPress(&e);
    EXPECT_EQ(manager->getTimerCount(), 1);
    EXPECT_EQ(manager->getTimerRemaining(&b), 300); // the first report
    UI_Event timer(UI_TIMER, &b, manager.get());
    b.handleEvent(&timer);
    EXPECT_EQ(manager->getTimerCount(), 1); // armed again
    EXPECT_EQ(manager->getTimerRemaining(&b), 100); // each next one
    b.dragLeft(&e);
    EXPECT_EQ(manager->getTimerCount(), 0);
    b.dragEntered(&e); // restarts the first delay
    EXPECT_EQ(manager->getTimerCount(), 1);
    EXPECT_EQ(manager->getTimerRemaining(&b), 300);
    e.state.buttons = 0;
    b.loseFocus(&e);
    EXPECT_EQ(manager->getTimerCount(), 0);
}

TEST_F(UI_ButtonTest, AHeldRepeatButtonDestroyedLeavesNoTimer)
{
    // A press's report may run a script that destroys the button while it
    // is still held (its panel built anew): the repeat timer goes with it,
    // and the manager's next timer record reaches nothing.
    auto *b = new UI_ReportingButton(nullptr, UI_BUTTON_REPEAT, 1, 1);
    UI_Event e(UI_BUTTON, b, b);
    e.state.buttons = UI_BUTTON_LEFT;
    b->beginPress(&e);
    ASSERT_EQ(manager->getTimerCount(), 1);
    delete b;
    EXPECT_EQ(manager->getTimerCount(), 0);
    EXPECT_EQ(manager->getTimerRemaining(b), -1);
    UI_Event timer(UI_TIMER, manager.get(), manager.get());
    if (manager->getTimerCount() == 0)
        manager->handleEvent(&timer);
    queue->processEvents(0);
}

TEST_F(UI_ButtonTest, ToggleFollowsItsValue)
{
    UI_Button b(nullptr, UI_BUTTON_TOGGLE, 1, 1);
    UI_Value v(0);
    b.setValue(&v);
    v.setValue(5);
    b.valueChanged(1);
    EXPECT_TRUE(b.isPressed());
    v.setValue(0);
    b.valueChanged(1);
    EXPECT_FALSE(b.isPressed());
    b.setValue(nullptr);
}

// Toggles and set buttons told to report at the press; and the pointer-
// inside bit, which a release sets exactly when the press was not dragged
// off. Expected reports worked by hand from the press, drag-off and
// release rules of each type.
TEST_F(UI_ButtonTest, FireOnPressAndPointerInside)
{
    struct Case
    {
        const char *name;
        int type;
        int startOn;
        int fireOnPress;
        const char *steps; // as runSteps
        std::vector<std::pair<int, int>> want;
        int endsOn;
        int inside;
    };
    const Case cases[] = {
        {"toggle reports at the press", UI_BUTTON_TOGGLE, 0, 1, "pr", {{1, 1}}, 1, 1},
        // The drag-off undoes the toggle; the press's report stands.
        {"toggle dragged off", UI_BUTTON_TOGGLE, 0, 1, "plr", {{1, 1}}, 0, 0},
        // Off: reported at the press, and again at the release inside.
        {"set off", UI_BUTTON_SET, 0, 1, "pr", {{1, 1}, {1, 1}}, 1, 1},
        {"set on", UI_BUTTON_SET, 1, 1, "pr", {{1, 1}}, 1, 1},
        {"set off dragged off", UI_BUTTON_SET, 0, 1, "plr", {{1, 1}}, 0, 0},
        // Reporting at the release: back at its old state, nothing.
        {"set released outside", UI_BUTTON_SET, 0, 0, "plr", {}, 0, 0},
        {"push inside", UI_BUTTON_PUSH, 0, 0, "pr", {{0, 1}}, 0, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_ReportingButton b(nullptr, c.type, 1, 1);
        b.setButtonFlag(UI_BUTTON_FIRE_ON_PRESS, c.fireOnPress);
        UI_Value v(c.startOn);
        b.setValue(&v);
        b.valueChanged(1);
        runSteps(b, c.steps, manager.get());
        EXPECT_EQ(b.reports, c.want);
        EXPECT_EQ(b.isPressed(), c.endsOn);
        EXPECT_EQ(b.flags().isSet(UI_FEEL_INSIDE) != 0, c.inside != 0);
        // The next press starts with the pointer-inside bit clear.
        runSteps(b, "p", manager.get());
        EXPECT_FALSE(b.flags().isSet(UI_FEEL_INSIDE));
        runSteps(b, "r", manager.get());
        b.setValue(nullptr);
    }
}

// The base report: the state goes into the bound value (unless it is that
// value), then the value announces the change with the button as source,
// the report's data and the event's device state. Unbound, nothing.
TEST_F(UI_ButtonTest, FireAssignsAndAnnouncesThroughTheBoundValue)
{
    struct Announcing : UI_Value
    {
        explicit Announcing(int v) : UI_Value(v) {}
        void changed(UI_Object *source, int data, const UI_DeviceState *state) override
        {
            calls.push_back({source, data, state ? state->x : -1, getInt()});
            UI_Value::changed(source, data, state);
        }
        struct Call
        {
            UI_Object *source;
            int data, x, value;
        };
        std::vector<Call> calls;
    };
    UI_Button b(nullptr, UI_BUTTON_PUSH, 1, 1);
    // Built with the drag-over reporting feel flag and its class name.
    EXPECT_TRUE(b.flags().isSet(0x10000));
    EXPECT_STREQ(b.className(), "UI_Button");
    EXPECT_EQ(b.getButtonFlags(), 0u);
    UI_Event e(UI_BUTTON, &b, &b);
    e.state.x = 17;
    b.fire(UI_Value(3), e, 2); // unbound: nothing happens, nothing breaks
    Announcing v(0);
    b.setValue(&v);
    b.fire(UI_Value(3), e, 2);
    ASSERT_EQ(v.calls.size(), 1u);
    EXPECT_EQ(v.calls[0].source, &b);
    EXPECT_EQ(v.calls[0].data, 2);
    EXPECT_EQ(v.calls[0].x, 17);
    EXPECT_EQ(v.calls[0].value, 3);
    // The bound value itself as the state: announced as it stands.
    v.setValue(9);
    b.fire(v, e, 1);
    ASSERT_EQ(v.calls.size(), 2u);
    EXPECT_EQ(v.calls[1].value, 9);
    EXPECT_EQ(v.calls[1].data, 1);
    // A push press and release reports the pressed bit as a fresh integer:
    // 0 at the release.
    runSteps(b, "pr", manager.get());
    ASSERT_EQ(v.calls.size(), 3u);
    EXPECT_EQ(v.calls[2].value, 0);
    EXPECT_EQ(v.calls[2].data, 1);
    b.setValue(nullptr);
}
