#include "ui/UI_StepButton.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_DragButton.h"
#include "ui/UI_Look.h"
#include "ui/UI_LooksizeFeel.h"
#include "ui/UI_ScrollValue.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class UI_StepButtonTest : public UI_GadgetFixture
{
protected:
    static UI_Event press(int x, int y, int modifiers = 0)
    {
        UI_Event e = pointer(UI_BUTTON, x, y, UI_BUTTON_LEFT);
        e.state.modifiers = uint16_t(modifiers);
        return e;
    }
    static UI_Event release(int x, int y)
    {
        return pointer(UI_BUTTON, x, y, 0);
    }
};

// The three integers a drag button reports, as its interest sees them.
class DragReports : public UI_Object
{
public:
    void heard(UI_Event *e)
    {
        int abc[3] = {0, 0, 0};
        e->value->getValues(abc, 3);
        reports.push_back({abc[0], abc[1], abc[2], e->data});
    }
    std::vector<std::vector<int>> reports;
};

// A look of a settable preferred size.
class SizedLook : public UI_Look
{
public:
    void getPreferredSize(RE_OGLRender *, float *w, float *h) override
    {
        *w = width;
        *h = height;
    }
    float width = 2, height = 1;
};

} // namespace

TEST_F(UI_StepButtonTest, StepsAndGreysOutAtTheEnds)
{
    UI_ScrollValue v(1, 10, 0, 100);
    v.setValue(99.0f);
    v.setPageFraction(0.1f, nullptr); // a page of 1 has nothing to scroll
    UI_ChangeRecorder rec;
    v.addDependent(&rec);
    UI_StepButton up(nullptr, UI_STEP_UP, 1, 1);
    UI_StepButton down(nullptr, UI_STEP_DOWN, 1, 1);
    up.setValue(&v);
    down.setValue(&v);
    EXPECT_TRUE(up.isEnabled());

    // A click steps once, at the release: a repeating button reports
    // nothing at the press and the release inside with phase 1. At the
    // maximum the button greys out.
    UI_Event p = press(5, 5), r = release(5, 5);
    up.beginPress(&p);
    EXPECT_FLOAT_EQ(v.getFloat(), 99.0f);
    up.loseFocus(&r);
    EXPECT_FLOAT_EQ(v.getFloat(), 100.0f);
    EXPECT_FALSE(up.isEnabled());
    queue->processEvents(0);
    EXPECT_EQ(rec.phases, (std::vector<int>{1}));

    // Shift steps by pages; stepping down enables the up button again.
    UI_Event shifted = press(5, 5, UI_MOD_SHIFT);
    UI_Event shiftedRelease = release(5, 5);
    shiftedRelease.state.modifiers = UI_MOD_SHIFT;
    down.beginPress(&shifted);
    down.loseFocus(&shiftedRelease);
    EXPECT_FLOAT_EQ(v.getFloat(), 90.0f);
    queue->processEvents(0);
    EXPECT_TRUE(up.isEnabled());

    // Held presses: each repeat (phase 2) steps, and the release steps once
    // more. Values worked by hand from a line of 1 and a page of 10.
    struct Hold
    {
        const char *why;
        UI_StepButton *button;
        float start;
        std::vector<int> repeatModifiers; // one repeat each
        int releaseModifiers;
        bool dragOff;
        float end;
        std::vector<int> phases;
    };
    const Hold holds[] = {
        {"two repeats and the release", &up, 50, {0, 0}, 0, false, 53, {2, 2, 1}},
        {"Shift pages while repeating down", &down, 50, {UI_MOD_SHIFT, UI_MOD_SHIFT},
         UI_MOD_SHIFT, false, 20, {2, 2, 1}},
        // A press dragged off before its release is cancelled: the button
        // reports nothing at that release, so nothing steps.
        {"dragged off before the release", &up, 50, {}, 0, true, 50, {}},
        // The repeat that cannot step announces nothing; the release
        // cannot step either but closes a press that stepped (phase 1).
        {"reaching the end while held", &up, 99, {0, 0}, 0, false, 100, {2, 1}},
    };
    for (const Hold &h : holds)
    {
        SCOPED_TRACE(h.why);
        v.setValue(h.start);
        up.updateEnable();
        down.updateEnable();
        queue->processEvents(0);
        rec.phases.clear();
        UI_Event hp = press(5, 5);
        h.button->beginPress(&hp);
        for (int mods : h.repeatModifiers)
        {
            UI_Event t = pointer(UI_TIMER, 5, 5, UI_BUTTON_LEFT);
            t.state.modifiers = uint16_t(mods);
            h.button->handleEvent(&t);
        }
        if (h.dragOff)
        {
            UI_Event off = pointer(UI_MOTION, 50, 50, UI_BUTTON_LEFT);
            h.button->dragLeft(&off);
        }
        UI_Event hr = release(h.dragOff ? 50 : 5, h.dragOff ? 50 : 5);
        hr.state.modifiers = uint16_t(h.releaseModifiers);
        h.button->loseFocus(&hr);
        EXPECT_FLOAT_EQ(v.getFloat(), h.end);
        queue->processEvents(0);
        EXPECT_EQ(rec.phases, h.phases);
    }

    // A page covering the whole range disables both.
    v.setValue(90.0f);
    v.setPageFraction(1.0f, nullptr);
    queue->processEvents(0);
    EXPECT_FALSE(up.isEnabled());
    EXPECT_FALSE(down.isEnabled());
    v.setPageFraction(0.5f, nullptr);
    queue->processEvents(0);
    EXPECT_TRUE(up.isEnabled());
    EXPECT_TRUE(down.isEnabled());

    // A press that cannot step announces nothing.
    v.setValue(0.0f);
    rec.phases.clear();
    down.valueChanged(1);
    UI_Event p2 = press(5, 5);
    down.beginPress(&p2);
    down.loseFocus(&r);
    queue->processEvents(0);
    EXPECT_TRUE(rec.phases.empty());
    EXPECT_FALSE(down.isEnabled());
    v.removeDependent(&rec);
}

