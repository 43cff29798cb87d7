#include "ui/UI_Button.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Manager.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"
#include "tests/ui/UI_TestManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A strip of buttons 2 by 1 units side by side: at 20 pixels per unit the
// children span x 0-39, 40-79, 80-119.
class UI_ButtonStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = UItestManager(nullptr, nullptr);
        manager->setOffscreenPixelsPerUnit(20);
    }
    void TearDown() override
    {
        for (UI_Button *b : buttons)
        {
            if (strip)
                strip->removeChild(b);
            delete b;
        }
        buttons.clear();
        strip.reset();
        manager.reset();
        UIresetFeelState();
    }

    void build(int kind, int buttonType, int count, UI_Value *value)
    {
        strip.reset(new UI_ButtonStrip(kind, UI_LAYOUT_HORIZONTAL));
        if (value)
            strip->setValue(value);
        for (int i = 0; i < count; i++)
        {
            buttons.push_back(new UI_Button(nullptr, buttonType, 2, 1));
            strip->appendChild(buttons.back());
        }
        strip->layout(nullptr);
        strip->doOpen();
        if (value)
            strip->valueChanged(1);
    }

    // A press and release on child i, or a press, a slide and a release.
    void click(int from, int to = -1)
    {
        UI_Event e(UI_BUTTON, strip.get(), strip.get());
        e.state.x = int16_t(40 * from + 10);
        e.state.y = 10;
        e.state.buttons = UI_BUTTON_LEFT;
        strip->beginPress(&e);
        if (to >= 0)
        {
            e.state.x = int16_t(40 * to + 10);
            strip->dragMoved(&e);
        }
        e.state.buttons = 0;
        strip->loseFocus(&e);
    }

    std::vector<int> onChildren()
    {
        std::vector<int> on;
        for (size_t i = 0; i < buttons.size(); i++)
            if (buttons[i]->isPressed())
                on.push_back(int(i));
        return on;
    }

    std::unique_ptr<UI_ButtonStrip> strip;
    std::vector<UI_Button *> buttons;
    std::unique_ptr<UI_Manager> manager;
};

} // namespace

TEST_F(UI_ButtonStripTest, TogglesFollowAndSetBits)
{
    UI_Value v(5);
    build(UI_STRIP_TOGGLES, UI_BUTTON_TOGGLE, 3, &v);
    EXPECT_EQ(onChildren(), (std::vector<int>{0, 2}));
    click(1);
    EXPECT_EQ(v.getInt(), 7);
    click(0);
    EXPECT_EQ(v.getInt(), 6);
    strip->setValue(nullptr);
}

TEST_F(UI_ButtonStripTest, ToggleBitsStopAtTheWord)
{
    UI_Value v(0);
    build(UI_STRIP_TOGGLES, UI_BUTTON_TOGGLE, 40, &v);
    click(30); // the last child with a bit of its own but one
    EXPECT_EQ(v.getInt(), 1 << 30);
    v.setValue(-1);
    strip->valueChanged(1);
    EXPECT_FALSE(buttons[35]->isPressed()); // no bit past the word
    EXPECT_TRUE(buttons[30]->isPressed());
    strip->setValue(nullptr);
}

// Counts the announcements a strip makes through its bound value.
struct StripCountedValue : UI_Value
{
    explicit StripCountedValue(int v) : UI_Value(v) {}
    void changed(UI_Object *source, int data,
                 const UI_DeviceState *state) override
    {
        announcements++;
        UI_Value::changed(source, data, state);
    }
    int announcements = 0;
};

