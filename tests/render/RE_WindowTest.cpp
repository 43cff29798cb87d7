#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_Window.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"
#include "input/UT_MinimizeNotifier.h"
#include "input/UT_NamedSharedBlock.h"
#include "sys/SYS_Display.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vector>

namespace {

// The page colour is read by the render library's one reader, the one the
// player's window look, the panels and the camera's clear colour all ask
// (REgetPluginBgColor). The plug-in promises "#" with six hexadecimal
// digits or three numbers 0 to 255; the reader itself decides what other
// texts give: a character that is no hexadecimal digit counts as 0, any
// three words are read as decimals, and only a text of neither shape gives
// no colour.
TEST(RE_WindowTest, PluginColourText)
{
    struct Case
    {
        const char *text;
        int ok;
        float r, g, b;
    } cases[] = {{"#FF8000", 1, 1.0f, 0.50196f, 0.0f},
                 {"#ff8000", 1, 1.0f, 0.50196f, 0.0f},
                 {"255 128 0", 1, 1.0f, 0.50196f, 0.0f},
                 {"#FF80", 0, 0, 0, 0},
                 {"1 2", 0, 0, 0, 0},
                 // "#" and digit pairs at 1-2, 3-4, 5-6, more characters
                 // after them allowed; a character that is no hexadecimal
                 // digit counts as 0.
                 {"#GG0000", 1, 0, 0, 0},
                 {"#zzzzzz", 1, 0, 0, 0},
                 {"#FF80Z0", 1, 1.0f, 0.50196f, 0.0f},
                 {"#0000FFextra", 1, 0, 0, 1.0f},
                 {"#0a0B0c", 1, 10 / 255.0f, 11 / 255.0f, 12 / 255.0f},
                 // Three arguments: each read as a decimal number (atof)
                 // and divided by 255, whatever its range.
                 {"51 102.0 0", 1, 0.2f, 0.4f, 0.0f},
                 {"300 0 0", 1, 300 / 255.0f, 0, 0},
                 {"-1 0 0", 1, -1 / 255.0f, 0, 0},
                 {"a b c", 1, 0, 0, 0},
                 {"12abc 0 0", 1, 12 / 255.0f, 0, 0},
                 {"0x10 0 0", 1, 16 / 255.0f, 0, 0},
                 // Departure: a value that is no finite number counts as 0,
                 // since the text comes from a web page and a NaN or
                 // infinite colour would reach every clear and panel colour.
                 {"nan 1e999 51", 1, 0, 0, 0.2f},
                 {"#FF8000 1", 0, 0, 0, 0},
                 // Split as command arguments: quotes hold a word together
                 // and are dropped.
                 {"\"#FF8000\"", 1, 1.0f, 0.50196f, 0.0f},
                 {"'255' \"128\" 0", 1, 1.0f, 0.50196f, 0.0f},
                 {"\"255 128\" 0", 0, 0, 0, 0},
                 {"1 2 3 4", 0, 0, 0, 0},
                 {"red", 0, 0, 0, 0},
                 {"", 0, 0, 0, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        float rgb[3] = {-1, -1, -1};
        EXPECT_EQ(REparsePluginColor(c.text, rgb), c.ok);
        if (c.ok)
        {
            EXPECT_NEAR(rgb[0], c.r, 1e-4);
            EXPECT_NEAR(rgb[1], c.g, 1e-4);
            EXPECT_NEAR(rgb[2], c.b, 1e-4);
        }
    }
}

TEST(RE_WindowTest, PluginBlockHandles)
{
    unsigned char block[776] = {};
    block[0] = 0x34;
    block[1] = 0x12;
    strcpy(reinterpret_cast<char *>(block) + 8, "#FF8000");
    REsetPluginBlock(block);
    EXPECT_EQ(REgetPluginHostWindow(), 0x1234u);
    REsetPluginPlayerWindow(0x5678);
    EXPECT_EQ(block[4], 0x78);
    EXPECT_EQ(block[5], 0x56);
    float rgb[3];
    EXPECT_EQ(REgetPluginBgColor(rgb), 1);
    EXPECT_NEAR(rgb[1], 0.50196f, 1e-4);
    // The colour is read once, the first time it is asked for: a text the
    // plug-in writes later changes nothing.
    strcpy(reinterpret_cast<char *>(block) + 8, "#zzzzzz");
    float again[3] = {-1, -1, -1};
    EXPECT_EQ(REgetPluginBgColor(again), 1);
    EXPECT_NEAR(again[0], 1.0f, 1e-4);
    EXPECT_NEAR(again[1], 0.50196f, 1e-4);
    EXPECT_NEAR(again[2], 0.0f, 1e-4);
    REsetPluginBlock(nullptr);
    EXPECT_EQ(REgetPluginHostWindow(), 0u);
    EXPECT_EQ(REgetPluginBgColor(rgb), 0);
}

TEST(RE_WindowTest, DescriptionDefaultsAndCopies)
{
    RE_WindowInfo a;
    EXPECT_EQ(a.visualType, 3);
    EXPECT_EQ(a.framed, 1);
    EXPECT_EQ(a.alpha, 1);
    EXPECT_EQ(a.windowType, 0);
    a.setTitle("one");
    RE_WindowInfo b;
    b = a;
    a.setTitle(nullptr);
    EXPECT_STREQ(b.getTitle(), "one");
    EXPECT_EQ(a.getTitle(), nullptr);
}

// The description's words and their defaults, in order: title and second
// name null, visual type 3, framed 1, sizable 1, off-screen 0, alpha 1,
// child 0, always on top 0, reserved 1 and 1, window type 0, reserved 0.
// Assignment and copying take both names (as owned copies) and every word.
TEST(RE_WindowTest, DescriptionWordsDefaultAndCopyWhole)
{
    RE_WindowInfo d;
    EXPECT_EQ(d.title, nullptr);
    EXPECT_EQ(d.secondName, nullptr);
    const struct
    {
        const char *what;
        int RE_WindowInfo::*word;
        int def;
    } words[] = {{"visual type", &RE_WindowInfo::visualType, 3},
                 {"framed", &RE_WindowInfo::framed, 1},
                 {"sizable", &RE_WindowInfo::sizable, 1},
                 {"off-screen", &RE_WindowInfo::offScreen, 0},
                 {"alpha", &RE_WindowInfo::alpha, 1},
                 {"child", &RE_WindowInfo::child, 0},
                 {"always on top", &RE_WindowInfo::alwaysOnTop, 0},
                 {"reserved 1", &RE_WindowInfo::reserved1, 1},
                 {"reserved 2", &RE_WindowInfo::reserved2, 1},
                 {"window type", &RE_WindowInfo::windowType, 0},
                 {"reserved 3", &RE_WindowInfo::reserved3, 0}};
    RE_WindowInfo a;
    a.setTitle("title");
    a.setSecondName("second");
    int k = 10;
    for (const auto &w : words)
    {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(d.*w.word, w.def);
        a.*w.word = k++;
    }
    RE_WindowInfo assigned;
    assigned = a;
    RE_WindowInfo copied(a);
    a.setTitle("changed");
    a.setSecondName(nullptr);
    for (const RE_WindowInfo *c : {&assigned, &copied})
    {
        EXPECT_STREQ(c->title, "title");
        EXPECT_STREQ(c->secondName, "second");
        k = 10;
        for (const auto &w : words)
        {
            SCOPED_TRACE(w.what);
            EXPECT_EQ(c->*w.word, k++);
        }
    }
}

// Placement of a window that is not open, with no frame borders and no
// render to give a work area: setSize ignores a negative size, updateSize
// puts the right and bottom edges at left + w and top + h when both are at
// least 0, setGeometry acts only when w and h are above 0 (size, then
// place), setPosition raises the place to at least the borders, and
// getGeometry reads the stored rectangle back.
TEST(RE_WindowTest, UnopenedGeometryFollowsTheStoredRectangle)
{
    struct Step
    {
        const char *what;
        int op; // 0 setGeometry, 1 setSize, 2 updateSize, 3 setPosition
        int a, b, c, d;
        int x, y, w, h; // getGeometry afterwards
    } steps[] = {
        {"geometry", 0, 10, 20, 30, 40, 10, 20, 30, 40},
        {"geometry without width", 0, 1, 2, 0, 5, 10, 20, 30, 40},
        {"geometry without height", 0, 1, 2, 5, -3, 10, 20, 30, 40},
        {"negative width", 1, -1, 5, 0, 0, 10, 20, 30, 40},
        {"negative height", 1, 5, -1, 0, 0, 10, 20, 30, 40},
        {"size", 1, 7, 8, 0, 0, 10, 20, 7, 8},
        {"zero size", 1, 0, 0, 0, 0, 10, 20, 0, 0},
        {"update", 2, 50, 60, 0, 0, 10, 20, 50, 60},
        {"update, one negative", 2, 9, -1, 0, 0, 10, 20, 50, 60},
        // Not open and not the main window: raised to at least the
        // borders (0 here).
        {"position keeps the size", 3, -5, 3, 0, 0, 0, 3, 50, 60},
        {"position", 3, 4, -2, 0, 0, 4, 0, 50, 60},
    };
    RE_WindowInfo info;
    RE_Window w(nullptr, info);
    for (const Step &s : steps)
    {
        SCOPED_TRACE(s.what);
        switch (s.op)
        {
        case 0: w.setGeometry(s.a, s.b, s.c, s.d); break;
        case 1: w.setSize(s.a, s.b); break;
        case 2: w.updateSize(s.a, s.b); break;
        default: w.setPosition(s.a, s.b); break;
        }
        int x = -99, y = -99, ww = -99, h = -99;
        w.getGeometry(&x, &y, &ww, &h);
        EXPECT_EQ(x, s.x);
        EXPECT_EQ(y, s.y);
        EXPECT_EQ(ww, s.w);
        EXPECT_EQ(h, s.h);
        EXPECT_EQ(w.getX(), s.x);
        EXPECT_EQ(w.getWidth(), s.w);
        // Any output may be null.
        w.getGeometry(nullptr, nullptr, nullptr, nullptr);
    }
}

TEST(RE_WindowTest, QuitMessageEndsTheProgram)
{
    RE_WindowInfo info;
    RE_Window w(nullptr, info);
    SYS_InputEvent e = {};
    e.kind = SYS_EV_QUIT_MESSAGE;
    e.data[0] = 0x1234;
    e.data[1] = 0x9999;
    EXPECT_EQ(w.windowProc(e), 1); // other words: not the quit message
    e.data[1] = 0x5678;
    EXPECT_EXIT(w.windowProc(e), ::testing::ExitedWithCode(0), "");
}

TEST(RE_WindowTest, PlacementClampsOnlyBeforeOpening)
{
    kvtest::XvfbServer x(1024, 768);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    RE_WindowInfo info;
    RE_Window first(render.getServer(), info);
    first.setGeometry(0, 0, 50, 50);
    ASSERT_NE(first.open(), 0u);
    EXPECT_EQ(REgetMainWindowHandle(), first.getNativeWindow());

    RE_Window w(render.getServer(), info);
    w.setSize(200, 100);
    w.setPosition(1000, 10);
    EXPECT_EQ(w.getX(), 824);
    ASSERT_NE(w.open(), 0u);
    w.setPosition(1000, 10);
    int gx, gy, gw, gh;
    w.getGeometry(&gx, &gy, &gw, &gh);
    EXPECT_EQ(gw, 200);
    EXPECT_EQ(gh, 100);
    w.setAlwaysOnTop(-1);
    EXPECT_EQ(w.getInfo().alwaysOnTop, 1);
    w.setAlwaysOnTop(-1);
    EXPECT_EQ(w.getInfo().alwaysOnTop, 0);
    EXPECT_EQ(render.getWindowCount(), 2);
    w.close();
    EXPECT_EQ(w.getNativeWindow(), 0u);
    EXPECT_EQ(render.getWindowCount(), 1);
    // A closed window can be opened again.
    EXPECT_NE(w.open(), 0u);
    first.close();
    EXPECT_EQ(REgetMainWindowHandle(), 0u);
}

// Every window but an off-screen one is seen once opened: a framed window
// is shown, a pop-up (neither framed nor sizable) is made visible, a
// borderless child shows inside its parent; the off-screen window, drawn
// into a pixel buffer, stays hidden. Read back from the server by a
// connection of the test's own.
TEST(RE_WindowTest, OpenedWindowsAreSeenUnlessOffScreen)
{
    kvtest::XvfbServer x(1024, 768);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    RE_WindowInfo framed;
    RE_Window main(render.getServer(), framed);
    main.setGeometry(0, 0, 300, 200);
    ASSERT_NE(main.open(), 0u);
    RE_WindowInfo pop;
    pop.framed = 0;
    pop.sizable = 0;
    RE_WindowInfo hidden;
    hidden.offScreen = 1;
    struct Case
    {
        const char *what;
        const RE_WindowInfo *info;
        RE_Window *parent;
        int viewable;
    } cases[] = {{"a framed window", &framed, nullptr, 1},
                 {"a pop-up", &pop, nullptr, 1},
                 {"a borderless child", &pop, &main, 1},
                 {"an off-screen window", &hidden, nullptr, 0}};
    Display *dpy = XOpenDisplay(x.display().c_str());
    ASSERT_NE(dpy, nullptr);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        RE_Window w(render.getServer(), *c.info);
        if (c.parent)
            w.setParent(c.parent);
        w.setGeometry(20, 20, 60, 40);
        ASSERT_NE(w.open(), 0u);
        SYSsyncDisplay(render.getServer()->getDisplay());
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(dpy, Window(w.getNativeWindow()), &a));
        EXPECT_EQ(a.map_state == IsViewable, c.viewable != 0);
        w.close();
    }
    XCloseDisplay(dpy);
    main.close();
}

