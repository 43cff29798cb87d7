#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A top-level window whose native part is a number.
class ScreenWindow : public UI_Window
{
public:
    ScreenWindow() { setNative(5); }
};

class UI_MenuButtonTest : public UI_GadgetFixture
{
protected:
    UI_MenuButtonTest() : UI_GadgetFixture(20) {}
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        manager->setOffscreenScreen(1000, 800);
    }

    UI_Event press(UI_Feel *f, int buttons)
    {
        UI_Event e(UI_BUTTON, f, f);
        e.state.buttons = uint16_t(buttons);
        return e;
    }
};

} // namespace

TEST_F(UI_MenuButtonTest, ShortClickOnADelayedButtonChoosesTheFirstEntry)
{
    UI_Feel menu(nullptr, 3, 4);
    UI_Value chosen(3), own(9);
    menu.setValue(&chosen);
    UI_MenuButton b(&menu, nullptr, 2, 1);
    b.setValue(&own);
    b.setDelayed(1);
    UI_Event e = press(&b, UI_BUTTON_LEFT);
    b.beginPress(&e);
    EXPECT_EQ(manager->getTimerCount(), 1);
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    e.state.buttons = 0;
    b.loseFocus(&e);
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    EXPECT_EQ(manager->getTimerCount(), 0);
    EXPECT_EQ(chosen.getInt(), 0);
    EXPECT_EQ(own.getInt(), 0);
    menu.setValue(nullptr);
    b.setValue(nullptr);
}

TEST_F(UI_MenuButtonTest, OpeningModes)
{
    UI_Feel menu(nullptr, 3, 4);
    UI_MenuButton b(&menu, nullptr, 2, 1);
    // A right press on a delayed button opens at once.
    b.setDelayed(1);
    UI_Event right = press(&b, UI_BUTTON_RIGHT);
    b.beginPress(&right);
    EXPECT_EQ(b.getOpenMenu(), &menu);
    right.state.buttons = 0;
    b.loseFocus(&right);
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    EXPECT_EQ(menu.getParent(), nullptr);

    // Sticky and delayed cancel each other.
    b.setSticky(1);
    EXPECT_EQ(b.getMode() & (UI_MENU_STICKY | UI_MENU_DELAYED),
              uint32_t(UI_MENU_STICKY));
    b.setDelayed(1);
    EXPECT_EQ(b.getMode() & (UI_MENU_STICKY | UI_MENU_DELAYED),
              uint32_t(UI_MENU_DELAYED));
    b.setSticky(1);

    // A sticky menu stays up after its opening release; the next release
    // takes it down.
    UI_Event left = press(&b, UI_BUTTON_LEFT);
    b.beginPress(&left);
    left.state.buttons = 0;
    b.loseFocus(&left);
    EXPECT_EQ(b.getOpenMenu(), &menu);
    EXPECT_TRUE(b.flags().isSet(UI_FEEL_MENU_HELD));
    b.loseFocus(&left);
    EXPECT_EQ(b.getOpenMenu(), nullptr);

    // Laying the button out takes an open menu down.
    b.beginPress(&left);
    ASSERT_EQ(b.getOpenMenu(), &menu);
    b.layout(nullptr);
    EXPECT_EQ(b.getOpenMenu(), nullptr);
}

