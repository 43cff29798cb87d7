// The real program on its own X server: the window "KelvoPlayer 015" opens
// on the default synth and stays the program's one main window (made once,
// never replaced while synths load), its picture is saved as a test
// artifact, closing the window ends the program with status 0, and an
// 8-bit display ends start-up with status 1. Clicks and keys come through
// the XTest extension as a user's would.
#include "tests/app/PLAY_RunningPlayer.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kvtest::startPlayerWith;
using kvtest::typeKey;

// Starts the player with HOME in a fresh folder; answers its process id.
// With cwd it starts in that folder; with out its standard output goes to
// that file. With a pick log, its picks are written to that file (with the
// rest of its standard error).
pid_t startPlayer(const std::string &home, const std::string &cwd = "",
                  const std::string &out = "", const std::string &pickLog = "")
{
    std::vector<std::pair<std::string, const char *>> env = {
        {"KELVO_NO_CONSOLE", "1"}};
    if (!pickLog.empty())
        env.push_back({"KELVO_PICK_LOG", "1"});
    return startPlayerWith(home, {}, env, out, pickLog, cwd);
}

using kvtest::waitStatus;

// The player's window once it is mapped (at most 10 s of a plain build,
// and not after the program ended) and the start-up splash over it is
// gone; 0 when it never was.
Window waitMapped(Display *d, pid_t pid)
{
    Window w = 0;
    kvtest::waitUntil(
        [&]() {
            w = kvtest::findMappedWindow(d, DefaultRootWindow(d), "KelvoPlayer 015");
            return w || waitStatus(pid, 0) != -1;
        },
        10000);
    if (w)
        kvtest::waitSplashGone(d);
    return w;
}

// Empty when the window found is the one window of the player's title
// ever made on the display and it still exists, and no grab took an X error since
// errorsBefore; otherwise what went otherwise, with the windows seen.
std::string windowKept(kvtest::TopLevelWatch &watch, Window found,
                       int errorsBefore)
{
    watch.read();
    const std::vector<kvtest::TopLevelWatch::Record> made =
        watch.titled("KelvoPlayer 015");
    std::string why;
    if (made.size() != 1)
        why = std::to_string(made.size()) + " windows titled \"KelvoPlayer 015\"";
    else if (made[0].id != found)
        why = "the window found is not the one made";
    else if (made[0].destroyed)
        why = "the window was destroyed";
    else if (kvtest::grabErrors() != errorsBefore)
        why = std::to_string(kvtest::grabErrors() - errorsBefore) + " X errors";
    return why.empty() ? why : why + "; windows seen:\n" + watch.history();
}

void stopPlayer(pid_t pid)
{
    if (waitStatus(pid, 0) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Ends the player a test started when the test leaves early (a failed
// assertion): a player left running keeps the test program's output open,
// and the test runner would wait for it until its time limit. A player
// that already ended and was waited for is left alone.
struct PlayerGuard {
    pid_t &pid;
    ~PlayerGuard()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace

TEST(PLAY_DisplayTest, WindowOpensOnTheDefaultSynthAndClosesWithStatusZero)
{
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir home;
    kvtest::TopLevelWatch watch(x.display());
    ASSERT_TRUE(watch.ok());
    const int errorsBefore = kvtest::grabErrors();
    pid_t pid = startPlayer(home.path());
    PlayerGuard guard{pid};
    ASSERT_GT(pid, 0);
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = waitMapped(d, pid);
    if (!w) {
        stopPlayer(pid);
        XCloseDisplay(d);
        FAIL() << "no mapped window named \"KelvoPlayer 015\" within 10 s";
    }
    // The first frames of the synth: the picture once something is drawn.
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    EXPECT_EQ(a.width, 1280); // maximised on the screen
    std::vector<unsigned char> rgb;
    bool grabbed = true;
    const bool drawn = kvtest::waitUntil(
        [&]() {
            grabbed = grabbed && kvtest::grabPixels(d, w, 0, 0, a.width, a.height, rgb);
            return !grabbed || std::any_of(rgb.begin(), rgb.end(),
                                           [](unsigned char c) { return c != 0; });
        },
        10000, 40) && grabbed;
    EXPECT_TRUE(drawn) << "the window shows nothing within 10 s";
    // The synth has loaded and drawn: the window mapped first is still the
    // program's one main window (the splash has a title of its own).
    EXPECT_EQ(windowKept(watch, w, errorsBefore), "");
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() +
                                     "/kelvoplayer_screenshot.png",
                                 a.width, a.height, rgb));

    // Closing the window as a window manager does ends the program.
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    // A slow build (the thread sanitizer under load) may take a while to
    // finish what it was drawing before it reads the request.
    const int status = waitStatus(pid, 20000);
    if (status == -1)
        stopPlayer(pid);
    EXPECT_EQ(status, 0);
    XCloseDisplay(d);
}

// The tests' own X server keeps out a program started without its cookie
// (as one started elsewhere with "DISPLAY=:N" whose own server could not
// start because the number was taken), and the check that the player's
// window stayed reports a second window of its title and a destroyed one.
TEST(PLAY_DisplayTest, StrangersAreKeptOutAndReplacedWindowsReported)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir folder;
    const std::string noCookie = folder.file("empty");
    ASSERT_TRUE(kvtest::writeFile(noCookie, ""));
    const char *was = getenv("XAUTHORITY");
    const std::string ours = was ? was : "";
    setenv("XAUTHORITY", noCookie.c_str(), 1);
    Display *stranger = XOpenDisplay(x.display().c_str());
    setenv("XAUTHORITY", ours.c_str(), 1);
    EXPECT_EQ(stranger, nullptr);
    if (stranger)
        XCloseDisplay(stranger);

    kvtest::TopLevelWatch watch(x.display());
    ASSERT_TRUE(watch.ok());
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    auto make = [&d]() {
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64,
                                       0, 0, 0);
        XStoreName(d, w, "KelvoPlayer 015");
        XMapWindow(d, w);
        XSync(d, False);
        return w;
    };
    const int errorsBefore = kvtest::grabErrors();
    const Window first = make();
    EXPECT_EQ(windowKept(watch, first, errorsBefore), "");
    const Window second = make();
    EXPECT_NE(windowKept(watch, second, errorsBefore).find("2 windows"),
              std::string::npos);
    XDestroyWindow(d, first);
    XSync(d, False);
    EXPECT_NE(windowKept(watch, first, errorsBefore).find("2 windows"),
              std::string::npos);
    XCloseDisplay(d);

    kvtest::TopLevelWatch alone(x.display());
    d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    const Window only = make();
    alone.read(); // seen with its title, as the tests see the player's
    XDestroyWindow(d, only);
    XSync(d, False);
    EXPECT_NE(windowKept(alone, only, errorsBefore).find("destroyed"),
              std::string::npos);
    XCloseDisplay(d);
}

