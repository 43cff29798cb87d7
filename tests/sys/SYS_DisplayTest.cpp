// The display connection under a private X server.
#include "sys/SYS_Display.h"
#include "sys/SYS_Signal.h"
#include "tests/support/KvXvfb.h"

#include <gtest/gtest.h>

#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A request that reaches the server after its window was destroyed (the
// input and drawing threads both talk to the server) must not end the
// program: the connection carries on and serves the next window.
TEST(SYS_DisplayTest, RequestsForADestroyedWindowAreDropped)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    SYS_Display *d = SYSopenDisplay();
    ASSERT_NE(d, nullptr);
    SYS_WindowRequest r = {};
    r.width = 64;
    r.height = 48;
    r.title = "gone";
    r.framed = 1;
    SYS_WindowId w = SYScreateWindow(d, r);
    ASSERT_NE(w, SYS_WindowId(0));
    SYSdestroyWindow(d, w);
    SYSraiseWindow(d, w);
    SYSsetWindowTitle(d, w, "still gone");
    SYSsyncDisplay(d);

    r.title = "next";
    SYS_WindowId next = SYScreateWindow(d, r);
    ASSERT_NE(next, SYS_WindowId(0));
    int wx = 0, wy = 0, ww = 0, wh = 0;
    EXPECT_EQ(SYSgetWindowGeometry(d, next, &wx, &wy, &ww, &wh), 1);
    EXPECT_EQ(ww, 64);
    EXPECT_EQ(wh, 48);
    SYSdestroyWindow(d, next);
    SYScloseDisplay(d);
}

// The monitors come from RandR: the screen's own one first, then one the
// server was told of (as a second display would add).
TEST(SYS_DisplayTest, MonitorsAsRandRListsThem)
{
    kvtest::XvfbServer x(1280, 1024);
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    SYS_Display *d = SYSopenDisplay();
    ASSERT_NE(d, nullptr);
    std::vector<SYS_MonitorRect> m;
    if (SYSlistMonitors(d, m) == 0) {
        SYScloseDisplay(d);
        GTEST_SKIP() << "no RandR 1.5 monitors";
    }
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].x, 0);
    EXPECT_EQ(m[0].y, 0);
    EXPECT_EQ(m[0].width, 1280);
    EXPECT_EQ(m[0].height, 1024);

    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XRRMonitorInfo *extra = XRRAllocateMonitor(dpy, 0);
    ASSERT_NE(extra, nullptr);
    extra->name = XInternAtom(dpy, "KV-SECOND", False);
    extra->x = 1280;
    extra->y = 0;
    extra->width = 1000;
    extra->height = 800;
    extra->mwidth = 300;
    extra->mheight = 240;
    XRRSetMonitor(dpy, DefaultRootWindow(dpy), extra);
    XSync(dpy, False);
    XFree(extra);
    XCloseDisplay(dpy);

    ASSERT_EQ(SYSlistMonitors(d, m), 2);
    EXPECT_EQ(m[1].x, 1280);
    EXPECT_EQ(m[1].width, 1000);
    EXPECT_EQ(m[1].height, 800);
    SYScloseDisplay(d);
}

