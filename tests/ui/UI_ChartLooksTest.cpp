#include "math/UT_Ramp.h"
#include "render/RE_OGLFont.h"
#include "tests/ui/UI_LookModelFixture.h"
#include "ui/UI_ChartLooks.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"

#include <GL/gl.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// The pictures are checked by tests/ui/data/look_model.py.

namespace {

const UT_Color theFill(UT_Color::RGB, 0.2f, 0.3f, 0.5f);

class UI_ChartLooksTest : public kvtest::LookModelTest
{
};

std::string joined(const std::vector<int> &v)
{
    std::string s;
    for (size_t i = 0; i < v.size(); i++)
        s += (i ? "," : "") + std::to_string(v[i]);
    return s;
}

} // namespace

TEST_F(UI_ChartLooksTest, HistogramBarsIncludeZero)
{
    const struct
    {
        std::vector<int> values;
        float low, high;
        int x, y;
    } cases[] = {{{3, 5, 2}, 0, 5, 10, 10},
                 {{-4, -1}, -4, 0, 90, 10},
                 {{0, 0, 0}, 0, 1, 170, 10},
                 {{7}, 0, 7, 10, 100},
                 {{3, 0, -2}, -2, 3, 90, 100}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(joined(c.values));
        UI_Value v(c.values.data(), int(c.values.size()));
        UI_Histogram look;
        look.setBackground(theFill);
        look.setValue(&v);
        float lo, hi;
        look.range(&lo, &hi);
        EXPECT_EQ(lo, c.low);
        EXPECT_EQ(hi, c.high);
        look.state.setBits(0x1);
        look.render(theRender, c.x, c.y, 60, 70, nullptr);
        describe() << "histogram x=" << c.x << " y=" << c.y
                   << " w=60 h=70 values=" << joined(c.values)
                   << " fill=" << rgb(theFill) << "\n";
    }
    checkWithModel();
    // Every bar has its outline, a zero bar too: a line along the zero
    // level across its column (for 3, 0, -2 in 60 x 70 at (90, 100) the
    // zero level is 2/5 of the way up, row 128, and the zero bar spans
    // x 110 to 130).
    bool outlined = false;
    for (int row = 127; row <= 129; row++)
    {
        const std::vector<unsigned char> px = pixel(120, row);
        outlined |= std::abs(px[0] - 51) > 2 || std::abs(px[1] - 77) > 2 ||
                    std::abs(px[2] - 128) > 2;
    }
    EXPECT_TRUE(outlined) << "no outline along the zero bar";
}

TEST_F(UI_ChartLooksTest, HistogramRefusesWhatItCannotDraw)
{
    // No value, a non-finite element, more elements than its budget: the
    // range is 0..1 and only the frame is drawn. A NaN or infinite element
    // would make the range itself non-finite and no bar could be placed;
    // an array past the budget would be copied at every redraw.
    UI_Histogram none;
    float lo, hi;
    none.range(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1);

    const float withNaN[] = {1, std::numeric_limits<float>::quiet_NaN(), 2};
    const float withInf[] = {1, std::numeric_limits<float>::infinity()};
    UI_Value a(withNaN, 3), b(withInf, 2);
    for (UI_Value *v : {&a, &b})
    {
        UI_Histogram look;
        look.setBackground(theFill);
        look.setValue(v);
        look.range(&lo, &hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 1);
        look.state.setBits(0x1);
        look.render(theRender, 10, 10, 40, 40, nullptr);
        describe() << "histogram x=10 y=10 w=40 h=40 values= fill="
                   << rgb(theFill) << "\n";
    }
    checkWithModel();

    UI_Value big;
    big.fillValues(1, UI_Histogram::theMaxElements + 1);
    if (big.getCount() == UI_Histogram::theMaxElements + 1)
    {
        UI_Histogram look;
        look.setValue(&big);
        look.range(&lo, &hi);
        EXPECT_EQ(hi, 1);
        look.render(theRender, 0, 0, 50, 50, nullptr);
    }
}

