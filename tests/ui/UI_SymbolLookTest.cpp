#include "tests/ui/UI_LookModelFixture.h"
#include "ui/UI_Looks.h"
#include "ui/UI_SymbolLook.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>

// The pictures are checked by tests/ui/data/look_model.py.

namespace {

const UT_Color theFill(UT_Color::RGB, 0.6f, 0.6f, 0.6f);
const UT_Color theInk(UT_Color::RGB, 0.0f, 0.0f, 0.8f);

class UI_SymbolLookTest : public kvtest::LookModelTest
{
protected:
    static void configure(UI_Look &look)
    {
        look.setBackground(theFill);
        look.setForeground(theInk);
        look.state.setBits(0x1);
    }
};

} // namespace

TEST_F(UI_SymbolLookTest, SizesStrokesAndEmbossFromTheInnerBox)
{
    // Inner boxes of 12 and 20 pixels (a one-pixel line around): 9 and 2
    // without emboss, 12 and 3 with one; names match without case; an
    // unknown name draws the frame only.
    const struct
    {
        const char *name;
        int inner, s, t;
        int x, y;
    } cases[] = {{"PLUS", 12, 9, 2, 10, 10},   {"plus", 20, 12, 3, 40, 10},
                 {"Minus", 20, 12, 3, 80, 10}, {"minus", 9, 7, 2, 120, 10},
                 {"PLUS", 40, 26, 7, 10, 60},  {"nosuch", 20, 12, 3, 80, 60}};
    for (const auto &c : cases)
    {
        UI_SymbolLook look(c.name, UI_BORDER_LINE);
        configure(look);
        const int side = c.inner + 2;
        look.render(theRender, c.x, c.y, side, side, nullptr);
        describe() << "symbol x=" << c.x << " y=" << c.y << " w=" << side
                   << " h=" << side << " b=1 name=" << c.name
                   << " fg=" << rgb(theInk) << " fill=" << rgb(theFill)
                   << " s=" << c.s << " t=" << c.t << "\n";
    }
    checkWithModel();
}

TEST_F(UI_SymbolLookTest, SizeRule)
{
    const struct
    {
        int minimum, s, t;
        bool emboss;
    } cases[] = {{12, 9, 2, false}, {20, 12, 3, true}, {15, 9, 2, false},
                 {16, 9, 2, false}, {4, 2, 1, false},  {2, 0, 1, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.minimum);
        const UI_SymbolSize z = UI_SymbolLook::sizeFor(c.minimum);
        EXPECT_EQ(z.size, c.s);
        EXPECT_EQ(z.stroke, c.t);
        EXPECT_EQ(z.emboss, c.emboss);
    }
}

TEST_F(UI_SymbolLookTest, EverySymbolDrawsInsideItsRectangle)
{
    const char *names[] = {"TMJUMP",      "PLUS",        "MINUS",
                           "PLUSMINUS",   "EQUALS",      "SQUARE",
                           "PlayBackward", "Rewind",     "PlayForward",
                           "PrevKey",     "NextKey",     "INFO",
                           "light",       "circlecheck", "circleminus",
                           "test"};
    for (const char *name : names)
        for (int state : {0x1, 0x5, 0x0})
            for (int side : {1, 3, 13, 24, 41})
            {
                SCOPED_TRACE(testing::Message()
                             << name << " state " << state << " side " << side);
                glClear(GL_COLOR_BUFFER_BIT);
                std::unique_ptr<UI_Look> look(
                    UI_Looks::createSymbol(name, UI_BORDER_BEVEL));
                UI_SymbolLook *symbol = dynamic_cast<UI_SymbolLook *>(look.get());
                ASSERT_NE(symbol, nullptr);
                EXPECT_TRUE(symbol->hasSymbol());
                configure(*look);
                look->state.setBits(uint32_t(state));
                look->render(theRender, 50, 50, side, side, nullptr);
                // The bevel's line strip may fall one pixel outside (as
                // every bevelled look's); the symbol itself stays inside.
                const std::vector<unsigned char> all = picture();
                int outside = 0, inside = 0;
                for (int x = 40; x < 50 + side + 10; x++)
                    for (int y = 40; y < 50 + side + 10; y++)
                    {
                        const bool in = x >= 49 && y >= 49 && x <= 50 + side &&
                                        y <= 50 + side;
                        const unsigned char *p =
                            &all[(size_t(theSize - 1 - y) * theSize + x) * 3];
                        (in ? inside : outside) += p[0] + p[1] + p[2] > 0;
                    }
                EXPECT_EQ(outside, 0);
                if (side > 2)
                {
                    EXPECT_GT(inside, 0);
                }
            }
}

