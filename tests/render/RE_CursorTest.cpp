#include "render/RE_Cursor.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_Window.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// After the program's headers and gtest: Xlib defines plain macro names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

std::string words(int n, const char *w = "8000")
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += std::string(w) + (i % 8 == 7 ? "\n" : " ");
    return s;
}

int pixel(const RE_CursorImage &img, int x, int yTop)
{
    return (img.bits[yTop * 4 + x / 8] >> (7 - x % 8)) & 1;
}

TEST(RE_CursorTest, SixteenPixelCursorIsCentred)
{
    // Bottom row first: only the bottom row's leftmost pixel is set.
    std::string text = "16 0 0\n" + words(1) + words(15, "0x0000");
    RE_CursorImage img;
    std::string err;
    ASSERT_EQ(REreadCursorFile(text.data(), text.size(), "a.cursor", img, err),
              1)
        << err;
    EXPECT_EQ(img.hotX, 8);
    EXPECT_EQ(img.hotY, 23);
    EXPECT_EQ(pixel(img, 8, 23), 1);
    int set = 0;
    for (int i = 0; i < 128; i++)
        set += __builtin_popcount(img.bits[i]);
    EXPECT_EQ(set, 1);
}

TEST(RE_CursorTest, ThirtyTwoPixelCursorAndHotSpotClamp)
{
    std::string text = "32 40 -3\n" + words(64, "ffff");
    RE_CursorImage img;
    std::string err;
    ASSERT_EQ(REreadCursorFile(text.data(), text.size(), "b.cursor", img, err),
              1);
    EXPECT_EQ(img.hotX, 31);
    EXPECT_EQ(img.hotY, 31);
    EXPECT_EQ(img.bits[0], 0xff);
}

TEST(RE_CursorTest, MalformedFiles)
{
    struct Case
    {
        std::string text;
        const char *message;
    } cases[] = {
        {"16 x", "c.cursor (line 1): Format error.\n"},
        {"0 1 1", "c.cursor (line 1): Invalid size\n"},
        {"32 1 1\n" + words(63), "c.cursor (line 65): Cursor bitmap loading failed.\n"},
        {"32 1 1\n" + words(65), "c.cursor (line 66): Cursor bitmap loading failed.\n"},
        {"24 1 1\n" + words(36), "c.cursor (line 2): Cursor bitmap loading failed.\n"},
        {"16 1 1\n" + words(15) + "zz", "c.cursor (line 17): Cursor bitmap loading failed.\n"},
        // The file must end after its last word: a NUL byte does not end it.
        {"16 1 1\n" + words(16) + std::string(1, '\0') + "ffff",
         "c.cursor (line 18): Cursor bitmap loading failed.\n"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 10));
        RE_CursorImage img;
        std::string err;
        EXPECT_EQ(REreadCursorFile(c.text.data(), c.text.size(), "c.cursor",
                                   img, err),
                  0);
        EXPECT_EQ(err, c.message);
    }
}

TEST(RE_CursorTest, TableAndHiddenCursors)
{
    RE_Cursor *busy = RE_Cursor::find("busy", nullptr);
    EXPECT_EQ(RE_Cursor::find("busy", nullptr), busy);
    EXPECT_STREQ(busy->getName(), "busy");
    EXPECT_EQ(RE_Cursor::setHidden(1), 0);
    RE_Cursor *c = RE_Cursor::find("cross", nullptr);
    EXPECT_STREQ(c->getName(), "invisible");
    EXPECT_EQ(RE_Cursor::setHidden(0), 1);
    EXPECT_STREQ(RE_Cursor::find("cross", nullptr)->getName(), "cross");
}

// A cursor asked for by name reads its file through the program's file
// look-up when its handle is first asked for: a missing file and a
// malformed one write their messages to the error stream and give no
// handle.
TEST(RE_CursorTest, FileCursorMessages)
{
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("short_msg.cursor"), "16 1 1\n" + words(15)));
    UTsetEnv("KELVO_PATH", dir.path().c_str());
    const struct {
        const char *name, *message;
    } cases[] = {
        {"absent_msg", "Unable to find file absent_msg.cursor \n\r"},
        {"short_msg", "short_msg.cursor (line 17): Cursor bitmap loading failed.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const SYS_CursorId h = RE_Cursor::find(c.name, nullptr)->getHandle();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(h, 0u);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    UTunsetEnv("KELVO_PATH");
}

// Every cursor the program asks for by name (the splitters, resizers and
// text displays, drag and drop, hidden cursors and the viewing tools)
// ships as a file the reader takes, so that no drag shows the default
// arrow and writes a missing-file message.
TEST(RE_CursorTest, EveryNamedCursorShips)
{
    const char *names[] = {"cross",         "arrowUpDown",   "arrowLeftRight", "diagonalLeft",
                           "diagonalRight", "arrowAll",      "arrowUp",        "hand",
                           "dragDropOn",    "dragDropOff",   "invisible",      "DM_viewZoom",
                           "DM_viewDolly",  "DM_viewScroll", "DM_viewTumble",  "DM_viewRz"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const std::string file = std::string(name) + ".cursor";
        std::string text;
        ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() + "/data/" + file, text));
        RE_CursorImage img;
        std::string err;
        EXPECT_EQ(REreadCursorFile(text.data(), text.size(), file.c_str(), img, err), 1) << err;
        int set = 0;
        for (unsigned char b : img.bits)
            set += __builtin_popcount(b);
        // Only the hidden cursor is blank.
        EXPECT_EQ(set == 0, std::string(name) == "invisible");
    }
}