// The track sizes reach the window manager as the window's size hints,
// read back here from the server by a connection of the test's own: a
// window of fixed size cannot be dragged to another one, and the place
// asked at creation stays in the hints.
TEST(RE_WindowTest, TrackSizesLimitTheSizesAUserDrags)
{
    kvtest::XvfbServer x(1024, 768);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    RE_WindowInfo info;
    RE_Window w(render.getServer(), info);
    w.setGeometry(40, 30, 120, 90);
    w.setMinSize(120, 90);
    w.setMaxSize(120, 90);
    ASSERT_NE(w.open(), 0u);
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    struct Want
    {
        const char *what;
        int minW, minH, maxW, maxH;
    };
    auto check = [&](const Want &c) {
        SCOPED_TRACE(c.what);
        XSizeHints h = {};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(dpy, Window(w.getNativeWindow()), &h, &supplied));
        EXPECT_TRUE(h.flags & USPosition);
        ASSERT_TRUE(h.flags & PMinSize);
        EXPECT_EQ(h.min_width, c.minW);
        EXPECT_EQ(h.min_height, c.minH);
        ASSERT_TRUE(h.flags & PMaxSize);
        EXPECT_EQ(h.max_width, c.maxW);
        EXPECT_EQ(h.max_height, c.maxH);
    };
    check({"fixed before opening", 120, 90, 120, 90});
    w.setMinSize(50, 40);
    w.setMaxSize(1000, 700);
    check({"changed while open", 50, 40, 1000, 700});
    XCloseDisplay(dpy);
}

