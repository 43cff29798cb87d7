// The control panels' own feels and values: the page switcher, the swirl's
// dial, the increment buttons, the slider value and the pattern menu.
#include "panels/GAD_ChannelDesc.h"
#include "panels/GAD_PanelFeels.h"
#include "panels/GAD_PanelValues.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

class GAD_PanelFeelsTest : public UI_GadgetFixture
{
protected:
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        manager->setOffscreenScreen(1200, 900);
    }
};

} // namespace

TEST_F(GAD_PanelFeelsTest, SwitcherShowsTheClampedPage)
{
    const struct
    {
        int value, page;
    } cases[] = {{5, 2}, {-1, 0}, {1, 1}, {0, 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        UI_Value v(0);
        // The pages are the test's own and outlive the switcher.
        std::unique_ptr<UI_Feel> owned[3];
        GAD_Switcher sw(nullptr, 0);
        sw.setValue(&v);
        UI_Feel *pages[3];
        for (int i = 0; i < 3; i++)
        {
            owned[i] = std::make_unique<UI_Feel>(nullptr, 1, 1);
            pages[i] = owned[i].get();
            sw.appendChild(pages[i]);
        }
        EXPECT_EQ(sw.getCurrentPage(), pages[0]); // value 0 at the append
        v.setValue(c.value);
        sw.valueChanged(0);
        EXPECT_EQ(sw.getCurrentPage(), pages[c.page]);
    }
    // An empty switcher ignores its value.
    UI_Value v(2);
    GAD_Switcher empty(nullptr, 0);
    empty.setValue(&v);
    empty.valueChanged(0);
    EXPECT_EQ(empty.getCurrentPage(), nullptr);
}

TEST_F(GAD_PanelFeelsTest, SwitcherLaysOutOnlyItsPage)
{
    UI_Value v(1);
    UI_Feel a(nullptr, 2, 2), pageB(nullptr, 4, 3);
    UI_Feel *b = &pageB;
    GAD_Switcher sw(nullptr, UI_LAYOUT_CENTER);
    sw.setValue(&v);
    sw.setMargins(0.5f, 0);
    sw.appendChild(&a);
    sw.appendChild(b);
    ASSERT_EQ(sw.getCurrentPage(), b);
    sw.layout(nullptr);
    // At least the page plus twice the margin; the page centred.
    EXPECT_FLOAT_EQ(sw.getUnitWidth(), 5);
    EXPECT_FLOAT_EQ(sw.getUnitHeight(), 4);
    EXPECT_FLOAT_EQ(b->getUnitX(), 0.5f);
    EXPECT_FLOAT_EQ(b->getUnitY(), 0.5f);
}

// A hidden page is laid out too (before the shown one), which departs from
// laying out the shown page alone: a panel scales every feel from the
// geometry of this one layout, and a page first shown later would have no
// size or place to scale from (it showed at the switcher's corner with its
// gadgets unsized). The switcher so holds its largest page, which still
// keeps "at least the shown page plus twice the margin".
TEST_F(GAD_PanelFeelsTest, SwitcherHoldsItsLargestPage)
{
    UI_Value v(1);
    UI_Feel big(nullptr, 6, 5), shown(nullptr, 4, 3);
    GAD_Switcher sw(nullptr, UI_LAYOUT_CENTER);
    sw.setValue(&v);
    sw.setMargins(0.5f, 0);
    sw.appendChild(&big);
    sw.appendChild(&shown);
    ASSERT_EQ(sw.getCurrentPage(), &shown);
    sw.layout(nullptr);
    EXPECT_FLOAT_EQ(sw.getUnitWidth(), 7);
    EXPECT_FLOAT_EQ(sw.getUnitHeight(), 6);
    EXPECT_FLOAT_EQ(big.getUnitWidth(), 6);
    // The shown page is centred in the larger switcher.
    EXPECT_FLOAT_EQ(shown.getUnitX(), 1.5f);
    EXPECT_FLOAT_EQ(shown.getUnitY(), 1.5f);
}

// The help popup the switcher shows is attached to it as a child but is no
// page: it opens with the switcher, no value makes it the page shown, and a
// layout leaves its size alone.
TEST_F(GAD_PanelFeelsTest, SwitcherTakesTheHelpPopupForNoPage)
{
    UI_Value v(0);
    UI_Feel a(nullptr, 2, 2), b(nullptr, 3, 3);
    GAD_Switcher sw(nullptr, UI_LAYOUT_CENTER);
    sw.setValue(&v);
    sw.appendChild(&a);
    sw.appendChild(&b);
    sw.setHelp("pages");
    sw.doOpen();
    sw.layout(nullptr);
    UI_Event over(UI_MOTION, &sw, &sw);
    over.state.x = 20;
    over.state.y = 20;
    sw.beginLocate(&over);
    sw.showHelp();
    UI_Feel *popup = UI_HelpFeel::getPopupFeel();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->getParentFeel(), &sw);
    EXPECT_TRUE(popup->isOpen()) << "closed as a page not shown";
    EXPECT_EQ(sw.getCurrentPage(), &a);
    const int pw = popup->getWidth(), ph = popup->getHeight();
    sw.layout(nullptr);
    EXPECT_EQ(popup->getWidth(), pw);
    EXPECT_EQ(popup->getHeight(), ph);
    // Past the last page the value clamps to it, not to the popup.
    const struct
    {
        int value;
        UI_Feel *page;
    } cases[] = {{2, &b}, {5, &b}, {0, &a}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        v.setValue(c.value);
        sw.valueChanged(0);
        EXPECT_EQ(sw.getCurrentPage(), c.page);
        EXPECT_TRUE(popup->isOpen());
    }
    sw.doOpen();
    EXPECT_TRUE(popup->isOpen()) << "reopening the switcher closed the popup";
    sw.hideHelp(0);
    sw.doClose();
    UI_HelpFeel::resetState();
}

