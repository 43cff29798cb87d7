#include "tests/render/RE_TestContext.h"
#include "ui/UI_CheckLooks.h"
#include "ui/UI_ColorRect.h"
#include "ui/UI_Cropper.h"
#include "ui/UI_Feel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// The shared X server, render and 100 by 100 window; looks draw into the
// back buffer, which is read back.
class UI_LookDrawTest : public kvtest::RenderContextTest
{
protected:
    // Red channel of the back buffer at (x, y), y upward.
    static int red(int x, int y) { return pixel(x, y)[0]; }

    static UT_Color grey(float v) { return UT_Color(UT_Color::RGB, v, v, v); }
};

} // namespace

TEST_F(UI_LookDrawTest, RectangleFillsInsideItsBorder)
{
    UI_Rectangle look(grey(0.5f), grey(0.9f));
    look.setBorderStyle(UI_BORDER_LINE);
    look.state.setBits(0x1);
    look.render(theRender, 10, 10, 20, 20, nullptr);
    EXPECT_NEAR(red(20, 20), 128, 2); // the fill
    // The line is the text colour: 0.9 against a 0.5 fill stays 0.9.
    EXPECT_NEAR(red(10, 20), 230, 2);
    EXPECT_NEAR(red(29, 29), 230, 2);
    EXPECT_EQ(red(30, 20), 0); // nothing outside
}

TEST_F(UI_LookDrawTest, NothingDrawn)
{
    struct Case
    {
        const char *name;
        int style;
        int options;
        int w;
    };
    const Case cases[] = {
        {"zero width", UI_BORDER_BEVEL, 0xD, 0},
        {"style 15 without background", UI_BORDER_INVISIBLE, UI_LOOK_BORDERS,
         20},
        {"style 0 without background", UI_BORDER_NONE, UI_LOOK_BORDERS, 20},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Rectangle look(grey(1), grey(1));
        look.setFlag(0xffff, 0);
        look.setFlag(c.options, 1);
        look.setBorderStyle(c.style);
        look.state.setBits(0x1);
        look.render(theRender, 10, 10, c.w, 20, nullptr);
        for (int x : {10, 11, 15, 29})
            for (int y : {10, 11, 20, 29})
                EXPECT_EQ(red(x, y), 0) << x << "," << y;
    }
}

TEST_F(UI_LookDrawTest, EveryBorderStyleDrawsInsideItsRectangle)
{
    for (int style = 0; style <= 17; style++)
    {
        SCOPED_TRACE(style);
        for (uint32_t state : {0x1u, 0x5u, 0x0u, 0x105u})
        {
            glClear(GL_COLOR_BUFFER_BIT);
            UI_Rectangle look(grey(0.5f), grey(0.9f));
            look.setFlag(UI_LOOK_BORDER_HILIGHTS | UI_LOOK_LOCATE_BG, 1);
            look.setBorderStyle(style);
            look.state.setBits(state);
            // The pen is left far away, as another gadget's stroke leaves
            // it: a border must not start a line from there.
            theRender->move2(95, 2);
            look.render(theRender, 20, 20, 30, 30, nullptr);
            EXPECT_EQ(look.state.bits(), state); // style 4 puts it back
            // Nothing lands outside the rectangle's one-pixel margin,
            // anywhere in the window.
            glFinish();
            std::vector<unsigned char> all(100 * 100 * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE,
                         all.data());
            glPixelStorei(GL_PACK_ALIGNMENT, 2);
            int outside = 0;
            for (int y = 0; y < 100; y++)
                for (int x = 0; x < 100; x++)
                    if ((x < 19 || x > 51 || y < 19 || y > 51) &&
                        all[size_t(y * 100 + x) * 4] != 0)
                        outside++;
            EXPECT_EQ(outside, 0) << "state " << state;
        }
    }
}

// Style 4 is the bevel of an armed look: a look with pressed highlights
// over its background shows them yellow even when the feel is not armed,
// the light edge (scaled by 0.9) along its bottom and right, and its state
// is left as it was.
TEST_F(UI_LookDrawTest, BevelDownShowsThePressedHighlight)
{
    glClear(GL_COLOR_BUFFER_BIT);
    UI_Rectangle look(grey(0.5f), grey(0.9f));
    look.setFlag(UI_LOOK_BORDER_HILIGHTS, 1);
    look.setBorderStyle(UI_BORDER_BEVEL_DOWN);
    look.state.setBits(0x1);
    look.render(theRender, 20, 20, 30, 30, nullptr);
    EXPECT_EQ(look.state.bits(), 0x1u);
    const std::vector<unsigned char> bottom = pixel(35, 20);
    EXPECT_NEAR(bottom[0], 230, 2);
    EXPECT_NEAR(bottom[1], 230, 2);
    EXPECT_NEAR(bottom[2], 0, 2);
    const std::vector<unsigned char> top = pixel(35, 49);
    EXPECT_NEAR(top[0], 26, 2);
    EXPECT_NEAR(top[1], 26, 2);
    EXPECT_NEAR(top[2], 0, 2);
}

