#include "ui/UI_Range.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Look.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class UI_RangeTest : public UI_GadgetFixture
{
};

// A look without border that writes down each rectangle it draws and
// whether its on bit was set.
class RangePartLook : public UI_Look
{
public:
    RangePartLook() { setBorderStyle(UI_BORDER_NONE); }
    void render(RE_OGLRender *, int x, int y, int w, int h, void *) override
    {
        rects.push_back({x, y, w, h, state.isSet(0x4) ? 1 : 0});
    }
    std::vector<std::vector<int>> rects;
};

} // namespace

TEST_F(UI_RangeTest, DragsByWhatThePressGrabbed)
{
    // 100 by 30 pixels, no scale border: the span's ends lie at 20 and 60
    // pixels, its thirds are 14 wide and the bar is 15 high.
    struct Case
    {
        const char *name;
        float minimum, maximum;
        int resolution;
        float low, high;
        int pressX, pressY, dragX;
        int mode;
        float wantLow, wantHigh;
    };
    const Case cases[] = {
        // The low end stops a twentieth of the limits below the high end.
        {"low end past the high end", 0, 1, 100, 0.2f, 0.6f, 20, 5, 90,
         UI_RANGE_LOW, 0.55f, 0.6f},
        {"high end", 0, 1, 100, 0.2f, 0.6f, 55, 5, 80, UI_RANGE_HIGH, 0.2f,
         0.8f},
        // A move keeps the width and stops at a limit.
        {"move to a limit", 0, 1, 100, 0.2f, 0.6f, 40, 5, 100,
         UI_RANGE_MOVE, 0.6f, 1.0f},
        // A spread that would close leaves one gap about the old centre.
        {"spread closed", 0, 20, 10, 4, 12, 40, 25, 0, UI_RANGE_SPREAD,
         7.5f, 8.5f},
        {"spread wider", 0, 20, 10, 4, 12, 40, 25, 50, UI_RANGE_SPREAD, 2,
         14},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const float span[2] = {c.low, c.high};
        UI_Value v(span, 2);
        UI_ChangeRecorder watcher;
        v.addDependent(&watcher);
        UI_Range range(nullptr, 10, 3, c.minimum, c.maximum, c.resolution,
                       0);
        range.setValue(&v);
        UI_Event press = pointer(UI_BUTTON, c.pressX, c.pressY);
        range.beginPress(&press);
        EXPECT_EQ(range.getMode(), c.mode);
        UI_Event drag = pointer(UI_MOTION, c.dragX, c.pressY);
        range.dragMoved(&drag);
        UI_Event release = pointer(UI_BUTTON, c.dragX, c.pressY);
        range.loseFocus(&release);
        EXPECT_NEAR(range.getLow(), c.wantLow, 1e-6);
        EXPECT_NEAR(range.getHigh(), c.wantHigh, 1e-6);
        float got[2] = {0, 0};
        v.getValues(got, 2);
        EXPECT_NEAR(got[0], c.wantLow, 1e-6);
        EXPECT_NEAR(got[1], c.wantHigh, 1e-6);
        EXPECT_EQ(range.getMode(), UI_RANGE_IDLE);
        queue->processEvents(0);
        ASSERT_FALSE(watcher.phases.empty());
        EXPECT_EQ(watcher.phases.back(), 1); // the release
        v.removeDependent(&watcher);
    }
}

TEST_F(UI_RangeTest, GapLimitsAndEqualLimits)
{
    UI_Range r(nullptr, 10, 3, 0, 1, 100, 0);
    EXPECT_FLOAT_EQ(r.minimumGap(), 0.05f);

    // Outside the limits the span is clamped ...
    r.setSpan(2, -1);
    EXPECT_EQ(r.getLow(), 0);
    EXPECT_EQ(r.getHigh(), 1);

    // ... or, growing, widens the limits and announces them.
    const float start[2] = {0, 1};
    UI_Value limits(start, 2);
    UI_ChangeRecorder watcher;
    limits.addDependent(&watcher);
    r.setLimitsValue(&limits);
    r.setOption(UI_RANGE_GROW_LIMITS);
    r.setSpan(-1, 2);
    EXPECT_EQ(r.getMinimum(), -1);
    EXPECT_EQ(r.getMaximum(), 2);
    float got[2];
    limits.getValues(got, 2);
    EXPECT_EQ(got[0], -1);
    EXPECT_EQ(got[1], 2);
    queue->processEvents(0);
    EXPECT_EQ(watcher.phases, std::vector<int>{1});
    limits.removeDependent(&watcher);

    // The limits value sets the limits and pulls the span inside.
    r.setOption(0);
    const float narrow[2] = {0.25f, 0.5f};
    limits.setValues(narrow, 2);
    limits.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(r.getMinimum(), 0.25f);
    EXPECT_EQ(r.getLow(), 0.25f);
    EXPECT_EQ(r.getHigh(), 0.5f);

    // Equal limits: a press does nothing.
    const float span[2] = {0, 0};
    UI_Value v(span, 2);
    UI_Range flat(nullptr, 10, 3, 0, 0, 100, 0);
    flat.setValue(&v);
    UI_Event press = pointer(UI_BUTTON, 50, 5);
    flat.beginPress(&press);
    EXPECT_EQ(flat.getMode(), UI_RANGE_IDLE);
    EXPECT_FALSE(flat.flags().isSet(UI_FEEL_ARMED));
}

