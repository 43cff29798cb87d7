#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "render/RE_Window.h"
#include "sys/SYS_File.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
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
        // a header asking for more words than the file holds (and more
        // than a bitmap may take): the bitmap ends before its count, which
        // is a bitmap failure at the last line read, not a header error
        {"a\nb\n1 0 99999999\n0 1 1 0 0 1\n",
         "f (line 4): Font bitmap loading failed.\n"},
        {"a\nb\n1 0 4\n0 1 1 0 0 1\nffff 0001\n",
         "f (line 5): Font bitmap loading failed.\n"},
        // a header of no glyphs reads well and is no font: no message
        {"a\nb\n0 0 0\n", ""},
        {"a\nb\n-2 0 1\nffff\n", ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(REreadTextFont(c.text.data(), c.text.size(), "f", d, err), 0);
        EXPECT_EQ(err, c.message);
        EXPECT_TRUE(d.glyphs.empty());
    }
}

// A font that found no file of its face looks again once the search path
// is another one, and takes its own glyphs from then on.
TEST(RE_OGLFontReaderTest, AFontWithoutItsFileLooksAgainOnAnotherSearchPath)
{
    kvtest::ScratchDir empty, fonts;
    ASSERT_EQ(SYSmkdir(fonts.file("fonts_gl").c_str()), 0);
    // Found for any pixel size from 5 to 17.
    ASSERT_TRUE(kvtest::writeFile(fonts.file("fonts_gl/KvLateFace.9"),
                                  smallFont("ff00 00ff a0a0\n")));
    UTsetEnv("KELVO_PATH", empty.path().c_str());
    RE_OGLFont *f = REgetFontCache()->findFont("KvLateFace", 10);
    // Nothing, or the default face's glyphs when a test read them before.
    EXPECT_TRUE(f->getGlyphCount() == 0 || f->isSubstituted());
    UTsetEnv("KELVO_PATH", fonts.path().c_str());
    EXPECT_EQ(f->getGlyphCount(), 2);
    EXPECT_FALSE(f->isSubstituted());
    EXPECT_EQ(f->getCharWidth(1), 4);
    UTunsetEnv("KELVO_PATH");
}

// String widths are summed in 64 bits and saturate at an int's ends: 71582
// glyphs of advance 30000 are 2147460000 pixels, one more passes INT_MAX
// (2147483647); a backward glyph after the one too many comes back under
// it, as the exact sum does. The left reach is the largest ink left of the
// pen, and no bound once a glyph moves the pen back.
TEST(RE_OGLFontReaderTest, LongTextsOfWideGlyphsKeepTheirWidth)
{
    kvtest::ScratchDir fonts;
    ASSERT_EQ(SYSmkdir(fonts.file("fonts_gl").c_str()), 0);
    // Glyph 1 advances 30000 and draws 3 pixels left of its pen; glyph 2
    // advances -30000.
    ASSERT_TRUE(kvtest::writeFile(fonts.file("fonts_gl/KvWideFace.9"),
                                  "c\nc\n3 0 1\n0 1 1 0 0 1\n"
                                  "0 1 1 -3 0 30000\n0 1 1 2 0 -30000\n"
                                  "8000\n"));
    ASSERT_TRUE(kvtest::writeFile(fonts.file("fonts_gl/KvReachFace.9"),
                                  "c\nc\n3 0 1\n0 1 1 0 0 1\n"
                                  "0 1 1 -3 0 30000\n0 1 1 2 0 7\n"
                                  "8000\n"));
    UTsetEnv("KELVO_PATH", fonts.path().c_str());
    RE_OGLFont *f = REgetFontCache()->findFont("KvWideFace", 10);
    ASSERT_EQ(f->getGlyphCount(), 3);
    const std::string wide(71582, '\x01');
    struct Case
    {
        const char *name;
        std::string text;
        int width;
    } cases[] = {
        {"just under", wide, 2147460000},
        {"one glyph more", wide + '\x01', INT_MAX},
        {"and back", wide + '\x01' + '\x02', 2147460000},
        {"backward", std::string(71583, '\x02'), INT_MIN},
        {"pairs", std::string(200000, '\x01') + std::string(200000, '\x02'),
         0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f->getStringWidth(c.text.c_str()), c.width);
    }
    EXPECT_EQ(f->getLeftReach(), -1);
    EXPECT_EQ(REgetFontCache()->findFont("KvReachFace", 10)->getLeftReach(),
              3);
    UTunsetEnv("KELVO_PATH");
}

