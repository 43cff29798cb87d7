// The player's utility windows in the running program on its own X server:
// Alt+u opens the snapshot settings and Accept closes them, Alt+v writes a
// snapshot, Alt+y opens the performance monitor and its Close button
// closes it. Keys and clicks come through the XTest extension as a user's.
#include "tests/support/KvSlowBuild.h"
#include "sys/SYS_Session.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct Player {
    kvtest::XvfbServer x{1280, 720};
    kvtest::ScratchDir home, cwd;
    pid_t pid = -1;
    Display *d = nullptr;

    bool start()
    {
        if (!x.ok())
            return false;
        const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
        pid = fork();
        if (pid == 0) {
            if (SYSchangeDir(cwd.path().c_str()) != 0)
                _exit(126);
            setenv("HOME", home.path().c_str(), 1);
            setenv("KELVO_NO_CONSOLE", "1", 1);
            execl(program.c_str(), program.c_str(), (char *)nullptr);
            _exit(127);
        }
        d = XOpenDisplay(x.display().c_str());
        XWindowAttributes a;
        int sx, sy;
        // Keys go to the main window once the start-up splash over it is
        // gone.
        return d && pid > 0 && window("KelvoPlayer 015", a, sx, sy) && kvtest::waitSplashGone(d);
    }
    // The mapped window of that title, waited for at most 20 s (of a
    // plain build).
    Window window(const char *title, XWindowAttributes &a, int &sx, int &sy)
    {
        Window w = 0;
        if (!kvtest::waitUntil(
                [&]() { return (w = kvtest::findMappedWindow(d, DefaultRootWindow(d), title)) != 0; },
                20000, 40))
            return 0;
        Window child;
        if (!XGetWindowAttributes(d, w, &a))
            return 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
        return w;
    }
    bool gone(const char *title)
    {
        return kvtest::waitUntil(
            [&]() { return !kvtest::findMappedWindow(d, DefaultRootWindow(d), title); }, 5000,
            50);
    }
    void move(int x, int y)
    {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XFlush(d);
        sleepMs(150);
    }
    void click(int x, int y)
    {
        move(x, y);
        for (bool down : {true, false}) {
            XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
            XFlush(d);
            sleepMs(150);
        }
    }
    void altKey(KeySym key)
    {
        const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L), code = XKeysymToKeycode(d, key);
        XTestFakeKeyEvent(d, alt, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XTestFakeKeyEvent(d, alt, False, CurrentTime);
        XFlush(d);
    }
    ~Player()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (d)
            XCloseDisplay(d);
    }
};

} // namespace

TEST(PLAY_UtilityWindowsTest, WindowsOpenFromTheirKeysAndClose)
{
    Player p;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    ASSERT_TRUE(p.start()) << "the player's window never showed";
    sleepMs(2000);
    p.move(600, 300);

    XWindowAttributes a;
    int sx = 0, sy = 0;
    p.altKey(XK_u);
    ASSERT_NE(p.window("Snapshot Settings", a, sx, sy), 0u)
        << "Alt+u opened no \"Snapshot Settings\" window";
    sleepMs(500);
    // Accept: the first button of the last row, inside the 0.1 by 0.07
    // unit margins of a window 4.8 units wide.
    const double ppu = a.width / 4.8;
    p.click(sx + int(0.35 * ppu), sy + a.height - int(0.2 * ppu));
    EXPECT_TRUE(p.gone("Snapshot Settings")) << "Accept left the window open";

    // The program's own synth has no file name: its snapshot is
    // "snapshot.jpg", a JPEG, never a hidden ".jpg".
    p.move(600, 300);
    p.altKey(XK_v);
    std::string shot;
    kvtest::waitUntil(
        [&]() { return kvtest::readFile(p.cwd.file("snapshot.jpg"), shot) && shot.size() >= 3; },
        10000, 100);
    ASSERT_GE(shot.size(), 3u) << "Alt+v wrote nothing to \"snapshot.jpg\"";
    EXPECT_EQ(shot.substr(0, 3), std::string("\xff\xd8\xff")) << "not a JPEG";
    std::string hidden;
    EXPECT_FALSE(kvtest::readFile(p.cwd.file(".jpg"), hidden)) << "a hidden \".jpg\" was written";

    p.move(600, 300);
    p.altKey(XK_y);
    ASSERT_NE(p.window("Performance Monitor", a, sx, sy), 0u)
        << "Alt+y opened no \"Performance Monitor\" window";
    sleepMs(800);
    // Close: the last button of the bottom row.
    p.click(sx + a.width - 25, sy + a.height - 12);
    EXPECT_TRUE(p.gone("Performance Monitor")) << "Close left the window open";
}

// The snapshot settings' path field fills its row between the "File" label
// and the type menu: a stretching field in a row of its natural width
// shrank to its look's size and left the window's black beside it.
TEST(PLAY_UtilityWindowsTest, SnapshotPathFieldFillsItsRow)
{
    Player p;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    ASSERT_TRUE(p.start()) << "the player's window never showed";
    sleepMs(2000);
    p.move(600, 300);
    p.altKey(XK_u);
    XWindowAttributes a;
    int sx = 0, sy = 0;
    const Window w = p.window("Snapshot Settings", a, sx, sy);
    ASSERT_NE(w, 0u) << "Alt+u opened no \"Snapshot Settings\" window";
    sleepMs(800);
    // The first "File" row, under the "Snapshot" title: label 1.4 units,
    // field, menu 0.85 units, in a window 4.8 units wide with margins of 0.1
    // by 0.07 (the row's inside lies from 0.43 to 0.66 units down).
    const double ppu = a.width / 4.8;
    const int y0 = int(0.43 * ppu) + 2, y1 = int(0.66 * ppu);
    const int x0 = int(0.1 * ppu + 1.4 * ppu) + 40, x1 = int(a.width - 0.1 * ppu - 0.85 * ppu) - 10;
    int black = 0, all = 0;
    bool grabbed = true;
    // A slow build may still be drawing the window: grabbed again until
    // the row is drawn or the time is up.
    kvtest::waitUntil(
        [&]() {
            XImage *im = XGetImage(p.d, w, 0, 0, unsigned(a.width), unsigned(a.height),
                                   AllPlanes, ZPixmap);
            if (!im) {
                grabbed = false;
                return true;
            }
            black = all = 0;
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++, all++)
                    black += (XGetPixel(im, x, y) & 0xffffff) == 0;
            XDestroyImage(im);
            return black < all / 3;
        },
        5000, 100);
    ASSERT_TRUE(grabbed);
    ASSERT_GT(all, 100);
    // Text is black too: a field shows far more of its own grey.
    EXPECT_LT(black, all / 3) << black << " of " << all
                              << " pixels beside the path are the window's black";
}