// A window that stays on top lies above the ordinary windows that map or
// rise after it, with no window manager to keep it there; one that asks for
// no focus (the console) opening first is not taken for the main window.
// The first window draws with its visual's main context, so that a
// program of one window makes one context; every other window, and the
// first one's layer, draws with a context of its own (the software renderer
// keeps a context's front buffer for one window), also a window opened
// after the first was closed, which would find the first one's state in
// the main context.
TEST(RE_WindowTest, FirstWindowDrawsWithTheMainContextAndOthersWithTheirOwn)
{
    kvtest::XvfbServer x(320, 240);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    RE_WindowInfo info;
    auto first = std::make_unique<RE_Window>(render.getServer(), info);
    first->setGeometry(0, 0, 100, 80);
    ASSERT_NE(first->open(), 0u);
    RE_Visual *visual = first->getVisual();
    ASSERT_NE(visual, nullptr);
    const SYS_GLContext main = visual->getMainContext();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(first->makeCurrent(1, 0), 0);
    EXPECT_EQ(SYSgetCurrentContext(), main);

    RE_Window second(render.getServer(), info);
    second.setGeometry(120, 0, 100, 80);
    ASSERT_NE(second.open(), 0u);
    ASSERT_EQ(second.getVisual(), visual);
    ASSERT_NE(second.makeCurrent(1, 0), 0);
    const SYS_GLContext own = SYSgetCurrentContext();
    EXPECT_NE(own, nullptr);
    EXPECT_NE(own, main);

    // The first window's layer.
    first->setOverlayPlanes(1);
    ASSERT_NE(first->makeCurrent(1, 0), 0);
    EXPECT_NE(SYSgetCurrentContext(), main);
    EXPECT_NE(SYSgetCurrentContext(), own);
    first->setOverlayPlanes(0);

    // Closed, the first window leaves the main context to its visual, and
    // a window opened after it makes its own.
    first.reset();
    RE_Window third(render.getServer(), info);
    third.setGeometry(0, 100, 100, 80);
    ASSERT_NE(third.open(), 0u);
    ASSERT_NE(third.makeCurrent(1, 0), 0);
    EXPECT_NE(SYSgetCurrentContext(), main);
    EXPECT_NE(SYSgetCurrentContext(), nullptr);
    EXPECT_EQ(visual->getMainContext(), main);
}