TEST(PLAY_DisplayTest, AnEightBitDisplayEndsStartUpWithStatusOne)
{
    kvtest::XvfbServer x(640, 480, 8);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir home;
    pid_t pid = startPlayer(home.path());
    PlayerGuard guard{pid};
    ASSERT_GT(pid, 0);
    const int status = waitStatus(pid, 10000);
    if (status == -1)
        stopPlayer(pid);
    EXPECT_EQ(status, 1);
}

namespace {

// One expected block: the centre of a container's region and its colour.
struct PanelBlock {
    std::string name;
    int x = 0, y = 0;
    int rgb[3] = {0, 0, 0};
};

// The Python model of the default synth's panel for a host area.
std::vector<PanelBlock> modelBlocks(int left, int top, int width, int height,
                                    std::string &report)
{
    std::vector<PanelBlock> blocks;
    std::string out;
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                            "/tests/app/player_panel_model.py' " +
                            std::to_string(left) + " " + std::to_string(top) +
                            " " + std::to_string(width) + " " +
                            std::to_string(height);
    if (kvtest::runCommand(cmd, &out) != 0) {
        report = out;
        return blocks;
    }
    std::istringstream in(out);
    PanelBlock b;
    while (in >> b.name >> b.x >> b.y >> b.rgb[0] >> b.rgb[1] >> b.rgb[2])
        blocks.push_back(b);
    return blocks;
}

// The first 5 x 5 pixel of the block around (x, y) that is more than
// tolerance away from rgb in a channel; empty when every pixel is close.
std::string blockMismatch(const std::vector<unsigned char> &picture,
                          int width, int height, const PanelBlock &b,
                          int tolerance)
{
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
            const int x = b.x + dx, y = b.y + dy;
            if (x < 0 || y < 0 || x >= width || y >= height)
                return "outside the window";
            const unsigned char *p =
                &picture[(size_t(y) * size_t(width) + size_t(x)) * 3];
            for (int c = 0; c < 3; c++)
                if (std::abs(int(p[c]) - b.rgb[c]) > tolerance)
                    return "pixel " + std::to_string(x) + "," +
                           std::to_string(y) + " is " +
                           std::to_string(p[0]) + " " + std::to_string(p[1]) +
                           " " + std::to_string(p[2]);
        }
    return std::string();
}

} // namespace

// Each container of the default synth's panel shows its colour of the
// cycle near the top, at the middle and near the bottom of its region: the
// panel fills the host area (the window below the 20-pixel top strip) and
// the root's children stand side by side, each as tall as the panel (the
// panel once sat in the bottom third of the window, the rest empty grey).
TEST(PLAY_DisplayTest, ContainersShowTheirCycleColours)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    std::string report;
    const std::vector<PanelBlock> blocks =
        modelBlocks(0, 20, 1280, 700, report);
    ASSERT_EQ(blocks.size(), 9u) << report;
    kvtest::ScratchDir home;
    pid_t pid = startPlayer(home.path());
    PlayerGuard guard{pid};
    ASSERT_GT(pid, 0);
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = waitMapped(d, pid);
    std::vector<std::string> mismatches(blocks.size(), "never read");
    XWindowAttributes a;
    if (w && XGetWindowAttributes(d, w, &a)) {
        // The panel is drawn some frames after the window maps.
        std::vector<unsigned char> rgb;
        kvtest::waitUntil(
            [&]() {
                if (!kvtest::grabPixels(d, w, 0, 0, a.width, a.height, rgb))
                    return true;
                bool all = true;
                for (size_t b = 0; b < blocks.size(); b++) {
                    mismatches[b] =
                        blockMismatch(rgb, a.width, a.height, blocks[b], 2);
                    all = all && mismatches[b].empty();
                }
                return all;
            },
            10000, 40);
    }
    stopPlayer(pid);
    XCloseDisplay(d);
    ASSERT_NE(w, 0u) << "no mapped window named \"KelvoPlayer 015\"";
    for (size_t b = 0; b < blocks.size(); b++)
        EXPECT_EQ(mismatches[b], "")
            << blocks[b].name << " at " << blocks[b].x << "," << blocks[b].y
            << " expected " << blocks[b].rgb[0] << " " << blocks[b].rgb[1]
            << " " << blocks[b].rgb[2];
}

namespace {

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The pointer to (x, y) of the screen, as a user moves it.
void movePointer(Display *d, int x, int y)
{
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    pause(150);
}

void pressButton(Display *d, bool down)
{
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XFlush(d);
    pause(150);
}

void click(Display *d, int x, int y)
{
    movePointer(d, x, y);
    pressButton(d, true);
    pressButton(d, false);
}


// The pixels that differ between two pictures of the window inside the
// rectangle (x0, y0)-(x1, y1), rows from the top.
int differing(const std::vector<unsigned char> &a,
              const std::vector<unsigned char> &b, int width, int x0, int y0,
              int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
                n++;
        }
    return n;
}

// The default synth's viewer on the 1280 x 720 screen of these tests, as
// left, top, width and height: the panel model's rectangle
// (tests/app/player_panel_model.py) for the host area below the 20-pixel
// menu bar; the whole screen when the model gives none.
const int *viewerBox()
{
    static int box[4] = {-1, 0, 0, 0};
    if (box[0] < 0) {
        std::string out, name;
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/app/player_panel_model.py' --viewer 0 20 1280 700",
                           &out);
        std::istringstream in(out);
        if (!(in >> name >> box[0] >> box[1] >> box[2] >> box[3])) {
            box[0] = box[1] = 0;
            box[2] = 1280;
            box[3] = 720;
        }
    }
    return box;
}

// The pixels that differ inside the default synth's viewer, which moves on
// its own.
int differingInViewer(const std::vector<unsigned char> &a,
                      const std::vector<unsigned char> &b, int width,
                      int height)
{
    const int *box = viewerBox();
    return differing(a, b, width, box[0], box[1],
                     std::min(width, box[0] + box[2]),
                     std::min(height, box[1] + box[3]));
}

// The player under test: its X server, its process and its window.
struct RunningPlayer {
    kvtest::XvfbServer x{1280, 720};
    kvtest::ScratchDir home;
    std::string cwd;  // the folder it starts in (empty: this one)
    std::string out;  // where its standard output goes (empty: here)
    pid_t pid = -1;
    Display *d = nullptr;
    Window w = 0;
    int width = 0, height = 0;
    std::unique_ptr<kvtest::TopLevelWatch> watch;
    int errorsBefore = 0;

