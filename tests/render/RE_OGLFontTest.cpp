#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string smallFont(const std::string &bitmap, int count = 2,
                      int words = 3)
{
    std::ostringstream s;
    s << "comment\ncomment\n" << count << " 0 " << words << "\n";
    s << "0 8 2 0 -1 9\n";
    s << "2 3 1 1 0 4\n";
    s << bitmap;
    return s.str();
}

TEST(RE_OGLFontReaderTest, TextFormAndItsErrors)
{
    RE_FontData d;
    std::string err;
    std::string good = smallFont("ff00, 0x00ff\n a0a0\n\n");
    ASSERT_EQ(REreadTextFont(good.data(), good.size(), "f", d, err), 1) << err;
    ASSERT_EQ(d.glyphs.size(), 2u);
    EXPECT_EQ(d.glyphs[0].yoff, -1);
    EXPECT_EQ(d.glyphs[1].advance, 4);
    EXPECT_EQ(d.bitmap[2], 0xa0a0);

    struct Case
    {
        std::string text;
        const char *message;
    } cases[] = {
        {"a\nb\n", "f (line 2): Format error.\n"},
        {smallFont("ff00 00ff a0a0 0001\n"),
         "f (line 6): Font bitmap loading failed.\n"},
        {smallFont("ff00 00ff\n"), "f (line 6): Font bitmap loading failed.\n"},
        {"a\nb\n3 0 1\n0 1 1 0 0 1\n", "f (line 5): Failed to load 3 glyphs.\n"},
        {"a\nb\n1 0 1\nx y\n", "f (line 4): Format error.\n"},
        // a glyph that reaches past the bitmap is refused
        {"a\nb\n1 0 1\n0 16 2 0 0 1\nffff\n",
         "f (line 5): Font bitmap loading failed.\n"},
        // a header asking for more words than the file could hold
        {"a\nb\n1 0 99999999\n0 1 1 0 0 1\n", "f (line 2): Format error.\n"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(REreadTextFont(c.text.data(), c.text.size(), "f", d, err), 0);
        EXPECT_EQ(err, c.message);
        EXPECT_TRUE(d.glyphs.empty());
    }
}

TEST(RE_OGLFontReaderTest, BinaryFormIsBounded)
{
    // one glyph, 1 word: 8 x 1 pixels at offset 0, advance 9
    std::vector<unsigned char> f = {1, 0, 0, 0, 1, 0, 0, 0,
                                    0, 0, 8, 1, 0, 0, 9, 0, 0xff, 0x00};
    RE_FontData d;
    ASSERT_EQ(REreadBinaryFont(f.data(), f.size(), d), 1);
    EXPECT_EQ(d.glyphs[0].advance, 9);
    EXPECT_EQ(REreadBinaryFont(f.data(), f.size() - 1, d), 0); // short
    std::vector<unsigned char> g = f;
    g[0] = 0xff;
    g[1] = 0xff; // count -1
    EXPECT_EQ(REreadBinaryFont(g.data(), g.size(), d), 0);
    g = f;
    g[11] = 3; // three rows do not fit in one word
    EXPECT_EQ(REreadBinaryFont(g.data(), g.size(), d), 0);
}

// Counts the set pixels of a glyph straight from the text font file.
int bitsOfGlyph(const std::string &path, int code, int *advance)
{
    std::string text;
    if (!kvtest::readFile(path, text))
        return -1;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    int count, unused, words;
    in >> count >> unused >> words;
    std::vector<std::vector<int>> g(size_t(count), std::vector<int>(6));
    for (auto &r : g)
        for (int &v : r)
            in >> v;
    std::vector<unsigned> bm(static_cast<size_t>(words));
    for (unsigned &w : bm)
        in >> std::hex >> w;
    const std::vector<int> &r = g[size_t(code)];
    *advance = r[5];
    int perRow = (r[1] + 15) / 16, n = 0;
    for (int row = 0; row < r[2]; row++)
        for (int k = 0; k < perRow; k++)
        {
            unsigned w = bm[size_t(r[0] + row * perRow + k)];
            // low byte first in memory: pixels 0..7 then 8..15
            for (int px = 0; px < 16 && k * 16 + px < r[1]; px++)
            {
                unsigned byte = px < 8 ? (w & 0xff) : (w >> 8);
                n += (byte >> (7 - px % 8)) & 1;
            }
        }
    return n;
}

TEST(RE_OGLFontDisplayTest, HiLightsTheGlyphPixels)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    // 1024 pixels over 271 mm: 96 pixels per inch, 67 pixels per unit, so
    // 10 points are 9 pixels.
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    UTsetEnv("RE_OVERRIDE_WIDTH", "271");
    UTsetEnv("RE_OVERRIDE_HEIGHT", "203");
    UTsetEnv("RE_OVERRIDE_XRES", "1024");
    UTsetEnv("RE_OVERRIDE_YRES", "768");
    {
        RE_OGLRender render(nullptr);
        render.makeAppRender();
        EXPECT_EQ(render.getPixelsPerUnit(), 67);
        RE_WindowInfo info;
        RE_Window win(render.getServer(), info);
        win.setGeometry(0, 0, 100, 100);
        ASSERT_NE(win.open(), 0u);
        render.setContext(&win, 1);
        render.applyViewport(0, 99, 0, 99);
        render.ortho2D(0, 100, 0, 100);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        RE_OGLFont *f = render.findFont("Helvetica", 10);
        EXPECT_EQ(render.findFont("Helvetica", 10), f);
        EXPECT_EQ(f->getPixelSize(), 9);
        std::string path = kvtest::sourceDir() + "/data/fonts_gl/Helvetica.9";
        int advH, advI;
        int bitsH = bitsOfGlyph(path, 'H', &advH);
        int bitsI = bitsOfGlyph(path, 'i', &advI);
        ASSERT_GT(bitsH, 0);
        EXPECT_EQ(f->getStringWidth("Hi"), advH + advI);

        render.setFont(f);
        render.setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
        render.setTextPosition(10, 20);
        render.putString("Hi");
        float tx, ty, tz;
        render.getTextPosition(&tx, &ty, &tz);
        EXPECT_EQ(tx, 10 + advH + advI);
        glFinish();
        std::vector<unsigned char> px(100 * 100 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 100, 100, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        int lit = 0, minX = 100, maxX = -1;
        for (int y = 0; y < 100; y++)
            for (int xx = 0; xx < 100; xx++)
                if (px[size_t(y * 100 + xx) * 3] > 127)
                {
                    lit++;
                    minX = std::min(minX, xx);
                    maxX = std::max(maxX, xx);
                }
        EXPECT_EQ(lit, bitsH + bitsI);
        EXPECT_GE(minX, 10);
        EXPECT_LT(maxX, 10 + advH + advI);

        // Drawing while a list compiles draws directly; endList builds the
        // lists of the fonts that did.
        RE_OGLFont *g = render.findFont("Helvetica", 14);
        unsigned list = render.newList();
        render.setFont(g);
        render.putString("x");
        EXPECT_TRUE(g->drawsDirectly());
        render.endList();
        EXPECT_TRUE(g->listsBuilt());
        EXPECT_FALSE(g->drawsDirectly());
        render.deleteList(list);

        // A face without files draws with the default face.
        RE_OGLFont *sub = render.findFont("NoSuchFace", 10);
        EXPECT_GT(sub->getGlyphCount(), 0);
        EXPECT_TRUE(sub->isSubstituted());
        win.close();
    }
    UTunsetEnv("KELVO_PATH");
    UTunsetEnv("RE_OVERRIDE_WIDTH");
    UTunsetEnv("RE_OVERRIDE_HEIGHT");
    UTunsetEnv("RE_OVERRIDE_XRES");
    UTunsetEnv("RE_OVERRIDE_YRES");
}

} // namespace
