#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_Window.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvXvfb.h"
#include "util/UT_Env.h"
#include "util/UT_PerfMonitor.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

SYS_PixelFormat fmt(int id, int rgba, int dbl, int overlay, int generic,
                    int bits = 24)
{
    SYS_PixelFormat f = {};
    f.id = id;
    f.rgba = rgba;
    f.doubleBuffer = dbl;
    f.overlay = overlay;
    f.generic = generic;
    f.window = 1;
    f.bitmap = rgba;
    f.colorBits = bits;
    return f;
}

TEST(RE_PixelFormatTest, ChoiceOverATable)
{
    std::vector<SYS_PixelFormat> t = {fmt(1, 1, 1, 0, 0), fmt(2, 1, 1, 0, 1),
                                      fmt(3, 1, 1, 1, 0), fmt(4, 1, 0, 0, 0),
                                      fmt(5, 0, 1, 0, 0, 8)};
    struct Case
    {
        const char *what;
        int server, rgba, dbl, bitmap, bits, overlay, soft, hard;
        int want, message;
    } cases[] = {
        {"server's matching choice", 2, 1, 1, 0, 0, 0, 0, 0, 2, 0},
        {"server's choice does not match", 4, 1, 1, 0, 0, 0, 0, 0, 1, 0},
        {"overlay planes wanted", 1, 1, 1, 0, 0, 1, 0, 0, 3, 0},
        {"both overrides: software only", 1, 1, 1, 0, 0, 0, 1, 1, 2, 0},
        {"single-buffered", 0, 1, 0, 0, 0, 0, 0, 0, 4, 0},
        {"colour index", 0, 0, 1, 0, 0, 0, 0, 0, 5, 0},
        {"bits that no format has", 0, 1, 1, 0, 16, 0, 0, 0, 0, 0},
        {"bitmap ignores buffering and overlays", 0, 1, 0, 1, 0, 1, 0, 0, 1, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        int msg = -1;
        EXPECT_EQ(REchoosePixelFormatFrom(t, c.server, c.rgba, c.dbl,
                                          c.bitmap, c.bits, c.overlay, c.soft,
                                          c.hard, &msg),
                  c.want);
        EXPECT_EQ(msg, c.message);
    }
    // Only software formats: "hardware only" warns and takes software.
    std::vector<SYS_PixelFormat> soft = {fmt(1, 1, 1, 0, 1)};
    int msg = 0;
    EXPECT_EQ(REchoosePixelFormatFrom(soft, 0, 1, 1, 0, 0, 0, 0, 1, &msg), 1);
    EXPECT_EQ(msg, 1);
    std::vector<SYS_PixelFormat> hard = {fmt(1, 1, 1, 0, 0)};
    EXPECT_EQ(REchoosePixelFormatFrom(hard, 0, 1, 1, 0, 0, 0, 1, 0, &msg), 0);
}

// Overlay planes are asked for only where some window format has them: a
// table without any (as every Mesa server gives) still gives windows a
// format, the one the choice would give without the request.
TEST(RE_PixelFormatTest, OverlayRequestWithoutOverlayFormats)
{
    std::vector<SYS_PixelFormat> none = {fmt(1, 1, 0, 0, 0), fmt(2, 1, 1, 0, 1),
                                         fmt(3, 1, 1, 0, 0)};
    std::vector<SYS_PixelFormat> bitmapOnly = none;
    bitmapOnly.push_back(fmt(4, 1, 1, 1, 0));
    bitmapOnly.back().window = 0;
    struct Case
    {
        const char *what;
        const std::vector<SYS_PixelFormat> *table;
        int server, soft, hard, want;
    } cases[] = {
        {"server's choice", &none, 2, 0, 0, 2},
        {"first hardware format", &none, 0, 0, 0, 3},
        {"software only", &none, 0, 1, 0, 2},
        {"overlays only on a format that cannot draw windows", &bitmapOnly, 0,
         0, 0, 3},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(REchoosePixelFormatFrom(*c.table, c.server, 1, 1, 0, 0, 1,
                                          c.soft, c.hard, nullptr),
                  c.want);
    }
}

// The choice for a display is the choice over its whole table of
// formats, though the table is read only when the server's own choice
// does not match.
TEST(RE_PixelFormatTest, ChoiceForADisplayIsTheChoiceOverItsTable)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    SYS_Display *d = SYSopenDisplay();
    ASSERT_NE(d, nullptr);
    struct Case
    {
        int rgba, dbl, bitmap, alpha;
    } cases[] = {{1, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rgba << c.dbl << c.bitmap << c.alpha);
        const int server = SYSchoosePixelFormat(d, c.rgba, c.dbl, c.bitmap, 0, c.alpha, 24);
        const int want = REchoosePixelFormatFrom(REgetPixelFormats(d, c.bitmap), server,
                                                 c.rgba, c.dbl, c.bitmap, 0,
                                                 RE_OGLRender::isOverlaySupported(), 0, 0,
                                                 nullptr);
        EXPECT_EQ(REchoosePixelFormat(d, c.rgba, c.dbl, c.bitmap, 0, c.alpha), want);
        if (want > 0) {
            EXPECT_EQ(REpixelFormat(d, want).id, want);
        }
    }
    EXPECT_EQ(REpixelFormat(d, 0).id, 0);
    // Overlay planes asked for: a double-buffered RGBA window (every UI
    // window) still gets a format of the display's table.
    EXPECT_NE(REchoosePixelFormatFrom(REgetPixelFormats(d, 0), 0, 1, 1, 0, 0,
                                      1, 0, 0, nullptr),
              0);
    SYScloseDisplay(d);
}