    // Starts it and waits until its window is mapped and its picture has
    // settled (three grabs 300 ms apart alike).
    bool start(std::string &why)
    {
        if (!x.ok()) {
            why = x.why();
            return false;
        }
        watch = std::make_unique<kvtest::TopLevelWatch>(x.display());
        errorsBefore = kvtest::grabErrors();
        pid = startPlayer(home.path(), cwd, out);
        d = XOpenDisplay(x.display().c_str());
        if (!d || pid <= 0) {
            why = "no display or no process";
            return false;
        }
        w = waitMapped(d, pid);
        XWindowAttributes a;
        if (!w || !XGetWindowAttributes(d, w, &a)) {
            why = "no mapped window named \"KelvoPlayer 015\"";
            return false;
        }
        width = a.width;
        height = a.height;
        // Away from the panel, whose help would pop up after 3 s.
        movePointer(d, 700, 10);
        // Settled: two grabs alike outside the default synth's viewer,
        // which moves on its own (the panel model's viewer rectangle), and
        // something drawn (a slow start, as under the sanitizers, shows a
        // window of one colour for a while).
        auto alike = [this](const std::vector<unsigned char> &a,
                            const std::vector<unsigned char> &b) {
            if (a.size() != b.size() || width != 1280 || height != 720)
                return a == b;
            return differing(a, b, width, 0, 0, width, height) ==
                   differingInViewer(a, b, width, height);
        };
        auto drawn = [](const std::vector<unsigned char> &rgb) {
            for (size_t i = 3; i + 2 < rgb.size(); i += 3)
                if (rgb[i] != rgb[0] || rgb[i + 1] != rgb[1] ||
                    rgb[i + 2] != rgb[2])
                    return true;
            return false;
        };
        // Three grabs in a row alike: a slow build can hold one picture
        // for a moment in the middle of its start.
        std::vector<unsigned char> a1, a2;
        int alikeInARow = 0;
        bool grabbed = true;
        kvtest::waitUntil(
            [&]() {
                pause(300);
                if (!grab(a2)) {
                    grabbed = false;
                    return true;
                }
                alikeInARow = !a1.empty() && alike(a1, a2) && drawn(a2) ? alikeInARow + 1 : 0;
                a1.swap(a2);
                return alikeInARow == 2;
            },
            30000, 0);
        if (!grabbed) {
            why = "the window could not be read: " + kept();
            return false;
        }
        why = kept();
        return why.empty();
    }
    // What the screen shows over the window: pop-ups lie in a window of
    // their own above it.
    bool grab(std::vector<unsigned char> &rgb)
    {
        int rx = 0, ry = 0;
        Window child;
        if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry,
                                   &child) ||
            rx != 0 || ry != 0)
            return kvtest::grabPixels(d, w, 0, 0, width, height, rgb);
        return kvtest::grabPixels(d, DefaultRootWindow(d), 0, 0, width, height, rgb);
    }
    // Empty while the window found at the start is the program's one main
    // window (see windowKept).
    std::string kept() { return windowKept(*watch, w, errorsBefore); }
    ~RunningPlayer()
    {
        if (pid > 0)
            stopPlayer(pid);
        if (d)
            XCloseDisplay(d);
    }
};

} // namespace

// A click on "Help" opens its menu and leaves it open; a click on an entry
// chooses it and closes the menu, a click beside it closes it. Pressing,
// dragging to an entry and releasing chooses too. Every way the window is
// afterwards exactly as before the menu opened.
TEST(PLAY_DisplayTest, MenusOpenOnAClickAndLeaveNothingBehind)
{
    RunningPlayer p;
    std::string why;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    ASSERT_TRUE(p.start(why)) << why;
    // The menu's area: below the bar, under "Help".
    const int x0 = 150, y0 = 21, x1 = 550, y1 = 400;
    std::vector<unsigned char> before, open, last, after;
    // The pointer rests where each case leaves it, so that the first
    // picture has no help pop-up of the panel that the last one lacks.
    movePointer(p.d, 700, 10);
    pause(300);
    ASSERT_TRUE(p.grab(before));

    // The chosen entry is the Help menu's line "Created using: ...", the
    // sixth, which runs nothing: an entry with a command (the File menu's
    // "Snapshot" once) may change the window or write files while the
    // test waits. A click beside the menu closes it without a choice.
    struct Case {
        const char *name;
        bool drag;
        int x, y;
    } cases[] = {{"click, click on an entry", false, 260, 145},
                 {"press, drag, release on an entry", true, 260, 145},
                 {"click, click beside the menu", false, 700, 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.drag) {
            movePointer(p.d, 222, 10);
            pressButton(p.d, true);
        } else {
            click(p.d, 222, 10);
        }
        // The menu shows within a few seconds however slow the build; the
        // entry is chosen only once two pictures a fifth of a second apart
        // agree, the menu drawn whole where the entry is expected (a
        // loaded machine may hold a menu drawn in part for that long).
        bool grabbed = true;
        open.clear();
        auto entryDrawn = [&]() {
            return differing(before, open, p.width, 205, 137, 430, 153) > 1000;
        };
        const bool drawn = kvtest::waitUntil(
            [&]() {
                pause(200);
                last = open;
                grabbed = p.grab(open);
                return !grabbed ||
                       (!last.empty() &&
                        differing(before, open, p.width, x0, y0, x1, y1) > 5000 &&
                        differing(last, open, p.width, x0, y0, x1, y1) == 0 && entryDrawn());
            },
            20000, 0);
        ASSERT_TRUE(grabbed);
        EXPECT_TRUE(drawn) << "no menu below \"Help\"";
        // The entry's row differs from the picture without the menu.
        EXPECT_TRUE(entryDrawn()) << "no entry where the line \"Created using\" lies";
        if (c.drag) {
            movePointer(p.d, 240, 80);
            movePointer(p.d, c.x, c.y);
            pressButton(p.d, false);
        } else {
            click(p.d, c.x, c.y);
        }
        movePointer(p.d, 700, 10);
        // The default synth's viewer moves on its own: its region is left
        // out (the panel model's viewer rectangle).
        auto changed = [&]() {
            return differing(before, after, p.width, 0, 21, p.width, p.height) -
                   differingInViewer(before, after, p.width, p.height);
        };
        bool grabbed2 = true;
        kvtest::waitUntil(
            [&]() {
                pause(200);
                grabbed2 = p.grab(after);
                return !grabbed2 || changed() == 0;
            },
            20000, 0);
        ASSERT_TRUE(grabbed2);
        EXPECT_EQ(changed(), 0);
        if (HasFailure())
            kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_menu.png",
                             p.width, p.height, after);
    }
}