// Fonts by face and size: one object per face and size, the null face and
// a size of 0 meaning the default ones; the pixel size is the points at 67
// pixels per unit (10 points: 9.305, so 9), and a missing size is looked
// for at 10, 8, 11, 7 ... (the nearest larger size first); the height is
// the pixel size plus the depth of the lowest glyph.
TEST(RE_OGLFontReaderTest, FontsBySizeSearchTheNearestFile)
{
    if (REgetAppRender() || REgetCurrentRender())
        GTEST_SKIP() << "a render of another test sets the pixel scale";
    RE_FontCache *cache = REgetFontCache();
    RE_OGLFont *a = cache->findFont("KvSameFace", 10);
    EXPECT_EQ(cache->findFont("KvSameFace", 10), a);
    EXPECT_NE(cache->findFont("KvSameFace", 10.5f), a);
    RE_OGLFont *d = cache->findFont(nullptr, 0);
    EXPECT_STREQ(d->getFace(), cache->getDefaultFace());
    EXPECT_EQ(d->getPoints(), cache->getDefaultPoints());
    EXPECT_EQ(cache->findFont(cache->getDefaultFace(), cache->getDefaultPoints()), d);

    struct Case
    {
        const char *face;
        std::vector<int> sizes; // files present
        int found;              // pixel size taken
    } cases[] = {
        {"KvNineFace", {9, 10, 8}, 9},
        {"KvTenFace", {8, 10}, 10},
        {"KvEightFace", {8, 11}, 8},
        {"KvElevenFace", {11}, 11},
        {"KvSixteenFace", {16, 17}, 16}, // d = 7 <= radius - 1 = 8
        {"KvEighteenFace", {18}, 0},     // d = 9: beyond the radius
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.face);
        kvtest::ScratchDir fonts;
        ASSERT_EQ(SYSmkdir(fonts.file("fonts_gl").c_str()), 0);
        for (int px : c.sizes)
            ASSERT_TRUE(kvtest::writeFile(
                fonts.file("fonts_gl/" + std::string(c.face) + "." + std::to_string(px)),
                smallFont("ff00 00ff a0a0\n")));
        UTsetEnv("KELVO_PATH", fonts.path().c_str());
        RE_OGLFont *f = cache->findFont(c.face, 10);
        if (c.found)
        {
            EXPECT_EQ(f->getPixelSize(), c.found);
            EXPECT_FALSE(f->isSubstituted());
            // The lowest glyph reaches one pixel below the baseline.
            EXPECT_EQ(f->getDescent(), 1);
            EXPECT_EQ(f->getHeight(), c.found + 1);
        }
        else
        {
            EXPECT_TRUE(f->getGlyphCount() == 0 || f->isSubstituted());
        }
        EXPECT_STREQ(f->getFace(), c.face);
        UTunsetEnv("KELVO_PATH");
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

// A text font file read straight from its lines: per glyph its bitmap
// offset, width, height, x and y offsets and advance, then the words.
struct RefFont
{
    std::vector<std::vector<int>> glyphs;
    std::vector<unsigned> words;
    // Pixel (px, row) of glyph c: rows bottom first, each whole 16-bit
    // words, low byte first in memory, a byte's high bit leftmost.
    int bit(int c, int px, int row) const
    {
        const std::vector<int> &r = glyphs[size_t(c)];
        int perRow = (r[1] + 15) / 16;
        unsigned w = words[size_t(r[0] + row * perRow + px / 16)];
        unsigned byte = px % 16 < 8 ? (w & 0xff) : (w >> 8);
        return (byte >> (7 - px % 8)) & 1;
    }
};

RefFont readRefFont(const std::string &path)
{
    RefFont f;
    std::string text;
    if (!kvtest::readFile(path, text))
        return f;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    int count, unused, words;
    in >> count >> unused >> words;
    f.glyphs.assign(size_t(count), std::vector<int>(6));
    for (auto &r : f.glyphs)
        for (int &v : r)
            in >> v;
    f.words.resize(static_cast<size_t>(words));
    for (unsigned &w : f.words)
        in >> std::hex >> w;
    return f;
}

// Counts the set pixels of a glyph straight from the text font file.
int bitsOfGlyph(const std::string &path, int code, int *advance)
{
    RefFont f = readRefFont(path);
    if (f.glyphs.empty())
        return -1;
    const std::vector<int> &r = f.glyphs[size_t(code)];
    *advance = r[5];
    int n = 0;
    for (int row = 0; row < r[2]; row++)
        for (int px = 0; px < r[1]; px++)
            n += f.bit(code, px, row);
    return n;
}

// Points render at a new w x h window on the test's server, drawing in
// window pixels; false when the window did not open.
bool openPixelWindow(RE_OGLRender &render, RE_Window &win, int w, int h)
{
    win.setGeometry(0, 0, w, h);
    if (!win.open())
        return false;
    render.setContext(&win, 1);
    render.applyViewport(0, w - 1, 0, h - 1);
    render.ortho2D(0, float(w), 0, float(h));
    return true;
}

// The back buffer's w x h pixels once drawing is done: RGB, bottom row
// first.
std::vector<unsigned char> readBackPixels(int w, int h)
{
    glFinish();
    std::vector<unsigned char> px(size_t(w * h) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The pixel scale of the display tests: 1024 pixels over 271 mm, 67 pixels
// per unit (10 points are 9 pixels), fonts from the source tree's data.
struct FontEnv
{
    FontEnv()
    {
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        UTsetEnv("RE_OVERRIDE_WIDTH", "271");
        UTsetEnv("RE_OVERRIDE_HEIGHT", "203");
        UTsetEnv("RE_OVERRIDE_XRES", "1024");
        UTsetEnv("RE_OVERRIDE_YRES", "768");
    }
    ~FontEnv()
    {
        UTunsetEnv("KELVO_PATH");
        UTunsetEnv("RE_OVERRIDE_WIDTH");
        UTunsetEnv("RE_OVERRIDE_HEIGHT");
        UTunsetEnv("RE_OVERRIDE_XRES");
        UTunsetEnv("RE_OVERRIDE_YRES");
    }
};

// A render on the test's server with the display tests' pixel scale and
// one window of w x h window pixels.
struct FontScreen
{
    FontEnv env;
    RE_OGLRender render{nullptr};
    RE_WindowInfo info;
    std::unique_ptr<RE_Window> win;

    // False when the window did not open.
    bool open(int w, int h)
    {
        render.makeAppRender();
        win = std::make_unique<RE_Window>(render.getServer(), info);
        return openPixelWindow(render, *win, w, h);
    }
};

TEST(RE_OGLFontDisplayTest, HiLightsTheGlyphPixels)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    // 1024 pixels over 271 mm: 96 pixels per inch, 67 pixels per unit, so
    // 10 points are 9 pixels.
    {
        FontScreen screen;
        ASSERT_TRUE(screen.open(100, 100));
        RE_OGLRender &render = screen.render;
        RE_Window &win = *screen.win;
        EXPECT_EQ(render.getPixelsPerUnit(), 67);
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
        const std::vector<unsigned char> px = readBackPixels(100, 100);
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
        // Drawn from the glyph texture, not from one glBitmap list per
        // glyph: those cost the software driver about 0.19 ms a glyph, so a
        // panel of a few thousand glyphs redrew in most of a second. The
        // count of lit pixels above is what glBitmap would light.
        EXPECT_TRUE(f->drewFromAtlas());

        // Drawing while a list compiles puts bitmaps into the list, and
        // the font draws directly until the list's end, after a new font
        // was made, prepares it: its glyph texture is made then, so the
        // next string outside a list draws from it.
        RE_OGLFont *g = render.findFont("Helvetica", 14);
        EXPECT_TRUE(REgetFontCache()->isChanged());
        unsigned list = render.newList();
        render.setFont(g);
        render.putString("x");
        EXPECT_FALSE(g->drewFromAtlas());
        EXPECT_TRUE(g->drawsDirectly());
        render.endList();
        EXPECT_FALSE(g->drawsDirectly());
        EXPECT_FALSE(REgetFontCache()->isChanged());
        render.deleteList(list);
        // Without a new font since, a list's end leaves a font that drew
        // directly as it is; it is prepared when it next draws outside.
        list = render.newList();
        render.setFont(render.findFont("Helvetica", 14));
        RE_OGLFont *h = render.findFont("Helvetica", 18);
        render.endList();
        render.deleteList(list);
        list = render.newList();
        render.setFont(h);
        render.putString("x");
        render.endList();
        render.deleteList(list);
        EXPECT_TRUE(h->drawsDirectly());
        render.setTextPosition(10, 50);
        render.putString("x");
        EXPECT_TRUE(h->drewFromAtlas());
        EXPECT_FALSE(h->drawsDirectly());

        // A face without files draws with the default face.
        RE_OGLFont *sub = render.findFont("NoSuchFace", 10);
        EXPECT_GT(sub->getGlyphCount(), 0);
        EXPECT_TRUE(sub->isSubstituted());
        win.close();
    }
}

// Every pixel of a window where strings were drawn, against the glyph bits
// of the font files placed where glBitmap places them: a glyph's lower left
// pixel at the floor of the pen position plus the glyph's offsets, the pen
// moving by the advances; set bits in the text colour, clear bits leaving
// the background as it was. A string whose start lies outside the window
// draws nothing.
TEST(RE_OGLFontDisplayTest, StringPixelsAreTheFontBitsInPlace)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    const int W = 200, H = 100;
    FontScreen screen;
    ASSERT_TRUE(screen.open(W, H));
    RE_OGLRender &render = screen.render;
    RE_Window &win = *screen.win;

    struct Case
    {
        const char *what;
        float points;
        int pixels; // the font file's size
        const char *text;
        float x, y;
        float rgba[4];
        int blend;
        int inList; // compiled into a display list, then called
        // The model-view matrix: window x = scale * x + dx (y alike).
        float scale = 1, dx = 0, dy = 0;
    } cases[] = {
        {"descenders and symbols", 10, 9, "Hg|{}Wy_0.5 jQ", 3, 60,
         {1, 1, 1, 1}, 0, 0},
        {"a larger face between pixels", 14, 13, "Quick (jumpy) fox", 10.25f,
         30.75f, {1, 0, 0, 1}, 0, 0},
        {"a pen just below a whole pixel", 10, 9, "MW@#", 40.99995f,
         80.99995f, {0, 1, 1, 1}, 0, 0},
        {"running off the right edge", 14, 13, "WWWWWWWWWWWWWWWW", 150, 10,
         {1, 1, 0, 1}, 0, 0},
        {"starting left of the window", 10, 9, "invisible", -3, 50,
         {1, 1, 1, 1}, 0, 0},
        {"half transparent, blended", 14, 13, "Blend me", 20, 50,
         {1, 1, 1, 0.5f}, 1, 0},
        {"inside a display list", 10, 9, "list 42", 5, 85, {0, 1, 0, 1}, 0,
         1},
        {"a scaled and shifted model-view", 10, 9, "Moved 7", 20, 15,
         {1, 0, 1, 1}, 0, 0, 2, 0.3f, 0.6f},
    };
    // Each case drawn alone, then inside a text batch (kept and drawn by
    // the batch's end).
    for (int batched = 0; batched < 2; batched++)
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(batched ? "batched" : "alone");
        RefFont ref = readRefFont(kvtest::sourceDir() + "/data/fonts_gl/" +
                                  "Helvetica." + std::to_string(c.pixels));
        ASSERT_FALSE(ref.glyphs.empty());
        RE_OGLFont *f = render.findFont("Helvetica", c.points);
        ASSERT_EQ(f->getPixelSize(), c.pixels);

        glClearColor(0.25f, 0.5f, 0.75f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        render.setFont(f);
        render.setColorRGB(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
        if (c.blend)
        {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            render.setBlending(1);
        }
        render.setMatrixMode(0);
        render.pushMatrix(0);
        render.translate(c.dx, c.dy, 0);
        render.scale(c.scale, c.scale, 1);
        render.setTextPosition2f(c.x, c.y);
        if (batched)
            render.beginTextBatch();
        if (c.inList)
        {
            unsigned list = render.newList();
            render.putString(c.text);
            render.endList();
            render.callList(list);
            render.deleteList(list);
        }
        else
        {
            render.putString(c.text);
        }
        render.popMatrix(0);
        if (batched)
            render.endTextBatch();
        render.setBlending(0);
        const std::vector<unsigned char> px = readBackPixels(W, H);

        // The expected picture: the background, then the glyph bits.
        const unsigned char bg[3] = {px[0], px[1], px[2]};
        std::vector<unsigned char> want(px.size());
        for (size_t i = 0; i < want.size(); i++)
            want[i] = bg[i % 3];
        int set = 0;
        const float wx0 = c.scale * c.x + c.dx, wy0 = c.scale * c.y + c.dy;
        if (wx0 >= 0 && wx0 < W && wy0 >= 0 && wy0 < H)
        {
            // The glyphs follow each other in window pixels.
            float pen = wx0;
            for (const char *p = c.text; *p; p++)
            {
                int code = static_cast<unsigned char>(*p);
                const std::vector<int> &g = ref.glyphs[size_t(code)];
                int x0 = int(std::floor(pen + g[3] + 0.001f));
                int y0 = int(std::floor(wy0 + g[4] + 0.001f));
                for (int row = 0; row < g[2]; row++)
                    for (int col = 0; col < g[1]; col++)
                    {
                        int wx = x0 + col, wy = y0 + row;
                        if (!ref.bit(code, col, row) || wx < 0 || wx >= W ||
                            wy < 0 || wy >= H)
                            continue;
                        set++;
                        for (int k = 0; k < 3; k++)
                        {
                            float a = c.blend ? c.rgba[3] : 1.0f;
                            float v = a * c.rgba[k] * 255 + (1 - a) * bg[k];
                            want[size_t(wy * W + wx) * 3 + size_t(k)] =
                                static_cast<unsigned char>(std::lround(v));
                        }
                    }
                pen += float(g[5]);
            }
        }
        if (c.x >= 0)
        {
            EXPECT_GT(set, 20);
        }
        EXPECT_EQ(f->drewFromAtlas(), !c.inList);
        int wrong = 0;
        std::string first;
        for (int y = 0; y < H; y++)
            for (int xx = 0; xx < W; xx++)
                for (int k = 0; k < 3; k++)
                {
                    size_t i = size_t(y * W + xx) * 3 + size_t(k);
                    if (std::abs(int(px[i]) - int(want[i])) > c.blend)
                    {
                        if (!wrong++)
                            first = "at " + std::to_string(xx) + "," +
                                    std::to_string(y) + " got " +
                                    std::to_string(px[i]) + " want " +
                                    std::to_string(want[i]);
                    }
                }
        EXPECT_EQ(wrong, 0) << first;
    }
    win.close();
}

// Strings kept by a text batch land as if each had been drawn at once:
// later fills, outlines and line strips over a string cover it, a later
// string covers an earlier one where they meet, a scissor box set between
// two strings clips only the second, and every string keeps its own
// colour. The batched picture must equal the one drawn string by string,
// and the strings no later drawing meets must have been drawn together.
TEST(RE_OGLFontDisplayTest, BatchedStringsKeepOrderClipAndColour)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    const int W = 200, H = 100;
    FontScreen screen;
    ASSERT_TRUE(screen.open(W, H));
    RE_OGLRender &render = screen.render;
    RE_Window &win = *screen.win;
    render.setFont(render.findFont("Helvetica", 14));

    auto scene = [&]() {
        glClearColor(0.25f, 0.5f, 0.75f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Strings apart from everything else, in three colours, one under
        // a shifted model-view.
        render.setColorRGB(1, 1, 1, 1);
        render.setTextPosition2f(4, 84);
        render.putString("Kept white");
        render.setColorRGB(1, 1, 0, 1);
        render.setTextPosition2f(104, 84);
        render.putString("kept yellow");
        render.pushMatrix(0);
        render.translate(3, -2, 0);
        render.setColorRGB(0, 1, 0, 1);
        render.setTextPosition2f(4, 66);
        render.putString("moved green");
        render.popMatrix(0);
        // A fill beside the strings leaves them kept; one over a string
        // covers its left half.
        render.setColorRGB(0.5f, 0, 0, 1);
        render.fillRect(150, 60, 190, 75);
        render.setColorRGB(1, 1, 1, 1);
        render.setTextPosition2f(4, 44);
        render.putString("Under a fill");
        render.setColorRGB(0, 0, 0.5f, 1);
        render.fillRect(2, 40, 40, 56);
        // A later string over an earlier one in another colour.
        render.setColorRGB(1, 0, 0, 1);
        render.setTextPosition2f(104, 44);
        render.putString("WWWWW");
        render.setColorRGB(0, 1, 1, 1);
        render.setTextPosition2f(108, 46);
        render.putString("MMMMM");
        // An outline and a line strip drawn over strings.
        render.setColorRGB(1, 1, 1, 1);
        render.setTextPosition2f(4, 22);
        render.putString("Outlined text");
        render.setColorRGB(1, 0, 1, 1);
        render.drawRectOutline(6, 20, 60, 28);
        render.setColorRGB(1, 1, 1, 1);
        render.setTextPosition2f(104, 22);
        render.putString("Struck through");
        render.beginLine();
        render.setColorRGB(0, 0, 0, 1);
        render.getVertexSink()->vertex2f(100.5f, 26.5f);
        render.getVertexSink()->vertex2f(150.5f, 26.5f);
        render.setColorRGB(1, 0.5f, 0, 1);
        render.getVertexSink()->vertex2f(150.5f, 18.5f);
        render.endLine();
        // A scissor box set between two strings clips only the second.
        render.setColorRGB(1, 1, 1, 1);
        render.setTextPosition2f(4, 4);
        render.putString("Not clipped");
        render.setScissor(0, 140, 0, 99);
        render.setTextPosition2f(104, 4);
        render.putString("Clipped at 140");
        render.disableScissor();
    };
    scene();
    const std::vector<unsigned char> alone = readBackPixels(W, H);
    render.beginTextBatch();
    scene();
    render.endTextBatch();
    const std::vector<unsigned char> batched = readBackPixels(W, H);
    // Ten strings in fewer draws: the ones no later drawing meets went
    // with the next one that something covered.
    const int draws = render.getTextBatch()->getDrawCount();
    EXPECT_GE(draws, 2);
    EXPECT_LE(draws, 6);

    auto at = [&](const std::vector<unsigned char> &px, int xx, int yy) {
        const size_t i = size_t(yy * W + xx) * 3;
        return std::to_string(px[i]) + "," + std::to_string(px[i + 1]) +
               "," + std::to_string(px[i + 2]);
    };
    int wrong = 0;
    std::string first;
    for (int yy = 0; yy < H; yy++)
        for (int xx = 0; xx < W; xx++)
            if (at(alone, xx, yy) != at(batched, xx, yy) && !wrong++)
                first = "at " + std::to_string(xx) + "," +
                        std::to_string(yy) + " alone " + at(alone, xx, yy) +
                        " batched " + at(batched, xx, yy);
    EXPECT_EQ(wrong, 0) << first;

    // The picture itself: the covering fill is whole, the string past the
    // scissor edge leaves the background, text drawn in its colours.
    auto count = [&](int x0, int y0, int x1, int y1, const char *rgb) {
        int n = 0;
        for (int yy = y0; yy < y1; yy++)
            for (int xx = x0; xx < x1; xx++)
                n += at(batched, xx, yy) == rgb;
        return n;
    };
    EXPECT_EQ(count(2, 40, 41, 57, "0,0,128"), 39 * 17);
    EXPECT_EQ(count(141, 0, 200, 18, "64,128,191"), 59 * 18);
    EXPECT_GT(count(104, 0, 141, 20, "255,255,255"), 10);
    EXPECT_GT(count(104, 80, 200, 100, "255,255,0"), 20);
    EXPECT_GT(count(0, 60, 100, 80, "0,255,0"), 20);
    EXPECT_GT(count(104, 40, 160, 60, "0,255,255"), 20);
    EXPECT_GT(count(104, 40, 160, 60, "255,0,0"), 5);
    win.close();
}


// A primitive drawn over kept strings is held and drawn after them: lit
// with a normal of its own at each vertex, textured with coordinates of
// its own, lit with the one normal given before it, or given in two or
// three coordinates, it draws what it draws outside a batch.
TEST(RE_OGLFontDisplayTest, HeldPrimitivesDrawAsTheyWereGiven)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    const int W = 120, H = 60;
    FontScreen screen;
    ASSERT_TRUE(screen.open(W, H));
    RE_OGLRender &render = screen.render;
    RE_Window &win = *screen.win;
    render.setFont(render.findFont("Helvetica", 14));

    // A 2 x 2 texture of four colours, one texel to a quarter of the quad.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    enum class Look { LitPerVertex, LitShared, Textured, Planar, Spatial };
    const struct {
        const char *name;
        Look look;
        int least; // distinct colours the quad shows at least
    } cases[] = {
        {"lit, a normal per vertex", Look::LitPerVertex, 8},
        {"lit, one normal before it", Look::LitShared, 1},
        {"textured, coordinates per vertex", Look::Textured, 4},
        {"two coordinates a vertex", Look::Planar, 1},
        {"three coordinates a vertex", Look::Spatial, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = [&]() {
            glClearColor(0.25f, 0.5f, 0.75f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            render.setColorRGB(1, 1, 1, 1);
            render.setTextPosition2f(10, 24);
            render.putString("Under it");
            RE_VertexSink *sink = nullptr;
            const float n0[3] = {0, 0, 1}, n1[3] = {0.8f, 0, 0.6f},
                        n2[3] = {0, 0.6f, 0.8f}, n3[3] = {0.6f, 0.8f, 0};
            const float *normals[4] = {n0, n1, n2, n3};
            const float corners[4][2] = {{20, 10}, {100, 10}, {100, 50}, {20, 50}};
            const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            if (c.look == Look::LitPerVertex || c.look == Look::LitShared) {
                glEnable(GL_LIGHTING);
                glEnable(GL_LIGHT0);
                glShadeModel(GL_SMOOTH);
                if (c.look == Look::LitShared)
                    glNormal3fv(n1);
            }
            if (c.look == Look::Textured) {
                glBindTexture(GL_TEXTURE_2D, texture);
                glEnable(GL_TEXTURE_2D);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            }
            render.setColorRGB(0.9f, 0.6f, 0.2f, 1);
            render.beginPolygon(0);
            sink = render.getVertexSink();
            for (int i = 0; i < 4; i++) {
                if (c.look == Look::LitPerVertex)
                    sink->normal3fv(normals[i]);
                if (c.look == Look::Textured)
                    sink->texCoord2fv(st[i]);
                if (c.look == Look::Spatial) {
                    const float p[3] = {corners[i][0], corners[i][1], 0.5f};
                    sink->vertex3fv(p);
                } else {
                    sink->vertex2fv(corners[i]);
                }
            }
            render.endPolygon();
            glDisable(GL_LIGHTING);
            glDisable(GL_LIGHT0);
            glShadeModel(GL_FLAT);
            glDisable(GL_TEXTURE_2D);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glBindTexture(GL_TEXTURE_2D, 0);
            glNormal3f(0, 0, 1);
            glTexCoord4f(0, 0, 0, 1);
        };
        scene();
        const std::vector<unsigned char> alone = readBackPixels(W, H);
        render.beginTextBatch();
        scene();
        render.endTextBatch();
        const std::vector<unsigned char> batched = readBackPixels(W, H);

        int wrong = 0;
        for (size_t i = 0; i < alone.size(); i++)
            wrong += alone[i] != batched[i];
        EXPECT_EQ(wrong, 0);
        // The quad's inside shows what it was given: shades across a lit
        // quad, the four texels of the texture.
        std::vector<std::string> colours;
        for (int yy = 12; yy < 48; yy++)
            for (int xx = 22; xx < 98; xx++) {
                const size_t i = size_t(yy * W + xx) * 3;
                const std::string rgb = std::to_string(batched[i]) + "," +
                                        std::to_string(batched[i + 1]) + "," +
                                        std::to_string(batched[i + 2]);
                if (std::find(colours.begin(), colours.end(), rgb) == colours.end())
                    colours.push_back(rgb);
            }
        EXPECT_GE(int(colours.size()), c.least);
        EXPECT_EQ(std::find(colours.begin(), colours.end(), "64,128,191"), colours.end());
    }
    glDeleteTextures(1, &texture);
    win.close();
}

// With KELVO_TEXT_SPACES_FIX set (read once, by the first font a program
// makes: hence a fresh program) a text holding a space places each glyph at
// its own raster position, the pen moving by the advances in the render's
// units. Glyphs drawn straight into a compiling list take one raster
// position and then move in window pixels, as glBitmap moves them. Under a
// view that doubles x the two differ: the last glyph of "i i" lands at the
// doubled pen outside a list, and at the pixel advances inside one.
TEST(RE_OGLFontDisplayTest, SpacesFixPlacesGlyphsOnlyOutsideLists)
{
    // The server lives in the fresh program, and ends with its body.
    kvtest::inFreshProgram([] {
        kvtest::XvfbServer x;
        if (!x.ok())
            return;
        UTsetEnv("KELVO_TEXT_SPACES_FIX", "1");
        FontScreen screen;
        ASSERT_TRUE(screen.open(200, 60));
        RE_OGLRender &render = screen.render;
        RE_OGLFont *f = render.findFont("Helvetica", 10);
        ASSERT_EQ(f->getPixelSize(), 9);
        const RefFont ref =
            readRefFont(kvtest::sourceDir() + "/data/fonts_gl/Helvetica.9");
        ASSERT_GT(ref.glyphs.size(), size_t('i'));
        const std::vector<int> &gi = ref.glyphs[size_t('i')];
        const int pen = gi[5] + ref.glyphs[size_t(' ')][5];
        int right = -1; // the rightmost set column of 'i'
        for (int row = 0; row < gi[2]; row++)
            for (int px = 0; px < gi[1]; px++)
                if (ref.bit('i', px, row))
                    right = std::max(right, px);
        ASSERT_GE(right, 0);
        auto rightmostLit = [] {
            const std::vector<unsigned char> px = readBackPixels(200, 60);
            int maxX = -1;
            for (int y = 0; y < 60; y++)
                for (int xx = 0; xx < 200; xx++)
                    if (px[size_t(y * 200 + xx) * 3] > 127)
                        maxX = std::max(maxX, xx);
            return maxX;
        };
        render.setFont(f);
        render.setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glScalef(2, 1, 1);
        const struct
        {
            const char *what;
            bool inList;
            int maxX; // text position x 10: raster x 20
        } cases[] = {
            {"each glyph at the doubled pen", false, 20 + 2 * pen + gi[3] + right},
            {"pixel advances inside a list", true, 20 + pen + gi[3] + right},
        };
        for (const auto &c : cases)
        {
            SCOPED_TRACE(c.what);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            render.setTextPosition(10, 20);
            if (c.inList)
            {
                const unsigned list = render.newList();
                render.putString("i i");
                render.endList();
                render.callList(list);
                render.deleteList(list);
            }
            else
                render.putString("i i");
            EXPECT_EQ(rightmostLit(), c.maxX);
        }
        glPopMatrix();
        screen.win->close();
    });
}

} // namespace

// A font's pixel size is a 16-bit value, so a request past it (a huge or
// infinite point size) takes the largest pixel size rather than passing an
// int's range and searching without end. A size that is not a number
// cannot be told apart from itself, so it takes the default size, as a
// size of 0 does: two such requests give one font, not two. The default
// size itself only ever takes a size.
TEST(RE_OGLFontReaderTest, SizesPastTheRangeStayBounded)
{
    if (REgetAppRender() || REgetCurrentRender())
        GTEST_SKIP() << "a render of another test sets the pixel scale";
    RE_FontCache *cache = REgetFontCache();
    kvtest::ScratchDir fonts;
    ASSERT_EQ(SYSmkdir(fonts.file("fonts_gl").c_str()), 0);
    ASSERT_TRUE(kvtest::writeFile(fonts.file("fonts_gl/KvHugeFace.32767"),
                                  smallFont("ff00 00ff a0a0\n")));
    UTsetEnv("KELVO_PATH", fonts.path().c_str());
    struct Case
    {
        const char *name;
        float points;
    } cases[] = {
        {"huge", 1e30f},
        {"infinite", INFINITY},
        {"largest float", 3.4e38f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        RE_OGLFont *f = cache->findFont("KvHugeFace", c.points);
        EXPECT_EQ(f->getPixelSize(), RE_MAX_PIXEL_SIZE);
        EXPECT_FALSE(f->isSubstituted());
    }
    UTunsetEnv("KELVO_PATH");

    RE_OGLFont *nan1 = cache->findFont("KvNanFace", NAN);
    EXPECT_EQ(cache->findFont("KvNanFace", NAN), nan1);
    EXPECT_EQ(nan1->getPoints(), cache->getDefaultPoints());

    const float before = cache->getDefaultPoints();
    cache->setDefault(cache->getDefaultFace(), NAN);
    EXPECT_EQ(cache->getDefaultPoints(), before);
    cache->setDefault(cache->getDefaultFace(), -INFINITY);
    EXPECT_EQ(cache->getDefaultPoints(), before);
}