// A cursor's X resource belongs to the connection that made it, and goes
// when the connection closes: a renderer opened after another one closed
// (a second player in one process, each test's own display) makes its
// cursors anew instead of showing numbers the server no longer knows. A
// stale number is an X error, which fails the test.
TEST(RE_CursorDisplayTest, EachConnectionMakesItsOwnCursors)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("block.cursor"),
                                  "16 0 0\n" + words(16, "ffff")));
    UTsetEnv("KELVO_PATH", dir.path().c_str());
    // A lookup before any display, as the interface makes without a
    // renderer, must not tie the cursor to no display for good.
    RE_Cursor::find("busy", nullptr);
    for (int round = 0; round < 3; round++)
    {
        SCOPED_TRACE(round);
        RE_OGLRender render(nullptr);
        RE_WindowInfo info;
        RE_Window w(render.getServer(), info);
        w.setGeometry(10, 10, 50, 50);
        w.open();
        for (const char *name : {"busy", "block"})
        {
            SCOPED_TRACE(name);
            RE_Cursor *c = render.getCursor(name);
            const SYS_CursorId h = c->getHandle();
            EXPECT_NE(h, 0u);
            w.setCursor(h);
            SYSsyncDisplay(render.getServer()->getDisplay());
        }
        w.setCursor(0);
        w.close();
    }
    UTunsetEnv("KELVO_PATH");
}

// A window on the screen shows the arrow wherever it has no cursor of its
// own: from its opening, after its cursor is taken away, and when the
// cursor asked for has no file; never the screen's own cursor behind it.
// The shown cursor is read back from the server (its serial number).
TEST(RE_CursorDisplayTest, AWindowWithoutACursorShowsTheArrow)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    Display *probe = XOpenDisplay(x.display().c_str());
    ASSERT_NE(probe, nullptr);
    int evBase = 0, errBase = 0;
    if (!XFixesQueryExtension(probe, &evBase, &errBase))
    {
        XCloseDisplay(probe);
        GTEST_SKIP() << "the server has no XFIXES";
    }
    auto shown = [probe]() -> unsigned long {
        XSync(probe, False);
        XFixesCursorImage *img = XFixesGetCursorImage(probe);
        const unsigned long serial = img ? img->cursor_serial : 0;
        if (img)
            XFree(img);
        return serial;
    };
    const unsigned long screen = shown();
    {
        RE_OGLRender render(nullptr);
        RE_WindowInfo info;
        RE_Window w(render.getServer(), info);
        w.setGeometry(10, 10, 80, 80);
        ASSERT_NE(w.open(), 0u);
        const Window native = Window(w.getNativeWindow());
        XWindowAttributes attr;
        for (int i = 0; i < 200; i++)
        {
            if (XGetWindowAttributes(probe, native, &attr) &&
                attr.map_state == IsViewable)
                break;
            usleep(10000);
        }
        XWarpPointer(probe, None, native, 0, 0, 0, 0, 30, 30);
        const unsigned long opened = shown();

        const SYS_CursorId arrow = render.getCursor("iris")->getHandle();
        ASSERT_NE(arrow, 0u);
        w.setCursor(arrow);
        SYSsyncDisplay(render.getServer()->getDisplay());
        const unsigned long withArrow = shown();
        EXPECT_NE(withArrow, screen);
        EXPECT_EQ(opened, withArrow);

        w.setCursor(render.getCursor("busy")->getHandle());
        SYSsyncDisplay(render.getServer()->getDisplay());
        EXPECT_NE(shown(), withArrow);
        testing::internal::CaptureStderr();
        const SYS_CursorId missing = render.getCursor("no_such_cursor")->getHandle();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(missing, 0u);
        w.setCursor(missing);
        SYSsyncDisplay(render.getServer()->getDisplay());
        EXPECT_EQ(shown(), withArrow);
        w.close();
    }
    XCloseDisplay(probe);
}

} // namespace
