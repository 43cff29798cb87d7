#include "ui/UI_Slider.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Look.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A look that writes down where it was asked to draw.
class SliderRecordingLook : public UI_Look
{
public:
    void render(RE_OGLRender *, int x, int y, int w, int h, void *) override
    {
        rects.push_back({x, y, w, h});
    }
    std::vector<std::vector<int>> rects;
};

class UI_SliderTest : public UI_GadgetFixture
{
protected:
    // A horizontal slider of a pixel width (10 pixels a unit), 1 unit high.
    std::unique_ptr<UI_Slider> slider(int pixels, float lo, float hi,
                                      UI_Value *v)
    {
        std::unique_ptr<UI_Slider> s(
            new UI_Slider(nullptr, pixels / 10.0f, 1.0f, true));
        s->setRange(lo, hi);
        s->setValue(v);
        return s;
    }
    static UI_Event pointer(int type, int x)
    {
        return UI_GadgetFixture::pointer(
            type, x, 5, type == UI_BUTTON ? UI_BUTTON_LEFT : 0);
    }
};

} // namespace

TEST_F(UI_SliderTest, ThumbIsDrawnWhereTheValueLies)
{
    // 104 pixels: length 100, thumb 5, travel 95; value 0.5 lies at 47.5,
    // drawn at 48 past the 2-pixel end margin.
    UI_Value v(0.5f);
    auto s = slider(104, 0, 1, &v);
    SliderRecordingLook thumb;
    s->thumbLook = &thumb;
    EXPECT_EQ(s->getTrackLength(), 100);
    EXPECT_EQ(s->getThumbLength(), 5);
    EXPECT_EQ(s->getTravel(), 95);
    EXPECT_FLOAT_EQ(s->getPosition(), 47.5f);
    // The track is drawn once, over the whole slider: the help feel's own
    // drawing (its help popup) comes after the thumb so that the thumb
    // never covers the popup, and it does not draw the track a second
    // time over the thumb.
    SliderRecordingLook track;
    s->setLook(&track);
    s->doOpen();
    s->draw(nullptr, 0, 0);
    ASSERT_EQ(thumb.rects.size(), 1u);
    EXPECT_EQ(thumb.rects[0], (std::vector<int>{2 + 48, 2, 5, 6}));
    ASSERT_EQ(track.rects.size(), 1u);
    EXPECT_EQ(track.rects[0], (std::vector<int>{0, 0, 104, 10}));
    EXPECT_EQ(s->getLook(), &track);

    // Reversed, the largest value sits at the track start.
    v.setValue(10.0f);
    s->setRange(10, 0);
    thumb.rects.clear();
    s->draw(nullptr, 0, 0);
    ASSERT_EQ(thumb.rects.size(), 1u);
    EXPECT_EQ(thumb.rects[0][0], 2);

    // An equal range changes nothing.
    s->setRange(3, 3);
    EXPECT_EQ(s->getMinimum(), 10);
    EXPECT_EQ(s->getMaximum(), 0);

    // A value that is not a number (an expression's 0/0) lies nowhere on
    // the track: the thumb is shown at the track start, not at a position
    // that no pixel can hold.
    UI_Value undefined(std::nanf(""));
    auto u = slider(104, 0, 1, &undefined);
    u->thumbLook = &thumb;
    EXPECT_FLOAT_EQ(u->getPosition(), 0);
    u->doOpen();
    thumb.rects.clear();
    u->draw(nullptr, 0, 0);
    ASSERT_EQ(thumb.rects.size(), 1u);
    EXPECT_EQ(thumb.rects[0][0], 2);
}