TEST(RE_WindowTest, TopmostWindowStaysAboveWindowsOpenedAfterIt)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    SYS_Display *d = render.getServer()->getDisplay();
    // The window seen at a point inside the topmost one.
    auto seen = [&]() {
        SYSsyncDisplay(d);
        return SYSwindowAtPoint(d, 450, 350);
    };

    RE_WindowInfo tool;
    tool.alwaysOnTop = 1;
    tool.noFocus = 1;
    RE_Window top(render.getServer(), tool);
    top.setGeometry(400, 300, 100, 80);
    ASSERT_NE(top.open(), 0u);
    ASSERT_EQ(seen(), top.getNativeWindow());

    RE_WindowInfo info;
    RE_Window main(render.getServer(), info);
    main.setGeometry(0, 0, 640, 480);
    ASSERT_NE(main.open(), 0u);
    EXPECT_EQ(REgetMainWindowHandle(), main.getNativeWindow());
    EXPECT_EQ(seen(), top.getNativeWindow()) << "the window opened after it covers it";
    main.raise();
    EXPECT_EQ(seen(), top.getNativeWindow()) << "the raised window covers it";
    main.restack();
    EXPECT_EQ(seen(), top.getNativeWindow()) << "the restacked window covers it";

    // Menus and other pop-ups show above it.
    RE_WindowInfo pop;
    pop.framed = 0;
    pop.sizable = 0;
    RE_Window menu(render.getServer(), pop);
    menu.setGeometry(420, 320, 40, 40);
    ASSERT_NE(menu.open(), 0u);
    menu.show();
    EXPECT_EQ(seen(), menu.getNativeWindow());
    menu.close();

    // No longer on top, it goes under the next window raised.
    top.setAlwaysOnTop(0);
    main.raise();
    EXPECT_EQ(seen(), main.getNativeWindow());
    // On top again, it rises at once.
    top.setAlwaysOnTop(1);
    EXPECT_EQ(seen(), top.getNativeWindow());
    top.close();
    main.raise();
    EXPECT_EQ(seen(), main.getNativeWindow());
    main.close();
}

