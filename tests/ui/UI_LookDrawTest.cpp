#include "tests/render/RE_TestContext.h"
#include "ui/UI_ColorRect.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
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