TEST_F(UI_StepButtonTest, DragButtonReportsClicksAndMoves)
{
    // Bound: below 4 pixels a press and release is a click (0, 0, 0);
    // beyond, each step reports (1, dx, dy) and the release closes the
    // drag with the motion since the last step.
    struct Case
    {
        int dx, dy;
        std::vector<std::vector<int>> want; // a, b, c, data
    };
    const Case cases[] = {
        {3, 3, {{0, 0, 0, 1}}},
        {5, 0, {{1, 5, 0, 2}, {1, 0, 0, 1}}},
        {0, -4, {{1, 0, -4, 2}, {1, 0, 0, 1}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        const int none[3] = {0, 0, 0};
        UI_Value v(none, 3);
        DragReports heard;
        v.addInterest(&heard, static_cast<UI_EventMethod>(&DragReports::heard));
        UI_DragButton b(nullptr, 1, 1);
        b.setValue(&v);
        UI_Event p = press(10, 10);
        b.beginPress(&p);
        queue->processEvents(0);
        // The press announces (-1, 0, 0) with phase 3.
        EXPECT_EQ(heard.reports,
                  (std::vector<std::vector<int>>{{-1, 0, 0, 3}}));
        heard.reports.clear();
        UI_Event m = pointer(UI_MOTION, 10 + c.dx, 10 + c.dy, 1);
        b.dragMoved(&m);
        UI_Event r = release(10 + c.dx, 10 + c.dy);
        b.loseFocus(&r);
        EXPECT_EQ(heard.reports, c.want);
        v.removeInterest(&heard);
    }
}

TEST_F(UI_StepButtonTest, DragButtonMovesItsParentWithinTheFrame)
{
    // frame 10 x 10 units > panel 4 x 3 at (2, 2) > handle; 10 px a unit.
    UI_Feel frame(nullptr, 10, 10);
    UI_Feel *panel = new UI_Feel(nullptr, 4, 3);
    UI_DragButton *handle = new UI_DragButton(nullptr, 1, 1);
    frame.appendChild(panel);
    panel->appendChild(handle);
    panel->setPosition(2, 2);
    handle->setClamp(1);

    UI_Event p = press(0, 0);
    handle->beginPress(&p);
    // 3 pixels is not yet a drag; 5 pixels moves the panel by 0.5 units.
    UI_Event small = pointer(UI_MOTION, 3, 0, 1);
    handle->dragMoved(&small);
    EXPECT_FLOAT_EQ(panel->getUnitX(), 2.0f);
    UI_Event five = pointer(UI_MOTION, 5, 0, 1);
    handle->dragMoved(&five);
    EXPECT_FLOAT_EQ(panel->getUnitX(), 2.5f);
    // Far away it stops at the frame's edges.
    UI_Event far = pointer(UI_MOTION, 500, -500, 1);
    handle->dragMoved(&far);
    EXPECT_FLOAT_EQ(panel->getUnitX(), 6.0f);
    EXPECT_FLOAT_EQ(panel->getUnitY(), 0.0f);
    UI_Event r = release(500, -500);
    handle->loseFocus(&r);
    EXPECT_TRUE(handle->getDragFlags() & UI_DRAG_MOVED);
    frame.removeChild(panel);
    panel->destroy();
}

TEST_F(UI_StepButtonTest, LooksizeFeelFollowsItsLook)
{
    SizedLook look;
    UI_LooksizeFeel f(&look);
    f.setMargins(0.5f, 0);
    f.doOpen();
    EXPECT_FLOAT_EQ(f.getUnitWidth(), 3.0f);
    EXPECT_FLOAT_EQ(f.getUnitHeight(), 2.0f);
    // A grown look is fitted when the value changes, and the feel stays
    // open.
    UI_Value v(1);
    f.setValue(&v);
    f.setPosition(1, 2);
    look.width = 5;
    v.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_FLOAT_EQ(f.getUnitWidth(), 6.0f);
    EXPECT_TRUE(f.isOpen());
    // Closed and opened again around the resize, it keeps its place.
    EXPECT_FLOAT_EQ(f.getUnitX(), 1.0f);
    EXPECT_FLOAT_EQ(f.getUnitY(), 2.0f);
    // A closed feel is only resized: it stays closed.
    f.doClose();
    look.height = 3;
    v.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_FLOAT_EQ(f.getUnitHeight(), 4.0f);
    EXPECT_FALSE(f.isOpen());
    // Another reason leaves the size alone.
    look.width = 9;
    v.changed(nullptr, 2, nullptr);
    queue->processEvents(0);
    EXPECT_FLOAT_EQ(f.getUnitWidth(), 6.0f);
}

TEST_F(UI_StepButtonTest, UnboundStepButtonLeavesNoInterestInThePage)
{
    // A step button taken off its scroll value stops listening to the
    // page: the scroll value may go first and the button be bound again
    // or deleted later without touching it.
    auto scroll = std::make_unique<UI_ScrollValue>(1, 10, 0, 100);
    const int before = scroll->pageValue.getInterestCount();
    auto up = std::make_unique<UI_StepButton>(nullptr, UI_STEP_UP, 1, 1);
    up->setValue(scroll.get());
    EXPECT_EQ(scroll->pageValue.getInterestCount(), before + 1);
    up->setValue(nullptr);
    EXPECT_EQ(scroll->pageValue.getInterestCount(), before);
    scroll.reset();
    UI_ScrollValue other(1, 10, 0, 100);
    up->setValue(&other);
    EXPECT_EQ(other.pageValue.getInterestCount(), before + 1);
    up.reset();
    EXPECT_EQ(other.pageValue.getInterestCount(), before);
}