// The program's other windows stay above its main window made topmost (the
// placement dialog's Always On Top), as windows owned by it do: a dialog on
// top that turns it topmost, and a dialog opened or raised while it is.
TEST(RE_WindowTest, DialogsStayAboveTheirTopmostMainWindow)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    SYS_Display *d = render.getServer()->getDisplay();
    auto seenAt = [&](int px, int py) {
        SYSsyncDisplay(d);
        return SYSwindowAtPoint(d, px, py);
    };

    RE_WindowInfo info;
    RE_Window main(render.getServer(), info);
    main.setGeometry(0, 0, 640, 480);
    ASSERT_NE(main.open(), 0u);
    ASSERT_EQ(REgetMainWindowHandle(), main.getNativeWindow());

    RE_WindowInfo tool;
    tool.alwaysOnTop = 1;
    RE_Window dialog(render.getServer(), tool);
    dialog.setGeometry(400, 300, 100, 80);
    ASSERT_NE(dialog.open(), 0u);
    ASSERT_EQ(seenAt(450, 350), dialog.getNativeWindow());

    main.setAlwaysOnTop(1);
    EXPECT_EQ(seenAt(450, 350), dialog.getNativeWindow())
        << "the dialog went behind the window it made topmost";
    EXPECT_EQ(seenAt(100, 100), main.getNativeWindow());
    // Raised again (a click, a menu closing), the topmost main window
    // still stays under it.
    main.raise();
    EXPECT_EQ(seenAt(450, 350), dialog.getNativeWindow())
        << "the raised topmost window covers the dialog";
    main.restack();
    EXPECT_EQ(seenAt(450, 350), dialog.getNativeWindow())
        << "the restacked topmost window covers the dialog";

    // An ordinary dialog opened while the main window is on top shows over
    // it, and stays over it when the main window is raised.
    RE_WindowInfo plain;
    RE_Window other(render.getServer(), plain);
    other.setGeometry(0, 0, 200, 200);
    ASSERT_NE(other.open(), 0u);
    EXPECT_EQ(seenAt(100, 100), other.getNativeWindow());
    main.raise();
    EXPECT_EQ(seenAt(100, 100), other.getNativeWindow())
        << "the topmost main window covers an ordinary dialog";
    EXPECT_EQ(seenAt(450, 350), dialog.getNativeWindow());
    EXPECT_EQ(seenAt(300, 100), main.getNativeWindow());

    // An ordinary main window again goes over an ordinary dialog when
    // raised, and under the dialog on top, as before.
    main.setAlwaysOnTop(0);
    main.raise();
    EXPECT_EQ(seenAt(100, 100), main.getNativeWindow());
    EXPECT_EQ(seenAt(450, 350), dialog.getNativeWindow());
    other.close();
    dialog.close();
    main.close();
}

} // namespace