TEST_F(UI_ButtonStripTest, RadioKinds)
{
    struct Case
    {
        const char *name;
        int kind;
        int start;
        int clicked;
        int announced; // the value afterwards
        int announcements;
        std::vector<int> on;
    };
    // Pressing the child already chosen in a plain radio strip announces
    // nothing; the clearable kind clears and announces -1.
    const Case cases[] = {
        {"radio picks another", UI_STRIP_RADIO, 1, 2, 2, 1, {2}},
        {"radio keeps its choice", UI_STRIP_RADIO, 1, 1, 1, 0, {1}},
        {"clearable picks another", UI_STRIP_RADIO_CLEARABLE, 1, 2, 2, 1, {2}},
        {"clearable clears", UI_STRIP_RADIO_CLEARABLE, 1, 1, -1, 1, {}},
        {"out of range selects none", UI_STRIP_RADIO, 7, -1, 7, 0, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        StripCountedValue v(c.start);
        build(c.kind, UI_BUTTON_SET, 3, &v);
        v.announcements = 0;
        if (c.clicked >= 0)
        {
            click(c.clicked);
            EXPECT_EQ(v.announcements, c.announcements);
            strip->valueChanged(1); // the announcement as delivered
        }
        EXPECT_EQ(v.getInt(), c.announced);
        EXPECT_EQ(onChildren(), c.on);
        strip->setValue(nullptr);
        TearDown();
        SetUp();
    }
}

// A radio strip shows one choice, also after the pointer passed over
// another child before the click: the child it showed before goes off.
// The release turns every other child off: leaving the strip made the
// last child under the pointer the current one, so turning on the chosen
// child alone left the one shown before lit beside it (two choices lit).
TEST_F(UI_ButtonStripTest, RadioShowsOneChoiceAfterThePointerPassed)
{
    for (int kind : {int(UI_STRIP_RADIO), int(UI_STRIP_RADIO_CLEARABLE)})
    {
        SCOPED_TRACE(kind);
        UI_Value v(0);
        build(kind, UI_BUTTON_SET, 3, &v);
        // Pressed twice: the first child's own press state says "was on".
        click(0);
        click(0);
        v.setValue(0);
        strip->valueChanged(1);
        ASSERT_EQ(onChildren(), std::vector<int>{0});
        UI_Event e(UI_MOTION, strip.get(), strip.get());
        e.state.x = 50;
        e.state.y = 10;
        strip->beginLocate(&e);
        strip->endLocate(&e);
        click(2);
        strip->valueChanged(1); // the announcement as delivered
        EXPECT_EQ(v.getInt(), 2);
        EXPECT_EQ(onChildren(), std::vector<int>{2});
        strip->setValue(nullptr);
        TearDown();
        SetUp();
    }
}

// A radio strip shows the child its value names, and none when the value
// names no child or the strip has no value.
TEST_F(UI_ButtonStripTest, RadioFollowsItsValue)
{
    UI_Value v(1);
    build(UI_STRIP_RADIO, UI_BUTTON_SET, 3, &v);
    const struct
    {
        int value;
        std::vector<int> on;
    } cases[] = {{2, {2}}, {7, {}}, {0, {0}}, {-1, {}}, {1, {1}}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        v.setValue(c.value);
        strip->valueChanged(1);
        EXPECT_EQ(onChildren(), c.on);
    }
    strip->setValue(nullptr);
    strip->valueChanged(1);
    EXPECT_EQ(onChildren(), std::vector<int>{});
}

TEST_F(UI_ButtonStripTest, SlidingLeavesAndEnters)
{
    build(UI_STRIP_PLAIN, UI_BUTTON_PUSH, 3, nullptr);
    UI_Event e(UI_BUTTON, strip.get(), strip.get());
    e.state.x = 10;
    e.state.y = 10;
    e.state.buttons = UI_BUTTON_LEFT;
    strip->beginPress(&e);
    EXPECT_EQ(onChildren(), (std::vector<int>{0}));
    e.state.x = 50;
    strip->dragMoved(&e);
    EXPECT_EQ(onChildren(), (std::vector<int>{1}));
    EXPECT_EQ(strip->getCurrentChild(), buttons[1]);
    e.state.x = 500; // off every child
    strip->dragMoved(&e);
    EXPECT_EQ(onChildren(), (std::vector<int>{}));
    EXPECT_EQ(strip->getCurrentChild(), nullptr);
}

TEST_F(UI_ButtonStripTest, MenuHitTest)
{
    build(UI_STRIP_PLAIN, UI_BUTTON_PUSH, 3, nullptr);
    UI_Event e(UI_BUTTON, strip.get(), strip.get());
    e.state.y = 10;
    struct Case
    {
        int x;
        int child; // -1: none
    };
    const Case cases[] = {{10, 0}, {50, 1}, {119, 2}, {120, -1}, {500, -1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.x);
        e.state.x = int16_t(c.x);
        EXPECT_EQ(strip->findMenuFeelAt(&e),
                  c.child < 0 ? nullptr : buttons[size_t(c.child)]);
    }
    e.state.x = 50;
    strip->doClose();
    EXPECT_EQ(strip->findMenuFeelAt(&e), nullptr);
}

namespace {

// A child that writes down the pointer operations the strip hands it.
class LoggingChild : public UI_Feel
{
public:
    LoggingChild(int index, std::vector<std::string> &log)
        : UI_Feel(nullptr, 2, 1), myIndex(index), myLog(log)
    {
    }
    void beginPress(UI_Event *) override { note("press"); }
    void dragMoved(UI_Event *) override { note("drag"); }
    void dragEntered(UI_Event *) override { note("enter"); }
    void dragLeft(UI_Event *) override { note("leave"); }
    void loseFocus(UI_Event *) override { note("release"); }
    void beginLocate(UI_Event *) override { note("begin locate"); }
    void locate(UI_Event *) override { note("locate"); }
    void endLocate(UI_Event *) override { note("end locate"); }

private:
    void note(const char *what)
    {
        myLog.push_back(std::to_string(myIndex) + " " + what);
    }
    int myIndex;
    std::vector<std::string> &myLog;
};

// A strip of the kind, laid out and open, of three logging children.
std::vector<std::unique_ptr<LoggingChild>>
loggingStrip(std::unique_ptr<UI_ButtonStrip> &strip, int kind, std::vector<std::string> &log)
{
    strip.reset(new UI_ButtonStrip(kind, UI_LAYOUT_HORIZONTAL));
    std::vector<std::unique_ptr<LoggingChild>> kids;
    for (int i = 0; i < 3; i++)
    {
        kids.emplace_back(new LoggingChild(i, log));
        strip->appendChild(kids.back().get());
    }
    strip->layout(nullptr);
    strip->doOpen();
    return kids;
}

} // namespace

// In a menu bar a release over a second button, after a press on the
// first, arms the second instead of releasing: the next press carries on
// with it as a drag and starts no new press. A release over the button
// armed at the press releases it.
TEST_F(UI_ButtonStripTest, MenuBarArmsTheButtonReleasedOver)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LoggingChild>> kids =
        loggingStrip(strip, UI_STRIP_MENU_BAR, log);
    UI_Event e(UI_BUTTON, strip.get(), strip.get());
    e.state.y = 10;
    auto step = [&](int x, int buttons, void (UI_ButtonStrip::*op)(UI_Event *)) {
        e.state.x = int16_t(x);
        e.state.buttons = uint16_t(buttons);
        (strip.get()->*op)(&e);
    };
    step(10, UI_BUTTON_LEFT, &UI_ButtonStrip::beginPress);
    step(50, 0, &UI_ButtonStrip::loseFocus);
    EXPECT_EQ(log, (std::vector<std::string>{"0 press", "0 leave", "1 enter"}));
    EXPECT_EQ(strip->getArmedChild(), kids[1].get());

    // The focus going elsewhere releases the armed button.
    log.clear();
    strip->focusMoved(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"1 release"}));
    EXPECT_EQ(strip->getArmedChild(), nullptr);
    step(10, UI_BUTTON_LEFT, &UI_ButtonStrip::beginPress);
    step(50, 0, &UI_ButtonStrip::loseFocus);
    ASSERT_EQ(strip->getArmedChild(), kids[1].get());

    log.clear();
    step(50, UI_BUTTON_LEFT, &UI_ButtonStrip::beginPress);
    EXPECT_EQ(log, (std::vector<std::string>{"1 drag"}));
    EXPECT_EQ(strip->getCurrentChild(), kids[1].get());
    EXPECT_EQ(strip->getArmedChild(), nullptr);

    // Released where the press found it armed: the release goes to it.
    log.clear();
    step(50, 0, &UI_ButtonStrip::loseFocus);
    EXPECT_EQ(log, (std::vector<std::string>{"1 drag", "1 release"}));
    EXPECT_EQ(strip->getArmedChild(), nullptr);
    for (auto &k : kids)
        strip->removeChild(k.get());
}