// Menus show in the full-screen overlay: the screen bounds them, not their
// window. Drawn in their own window's plane, a menu is painted over by a
// view that draws its frames beneath it, and it is cut at that window's
// edges; so every menu goes to the full-screen overlay window above the
// window it belongs to, and the bounds are the screen's.
TEST_F(UI_MenuButtonTest, PlacementStaysOnTheScreen)
{
    struct Case
    {
        const char *name;
        int placement;
        float buttonX;
        float menuH;
        float x, y; // the menu's position in the button, UI units
    };
    // A window 200 by 100 pixels, its bottom 10 pixels above the bottom
    // of a 1000 by 800 screen; a button 40 by 20 pixels on its bottom
    // edge.
    const Case cases[] = {
        {"below flips above", UI_MENU_BELOW, 1, 4, 0, 1},
        // Taller than the window: above it on the screen.
        {"taller than the window", UI_MENU_BELOW, 1, 10, 0, 1},
        // Right of the button, past the window's right edge; its bottom
        // kept 2 pixels above the screen's.
        {"right past the window", UI_MENU_RIGHT, 8, 4, 2, -0.4f},
        {"above fits", UI_MENU_ABOVE, 1, 4, 0, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ScreenWindow win;
        win.setSize(10, 5);
        win.setPosition(5, 34.5f); // pixel y 690 from the top
        UI_Feel menu(nullptr, 3, c.menuH);
        UI_MenuButton b(&menu, nullptr, 2, 1);
        b.setPosition(c.buttonX, 0);
        win.appendChild(&b);
        b.setPlacement(c.placement);
        UI_Event e = press(&b, UI_BUTTON_LEFT);
        b.openMenu(&e, &menu);
        EXPECT_TRUE(menu.flags().isSet(UI_FEEL_FULL_OVERLAY));
        EXPECT_NEAR(menu.getUnitX(), c.x, 1e-5);
        EXPECT_NEAR(menu.getUnitY(), c.y, 1e-5);
        b.removeChild(&menu);
        win.removeChild(&b);
    }
}

// Windows, buttons and menus of random sizes and places on the screen:
// each menu lands where the reference model (tests/ui/menu_place_ref.py)
// puts it from the placement rules alone.
TEST_F(UI_MenuButtonTest, PlacementMatchesAnIndependentModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    const std::string path = dir.file("cases.txt");
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/ui/menu_place_ref.py' '" + path + "'"),
              0);
    std::string text;
    ASSERT_TRUE(kvtest::readFile(path, text));
    std::istringstream cases(text);
    std::string line;
    int count = 0, differ = 0;
    while (std::getline(cases, line))
    {
        std::istringstream in(line);
        int placement, qx, qy;
        float wx, wy, ww, wh, bx, by, bw, bh, mw, mh, x, y;
        ASSERT_TRUE(in >> placement >> wx >> wy >> ww >> wh >> bx >> by >> bw >> bh >> mw >> mh >>
                    qx >> qy >> x >> y);
        ScreenWindow win;
        win.setSize(ww, wh);
        win.setPosition(wx, wy);
        UI_Feel menu(nullptr, mw, mh);
        UI_MenuButton b(&menu, nullptr, bw, bh);
        b.setPosition(bx, by);
        win.appendChild(&b);
        b.setPlacement(placement);
        UI_Event e = press(&b, UI_BUTTON_LEFT);
        e.state.x = int16_t(qx);
        e.state.y = int16_t(qy);
        b.openMenu(&e, &menu);
        count++;
        if ((std::abs(menu.getUnitX() - x) > 1e-4f || std::abs(menu.getUnitY() - y) > 1e-4f) &&
            ++differ <= 5)
        {
            SCOPED_TRACE(line);
            EXPECT_NEAR(menu.getUnitX(), x, 1e-4);
            EXPECT_NEAR(menu.getUnitY(), y, 1e-4);
        }
        b.removeChild(&menu);
        win.removeChild(&b);
    }
    EXPECT_EQ(count, 800);
    EXPECT_EQ(differ, 0);
}