TEST_F(UI_SymbolLookTest, PressedInfoUsesTheSymbolColour)
{
    // INFO's symbol colour is the background it is made with; other
    // symbols take the foreground; a named colour replaces it.
    UI_SymbolLook info("INFO", UI_BORDER_NONE);
    EXPECT_TRUE(info.getSymbolColor() == UI_Looks::getColor(1));
    UI_SymbolLook plus("PLUS", UI_BORDER_NONE);
    configure(plus);
    EXPECT_TRUE(plus.getSymbolColor() == UI_Looks::getColor(0));
    const UT_Color red(UT_Color::RGB, 1, 0, 0);
    plus.setSymbolColor(red);
    plus.state.setBits(0x5); // pressed: the plus in the symbol colour
    plus.render(theRender, 10, 10, 22, 22, nullptr);
    EXPECT_EQ(pixel(21, 21)[0], 255);
    EXPECT_EQ(pixel(21, 21)[2], 0);
}

TEST_F(UI_SymbolLookTest, JumpFillsInTheForegroundUntilPressed)
{
    // The keyframe jump (the parameter label's, with a symbol colour of
    // its own) fills in the foreground; only pressed does it take the
    // symbol colour; disabled it is 0.3 foreground + 0.7 background.
    const UT_Color red(UT_Color::RGB, 1, 0, 0);
    const struct
    {
        const char *what;
        int state;
        int r, b;
    } cases[] = {{"enabled", 0x1, 0, 204},
                 {"pressed", 0x5, 255, 0},
                 {"disabled", 0x0, 107, 168}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_SymbolLook jump("tmjump", UI_BORDER_NONE);
        jump.setFlag(UI_LOOK_BACKGROUND, 0);
        configure(jump);
        jump.setSymbolColor(red);
        jump.state.setBits(uint32_t(c.state));
        jump.render(theRender, 10, 10, 12, 12, nullptr);
        EXPECT_NEAR(pixel(15, 15)[0], c.r, 1);
        EXPECT_NEAR(pixel(15, 15)[2], c.b, 1);
    }
}

TEST_F(UI_SymbolLookTest, ContrastSymbolsTakeTheTextColourOfTheState)
{
    // EQUALS draws in the text colour of the state (the edge rule applied
    // to the foreground). Black on a 0.6 grey fill keeps value 0 while
    // enabled; disabled, the fill is the background and the value becomes
    // (2 x 0.6 + 0) / 3 = 0.4, with no further fading. The upper bar of a
    // 20-pixel inner box covers rows cy + 1 .. cy + 3.
    const struct
    {
        const char *what;
        uint32_t state;
        int want;
    } cases[] = {{"enabled", 0x1, 0}, {"disabled", 0x0, 102}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_SymbolLook look("EQUALS", UI_BORDER_LINE);
        look.setBackground(theFill);
        look.setForeground(UT_Color(UT_Color::RGB, 0, 0, 0));
        look.state.setBits(c.state);
        look.render(theRender, 10, 10, 22, 22, nullptr);
        const std::vector<unsigned char> p = pixel(18, 23);
        EXPECT_NEAR(p[0], c.want, 1);
        EXPECT_NEAR(p[1], c.want, 1);
        EXPECT_NEAR(p[2], c.want, 1);
    }
}

TEST_F(UI_SymbolLookTest, CircleMinusBarTakesTheContrastColour)
{
    // The circle symbols draw in the contrast colour: the minus of
    // "circleminus" on its red disc as well as the ring. Black foreground,
    // disabled: the contrast colour is grey 0.4 (as for EQUALS above),
    // while the plain foreground would be black. The bar of a 20-pixel
    // box (s = 12, t = 3) covers the centre row.
    const struct
    {
        const char *what;
        uint32_t state;
        int want;
    } cases[] = {{"enabled", 0x1, 0}, {"disabled", 0x0, 102}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_SymbolLook look("circleminus", UI_BORDER_LINE);
        look.setBackground(theFill);
        look.setForeground(UT_Color(UT_Color::RGB, 0, 0, 0));
        look.state.setBits(c.state);
        look.render(theRender, 10, 10, 22, 22, nullptr);
        // Left of the centre, clear of the emboss copy one pixel right.
        const std::vector<unsigned char> p = pixel(17, 21);
        EXPECT_NEAR(p[0], c.want, 1);
        EXPECT_NEAR(p[1], c.want, 1);
        EXPECT_NEAR(p[2], c.want, 1);
    }
}

TEST_F(UI_SymbolLookTest, SmallBoxesKeepTheJumpAndTheSquare)
{
    // A 2-pixel box without a border gives a symbol size of 0: the jump
    // still fills the whole area and the square keeps its one pixel (at
    // the centre, x + 1, y + 1), while the plus, a stroked shape with no
    // size, leaves the area empty.
    const struct
    {
        const char *name;
        int px, py;
        bool drawn;
    } cases[] = {{"TMJUMP", 10, 10, true},
                 {"TMJUMP", 11, 11, true},
                 {"SQUARE", 11, 11, true},
                 {"PLUS", 11, 11, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.px << "," << c.py);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_SymbolLook look(c.name, UI_BORDER_NONE);
        look.setFlag(UI_LOOK_BACKGROUND, 0);
        configure(look);
        look.render(theRender, 10, 10, 2, 2, nullptr);
        const std::vector<unsigned char> p = pixel(c.px, c.py);
        EXPECT_EQ(p[2], c.drawn ? 204 : 0);
    }
}

