#include "tests/ui/UI_GadgetFixture.h"
#include "tests/ui/UI_ReportingButton.h"
#include "ui/NT_Window.h"
#include "ui/UI_Button.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"

#include <gtest/gtest.h>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const UI_NativeWindow theNative = 77;

// A window whose native part is a number: it counts placements, layouts
// and the cursors it shows.
class CountingWindow : public UI_Window
{
public:
    CountingWindow() { setNative(theNative); }
    void layout(RE_OGLRender *r) override
    {
        layouts++;
        UI_Window::layout(r);
    }
    void raise() override { raises++; }
    int placements = 0;
    int layouts = 0;
    int raises = 0;
    std::vector<RE_Cursor *> shown;

protected:
    void placeNative() override { placements++; }
    void showCursor(RE_Cursor *c) override { shown.push_back(c); }
};

// A feel that writes what the window tells it; it takes no grab.
class WindowRecorder : public UI_Feel
{
public:
    WindowRecorder(std::vector<std::string> &log, const char *name)
        : UI_Feel(nullptr, 2, 5), myLog(log), myName(name)
    {
    }
    void beginPress(UI_Event *) override { note("beginPress"); }
    void dragLeft(UI_Event *) override { note("dragLeft"); }
    void dragEntered(UI_Event *) override { note("dragEntered"); }
    void dragMoved(UI_Event *) override { note("dragMoved"); }
    void loseFocus(UI_Event *) override { note("release"); }
    void beginLocate(UI_Event *) override { note("enter"); }
    void endLocate(UI_Event *) override { note("leave"); }
    void keyPressed(UI_Event *) override { note("key"); }
    bool grabs = false;

private:
    void note(const char *what) { myLog.push_back(myName + ":" + what); }
    std::vector<std::string> &myLog;
    std::string myName;
};

class UI_WindowTest : public UI_GadgetFixture
{
protected:
    UI_WindowTest() : UI_GadgetFixture(20) {}
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        win.reset(new CountingWindow);
        win->setSize(5, 5); // 100 by 100 pixels
        win->setPosition(0, 0);
    }
    void TearDown() override
    {
        win.reset();
        UI_GadgetFixture::TearDown();
        UIresetWindowState();
    }

    void send(int type, int x, int y, int buttons)
    {
        UI_DeviceState s;
        s.window = theNative;
        s.x = int16_t(x);
        s.y = int16_t(y);
        s.buttons = uint16_t(buttons);
        UI_Event e(type, win.get(), win.get(), &s);
        win->handleEvent(&e);
    }

    std::unique_ptr<CountingWindow> win;
};

} // namespace

TEST_F(UI_WindowTest, PressMoveReleaseAcrossTwoFeels)
{
    std::vector<std::string> log;
    WindowRecorder a(log, "A"), b(log, "B");
    b.setPosition(3, 0);
    win->appendChild(&a);
    win->appendChild(&b);
    win->doOpen();
    send(UI_BUTTON, 10, 50, UI_BUTTON_LEFT);
    send(UI_MOTION, 70, 50, UI_BUTTON_LEFT);
    send(UI_BUTTON, 70, 50, 0);
    const std::vector<std::string> want = {"A:beginPress", "A:dragLeft",
                                           "B:dragEntered", "B:release",
                                           "B:enter"};
    EXPECT_EQ(log, want);
    win->removeChild(&a);
    win->removeChild(&b);
}

