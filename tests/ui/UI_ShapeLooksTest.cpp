#include "tests/render/RE_TestContext.h"
#include "sys/SYS_Session.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Icon.h"
#include "ui/UI_Looks.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Value.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// The sample tables below are printed by tests/ui/data/look_pixels.py, a
// model of the looks' rectangles and shapes written from their rules.

namespace {

class UI_ShapeLooksTest : public kvtest::RenderContextTest
{
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        glDisable(GL_SCISSOR_TEST);
    }
    static bool lit(int x, int y)
    {
        std::vector<unsigned char> p = pixel(x, y);
        return p[0] + p[1] + p[2] > 0;
    }
    // The hue (degrees) of the pixel, as Python's colorsys.rgb_to_hsv
    // computes it.
    static float hueAt(int x, int y)
    {
        std::vector<unsigned char> p = pixel(x, y);
        float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
        float mx = std::max({r, g, b}), mn = std::min({r, g, b});
        if (mx == mn)
            return -1;
        float rc = (mx - r) / (mx - mn), gc = (mx - g) / (mx - mn),
              bc = (mx - b) / (mx - mn);
        float h = r == mx ? bc - gc : g == mx ? 2.0f + rc - bc : 4.0f + gc - rc;
        h = std::fmod(h / 6.0f, 1.0f);
        if (h < 0)
            h += 1;
        return h * 360.0f;
    }
};

} // namespace

TEST_F(UI_ShapeLooksTest, IconSquareFillsTheInnerRectangleExactly)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/ui/data/icon_files.py' '" +
                                 dir.path() + "'"),
              0);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(SYSchangeDir(dir.file("square").c_str()), 0);
    UI_Icon::resetLibrary();
    UI_Icon look("sq", 0);
    look.setFlag(0xffff, 0);
    look.state.setBits(0x1);
    look.render(theRender, 10, 20, 30, 25, nullptr);
    EXPECT_EQ(SYSchangeDir(old), 0);
    UI_Icon::resetLibrary();
    ASSERT_NE(look.getOffIcon(), nullptr);
    const struct
    {
        int x, y;
        bool in;
    } samples[] = {{10, 20, true}, {39, 44, true}, {25, 30, true},
                   {9, 30, false}, {40, 30, false}, {25, 19, false},
                   {25, 45, false}};
    for (const auto &s : samples)
    {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        EXPECT_EQ(lit(s.x, s.y), s.in);
        if (s.in)
        {
            EXPECT_EQ(pixel(s.x, s.y)[1], 255);
        }
    }
}

TEST_F(UI_ShapeLooksTest, BevelArrowAtMinus90PointsDown)
{
    // The arrow colours are greys: a blue ground tells them apart.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    auto drawn = [](int x, int y) { return pixel(x, y)[2] != 255; };
    UI_BevelArrow arrow(UT_Color(UT_Color::RGB, 0, 0, 0),
                        UT_Color(UT_Color::RGB, 1, 1, 1), -90, 1.5f);
    arrow.setFlag(0xffff, 0);
    arrow.state.setBits(0x1);
    arrow.render(theRender, 30, 30, 41, 41, nullptr);
    EXPECT_FLOAT_EQ(arrow.fraction, 1.0f); // clamped and kept
    const struct
    {
        int x, y;
        bool in;
    } samples[] = {{50, 35, true},  {50, 65, true},  {35, 66, true},
                   {35, 35, false}, {65, 35, false}, {50, 75, false}};
    for (const auto &s : samples)
    {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        EXPECT_EQ(drawn(s.x, s.y), s.in);
    }
    // A fraction of 0 draws no arrow.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    arrow.fraction = 0;
    arrow.render(theRender, 30, 30, 41, 41, nullptr);
    EXPECT_FALSE(drawn(50, 50));
}

TEST_F(UI_ShapeLooksTest, AngleDialSectors)
{
    const struct
    {
        float a;
        int deg, radius;
        bool filled;
    } samples[] = {{-90, -45, 10, true}, {-90, 45, 10, false},
                   {450, 45, 20, true},  {450, 135, 20, false},
                   {450, 135, 10, true}, {800, 60, 20, true},
                   {800, 85, 20, false}, {0, 45, 10, false}};
    UI_Value value;
    for (const auto &s : samples)
    {
        SCOPED_TRACE(testing::Message() << s.a << " at " << s.deg << " r "
                                        << s.radius);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Angle dial(UT_Color(UT_Color::RGB, 0.5f, 0.5f, 0.5f));
        dial.setBorderStyle(0);
        dial.setFlag(0xffff, 0);
        dial.state.setBits(0x1);
        value.setValue(s.a);
        dial.setValue(&value);
        dial.render(theRender, 20, 20, 61, 61, nullptr);
        const double t = s.deg * M_PI / 180.0;
        const int px = int(std::floor(50 + s.radius * std::cos(t)));
        const int py = int(std::floor(50 + s.radius * std::sin(t)));
        EXPECT_EQ(lit(px, py), s.filled);
    }
    const struct
    {
        float in, out;
    } shown[] = {{0, 0}, {360, 360}, {450, 450}, {800, 440}, {-90, -90},
                 {-800, -440}, {719, 719}, {720, 360}};
    for (const auto &s : shown)
        EXPECT_FLOAT_EQ(UI_Angle::shownAngle(s.in), s.out) << s.in;
}