// Enumerating the monitors again appends their records to the list.
TEST(RE_MonitorListTest, RefreshAppends)
{
    kvtest::XvfbServer x(800, 600);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_MonitorList list;
    list.add(-100, 0, 0, 50, 77);
    list.refresh();
    ASSERT_GE(list.count(), 2);
    EXPECT_EQ(list.get(0)->handle, 77);
    const int once = list.count() - 1;
    list.refresh();
    EXPECT_EQ(list.count(), 1 + 2 * once);
    EXPECT_EQ(list.get(list.count()), nullptr);
    EXPECT_EQ(list.get(-1), nullptr);
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

// The full-screen modes offered: 24 bits per pixel or more, each mode
// once, by width, then height, then depth (the kept lists worked by hand
// from that rule).
TEST(RE_ServerTest, DisplayModesKeptAndSorted)
{
    using Modes = std::vector<SYS_DisplayMode>;
    auto flat = [](const Modes &m) {
        std::vector<int> v;
        for (const SYS_DisplayMode &x : m)
            v.insert(v.end(), {x.width, x.height, x.depth});
        return v;
    };
    struct Case
    {
        const char *what;
        Modes listed;
        std::vector<int> kept;
    } cases[] = {
        {"16-bit mode dropped, a mode listed twice kept once",
         {{640, 480, 16}, {1024, 768, 32}, {1024, 768, 32}},
         {1024, 768, 32}},
        {"sorted by width, then height, then depth",
         {{1280, 1024, 32}, {800, 600, 32}, {800, 600, 24}, {800, 480, 32},
          {1280, 720, 24}},
         {800, 480, 32, 800, 600, 24, 800, 600, 32, 1280, 720, 24, 1280, 1024,
          32}},
        {"24 bits is enough, 23 is not", {{640, 480, 23}, {640, 480, 24}},
         {640, 480, 24}},
        {"the same size at two depths is two modes",
         {{640, 480, 32}, {640, 480, 24}, {640, 480, 32}},
         {640, 480, 24, 640, 480, 32}},
        {"nothing deep enough", {{640, 480, 8}, {320, 200, 16}}, {}},
        {"nothing listed", {}, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(flat(REkeepDisplayModes(c.listed)), c.kept);
    }
}

TEST(RE_VisualTest, ColorLookups)
{
    RE_Visual v(3);
    unsigned short r, g, b;
    v.getColorMapEntry(0, 1, &r, &g, &b);
    EXPECT_EQ(r, 65535);
    EXPECT_EQ(g, 0);
    v.getColorMapEntry(1, 15, &r, &g, &b);
    EXPECT_EQ(r, 0xFFFF);
    v.getColorMapEntry(1, 16, &r, &g, &b);
    EXPECT_EQ(r, 0);
    v.getColorMapEntry(1, 1, &r, &g, &b);
    EXPECT_EQ(r, 0x1010);
    EXPECT_EQ(v.nearestIndex(1, 0, 0, 0), 0);
    EXPECT_EQ(v.nearestIndex(1, 65535, 65535, 65535), 15);
    // Grey 128: luminance (256 * 128) >> 8 = 128, nearer to ramp level 136
    // (index 8, distance 8) than to 119 (index 7, distance 9).
    EXPECT_EQ(v.nearestIndex(1, 0x8000, 0x8000, 0x8000), 8);
    EXPECT_EQ(v.getColorCount(0), 256);
    EXPECT_EQ(v.getColorCount(1), 16);
    EXPECT_EQ(v.getCubeLevels(0), 3);
}

TEST(RE_ServerTest, MetricsOverridesAndModes)
{
    kvtest::XvfbServer x(800, 600);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    UTsetEnv("RE_OVERRIDE_XRES", "1024");
    {
        RE_Server s;
        ASSERT_EQ(s.init(), 1);
        EXPECT_EQ(s.getWorkAreaWidth(), 1024);
        EXPECT_EQ(s.getWorkAreaHeight(), 600);
        EXPECT_EQ(s.getScreenWidth(), 800);
        EXPECT_GE(s.getColorDepth(), 15);
        int *w = nullptr, *h = nullptr, *d = nullptr;
        int n = s.listDisplayModes(&w, &h, &d);
        for (int i = 0; i < n; i++)
            EXPECT_GE(d[i], 24);
        for (int i = 1; i < n; i++)
            EXPECT_LE(w[i - 1], w[i]);
        free(w);
        free(h);
        free(d);
        // The mode change answers nothing to its caller; a mode the display
        // cannot take is named on the error stream so that the full-screen
        // request does not fail without a word.
        testing::internal::CaptureStderr();
        s.setDisplayMode(333, 222, 24); // no such mode
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("cannot be set"), std::string::npos);
        EXPECT_EQ(s.getScreenWidth(), 800);
        s.setDisplayMode(0, 0, 0);
        EXPECT_EQ(s.getScreenWidth(), 800);
    }
    UTunsetEnv("RE_OVERRIDE_XRES");
    UTsetEnv("RE_OVERRIDE_WIDTH", "271");
    UTsetEnv("RE_OVERRIDE_XRES", "1024");
    UTsetEnv("RE_OVERRIDE_HEIGHT", "203");
    UTsetEnv("RE_OVERRIDE_YRES", "768");
    {
        RE_OGLRender r(nullptr);
        EXPECT_EQ(r.getPixelsPerUnit(), 67);
        EXPECT_EQ(r.resolveVisualType(6), 3);
        EXPECT_TRUE(r.hasVisual(3));
        EXPECT_TRUE(r.hasVisual(2));
        EXPECT_EQ(r.getVisual(3), r.getVisual(3));
    }
    {
        // Window type 6 asks for the colour-index visual only while the
        // RGBA visual has no colour cube; type 5 always; others never.
        RE_OGLRender r(nullptr);
        EXPECT_EQ(r.resolveVisualType(0), 3);
        EXPECT_FALSE(r.hasVisual(2));
        EXPECT_FALSE(r.hasVisual(3));
        RE_Window w(r.getServer(), RE_WindowInfo());
        w.setVisual(r.getVisual(3));
        r.getVisual(3)->setup(r.getServer(), 0, w.getInfo());
        ASSERT_TRUE(r.getVisual(3)->hasColorCube());
        EXPECT_EQ(r.resolveVisualType(6), 3);
        EXPECT_FALSE(r.hasVisual(2));
        EXPECT_EQ(r.resolveVisualType(5), 3);
        EXPECT_TRUE(r.hasVisual(2));
    }
    UTunsetEnv("RE_OVERRIDE_WIDTH");
    UTunsetEnv("RE_OVERRIDE_XRES");
    UTunsetEnv("RE_OVERRIDE_HEIGHT");
    UTunsetEnv("RE_OVERRIDE_YRES");
}

// isWindowAt counts y upward from the bottom of the work area: the point
// it tests is (x, work-area height - y) on the screen. A work area of
// height 500 below a 40-pixel strip, and a window covering rows 400 to
// 449 of the screen: y = 80 is row 420, inside it (worked by hand).
TEST(RE_ServerTest, IsWindowAtCountsUpFromTheWorkAreaBottom)
{
    kvtest::XvfbServer x(800, 600);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    ASSERT_TRUE(kvtest::publishWorkArea(0, 40, 800, 500));
    Display *dpy = XOpenDisplay(x.display().c_str());
    ASSERT_NE(dpy, nullptr);
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 400,
                                         50, 50, 0, 0, 0);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    {
        RE_Server s;
        ASSERT_EQ(s.init(), 1);
        ASSERT_EQ(s.getWorkAreaHeight(), 500);
        struct Case
        {
            int x, y, inside;
        } cases[] = {
            {120, 80, 1},  // row 420
            {120, 51, 1},  // row 449, the window's last
            {120, 50, 0},  // row 450, below it
            {120, 420, 0}, // row 80: y taken as a screen row
            {120, 180, 0}, // row 320: measured from the screen's bottom
            {99, 80, 0},   // left of it
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
            EXPECT_EQ(s.isWindowAt(SYS_WindowId(w), c.x, c.y), c.inside);
        }
    }
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
}