TEST_F(UI_MenuButtonTest, MenuHitTestFindsTheMenusChildren)
{
    // At 20 pixels a unit: the button 40 by 20 pixels at the window's
    // origin, its 3 by 4 menu placed above it (window pixels 0-59 by
    // 20-99) with two entries 3 by 2 units, the first at the bottom.
    ScreenWindow win;
    win.setSize(10, 5);
    win.setPosition(5, 34.5f);
    UI_Feel menu(nullptr, 3, 4);
    UI_Feel first(nullptr, 3, 2), second(nullptr, 3, 2);
    second.setPosition(0, 2);
    menu.appendChild(&first);
    menu.appendChild(&second);
    UI_MenuButton b(&menu, nullptr, 2, 1);
    win.appendChild(&b);
    for (UI_Feel *f : {static_cast<UI_Feel *>(&menu), &first, &second})
        f->flags().set(UI_FEEL_OPEN, 1);

    UI_Event e = press(&b, UI_BUTTON_LEFT);
    e.state.x = 500;
    EXPECT_EQ(b.findMenuFeelAt(&e), &b); // no menu: the button itself

    b.setPlacement(UI_MENU_ABOVE);
    b.openMenu(&e, &menu);
    struct Case
    {
        int x, y;
        UI_Feel *hit;
    };
    const Case cases[] = {
        {30, 30, &first}, {30, 70, &second}, {150, 30, nullptr},
        {10, 10, nullptr}, // on the button, not in the menu
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        e.state.x = int16_t(c.x);
        e.state.y = int16_t(c.y);
        EXPECT_EQ(b.findMenuFeelAt(&e), c.hit);
    }
    b.removeChild(&menu);
    menu.removeChild(&first);
    menu.removeChild(&second);
    win.removeChild(&b);
}

// A menu opened in the same pass as the pointer leaving a gadget whose help
// shows (a busy machine hands the move and the press over together) stays
// up through the window's next redraw: neither the menu nor the help popup
// takes part in the layout, so neither leaves the window's layout to be
// redone, which would take the menu down.
TEST_F(UI_MenuButtonTest, AMenuOpenedAsHelpGoesStaysUpThroughTheNextLayout)
{
    // A window as the player's: a column of a menu bar row and a gadget
    // with help.
    UI_Feel column(nullptr, -1, -1, UI_LAYOUT_VERTICAL);
    UI_Feel bar(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL);
    UI_Feel menu(nullptr, 3, 4);
    UI_MenuButton b(&menu, nullptr, 2, 1);
    b.setSticky(1);
    UI_HelpFeel gadget(nullptr, 5, 5);
    gadget.setHelp("Stops the song");
    bar.appendChild(&b);
    column.appendChild(&bar);
    column.appendChild(&gadget);
    column.doOpen();
    column.layout(nullptr);
    ASSERT_TRUE(column.flags().isSet(UI_FEEL_LAYOUT_VALID));
    // The window lays itself out before it draws when its layout is no
    // longer valid.
    auto redrawWindow = [&]() {
        if (!column.flags().isSet(UI_FEEL_LAYOUT_VALID))
            column.layout(nullptr);
    };

    UI_Event over(UI_MOTION, &gadget, &gadget);
    over.state.x = 20;
    over.state.y = 20;
    gadget.beginLocate(&over);
    gadget.showHelp();
    ASSERT_EQ(UI_HelpFeel::getShownFeel(), &gadget);
    EXPECT_TRUE(column.flags().isSet(UI_FEEL_LAYOUT_VALID))
        << "showing the help popup left the window to be laid out";
    redrawWindow();

    // One pass: the pointer leaves the gadget, the press opens the menu.
    gadget.endLocate(&over);
    EXPECT_EQ(UI_HelpFeel::getShownFeel(), nullptr);
    UI_Event e = press(&b, UI_BUTTON_LEFT);
    b.beginPress(&e);
    e.state.buttons = 0;
    b.loseFocus(&e);
    ASSERT_EQ(b.getOpenMenu(), &menu);
    redrawWindow();
    EXPECT_EQ(b.getOpenMenu(), &menu) << "the window's next layout took the menu down";

    // A layout the window needs for itself still takes it down.
    column.setLayoutValid(0);
    redrawWindow();
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    column.doClose();
    column.removeChild(&gadget);
    column.removeChild(&bar);
    bar.removeChild(&b);
    UI_HelpFeel::resetState();
}

