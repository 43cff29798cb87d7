#include "ui/UI_Slider2D.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Look.h"
#include "ui/UI_ScrollValue2D.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A look that writes down where it was asked to draw.
class PadRecordingLook : public UI_Look
{
public:
    void render(RE_OGLRender *, int x, int y, int w, int h, void *) override
    {
        rects.push_back({x, y, w, h});
    }
    std::vector<std::vector<int>> rects;
};

class UI_Slider2DTest : public UI_GadgetFixture
{
protected:
    // A pad of a pixel size (10 pixels a unit) with a 2-pixel thumb.
    std::unique_ptr<UI_Slider2D> pad(int w, int h, UI_Value *v)
    {
        std::unique_ptr<UI_Slider2D> s(
            new UI_Slider2D(nullptr, w / 10.0f, h / 10.0f));
        s->setValue(v);
        s->setThumbSize(0, 0);
        return s;
    }
    static UI_Event at(int type, int x, int y)
    {
        return UI_GadgetFixture::pointer(type, x, y,
                                         type == UI_BUTTON ? UI_BUTTON_LEFT
                                                           : 0);
    }
    static std::vector<float> pair(const UI_Value &v)
    {
        float xy[2] = {0, 0};
        v.getValues(xy, 2);
        return {xy[0], xy[1]};
    }
};

} // namespace

TEST_F(UI_Slider2DTest, PressPublishesAtTheResolutionOfTheTravel)
{
    // Expected values from tests/ui/data/pad_reference.py: the thumb jumps
    // to centre on the press, and each coordinate is rounded to the
    // smallest power of ten not below travel / span.
    struct Case
    {
        int width;
        float lo, hi;
        int x;
        float want;
    };
    const Case cases[] = {
        {104, 0, 1, 38, 0.36f},    {104, 0, 1, 100, 0.98f},
        {104, 0, 1, 0, 0.0f},      {9, 0, 1, 3, 0.2f},
        {104, 0, 1000, 38, 360.0f}, {104, 1, 0, 38, 0.64f},
        {104, -5, 5, 77, 2.5f},
        // Thumb at pixel 7 of 40: 7 / 40 = 0.175, times the resolution 100
        // is 17.5 as a float, which rounds up to 18 (a rounding of the
        // unrounded double 17.4999997 gives 0.17).
        {44, 0, 1, 9, 0.18f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " px " << c.lo << ".."
                                        << c.hi << " at " << c.x);
        const float zero[2] = {0, 0};
        UI_Value v(zero, 2);
        // Both axes alike: the y pointer mirrors x.
        auto s = pad(c.width, c.width, &v);
        s->setRange(c.lo, c.hi, c.lo, c.hi);
        UI_Event press = at(UI_BUTTON, c.x, c.x);
        s->beginPress(&press);
        EXPECT_FLOAT_EQ(pair(v)[0], c.want);
        EXPECT_FLOAT_EQ(pair(v)[1], c.want);
    }
}

TEST_F(UI_Slider2DTest, PressDragAndReleaseAnnounceTheirPhases)
{
    const float start[2] = {0.5f, 0.5f};
    UI_Value v(start, 2);
    UI_ChangeRecorder rec;
    v.addDependent(&rec);
    auto s = pad(104, 104, &v);
    EXPECT_EQ(s->getThumbX(), 50);

    // A press on the thumb keeps it and still publishes (phase 3).
    UI_Event press = at(UI_BUTTON, 51, 51);
    s->beginPress(&press);
    EXPECT_EQ(pair(v), (std::vector<float>{0.5f, 0.5f}));
    // A drag moves the thumb by the pointer's motion, per axis.
    UI_Event drag = at(UI_MOTION, 61, 41);
    s->dragMoved(&drag);
    EXPECT_EQ(pair(v), (std::vector<float>{0.6f, 0.4f}));
    // Holding still publishes nothing; far away the thumb stops at the end.
    s->dragMoved(&drag);
    UI_Event far = at(UI_MOTION, 500, -500);
    s->dragMoved(&far);
    EXPECT_EQ(pair(v), (std::vector<float>{1.0f, 0.0f}));
    UI_Event release = at(UI_BUTTON, 500, -500);
    release.state.buttons = 0;
    s->loseFocus(&release);
    queue->processEvents(0);
    EXPECT_EQ(rec.phases, (std::vector<int>{3, 2, 2, 1}));
    v.removeDependent(&rec);
}