TEST_F(UI_WindowTest, GrabTakesMotionAndKeys)
{
    std::vector<std::string> log;
    WindowRecorder a(log, "A"), b(log, "B");
    b.setPosition(3, 0);
    win->appendChild(&a);
    win->appendChild(&b);
    win->doOpen();
    win->setFocus(&a, 1);
    send(UI_MOTION, 70, 50, UI_BUTTON_LEFT);
    send(UI_KEYBOARD, 70, 50, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A:dragMoved", "A:key"}));
    log.clear();
    win->setFocus(&a, 0);
    EXPECT_EQ(win->getFocus(), nullptr);
    win->removeChild(&a);
    win->removeChild(&b);
}

// A grab holder that asks for crossings (feel flag 0x10000, as a split
// parent does on an Alt press or a grip) must hear each leave and the
// return. The window therefore forgets the pressed feel when the pointer
// leaves it: with the pressed feel kept, the return would find it still
// pressed and send only drag motion (the holder would never hear that the
// pointer came back, and a release over it would act as one outside), and
// every motion over another feel would repeat the leave.
TEST_F(UI_WindowTest, GrabHolderThatTracksCrossingsHearsLeaveOnceAndTheReturn)
{
    std::vector<std::string> log;
    WindowRecorder a(log, "A"), b(log, "B");
    b.setPosition(3, 0);
    win->appendChild(&a);
    win->appendChild(&b);
    win->doOpen();
    send(UI_BUTTON, 10, 50, UI_BUTTON_LEFT);
    win->setFocus(&a, 1);
    a.flags().set(UI_FEEL_GRAB_LOOKUP, 1);
    send(UI_MOTION, 70, 50, UI_BUTTON_LEFT); // onto B
    send(UI_MOTION, 75, 50, UI_BUTTON_LEFT); // still over B
    send(UI_MOTION, 12, 50, UI_BUTTON_LEFT); // back onto A
    send(UI_MOTION, 14, 50, UI_BUTTON_LEFT);
    const std::vector<std::string> want = {
        "A:beginPress", "A:dragLeft",    "A:dragMoved", "A:dragMoved",
        "A:dragEntered", "A:dragMoved"};
    EXPECT_EQ(log, want);
    win->setFocus(&a, 0);
    win->removeChild(&a);
    win->removeChild(&b);
}

namespace {

// A recorder that also notes hover calls and keyboard focus changes.
class FocusRecorder : public WindowRecorder
{
public:
    using WindowRecorder::WindowRecorder;
    void locate(UI_Event *) override { out.push_back(name + ":locate"); }
    void keyboardFocusLost(UI_Feel *) override { out.push_back(name + ":keyLost"); }
    std::vector<std::string> out;
    std::string name;
};

// Notes the records the window hands to its owner.
class OwnerRecorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override { types.push_back(e->type); }
    std::vector<int> types;
};

} // namespace