namespace {

// A menu that notes the releases handed to it: a release is where a menu
// makes its choice.
class ChoosingMenu : public UI_Feel
{
public:
    ChoosingMenu() : UI_Feel(nullptr, 3, 4) {}
    void loseFocus(UI_Event *event) override
    {
        releases++;
        UI_Feel::loseFocus(event);
    }
    int releases = 0;
};

} // namespace

// Escape takes a held-open menu down without handing it a release, gives up
// the button's hold on the pointer and goes no further; its going down
// alone changes nothing, nor does any other key, which goes on to the key
// value above as before; with no menu open Escape goes on too.
TEST_F(UI_MenuButtonTest, EscapeTakesAnOpenMenuDownWithoutAChoice)
{
    ScreenWindow win;
    win.setSize(10, 5);
    UI_Value keys(0);
    win.setKeyValue(&keys);
    ChoosingMenu menu;
    UI_MenuButton b(&menu, nullptr, 2, 1);
    b.setSticky(1);
    win.appendChild(&b);
    auto key = [&](int type, int code, int value) {
        UI_Event e(type, &b, &b);
        e.state.key = uint16_t(code);
        e.state.value = value;
        keys.setValue(0);
        b.keyPressed(&e);
        return keys.getInt();
    };

    UI_Event e = press(&b, UI_BUTTON_LEFT);
    b.beginPress(&e);
    e.state.buttons = 0;
    b.loseFocus(&e);
    ASSERT_EQ(b.getOpenMenu(), &menu);
    ASSERT_EQ(b.getFocus(), &b);
    const int releases = menu.releases;

    EXPECT_EQ(key(UI_KEYUPDOWN, UI_KEY_ESCAPE, 1), 0);
    EXPECT_EQ(b.getOpenMenu(), &menu) << "Escape going down took the menu";
    EXPECT_EQ(key(UI_KEYBOARD, 1, 'a'), 'a') << "a key other than Escape stopped at the menu";
    EXPECT_EQ(b.getOpenMenu(), &menu);

    EXPECT_EQ(key(UI_KEYBOARD, UI_KEY_ESCAPE, 27), 0) << "the Escape went on";
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    EXPECT_EQ(menu.getParent(), nullptr);
    EXPECT_EQ(menu.releases, releases) << "the menu was handed a release to choose by";
    EXPECT_FALSE(b.flags().isSet(UI_FEEL_MENU_HELD));
    EXPECT_NE(b.getFocus(), &b) << "the button still holds the pointer";

    EXPECT_EQ(key(UI_KEYBOARD, UI_KEY_ESCAPE, 27), 27);
    win.removeChild(&b);
    win.setKeyValue(nullptr);
}