// With no button held the child under the pointer is located: moving
// within it passes the motion on, moving to another ends the first and
// begins the second, and the end of locating makes the located child the
// current one.
TEST_F(UI_ButtonStripTest, LocatingFollowsThePointer)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LoggingChild>> kids =
        loggingStrip(strip, UI_STRIP_PLAIN, log);
    UI_Event e(UI_BUTTON, strip.get(), strip.get());
    e.state.y = 10;
    const struct
    {
        int x;
        void (UI_ButtonStrip::*op)(UI_Event *);
    } steps[] = {{10, &UI_ButtonStrip::beginLocate}, {20, &UI_ButtonStrip::locate},
                 {50, &UI_ButtonStrip::locate},      {500, &UI_ButtonStrip::locate},
                 {90, &UI_ButtonStrip::locate},      {90, &UI_ButtonStrip::endLocate}};
    for (const auto &s : steps)
    {
        e.state.x = int16_t(s.x);
        (strip.get()->*s.op)(&e);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"0 begin locate", "0 locate", "0 end locate",
                                             "1 begin locate", "1 end locate",
                                             "2 begin locate", "2 end locate"}));
    EXPECT_EQ(strip->getCurrentChild(), kids[2].get());
    for (auto &k : kids)
        strip->removeChild(k.get());
}