// Equal limits are limits not known yet: a limits value made before the
// thing it follows has a length holds (0, 0). Clamping the span to them, as
// the span rule would for any other limits, squeezes the bound value to a
// point and writes that back, so the user's span (a playback range, say) is
// lost before the real limits arrive. The range keeps the span instead and
// clamps once the limits differ.
TEST_F(UI_RangeTest, EqualLimitsKeepTheBoundSpan)
{
    UI_Range r(nullptr, 10, 3, 0, 1, 100, 0);
    const float unknown[2] = {0, 0};
    UI_Value limits(unknown, 2);
    r.setLimitsValue(&limits);
    const float span[2] = {3, 7};
    UI_Value v(span, 2);
    r.setValue(&v);
    float got[2] = {0, 0};
    v.getValues(got, 2);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[1], 7);
    EXPECT_EQ(r.getLow(), 3);
    EXPECT_EQ(r.getHigh(), 7);

    // Known limits pull the span inside them again.
    const float known[2] = {4, 10};
    limits.setValues(known, 2);
    limits.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(r.getLow(), 4);
    EXPECT_EQ(r.getHigh(), 7);
    r.setLimitsValue(nullptr);

    // Growing limits lose nothing, so equal ones still grow to contain the
    // span and the limits value hears of it, with data 1.
    UI_Range g(nullptr, 10, 3, 0, 0, 100, 0);
    UI_Value growing(unknown, 2);
    UI_ChangeRecorder watcher;
    growing.addDependent(&watcher);
    g.setLimitsValue(&growing);
    g.setOption(UI_RANGE_GROW_LIMITS);
    g.setSpan(5, 2);
    EXPECT_EQ(g.getLow(), 2);
    EXPECT_EQ(g.getHigh(), 5);
    EXPECT_EQ(g.getMinimum(), 0);
    EXPECT_EQ(g.getMaximum(), 5);
    growing.getValues(got, 2);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 5);
    queue->processEvents(0);
    EXPECT_EQ(watcher.phases, std::vector<int>{1});
    growing.removeDependent(&watcher);
    g.setLimitsValue(nullptr);
}

TEST_F(UI_RangeTest, LimitsValueDeletedFirstIsForgotten)
{
    UI_Range r(nullptr, 10, 3, 0, 1, 100, 0);
    {
        const float limits[2] = {2, 4};
        UI_Value v(limits, 2);
        r.setLimitsValue(&v);
        EXPECT_EQ(r.getMaximum(), 4);
    }
    // The range outlives the value; setting another one must not touch
    // the deleted one.
    UI_Value w(std::vector<float>{0, 8}.data(), 2);
    r.setLimitsValue(&w);
    EXPECT_EQ(r.getMaximum(), 8);
}