// Each of the four menu-bar buttons is sticky: a click (press and release
// in place) opens its menu and it stays open after the release; a click
// beside it takes it down and the window is as before the press.
TEST(PLAY_DisplayTest, EveryMenuBarButtonKeepsItsMenuUntilAClickElsewhere)
{
    RunningPlayer p;
    std::string why;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    ASSERT_TRUE(p.start(why)) << why;
    movePointer(p.d, 700, 10);
    pause(300);
    std::vector<unsigned char> before, open, later, after;
    ASSERT_TRUE(p.grab(before));
    // The buttons' middles: "File", "Options", "Dialogs", "Help".
    const struct {
        const char *name;
        int x;
    } buttons[] = {{"File", 17}, {"Options", 60}, {"Dialogs", 122},
                   {"Help", 175}};
    auto changed = [&](const std::vector<unsigned char> &img) {
        // The default synth's viewer moves on its own: left out.
        return differing(before, img, p.width, 0, 21, p.width, p.height) -
               differingInViewer(before, img, p.width, p.height);
    };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.name);
        click(p.d, b.x, 10);
        const int x0 = b.x - 20 > 0 ? b.x - 20 : 0;
        bool grabbed = true;
        kvtest::waitUntil(
            [&]() {
                pause(200);
                grabbed = p.grab(open);
                return !grabbed ||
                       differing(before, open, p.width, x0, 21, x0 + 300, 300) > 1000;
            },
            20000, 0);
        ASSERT_TRUE(grabbed);
        EXPECT_GT(differing(before, open, p.width, x0, 21, x0 + 300, 300),
                  1000)
            << "no menu below the button";
        // Still open a while after the release.
        pause(400);
        ASSERT_TRUE(p.grab(later));
        EXPECT_GT(differing(before, later, p.width, x0, 21, x0 + 300, 300),
                  1000)
            << "the menu went with the release";
        click(p.d, 600, 300);
        movePointer(p.d, 700, 10);
        kvtest::waitUntil(
            [&]() {
                pause(200);
                grabbed = p.grab(after);
                return !grabbed || changed(after) == 0;
            },
            20000, 0);
        ASSERT_TRUE(grabbed);
        EXPECT_EQ(changed(after), 0);
        if (HasFailure()) {
            kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_menubar.png",
                             p.width, p.height, after);
            break;
        }
    }
}

// q and Alt+q end the program with status 0.
TEST(PLAY_DisplayTest, QAndAltQQuitWithStatusZero)
{
    for (bool alt : {false, true}) {
        SCOPED_TRACE(alt ? "Alt+q" : "q");
        RunningPlayer p;
        std::string why;
        if (!p.x.ok())
            GTEST_SKIP() << p.x.why();
        ASSERT_TRUE(p.start(why)) << why;
        movePointer(p.d, 600, 300);
        typeKey(p.d, XK_q, alt);
        // Under the sanitizers on a loaded machine the way out (closing
        // windows, freeing the project) takes several seconds.
        const int status = waitStatus(p.pid, 15000);
        EXPECT_EQ(status, 0);
        if (status != -1)
            p.pid = -1;
    }
}

namespace {

// Dark pixels (the tick and the box's outline) inside a rectangle.
int darkPixels(const std::vector<unsigned char> &rgb, int width, int x0,
               int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
            if (int(rgb[i]) + rgb[i + 1] + rgb[i + 2] < 150)
                n++;
        }
    return n;
}

} // namespace

// The Options menu's toggles show their state: Loop, on after loading,
// has a tick in its box; Hide Cursor, off, has an empty box.
TEST(PLAY_DisplayTest, OptionTogglesShowTheirTick)
{
    RunningPlayer p;
    std::string why;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    ASSERT_TRUE(p.start(why)) << why;
    click(p.d, 60, 10);
    // The boxes at the left of the second and third entries, once the
    // menu shows (within 15 s however slow the build and the machine).
    std::vector<unsigned char> open;
    int loop = 0, hide = 0;
    // Loop is switched on once the synth has loaded, which on a loaded
    // machine may come after the menu first shows: wait for the tick too.
    const auto clicked = std::chrono::steady_clock::now();
    bool again = false, grabbed = true;
    kvtest::waitUntil(
        [&]() {
            // A click that a player still busy starting up did not take
            // (seen under the thread sanitizer on a loaded machine) is
            // given again.
            if (!again && loop == 0 && hide == 0 &&
                std::chrono::steady_clock::now() - clicked >
                    std::chrono::milliseconds(kvtest::scaledMs(5000))) {
                click(p.d, 60, 10);
                again = true;
            }
            pause(200);
            grabbed = p.grab(open);
            // The menu opens under the Options button, whose left edge
            // follows the File button's text and arrow square.
            loop = grabbed ? darkPixels(open, p.width, 56, 42, 80, 60) : 0;
            hide = grabbed ? darkPixels(open, p.width, 56, 61, 80, 79) : 0;
            return !grabbed || (hide > 20 && loop > hide + 20);
        },
        15000, 0);
    ASSERT_TRUE(grabbed);
    EXPECT_GT(hide, 20) << "no box before \"Hide Cursor\"";
    EXPECT_GT(loop, hide + 20) << "no tick in the box of \"Loop\"";
    if (HasFailure())
        kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_options.png",
                         p.width, p.height, open);
}

namespace {

// A pixel of the lit box: grey (the default material under a white light)
// and brighter than the view's black background; the guides' axes are
// pure colours and do not count.
bool boxPixel(const unsigned char *p)
{
    return std::abs(int(p[0]) - int(p[1])) < 6 && std::abs(int(p[1]) - int(p[2])) < 6 &&
           p[0] > 30;
}

// Whether a pixel lies on the raised 1-pixel frame of the default panel
// (the window's 0 20 1280 700 below the menu bar), which the panel draws
// over the edges of the gadgets it holds.
bool onPanelFrame(int x, int y)
{
    return y >= 20 && y <= 719 && (x == 0 || x == 1279 || y == 20 || y == 719);
}

// The box's pixels inside the rectangle: left, top, right, bottom
// (inclusive); false when none.
bool boxRect(const std::vector<unsigned char> &rgb, int width, int left,
             int top, int w, int h, int box[4])
{
    box[0] = box[1] = 1 << 30;
    box[2] = box[3] = -1;
    for (int y = top; y < top + h; y++)
        for (int x = left; x < left + w; x++)
            if (!onPanelFrame(x, y) &&
                boxPixel(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3])) {
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
    return box[2] >= 0;
}

struct ModelRect {
    int frame;
    int r[4];
};

// The model's box rectangle for every frame of the synth's range.
std::vector<ModelRect> modelRects(const std::string &region)
{
    std::string out;
    std::vector<ModelRect> rects;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/app/player_view_model.py' rects " + region,
                           &out) != 0)
        return rects;
    std::istringstream in(out);
    ModelRect m;
    while (in >> m.frame >> m.r[0] >> m.r[1] >> m.r[2] >> m.r[3])
        rects.push_back(m);
    return rects;
}

// The frames whose model rectangle lies within tolerance of the box's.
std::vector<int> matchingFrames(const std::vector<ModelRect> &rects, const int box[4],
                                int tolerance)
{
    std::vector<int> frames;
    for (const ModelRect &m : rects) {
        int off = 0;
        for (int i = 0; i < 4; i++)
            off = std::max(off, std::abs(m.r[i] - box[i]));
        if (off <= tolerance)
            frames.push_back(m.frame);
    }
    return frames;
}

// The viewer's region of the window from the panel model: "left top width
// height"; empty when the model fails.
std::string viewerRegion()
{
    std::string out, name, region;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/app/player_panel_model.py' --viewer 0 20 1280 700",
                           &out) != 0)
        return region;
    std::istringstream in(out);
    int v[4];
    if (in >> name >> v[0] >> v[1] >> v[2] >> v[3])
        region = std::to_string(v[0]) + " " + std::to_string(v[1]) + " " +
                 std::to_string(v[2]) + " " + std::to_string(v[3]);
    return region;
}

} // namespace