// The dial's centre is the middle pixel of the inner rectangle, column and
// row (61 - 1) / 2 = 30 of a 61-pixel dial at (20, 20): the zero line runs
// along row 50 from column 50 for the radius of 30 pixels, and the pointer
// of a quarter turn up column 50. (A disabled dial draws its lines in 50 %
// grey, which shows on the cleared black.) The dial's integer coordinates
// name pixel centres; GL's name pixel corners, so the drawing is moved by
// half a pixel: a line along a pixel edge would be left to the
// rasteriser's tie rule and drawn a row below and a column left.
TEST_F(UI_ShapeLooksTest, AngleDialCentresOnItsMiddlePixel)
{
    UI_Value value;
    for (float a : {0.0f, 90.0f})
    {
        SCOPED_TRACE(a);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Angle dial(UT_Color(UT_Color::RGB, 0.5f, 0.5f, 0.5f));
        dial.setBorderStyle(0);
        dial.setFlag(0xffff, 0);
        dial.state.setBits(0);
        value.setValue(a);
        dial.setValue(&value);
        dial.render(theRender, 20, 20, 61, 61, nullptr);
        for (int along : {22, 26, 29})
        {
            SCOPED_TRACE(along);
            // Past the sector's radius of 18: only the zero line and the
            // pointer are there.
            EXPECT_TRUE(lit(50 + along, 50));
            EXPECT_FALSE(lit(50 + along, 49));
            EXPECT_FALSE(lit(50 + along, 51));
            EXPECT_EQ(lit(50, 50 + along), a == 90.0f);
            EXPECT_FALSE(lit(49, 50 + along));
            EXPECT_FALSE(lit(51, 50 + along));
        }
    }
}

// Departure: the colour clamp wraps a hue of 360 to 0, which would make
// the factory's hue ramp (hue 0 to hue 360, "the hue circle unrolled") one
// solid red; a ramp end of exactly 360 keeps its hue.
TEST_F(UI_ShapeLooksTest, HsvRampStepsThroughTheWholeHueCircle)
{
    UI_RampRect ramp(UT_Color(UT_Color::HSV, 0, 1, 1),
                     UT_Color(UT_Color::HSV, 360, 1, 1), 0);
    ramp.state.setBits(0x1);
    EXPECT_EQ(ramp.isStepped(theRender), 1);
    ramp.render(theRender, 5, 5, 90, 20, nullptr);
    // colorsys.hsv_to_rgb of hue 360 k / 90 for line k.
    const struct
    {
        int x, r, g, b;
    } samples[] = {{5, 255, 0, 0},    {20, 255, 255, 0}, {35, 0, 255, 0},
                   {50, 0, 255, 255}, {65, 0, 0, 255},   {80, 255, 0, 255}};
    for (const auto &s : samples)
    {
        SCOPED_TRACE(s.x);
        std::vector<unsigned char> p = pixel(s.x, 15);
        EXPECT_NEAR(p[0], s.r, 3);
        EXPECT_NEAR(p[1], s.g, 3);
        EXPECT_NEAR(p[2], s.b, 3);
    }
}

TEST_F(UI_ShapeLooksTest, HueWheelHueEqualsTheAngle)
{
    UI_HueCircle wheel;
    wheel.setBorderStyle(0);
    wheel.setFlag(0xffff, 0);
    wheel.state.setBits(0x1);
    wheel.render(theRender, 0, 0, 100, 100, nullptr);
    const struct
    {
        int deg, x, y;
    } samples[] = {{0, 90, 50}, {45, 78, 78}, {90, 50, 90}, {180, 10, 50},
                   {270, 49, 10}};
    for (const auto &s : samples)
    {
        SCOPED_TRACE(s.deg);
        float h = hueAt(s.x, s.y);
        ASSERT_GE(h, 0);
        float d = std::fabs(h - float(s.deg));
        d = std::min(d, 360 - d);
        EXPECT_LT(d, 7.0f) << h;
    }
}
