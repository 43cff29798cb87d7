#include "ui/UI_Manager.h"
#include "ui/UI_Switcher.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"
#include "tests/ui/UI_TestManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class UI_SwitcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = UItestManager(nullptr, nullptr);
        manager->setOffscreenPixelsPerUnit(20);
    }
    void TearDown() override
    {
        for (UI_Feel *c : children)
            delete c;
        children.clear();
        manager.reset();
        UIresetFeelState();
    }
    void fill(UI_Feel &parent, const std::vector<std::pair<float, float>> &sizes)
    {
        for (auto s : sizes)
        {
            children.push_back(new UI_Feel(nullptr, s.first, s.second));
            parent.appendChild(children.back());
        }
    }
    std::vector<int> shown()
    {
        std::vector<int> open;
        for (size_t i = 0; i < children.size(); i++)
            if (children[i]->isOpen())
                open.push_back(int(i));
        return open;
    }
    std::vector<UI_Feel *> children;
    std::unique_ptr<UI_Manager> manager;
};

} // namespace

TEST_F(UI_SwitcherTest, ValueChoosesTheShownChild)
{
    UI_Value v(2);
    UI_Switcher s(nullptr, 5, 5);
    s.setValue(&v);
    fill(s, {{1, 1}, {1, 1}, {1, 1}});
    s.doOpen();
    EXPECT_EQ(shown(), (std::vector<int>{2}));
    v.setValue(0);
    s.valueChanged(1);
    EXPECT_EQ(shown(), (std::vector<int>{0}));
    // An index outside the children changes nothing.
    for (int bad : {3, -1, 1000})
    {
        SCOPED_TRACE(bad);
        v.setValue(bad);
        s.valueChanged(1);
        EXPECT_EQ(s.getCurrent(), children[0]);
        EXPECT_EQ(shown(), (std::vector<int>{0}));
    }
    EXPECT_EQ(s.switchTo(children[0]), 0); // already shown
    UI_Feel stranger;
    EXPECT_EQ(s.switchTo(&stranger), 0);
    s.setValue(nullptr);
    for (UI_Feel *c : children)
        s.removeChild(c);
}

TEST_F(UI_SwitcherTest, TightSizesItselfToTheShownChild)
{
    // Each page plus a margin of 0.5 on both sides: (4, 2) needs 5 by 3,
    // (6, 5) needs 7 by 6.
    UI_Switcher s;
    s.setTight(1);
    s.setMargins(0.5f, 0);
    fill(s, {{4, 2}, {6, 5}});
    s.layout(nullptr);
    EXPECT_FLOAT_EQ(s.getUnitWidth(), 5);
    EXPECT_FLOAT_EQ(s.getUnitHeight(), 3);
    EXPECT_FLOAT_EQ(children[0]->getUnitX(), 0.5f);
    s.switchToIndex(1);
    EXPECT_FLOAT_EQ(s.getUnitWidth(), 7);
    EXPECT_FLOAT_EQ(s.getUnitHeight(), 6);
    // A switch asks for a new size: back on the small page, the switcher
    // is as small as that page again.
    s.switchToIndex(0);
    EXPECT_FLOAT_EQ(s.getUnitWidth(), 5);
    EXPECT_FLOAT_EQ(s.getUnitHeight(), 3);
    for (UI_Feel *c : children)
        s.removeChild(c);

    // A layout without a switch keeps a size larger than the page needs.
    UI_Switcher big(nullptr, 10, 8);
    big.setTight(1);
    fill(big, {{4, 2}});
    big.layout(nullptr);
    EXPECT_FLOAT_EQ(big.getUnitWidth(), 10);
    EXPECT_FLOAT_EQ(big.getUnitHeight(), 8);
    // The tight layout records the size it came to, in pixels (20 per
    // unit), so a parent asking for its natural size gets it as it is.
    EXPECT_TRUE(big.flags().isSet(UI_FEEL_NATURAL_VALID));
    EXPECT_EQ(big.getNaturalPixelWidth(), 200);
    EXPECT_EQ(big.getNaturalPixelHeight(), 160);
    big.removeChild(children[2]);
}