// The dial through the pointer: a 20 x 20 pixel feel (centre 10, 10, y
// up). Its value is the clockwise turn from straight above: a press above
// gives 0, the right side a quarter turn 0.25; a point below and one pixel
// left is 180 + atan(1/10) = 185.71 degrees round, past half a turn, so
// -(1 - 0.51586) = -0.48414, and one pixel right 174.29 degrees, 0.48414.
// Only a step that changes the value marks it changed; the press takes the
// keyboard focus and the release lets the feel go.
TEST_F(GAD_PanelFeelsTest, SwirlFeelSetsTheTurnOfThePointer)
{
    // A window's part: it holds the pointer and the keyboard focus.
    struct Holder : UI_FocusHolder
    {
        void setKeyboardFocus(UI_Feel *f, int on) override
        {
            keys = on ? f : (keys == f ? nullptr : keys);
        }
        UI_Feel *getKeyboardFocus() override { return keys; }
        UI_Feel *keys = nullptr;
    } window;
    UI_Value v(0.3f);
    UI_ChangeRecorder rec;
    v.addDependent(&rec);
    GAD_SwirlFeel dialFeel(nullptr, &v);
    GAD_SwirlFeel *dial = &dialFeel;
    dial->setSize(2, 2);
    window.appendChild(dial);
    UI_Event press = pointer(UI_BUTTON, 10, 20, UI_BUTTON_LEFT);
    dial->beginPress(&press);
    EXPECT_NEAR(v.getFloat(), 0, 1e-6);
    EXPECT_EQ(window.keys, dial);
    EXPECT_EQ(window.focus, dial);
    const struct
    {
        int x, y;
        float value;
    } steps[] = {{20, 10, 0.25f}, {20, 10, 0.25f}, {9, 0, -0.48414f},
                 {0, 10, -0.25f}};
    for (const auto &st : steps)
    {
        SCOPED_TRACE(testing::Message() << st.x << "," << st.y);
        UI_Event e = pointer(UI_MOTION, st.x, st.y, UI_BUTTON_LEFT);
        dial->dragMoved(&e);
        EXPECT_NEAR(v.getFloat(), st.value, 1e-4);
    }
    UI_Event up = pointer(UI_BUTTON, 11, 0, 0);
    dial->loseFocus(&up);
    EXPECT_NEAR(v.getFloat(), 0.48414f, 1e-4);
    EXPECT_EQ(window.focus, nullptr);
    queue->processEvents(0);
    // Press, right, below-left, left, release: the repeated step is none.
    EXPECT_EQ(rec.phases.size(), 5u);
    v.removeDependent(&rec);
}

TEST_F(GAD_PanelFeelsTest, IncrementButtonStepsEveryTenPixels)
{
    // The "10" button dragged 35 px right adds 30; 40 px back returns to
    // the value at the press (-5 px makes no step); the release changes
    // nothing more.
    UI_Value target(1.0f);
    GAD_IncrementButton button("10", 10, &target);
    UI_Event press = pointer(UI_BUTTON, 600, 450, UI_BUTTON_LEFT);
    button.beginPress(&press);
    UI_Event right = pointer(UI_MOTION, 635, 450, UI_BUTTON_LEFT);
    button.dragMoved(&right);
    EXPECT_FLOAT_EQ(target.getFloat(), 31);
    UI_Event back = pointer(UI_MOTION, 595, 450, UI_BUTTON_LEFT);
    button.dragMoved(&back);
    EXPECT_FLOAT_EQ(target.getFloat(), 1);
    UI_Event release = pointer(UI_BUTTON, 595, 450, 0);
    button.loseFocus(&release);
    EXPECT_FLOAT_EQ(target.getFloat(), 1);

    const struct
    {
        int pixels;
        float step, value;
    } cases[] = {{35, 10, 30}, {-5, 10, 0}, {-15, 1, -1}, {9, 0.1f, 0},
                 {10, 0.1f, 0.1f}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.pixels);
        EXPECT_NEAR(GAD_IncrementButton::valueAfter(0, c.pixels, c.step),
                    c.value, 1e-6);
    }
}

