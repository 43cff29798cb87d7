// The display connection under a private X server.
#include "sys/SYS_Display.h"
#include "tests/support/KvXvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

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

} // namespace
