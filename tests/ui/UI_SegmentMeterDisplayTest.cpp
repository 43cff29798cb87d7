// The segmented level meter on the project's Xvfb: bar values from levels,
// segment brightnesses, and the picture read back from the screen against
// the meter's geometry worked out here from the unit-square layout
// (rails, separators, green and red segments, the left bar below the
// right one).
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_SegmentMeter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(UI_SegmentMeterTest, BarValuesAndBrightness)
{
    const struct {
        float level, want;
    } levels[] = {{1.0f, 5.0f / 8}, {0.5f, 4.0f / 8}, {2.0f, 6.0f / 8}, {0.001f, 0.0f},
                  {0.0f, 0.0f},     {0.03125f, 0.0f}, {8.0f, 1.0f}};
    for (const auto &l : levels) {
        SCOPED_TRACE(l.level);
        EXPECT_FLOAT_EQ(UI_SegmentMeter::barValue(l.level), l.want);
    }
    // 0.5 + half a segment: four full, the fifth at 0.5 x 0.7 + 0.3, the
    // rest dim; exactly on a boundary the next segment is dim (0.2).
    const float half = 0.5f + 0.5f / 8;
    const float want[8] = {1, 1, 1, 1, 0.65f, 0.2f, 0.2f, 0.2f};
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(UI_SegmentMeter::segmentBrightness(half, i), want[i], 1e-5);
        EXPECT_FLOAT_EQ(UI_SegmentMeter::segmentBrightness(0.5f, i), i < 4 ? 1.0f : 0.2f);
        EXPECT_FLOAT_EQ(UI_SegmentMeter::segmentBrightness(1.5f, i), 1.0f);
        EXPECT_FLOAT_EQ(UI_SegmentMeter::segmentBrightness(-1.0f, i), 0.2f);
    }
    UI_SegmentMeter m;
    EXPECT_EQ(m.setLevels(0.5f, 0.25f), 1);
    EXPECT_EQ(m.setLevels(0.500001f, 0.25f), 0);
    EXPECT_EQ(m.setLevels(0.5f, 0.3f), 1);
}

class UI_SegmentMeterDisplayTest : public UI_DisplayFixture
{
};

TEST_F(UI_SegmentMeterDisplayTest, SegmentsOnTheScreen)
{
    // 320 x 80 pixels: a segment is 40 pixels wide, the rails 8 high.
    const int W = 320, H = 80;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("meter"));
    win->setPosition(40 / ppu, 40 / ppu);
    win->setSize(W / ppu, H / ppu);
    UI_SegmentMeter look;
    UI_Feel meter(&look, W / ppu, H / ppu);
    meter.setPosition(0, 0);
    win->appendChild(&meter);
    // Left: three and a quarter segments; right: seven segments (two red).
    const float left = 3.25f / 8, right = 7.0f / 8;
    look.setLevels(left, right);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    meter.redrawNow();
    render->flush(1);
    SYSsyncDisplay(d);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(SYSgrabWindowImage(d, win->getNativeWindow(), W, H, rgb));
    ASSERT_EQ(rgb.size(), size_t(W) * H * 3);
    win->removeChild(&meter);
    // The pixel at unit-square (u, v), v up; rows of the picture go down.
    auto at = [&](float u, float v) {
        const int px = int(u * W), py = H - 1 - int(v * H);
        const unsigned char *p = &rgb[size_t(py * W + px) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> black = {0, 0, 0};
    // Rails and separators.
    for (float u : {0.1f, 0.5f, 0.93f}) {
        SCOPED_TRACE(u);
        EXPECT_EQ(at(u, 0.95f), black);
        EXPECT_EQ(at(u, 0.5f), black);
        EXPECT_EQ(at(u, 0.05f), black);
    }
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at((i + 0.01f) / 8, 0.3f), black);
        EXPECT_EQ(at((i + 0.99f) / 8, 0.7f), black);
    }
    // The bars: segment i's middle, brightness as the layout gives it
    // (full below the value, 0.25 x 0.7 + 0.3 where it ends, 0.2 beyond).
    auto level = [](float value, int i) {
        const int n = int(value * 8);
        const float f = (value - n / 8.0f) * 8;
        const float b = i < n ? 1.0f : (i == n ? (f < 0.001f ? 0.2f : f * 0.7f + 0.3f) : 0.2f);
        return int(std::lround(b * 255));
    };
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const float u = (i + 0.5f) / 8;
        for (const auto &bar : {std::make_pair(left, 0.275f), std::make_pair(right, 0.725f)}) {
            const std::vector<int> p = at(u, bar.second);
            const int b = level(bar.first, i);
            const std::vector<int> want = i < 5 ? std::vector<int>{0, b, 0}
                                                : std::vector<int>{b, 0, 0};
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(p[size_t(c)], want[size_t(c)], 1) << "channel " << c;
        }
    }
}

} // namespace