TEST_F(UI_SliderTest, PressWritesTheValueAtPixelPrecision)
{
    // Expected values from a Python transcription of the thumb and
    // rounding rules (tests/ui/data/value_gadgets_reference.py).
    struct Case
    {
        float lo, hi;
        int x;
        float want;
    };
    const Case cases[] = {
        {0, 1, 2, 0.0f},       {0, 1, 30, 0.27f},    {0, 1, 50, 0.48f},
        {0, 1, 75, 0.75f},     {0, 1, 103, 1.0f},    {0, 1000, 30, 274.0f},
        {0, 1000, 50, 484.0f}, {0, 1000, 75, 747.0f}, {10, 0, 30, 7.3f},
        {10, 0, 50, 5.2f},     {10, 0, 75, 2.5f},    {10, 0, 2, 10.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " at "
                                        << c.x);
        UI_Value v(c.lo);
        auto s = slider(104, c.lo, c.hi, &v);
        UI_Event press = pointer(UI_BUTTON, c.x);
        s->beginPress(&press);
        EXPECT_FLOAT_EQ(v.getFloat(), c.want);
    }
    // A span so small that one pixel of it needs a scale past the largest
    // float: the value keeps every decimal a float holds (46 / 95 of the
    // span) instead of becoming undefined.
    {
        UI_Value v(0.0f);
        auto s = slider(104, 0, 1e-37f, &v);
        UI_Event press = pointer(UI_BUTTON, 50);
        s->beginPress(&press);
        EXPECT_FLOAT_EQ(v.getFloat(), float(46.0 / 95.0 * 1e-37));
    }
    EXPECT_EQ(UI_Slider::getPrecision(0, 1, 95), 100);
    EXPECT_EQ(UI_Slider::getPrecision(0, 1000, 95), 1);
    EXPECT_EQ(UI_Slider::getPrecision(2, 2, 95), 1);
}

TEST_F(UI_SliderTest, LogScaleWritesTheExponential)
{
    UI_Value v(0.0f);
    std::unique_ptr<UI_Slider> s(new UI_Slider(nullptr, 10.4f, 1.0f, true));
    s->setLogScale(1);
    s->setRange(0, 100);
    s->setValue(&v);
    EXPECT_FLOAT_EQ(s->getPosition(), 0); // value 0 at the start
    // Slider space 1.26 and 3.45 (Python): e^x - 1.
    const std::pair<int, double> cases[] = {{30, 2.5254214873653824},
                                            {75, 30.500392308747937}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.first);
        UI_Event press = pointer(UI_BUTTON, c.first);
        s->beginPress(&press);
        EXPECT_NEAR(v.getFloat(), c.second, 1e-4 * c.second);
        UI_Event release = pointer(UI_BUTTON, c.first);
        s->loseFocus(&release);
    }
}

