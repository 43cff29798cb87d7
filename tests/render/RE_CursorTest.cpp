#include "render/RE_Cursor.h"

#include "render/RE_Server.h"
#include "sys/SYS_Display.h"
#include "tests/render/RE_TestContext.h"

#include <gtest/gtest.h>
#include <string>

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

// A cursor's number belongs to the display it was made on: on the next
// test X server the same cursor object is made again, and a window there
// takes it without an X error (which fails the test).
TEST(RE_CursorTest, ACursorIsMadeAgainOnTheNextServer)
{
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round);
        kvtest::XvfbServer *x = nullptr;
        RE_OGLRender *render = nullptr;
        RE_Window *window = nullptr;
        kvtest::openRenderWindow(x, render, window, 40, 40, "cursor test");
        if (!x->ok())
        {
            std::string why = x->why();
            kvtest::closeRenderWindow(x, render, window);
            GTEST_SKIP() << why;
        }
        for (const char *name : {"iris", "busy"})
        {
            SYS_CursorId h = render->getCursor(name)->getHandle();
            EXPECT_NE(h, 0u) << name;
            window->setCursor(h);
            SYSsyncDisplay(render->getServer()->getDisplay());
        }
        window->setCursor(0);
        kvtest::closeRenderWindow(x, render, window);
    }
}

} // namespace
