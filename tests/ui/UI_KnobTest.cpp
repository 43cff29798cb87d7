#include "tests/render/RE_TestContext.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Knob.h"
#include "ui/UI_Value.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A 1200-pixel-wide screen: a third of it (400 pixels) changes the value
// by the range.
class UI_KnobTest : public UI_GadgetFixture
{
protected:
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        manager->setOffscreenScreen(1200, 900);
    }
    static UI_Event at(int type, int x, int y)
    {
        return pointer(type, x, y, UI_BUTTON_LEFT);
    }
};

} // namespace

TEST_F(UI_KnobTest, DefaultSizes)
{
    const struct
    {
        float w, h, ew, eh;
    } cases[] = {{0, 0, 0.2f, 0.2f}, {0, 0.5f, 0.5f, 0.5f},
                 {0.3f, 0, 0.3f, 0.3f}, {0.3f, 0.4f, 0.3f, 0.4f}};
    for (const auto &c : cases)
    {
        UI_Knob k(0, c.w, c.h);
        k.defaultSize(nullptr);
        EXPECT_FLOAT_EQ(k.getUnitWidth(), c.ew);
        EXPECT_FLOAT_EQ(k.getUnitHeight(), c.eh);
    }
}

TEST_F(UI_KnobTest, DragChangesTheValueByTravel)
{
    const struct
    {
        const char *name;
        std::vector<std::pair<int, int>> drags; // from a press at (600, 450)
        float value;
    } cases[] = {
        {"right a third", {{1000, 450}}, 0.5f + 2},
        {"right W/6 and down W/6", {{800, 250}}, 0.5f},
        {"up a sixth", {{600, 650}}, 1.5f},
        // A step that reaches an edge moves the pointer to the other edge
        // and counts nothing: 590 pixels, the wrap, 10 more.
        {"across the right edge", {{1190, 450}, {1199, 450}, {11, 450}},
         0.5f + 600 * 3.0f / 1200 * 2},
        {"across the left edge", {{10, 450}, {0, 450}, {1188, 450}},
         0.5f - 600 * 3.0f / 1200 * 2},
        {"one step to the edge", {{1199, 450}, {101, 450}},
         0.5f + 100 * 3.0f / 1200 * 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Value v(0.5f);
        UI_Knob k(0, 0.2f, 0.2f);
        k.setValue(&v);
        k.setRange(0, 2);
        UI_Event press = at(UI_BUTTON, 600, 450);
        k.beginPress(&press);
        for (auto d : c.drags)
        {
            UI_Event e = at(UI_MOTION, d.first, d.second);
            k.dragMoved(&e);
        }
        EXPECT_NEAR(v.getFloat(), c.value, 1e-5);
        UI_Event release = at(UI_BUTTON, 5, 5);
        k.loseFocus(&release);
        // The release puts the pointer back at the press: no more change.
        EXPECT_NEAR(v.getFloat(), c.value, 1e-5);
    }
}

// The pointer is moved to the other edge when a drag reaches one, and back
// to the press point at the release; the moves are written top-down, as
// the screen counts (y = 900 - y on the 900-pixel-high screen).
TEST_F(UI_KnobTest, PointerMovesAtTheEdgesAndTheRelease)
{
    UI_WarpRecorder gen;
    manager->addGenerator(&gen);
    UI_Value v(0.5f);
    UI_Knob k(0, 0.2f, 0.2f);
    k.setValue(&v);
    UI_Event press = at(UI_BUTTON, 600, 300);
    k.beginPress(&press);
    const struct
    {
        int x, y;
        int movedX, movedY; // -1: no move
    } steps[] = {{700, 350, -1, -1},
                 {1199, 360, 1, 900 - 360},
                 {0, 370, 1198, 900 - 370},
                 {-5, 380, 1198, 900 - 380}};
    for (const auto &s : steps)
    {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        gen.warps.clear();
        UI_Event e = at(UI_MOTION, s.x, s.y);
        k.dragMoved(&e);
        if (s.movedX < 0)
        {
            EXPECT_TRUE(gen.warps.empty());
            continue;
        }
        ASSERT_EQ(gen.warps.size(), 1u);
        EXPECT_EQ(gen.warps[0].x, s.movedX);
        EXPECT_EQ(gen.warps[0].y, s.movedY);
        EXPECT_EQ(gen.warps[0].screen, 1);
    }
    gen.warps.clear();
    UI_Event release = at(UI_BUTTON, 40, 40);
    k.loseFocus(&release);
    ASSERT_EQ(gen.warps.size(), 1u);
    EXPECT_EQ(gen.warps[0].x, 600);
    EXPECT_EQ(gen.warps[0].y, 900 - 300);
    // A release that is no button event leaves the pointer alone.
    k.beginPress(&press);
    gen.warps.clear();
    UI_Event other = at(UI_MOTION, 40, 40);
    k.loseFocus(&other);
    EXPECT_TRUE(gen.warps.empty());
    manager->removeGenerator(&gen);
}

TEST_F(UI_KnobTest, DialPointerAngles)
{
    UI_KnobLook look(UI_KNOB_DIAL);
    look.setRange(0, 10);
    EXPECT_FLOAT_EQ(look.pointerAngle(0), -135);
    EXPECT_FLOAT_EQ(look.pointerAngle(10), -405); // the lower right
    EXPECT_FLOAT_EQ(look.pointerAngle(5), -270);  // straight up
    look.setRange(3, 3);
    EXPECT_FLOAT_EQ(look.pointerAngle(3), 0);
}

namespace {

class UI_KnobDrawTest : public kvtest::RenderContextTest
{
};

} // namespace

TEST_F(UI_KnobDrawTest, DialPointerIsDrawnAlongItsAngle)
{
    // The pointer lies between 0.35 and 0.63 of 0.7 r from the centre: on
    // a 81-pixel dial at (10, 10) with border 1, r = 39.5 and the pointer's
    // middle is 0.49 x 0.7 x 39.5 = 13.5 pixels out.
    const struct
    {
        float t;
        float deg;
    } cases[] = {{0, -135}, {1, -45}, {0.5f, 90}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.t);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_KnobLook look(UI_KNOB_DIAL);
        look.setFlag(0xffff, 0);
        look.state.setBits(0x1);
        UI_Value v(c.t);
        look.render(theRender, 10, 10, 81, 81, &v);
        const float cx = 50.5f, cy = 50.5f, rad = 13.5f;
        const double a = c.deg * M_PI / 180;
        std::vector<unsigned char> on =
            pixel(int(cx + rad * std::cos(a)), int(cy + rad * std::sin(a)));
        EXPECT_GT(on[0], 200); // pointer yellow
        EXPECT_GT(on[1], 200);
        const double b = a + M_PI;
        std::vector<unsigned char> off =
            pixel(int(cx + rad * std::cos(b)), int(cy + rad * std::sin(b)));
        EXPECT_LT(off[1], 50); // the black centre on the far side
    }
}

TEST_F(UI_KnobDrawTest, WheelBandsStartOnePixelIn)
{
    // A horizontal wheel at (10, 10), 61 by 21 pixels, on a red ground.
    // Its bands start one pixel past the previous edge, the first one pixel
    // in from the wheel's start, as they lie one pixel in from its bottom:
    // the wheel's first column keeps the ground as its bottom row does. At
    // t = 0.95 / 30 the phase is 0.95 of a rib, so the last band ends 0.6
    // pixels from the start and leaves that column to the first band.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    UI_KnobLook look(UI_KNOB_HWHEEL);
    UI_Value v(0.95f / 30);
    look.render(theRender, 10, 10, 61, 21, &v);
    auto ground = [](const std::vector<unsigned char> &p) {
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    };
    int firstRow = -1, firstColumn = -1;
    for (int y = 0; y < 40 && firstRow < 0; y++)
        if (!ground(pixel(40, y)))
            firstRow = y;
    for (int x = 0; x < 40 && firstColumn < 0; x++)
        if (!ground(pixel(x, 20)))
            firstColumn = x;
    ASSERT_GE(firstRow, 0);
    EXPECT_EQ(firstColumn, firstRow);
    glClearColor(0, 0, 0, 1);
}