namespace {

int theMinimized = -1;

TEST(RE_WindowNotifyTest, MainWindowReportsMinimising)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    RE_WindowInfo info;
    RE_Window w(render.getServer(), info);
    w.setGeometry(0, 0, 20, 20);
    ASSERT_NE(w.open(), 0u);
    int slot = -1;
    UTgetMinimizeNotifier()->add(&slot, nullptr,
                                 [](void *, int s) { theMinimized = s; });
    SYS_InputEvent e = {};
    e.window = w.getNativeWindow();
    e.kind = SYS_EV_UNMAP;
    w.windowProc(e);
    EXPECT_EQ(theMinimized, 1);
    e.kind = SYS_EV_MAP;
    w.windowProc(e);
    EXPECT_EQ(theMinimized, 0);
    UTgetMinimizeNotifier()->remove(slot);
    w.close();
}

// A window that gets no GL format (colour-index formats do not exist on
// Mesa) still opens; it says so on the error stream and shows the text in
// itself, dark text on white, painted again after it was covered.
TEST(RE_WindowTest, WindowWithoutAFormatShowsWhy)
{
    kvtest::XvfbServer x(320, 240);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    SYS_Display *d = render.getServer()->getDisplay();
    RE_WindowInfo info;
    info.visualType = 5;
    info.setTitle("Scope");
    RE_Window w(render.getServer(), info);
    w.setGeometry(10, 10, 300, 200);
    std::ostringstream err;
    std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
    const SYS_WindowId id = w.open();
    std::cerr.rdbuf(old);
    ASSERT_NE(id, 0u);
    ASSERT_NE(w.getVisual(), nullptr);
    if (w.getVisual()->getMainContext())
        GTEST_SKIP() << "this display has colour-index formats";
    EXPECT_NE(err.str().find("Scope: The display offers no OpenGL pixel "
                             "format that suits this window"),
              std::string::npos)
        << err.str();
    ASSERT_NE(w.getNote(), nullptr);

    // Dark pixels (the text) on a white ground, from the screen.
    auto looks = [&](int paints) {
        for (int i = 0; i < 200 && SYSnoteWindowPaints(w.getNote()) < paints; i++)
            usleep(10000);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        if (!SYSgrabScreenOverWindow(d, id, 300, 200, rgb))
            return std::string("no grab");
        size_t dark = 0, white = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        {
            const int sum = rgb[i] + rgb[i + 1] + rgb[i + 2];
            dark += sum < 100;
            white += sum == 765;
        }
        if (white < rgb.size() / 3 * 8 / 10 || dark < 50)
            return "white " + std::to_string(white) + " dark " + std::to_string(dark);
        return std::string("note");
    };
    EXPECT_EQ(looks(1), "note");
    // Covered and shown again, it paints itself anew.
    const int before = SYSnoteWindowPaints(w.getNote());
    RE_WindowInfo coverInfo;
    RE_Window cover(render.getServer(), coverInfo);
    cover.setGeometry(10, 10, 300, 200);
    ASSERT_NE(cover.open(), 0u);
    cover.close();
    EXPECT_EQ(looks(before + 1), "note");
    w.close();
    EXPECT_EQ(w.getNote(), nullptr);
}

} // namespace