TEST_F(UI_SymbolLookTest, BadgeRadiusAndRingFromTheRectangle)
{
    // The badge of "test" (no border: the inner box is the rectangle):
    // d = min(w, h) - 2, ring width lw = max(1, d / 15), radius
    // r = d / 2 - ceil(lw / 2), centred at (x + w / 2, y + h / 2); the disc
    // in the symbol colour, the ring of width lw on radius r in the
    // contrast colour (here the foreground). Pixel centres along the row
    // through the centre lie at dx + 0.5 from it; a ring of width lw on
    // the radius covers the lw pixels whose centres lie in
    // [r - lw / 2, r + lw / 2) (a wide line's pixel rule), the disc is
    // inside, nothing is drawn outside.
    const struct
    {
        int side, lw, r;
    } cases[] = {{47, 3, 20}, {32, 2, 14}, {20, 1, 8}};
    const UT_Color red(UT_Color::RGB, 1, 0, 0);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.side);
        const int d = c.side - 2;
        ASSERT_EQ(std::max(1, d / 15), c.lw);
        ASSERT_EQ(d / 2 - (c.lw + 1) / 2, c.r);
        UI_SymbolLook look("test", UI_BORDER_NONE);
        look.setFlag(UI_LOOK_BACKGROUND, 0);
        configure(look);
        look.setSymbolColor(red);
        glClear(GL_COLOR_BUFFER_BIT);
        look.render(theRender, 20, 20, c.side, c.side, nullptr);
        const int cx = 20 + c.side / 2, cy = 20 + c.side / 2;
        const float inner = float(c.r) - float(c.lw) / 2;
        const float outer = float(c.r) + float(c.lw) / 2;
        for (int dx = 0; dx < c.side / 2 + 3; dx++)
        {
            SCOPED_TRACE(dx);
            const float at = float(dx) + 0.5f;
            const std::vector<unsigned char> p = pixel(cx + dx, cy);
            if (at < inner)
            {
                EXPECT_EQ(p[0], 255);
                EXPECT_EQ(p[2], 0);
            }
            else if (at < outer)
            {
                EXPECT_EQ(p[0], 0);
                EXPECT_EQ(p[2], 204);
            }
            else
            {
                EXPECT_EQ(p[0] + p[1] + p[2], 0);
            }
        }
    }
}

TEST_F(UI_SymbolLookTest, TransportSymbolsAlongTheCentreRow)
{
    // A 20-pixel box without border: cx = x + 10, and along the row through
    // the centre each part covers an interval of offsets from cx. A
    // triangle of size s pointing right covers [c - 0.25 s, c + 0.5 s]
    // (its unit points turned by -pi / 2), pointing left
    // [c - 0.5 s, c + 0.25 s]. Sizes: min(20, 20) - 2 = 18 gives 12;
    // Rewind's min(20, 20 / 1.7) = 11 gives 9; the keys' min(20, 20 / 0.94)
    // = 20 gives 12. Pixels whose centre lies within a pixel of an end are
    // not judged (the row's centre is half a pixel off the apex line).
    struct Span
    {
        float lo, hi; // in units of s from cx
    };
    const struct
    {
        const char *name;
        float s;
        std::vector<Span> parts;
    } cases[] = {
        {"PlayForward", 12, {{-0.25f, 0.5f}}},
        {"PlayBackward", 12, {{-0.5f, 0.25f}}},
        {"Rewind", 9, {{0.59f - 0.5f, 0.59f + 0.25f}, {-0.17f - 0.5f, -0.17f + 0.25f},
                       {-0.85f, -0.67f}}},
        {"PrevKey", 12, {{0.21f - 0.5f, 0.21f + 0.25f}, {-0.47f, -0.29f}}},
        {"NextKey", 12, {{-0.21f - 0.25f, -0.21f + 0.5f}, {0.29f, 0.47f}}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_SymbolLook look(c.name, UI_BORDER_NONE);
        look.setFlag(UI_LOOK_BACKGROUND, 0);
        configure(look);
        glClear(GL_COLOR_BUFFER_BIT);
        look.render(theRender, 20, 20, 20, 20, nullptr);
        const int cx = 30, cy = 30;
        int judged = 0;
        for (int px = cx - 12; px <= cx + 12; px++)
        {
            const float at = float(px) + 0.5f - float(cx);
            bool in = false, out = true;
            for (const Span &p : c.parts)
            {
                const float lo = p.lo * c.s, hi = p.hi * c.s;
                in = in || (at > lo + 1 && at < hi - 1);
                out = out && (at < lo - 1 || at > hi + 1);
            }
            if (!in && !out)
                continue;
            SCOPED_TRACE(at);
            judged++;
            const std::vector<unsigned char> p = pixel(px, cy);
            if (in)
                EXPECT_EQ(p[2], 204);
            else
                EXPECT_EQ(p[0] + p[1] + p[2], 0);
        }
        EXPECT_GT(judged, 8);
    }
}