// The default synth's viewer shows its lit box moving, where a numpy
// model of the synth's wave, camera and viewer region puts it: two
// pictures half a second apart each show the box's rectangle within 2
// pixels of the model's for some frame, those frames lie 15 +- 3 frames
// apart (the synth plays 30 frames a second over 300 frames), and the
// box's visible faces have the model's shades of the default material
// under the view's head light. Both pictures are kept.
TEST(PLAY_DisplayTest, TheDefaultSynthsBoxMovesLitWhereTheModelPutsIt)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    const std::string region = viewerRegion();
    std::istringstream in(region);
    std::string name;
    int left = 0, top = 0, vw = 0, vh = 0;
    ASSERT_TRUE(bool(in >> left >> top >> vw >> vh)) << "no viewer region";
    const std::vector<ModelRect> rects = modelRects(region);
    ASSERT_EQ(rects.size(), 300u);

    kvtest::ScratchDir home;
    pid_t pid = startPlayer(home.path());
    PlayerGuard guard{pid};
    ASSERT_GT(pid, 0);
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = waitMapped(d, pid);
    std::vector<unsigned char> first, second;
    int a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    bool seen = false, grabbed = false;
    XWindowAttributes attrs;
    if (w && XGetWindowAttributes(d, w, &attrs) && attrs.width == 1280 &&
        attrs.height == 720) {
        // The view is drawn some frames after the window maps (its first
        // frames may still show the view's start-up guides); the second
        // picture is taken half a second after the first one was.
        kvtest::waitUntil(
            [&]() {
                if (!kvtest::grabPixels(d, w, 0, 0, attrs.width, attrs.height, first))
                    return true;
                seen = boxRect(first, attrs.width, left, top, vw, vh, a);
                return seen;
            },
            10000, 40);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const auto shot = std::chrono::steady_clock::now();
        seen = seen && kvtest::grabPixels(d, w, 0, 0, attrs.width, attrs.height, first) &&
               boxRect(first, attrs.width, left, top, vw, vh, a);
        std::this_thread::sleep_until(shot + std::chrono::milliseconds(500));
        grabbed = seen && kvtest::grabPixels(d, w, 0, 0, attrs.width, attrs.height, second) &&
                  boxRect(second, attrs.width, left, top, vw, vh, b);
    }
    stopPlayer(pid);
    XCloseDisplay(d);
    ASSERT_NE(w, 0u) << "no mapped window named \"KelvoPlayer 015\"";
    ASSERT_TRUE(seen) << "no box in the viewer region " << region;
    ASSERT_TRUE(grabbed) << "the box left the viewer";
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_viewer_a.png",
                                 1280, 720, first));
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_viewer_b.png",
                                 1280, 720, second));

    const std::vector<int> framesA = matchingFrames(rects, a, 2);
    const std::vector<int> framesB = matchingFrames(rects, b, 2);
    ASSERT_FALSE(framesA.empty()) << "first box at " << a[0] << "," << a[1] << ".."
                                  << a[2] << "," << a[3] << " is no frame's";
    ASSERT_FALSE(framesB.empty()) << "second box at " << b[0] << "," << b[1] << ".."
                                  << b[2] << "," << b[3] << " is no frame's";
    // The wave repeats every 51 frames and passes each place twice a
    // cycle: some pair of the candidate frames is half a second apart.
    // A sanitizer build draws a frame in several of a plain build's, so a
    // picture there may show a frame drawn up to that much earlier: the
    // slack grows with the build's slow factor (3 frames in a plain build).
    const int slack = std::min(3 * kvtest::slowBuildFactor(), 12);
    bool apart = false;
    for (int fa : framesA)
        for (int fb : framesB) {
            const int step = ((fb - fa) % 300 + 300) % 300;
            apart = apart || (step >= 15 - slack && step <= 15 + slack);
        }
    EXPECT_TRUE(apart) << "no frames 15 +- " << slack << " apart: first " << framesA.front()
                       << ", second " << framesB.front();

    // The faces' shades, at the first picture's frame.
    std::string faceLines;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/app/player_view_model.py' faces " + region + " " +
                                     std::to_string(framesA.front()),
                                 &faceLines),
              0);
    std::istringstream faces(faceLines);
    int fx = 0, fy = 0, fr = 0, fg = 0, fb = 0, shown = 0;
    std::vector<int> levels;
    while (faces >> name >> fx >> fy >> fr >> fg >> fb) {
        SCOPED_TRACE(name);
        // The median of the box's pixels 3 around the face's centre: the
        // guides' coloured axes may cross the face there.
        std::vector<int> channel[3];
        for (int y = fy - 3; y <= fy + 3; y++)
            for (int x = fx - 3; x <= fx + 3; x++) {
                const unsigned char *p = &first[(size_t(y) * 1280 + size_t(x)) * 3];
                if (boxPixel(p))
                    for (int c = 0; c < 3; c++)
                        channel[c].push_back(p[c]);
            }
        ASSERT_GE(channel[0].size(), 25u) << "the face is not seen at " << fx << "," << fy;
        int median[3];
        for (int c = 0; c < 3; c++) {
            std::nth_element(channel[c].begin(), channel[c].begin() + channel[c].size() / 2,
                             channel[c].end());
            median[c] = channel[c][channel[c].size() / 2];
        }
        EXPECT_NEAR(median[0], fr, 6);
        EXPECT_NEAR(median[1], fg, 6);
        EXPECT_NEAR(median[2], fb, 6);
        levels.push_back(median[0]);
        shown++;
    }
    ASSERT_EQ(shown, 3) << faceLines;
    std::sort(levels.begin(), levels.end());
    EXPECT_GE(levels[1] - levels[0], 10) << "two visible faces share a shade";
    EXPECT_GE(levels[2] - levels[1], 10) << "two visible faces share a shade";

    // Outside the viewer region the panel is drawn as before: the pixel
    // just left of the region is not the view's background.
    const unsigned char *p = &first[(size_t(top + vh / 2) * 1280 + size_t(left - 3)) * 3];
    EXPECT_FALSE(p[0] == 0 && p[1] == 0 && p[2] == 0);
}