TEST_F(UI_ChartLooksTest, HistogramWiderThanItsColumns)
{
    // 1000 elements over 50 columns: every column shows its highest
    // element, the chart stays inside the look. Kept apart from one bar
    // per element on purpose: bars narrower than a pixel fall between
    // pixel centres and are dropped by the rasteriser, so tall elements
    // would vanish from the chart, and the element count comes from a
    // dialog, so the draws per redraw are bounded by the look's width.
    std::vector<int> values(1000);
    for (size_t i = 0; i < values.size(); i++)
        values[i] = int(i % 20 == 0 ? 10 : 1);
    UI_Value v(values.data(), int(values.size()));
    UI_Histogram look;
    look.setBackground(theFill);
    look.setValue(&v);
    look.state.setBits(0x1);
    look.render(theRender, 30, 30, 50, 40, nullptr);
    for (int x = 30; x < 80; x++)
    {
        SCOPED_TRACE(x);
        EXPECT_NE(pixel(x, 66), pixel(x, 75)); // bar top vs. above it
        EXPECT_EQ(pixel(x, 72)[2], 0);         // above the look: untouched
    }
    EXPECT_EQ(pixel(29, 40)[2], 0);
    EXPECT_EQ(pixel(80, 40)[2], 0);
}

TEST_F(UI_ChartLooksTest, AxisLabelsAndTicks)
{
    const struct
    {
        float low, high;
        short ticks, decimals;
        int x, y;
    } cases[] = {{0, 1, 5, 2, 10, 10}, {0, 10, 4, 0, 10, 80},
                 {-2, 2, 1, 1, 10, 150}};
    for (const auto &c : cases)
    {
        UI_Axis axis(UT_Color(UT_Color::RGB, 1, 1, 1), c.ticks, c.decimals, 0);
        axis.setRange(c.low, c.high);
        RE_OGLFont *font = axis.getFont();
        ASSERT_NE(font, nullptr);
        axis.render(theRender, c.x, c.y, 200, 40, nullptr);
        std::string labels;
        const int intervals = c.ticks < 2 ? 1 : c.ticks - 1;
        for (int i = 0; i <= intervals; i++)
        {
            char buf[64];
            UI_Axis::formatLabel(
                buf, sizeof(buf),
                float(UI_Axis::tickValue(i, intervals, c.low, c.high,
                                         c.decimals)),
                c.decimals);
            labels += (i ? "|" : "") + std::string(buf);
        }
        // The end labels' half widths from the font itself.
        char lo[64], hi[64];
        UI_Axis::formatLabel(lo, sizeof(lo), c.low, c.decimals);
        UI_Axis::formatLabel(hi, sizeof(hi), c.high, c.decimals);
        const int border = std::max(font->getStringWidth(lo),
                                    font->getStringWidth(hi)) / 2;
        describe() << "axis x=" << c.x << " y=" << c.y
                   << " w=200 h=40 low=" << c.low << " high=" << c.high
                   << " ticks=" << c.ticks << " decimals=" << c.decimals
                   << " border=" << border << " texth=" << font->getHeight()
                   << " labels=" << labels << "\n";
    }
    checkWithModel();
}

// Fewer than two ticks count as two, in the size asked for as in the
// drawing: 30 pixels a tick.
TEST_F(UI_ChartLooksTest, AxisOfFewTicksAsksRoomForTwo)
{
    const float ppu = float(UIpixelsPerUnit(theRender));
    for (short ticks : {-3, 0, 1, 2, 5})
    {
        SCOPED_TRACE(ticks);
        UI_Axis axis(UT_Color(UT_Color::RGB, 1, 1, 1), ticks, 1, 0);
        float w = 0, h = 0;
        axis.getPreferredSize(theRender, &w, &h);
        EXPECT_FLOAT_EQ(w * ppu, 30.0f * float(ticks < 2 ? 2 : ticks));
    }
}

