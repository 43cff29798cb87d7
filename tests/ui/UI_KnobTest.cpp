#include "tests/render/RE_TestContext.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Knob.h"
#include "ui/UI_Value.h"

#include <algorithm>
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

// Both thumbwheels at t = 0 and t = 0.5: the phase is 0 for both (a whole
// number of ribs), so the bands lie alike, and only the marker differs. At
// t = 0, m = 3 pi / 2 puts a black bar 4 pixels wide at the middle of the
// wheel's length, L (cos m + 1) / 2 = 30 pixels in; at t = 0.5, m = pi / 2
// hides it. Around the middle lies band 8 (theta 96 degrees, grey
// sin^2(90 degrees) = 1, white) from 26.86 to 34.14 pixels in, so without
// the marker the four pixels are white. The upright wheel is the same with
// x and y exchanged: its length runs up.
TEST_F(UI_KnobDrawTest, ThumbwheelMarkerLiesAlongTheWheelsLength)
{
    const struct
    {
        int style;
        float t;
        bool marker;
    } cases[] = {{UI_KNOB_HWHEEL, 0.0f, true},
                 {UI_KNOB_HWHEEL, 0.5f, false},
                 {UI_KNOB_VWHEEL, 0.0f, true},
                 {UI_KNOB_VWHEEL, 0.5f, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " t " << c.t);
        const bool up = c.style == UI_KNOB_VWHEEL;
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_KnobLook look(c.style);
        UI_Value v(c.t);
        // 61 pixels along the wheel and 21 across, at (10, 10).
        look.render(theRender, 10, 10, up ? 21 : 61, up ? 61 : 21, &v);
        // The pixel at along, across from the wheel's corner.
        auto at = [up](int along, int across) {
            return up ? pixel(10 + across, 10 + along)
                      : pixel(10 + along, 10 + across);
        };
        for (int along = 28; along <= 31; along++)
        {
            SCOPED_TRACE(along);
            const std::vector<unsigned char> p = at(along, 10);
            if (c.marker)
                EXPECT_LT(p[0] + p[1] + p[2], 60);
            else
                EXPECT_GT(std::min({p[0], p[1], p[2]}), 200);
        }
        // Past the marker the white band goes on.
        const std::vector<unsigned char> after = at(32, 10);
        EXPECT_GT(std::min({after[0], after[1], after[2]}), 200);
    }
    glClearColor(0, 0, 0, 1);
}

namespace {

// A look that records how it was asked to draw: its rectangle, the value
// passed on, and the GL state at the call (modelview matrix, shading and
// scissor box).
class RecordingLook : public UI_Look
{
public:
    void render(RE_OGLRender *, int x, int y, int w, int h, void *extra) override
    {
        calls++;
        rect[0] = x, rect[1] = y, rect[2] = w, rect[3] = h;
        value = extra;
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        GLint model = 0;
        glGetIntegerv(GL_SHADE_MODEL, &model);
        flat = model == GL_FLAT;
        scissorOn = glIsEnabled(GL_SCISSOR_TEST) != 0;
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
    }
    int calls = 0;
    int rect[4] = {0, 0, 0, 0};
    void *value = nullptr;
    float modelview[16] = {0};
    bool flat = false, scissorOn = false;
    GLint scissor[4] = {0, 0, 0, 0};
};

} // namespace

// Two looks: the base look draws the rectangle with the value; the pointer
// look draws at (-w/2, -h/2) with the rectangle's size, turned about the
// rectangle's centre by the dial's angle modulo 360 degrees, clipped to the
// rectangle with flat shading; the matrix is restored afterwards.
TEST_F(UI_KnobDrawTest, TwoLooksTurnThePointerLookByTheDialAngle)
{
    const struct
    {
        float t;
        double degrees; // -135 - 270 t, modulo 360 (C fmod)
    } cases[] = {{0.25f, -202.5}, {1.0f, -45.0}, {0.0f, -135.0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.t);
        RecordingLook base, turned;
        UI_KnobLook look(UI_KNOB_LOOKS);
        look.setKnobLooks(&base, &turned);
        UI_Value v(c.t);
        glShadeModel(GL_SMOOTH);
        float before[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        look.render(theRender, 20, 30, 40, 24, &v);

        ASSERT_EQ(base.calls, 1);
        EXPECT_EQ(base.rect[0], 20);
        EXPECT_EQ(base.rect[1], 30);
        EXPECT_EQ(base.rect[2], 40);
        EXPECT_EQ(base.rect[3], 24);
        EXPECT_EQ(base.value, &v);

        ASSERT_EQ(turned.calls, 1);
        EXPECT_EQ(turned.rect[0], -20);
        EXPECT_EQ(turned.rect[1], -12);
        EXPECT_EQ(turned.rect[2], 40);
        EXPECT_EQ(turned.rect[3], 24);
        EXPECT_EQ(turned.value, &v);
        EXPECT_TRUE(turned.flat);
        EXPECT_TRUE(turned.scissorOn);
        // The scissor box covers no more than the rectangle.
        EXPECT_GE(turned.scissor[0], 20);
        EXPECT_GE(turned.scissor[1], 30);
        EXPECT_LE(turned.scissor[0] + turned.scissor[2], 60);
        EXPECT_LE(turned.scissor[1] + turned.scissor[3], 54);
        // before x T(centre) x Rz(angle), column-major as GL keeps it.
        const double a = c.degrees * M_PI / 180;
        const double cs = std::cos(a), sn = std::sin(a);
        const double local[16] = {cs, sn, 0, 0, -sn, cs, 0, 0,
                                  0,  0,  1, 0, 40,  42, 0, 1};
        for (int col = 0; col < 4; col++)
            for (int row = 0; row < 4; row++)
            {
                double want = 0;
                for (int k = 0; k < 4; k++)
                    want += before[k * 4 + row] * local[col * 4 + k];
                EXPECT_NEAR(turned.modelview[col * 4 + row], want, 1e-4)
                    << row << "," << col;
            }
        float after[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        for (int i = 0; i < 16; i++)
            EXPECT_FLOAT_EQ(after[i], before[i]) << i;
        theRender->disableScissor();
    }
}