namespace {

// Where the pick log's first line of a pick that hit something starts
// ("pick: ... inside 1 ... hit 1 ..."), npos when none did.
size_t hitPickAt(const std::string &text)
{
    for (size_t at = text.find("pick: "); at != std::string::npos;
         at = text.find("pick: ", at + 1)) {
        std::istringstream in(text.substr(at, text.find('\n', at) - at));
        std::string word;
        double frame = 0;
        int ex = 0, ey = 0, inside = 0, hit = 0;
        in >> word >> word >> frame >> word >> ex >> ey >> word >> inside >> word >> hit;
        if (in && hit == 1)
            return at;
    }
    return std::string::npos;
}

bool hitLogged(const std::string &log)
{
    std::string text;
    return kvtest::readFile(log, text) && hitPickAt(text) != std::string::npos;
}

// Presses button 1 as soon as the window shows the box at (px, py), or
// gives up at the deadline; releases it 0.3 s later.
void pressOnBox(Display *d, Window w, int px, int py,
                std::chrono::steady_clock::time_point end, bool &pressed)
{
    while (!pressed && std::chrono::steady_clock::now() < end) {
        XImage *image = XGetImage(d, w, px, py, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            break;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        const unsigned char rgb[3] = {(unsigned char)((p >> 16) & 0xFF),
                                      (unsigned char)((p >> 8) & 0xFF),
                                      (unsigned char)(p & 0xFF)};
        if (boxPixel(rgb)) {
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XFlush(d);
            pressed = true;
        } else {
            pause(5);
        }
    }
    pause(300);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    pause(300);
}

} // namespace

// A click on the box in the running program reaches the views' pick
// listeners: the pick log shows the click resolved on /obj/geo1 at the
// point where a numpy ray-box intersection puts it. The pointer rests where
// the box passes at the right end of its swing, and the button is pressed
// as soon as the box is seen under it.
TEST(PLAY_DisplayTest, AClickOnTheBoxPicksIt)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    const std::string region = viewerRegion();
    std::istringstream regionWords(region);
    int vx = 0, vy = 0, vw = 0, vh = 0;
    ASSERT_TRUE(bool(regionWords >> vx >> vy >> vw >> vh)) << "no viewer region";
    std::string faceLines;
    // Frame 14: the box at the end of its swing (tx 3).
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/app/player_view_model.py' faces " + region + " 14",
                                 &faceLines),
              0);
    std::istringstream faces(faceLines);
    std::string name;
    int px = 0, py = 0, r = 0, g = 0, b = 0;
    ASSERT_TRUE(bool(faces >> name >> px >> py >> r >> g >> b)) << faceLines;

    kvtest::ScratchDir home;
    const std::string log = home.file("pick.log");
    pid_t pid = startPlayer(home.path(), "", "", log);
    PlayerGuard guard{pid};
    ASSERT_GT(pid, 0);
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = waitMapped(d, pid);
    bool pressed = false;
    if (w) {
        // Past the view's first frames (and their start-up guides), the
        // pointer enters the window and comes to rest over the place.
        std::vector<unsigned char> rgb;
        int box[4];
        kvtest::waitUntil(
            [&]() {
                return !kvtest::grabPixels(d, w, 0, 0, 1280, 720, rgb) ||
                       boxRect(rgb, 1280, vx, vy, vw, vh, box);
            },
            10000, 40);
        pause(1000);
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), px, py, &rx, &ry, &child);
        movePointer(d, rx - 40, ry - 40);
        movePointer(d, rx, ry);
        // A sanitizer build may take longer to handle the press than the
        // box takes to move on, so there the press is repeated, up to a
        // few times, until one of them hits; a plain build gets one press.
        const int presses = kvtest::isSlowBuild() ? 5 : 1;
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(kvtest::scaledMs(5000));
        for (int n = 0; n < presses && !hitLogged(log); n++) {
            bool now = false;
            pressOnBox(d, w, px, py, end, now);
            pressed = pressed || now;
        }
    }
    stopPlayer(pid);
    XCloseDisplay(d);
    ASSERT_NE(w, 0u) << "no mapped window named \"KelvoPlayer 015\"";
    ASSERT_TRUE(pressed) << "the box never passed under the pointer at " << px << "," << py;

    std::string text;
    ASSERT_TRUE(kvtest::readFile(log, text));
    size_t at = text.find("pick: ");
    ASSERT_NE(at, std::string::npos) << text;
    if (kvtest::isSlowBuild() && hitPickAt(text) != std::string::npos)
        at = hitPickAt(text);
    std::istringstream in(text.substr(at));
    std::string word, object;
    double frame = 0, pos[3], ray[6];
    int ex = 0, ey = 0, inside = 0, hit = 0;
    in >> word >> word >> frame >> word >> ex >> ey >> word >> inside >> word >> hit >> object >>
        word >> pos[0] >> pos[1] >> pos[2] >> word;
    for (double &v : ray)
        in >> v;
    ASSERT_TRUE(bool(in)) << text;
    EXPECT_EQ(inside, 1) << text;
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(object, "/obj/geo1");
    std::ostringstream args;
    args.precision(9);
    args << frame;
    for (double v : ray)
        args << " " << v;
    std::string want;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/app/player_view_model.py' hit " + args.str(),
                                 &want),
              0);
    std::istringstream wantIn(want);
    double expect[3];
    ASSERT_TRUE(bool(wantIn >> expect[0] >> expect[1] >> expect[2])) << want;
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(pos[i], expect[i], 1e-4) << "axis " << i << " of " << text;
}

namespace {

// Lines of a file that hold the word.
int linesWith(const std::string &path, const std::string &word)
{
    std::string text;
    if (!kvtest::readFile(path, text))
        return 0;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.find(word) != std::string::npos;
    return n;
}

bool waitLines(const std::string &path, const std::string &word, int n)
{
    return kvtest::waitUntil([&]() { return linesWith(path, word) >= n; }, 10000, 50);
}

// Types Alt+o and waits for the "Open Synth File:" window; its attributes
// and its top left corner on the screen. 0 when none opened.
Window openSynthChooser(Display *d, XWindowAttributes &a, int &sx, int &sy)
{
    typeKey(d, XK_o, true);
    Window c = 0;
    kvtest::waitUntil(
        [&]() {
            c = kvtest::findMappedWindow(d, DefaultRootWindow(d), "Open Synth File:");
            return c != 0;
        },
        10000, 40);
    if (!c || !XGetWindowAttributes(d, c, &a))
        return 0;
    Window child;
    XTranslateCoordinates(d, c, DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
    return c;
}

} // namespace

// Alt+o opens the "Open Synth File:" chooser at its place on the folder the
// player started in, listing the .kvs files; a click on one and on Accept
// writes its path into the player's file value and loads it (the user's
// start script runs after every load and says so).
TEST(PLAY_DisplayTest, AltOOpensTheSynthChooserAndAcceptLoadsThePick)
{
    RunningPlayer p;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    kvtest::ScratchDir folder;
    std::string synth;
    ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() +
                                     "/fuzz/corpus/app_synth_load/default.kvs",
                                 synth));
    ASSERT_TRUE(kvtest::writeFile(folder.file("picked.kvs"), synth));
    ASSERT_TRUE(kvtest::writeFile(folder.file("notes.txt"), "not a synth"));
    ASSERT_EQ(mkdir(p.home.file("kelvo").c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(p.home.file("kelvo/start.cmd"),
                                  "echo synth-loaded\n"));
    p.cwd = folder.path();
    p.out = p.home.file("out.txt");
    std::string why;
    ASSERT_TRUE(p.start(why)) << why;
    ASSERT_TRUE(waitLines(p.out, "synth-loaded", 1)) << "the start script never ran";

    movePointer(p.d, 600, 300);
    XWindowAttributes a;
    int sx = 0, sy = 0;
    const Window c = openSynthChooser(p.d, a, sx, sy);
    ASSERT_NE(c, 0u) << "Alt+o opened no \"Open Synth File:\" window";
    // At 2.0, 2.0 units from the screen's lower left corner, the chooser
    // 5.0 units wide inside its 0.1 margins.
    const double ppu = sx / 2.0;
    ASSERT_GT(ppu, 10);
    EXPECT_NEAR(720 - (sy + a.height), 2.0 * ppu, 1.5);
    EXPECT_NEAR(a.width, 5.2 * ppu, 1.5);
    std::vector<unsigned char> rgb;
    pause(1500);
    ASSERT_TRUE(kvtest::grabPixels(p.d, c, 0, 0, a.width, a.height, rgb));
    kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_open_synth.png",
                     a.width, a.height, rgb);
    // The first row of the file list (the one .kvs file), then Accept at
    // the lower left.
    click(p.d, sx + int(0.7 * a.width), sy + int(1.31 * ppu));
    pause(500);
    if (kvtest::grabPixels(p.d, c, 0, 0, a.width, a.height, rgb))
        kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_open_synth_picked.png",
                         a.width, a.height, rgb);
    click(p.d, sx + int(0.43 * ppu), sy + a.height - int(0.23 * ppu));
    EXPECT_TRUE(waitLines(p.out, "synth-loaded", 2))
        << "the picked synth was not loaded";
    // Loading another synth keeps the window.
    EXPECT_EQ(p.kept(), "");
    const bool closed = kvtest::waitUntil(
        [&]() {
            return !kvtest::findMappedWindow(p.d, DefaultRootWindow(p.d), "Open Synth File:");
        },
        5000, 50);
    EXPECT_TRUE(closed) << "Accept left the chooser open";
    std::string err;
    kvtest::readFile(p.out, err);
    EXPECT_EQ(err.find("Cannot open"), std::string::npos) << err;
}