// Margins come in UI units and are kept as whole pixels, the nearest
// (2.4 pixels keep 2, 2.6 keep 3); the size asked for is 30 pixels a tick
// plus both X margins across, and the font's line, 7 pixels and both Y
// margins up.
TEST_F(UI_ChartLooksTest, AxisMarginsAreWholePixelsOfTheSize)
{
    ASSERT_EQ(UI_Object::getRenderer(), theRender);
    const float ppu = float(UIpixelsPerUnit(theRender));
    const struct
    {
        float xPixels, yPixels;
        int wantX, wantY;
    } cases[] = {{0, 0, 0, 0}, {2.4f, 2.6f, 2, 3}, {5.6f, 0.4f, 6, 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.xPixels << ", " << c.yPixels);
        UI_Axis axis(UT_Color(UT_Color::RGB, 1, 1, 1), 4, 1, 0);
        axis.setMargins(c.xPixels / ppu, c.yPixels / ppu);
        float w = 0, h = 0;
        axis.getPreferredSize(theRender, &w, &h);
        EXPECT_NEAR(w * ppu, 30.0f * 4 + 2.0f * float(c.wantX), 1e-3f);
        EXPECT_NEAR(h * ppu, float(axis.getFont()->getHeight() + 7 + 2 * c.wantY), 1e-3f);
    }
}

TEST_F(UI_ChartLooksTest, AxisOfAnEmptyRangeDrawsOnlyItsLine)
{
    UI_Axis axis(UT_Color(UT_Color::RGB, 1, 1, 1), 5, 1, 0);
    axis.setRange(3, 3);
    axis.render(theRender, 10, 10, 200, 40, nullptr);
    const int textH = axis.getFont()->getHeight();
    int lit = 0;
    for (int x = 0; x < theSize; x++)
        lit += pixel(x, 10 + textH + 2)[0] > 0;
    EXPECT_EQ(lit, 0) << "no ticks";
    // A value's first two numbers replace the range: a single number
    // repeats, so the range it gives is empty too.
    {
        UI_Axis held(UT_Color(UT_Color::RGB, 1, 1, 1), 5, 1, 0);
        held.setRange(0, 10);
        UI_Value one(4.0f);
        held.setValue(&one);
        glClear(GL_COLOR_BUFFER_BIT);
        held.render(theRender, 10, 10, 200, 40, nullptr);
        int ticks = 0;
        for (int x = 0; x < theSize; x++)
            ticks += pixel(x, 10 + textH + 2)[0] > 0;
        EXPECT_EQ(ticks, 0) << "no ticks from the value's empty range";
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    axis.setRange(nan, 1);
    axis.render(theRender, 10, 10, 200, 40, nullptr); // nothing, no hang
}

TEST_F(UI_ChartLooksTest, RampStripColumnsAndMarkers)
{
    UT_Ramp ramp;
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 0};
    ramp.addKey(0, red);
    ramp.addKey(1, blue);
    ramp.setCurrentKey(&ramp.getKeys()[0]);
    UI_Ramp look(&ramp, UI_BORDER_NONE);
    look.state.setBits(0x1);
    look.render(theRender, 20, 20, 100, 20, nullptr);
    describe() << "ramp x=20 y=20 w=100 h=20 b=0 keys=0:1,0,0,1;1:0,0,1,0 "
                  "current=0\n";
    // An upright strip inside a one-pixel line border: rows from the
    // bottom up, the alpha grey on the right quarter, markers on the left
    // quarter pulled in by 3 - 1 = 2; and a horizontal one inside a
    // two-pixel border (markers pulled in by 1). The second key current.
    UI_Ramp upright(&ramp, UI_BORDER_LINE);
    upright.state.setBits(0x1);
    ramp.setCurrentKey(&ramp.getKeys()[1]);
    upright.render(theRender, 140, 20, 22, 102, nullptr);
    UI_Ramp wide(&ramp, UI_BORDER_LINE2);
    wide.state.setBits(0x1);
    wide.render(theRender, 20, 140, 84, 24, nullptr);
    describe() << "ramp x=140 y=20 w=22 h=102 b=1 keys=0:1,0,0,1;1:0,0,1,0 current=1\n"
               << "ramp x=20 y=140 w=84 h=24 b=2 keys=0:1,0,0,1;1:0,0,1,0 current=1\n";
    checkWithModel();
    // The markers are held on the look: centres for a 100-pixel strip.
    EXPECT_EQ(UI_Ramp::markerCentre(0, 100, 0), 3);
    EXPECT_EQ(UI_Ramp::markerCentre(1, 100, 0), 97);
    EXPECT_EQ(UI_Ramp::markerCentre(1, 100, 2), 99);
}