namespace {

// A desktop's window manager takes each top-level window into a frame of
// its own; the server then reports the window's place inside the frame,
// while the program asks where the window is on the screen. A window of
// the test's own connection plays the frame: the window taken into it at
// (10, 25) with the frame at (200, 150) lies at (210, 175) on the screen.
// The window learns of its place from the configure events it is sent:
// the server's when the frame resizes it (its place in the frame), the
// manager's when the frame moves (its place on the screen, as managers
// tell a framed window).
TEST(RE_WindowTest, FramedWindowKnowsItsPlaceOnTheScreen)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    SYS_Display *d = render.getServer()->getDisplay();
    RE_WindowInfo info;
    RE_Window w(render.getServer(), info);
    w.setGeometry(40, 30, 120, 90);
    ASSERT_NE(w.open(), 0u);
    const Window win = Window(w.getNativeWindow());

    Display *wm = XOpenDisplay(nullptr);
    ASSERT_NE(wm, nullptr);
    const Window frame = XCreateSimpleWindow(wm, DefaultRootWindow(wm), 200,
                                             150, 300, 300, 0, 0, 0);
    XMapWindow(wm, frame);
    XReparentWindow(wm, win, frame, 10, 25);

    // The configure events of the window, through the window procedure as
    // the input thread runs it.
    auto takeEvents = [&]() {
        XSync(wm, False);
        SYSsyncDisplay(d);
        while (SYSpendingEvents(d))
        {
            SYS_InputEvent e = {};
            SYSnextEvent(d, &e);
            if (e.kind == SYS_EV_CONFIGURE && e.window == w.getNativeWindow())
                w.windowProc(e);
        }
    };
    // What a manager tells a framed window it has placed or moved: a
    // configure event of its own, with the place on the screen.
    auto tellPlace = [&](int px, int py, int pw, int ph) {
        XEvent ev = {};
        ev.xconfigure.type = ConfigureNotify;
        ev.xconfigure.event = win;
        ev.xconfigure.window = win;
        ev.xconfigure.x = px;
        ev.xconfigure.y = py;
        ev.xconfigure.width = pw;
        ev.xconfigure.height = ph;
        XSendEvent(wm, win, False, StructureNotifyMask, &ev);
    };
    struct Step
    {
        const char *what;
        std::function<void()> act;
        int x, y, width, height;
    } steps[] = {
        {"taken into the frame", [&] { tellPlace(210, 175, 120, 90); }, 210,
         175, 120, 90},
        {"resized in the frame",
         [&] { XResizeWindow(wm, win, 150, 100); }, 210, 175, 150, 100},
        {"frame moved",
         [&] {
             XMoveWindow(wm, frame, 300, 100);
             tellPlace(310, 125, 150, 100);
         },
         310, 125, 150, 100},
    };
    for (const Step &c : steps)
    {
        SCOPED_TRACE(c.what);
        c.act();
        takeEvents();
        EXPECT_EQ(w.getX(), c.x) << "from the configure events";
        EXPECT_EQ(w.getY(), c.y) << "from the configure events";
        int gx = -1, gy = -1, gw = -1, gh = -1;
        w.getGeometry(&gx, &gy, &gw, &gh);
        EXPECT_EQ(gx, c.x);
        EXPECT_EQ(gy, c.y);
        EXPECT_EQ(gw, c.width);
        EXPECT_EQ(gh, c.height);
        w.updateRect();
        EXPECT_EQ(w.getX(), c.x) << "read again";
        EXPECT_EQ(w.getY(), c.y) << "read again";
    }

    w.close();
    XDestroyWindow(wm, frame);
    XCloseDisplay(wm);
}

} // namespace