// A drag goes on past the screen's edges: at x 1199 (the right edge of the
// 1200-pixel screen) the pointer is sent to 1, at x 0 to 1198, and the
// movement up to each edge still counts; the release sends it back to the
// press point. Moves are written top-down (y = 900 - y).
TEST_F(GAD_PanelFeelsTest, IncrementDragWrapsAtTheScreenEdges)
{
    UI_WarpRecorder gen;
    manager->addGenerator(&gen);
    UI_Value target(0.0f);
    GAD_IncrementButton button("1", 1, &target);
    UI_Event press = pointer(UI_BUTTON, 600, 450, UI_BUTTON_LEFT);
    button.beginPress(&press);
    EXPECT_TRUE(gen.warps.empty());
    const struct
    {
        int x, y;
        int movedX, movedY; // -1: no move
        float value;
    } steps[] = {{700, 450, -1, -1, 10},      // +100 px
                 {1199, 460, 1, 900 - 460, 59}, // +499 px, sent to 1
                 {0, 470, 1198, 900 - 470, 59}, // -1 px, sent to 1198
                 {1100, 470, -1, -1, 50}};      // -98 px: 500 in all
    for (const auto &st : steps)
    {
        SCOPED_TRACE(testing::Message() << st.x << "," << st.y);
        gen.warps.clear();
        UI_Event e = pointer(UI_MOTION, st.x, st.y, UI_BUTTON_LEFT);
        button.dragMoved(&e);
        EXPECT_FLOAT_EQ(target.getFloat(), st.value);
        if (st.movedX < 0)
        {
            EXPECT_TRUE(gen.warps.empty());
            continue;
        }
        ASSERT_EQ(gen.warps.size(), 1u);
        EXPECT_EQ(gen.warps[0].x, st.movedX);
        EXPECT_EQ(gen.warps[0].y, st.movedY);
    }
    gen.warps.clear();
    UI_Event release = pointer(UI_BUTTON, 1100, 470, 0);
    button.loseFocus(&release);
    EXPECT_FLOAT_EQ(target.getFloat(), 50);
    ASSERT_FALSE(gen.warps.empty());
    EXPECT_EQ(gen.warps.back().x, 600);
    EXPECT_EQ(gen.warps.back().y, 900 - 450);
}

TEST_F(GAD_PanelFeelsTest, IncrementControlMakesThreeButtonsOnce)
{
    UI_Value target(0.0f);
    GAD_IncrementControl row(nullptr, 1, &target, 60, 20);
    row.layout(nullptr);
    ASSERT_EQ(row.getChildCount(), 3);
    const char *labels[] = {"0.1", "1", "10"};
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        auto *b = dynamic_cast<GAD_IncrementButton *>(row.getChild(i));
        ASSERT_NE(b, nullptr);
        UI_DeviceState st;
        EXPECT_STREQ(b->getHelp(st), "Increment");
        auto *text = dynamic_cast<UI_Text *>(b->getLabelLook());
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->getText(), labels[i]);
        // 60 px at 10 px a unit, a third each.
        EXPECT_FLOAT_EQ(b->getUnitWidth(), 2);
    }
    row.layout(nullptr);
    EXPECT_EQ(row.getChildCount(), 3);
}

TEST(GAD_PanelValues, SliderValueAndPatternMenu)
{
    GAD_SliderRange range;
    range.clampLowOn = range.clampHighOn = 1;
    GAD_SliderValue v(&range);
    v.setValue(1.7f);
    EXPECT_FLOAT_EQ(v.getFloat(), 1);
    v.setValue(-3);
    EXPECT_FLOAT_EQ(v.getFloat(), 0);
    // A value linked to another takes its number by copy, and is held in
    // the range all the same.
    const struct {
        UI_Value source;
        float held;
    } linked[] = {{UI_Value(1.7f), 1}, {UI_Value(-2.5f), 0}, {UI_Value(4), 1},
                  {UI_Value(0.25f), 0.25f}};
    for (const auto &c : linked)
    {
        SCOPED_TRACE(c.held);
        v.setValue(c.source);
        EXPECT_FLOAT_EQ(v.getFloat(), c.held);
        UI_Value source(c.source);
        v.setValue(0.5f);
        UI_Event change(&source, nullptr, nullptr, 0);
        v.handleEvent(&change);
        EXPECT_FLOAT_EQ(v.getFloat(), c.held);
    }
    GAD_SliderValue free(nullptr);
    free.setValue(1.7f);
    EXPECT_FLOAT_EQ(free.getFloat(), 1.7f);

    GAD_PatternMenuValue menu("Folder[1-5]");
    EXPECT_EQ(menu.getEntryCount(), 5);
    EXPECT_STREQ(menu.getEntryLabel(0), "Folder1");
    EXPECT_STREQ(menu.getEntryLabel(4), "Folder5");
    EXPECT_STREQ(menu.getEntryLabel(5), "Invalid Index");
    EXPECT_STREQ(menu.getEntryLabel(-1), "Invalid Index");
    // A pattern of more names than a menu holds keeps the first 256.
    GAD_PatternMenuValue big("n[1-1000]");
    EXPECT_EQ(big.getEntryCount(), 256);
    GAD_PatternMenuValue none(nullptr);
    EXPECT_EQ(none.getEntryCount(), 0);
}