// A full-size thumb leaves no travel: the thumb stands at the smaller end
// of each range and that end is published as it is. Rounding it to a
// resolution of 1 (as for an empty range) would publish 0 for 0.25..0.75
// and 1 for 0.5..0.9, values outside the pad's own range.
TEST_F(UI_Slider2DTest, AFullSizeThumbPublishesTheRangeEnd)
{
    struct Case
    {
        float lo, hi;
        float want;
    } cases[] = {{0.25f, 0.75f, 0.25f}, {0.5f, 0.9f, 0.5f},
                 {0.9f, 0.5f, 0.5f},    {-3.7f, 12, -3.7f},
                 {0, 1, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        const float zero[2] = {0, 0};
        UI_Value v(zero, 2);
        auto s = pad(104, 104, &v);
        s->setRange(c.lo, c.hi, c.lo, c.hi);
        s->setThumbSize(2, 2);
        UI_Event press = at(UI_BUTTON, 40, 40);
        s->beginPress(&press);
        EXPECT_EQ(pair(v), (std::vector<float>{c.want, c.want}));
        UI_Event release = at(UI_BUTTON, 40, 40);
        s->loseFocus(&release);
        EXPECT_EQ(pair(v), (std::vector<float>{c.want, c.want}));
    }
}

TEST_F(UI_Slider2DTest, UnusableRangesAndSizesLeaveFiniteValues)
{
    const float start[2] = {0.25f, 0.75f};
    UI_Value v(start, 2);
    auto s = pad(104, 104, &v);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An axis with equal, infinite or NaN ends keeps its range; the other
    // axis takes its own.
    s->setRange(3, 3, 10, 20);
    s->setRange(nan, 5, -inf, 0);
    float x0, x1, y0, y1;
    s->getRange(&x0, &x1, &y0, &y1);
    EXPECT_EQ((std::vector<float>{x0, x1, y0, y1}),
              (std::vector<float>{0, 1, 10, 20}));

    // A pad with no inner area (the inset takes it all), a NaN value and a
    // NaN thumb size: every press, drag and release publishes the minima.
    auto empty = pad(2, 2, &v);
    empty->setThumbSize(nan, 2);
    const float bad[2] = {nan, nan};
    v.setValues(bad, 2);
    v.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(empty->getThumbX(), 0);
    for (int type : {UI_BUTTON, UI_MOTION})
    {
        UI_Event e = at(type, 7, -3);
        if (type == UI_BUTTON)
            empty->beginPress(&e);
        else
            empty->dragMoved(&e);
    }
    UI_Event release = at(UI_BUTTON, 0, 0);
    empty->loseFocus(&release);
    EXPECT_EQ(pair(v), (std::vector<float>{0, 0}));
}

// Setting the range places the thumb from the bound value again, also when
// the range it is given is the one it has (a range value announcing itself
// unchanged): a value written without an announcement shows up then.
TEST_F(UI_Slider2DTest, SettingTheRangeReplacesTheThumbFromTheValue)
{
    const float start[2] = {0.25f, 0.75f};
    UI_Value v(start, 2);
    auto s = pad(104, 104, &v); // travel 100 on both axes
    s->valueChanged(1);
    ASSERT_EQ(s->getThumbX(), 25);
    const float later[2] = {0.5f, 0.1f};
    v.setValues(later, 2);
    struct Case {
        const char *what;
        float x0, x1, y0, y1;
        int wantX, wantY;
    } cases[] = {
        {"same range", 0, 1, 0, 1, 50, 10},
        {"x range doubled, y ends equal", 0, 2, 5, 5, 25, 10},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        s->setRange(c.x0, c.x1, c.y0, c.y1);
        EXPECT_EQ(s->getThumbX(), c.wantX);
        EXPECT_EQ(s->getThumbY(), c.wantY);
    }

    // Dropping the range value applies the current range, which places the
    // thumb from the value as well: 0.8 of 0..2 and 0.3 of 0..1 over a
    // travel of 100.
    const float range[4] = {0, 2, 0, 1};
    UI_Value r(range, 4);
    s->setRangeValue(&r);
    const float unannounced[2] = {0.8f, 0.3f};
    v.setValues(unannounced, 2);
    s->setRangeValue(nullptr);
    EXPECT_EQ(s->getThumbX(), 40);
    EXPECT_EQ(s->getThumbY(), 30);
    float x0, x1, y0, y1;
    s->getRange(&x0, &x1, &y0, &y1);
    EXPECT_EQ((std::vector<float>{x0, x1, y0, y1}), (std::vector<float>{0, 2, 0, 1}));

    // With conversions the current range is taken in the value's space,
    // so applying it again leaves it as it is (value = 10 x pad).
    auto times10 = [](void *, float f) { return f * 10; };
    auto tenth = [](void *, float f) { return f / 10; };
    s->setTransforms(times10, tenth, times10, tenth, nullptr);
    s->setRangeValue(nullptr);
    s->getRange(&x0, &x1, &y0, &y1);
    EXPECT_EQ((std::vector<float>{x0, x1, y0, y1}), (std::vector<float>{0, 20, 0, 10}));
}

TEST_F(UI_Slider2DTest, ThumbSizeAndDrawnRectangle)
{
    const float at3[2] = {0.3f, 0.9f};
    UI_Value v(at3, 2);
    auto s = pad(104, 54, &v);
    int tw, th, tx, ty;
    // 0 gives a 2-pixel thumb; more than 1 the whole pad (no travel).
    s->setThumbSize(0, 2);
    s->getGeometry(nullptr, nullptr, &tw, &th, &tx, &ty);
    EXPECT_EQ((std::vector<int>{tw, th, tx, ty}),
              (std::vector<int>{2, 52, 100, 0}));
    s->setThumbSize(0.5f, 0.25f);
    s->getGeometry(nullptr, nullptr, &tw, &th, &tx, &ty);
    EXPECT_EQ((std::vector<int>{tw, th, tx, ty}),
              (std::vector<int>{51, 13, 51, 39}));

    // The thumb is drawn past the inset at travel x fraction; a reversed
    // axis draws it from the other end.
    PadRecordingLook track, thumb;
    s->setLook(&track);
    s->thumbLook = &thumb;
    s->doOpen();
    s->draw(nullptr, 100, 200);
    ASSERT_EQ(thumb.rects.size(), 1u);
    EXPECT_EQ(thumb.rects[0], (std::vector<int>{100 + 1 + 15, 200 + 1 + 35,
                                                51, 13}));
    EXPECT_EQ(track.rects[0], (std::vector<int>{100, 200, 104, 54}));
    s->setRange(1, 0, 0, 1);
    thumb.rects.clear();
    s->draw(nullptr, 0, 0);
    // 0.3 of a reversed 1..0 axis lies 0.7 of the travel from the left.
    EXPECT_EQ(thumb.rects[0][0], 1 + 51 - 15);
    s->doClose();
}

// Dropping both knob values still applies the thumb size (the current
// one, as for each missing value), and with a bound value that places the
// thumb from it again: a value written without an announcement shows.
TEST_F(UI_Slider2DTest, DroppingTheKnobValuesReappliesTheThumbSize)
{
    const float start[2] = {0.25f, 0.75f};
    UI_Value v(start, 2);
    auto s = pad(104, 104, &v); // travel 100 on both axes
    const float half = 0.5f;
    UI_Value h(&half, 1), k(&half, 1);
    s->setKnobValues(&h, &k);
    int tw = 0;
    s->getGeometry(nullptr, nullptr, &tw, nullptr, nullptr, nullptr);
    EXPECT_EQ(tw, 51);
    const float later[2] = {0.6f, 0.2f};
    v.setValues(later, 2);
    s->setKnobValues(nullptr, nullptr);
    // Travel 102 - 51 = 51: 0.6 x 51 + 0.5 -> 31, 0.2 x 51 + 0.5 -> 10.
    EXPECT_EQ(s->getThumbX(), 31);
    EXPECT_EQ(s->getThumbY(), 10);
    EXPECT_EQ(h.getDependentCount(), 0);
    EXPECT_EQ(k.getDependentCount(), 0);
}

TEST_F(UI_Slider2DTest, ScrollValue2DKeepsPairAndComponentsEqual)
{
    UI_ScrollValue2D both;
    UI_ScrollValue *x = both.getXScroll(), *y = both.getYScroll();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    UI_ChangeRecorder xRec;
    x->addDependent(&xRec);

    // Written directly, the pair reaches both components (and whatever
    // depends on them, like scroll bars).
    const float xy[2] = {0.25f, 0.75f};
    both.setValues(xy, 2);
    both.changed(nullptr, 1, nullptr);
    EXPECT_FLOAT_EQ(x->getFloat(), 0.25f);
    EXPECT_FLOAT_EQ(y->getFloat(), 0.75f);
    queue->processEvents(0);
    EXPECT_FALSE(xRec.phases.empty());

    // A component's change reaches the pair.
    y->setValue(0.5f);
    y->changed(nullptr, 2, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(pair(both), (std::vector<float>{0.25f, 0.5f}));

    // A pad bound to it takes the components' page fractions as its thumb
    // size and follows them.
    auto s = pad(104, 104, &both);
    x->setPageFraction(0.5f, nullptr);
    queue->processEvents(0);
    EXPECT_FLOAT_EQ(s->getThumbWidth(), 0.5f);
    EXPECT_FLOAT_EQ(s->getThumbHeight(), 1.0f); // the page value's default
    x->removeDependent(&xRec);
    s.reset();

    // Given components are not owned and outlive it; a deleted one is
    // forgotten.
    std::unique_ptr<UI_ScrollValue> gx(new UI_ScrollValue(0.1f, 1, 0, 10));
    UI_ScrollValue gy(0.1f, 1, 0, 10);
    {
        UI_ScrollValue2D given(gx.get(), &gy);
        gx.reset();
        EXPECT_EQ(given.getXScroll(), nullptr);
        given.setValues(xy, 2);
        given.changed(nullptr, 1, nullptr);
        EXPECT_FLOAT_EQ(gy.getFloat(), 0.75f);
    }
    gy.setValue(2.0f);
    gy.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
}

TEST_F(UI_Slider2DTest, ScrollValue2DKeepsTheComponentsItIsGivenAgain)
{
    // Components it made and is given again stay alive and attached.
    UI_ScrollValue2D both;
    UI_ScrollValue *x = both.getXScroll();
    UI_ScrollValue other(0.1f, 1, 0, 10);
    both.setComponents(x, &other);
    ASSERT_EQ(both.getXScroll(), x);
    ASSERT_EQ(both.getYScroll(), &other);
    x->setValue(0.5f);
    x->changed(nullptr, 1, nullptr);
    other.setValue(2.0f);
    other.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(pair(both), (std::vector<float>{0.5f, 2.0f}));
}