// Every swap is timed as the event "swapbuffers" of "port", numbered by
// the process-wide swap count, raised by one for each swap.
TEST(RE_ServerTest, SwapsAreTimedAndCounted)
{
    kvtest::XvfbServer x(320, 240);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    RE_Window w(render.getServer(), RE_WindowInfo());
    w.setGeometry(0, 0, 40, 30);
    ASSERT_NE(w.open(), 0u);
    UT_PerfMonitor *pm = UTgetPerfMonitor();
    const int flags = pm->getFlags();
    pm->clear();
    pm->setEnabled(1);
    pm->setHold(1);
    const unsigned before = RE_Server::getSwapCount();
    render.getServer()->swapBuffers(&w);
    render.getServer()->swapBuffers(&w);
    EXPECT_EQ(RE_Server::getSwapCount(), before + 2);
    std::vector<int> numbers;
    for (int i = 0; i < pm->getHistoryCount(); i++)
    {
        const UT_PerfEvent *e = pm->getHistoryEntry(i);
        if (e && e->getCategory() && !strcmp(e->getCategory(), "port") &&
            !strcmp(e->getName(), "swapbuffers"))
            numbers.push_back(e->getValue());
    }
    EXPECT_EQ(numbers, (std::vector<int>{int(before + 1), int(before + 2)}));
    pm->clear();
    pm->setFlags(flags);
    w.close();
}

} // namespace