TEST_F(UI_LookDrawTest, FeelTreeDrawsChildrenAtTheirPlace)
{
    testing::internal::CaptureStderr(); // the missing resource file
    UI_Manager manager(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    manager.setOffscreenPixelsPerUnit(10);
    UI_Rectangle white(grey(1), grey(1)), dark(grey(0.25f), grey(0.25f));
    white.setFlag(UI_LOOK_BORDERS, 0);
    dark.setFlag(UI_LOOK_BORDERS, 0);
    const int ppu = UIpixelsPerUnit(nullptr); // feels without a global renderer
    UI_Feel top(&dark, 60.0f / ppu, 60.0f / ppu);
    UI_Feel *child = new UI_Feel(&white, 10.0f / ppu, 10.0f / ppu);
    child->setPosition(20.0f / ppu, 30.0f / ppu);
    top.appendChild(child);
    top.doOpen();
    top.draw(theRender, 5, 5);
    EXPECT_NEAR(red(6, 6), 64, 2);
    EXPECT_EQ(red(30, 40), 255);   // 5 + 20 .. , 5 + 30 ..
    EXPECT_NEAR(red(24, 40), 64, 2); // just left of the child
    top.doClose();
    top.draw(theRender, 5, 5); // a closed feel draws nothing new
    top.removeChild(child);
    delete child;
    UIresetFeelState();
}

namespace {

// A feel with a draw of its own that draws nothing.
class BlankFeel : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    void draw(RE_OGLRender *, int, int) override {}
};

// A look built on the plain rectangle that draws nothing.
class BlankLook : public UI_Rectangle
{
public:
    using UI_Rectangle::UI_Rectangle;
    void render(RE_OGLRender *, int, int, int, int, void *) override {}
};

} // namespace