// A press released off every child cancels: the release's drag finds no
// child, brings back the child selected before the press and (clearable
// kind) forgets it as the one selected before, so the release selects it
// again instead of clearing it. Only a release on the selected child
// itself clears a clearable strip. Traced by hand from the strip's rules:
// value 1, children at x 0-39, 40-79, 80-119, the release at x 500.
TEST_F(UI_ButtonStripTest, RadioReleaseOffTheChildrenKeepsTheChoice)
{
    struct Case
    {
        const char *name;
        int kind;
        int pressed;
        int releasedX;
        int value; // afterwards
        std::vector<int> on;
    };
    const Case cases[] = {
        {"clearable, another child, released off", UI_STRIP_RADIO_CLEARABLE, 0, 500, 1, {1}},
        {"clearable, the selected child, released off", UI_STRIP_RADIO_CLEARABLE, 1, 500, 1, {1}},
        {"clearable, the selected child, released on it", UI_STRIP_RADIO_CLEARABLE, 1, 50, -1, {}},
        {"radio, another child, released off", UI_STRIP_RADIO, 0, 500, 1, {1}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Value v(1);
        build(c.kind, UI_BUTTON_SET, 3, &v);
        UI_Event e(UI_BUTTON, strip.get(), strip.get());
        e.state.x = int16_t(40 * c.pressed + 10);
        e.state.y = 10;
        e.state.buttons = UI_BUTTON_LEFT;
        strip->beginPress(&e);
        e.state.x = int16_t(c.releasedX);
        e.state.buttons = 0;
        strip->loseFocus(&e);
        strip->valueChanged(1); // the announcement as delivered
        EXPECT_EQ(v.getInt(), c.value);
        EXPECT_EQ(onChildren(), c.on);
        strip->setValue(nullptr);
        TearDown();
        SetUp();
    }
}

namespace {

// A top-level window whose native part is a number: it holds the pointer
// grab the strip takes and the key value keys end up in.
class GrabWindow : public UI_Window
{
public:
    GrabWindow() { setNative(5); }
};


// A menu bar of n menu titles, each with a small menu, laid out and opened
// in a window; at(i, buttons) is the event at the middle of title i in the
// window's pixels. close() takes it all down again.
struct MenuBarInWindow
{
    MenuBarInWindow(GrabWindow &w, UI_ButtonStrip *b, int n)
        : win(w), bar(b), e(UI_BUTTON, b, b)
    {
        for (int i = 0; i < n; i++)
        {
            menus.emplace_back(new UI_Feel(nullptr, 3, 4));
            titles.emplace_back(new UI_MenuButton(menus.back().get(), nullptr, 2, 1));
            bar->appendChild(titles.back().get());
        }
        win.appendChild(bar);
        win.layout(nullptr);
        win.doOpen();
    }
    UI_Event *at(int i, int buttons)
    {
        UI_Feel *t = titles[size_t(i)].get();
        e.state.x = int16_t(bar->getX() + t->getX() + t->getWidth() / 2);
        e.state.y = int16_t(bar->getY() + t->getY() + t->getHeight() / 2);
        e.state.buttons = uint16_t(buttons);
        return &e;
    }
    void close()
    {
        bar->focusMoved(nullptr);
        win.doClose();
        for (auto &t : titles)
            bar->removeChild(t.get());
        win.removeChild(bar);
    }

    GrabWindow &win;
    UI_ButtonStrip *bar;
    std::vector<std::unique_ptr<UI_Feel>> menus;
    std::vector<std::unique_ptr<UI_MenuButton>> titles;
    UI_Event e;
};

} // namespace

// A menu bar of menu buttons in a window, as the player's bar: a press on
// the first slides to the second, which takes the first menu down and
// opens its own; released there the menu stays and the strip keeps the
// pointer, so that one press on the third moves the open menu there, and
// a click on the open title takes it down. Keys typed while a menu is up
// reach the strip (it holds the pointer): Escape takes the menu down and
// lets the pointer go, so the next click opens a menu at once; other keys,
// and Escape with no menu up, go on once to the window's key value.
TEST_F(UI_ButtonStripTest, AMenuBarOfMenuButtonsSlidesAndTakesKeys)
{
    GrabWindow win;
    win.setSize(10, 5);
    UI_Value keys(0);
    win.setKeyValue(&keys);
    UI_ButtonStrip *bar = new UI_ButtonStrip(UI_STRIP_MENU_BAR, UI_LAYOUT_HORIZONTAL);
    strip.reset(bar);
    MenuBarInWindow menuBar(win, bar, 3);
    auto &titles = menuBar.titles;
    auto at = [&](int i, int buttons) { return menuBar.at(i, buttons); };
    // Which titles have their menu up.
    auto open = [&]() {
        std::vector<int> up;
        for (size_t i = 0; i < titles.size(); i++)
            if (titles[i]->getOpenMenu())
                up.push_back(int(i));
        return up;
    };
    auto key = [&](int code, int value) {
        UI_Event k(UI_KEYBOARD, bar, bar);
        k.state.key = uint16_t(code);
        k.state.value = value;
        keys.setValue(0);
        bar->keyPressed(&k);
        return keys.getInt();
    };

    bar->beginPress(at(0, UI_BUTTON_LEFT));
    EXPECT_EQ(open(), (std::vector<int>{0}));
    bar->dragMoved(at(1, UI_BUTTON_LEFT));
    EXPECT_EQ(open(), (std::vector<int>{1})) << "the slide kept the first menu";
    bar->loseFocus(at(1, 0));
    EXPECT_EQ(open(), (std::vector<int>{1})) << "the release took the menu down";
    EXPECT_EQ(bar->getFocus(), bar);

    bar->beginPress(at(2, UI_BUTTON_LEFT));
    bar->loseFocus(at(2, 0));
    EXPECT_EQ(open(), (std::vector<int>{2})) << "one click did not move the menu";
    bar->beginPress(at(2, UI_BUTTON_LEFT));
    bar->loseFocus(at(2, 0));
    EXPECT_EQ(open(), (std::vector<int>{})) << "a click on the open title left it up";
    EXPECT_NE(bar->getFocus(), bar);

    bar->beginPress(at(1, UI_BUTTON_LEFT));
    bar->loseFocus(at(1, 0));
    ASSERT_EQ(open(), (std::vector<int>{1}));
    EXPECT_EQ(key(1, 'a'), 'a') << "a key other than Escape stopped in the bar";
    EXPECT_EQ(open(), (std::vector<int>{1}));
    EXPECT_EQ(key(UI_KEY_ESCAPE, 27), 0) << "the Escape went on past the open menu";
    EXPECT_EQ(open(), (std::vector<int>{}));
    EXPECT_NE(bar->getFocus(), bar) << "the bar still holds the pointer";
    EXPECT_EQ(bar->getArmedChild(), nullptr);
    EXPECT_EQ(key(UI_KEY_ESCAPE, 27), 27);
    bar->beginPress(at(1, UI_BUTTON_LEFT));
    bar->loseFocus(at(1, 0));
    EXPECT_EQ(open(), (std::vector<int>{1})) << "the click after Escape opened no menu";

    menuBar.close();
    win.setKeyValue(nullptr);
}

// A title whose menu Escape took down hears the pointer leave the bar: its
// look shows the pointer inside (a menu title's light arrow) only while the
// pointer is there. Escape once left the title marked inside for good, so
// File kept a light arrow after its menu closed and the pointer went.
TEST_F(UI_ButtonStripTest, ATitleClosedByEscapeHearsThePointerLeave)
{
    GrabWindow win;
    win.setSize(10, 5);
    UI_ButtonStrip *bar = new UI_ButtonStrip(UI_STRIP_MENU_BAR, UI_LAYOUT_HORIZONTAL);
    strip.reset(bar);
    MenuBarInWindow menuBar(win, bar, 2);
    auto &titles = menuBar.titles;
    auto at = [&](int i, int buttons) { return menuBar.at(i, buttons); };
    auto inside = [&](int i) { return titles[size_t(i)]->flags().isSet(UI_FEEL_INSIDE) != 0; };
    UI_Event escape(UI_KEYBOARD, bar, bar);
    escape.state.key = uint16_t(UI_KEY_ESCAPE);
    escape.state.value = 27;

    for (const bool byEscape : {false, true})
    {
        SCOPED_TRACE(byEscape ? "closed by Escape" : "closed by a click");
        bar->beginLocate(at(0, 0));
        ASSERT_TRUE(inside(0));
        bar->beginPress(at(0, UI_BUTTON_LEFT));
        bar->loseFocus(at(0, 0));
        ASSERT_NE(titles[0]->getOpenMenu(), nullptr);
        if (byEscape)
            bar->keyPressed(&escape);
        else
        {
            bar->beginPress(at(0, UI_BUTTON_LEFT));
            bar->loseFocus(at(0, 0));
        }
        ASSERT_EQ(titles[0]->getOpenMenu(), nullptr);
        // The pointer leaves the bar without another move over it.
        bar->endLocate(at(0, 0));
        EXPECT_FALSE(inside(0)) << "the title still shows the pointer inside";
        EXPECT_FALSE(inside(1));
    }

    menuBar.close();
}