TEST_F(UI_SwitcherTest, MenuContainerShowsItsMenuOnCtrlRight)
{
    UI_Feel menu(nullptr, 2, 2);
    UI_MenuContainer box(&menu, 4, 4, UI_LAYOUT_HORIZONTAL);
    fill(box, {{4, 4}});
    box.doOpen();
    UI_Event e(UI_BUTTON, &box, &box);
    e.state.x = 10;
    e.state.y = 10;
    e.state.buttons = UI_BUTTON_RIGHT;
    EXPECT_EQ(box.findFeelAt(&e), children[0]); // a plain right click
    e.state.modifiers = UI_MOD_CTRL;
    EXPECT_EQ(box.findFeelAt(&e), &box);
    box.beginPress(&e);
    EXPECT_TRUE(box.isMenuShown());
    EXPECT_EQ(menu.getParent(), &box);
    // Without a window the container cannot take the grab, so no grab-lost
    // call follows the release: the release itself hides the menu, which
    // would otherwise stay up with the button released.
    e.state.buttons = 0;
    box.loseFocus(&e);
    EXPECT_FALSE(box.isMenuShown());
    EXPECT_EQ(menu.getParent(), nullptr);
    box.removeChild(children[0]);
}

// While the menu is up, the search meets only the menu's entries; a point
// on the container that no entry covers finds the container itself, as
// any feel's search does when none of its children is hit.
TEST_F(UI_SwitcherTest, MenuContainerSearchWhileTheMenuIsUp)
{
    UI_Feel menu(nullptr, 2, 2);
    UI_Feel entry(nullptr, 1, 1);
    menu.appendChild(&entry);
    UI_MenuContainer box(&menu, 4, 4, UI_LAYOUT_HORIZONTAL);
    fill(box, {{4, 4}});
    box.doOpen();
    UI_Event e(UI_BUTTON, &box, &box);
    e.state.buttons = UI_BUTTON_RIGHT;
    e.state.modifiers = UI_MOD_CTRL;
    box.beginPress(&e);
    ASSERT_TRUE(box.isMenuShown());
    menu.doOpen();
    e.state.modifiers = 0;
    struct Case
    {
        const char *what;
        int x, y;
        UI_Feel *found;
    } cases[] = {
        {"an entry of the menu", 10, 10, &entry},
        {"the container beside the menu", 70, 70, &box},
        {"outside the container", 90, 10, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        e.state.x = int16_t(c.x);
        e.state.y = int16_t(c.y);
        EXPECT_EQ(box.findFeelAt(&e), c.found);
        EXPECT_EQ(e.state.x, c.x); // the event as it was
    }
    box.hideMenu();
    menu.removeChild(&entry);
    box.removeChild(children[0]);
}

namespace {

// A window whose native part is a number, so that a grab works in it.
class GrabWindow : public UI_Window
{
public:
    GrabWindow() { setNative(9); }
    // Holds the flex, open, in a 10 by 10 window.
    void hold(UI_Flex &flex)
    {
        setSize(10, 10);
        appendChild(&flex);
        doOpen();
    }
};

} // namespace

// In a window the container takes the grab for Ctrl+right; the release
// passes to the menu and ends the grab, and the grab-lost call takes the
// menu away again.
TEST_F(UI_SwitcherTest, MenuContainerMenuLastsAsLongAsItsGrab)
{
    UI_Feel menu(nullptr, 2, 2);
    UI_MenuContainer box(&menu, 4, 4, UI_LAYOUT_HORIZONTAL);
    GrabWindow win;
    win.setSize(10, 10);
    win.appendChild(&box);
    win.doOpen();
    UI_Event e(UI_BUTTON, &box, &box);
    e.state.buttons = UI_BUTTON_RIGHT;
    e.state.modifiers = UI_MOD_CTRL;
    box.beginPress(&e);
    EXPECT_EQ(win.getFocus(), &box);
    ASSERT_TRUE(box.isMenuShown());
    EXPECT_EQ(menu.getParent(), &box);
    EXPECT_FLOAT_EQ(menu.getUnitX(), 0);
    EXPECT_FLOAT_EQ(menu.getUnitY(), 0);
    e.state.buttons = 0;
    box.loseFocus(&e);
    EXPECT_EQ(win.getFocus(), nullptr);
    EXPECT_FALSE(box.isMenuShown());
    EXPECT_EQ(menu.getParent(), nullptr);

    // A plain right press is the container's own: no menu, and the
    // pressed flag lasts until the release.
    e.state.buttons = UI_BUTTON_RIGHT;
    e.state.modifiers = 0;
    box.beginPress(&e);
    EXPECT_FALSE(box.isMenuShown());
    EXPECT_TRUE(box.flags().isSet(UI_FEEL_ARMED));
    e.state.buttons = 0;
    box.loseFocus(&e);
    EXPECT_FALSE(box.flags().isSet(UI_FEEL_ARMED));
    win.removeChild(&box);
}

TEST_F(UI_SwitcherTest, FlexChoosesItsPartByButtonAndAlt)
{
    struct Case
    {
        const char *name;
        int buttons;
        int modifiers;
        int part; // -1: none for that button
    };
    const Case cases[] = {
        {"left", UI_BUTTON_LEFT, 0, 0},
        {"left and right", UI_BUTTON_LEFT | UI_BUTTON_RIGHT, 0, 0},
        {"alt middle", UI_BUTTON_MIDDLE, UI_MOD_ALT, 4},
        {"right without a part", UI_BUTTON_RIGHT, 0, -1},
    };
    UI_Feel parts[6];
    UI_Feel *slots[6] = {&parts[0], &parts[1], nullptr,
                         &parts[3], &parts[4], &parts[5]};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        GrabWindow win;
        UI_Flex flex(slots, nullptr, 3, 2);
        win.hold(flex);
        UI_Event e(UI_BUTTON, &flex, &flex);
        e.state.buttons = uint16_t(c.buttons);
        e.state.modifiers = uint16_t(c.modifiers);
        flex.beginPress(&e);
        EXPECT_EQ(win.getFocus(), &flex); // the flex holds the grab
        if (c.part < 0)
            EXPECT_EQ(flex.getCurrent(), nullptr);
        else
        {
            EXPECT_EQ(flex.getCurrent(), &parts[c.part]);
            EXPECT_EQ(parts[c.part].getParent(), &flex);
            EXPECT_FLOAT_EQ(parts[c.part].getUnitWidth(), 3);
        }
        e.state.buttons = 0;
        flex.loseFocus(&e);
        // The release ends the grab, which takes the part away.
        EXPECT_EQ(win.getFocus(), nullptr);
        EXPECT_EQ(flex.getCurrent(), nullptr);
        EXPECT_EQ(flex.getChildCount(), 0);
        win.removeChild(&flex);
    }
}