// A second window (the synth chooser) is drawn whole, and the main window
// stays drawn beside it: with one drawing context for both, the software
// renderer showed the chooser's full drawings nowhere and left the main
// window black.
TEST(PLAY_DisplayTest, TheMainWindowStaysDrawnBesideTheChooser)
{
    RunningPlayer p;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    std::string why;
    ASSERT_TRUE(p.start(why)) << why;
    movePointer(p.d, 600, 300);
    pause(300);
    std::vector<unsigned char> before, after, chooser;
    ASSERT_TRUE(p.grab(before));
    XWindowAttributes a;
    int sx = 0, sy = 0;
    const Window c = openSynthChooser(p.d, a, sx, sy);
    ASSERT_NE(c, 0u) << "Alt+o opened no \"Open Synth File:\" window";
    pause(1500);
    ASSERT_TRUE(p.grab(after));
    // The main window's rows above the chooser, left of the moving viewer:
    // as before it opened.
    EXPECT_EQ(differing(before, after, p.width, 0, 0, viewerBox()[0],
                        std::min(sy, p.height)),
              0);
    // The chooser itself is drawn: mostly not the black of a window that
    // was never painted (a slow build takes a while to paint it first).
    size_t black = 0;
    bool grabbed = true;
    kvtest::waitUntil(
        [&]() {
            grabbed = kvtest::grabPixels(p.d, c, 0, 0, a.width, a.height, chooser);
            black = 0;
            for (size_t i = 0; i + 2 < chooser.size(); i += 3)
                if (chooser[i] == 0 && chooser[i + 1] == 0 && chooser[i + 2] == 0)
                    black++;
            return !grabbed || black * 4 < chooser.size() / 3;
        },
        5000, 100);
    ASSERT_TRUE(grabbed);
    EXPECT_LT(black * 4, chooser.size() / 3) << "the chooser is mostly black";
    if (HasFailure()) {
        kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_beside.png",
                         p.width, p.height, after);
        kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_beside_before.png",
                         p.width, p.height, before);
    }
}

namespace {

// The window's top-left corner on the screen and its size.
bool windowRect(Display *d, Window w, int &x, int &y, int &width, int &height)
{
    XWindowAttributes a;
    Window child;
    if (!XGetWindowAttributes(d, w, &a) ||
        !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return false;
    width = a.width;
    height = a.height;
    return true;
}

// Waits (at most 5 s of a plain build) until the window has this size;
// answers its rect.
bool waitSize(Display *d, Window w, int width, int height, int rect[4])
{
    return kvtest::waitUntil(
        [&]() {
            return windowRect(d, w, rect[0], rect[1], rect[2], rect[3]) &&
                   rect[2] == width && rect[3] == height;
        },
        5000);
}

} // namespace

// -winplace puts the window where the flag says, y counted down from the
// top of the screen as on the desktop; a window made smaller by the
// desktop keeps the size it was given and its place, and after the open
// dialog has been shown it still does.
TEST(PLAY_DisplayTest, WinplaceAndResizingLandWhereAsked)
{
    kvtest::XvfbServer x(1280, 1024);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir home;
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);

    pid_t pid = startPlayerWith(home.path(), {"-winplace", "100", "50", "640", "480"},
                                {{"KELVO_NO_CONSOLE", "1"}});
    PlayerGuard guard{pid};
    ASSERT_GT(pid, 0);
    Window w = waitMapped(d, pid);
    ASSERT_NE(w, 0u);
    int rect[4] = {0, 0, 0, 0};
    EXPECT_TRUE(waitSize(d, w, 640, 480, rect));
    EXPECT_EQ(rect[0], 100);
    EXPECT_EQ(rect[1], 50);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    pid = startPlayerWith(home.path(), {}, {{"KELVO_NO_CONSOLE", "1"}});
    ASSERT_GT(pid, 0);
    w = waitMapped(d, pid);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(waitSize(d, w, 1280, 1024, rect));
    // The synth has loaded and drawn before the desktop resizes the window.
    std::vector<unsigned char> first;
    const bool drawn = kvtest::waitUntil(
        [&]() {
            return kvtest::grabPixels(d, w, 0, 0, 1280, 1024, first) &&
                   std::any_of(first.begin(), first.end(),
                               [](unsigned char c) { return c != 0; });
        },
        10000, 40);
    ASSERT_TRUE(drawn);
    pause(1500);
    const struct {
        int width, height;
        bool openFirst;
    } steps[] = {{800, 600, false}, {1000, 800, true}, {900, 700, false},
                 {1280, 1024, false}};
    for (const auto &s : steps) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        if (s.openFirst) {
            // The open dialog comes and goes (Cancel is its Esc).
            movePointer(d, 400, 300);
            typeKey(d, XK_o, true);
            Window chooser = 0;
            kvtest::waitUntil(
                [&]() {
                    chooser = kvtest::findMappedWindow(d, DefaultRootWindow(d),
                                                       "Open Synth File:");
                    return chooser != 0;
                },
                5000);
            ASSERT_NE(chooser, 0u);
            XUnmapWindow(d, chooser);
            XFlush(d);
            pause(300);
        }
        XResizeWindow(d, w, unsigned(s.width), unsigned(s.height));
        XFlush(d);
        EXPECT_TRUE(waitSize(d, w, s.width, s.height, rect))
            << rect[2] << "x" << rect[3];
        pause(600);
        EXPECT_TRUE(windowRect(d, w, rect[0], rect[1], rect[2], rect[3]));
        EXPECT_EQ(rect[2], s.width);
        EXPECT_EQ(rect[3], s.height);
        EXPECT_EQ(rect[0], 0);
        EXPECT_EQ(rect[1], 0);
    }
    std::vector<unsigned char> rgb;
    if (kvtest::grabPixels(d, w, 0, 0, rect[2], rect[3], rgb))
        kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_resized.png", rect[2],
                         rect[3], rgb);
    stopPlayer(pid);
    XCloseDisplay(d);
}

