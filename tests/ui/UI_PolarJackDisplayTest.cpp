// The polar jack drawn on the project's X server: its dot shows the
// direction where the jack's projection puts it, yellow, or red while the
// jack is pressed.
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_PolarJack.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

namespace {

class UI_PolarJackDisplayTest : public UI_DisplayFixture
{
};

} // namespace

TEST_F(UI_PolarJackDisplayTest, DotShowsTheDirectionYellowOrRedWhilePressed)
{
    // A 140 x 140 pixel window with a 100 x 100 jack 20 pixels in from
    // its left and bottom edges (so 20 pixels below the top).
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("polar jack"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(140 / ppu, 140 / ppu);
    UI_PolarJack jack(nullptr, 100 / ppu, 100 / ppu, nullptr);
    jack.setPosition(20 / ppu, 20 / ppu);
    win->appendChild(&jack);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    ASSERT_EQ(jack.getWidth(), 100);
    ASSERT_EQ(jack.getHeight(), 100);

    // The dot at d is seen through the frustum (-1, 1, -1, 1, 2.5, 4.5)
    // after a move of 3.5 away: x_ndc = 2.5 d.x / (3.5 - d.z), likewise y.
    // Worked by hand for the 100-pixel jack whose centre is pixel 69.5:
    //   d = (1, 0, 0):  x_ndc = 0.714, column 20 + 85.7 = 105.7, row 69.5
    //   d = (0, 0, 1):  the centre, column and row 69.5
    //   d = (0, 1, 0):  y_ndc = 0.714, row from the top 20 + 14.3 = 34.3
    // The dot's radius is 0.07 (2.5 to 3.5 pixels).
    struct Case
    {
        const char *what;
        float azimuth, elevation;
        int pressed;
        int column, row;
        unsigned char r, g, b;
    };
    const Case cases[] = {
        {"east, yellow", 0, 0, 0, 106, 70, 255, 255, 0},
        {"towards the eye", 90, 0, 0, 70, 70, 255, 255, 0},
        {"up", 0, 90, 0, 70, 34, 255, 255, 0},
        {"east, red while pressed", 0, 0, 1, 106, 70, 255, 0, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        jack.flags().set(UI_FEEL_ARMED, c.pressed);
        jack.setPolar(1, c.azimuth, c.elevation, nullptr);
        pump(50);
        win->redrawNow();
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(SYSgrabWindowImage(d, win->getNativeWindow(), 140, 140, rgb));
        auto at = [&](int x, int y, int k) {
            return int(rgb[(size_t(y) * 140 + size_t(x)) * 3 + size_t(k)]);
        };
        // The dot's middle and a pixel beside it.
        for (int dx : {0, -1})
        {
            EXPECT_NEAR(at(c.column + dx, c.row, 0), c.r, 8) << dx;
            EXPECT_NEAR(at(c.column + dx, c.row, 1), c.g, 8) << dx;
            EXPECT_NEAR(at(c.column + dx, c.row, 2), c.b, 8) << dx;
        }
        // 12 pixels up and right of it, off every line and circle, the
        // dot's colour is not seen.
        const int off = std::abs(at(c.column + 12, c.row - 12, 0) - c.r) +
                        std::abs(at(c.column + 12, c.row - 12, 1) - c.g) +
                        std::abs(at(c.column + 12, c.row - 12, 2) - c.b);
        EXPECT_GT(off, 60);
    }
    jack.flags().set(UI_FEEL_ARMED, 0);
    win->removeChild(&jack);
    win->doClose();
}
