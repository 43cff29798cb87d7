// The display connection under a private X server.
#include "sys/SYS_Display.h"
#include "tests/support/KvXvfb.h"

#include <gtest/gtest.h>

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

} // namespace