// A parent leaves out of its fill what its children fill later; the
// picture stays what painting every fill in drawing order gives (the
// first child on top), computed here from the rectangles alone.
TEST_F(UI_LookDrawTest, FillsCoveredByChildrenLeaveThePictureAsPainted)
{
    enum Kind
    {
        FILLED,     // a plain fill (white, or mid grey when marked)
        UNDERLINED, // a one-pixel border drawn only along the bottom
        CLOSED,     // not drawn
        OWN_DRAW,   // a draw of its own that draws nothing
        OWN_LOOK,   // a look built on the rectangle that draws nothing
        LABEL,      // a label without text, underlined, its border off
        HOLDER,     // no look; a white grandchild 5 pixels in, 10 across
        FIELD,      // an empty number field: its look fills it white
        BARE_FIELD  // a field that draws no look
    };
    struct Child
    {
        Kind kind;
        int x, y, w, h; // pixels inside the parent
        bool mid;
    };
    struct Case
    {
        const char *name;
        std::vector<Child> children;
    };
    const Case cases[] = {
        {"one child", {{FILLED, 10, 10, 20, 15, false}}},
        {"a grid with gaps",
         {{FILLED, 0, 0, 20, 30, false},
          {FILLED, 25, 0, 20, 30, true},
          {FILLED, 50, 0, 10, 60, false}}},
        {"overlapping, the first on top",
         {{FILLED, 10, 10, 30, 30, true}, {FILLED, 20, 20, 30, 30, false}}},
        {"across the parent's edge", {{FILLED, 45, 45, 30, 30, false}}},
        {"the whole parent", {{FILLED, 0, 0, 60, 60, false}}},
        {"a bordered child's ring", {{UNDERLINED, 10, 10, 30, 20, false}}},
        {"closed and own-draw children hide nothing",
         {{CLOSED, 0, 0, 30, 60, false}, {OWN_DRAW, 30, 0, 30, 60, false}}},
        {"a look of its own hides nothing", {{OWN_LOOK, 10, 10, 40, 40, false}}},
        {"a label fills inside its border style's width",
         {{LABEL, 10, 10, 30, 20, false}}},
        {"a grandchild through a feel without a look",
         {{HOLDER, 15, 15, 20, 20, false}}},
        {"a field's look fills first; a bare field hides nothing",
         {{FIELD, 5, 5, 25, 15, false}, {BARE_FIELD, 5, 30, 25, 15, false}}},
    };
    testing::internal::CaptureStderr(); // the missing resource file
    UI_Manager manager(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    manager.setOffscreenPixelsPerUnit(10);
    const float ppu = float(UIpixelsPerUnit(nullptr));
    UI_Rectangle dark(grey(0.25f), grey(0.25f)), white(grey(1), grey(1)),
        mid(grey(0.5f), grey(0.5f)), underlined(grey(1), grey(1));
    BlankLook blank(grey(1), grey(1));
    UI_Label label("", 0);
    label.setBackground(grey(1));
    label.setForeground(grey(1));
    label.setFlag(UI_LOOK_BORDERS, 0);
    label.setFlag(UI_LOOK_BACKGROUND, 1);
    label.setBorderStyle(UI_BORDER_UNDERLINE);
    for (UI_Rectangle *l : {&dark, &white, &mid})
        l->setFlag(UI_LOOK_BORDERS, 0);
    UI_InputLook field(grey(1), grey(1));
    field.setFlag(UI_LOOK_BORDERS, 0);
    underlined.setBorderStyle(UI_BORDER_UNDERLINE);
    const int ox = 5, oy = 5, side = 60;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Feel top(&dark, side / ppu, side / ppu);
        for (const Child &k : c.children)
        {
            UI_Look *look = k.kind == UNDERLINED ? &underlined
                            : k.kind == OWN_LOOK ? &blank
                            : k.kind == LABEL    ? static_cast<UI_Look *>(&label)
                            : k.mid              ? &mid
                                                 : &white;
            UI_Feel *f = nullptr;
            if (k.kind == FIELD || k.kind == BARE_FIELD)
            {
                auto *in = new UI_InputField(&field, k.w / ppu, k.h / ppu);
                if (k.kind == BARE_FIELD)
                    in->drawFlags = 0;
                f = in;
            }
            else
                f = k.kind == OWN_DRAW ? new BlankFeel(look, k.w / ppu, k.h / ppu)
                    : k.kind == HOLDER ? new UI_Feel(nullptr, k.w / ppu, k.h / ppu)
                                       : new UI_Feel(look, k.w / ppu, k.h / ppu);
            f->setPosition(k.x / ppu, k.y / ppu);
            if (k.kind == HOLDER)
            {
                UI_Feel *g = new UI_Feel(&white, 10 / ppu, 10 / ppu);
                g->setPosition(5 / ppu, 5 / ppu);
                f->appendChild(g);
            }
            top.appendChild(f);
        }
        top.doOpen();
        for (int i = 0; i < int(c.children.size()); i++)
            if (c.children[size_t(i)].kind == CLOSED)
                top.getChild(i)->doClose();
        top.draw(theRender, ox, oy);

        // The painter's picture: red channel, -1 where a border line lies
        // (its colour is not modelled).
        std::vector<int> want(100 * 100, 0);
        auto paint = [&](int x, int y, int w, int h, int v) {
            for (int j = y; j < y + h; j++)
                for (int i = x; i < x + w; i++)
                    if (i >= 0 && i < 100 && j >= 0 && j < 100)
                        want[size_t(j * 100 + i)] = v;
        };
        paint(ox, oy, side, side, 64);
        for (int i = int(c.children.size()) - 1; i >= 0; i--)
        {
            const Child &k = c.children[size_t(i)];
            const int x = ox + k.x, y = oy + k.y;
            if (k.kind == FILLED || k.kind == FIELD)
                paint(x, y, k.w, k.h, k.mid ? 128 : 255);
            else if (k.kind == UNDERLINED || k.kind == LABEL)
            {
                paint(x + 1, y + 1, k.w - 2, k.h - 2, 255);
                paint(x, y, k.w, 1, -1);
                paint(x, y + k.h - 1, k.w, 1, -1);
            }
            else if (k.kind == HOLDER)
                paint(x + 5, y + 5, 10, 10, 255);
        }
        glFinish();
        std::vector<unsigned char> all(100 * 100 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        int wrong = 0, first = -1;
        for (int i = 0; i < 100 * 100; i++)
            if (want[size_t(i)] >= 0 &&
                std::abs(int(all[size_t(i) * 4]) - want[size_t(i)]) > 2)
            {
                if (first < 0)
                    first = i;
                wrong++;
            }
        EXPECT_EQ(wrong, 0) << "first at " << first % 100 << "," << first / 100;
        top.doClose();
        while (top.getChildCount() > 0)
        {
            UI_Feel *f = top.getChild(0);
            top.removeChild(f);
            while (f->getChildCount() > 0)
            {
                UI_Feel *g = f->getChild(0);
                f->removeChild(g);
                delete g;
            }
            delete f;
        }
    }
    UIresetFeelState();
}

TEST_F(UI_LookDrawTest, ColorRectTakesItsValuesColourAndKeepsIt)
{
    glClear(GL_COLOR_BUFFER_BIT);
    const float red3[3] = {1, 0, 0};
    UI_Value colour(red3, 3);
    UI_ColorRect look(grey(1), grey(0));
    look.setBorderStyle(UI_BORDER_NONE);
    look.state.setBits(0x1);
    look.setValue(&colour);
    look.render(theRender, 10, 10, 20, 20, nullptr);
    EXPECT_EQ(pixel(20, 20)[0], 255);
    EXPECT_EQ(pixel(20, 20)[1], 0);
    // Without a value it stays red; an extra value stands in.
    look.setValue(nullptr);
    look.render(theRender, 40, 10, 20, 20, nullptr);
    EXPECT_EQ(pixel(50, 20)[0], 255);
    const float green3[3] = {0, 1, 0};
    UI_Value other(green3, 3);
    look.render(theRender, 70, 10, 20, 20, &other);
    EXPECT_EQ(pixel(80, 20)[0], 0);
    EXPECT_EQ(pixel(80, 20)[1], 255);
    // A single number reads as three equal floats: a grey of that level.
    UI_Value level(0.0f);
    look.render(theRender, 10, 40, 20, 20, &level);
    EXPECT_EQ(pixel(20, 50)[0], 0);
    EXPECT_EQ(pixel(20, 50)[1], 0);
    EXPECT_EQ(pixel(20, 50)[2], 0);
}

TEST_F(UI_LookDrawTest, BandLiesAcrossTheMiddle)
{
    struct Case
    {
        const char *name;
        int vertical;
        int x, y, w, h;
        int inX, inY;   // a pixel on the band
        int outX, outY; // a pixel off the band
    };
    // Border style 1 is one pixel wide: the inner rectangle of (10, 10,
    // 30, 30) is (11, 11, 28, 28) and the band's 10 pixels start at
    // 11 + (28 - 10) / 2 = 20. An inner width of 6 puts the upright band
    // 2 pixels left of the inner rectangle, over the look's own left
    // column.
    const Case cases[] = {
        {"across", 0, 10, 10, 30, 30, 25, 25, 25, 14},
        {"upright", 1, 10, 10, 30, 30, 25, 25, 14, 25},
        {"upright, narrow", 1, 50, 10, 8, 30, 50, 25, 60, 25},
        {"across, off the band", 0, 10, 10, 30, 30, 25, 25, 25, 18},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Band look(c.vertical);
        look.setBackground(grey(1));
        look.setBorderStyle(UI_BORDER_LINE);
        look.setFlag(UI_LOOK_BACKGROUND | UI_LOOK_BORDERS, 1);
        look.state.setBits(0x1);
        look.render(theRender, c.x, c.y, c.w, c.h, nullptr);
        EXPECT_GT(red(c.inX, c.inY), 200) << "the band's fill";


        EXPECT_LT(red(c.outX, c.outY), 200) << "the band colour around";
    }
}

// The tick box lies at the margin inside the look, as tall as the inner
// rectangle less both margins; an "on" look draws the check mark in the
// box's outline colour, a disabled one dims the outline towards the
// background.
TEST_F(UI_LookDrawTest, TickBoxSitsAtTheMarginAndShowsTheMark)
{
    struct Case
    {
        const char *name;
        uint32_t state;
        int outline; // red of the outline and the mark
        int mark;    // red inside the box where the mark's stem lies
    };
    // Foreground 0.2, background 0.5, box 0.9: dimmed by 70 % towards the
    // background the outline is 0.2 + 0.7 * 0.3 = 0.41.
    const Case cases[] = {
        {"off", 0x1, 51, 230},
        {"on", 0x5, 51, 51},
        {"disabled, on", 0x4, 105, 105},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_CheckText look("", grey(0.5f), grey(0.9f), UI_BORDER_NONE);
        look.setForeground(grey(0.2f));
        look.setPixelMargins(4, 3);
        look.setFlag(UI_LOOK_BACKGROUND, 1);
        look.state.setBits(c.state);
        // Inner rectangle (10, 10, 60, 20); box side 20 - 2 * 3 = 14 from
        // (13, 13) to (26, 26).
        look.render(theRender, 10, 10, 60, 20, nullptr);
        EXPECT_NEAR(red(11, 11), 128, 2) << "the background";
        EXPECT_NEAR(red(60, 20), 128, 2) << "the background beside the box";
        EXPECT_NEAR(red(20, 24), 230, 2) << "the box's fill";
        EXPECT_NEAR(red(13, 20), c.outline, 2) << "the box's left side";
        EXPECT_NEAR(red(26, 20), c.outline, 2) << "the box's right side";
        EXPECT_NEAR(red(20, 13), c.outline, 2) << "the box's bottom";
        EXPECT_NEAR(red(12, 20), 128, 2) << "left of the box";
        // The mark's lowest point lies at (0.35, 0) of the box; its stem
        // at a fifth of the box's height runs from 0.3 to 0.43.
        EXPECT_NEAR(red(18, 16), c.mark, 2) << "the mark";
    }
}

// The radio button: a disc of radius h' / 2 - mv at the margin, outlined
// in the text colour, the mark inside it while on; the text colour is the
// foreground (0.9 against the fill's 0.5 or, on, 0.5 + 0.2 * 0.4 = 0.58),
// and the look's state is left as it was.
TEST_F(UI_LookDrawTest, RadioButtonSitsAtTheMarginAndShowsTheMark)
{
    struct Case
    {
        const char *name;
        uint32_t state;
        int disc; // red of the disc away from the mark
        int mark; // red where the mark's stem lies
    };
    const Case cases[] = {
        {"off", 0x1, 128, 128},
        {"on", 0x5, 148, 230},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_RadioText look("", grey(0.5f), UI_BORDER_NONE);
        look.setForeground(grey(0.9f));
        look.setPixelMargins(4, 3);
        look.state.setBits(c.state | 0x100);
        // Radius 20 / 2 - 3 = 7 about (10 + 3 + 7, 10 + 3 + 7) = (20, 20);
        // the mark of side 14 from (10 + 2 * 3, 13) = (16, 13), its stem at
        // a fifth of its height from 0.3 to 0.43 of its width.
        look.render(theRender, 10, 10, 60, 20, nullptr);
        EXPECT_EQ(look.state.bits(), c.state | 0x100);
        EXPECT_NEAR(red(11, 11), 128, 2) << "the rectangle";
        EXPECT_NEAR(red(50, 20), 128, 2) << "the rectangle beside the button";
        EXPECT_NEAR(red(20, 23), c.disc, 2) << "the disc";
        EXPECT_NEAR(red(21, 16), c.mark, 2) << "the mark";
        auto litBetween = [&](int x0, int x1) {
            int lit = 0;
            for (int x = x0; x <= x1; x++)
                lit += red(x, 20) > 200;
            return lit;
        };
        EXPECT_GT(litBetween(12, 14), 0) << "the outline's left";
        EXPECT_GT(litBetween(26, 28), 0) << "the outline's right";
        if (c.state == 0x1)
        {
            EXPECT_EQ(litBetween(15, 25), 0) << "inside the outline on its row";
        }
        EXPECT_EQ(litBetween(30, 60), 0) << "past the outline";
    }
}

// The folder tab: drawn without its border and with the on bit clear for
// the fill, a one-pixel frame one pixel in from the left in the line
// colour, or the foreground colour while on; its state and options come
// back as they were.
TEST_F(UI_LookDrawTest, FolderTabFrameFollowsTheOnBit)
{
    const UT_Color line = UI_Looks::getColor(UI_LINE_COLOR);
    const UT_Color fore = UI_Looks::getColor(UI_FOREGROUND_COLOR);
    auto redOf = [](const UT_Color &c) {
        float r, g, b;
        c.getRGB(&r, &g, &b);
        return int(std::lround(255 * r));
    };
    // Both differ from the fill (grey 0.75) in every environment the
    // tests run in; the two may be alike there.
    ASSERT_GT(std::abs(redOf(line) - 191), 20);
    ASSERT_GT(std::abs(redOf(fore) - 191), 20);
    for (uint32_t state : {0x1u, 0x5u})
    {
        SCOPED_TRACE(state);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_FolderText look("", grey(0.75f));
        const int options = look.getOptions();
        look.state.setBits(state);
        look.render(theRender, 10, 10, 60, 20, nullptr);
        EXPECT_EQ(look.state.bits(), state);
        EXPECT_EQ(look.getOptions(), options);
        // The fill covers the whole rectangle (no border inset), in the
        // background: the on bit is clear while it is chosen.
        EXPECT_NEAR(red(40, 20), 191, 2) << "the fill";
        const int want = redOf(state == 0x5u ? fore : line);
        int hits = 0;
        for (int x : {10, 11, 12})
            hits += std::abs(red(x, 20) - want) <= 2;
        EXPECT_GT(hits, 0) << "the frame's left side";
        hits = 0;
        for (int y : {9, 10, 11})
            hits += std::abs(red(40, y) - want) <= 2;
        EXPECT_GT(hits, 0) << "the frame's bottom";
    }
}

// The floater draws only while on, and then outside its gadget: a leader
// from the gadget's lower-right corner 5 pixels past the text's width (no
// font here: width 0).
TEST_F(UI_LookDrawTest, FloaterTextDrawsOnlyWhileOn)
{
    for (uint32_t state : {0x1u, 0x5u})
    {
        SCOPED_TRACE(state);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_FloaterText look("");
        look.setForeground(grey(1.0f));
        look.state.setBits(state);
        look.render(theRender, 10, 40, 30, 20, nullptr);
        int litInside = 0, litLeader = 0;
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < 100; x++)
            {
                if (red(x, y) < 128)
                    continue;
                const bool leader = x >= 39 && x <= 46 && (y == 39 || y == 40);
                (leader ? litLeader : litInside)++;
            }
        EXPECT_EQ(litInside, 0) << "nothing but the leader";
        EXPECT_EQ(litLeader > 0, state == 0x5u) << "the leader while on";
    }
}