// While a part is in use the flex carries the part's bit 16 and gives its
// own back on release. A part with bit 28 keeps the grab after the release
// and stays the flex's child until the grab is lost; one without it goes
// at the release.
TEST_F(UI_SwitcherTest, FlexPartsCarryTheirHoldAndGrabBits)
{
    const uint32_t hold = 0x10000, keepsGrab = 0x10000000;
    UI_Feel sticky, plain;
    sticky.flags().set(hold | keepsGrab, 1);
    UI_Feel *slots[6] = {&sticky, &plain, nullptr, nullptr, nullptr, nullptr};
    GrabWindow win;
    UI_Flex flex(slots, nullptr, 3, 2);
    win.hold(flex);
    UI_Event e(UI_BUTTON, &flex, &flex);

    e.state.buttons = UI_BUTTON_LEFT;
    flex.beginPress(&e);
    EXPECT_TRUE(flex.flags().isSet(hold)); // the part's bit, for now
    e.state.buttons = 0;
    flex.loseFocus(&e);
    EXPECT_FALSE(flex.flags().isSet(hold)); // its own again
    EXPECT_EQ(win.getFocus(), &flex);       // the part keeps the grab
    EXPECT_EQ(sticky.getParent(), &flex);
    EXPECT_EQ(flex.getCurrent(), &sticky);
    win.setFocus(&flex, 0); // the grab ends: the part goes
    EXPECT_EQ(flex.getCurrent(), nullptr);
    EXPECT_EQ(sticky.getParent(), nullptr);

    e.state.buttons = UI_BUTTON_MIDDLE;
    flex.beginPress(&e);
    EXPECT_FALSE(flex.flags().isSet(hold));
    EXPECT_EQ(flex.getCurrent(), &plain);
    e.state.buttons = 0;
    flex.loseFocus(&e);
    EXPECT_EQ(win.getFocus(), nullptr);
    EXPECT_EQ(plain.getParent(), nullptr);
    win.removeChild(&flex);
}
