#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Text.h"
#include "util/UT_Color.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Help that depends on the pointer: the left half and the right half of
// the gadget have their own texts.
class TwoPartFeel : public UI_HelpFeel
{
public:
    using UI_HelpFeel::UI_HelpFeel;
    const char *getHelp(const UI_DeviceState &state) override
    {
        return state.x < 50 ? "left part" : "right part";
    }
};

// A gadget that decides itself where help is offered: nowhere in its
// leftmost ten pixels, though it has a text.
class EdgeQuietFeel : public UI_HelpFeel
{
public:
    using UI_HelpFeel::UI_HelpFeel;
    int hasHelp(const UI_DeviceState &state) override
    {
        return state.x >= 10 && UI_HelpFeel::hasHelp(state);
    }
};

class UI_HelpFeelTest : public UI_GadgetFixture
{
protected:
    UI_HelpFeelTest() : UI_GadgetFixture(20) {}
    void TearDown() override
    {
        UI_HelpFeel::resetState();
        UI_GadgetFixture::TearDown();
    }

    UI_Event at(UI_Feel *f, int x, int y)
    {
        UI_Event e(UI_MOTION, f, f);
        e.state.x = int16_t(x);
        e.state.y = int16_t(y);
        return e;
    }

    // Opens f with the help text, the pointer entering it at (x, y), and
    // puts its popup on display.
    void showOn(UI_HelpFeel &f, const char *text, int x, int y)
    {
        f.setHelp(text);
        f.doOpen();
        UI_Event e = at(&f, x, y);
        f.beginLocate(&e);
        f.showHelp();
    }
};

} // namespace

TEST_F(UI_HelpFeelTest, TextAndSwitch)
{
    UI_HelpFeel f;
    UI_DeviceState s;
    EXPECT_EQ(f.hasHelp(s), 0);
    f.setHelp("Saves the file");
    EXPECT_EQ(f.hasHelp(s), 1);
    EXPECT_FLOAT_EQ(f.getHelpDelay(), 3.0f);
    f.setHelp(nullptr);
    EXPECT_EQ(f.hasHelp(s), 0);
    EXPECT_EQ(f.getHelp(s), nullptr);

    // With help switched off the pointer state is not recorded.
    f.setHelp("text");
    UI_HelpFeel::setHelpEnabled(0);
    UI_Event e = at(&f, 7, 9);
    f.beginLocate(&e);
    f.locate(&e);
    EXPECT_EQ(f.hasHelp(s), 0);
    EXPECT_EQ(UI_HelpFeel::getLastPointerState().x, 0);
    UI_HelpFeel::setHelpEnabled(1);
    f.locate(&e);
    EXPECT_EQ(UI_HelpFeel::getLastPointerState().x, 7);
}

// The pointer operations ask the gadget's own answer to whether it has
// help there.
TEST_F(UI_HelpFeelTest, PointerOperationsAskTheGadgetsOwnHelpAnswer)
{
    EdgeQuietFeel f(nullptr, 5, 5);
    f.setHelp("text");
    UI_Event quiet = at(&f, 4, 9);
    f.beginLocate(&quiet);
    f.locate(&quiet);
    EXPECT_EQ(UI_HelpFeel::getLastPointerState().x, 0);
    UI_Event offered = at(&f, 30, 9);
    f.locate(&offered);
    EXPECT_EQ(UI_HelpFeel::getLastPointerState().x, 30);
}

TEST_F(UI_HelpFeelTest, PopupFollowsTheTextUnderThePointer)
{
    TwoPartFeel f(nullptr, 5, 5);
    f.doOpen();
    UI_Event left = at(&f, 10, 60);
    f.beginLocate(&left);
    f.showHelp();
    ASSERT_EQ(UI_HelpFeel::getShownFeel(), &f);
    EXPECT_EQ(UI_HelpFeel::getPopupFeel()->getParent(), &f);
    // The same text keeps the popup.
    UI_Event stillLeft = at(&f, 20, 60);
    f.locate(&stillLeft);
    EXPECT_TRUE(f.isHelpShown());
    // Another text takes it away and help is recent for a second.
    UI_Event right = at(&f, 70, 60);
    f.locate(&right);
    EXPECT_FALSE(f.isHelpShown());
    EXPECT_EQ(f.getChildCount(), 0);
    EXPECT_EQ(UI_HelpFeel::getRecentFeel(), &f);
    // A press on any help feel ends the recent period.
    UI_HelpFeel other;
    other.beginPress(&right);
    EXPECT_EQ(UI_HelpFeel::getRecentFeel(), nullptr);
    EXPECT_EQ(manager->getTimerCount(), 0);
}

TEST_F(UI_HelpFeelTest, PopupStaysOnScreen)
{
    UI_HelpFeel f(nullptr, 5, 5);
    f.setHelp("help");
    f.doOpen();
    UI_Event e = at(&f, -30, 3); // left of the feel, near its bottom
    f.beginLocate(&e);
    f.showHelp();
    UI_Feel *popup = UI_HelpFeel::getPopupFeel();
    EXPECT_EQ(popup->getX(), 2);
    EXPECT_EQ(popup->getY(), 1);
    // Cancelling takes it away and starts the recent period.
    UI_HelpFeel::cancelHelp();
    EXPECT_EQ(UI_HelpFeel::getShownFeel(), nullptr);
    EXPECT_EQ(UI_HelpFeel::getRecentFeel(), &f);
}