// The input look's under-bar: a flat bracket inside the bottom of its
// rectangle, 2 pixels high, 3 when on with a second bracket inside it.
TEST_F(UI_LookDrawTest, InputLookBracketLiesInsideItsBottomEdge)
{
    struct Case
    {
        const char *name;
        uint32_t state;
        std::vector<std::pair<int, int>> lit, dark;
    };
    // The look at (10, 10), 20 by 10: columns 10 to 29, rows 10 to 19.
    const Case cases[] = {
        {"off",
         0x1,
         {{11, 10}, {11, 11}, {20, 10}, {29, 10}, {29, 11}},
         {{10, 10}, {11, 9}, {20, 9}, {11, 12}, {29, 12}, {30, 10}, {20, 11}}},
        {"on",
         0x5,
         {{11, 10}, {11, 12}, {20, 10}, {29, 12}, {12, 11}, {12, 12},
          {20, 11}, {28, 11}, {28, 12}},
         {{10, 10}, {20, 9}, {11, 13}, {29, 13}, {30, 10}, {13, 12},
          {20, 12}, {27, 12}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_InputLook look(grey(0.5f), grey(1.0f));
        look.setFlag(0xffff, 0);
        look.setFlag(UI_LOOK_BORDERS, 1);
        look.state.setBits(c.state);
        look.render(theRender, 10, 10, 20, 10, nullptr);
        for (const auto &p : c.lit)
            EXPECT_EQ(red(p.first, p.second), 255)
                << p.first << "," << p.second;
        for (const auto &p : c.dark)
            EXPECT_EQ(red(p.first, p.second), 0)
                << p.first << "," << p.second;
    }
}

// A paste box that reaches past the gadget is cut at the gadget's edge,
// not squeezed into it: its diagonals keep their own slope. Box (0.5, 0,
// 1, 1) of a 60 x 40 gadget at (10, 10): corners (40, 10) and (100, 50),
// diagonals y = 10 + (x - 40) * 2 / 3 and y = 50 - (x - 40) * 2 / 3.
// Squeezed to (40, 10) .. (69, 49) they would run at 39 / 29 instead.
TEST_F(UI_LookDrawTest, PasteBoxPastTheGadgetIsCutNotSqueezed)
{
    testing::internal::CaptureStderr(); // the missing resource file
    UI_Manager manager(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    manager.setOffscreenPixelsPerUnit(10);
    const int ppu = UIpixelsPerUnit(nullptr);
    UI_Cropper crop(nullptr, 60.0f / ppu, 40.0f / ppu);
    crop.paster = 1;
    crop.setNormalized(0.5f, 0, 1, 1);
    crop.doOpen();
    crop.draw(theRender, 10, 10);
    auto green = [](int x, int y) {
        std::vector<unsigned char> p = pixel(x, y);
        return p[0] < 64 && p[1] > 192;
    };
    int onTrue = 0, onSqueezed = 0;
    for (int x = 42; x <= 68; x++)
        for (int y = 11; y <= 48; y++)
        {
            if (!green(x, y))
                continue;
            const double t1 = 10 + (x - 40) * 2.0 / 3, t2 = 50 - (x - 40) * 2.0 / 3;
            const double s1 = 10 + (x - 40) * 39.0 / 29, s2 = 49 - (x - 40) * 39.0 / 29;
            const bool nearTrue = std::abs(y - t1) <= 1.5 || std::abs(y - t2) <= 1.5;
            if (nearTrue)
                onTrue++;
            else if (std::abs(y - s1) <= 1.5 || std::abs(y - s2) <= 1.5)
                onSqueezed++;
        }
    EXPECT_GT(onTrue, 10);
    EXPECT_EQ(onSqueezed, 0);
    // Nothing beyond the gadget's right edge.
    for (int y = 10; y < 50; y++)
        EXPECT_FALSE(green(72, y)) << y;
    crop.doClose();
    UIresetFeelState();
}

// A label's box: the inner rectangle is filled with the fill colour at
// amount 0.3 only with "background", and a disabled label of border style
// 5 takes that colour as if enabled. With the pointer inside, "locate_bg"
// set and not armed, the enabled fill is the background hover-brightened:
// grey 0.5 gives v 0.69 (red 176); a disabled look fills with the plain
// background (128). Values worked by hand from the colour rules.
TEST_F(UI_LookDrawTest, LabelFillFollowsBackgroundFlagAndEnabledState)
{
    struct Case
    {
        const char *name;
        int style;
        uint32_t state;
        int background;
        int centre; // red at the middle of the inner box
    };
    const Case cases[] = {
        {"enabled, pointer inside", UI_BORDER_LINE, 0x101, 1, 176},
        {"disabled, pointer inside", UI_BORDER_LINE, 0x100, 1, 128},
        {"disabled style 5 takes the enabled colour", UI_BORDER_HIGHLIGHT,
         0x100, 1, 176},
        {"no background: neither box nor border", UI_BORDER_LINE, 0x1, 0, 0},
    };
    testing::internal::CaptureStderr(); // the missing resource file
    UI_Manager manager(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Label label("", 0);
        label.setBackground(grey(0.5f));
        label.setForeground(grey(1));
        label.setFlag(0xffff, 0);
        label.setFlag(UI_LOOK_LOCATE_BG | UI_LOOK_BORDERS, 1);
        label.setFlag(UI_LOOK_BACKGROUND, c.background);
        label.setBorderStyle(c.style);
        label.state.setBits(c.state);
        label.render(theRender, 10, 10, 30, 20, nullptr);
        EXPECT_NEAR(red(25, 20), c.centre, 2);
        EXPECT_EQ(label.state.bits(), c.state) << "the state is restored";
        EXPECT_EQ(red(9, 20), 0) << "nothing outside";
        if (!c.background)
        {
            for (int x : {10, 25, 39})
                for (int y : {10, 29})
                    EXPECT_EQ(red(x, y), 0) << x << "," << y;
        }
    }
}

// The edges of the border styles, on (20, 20, 30, 30) with only "borders"
// set (so the text colour is the foreground itself), a grey 0.5
// background and a grey 0.9 foreground. Expected reds worked by hand from
// the border table: the midpoints of the bottom (35, 20), right (49, 35),
// top (35, 49) and left (20, 35) edges and of the inner rings.
TEST_F(UI_LookDrawTest, BorderStylesColourTheirEdges)
{
    struct Probe
    {
        int x, y, red;
    };
    struct Case
    {
        const char *name;
        int style;
        uint32_t state;
        int options;
        std::vector<Probe> probes;
    };
    const int B = UI_LOOK_BORDERS;
    const Case cases[] = {
        // Line: the text colour, which is the foreground (0.9).
        {"line", 1, 0x1, B, {{35, 20, 230}, {49, 35, 230}, {35, 49, 230}, {20, 35, 230}}},
        // Bevel: bottom and right dark 0.1, top and left light 0.9;
        // pressed swaps them; disabled both 0.5.
        {"bevel", 3, 0x1, B, {{35, 20, 26}, {49, 35, 26}, {35, 49, 230}, {20, 35, 230}}},
        {"bevel pressed", 3, 0x5, B, {{35, 20, 230}, {49, 35, 230}, {35, 49, 26}, {20, 35, 26}}},
        {"bevel disabled", 3, 0x0, B, {{35, 20, 128}, {49, 35, 128}, {35, 49, 128}, {20, 35, 128}}},
        // Line2 pressed: the first frame (20,21)-(48,49) in g = 1, then the
        // second (21,20)-(49,48) in d = 0 over it.
        {"line2 pressed", 2, 0x5, B,
         {{35, 49, 255}, {20, 35, 255}, {35, 21, 255}, {48, 35, 255}, {35, 20, 0}, {49, 35, 0}}},
        {"line2 disabled", 2, 0x0, B, {{35, 49, 128}, {20, 35, 128}, {35, 20, 128}, {49, 35, 128}}},
        // Groove: outer bottom and right white, outer top and left 0.6;
        // inner (22..47) left and top white, bottom and right 0.6; the
        // frame (21,21)-(48,48) in the text colour.
        {"groove", 6, 0x1, B,
         {{35, 20, 255}, {49, 35, 255}, {35, 49, 153}, {20, 35, 153}, {22, 35, 255},
          {35, 47, 255}, {35, 22, 153}, {47, 35, 153}, {35, 21, 230}, {48, 35, 230}}},
        // Indent: bottom light 0.8, the rest dark 0.2; frame inside.
        {"indent", 7, 0x1, B,
         {{35, 20, 204}, {49, 35, 51}, {35, 49, 51}, {20, 35, 51}, {35, 21, 230}, {21, 35, 230}}},
        {"indent disabled", 7, 0x0, B, {{35, 20, 128}, {35, 49, 128}}},
        // White underline: the bottom only.
        {"white underline", 10, 0x1, B, {{35, 20, 255}, {35, 49, 0}}},
        {"white underline disabled", 10, 0x0, B, {{35, 20, 128}}},
        // Frame in the fill colour: the background while not pressed, the
        // line when pressed.
        {"fill frame", 12, 0x1, B, {{35, 20, 128}, {20, 35, 128}}},
        {"fill frame pressed", 12, 0x5, B, {{35, 20, 230}, {20, 35, 230}}},
        // Highlight, not pressed: the fill colour as if enabled; with the
        // pointer inside and "locate_bg" that is 0.5 brightened to 0.69.
        {"highlight disabled under the pointer", 5, 0x100, B | UI_LOOK_LOCATE_BG,
         {{35, 20, 176}, {49, 35, 176}}},
        // Shadow lines: bottom 0.85, top 0.15.
        {"shadow lines", 14, 0x1, B, {{35, 20, 217}, {35, 49, 38}, {20, 35, 0}}},
        // Horizontal groove: y' = 20 + 30 / 2 - 1 = 34, h' = 3.
        {"hgroove", 16, 0x1, B, {{35, 34, 204}, {35, 36, 51}, {35, 35, 230}, {35, 20, 0}}},
        // Vertical groove: x' = 34, w' = 3.
        {"vgroove", 17, 0x1, B, {{35, 20, 204}, {36, 35, 51}, {34, 35, 51}, {35, 35, 230}}},
        // Styles 0 and 15 draw nothing.
        {"none", 0, 0x1, B, {{35, 20, 0}, {20, 35, 0}}},
        {"invisible", 15, 0x1, B, {{35, 20, 0}, {20, 35, 0}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Rectangle look(grey(0.5f), grey(0.9f));
        look.setFlag(0xffff, 0);
        look.setFlag(c.options, 1);
        look.state.setBits(c.state);
        look.drawBorder(c.style, theRender, 20, 20, 30, 30);
        for (const Probe &p : c.probes)
            EXPECT_NEAR(red(p.x, p.y), p.red, 2) << p.x << "," << p.y;
    }

    // Light line: the foreground becomes grey 0.4 for good, and the line
    // is drawn in it.
    glClear(GL_COLOR_BUFFER_BIT);
    UI_Rectangle look(grey(0.5f), grey(0.9f));
    look.setFlag(0xffff, 0);
    look.setFlag(B, 1);
    look.state.setBits(0x1);
    look.drawBorder(13, theRender, 20, 20, 30, 30);
    EXPECT_NEAR(red(35, 20), 102, 2);
    EXPECT_NEAR(red(20, 35), 102, 2);
    float r, g, b;
    look.getForeground().getRGB(&r, &g, &b);
    EXPECT_NEAR(r, 0.4f, 1e-6f);
}

// The line of styles 1, 8 and 11 with "border_hilights": the yellow
// pressed highlight over a background, the text colour without one, the
// standard foreground colour while enabled and not pressed, grey 0.5 when
// disabled. And a rectangle under the pointer with "locate_bg" draws the
// bevel (dark 0.1 bottom and right, light 0.9 top and left) over its line.
TEST_F(UI_LookDrawTest, LineColoursAndTheBevelUnderThePointer)
{
    float fr, fg, fb;
    UI_Looks::getColor(UI_FOREGROUND_COLOR).getRGB(&fr, &fg, &fb);
    const int standard[3] = {int(lroundf(fr * 255)), int(lroundf(fg * 255)),
                             int(lroundf(fb * 255))};
    struct Case
    {
        const char *name;
        uint32_t state;
        int options;
        int rgb[3];
    };
    const int H = UI_LOOK_BORDERS | UI_LOOK_BORDER_HILIGHTS;
    const Case cases[] = {
        {"pressed over a background", 0x5, H | UI_LOOK_BACKGROUND, {255, 255, 0}},
        {"pressed without a background", 0x5, H, {230, 230, 230}},
        {"enabled", 0x1, H | UI_LOOK_BACKGROUND,
         {standard[0], standard[1], standard[2]}},
        {"disabled", 0x0, H | UI_LOOK_BACKGROUND, {128, 128, 128}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int style : {UI_BORDER_LINE, UI_BORDER_UNDERLINE})
        {
            SCOPED_TRACE(style);
            glClear(GL_COLOR_BUFFER_BIT);
            UI_Look look(grey(0.5f), grey(0.9f));
            look.setFlag(0xffff, 0);
            look.setFlag(c.options, 1);
            look.state.setBits(c.state);
            look.drawBorder(style, theRender, 20, 20, 30, 30);
            const std::vector<unsigned char> p = pixel(35, 20);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(p[size_t(k)], c.rgb[k], 2) << k;
        }
    }

    const struct
    {
        uint32_t state;
        int bottom, right, top, left;
    } hover[] = {{0x1, 230, 230, 230, 230}, {0x101, 26, 26, 230, 230}};
    for (const auto &h : hover)
    {
        SCOPED_TRACE(h.state);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Rectangle look(grey(0.5f), grey(0.9f));
        look.setFlag(UI_LOOK_LOCATE_BG, 1);
        look.setBorderStyle(UI_BORDER_LINE);
        look.state.setBits(h.state);
        look.render(theRender, 20, 20, 30, 30, nullptr);
        EXPECT_NEAR(red(35, 20), h.bottom, 2);
        EXPECT_NEAR(red(49, 35), h.right, 2);
        EXPECT_NEAR(red(35, 49), h.top, 2);
        EXPECT_NEAR(red(20, 35), h.left, 2);
    }
}