// The formats read by the prefetch thread are those read without one; a
// second wait, or closing after a wait, finds nothing left to wait for.
// A process that quits (as the player does on an early quit) while a
// prefetch was never waited for leaves no thread behind: the thread
// sanitizer reports a thread never joined at the exit, and the child's
// status then differs from 0.
TEST(SYS_DisplayTest, PrefetchedFormatsAndAQuitBeforeTheWait)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    SYS_Display *plain = SYSopenDisplay();
    ASSERT_NE(plain, nullptr);
    std::vector<SYS_PixelFormat> want;
    SYSlistPixelFormats(plain, want);
    SYScloseDisplay(plain);

    SYS_Display *d = SYSopenDisplay();
    ASSERT_NE(d, nullptr);
    SYSprefetchPixelFormats(d);
    SYSprefetchPixelFormats(d);  // one thread only
    SYSendPrefetch(d);
    SYSendPrefetch(d);
    std::vector<SYS_PixelFormat> got;
    EXPECT_EQ(SYSlistPixelFormats(d, got), int(want.size()));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].visualId, want[i].visualId);
        EXPECT_EQ(got[i].colorBits, want[i].colorBits);
    }
    // One format asked for alone is the one the list gives; no format
    // lies outside the list's ids.
    for (const SYS_PixelFormat &f : got) {
        SCOPED_TRACE(f.id);
        SYS_PixelFormat one;
        memset(&one, 0xAB, sizeof(one));
        ASSERT_EQ(SYSgetPixelFormat(d, f.id, one), 1);
        EXPECT_EQ(memcmp(&one, &f, sizeof(f)), 0);
    }
    SYS_PixelFormat none;
    EXPECT_EQ(SYSgetPixelFormat(d, 0, none), 0);
    EXPECT_EQ(SYSgetPixelFormat(d, int(got.size()) + 1, none), 0);
    SYScloseDisplay(d);

    for (const bool waitFirst : {false, true}) {
        SCOPED_TRACE(waitFirst ? "quit after the thread ended" : "quit at once");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SYS_Display *child = SYSopenDisplay();
            if (!child)
                _exit(3);
            SYSprefetchPixelFormats(child);
            // The thread is let end on its own, unwaited.
            if (waitFirst)
                usleep(500000);
            SYSexitProcess(0);
        }
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// The atoms a connection keeps name what they stand for, as another client
// of the server reads them: the close protocol a window offers, the state
// always-on-top records, the selection the clipboard owns, and the type of
// the message that asks a window to quit.
TEST(SYS_DisplayTest, TheConnectionsAtomsNameTheirProtocols)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    SYS_Display *d = SYSopenDisplay();
    ASSERT_NE(d, nullptr);
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    SYS_WindowRequest r = {};
    r.width = 32;
    r.height = 24;
    r.title = "atoms";
    r.framed = 1;
    const SYS_WindowId w = SYScreateWindow(d, r);
    ASSERT_NE(w, SYS_WindowId(0));
    SYSsetAlwaysOnTop(d, w, 1);
    SYSownClipboard(d, w);
    SYSsendQuitMessage(d, w, 7, 8);
    SYSsyncDisplay(d);

    auto name = [&](Atom a) {
        char *n = a ? XGetAtomName(other, a) : nullptr;
        std::string s = n ? n : "";
        if (n)
            XFree(n);
        return s;
    };
    Atom *protocols = nullptr;
    int count = 0;
    ASSERT_NE(XGetWMProtocols(other, w, &protocols, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(name(protocols[0]), "WM_DELETE_WINDOW");
    XFree(protocols);

    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    ASSERT_EQ(XGetWindowProperty(other, w, XInternAtom(other, "_NET_WM_STATE", False), 0, 4,
                                 False, XA_ATOM, &type, &format, &n, &after, &data),
              Success);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(name(Atom(reinterpret_cast<unsigned long *>(data)[0])), "_NET_WM_STATE_ABOVE");
    XFree(data);

    EXPECT_EQ(XGetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False)), Window(w));

    // The window manager's close request, as another client sends it,
    // after the quit message the connection sent itself.
    XEvent close;
    memset(&close, 0, sizeof(close));
    close.xclient.type = ClientMessage;
    close.xclient.window = w;
    close.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(other, "WM_DELETE_WINDOW", False));
    XSendEvent(other, w, False, NoEventMask, &close);
    XSync(other, False);
    int quit = 0, closed = 0;
    SYS_InputEvent e;
    while (!closed && SYSnextEvent(d, &e)) {
        if (e.kind == SYS_EV_QUIT_MESSAGE && e.data[0] == 7 && e.data[1] == 8)
            quit = 1;
        if (e.kind == SYS_EV_CLOSE)
            closed = 1;
    }
    EXPECT_EQ(quit, 1);
    EXPECT_EQ(closed, 1);
    SYSdestroyWindow(d, w);
    XCloseDisplay(other);
    SYScloseDisplay(d);
}

} // namespace