TEST_F(UI_HelpFeelTest, DeletingTheRecentFeelStopsItsTimer)
{
    std::unique_ptr<UI_HelpFeel> f(new UI_HelpFeel(nullptr, 5, 5));
    f->setHelp("help");
    f->doOpen();
    UI_Event e = at(f.get(), 4, 4);
    f->beginLocate(&e);
    EXPECT_EQ(manager->getTimerCount(), 1); // the display waits its delay
    f->showHelp();
    f->endLocate(&e);
    EXPECT_EQ(UI_HelpFeel::getRecentFeel(), f.get());
    EXPECT_EQ(manager->getTimerCount(), 1);
    f.reset();
    EXPECT_EQ(UI_HelpFeel::getRecentFeel(), nullptr);
    EXPECT_EQ(manager->getTimerCount(), 0);
}

// The popup's left edge lies 8 pixels right of the pointer and its top
// edge 8 pixels below it; once its right edge would reach the screen's
// width it moves left by its own width.
TEST_F(UI_HelpFeelTest, PopupAtTheRightScreenEdgeMovesLeftByItsWidth)
{
    UI_HelpFeel f(nullptr, 5, 5);
    f.setHelp("help");
    f.doOpen();
    const int sw = UIscreenWidth(f.getRenderer());
    UI_Event first = at(&f, 92, 300);
    f.beginLocate(&first);
    f.showHelp();
    UI_Feel *popup = UI_HelpFeel::getPopupFeel();
    ASSERT_NE(popup, nullptr);
    const int pw = popup->getWidth(), ph = popup->getHeight();
    ASSERT_GT(pw, 8);
    EXPECT_EQ(popup->getX(), 100);
    EXPECT_NEAR(popup->getY(), 300 - ph - 8, 1);
    f.hideHelp(0);
    const struct
    {
        const char *name;
        int px;
        int x;
    } cases[] = {
        {"one pixel short of the edge", sw - 8 - pw - 1, sw - pw - 1},
        {"reaching the edge", sw - 8 - pw, sw - 2 * pw},
        {"past the edge", sw - 20, sw - 12 - pw},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Event e = at(&f, c.px, 300);
        f.locate(&e);
        f.showHelp();
        EXPECT_NEAR(popup->getX(), c.x, 1);
        f.hideHelp(0);
    }
}

// The popup's one label and feel: a left-justified label with 4 by 2
// pixel margins on 70 % grey inside a line border, in a feel of its own
// that lies in the full-screen overlay and is disabled between drawings
// so that it never takes events. A second display reuses both.
TEST_F(UI_HelpFeelTest, PopupIsAGreyLeftJustifiedLabelInADisabledOverlayFeel)
{
    UI_HelpFeel f(nullptr, 5, 5);
    showOn(f, "first text", 40, 300);
    UI_Feel *popup = UI_HelpFeel::getPopupFeel();
    ASSERT_NE(popup, nullptr);
    auto *label = dynamic_cast<UI_Label *>(popup->getLook());
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getFixedText(), "first text");
    EXPECT_EQ(label->getJustify(), 4);
    EXPECT_EQ(label->getMarginX(), 4);
    EXPECT_EQ(label->getMarginY(), 2);
    EXPECT_EQ(label->getBorderStyle(), 1);
    float rgb[3];
    label->getBackground().getRGB(&rgb[0], &rgb[1], &rgb[2]);
    for (float v : rgb)
        EXPECT_FLOAT_EQ(v, 0.7f);
    EXPECT_TRUE(popup->flags().isSet(UI_FEEL_OVERLAY));
    EXPECT_TRUE(popup->flags().isSet(UI_FEEL_FULL_OVERLAY));
    EXPECT_FALSE(popup->isEnabled());
    EXPECT_TRUE(f.isHelpShown());

    f.hideHelp(0);
    f.setHelp("second");
    f.showHelp();
    EXPECT_EQ(UI_HelpFeel::getPopupFeel(), popup);
    EXPECT_EQ(popup->getLook(), label);
    EXPECT_STREQ(label->getFixedText(), "second");
}

// Help stays recent for one second after its popup goes away, also when
// the pointer comes back to the same gadget and leaves it again before
// the next display is due: the recent period still ends on its own.
TEST_F(UI_HelpFeelTest, RecentPeriodOutlivesADisplayArmedAndDroppedOnTheSameFeel)
{
    UI_HelpFeel f(nullptr, 5, 5);
    showOn(f, "help", 4, 4);
    UI_Event e = at(&f, 4, 4);
    f.endLocate(&e);
    ASSERT_EQ(UI_HelpFeel::getRecentFeel(), &f);
    const int recentMs = manager->getTimerRemaining(&f);
    EXPECT_GT(recentMs, 0);
    EXPECT_LE(recentMs, 1000);

    f.beginLocate(&e); // back over the gadget: a display is armed
    EXPECT_EQ(manager->getTimerCount(), 2);
    f.endLocate(&e); // and gone before it came
    EXPECT_EQ(UI_HelpFeel::getRecentFeel(), &f);
    EXPECT_EQ(manager->getTimerCount(), 1);
    EXPECT_GT(manager->getTimerRemaining(&f), 0)
        << "the recent period lost its timer and would never end";

    // An armed display that comes due puts the popup on its feel.
    UI_HelpFeel g(nullptr, 5, 5);
    g.setHelp("other");
    g.doOpen();
    g.beginLocate(&e);
    ASSERT_EQ(manager->getTimerCount(), 2);
    UI_Event tick(UI_TIMER, manager.get(), manager.get());
    manager->handleEvent(&tick); // the earlier timer: the quick display
    EXPECT_EQ(UI_HelpFeel::getShownFeel(), &g);
    EXPECT_EQ(UI_HelpFeel::getRecentFeel(), nullptr);
}