TEST_F(UI_ChartLooksTest, RampStripOfOneSample)
{
    // One column: t is 0, not 0 / 0.
    UT_Ramp ramp;
    const float green[4] = {0, 1, 0, 1};
    ramp.addKey(0, green);
    UI_Ramp look(&ramp, UI_BORDER_NONE);
    look.drawStrip(theRender, 5, 5, 1, 1);
    EXPECT_EQ(pixel(5, 5)[1], 255);
    // A ramp value that holds no ramp draws nothing.
    UI_Value none;
    look.setValue(&none);
    EXPECT_EQ(look.getRamp(), nullptr);
    look.render(theRender, 30, 30, 50, 10, nullptr);
    EXPECT_EQ(pixel(40, 35)[1], 0);
}

TEST_F(UI_ChartLooksTest, RampAndOverlapSizesAndSettings)
{
    // Preferred sizes in UI units: the ramp 1.5 x 0.3 plus twice its border
    // (in units) each way, the overlap bar 0.2 x 2. The bar starts with no
    // text, border style 0, margins 0 and its background and border
    // options set over a 70 % grey.
    const float unit = float(UIpixelsPerUnit(theRender));
    UT_Ramp ramp;
    struct Case {
        int style;
        float border; // pixels
    } cases[] = {{UI_BORDER_NONE, 0}, {UI_BORDER_LINE, 1}, {UI_BORDER_LINE2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        UI_Ramp look(&ramp, c.style);
        EXPECT_STREQ(look.className(), "UI_Ramp");
        float w = 0, h = 0;
        look.getPreferredSize(theRender, &w, &h);
        EXPECT_FLOAT_EQ(w, 1.5f + 2 * c.border / unit);
        EXPECT_FLOAT_EQ(h, 0.3f + 2 * c.border / unit);
    }
    // The value operation drops the ramp in favour of the value's pointer.
    UI_Ramp look(&ramp, UI_BORDER_NONE);
    EXPECT_EQ(look.getRamp(), &ramp);
    UI_Value held;
    held.setPointer(&ramp);
    look.setValue(&held);
    EXPECT_EQ(look.getRamp(), &ramp);
    UT_Ramp other;
    held.setPointer(&other);
    EXPECT_EQ(look.getRamp(), &other);

    UI_Overlap bar;
    EXPECT_STREQ(bar.className(), "UI_Overlap");
    float w = 0, h = 0;
    bar.getPreferredSize(theRender, &w, &h);
    EXPECT_FLOAT_EQ(w, 0.2f);
    EXPECT_FLOAT_EQ(h, 2.0f);
    EXPECT_EQ(bar.getBorderStyle(), UI_BORDER_NONE);
    EXPECT_EQ(bar.getMarginX(), 0);
    EXPECT_EQ(bar.getMarginY(), 0);
    EXPECT_TRUE(bar.getOptions() & UI_LOOK_BACKGROUND);
    EXPECT_TRUE(bar.getOptions() & UI_LOOK_BORDERS);
    float r = 0, g = 0, b = 0;
    bar.getBackground().getRGB(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.7f);
    EXPECT_FLOAT_EQ(g, 0.7f);
    EXPECT_FLOAT_EQ(b, 0.7f);
}

TEST_F(UI_ChartLooksTest, OverlapSegments)
{
    UI_Value left(10), over(5), right(5), total(8);
    const struct
    {
        UI_Value *l, *o, *r, *t;
        const char *words;
    } cases[] = {{&left, &over, &right, nullptr, "left=10 overlap=5 right=5"},
                 {nullptr, nullptr, nullptr, nullptr, ""},
                 {&left, &over, &right, &total,
                  "left=10 overlap=5 right=5 total=8"}};
    int y = 10;
    for (const auto &c : cases)
    {
        UI_Overlap look;
        look.setValues(c.l, c.o, c.r, c.t);
        look.state.setBits(0x1);
        look.render(theRender, 20, y, 200, 20, nullptr);
        describe() << "overlap x=20 y=" << y << " w=200 h=20 " << c.words
                   << "\n";
        y += 30;
    }
    checkWithModel();
}