TEST_F(UI_SliderTest, PhasesOfAPressDragAndRelease)
{
    struct Case
    {
        const char *name;
        int pressX;                // 50 lies on the thumb of value 0.5
        std::vector<int> dragXs;
        std::vector<int> phases;
    };
    const Case cases[] = {
        {"beside the thumb", 20, {}, {3, 1}},
        {"on the thumb", 50, {}, {3, 1}},
        {"dragged", 20, {30, 30, 40}, {3, 2, 2, 1}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Value v(0.5f);
        UI_ChangeRecorder watcher;
        v.addDependent(&watcher);
        auto s = slider(104, 0, 1, &v);
        UI_Event press = pointer(UI_BUTTON, c.pressX);
        s->beginPress(&press);
        for (int x : c.dragXs)
        {
            UI_Event drag = pointer(UI_MOTION, x);
            s->dragMoved(&drag);
        }
        UI_Event release = pointer(UI_BUTTON, c.dragXs.empty()
                                                  ? c.pressX
                                                  : c.dragXs.back());
        s->loseFocus(&release);
        queue->processEvents(0);
        EXPECT_EQ(watcher.phases, c.phases);
        v.removeDependent(&watcher);
    }
}

TEST_F(UI_SliderTest, ThumbSizeLimitsAndFineMode)
{
    // L = 56: the smallest thumb is 3 pixels; above 1 is the whole track.
    UI_Value v(0.0f);
    auto s = slider(60, 0, 1, &v);
    s->setThumbSize(0);
    EXPECT_FLOAT_EQ(s->getThumbSize(), 3.0f / 56);
    s->setThumbSize(2);
    EXPECT_FLOAT_EQ(s->getThumbSize(), 1.0f);

    // A thumb-size value drives the thumb.
    UI_Value fraction(0.5f);
    s->setThumbSizeValue(&fraction);
    EXPECT_FLOAT_EQ(s->getThumbSize(), 0.5f);

    // Fine mode: travel 100, a 10-pixel drag moves the value by 0.01 and
    // no thumb is drawn.
    UI_Value w(0.2f);
    auto f = slider(109, 0, 1, &w);
    ASSERT_EQ(f->getTravel(), 100);
    f->dragMode = 1;
    SliderRecordingLook thumb;
    f->thumbLook = &thumb;
    UI_Event press = pointer(UI_BUTTON, 40);
    f->beginPress(&press);
    UI_Event drag = pointer(UI_MOTION, 50);
    f->dragMoved(&drag);
    EXPECT_NEAR(w.getFloat(), 0.21f, 1e-6);
    f->doOpen();
    f->draw(nullptr, 0, 0);
    EXPECT_TRUE(thumb.rects.empty());
}

TEST_F(UI_SliderTest, RangeValueSetsTheRange)
{
    UI_Value limits(std::vector<float>{1, 100}.data(), 2);
    UI_Value v(50.0f);
    std::unique_ptr<UI_Slider> s(new UI_Slider(nullptr, 10.4f, 1.0f, true));
    s->setValue(&v);
    s->setRangeValue(&limits);
    EXPECT_EQ(s->getMinimum(), 1);
    EXPECT_EQ(s->getMaximum(), 100);
    const float next[2] = {0, 10};
    limits.setValues(next, 2);
    limits.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(s->getMaximum(), 10);
    EXPECT_FLOAT_EQ(s->getPosition(), 95); // 50 is past the end
}

TEST_F(UI_SliderTest, VerticalSliderRunsAlongTheHeight)
{
    // 10 pixels wide, 104 high: length 100, thumb 5, travel 95; a thumb
    // half the breadth (3 of the 6 pixels across) is centred across.
    UI_Value v(0.25f);
    std::unique_ptr<UI_Slider> s(new UI_Slider(nullptr, 1.0f, 10.4f, false));
    s->setRange(0, 1);
    s->setValue(&v);
    s->setThumbBreadth(0.5f);
    SliderRecordingLook thumb;
    s->thumbLook = &thumb;
    ASSERT_EQ(s->getTravel(), 95);
    s->doOpen();
    s->draw(nullptr, 0, 0);
    // 0.25 x 95 = 23.75, drawn from 24 past the end margin.
    ASSERT_EQ(thumb.rects.size(), 1u);
    EXPECT_EQ(thumb.rects[0], (std::vector<int>{2 + 1, 2 + 24, 3, 5}));

    // A press at y 52 (50 along the track, off the thumb) centres the
    // thumb there: start 48, 48 / 95 = 0.505..., two decimals. The x of
    // the pointer plays no part.
    UI_Event press = UI_GadgetFixture::pointer(UI_BUTTON, 7, 52, UI_BUTTON_LEFT);
    s->beginPress(&press);
    EXPECT_FLOAT_EQ(s->getPosition(), 48);
    EXPECT_FLOAT_EQ(v.getFloat(), 0.51f);
}

TEST_F(UI_SliderTest, PointerInsideRedrawsTheLitPart)
{
    // A thumb that lights up with the pointer inside is drawn alone on
    // the next draw (the track is not drawn over again); a track that
    // lights up makes the whole slider draw. Either way the pointer-inside
    // bit reaches the looks' state word.
    const struct
    {
        const char *what;
        bool trackLit, thumbLit;
        size_t trackDraws; // on the draw after the pointer entered
    } cases[] = {
        {"lit thumb", false, true, 0},
        {"lit track", true, false, 1},
        {"both lit: the whole slider", true, true, 1},
        {"nothing lit", false, false, 1},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        UI_Value v(0.5f);
        auto s = slider(104, 0, 1, &v);
        SliderRecordingLook track, thumb;
        track.setFlag(UI_LOOK_LOCATE_BG, c.trackLit);
        thumb.setFlag(UI_LOOK_LOCATE_BG, c.thumbLit);
        s->setLook(&track);
        s->thumbLook = &thumb;
        s->doOpen();
        UI_Event enter = pointer(UI_MOTION, 50);
        s->beginLocate(&enter);
        s->draw(nullptr, 0, 0);
        EXPECT_EQ(track.rects.size(), c.trackDraws);
        ASSERT_EQ(thumb.rects.size(), 1u);
        EXPECT_TRUE(thumb.state.isSet(0x100));
        // The thumb-only mark lasts one draw.
        s->draw(nullptr, 0, 0);
        EXPECT_EQ(track.rects.size(), c.trackDraws + 1);

        UI_Event leave = pointer(UI_MOTION, 200);
        s->endLocate(&leave);
        s->draw(nullptr, 0, 0);
        EXPECT_FALSE(thumb.state.isSet(0x100));
        s->doClose();
    }
}

TEST_F(UI_SliderTest, ReversedSliderDragsFromTheTrackStart)
{
    // Minimum 10, maximum 0 on 104 pixels (travel 95): value 10 sits at the
    // track start. Each step moves the thumb start in pixel order from the
    // previous pointer, keeps it on the track, and writes the value at the
    // precision of one pixel (scale 10). Expected positions and values from
    // a Python transcription of the tracking and rounding rules; the jump
    // back to 10 at x 60 follows from the pointer having been clamped at
    // 200 (the next step counts from there).
    UI_Value v(10.0f);
    UI_ChangeRecorder watcher;
    v.addDependent(&watcher);
    auto s = slider(104, 10, 0, &v);
    ASSERT_EQ(s->getTravel(), 95);
    EXPECT_FLOAT_EQ(s->getPosition(), 95);
    UI_Event press = pointer(UI_BUTTON, 4); // on the thumb: it stays
    s->beginPress(&press);
    EXPECT_FLOAT_EQ(s->getPosition(), 95);
    EXPECT_FLOAT_EQ(v.getFloat(), 10);
    const struct
    {
        int x;
        float position, value;
    } steps[] = {
        {24, 75, 7.9f}, {25, 74, 7.8f}, {25, 74, 7.8f}, {200, 0, 0}, {60, 95, 10},
    };
    for (const auto &st : steps)
    {
        SCOPED_TRACE(st.x);
        UI_Event drag = pointer(UI_MOTION, st.x);
        s->dragMoved(&drag);
        EXPECT_FLOAT_EQ(s->getPosition(), st.position);
        EXPECT_FLOAT_EQ(v.getFloat(), st.value);
    }
    queue->processEvents(0);
    // A drag that does not move the pointer writes nothing.
    EXPECT_EQ(watcher.phases, (std::vector<int>{3, 2, 2, 2, 2}));
    v.removeDependent(&watcher);
}

TEST_F(UI_SliderTest, PressedBitReachesTheThumbNotTheTrack)
{
    // While pressed, the thumb is drawn pressed and the track is not; in
    // fine mode (no thumb is drawn) the track shows the press.
    for (int mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        UI_Value v(0.5f);
        auto s = slider(104, 0, 1, &v);
        SliderRecordingLook track, thumb;
        s->setLook(&track);
        s->thumbLook = &thumb;
        s->dragMode = mode;
        s->doOpen();
        UI_Event press = pointer(UI_BUTTON, 50);
        s->beginPress(&press);
        s->draw(nullptr, 0, 0);
        ASSERT_FALSE(track.rects.empty());
        EXPECT_EQ(track.state.isSet(0x4), mode == 1);
        if (mode == 0)
        {
            ASSERT_EQ(thumb.rects.size(), 1u);
            EXPECT_TRUE(thumb.state.isSet(0x4));
        }
        UI_Event release = pointer(UI_BUTTON, 50);
        s->loseFocus(&release);
        s->draw(nullptr, 0, 0);
        EXPECT_FALSE(track.state.isSet(0x4));
        s->doClose();
    }
}