namespace {

// Hosted in a page, the player lives inside the host's window: the first
// window is a child of the host, every later one without a parent of its
// own a child of that main window (a pop-up as well), and the full-screen
// overlay a child of the host. Places are the host's coordinates (its
// window is the screen of the program): a window asked at (50, 40) shows
// 50, 40 pixels from the host's corner on the screen.
TEST(RE_WindowTest, HostedWindowsLiveInsideTheHost)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    Display *page = XOpenDisplay(nullptr);
    ASSERT_NE(page, nullptr);
    const Window host = XCreateSimpleWindow(page, DefaultRootWindow(page), 100,
                                            80, 400, 300, 0, 0, 0);
    XMapWindow(page, host);
    XSync(page, False);
    KelvoPluginBlock block = {};
    block.hostWindow = uint32_t(host);
    RE_OGLRender render(&block);
    render.makeAppRender();
    SYS_Display *d = render.getServer()->getDisplay();
    auto parentOf = [&](SYS_WindowId w) {
        SYSsyncDisplay(d);
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        XQueryTree(page, Window(w), &root, &parent, &children, &n);
        if (children)
            XFree(children);
        return SYS_WindowId(parent);
    };
    RE_WindowInfo info;
    RE_Window main(render.getServer(), info);
    main.setGeometry(0, 0, 400, 300);
    ASSERT_NE(main.open(), 0u);
    EXPECT_EQ(REgetMainWindowHandle(), main.getNativeWindow());
    EXPECT_EQ(block.playerWindow, uint32_t(main.getNativeWindow()));
    EXPECT_EQ(parentOf(main.getNativeWindow()), SYS_WindowId(host));

    RE_WindowInfo pop;
    pop.framed = 0;
    pop.sizable = 0;
    RE_WindowInfo overlay;
    overlay.windowType = 2;
    struct Case
    {
        const char *what;
        const RE_WindowInfo *info;
        SYS_WindowId parent;
    } cases[] = {{"a framed window", &info, main.getNativeWindow()},
                 {"a pop-up", &pop, main.getNativeWindow()},
                 {"the full-screen overlay", &overlay, SYS_WindowId(host)}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        RE_Window w(render.getServer(), *c.info);
        w.setGeometry(50, 40, 120, 90);
        ASSERT_NE(w.open(), 0u);
        EXPECT_EQ(parentOf(w.getNativeWindow()), c.parent);
        EXPECT_EQ(REgetMainWindowHandle(), main.getNativeWindow());
        int gx = -1, gy = -1;
        w.getGeometry(&gx, &gy, nullptr, nullptr);
        EXPECT_EQ(gx, 50);
        EXPECT_EQ(gy, 40);
        int sx = -1, sy = -1;
        Window child;
        XTranslateCoordinates(page, Window(w.getNativeWindow()),
                              DefaultRootWindow(page), 0, 0, &sx, &sy, &child);
        EXPECT_EQ(sx, 150) << "on the screen";
        EXPECT_EQ(sy, 120) << "on the screen";
        w.close();
    }
    main.close();
    REsetPluginBlock(nullptr);
    XDestroyWindow(page, host);
    XCloseDisplay(page);
}

// With overlay planes supported, opening a window readies the context its
// overlay plane draws with as it readies the window's own: the overlay's
// text and images are unpacked and shaded as the window's are. Run in a
// program of its own, which reads the variable afresh.
TEST(RE_WindowTest, OverlayPlaneContextStartsReadyForDrawing)
{
    kvtest::inFreshProgram([] {
        setenv("KELVO_OVERLAY_SUPPORTED", "1", 1);
        kvtest::XvfbServer x(320, 240);
        if (!x.ok())
            return;
        RE_OGLRender render(nullptr);
        render.makeAppRender();
        ASSERT_TRUE(RE_OGLRender::isOverlaySupported());
        RE_WindowInfo info;
        RE_Window w(render.getServer(), info);
        w.setGeometry(0, 0, 100, 80);
        ASSERT_NE(w.open(), 0u);
        render.setContext(&w, 1);
        struct Plane
        {
            const char *what;
            int overlay;
        } planes[] = {{"the window", 0}, {"its overlay plane", 1}};
        for (const Plane &p : planes)
        {
            SCOPED_TRACE(p.what);
            render.setOverlayPlanes(p.overlay);
            ASSERT_NE(SYSgetCurrentContext(), nullptr);
            GLint align = 0, packAlign = 0, shade = 0;
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
            glGetIntegerv(GL_PACK_ALIGNMENT, &packAlign);
            glGetIntegerv(GL_SHADE_MODEL, &shade);
            EXPECT_EQ(align, 2);
            EXPECT_EQ(packAlign, 2);
            EXPECT_EQ(shade, GL_SMOOTH); // GL's own start: the set-up leaves it
        }
        render.setOverlayPlanes(0);
        render.setContext(nullptr);
        w.close();
    });
}

} // namespace