TEST_F(UI_WindowTest, KeysGoToTheFocusThenTheGrabThenThePointer)
{
    // A covers pixels 0 to 39, B 60 to 99; 50 is over the window alone.
    struct Case
    {
        const char *what;
        int type;
        int key;
        int x;
        bool focusB, grabA, enterB;
        std::vector<std::string> want;
        int owner; // records the owner hears
    };
    const Case cases[] = {
        {"key focus before the grab", UI_KEYBOARD, 'a', 10, true, true, false, {"B:key"}, 0},
        {"grab before the pointer", UI_ARROW_KEY, 1, 70, false, true, false, {"A:key"}, 0},
        {"feel under the pointer", UI_FUNCTION_KEY, 1, 70, false, false, false, {"B:key"}, 0},
        {"over no feel: the owner", UI_KEYOTHER, 1, 50, false, false, false, {}, 1},
        {"up/down to the grab", UI_KEYUPDOWN, 5, 70, false, true, false, {"A:key"}, 0},
        {"up/down past the last key", UI_KEYUPDOWN, 106, 70, false, true, false, {}, 0},
        {"up/down held back by a key focus elsewhere", UI_KEYUPDOWN, 5, 70, true, true, false, {}, 0},
        {"up/down to the entered feel", UI_KEYUPDOWN, 105, 70, false, false, true, {"B:key"}, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        WindowRecorder a(log, "A"), b(log, "B");
        b.setPosition(3, 0);
        win->appendChild(&a);
        win->appendChild(&b);
        OwnerRecorder owner;
        win->setEventOwner(&owner);
        win->doOpen();
        if (c.enterB)
            send(UI_MOTION, 70, 50, 0);
        if (c.grabA)
            win->setFocus(&a, 1);
        if (c.focusB)
            win->setKeyboardFocus(&b, 1);
        log.clear();
        UI_DeviceState s(uint16_t(c.key));
        s.window = theNative;
        s.x = int16_t(c.x);
        s.y = 50;
        UI_Event e(c.type, win.get(), win.get(), &s);
        win->handleEvent(&e);
        EXPECT_EQ(log, c.want);
        EXPECT_EQ(int(owner.types.size()), c.owner);
        win->setKeyboardFocus(win.get(), 0);
        win->setFocus(&a, 0);
        win->setEventOwner(nullptr);
        win->removeChild(&a);
        win->removeChild(&b);
        win->doClose();
    }
}

TEST_F(UI_WindowTest, GrabDropsKeyFocusHoversAndEndsWhenThePointerLeaves)
{
    std::vector<std::string> log;
    FocusRecorder a(log, "A"), b(log, "B");
    a.name = "A";
    b.name = "B";
    b.setPosition(3, 0);
    win->appendChild(&a);
    win->appendChild(&b);
    win->doOpen();
    win->setKeyboardFocus(&b, 1);
    a.flags().set(UI_FEEL_GRAB_HOVER, 1);
    win->setFocus(&a, 1);
    // A grab taken by another feel takes the key focus away.
    EXPECT_EQ(win->getKeyboardFocus(), nullptr);
    EXPECT_EQ(b.out, std::vector<std::string>{"B:keyLost"});
    // While A holds the grab and asked for hover calls, moving over B
    // tells A, not B; B becomes the entered feel.
    log.clear();
    send(UI_MOTION, 70, 50, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a.out, std::vector<std::string>{"A:locate"});
    EXPECT_EQ(win->getEnteredFeel(), &b);
    // The pointer leaving the window releases the grab holder.
    UI_Event off(UI_FOCUS_OFF, win.get(), nullptr);
    win->handleEvent(&off);
    EXPECT_EQ(win->getFocus(), nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "A:release");
    win->removeChild(&a);
    win->removeChild(&b);
}

TEST_F(UI_WindowTest, CloseOnAMainWindowAsksToQuit)
{
    win->flags().set(UI_FEEL_MAIN_WINDOW, 1);
    win->doOpen();
    EXPECT_EQ(UI_Window::getOpenMainCount(), 1);
    UI_Event close(UI_CLOSE, win.get(), nullptr);
    win->handleEvent(&close);
    EXPECT_TRUE(win->isOpen());
    UI_Value *quit = manager->findValue("AP_QuitRequested", 0);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->getInt(), 1);

    CountingWindow other;
    UI_Value shown(0);
    other.setValue(&shown);
    other.doOpen();
    EXPECT_EQ(shown.getInt(), 1);
    other.handleEvent(&close);
    EXPECT_FALSE(other.isOpen());
    EXPECT_EQ(shown.getInt(), 0);
    other.setValue(nullptr);
}

// Opening a window that is open brings its native window to the front;
// with UI_FEEL_REOPEN_NATIVE it is closed (a main window too) and opened
// again, which lets go of the pointer grab and keeps the main count.
TEST_F(UI_WindowTest, OpeningAnOpenWindowRaisesOrRemakesIt)
{
    win->flags().set(UI_FEEL_MAIN_WINDOW, 1);
    win->doOpen();
    EXPECT_EQ(win->raises, 1);
    win->setOpen(1);
    queue->processEvents(0);
    EXPECT_EQ(win->raises, 2);

    UI_Feel held(nullptr, 2, 2);
    win->appendChild(&held);
    win->setFocus(&held, 1);
    ASSERT_EQ(win->getFocus(), &held);
    win->flags().set(UI_FEEL_REOPEN_NATIVE, 1);
    win->doOpen();
    EXPECT_TRUE(win->isOpen());
    EXPECT_EQ(win->getFocus(), nullptr);
    EXPECT_TRUE(win->flags().isSet(UI_FEEL_MAIN_WINDOW));
    EXPECT_EQ(UI_Window::getOpenMainCount(), 1);
    EXPECT_EQ(win->raises, 3); // the fresh opening raises it
    win->removeChild(&held);
}