// The user resizes the window the moment it appears, while the first
// synth still loads and the first frame is being drawn (the start-up
// splash still over it): the placement made again once the synth list has
// loaded keeps the user's size and the window's top-left corner, and the
// window is laid out and drawn whole at that size.
TEST(PLAY_DisplayTest, AResizeAsTheWindowAppearsIsKeptByTheLaterPlacement)
{
    kvtest::XvfbServer x(1280, 1024);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir home;
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    const struct {
        const char *what;
        std::vector<std::string> args;
        int width, height; // the user's size
    } cases[] = {
        {"the default placement", {}, 900, 600},
        {"a placement from -winplace", {"-winplace", "100", "50", "640", "480"}, 500, 400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pid_t pid = startPlayerWith(home.path(), c.args, {{"KELVO_NO_CONSOLE", "1"}});
        PlayerGuard guard{pid};
        ASSERT_GT(pid, 0);
        // Found as soon as it maps, not once the splash has gone.
        Window w = 0;
        kvtest::waitUntil(
            [&]() {
                w = kvtest::findMappedWindow(d, DefaultRootWindow(d), "KelvoPlayer 015");
                return w || waitStatus(pid, 0) != -1;
            },
            10000, 5);
        ASSERT_NE(w, 0u);
        int placed[4] = {0, 0, 0, 0};
        ASSERT_TRUE(windowRect(d, w, placed[0], placed[1], placed[2], placed[3]));
        XResizeWindow(d, w, unsigned(c.width), unsigned(c.height));
        XFlush(d);
        // Drawn, then time for the placement that follows the load.
        kvtest::waitSplashGone(d);
        std::vector<unsigned char> rgb;
        const bool drawn = kvtest::waitUntil(
            [&]() {
                return kvtest::grabPixels(d, w, 0, 0, c.width, c.height, rgb) &&
                       std::any_of(rgb.begin(), rgb.end(),
                                   [](unsigned char v) { return v != 0; });
            },
            10000, 40);
        EXPECT_TRUE(drawn);
        pause(1000);
        int rect[4] = {0, 0, 0, 0};
        ASSERT_TRUE(windowRect(d, w, rect[0], rect[1], rect[2], rect[3]));
        EXPECT_EQ(rect[2], c.width);
        EXPECT_EQ(rect[3], c.height);
        EXPECT_EQ(rect[0], placed[0]);
        EXPECT_EQ(rect[1], placed[1]);
        ASSERT_TRUE(kvtest::grabPixels(d, w, 0, 0, c.width, c.height, rgb));
        kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_resized_early.png", c.width,
                         c.height, rgb);
        // Laid out at the user's size: the light status line at the top
        // reaches the window's right edge.
        const unsigned char *edge = &rgb[size_t(10 * c.width + c.width - 3) * 3];
        EXPECT_GT(std::min({edge[0], edge[1], edge[2]}), 150);
        stopPlayer(pid);
    }
    XCloseDisplay(d);
}

// Alt+t opens the track file dialog, which waits for an answer.
TEST(PLAY_DisplayTest, AltTOpensTheTrackDialog)
{
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir home;
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    pid_t pid = startPlayerWith(home.path(), {}, {{"KELVO_NO_CONSOLE", "1"}});
    PlayerGuard guard{pid};
    ASSERT_GT(pid, 0);
    ASSERT_NE(waitMapped(d, pid), 0u);
    pause(1000);
    movePointer(d, 400, 300);
    typeKey(d, XK_t, true);
    Window dialog = 0;
    kvtest::waitUntil(
        [&]() {
            dialog = kvtest::findMappedWindow(d, DefaultRootWindow(d), "Load Track From:");
            return dialog != 0;
        },
        5000);
    EXPECT_NE(dialog, 0u) << "no window \"Load Track From:\" within 5 s";
    if (dialog) {
        int r[4];
        ASSERT_TRUE(windowRect(d, dialog, r[0], r[1], r[2], r[3]));
        std::vector<unsigned char> rgb;
        pause(500);
        if (kvtest::grabPixels(d, dialog, 0, 0, r[2], r[3], rgb))
            kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_track_dialog.png",
                             r[2], r[3], rgb);
        EXPECT_GT(r[2], 50);
        EXPECT_GT(r[3], 50);
    }
    stopPlayer(pid);
    XCloseDisplay(d);
}

// Without an X server the player says which setting is missing and how to
// give one, on standard error, and ends with status 1; with one and the
// console on, the frame counter writes to standard error and nothing of it
// to standard output.
TEST(PLAY_DisplayTest, MessagesGoWhereTheReadmeSays)
{
    kvtest::ScratchDir home;
    const std::string err = home.file("err.txt"), out = home.file("out.txt");
    pid_t pid = startPlayerWith(home.path(), {}, {{"DISPLAY", nullptr}}, out, err);
    PlayerGuard guard{pid};
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitStatus(pid, 20000), 1);
    std::string said;
    ASSERT_TRUE(kvtest::readFile(err, said));
    EXPECT_NE(said.find("DISPLAY is not set"), std::string::npos) << said;
    EXPECT_NE(said.find("make play"), std::string::npos) << said;
    // Said once.
    EXPECT_EQ(said.find("DISPLAY is not set", said.find("DISPLAY is not set") + 1),
              std::string::npos)
        << said;

    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    pid = startPlayerWith(home.path(), {}, {{"KELVO_FRAME_COUNTER", "1"},
                                            {"KELVO_NO_CONSOLE", nullptr},
                                            {"KELVO_TEXT_CONSOLE", nullptr}},
                          out, err);
    ASSERT_GT(pid, 0);
    const bool counted = kvtest::waitUntil(
        [&]() {
            std::string text;
            return kvtest::readFile(err, text) &&
                   text.find("frame counter:") != std::string::npos;
        },
        10000);
    stopPlayer(pid);
    EXPECT_TRUE(counted) << "no frame counter line on standard error";
    std::string stdoutText;
    ASSERT_TRUE(kvtest::readFile(out, stdoutText));
    EXPECT_EQ(stdoutText.find("frame counter"), std::string::npos) << stdoutText;
}
