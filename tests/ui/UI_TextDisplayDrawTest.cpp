// A text display drawn on the project's Xvfb: the picture is compared with
// the one its drawing rules describe, where every visible line's whole rest
// is handed to a text look and the box's scissor cuts what lies outside.
#include "render/RE_OGLFont.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"
#include "ui/UI_TextDisplay.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class UI_TextDisplayDrawTest : public kvtest::RenderContextTest
{
protected:
    static void SetUpTestSuite() { openWindow(200); }
    void SetUp() override
    {
        RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        theRender->applyViewport(0, 199, 0, 199);
        theRender->ortho2D(0, 200, 0, 200);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static std::vector<unsigned char> picture() { return pixels(200, 200); }
    static int lit(const std::vector<unsigned char> &p)
    {
        int n = 0;
        for (size_t i = 0; i < p.size(); i += 4)
            n += p[i] != 0;
        return n;
    }
};

// The drawing as written: from the first visible line down while its top
// is above 2, the characters whose right edge is at most scrollX skipped,
// the rest of the line rendered by a left-justified, unwrapped text look
// in the strip (x + 4 + offset - scrollX, line bottom, widest line, font
// height), inside x + 4 .. x + W - 5 by y + 2 .. y + H - 3.
void drawWhole(RE_OGLRender *r, UI_TextDisplay &t, RE_OGLFont *f, int x,
               int y)
{
    const int W = t.getWidth(), H = t.getHeight(), fh = f->getHeight();
    UI_Text text(nullptr, UI_JUSTIFY_LEFT);
    text.setBorderStyle(0);
    text.setFlag(UI_LOOK_BACKGROUND, 0);
    text.setPixelMargins(0, 0);
    text.setNoWrap(1);
    text.state.setBits(0x1);
    text.setFont(f);
    text.setForeground(UT_Color(UT_Color::RGB, 1, 1, 1));
    int a, b, c, d;
    r->getScissor(&a, &b, &c, &d);
    r->intersectScissor(x + 4, x + W - 5, y + 2, y + H - 3);
    int line = t.getFirstVisibleLine();
    for (int top = H + t.getScrollY() - line * fh - 2;
         top > 2 && line < t.getLineCount(); line++, top -= fh)
    {
        const std::string &s = t.getLine(line);
        size_t skip = 0;
        int offset = 0;
        while (skip < s.size() &&
               offset + f->getCharWidth(s[skip]) <= t.getScrollX())
            offset += f->getCharWidth(s[skip++]);
        if (skip >= s.size())
            continue;
        std::string rest = s.substr(skip);
        text.render(r, x + 4 + offset - t.getScrollX(), y + top - fh,
                    std::max(t.getLongestWidth(), 1), fh, &rest[0]);
    }
    r->setScissor(a, b, c, d);
}

// The display's look: white text, and no fill of its own.
class WhiteTextLook : public UI_Look
{
public:
    WhiteTextLook() { setForeground(UT_Color(UT_Color::RGB, 1, 1, 1)); }
    void render(RE_OGLRender *, int, int, int, int, void *) override {}
};

} // namespace

TEST_F(UI_TextDisplayDrawTest, LongLinesDrawOnlyWhatTheBoxShowsWithTheSamePixels)
{
    testing::internal::CaptureStderr(); // the missing resource file
    UI_Manager manager(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    manager.setOffscreenPixelsPerUnit(10);
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    RE_OGLFont *f = theRender->findFont("Helvetica", 10);
    ASSERT_GT(f->getGlyphCount(), 0);
    ASSERT_GE(f->getLeftReach(), 0);

    std::string words;
    while (words.size() < 200000)
        words += "Kelvo draws wide words ";
    const std::string file = "\t" + std::string(200, 'W');
    const int wordsWidth = f->getStringWidth(words.c_str());
    struct Case
    {
        const char *name;
        std::vector<std::string> lines;
        int scrollX;
        const char *fileName; // loaded instead of the lines when set
    } cases[] = {
        {"short lines", {"Hello", "world, a few words", "end"}, 0, nullptr},
        {"a long line", {"short", words, "after"}, 0, nullptr},
        {"scrolled into a long line", {"short", words, words}, 50003, nullptr},
        {"scrolled to the end", {words}, 1 << 30, nullptr},
        // A line end far past the edge ends the line at its form feed.
        {"form feed in view", {"ab\fcd " + words + "\n", words}, 0, nullptr},
        {"form feed, scrolled", {words + "\fab" + words + "\n"},
         wordsWidth - 30, nullptr},
        {"line end in view", {"ab\n", words + "\n"}, 0, nullptr},
        // A listed name with a tab: its right part sits at the line's end.
        {"a tab", {}, 0, file.c_str()},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        WhiteTextLook look;
        UI_TextDisplay t(&look, 19, 4, c.fileName);
        t.setSize(19, 5);
        t.setFont(f);
        if (c.fileName)
            t.loadFile(1);
        for (const std::string &l : c.lines)
            t.addLine(l.c_str(), 0);
        t.addLine("", 1);
        t.doOpen();
        t.scrollTo(c.scrollX, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        t.draw(theRender, 5, 5);
        const std::vector<unsigned char> drawn = picture();
        glClear(GL_COLOR_BUFFER_BIT);
        drawWhole(theRender, t, f, 5, 5);
        const std::vector<unsigned char> whole = picture();
        EXPECT_GT(lit(whole), 20) << t.getLine(0).size() << " " << t.getLine(0).find(9) << " " << t.getScrollX() << " " << t.getLongestWidth();
        EXPECT_TRUE(drawn == whole)
            << lit(drawn) << " lit pixels drawn, " << lit(whole) << " whole";
        t.doClose();
    }
    UIresetFeelState();
    UTunsetEnv("KELVO_PATH");
}