TEST_F(UI_WindowTest, DeferredPlacementQueuesOnce)
{
    win->doOpen();
    win->placements = 0;
    win->flags().set(UI_FEEL_IN_LAYOUT, 1);
    for (int i = 0; i < 3; i++)
        win->setPosition(float(i), 1);
    EXPECT_EQ(win->placements, 0);
    EXPECT_TRUE(win->getWindowFlags() & UI_WINDOW_PLACEMENT_PENDING);
    queue->processEvents(0);
    EXPECT_EQ(win->placements, 1);
    EXPECT_FALSE(win->getWindowFlags() & UI_WINDOW_PLACEMENT_PENDING);
    win->flags().set(UI_FEEL_IN_LAYOUT, 0);
    win->setPosition(4, 4); // placed at once
    EXPECT_EQ(win->placements, 2);
}

TEST_F(UI_WindowTest, ResizeToTheSameSizeDoesNotLayOut)
{
    win->doOpen();
    win->layouts = 0;
    UI_DeviceState s;
    s.x = 100;
    s.y = 100;
    UI_Event same(UI_RESIZE, win.get(), nullptr, &s);
    win->handleEvent(&same);
    EXPECT_EQ(win->layouts, 0);
    s.x = 120;
    UI_Event bigger(UI_RESIZE, win.get(), nullptr, &s);
    win->handleEvent(&bigger);
    EXPECT_EQ(win->layouts, 1);
}

// A description may size a window at the largest pixel size, a billion a
// side: the count of pixels drawn stops at its largest value instead of
// running past it after a few passes.
TEST_F(UI_WindowTest, DrawnPixelsOfAHugeWindowStopAtTheLargestCount)
{
    win->setSize(1e9f, 1e9f);
    win->layout(nullptr);
    win->doOpen();
    ASSERT_EQ(win->getWidth(), 1000000000);
    ASSERT_EQ(win->getHeight(), 1000000000);
    long long last = 0;
    for (int pass = 0; pass < 12; pass++)
    {
        win->draw(nullptr, 0, 0);
        EXPECT_GE(win->getDrawnPixels(), last);
        last = win->getDrawnPixels();
    }
    EXPECT_EQ(last, LLONG_MAX);
}