// Where the parts go, worked by hand from the drawing rules: 104 by 30
// pixels, no font, so the bar is 15 high (half the height) with its centre
// line at 8; the span 0.25 to 0.75 of the limits 0 to 1 lies from pixel 26
// to 78, its thirds 18 wide, and s = min(18, 78 - (26 + 36 - 1), 15) / 2 = 7.
TEST_F(UI_RangeTest, PartsAreDrawnAroundTheSpan)
{
    const float span[2] = {0.25f, 0.75f};
    UI_Value v(span, 2);
    RangePartLook whole, scale, end, low, high, move, spread;
    UI_Range range(&whole, 10.4f, 3, 0, 1, 100, 0);
    range.setLooks(&high, &low, &end, &scale, &spread, &move);
    range.setValue(&v);
    range.doOpen();
    // Grabbing the low end puts the low parts on.
    UI_Event press = pointer(UI_BUTTON, 27, 5);
    range.beginPress(&press);
    ASSERT_EQ(range.getMode(), UI_RANGE_LOW);
    range.setSpan(0.25f, 0.75f);
    range.draw(nullptr, 0, 0);
    typedef std::vector<std::vector<int>> Rects;
    EXPECT_EQ(whole.rects, (Rects{{0, 0, 104, 30, 0}}));
    EXPECT_EQ(scale.rects, (Rects{{0, 1, 104, 28, 1}}));
    // Stems 2 high from the marks' middles to the middle third and on.
    EXPECT_EQ(end.rects, (Rects{{33, 7, 11, 2, 1}, {62, 7, 9, 2, 0}}));
    EXPECT_EQ(low.rects, (Rects{{26, 1, 14, 14, 1}}));
    EXPECT_EQ(high.rects, (Rects{{64, 1, 14, 14, 0}}));
    EXPECT_EQ(move.rects, (Rects{{44, 1, 18, 15, 0}}));
    EXPECT_EQ(spread.rects, (Rects{{44, 16, 18, 13, 0}}));

    // Equal limits: the whole look drawn disabled, no parts.
    for (RangePartLook *l : {&whole, &scale, &end, &low, &high, &move, &spread})
        l->rects.clear();
    UI_Event release = pointer(UI_BUTTON, 27, 5);
    range.loseFocus(&release);
    range.setLimits(0.5f, 0.5f);
    range.draw(nullptr, 0, 0);
    ASSERT_EQ(whole.rects.size(), 1u);
    EXPECT_FALSE(whole.state.isSet(UI_FEEL_ENABLED));
    EXPECT_EQ(scale.rects.size(), 1u);
    EXPECT_TRUE(end.rects.empty() && low.rects.empty() && high.rects.empty() &&
                move.rects.empty() && spread.rects.empty());
    range.setValue(nullptr);
}

// Limits given high first are drawn in order: the limits 1 to 0 pull the
// span to its ends 1 and 0, drawn as 0 to 1 over the whole 104 pixels;
// thirds (104 + 2) / 3 = 35, s = min(35, 104 - (0 + 70 - 1), 15) / 2 = 7.
TEST_F(UI_RangeTest, LimitsOutOfOrderAreDrawnInOrder)
{
    RangePartLook whole, low, high;
    UI_Range range(&whole, 10.4f, 3, 1, 0, 100, 0);
    range.setLooks(&high, &low, nullptr, nullptr, nullptr, nullptr);
    range.doOpen();
    range.draw(nullptr, 0, 0);
    typedef std::vector<std::vector<int>> Rects;
    EXPECT_EQ(whole.rects, (Rects{{0, 0, 104, 30, 0}}));
    EXPECT_EQ(low.rects, (Rects{{0, 1, 14, 14, 0}}));
    EXPECT_EQ(high.rects, (Rects{{90, 1, 14, 14, 0}}));
}

// A bound value the span rule has to change is written back in order and
// inside the limits, quietly (nobody hears of it); with the no-write-back
// option the value keeps what it held while the range still shows the
// clamped span. A value the rule leaves alone stays as it is. Limits 0 to
// 1, worked by hand.
TEST_F(UI_RangeTest, BoundValueIsWrittenBackClamped)
{
    struct Case
    {
        const char *name;
        int option;
        float given[2];
        float wantLow, wantHigh; // the range's span
        float wantValue[2];      // the bound value afterwards
    };
    const Case cases[] = {
        {"below the minimum", 0, {-0.5f, 0.4f}, 0, 0.4f, {0, 0.4f}},
        {"above the maximum", 0, {0.3f, 1.5f}, 0.3f, 1, {0.3f, 1}},
        {"high first", 0, {0.7f, 0.3f}, 0.3f, 0.7f, {0.3f, 0.7f}},
        {"inside, left alone", 0, {0.2f, 0.6f}, 0.2f, 0.6f, {0.2f, 0.6f}},
        {"no write-back", UI_RANGE_NO_WRITE_BACK, {-0.5f, 1.5f}, 0, 1,
         {-0.5f, 1.5f}},
        // An unknown option clears both bits: written back again.
        {"unknown option", 3, {1.5f, -0.5f}, 0, 1, {0, 1}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Value v(c.given, 2);
        UI_ChangeRecorder watcher;
        v.addDependent(&watcher);
        UI_Range range(nullptr, 10, 3, 0, 1, 100, 0);
        range.setOption(UI_RANGE_NO_WRITE_BACK);
        range.setOption(c.option);
        range.setValue(&v);
        EXPECT_FLOAT_EQ(range.getLow(), c.wantLow);
        EXPECT_FLOAT_EQ(range.getHigh(), c.wantHigh);
        float got[2] = {0, 0};
        v.getValues(got, 2);
        EXPECT_FLOAT_EQ(got[0], c.wantValue[0]);
        EXPECT_FLOAT_EQ(got[1], c.wantValue[1]);
        queue->processEvents(0);
        EXPECT_TRUE(watcher.phases.empty());
        range.setValue(nullptr);
        v.removeDependent(&watcher);
    }
}