// Placements 5 and 6 put the menu at the pointer and stay there, the
// screen's edges aside. Button at (1, 0) units, 2 by 1; menu 3 by 4; the
// pointer 60, 40 pixels from the window's corner (2, 2 units from the
// button's). Worked by hand from the placement table.
TEST_F(UI_MenuButtonTest, PointerPlacementsCentreOnThePointer)
{
    struct Case
    {
        const char *name;
        int placement;
        int value; // 0 none, 1 int, 2 int array, 3 float
        float x, y;
    };
    const Case cases[] = {
        {"center", UI_MENU_CENTER, 0, 0.5f, 0.0f},
        {"xcf, int value: a sixth of the height below", UI_MENU_XCF, 1, 0.5f,
         2.0f - 4.0f / 6.0f},
        {"xcf, int array value", UI_MENU_XCF, 2, 0.5f, 2.0f - 4.0f / 6.0f},
        {"xcf, float value: half the height below", UI_MENU_XCF, 3, 0.5f, 0.0f},
        {"xcf, no value", UI_MENU_XCF, 0, 0.5f, 0.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ScreenWindow win;
        win.setSize(10, 5);
        win.setPosition(5, 0.5f);
        UI_Feel menu(nullptr, 3, 4);
        UI_MenuButton b(&menu, nullptr, 2, 1);
        b.setPosition(1, 0);
        win.appendChild(&b);
        b.setPlacement(c.placement);
        std::unique_ptr<UI_Value> v;
        if (c.value == 1)
            v = std::make_unique<UI_Value>(3);
        else if (c.value == 2)
        {
            const int ints[2] = {1, 2};
            v = std::make_unique<UI_Value>(ints, 2);
        }
        else if (c.value == 3)
            v = std::make_unique<UI_Value>(2.5f);
        b.setValue(v.get());
        UI_Event e = press(&b, UI_BUTTON_LEFT);
        e.state.x = 60;
        e.state.y = 40;
        b.openMenu(&e, &menu);
        EXPECT_NEAR(menu.getUnitX(), c.x, 1e-5);
        EXPECT_NEAR(menu.getUnitY(), c.y, 1e-5);
        b.setValue(nullptr);
        b.removeChild(&menu);
        win.removeChild(&b);
    }
}

// A sticky menu held open goes when the focus moves elsewhere, handed an
// empty release to choose by; so does a menu whose press leaves the button
// for somewhere outside it.
TEST_F(UI_MenuButtonTest, FocusMovingAwayOrDraggingOffTakesTheMenuDown)
{
    ScreenWindow win;
    win.setSize(10, 5);
    ChoosingMenu menu;
    UI_MenuButton b(&menu, nullptr, 2, 1);
    win.appendChild(&b);
    b.setSticky(1);
    UI_Event e = press(&b, UI_BUTTON_LEFT);
    b.beginPress(&e);
    e.state.buttons = 0;
    b.loseFocus(&e);
    ASSERT_TRUE(b.flags().isSet(UI_FEEL_MENU_HELD));
    int releases = menu.releases;
    b.focusMoved(nullptr);
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    EXPECT_EQ(menu.getParent(), nullptr);
    EXPECT_FALSE(b.flags().isSet(UI_FEEL_MENU_HELD));
    EXPECT_EQ(menu.releases, releases + 1);

    b.setSticky(0);
    UI_Event p = press(&b, UI_BUTTON_LEFT);
    b.beginPress(&p);
    ASSERT_EQ(b.getOpenMenu(), &menu);
    if (b.getFocus() == &b)
        b.setFocus(&b, 0);
    UI_Event away(UI_MOTION, &b, &b);
    away.state.x = 900;
    away.state.y = 900;
    b.dragLeft(&away);
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    EXPECT_FALSE(b.isPressed());
    win.removeChild(&b);
}

// A delayed press arms a 500 ms timer and opens nothing; a drag off the
// button while it waits (the button holding the focus) removes the timer
// and lets the button go, and no menu opens.
TEST_F(UI_MenuButtonTest, DelayedPressWaitsHalfASecondAndADragOffCancelsIt)
{
    ScreenWindow win;
    win.setSize(10, 5);
    UI_Feel menu(nullptr, 3, 4);
    UI_MenuButton b(&menu, nullptr, 2, 1);
    win.appendChild(&b);
    b.setDelayed(1);
    UI_Event e = press(&b, UI_BUTTON_LEFT);
    b.beginPress(&e);
    ASSERT_EQ(manager->getTimerCount(), 1);
    EXPECT_EQ(manager->getTimerRemaining(&b), 500);
    EXPECT_TRUE(b.getMode() & UI_MENU_PENDING);
    EXPECT_TRUE(b.flags().isSet(UI_FEEL_SLIDE_OVER));
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    b.setFocus(&b, 1);
    ASSERT_EQ(b.getFocus(), &b);
    b.dragLeft(&e);
    EXPECT_EQ(manager->getTimerCount(), 0);
    EXPECT_FALSE(b.getMode() & UI_MENU_PENDING);
    EXPECT_FALSE(b.flags().isSet(UI_FEEL_ARMED));
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    b.setFocus(&b, 0);
    win.removeChild(&b);
}