// A help popup over a gadget goes when its window takes another size (the
// layout moves the gadget from under the pointer); the same size, or a
// resize of another window, keeps it.
TEST_F(UI_WindowTest, ResizeTakesAwayTheHelpShownInTheWindow)
{
    struct Case
    {
        const char *what;
        int otherWindow, width;
        bool kept;
    } cases[] = {
        {"another size", 0, 120, false},
        {"the same size", 0, 100, true},
        {"another window resized", 1, 120, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        CountingWindow other;
        other.setSize(5, 5);
        UI_HelpFeel gadget(nullptr, 2, 2);
        gadget.setHelp("Movie format");
        win->appendChild(&gadget);
        win->doOpen();
        other.doOpen();
        UI_Event over(UI_MOTION, &gadget, &gadget);
        over.state.x = 10;
        over.state.y = 10;
        gadget.beginLocate(&over);
        gadget.showHelp();
        ASSERT_EQ(UI_HelpFeel::getShownFeel(), &gadget);
        UI_DeviceState s;
        s.x = int16_t(c.width);
        s.y = 100;
        UI_Window *to = c.otherWindow ? &other : win.get();
        UI_Event resize(UI_RESIZE, to, nullptr, &s);
        to->handleEvent(&resize);
        EXPECT_EQ(UI_HelpFeel::getShownFeel() == &gadget, c.kept);
        EXPECT_EQ(gadget.getChildCount(), c.kept ? 1 : 0);
        UI_HelpFeel::resetState();
        win->removeChild(&gadget);
        win->setSize(5, 5);
    }
}

TEST_F(UI_WindowTest, CursorStack)
{
    RE_Cursor *one = reinterpret_cast<RE_Cursor *>(0x10);
    win->pushCursor(one);
    EXPECT_EQ(win->getCursorDepth(), 1);
    win->popCursor();
    win->popCursor();
    EXPECT_EQ(win->getCursorDepth(), -1);
    ASSERT_EQ(win->shown.size(), 3u);
    EXPECT_EQ(win->shown[0], one);
    EXPECT_EQ(win->shown[2], nullptr); // the class cursor
    for (int i = 0; i < 100; i++)
        win->pushCursor(one);
    EXPECT_EQ(win->getCursorDepth(), 63);
}

TEST_F(UI_WindowTest, LayoutWithANativeWindowSizesFromTheChildren)
{
    // Vertical, margin 1, spacing 0.5, three 4 by 2 children: 6 by 9,
    // whatever size the window had; a free window keeps its size.
    std::vector<std::unique_ptr<UI_Feel>> kids;
    for (int i = 0; i < 3; i++)
    {
        kids.emplace_back(new UI_Feel(nullptr, 4, 2));
        win->appendChild(kids.back().get());
    }
    win->layout(nullptr);
    EXPECT_EQ(win->getUnitWidth(), 5);
    win->setLayoutType(UI_LAYOUT_VERTICAL);
    win->setMargins(1, 0.5f);
    win->setLayoutValid(0);
    win->layout(nullptr);
    EXPECT_FLOAT_EQ(win->getUnitWidth(), 6);
    EXPECT_FLOAT_EQ(win->getUnitHeight(), 9);
    EXPECT_FLOAT_EQ(kids[0]->getUnitY(), 6);
    for (auto &k : kids)
        win->removeChild(k.get());
}

TEST_F(UI_WindowTest, MinimumSizeSmoothingAndCreation)
{
    UI_Window plain; // no native window yet
    plain.setSize(8, 6);
    plain.setSize(4, 7);
    EXPECT_EQ(plain.getMinimumWidth(), 4);
    EXPECT_EQ(plain.getMinimumHeight(), 6);
    win->setSize(1, 1); // with a native window: not kept
    EXPECT_EQ(win->getMinimumWidth(), -1);

    win->setLineSmoothing(1);
    EXPECT_TRUE(win->getLineSmoothing());
    win->setLineSmoothing(0);
    EXPECT_FALSE(win->getLineSmoothing());

    UI_Object owner;
    std::unique_ptr<UI_Window> made(
        manager->createWindow("Title", 3, 1, &owner));
    NT_Window *nt = dynamic_cast<NT_Window *>(made.get());
    ASSERT_NE(nt, nullptr);
    EXPECT_STREQ(nt->getTitle(), "Title");
    EXPECT_EQ(made->getType(), 3);
    EXPECT_EQ(made->getEventOwner(), &owner);
    EXPECT_FALSE(made->isOpen());
}

namespace {

// A feel that takes drops of the kinds it lists and notes the kind taken.
class DropFeel : public UI_Feel
{
public:
    DropFeel() : UI_Feel(nullptr, 2, 2) {}
    int dropTest(UI_DragSource *) override { return 1; }
    void dropChoices(UI_DragSource *, std::vector<UI_DropChoice> &out) override
    {
        for (const char *k : kinds)
        {
            UI_DropChoice c;
            c.kind = k;
            c.label = k;
            out.push_back(c);
        }
    }
    int dropAccept(UI_DragSource *, const char *kind) override
    {
        taken = kind;
        return 1;
    }
    std::vector<const char *> kinds;
    std::string taken;
};

class CountingSource : public UI_DragSource
{
public:
    explicit CountingSource(UI_Feel *f) : UI_DragSource(f) {}
    void dragEnter() override { log.push_back("start"); }
    void dragOver(int on) override { log.push_back(on ? "over" : "off"); }
    void dragEnd() override { log.push_back("end"); }
    std::vector<std::string> log;
};

} // namespace

TEST_F(UI_WindowTest, DropSiteFindsTheTargetAndItsKind)
{
    // An 800-pixel-high screen; the window's 100 by 100 pixels start 20
    // pixels in, so window pixel (x, y) is screen (x + 20, y + 680). The
    // drop feel, 40 by 40 pixels at (20, 20), holds a plain feel at its
    // origin.
    manager->setOffscreenScreen(1000, 800);
    win->setPosition(1, 1);
    DropFeel target;
    target.setPosition(1, 1);
    UI_Feel inner(nullptr, 1, 1);
    target.appendChild(&inner);
    UI_Feel dragged(nullptr, 1, 1);
    dragged.setPosition(4, 4);
    win->appendChild(&target);
    win->appendChild(&dragged);
    win->doOpen();
    auto sx = [](int x) { return x + 20; };
    auto sy = [](int y) { return y + 680; };
    CountingSource source(&dragged);

    EXPECT_EQ(manager->dispatchDrag(&source, sx(25), sy(25), 0), 1);
    EXPECT_EQ(source.x, 25); // stored relative to the window
    EXPECT_EQ(source.y, 25);
    EXPECT_EQ(manager->dispatchDrag(&source, sx(90), sy(90), 1), 0);
    EXPECT_EQ(manager->dispatchDrag(&source, sx(150), sy(10), 1), 0);
    EXPECT_EQ(manager->dispatchDrag(&source, sx(50), sy(50), 1), 1);
    EXPECT_EQ(source.log,
              (std::vector<std::string>{"start", "off", "off", "over"}));

    struct Case
    {
        std::vector<const char *> kinds;
        int pick; // what the drop menu answers; -2: no drop menu
        int taken;
        const char *kind;
    };
    const Case cases[] = {
        {{}, -2, 0, ""},
        {{"text"}, -2, 1, "text"},
        {{"text", "file"}, -2, 0, ""},
        {{"text", "file"}, 1, 1, "file"},
        {{"text", "file"}, -1, 0, ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.kinds.size() * 10 + c.pick);
        target.kinds = c.kinds;
        target.taken.clear();
        if (c.pick == -2)
            manager->setDropChooser(nullptr);
        else
            manager->setDropChooser(
                [&c](const std::vector<UI_DropChoice> &, int, int) {
                    return c.pick;
                });
        EXPECT_EQ(manager->dispatchDrag(&source, sx(50), sy(50), 2), c.taken);
        EXPECT_EQ(target.taken, c.kind);
    }
    EXPECT_EQ(source.log.back(), "end");

    // A feel's own drag goes from its window's pixels to the screen and
    // back to the same place.
    manager->setDropChooser(nullptr);
    target.kinds = {"text"};
    target.taken.clear();
    UI_Event e;
    e.state.x = 30;
    e.state.y = 35;
    EXPECT_EQ(dragged.dragDropEnd(&e), 1);
    EXPECT_EQ(target.taken, "text");
    EXPECT_EQ(dragged.dragSource().x, 30);
    EXPECT_EQ(dragged.dragSource().y, 35);
    e.state.x = 90; // over the window only
    EXPECT_EQ(dragged.dragDropEnd(&e), 0);

    win->removeChild(&target);
    win->removeChild(&dragged);
    target.removeChild(&inner);
}

// The window reports a held pointer that slides off a button and back as
// leave and enter: the button fires as its type says.
TEST_F(UI_WindowTest, ButtonsHearThePointerSlideOffAndBack)
{
    struct Case
    {
        const char *name;
        int type;
        std::vector<int> xs; // motion with the button held, then release
        std::vector<std::pair<int, int>> want;
    };
    const Case cases[] = {
        {"push inside", UI_BUTTON_PUSH, {12}, {{0, 1}}},
        {"push off", UI_BUTTON_PUSH, {70}, {}},
        {"push off and on", UI_BUTTON_PUSH, {70, 12}, {{0, 1}}},
        {"toggle off", UI_BUTTON_TOGGLE, {70}, {{0, 1}}},
        {"momentary off", UI_BUTTON_MOMENTARY, {70}, {{1, 1}, {0, 1}}},
        {"momentary off and on", UI_BUTTON_MOMENTARY, {70, 12},
         {{1, 1}, {1, 1}, {0, 1}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_ReportingButton b(nullptr, c.type, 2, 5);
        UI_Value v(0);
        b.setValue(&v);
        win->appendChild(&b);
        win->doOpen();
        send(UI_BUTTON, 10, 50, UI_BUTTON_LEFT);
        for (int x : c.xs)
            send(UI_MOTION, x, 50, UI_BUTTON_LEFT);
        send(UI_BUTTON, c.xs.back(), 50, 0);
        EXPECT_EQ(b.reports, c.want);
        b.setValue(nullptr);
        win->removeChild(&b);
    }
}
