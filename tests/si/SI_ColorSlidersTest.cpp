#include "si/SI_ColorSliders.h"

#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Slider.h"
#include "si/SI_Slider.h"
#include "ui/UI_Text.h"
#include "ui/UI_Vector.h"
#include "util/UT_Color.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The expected numbers come from Python's colorsys (hue as a fraction of
// a turn there, in degrees here):
//   colorsys.rgb_to_hsv(1, 0, 0)            -> (0.0, 1.0, 1)
//   colorsys.hsv_to_rgb(120/360, 1, 1)      -> (0.0, 1, 0.0)
//   colorsys.rgb_to_hsv(0.25, 0.5, 0.75)    -> (0.58333, 0.66667, 0.75)
//   colorsys.hsv_to_rgb(200/360, 0, 0.8)    -> (0.8, 0.8, 0.8)
//   colorsys.hsv_to_rgb(210/360, 1, 0.75)   -> (0.0, 0.375, 0.75)
//   colorsys.hsv_to_rgb(210/360, 2/3, 1)    -> (0.33333, 0.66667, 1)
class SI_ColorSlidersTest : public UI_GadgetFixture
{
protected:
    void deliver()
    {
        for (int i = 0; i < 8; i++)
            queue->deliverPass();
    }
    static void expectColour(const UT_Color &c, float r, float g, float b)
    {
        float cr, cg, cb;
        c.getRGB(&cr, &cg, &cb);
        EXPECT_NEAR(cr, r, 1e-5);
        EXPECT_NEAR(cg, g, 1e-5);
        EXPECT_NEAR(cb, b, 1e-5);
    }
    static void expectRgb(const UI_Value &v, float r, float g, float b)
    {
        float c[3];
        v.getValues(c, 3);
        EXPECT_NEAR(c[0], r, 1e-5);
        EXPECT_NEAR(c[1], g, 1e-5);
        EXPECT_NEAR(c[2], b, 1e-5);
    }
    // Moves channel i as its slider does.
    static void slide(SI_ColorSliders &e, int i, float v)
    {
        UI_Value *c = e.getChannels().getComponent(i);
        c->setValue(v);
        c->changed(e.getSlider(i)->getSlider(), 1);
    }
    static std::string shown(SI_ColorSliders &e, int i)
    {
        std::string t = e.getSlider(i)->getField()->getText();
        return t.substr(t.find_first_not_of(' '));
    }
};

} // namespace

TEST_F(SI_ColorSlidersTest, HsvChannelsFollowTheColourBothWays)
{
    const float red[3] = {1, 0, 0};
    UI_Value colour(red, 3);
    SI_HSVsliders e;
    e.setValue(&colour);
    e.setValue(&colour); // the same value twice: one set of links
    // The colour has the editor, its channels and the ramp follower.
    EXPECT_EQ(colour.getDependentCount(), 3);
    EXPECT_EQ(e.getChannels().getDependentCount(), 1);
    e.doOpen();
    e.layout(nullptr);
    deliver();
    EXPECT_FLOAT_EQ(e.getChannels().getComponent(0)->getFloat(), 0.0f);
    EXPECT_FLOAT_EQ(e.getChannels().getComponent(1)->getFloat(), 1.0f);
    EXPECT_FLOAT_EQ(e.getChannels().getComponent(2)->getFloat(), 1.0f);
    EXPECT_NE(shown(e, 0).find(".0"), std::string::npos);
    EXPECT_EQ(std::stof(shown(e, 0)), 0.0f);
    EXPECT_EQ(shown(e, 1), "1.000");
    EXPECT_EQ(shown(e, 2), "1.000");

    slide(e, 0, 120);
    deliver();
    expectRgb(colour, 0, 1, 0);

    // The owner changes the colour: the channels follow.
    const float c2[3] = {0.25f, 0.5f, 0.75f};
    colour.setValues(c2, 3);
    colour.changed(nullptr);
    deliver();
    EXPECT_NEAR(e.getChannels().getComponent(0)->getFloat(), 210.0f, 1e-3);
    EXPECT_NEAR(e.getChannels().getComponent(1)->getFloat(), 2.0f / 3, 1e-5);
    EXPECT_NEAR(e.getChannels().getComponent(2)->getFloat(), 0.75f, 1e-5);
}

// A grey has no hue of its own: the channels keep the hue the colour
// conversions last remembered (one for the whole process), so moving the
// saturation to 0 leaves the hue slider where it was, and a grey set by
// the owner after some other colour was converted shows that colour's hue
// (colorsys.rgb_to_hsv(0, 0.5, 0.75) -> hue 200/360; pure green -> 120/360).
TEST_F(SI_ColorSlidersTest, AGreyKeepsTheLastConvertedHue)
{
    const float blue[3] = {0.0f, 0.5f, 0.75f};
    UI_Value colour(blue, 3);
    SI_HSVsliders e;
    e.setValue(&colour);
    e.layout(nullptr);
    deliver();
    EXPECT_NEAR(e.getChannels().getComponent(0)->getFloat(), 200.0f, 1e-3);

    slide(e, 1, 0);
    deliver();
    expectRgb(colour, 0.75f, 0.75f, 0.75f);
    EXPECT_NEAR(e.getChannels().getComponent(0)->getFloat(), 200.0f, 1e-3);
    EXPECT_FLOAT_EQ(e.getChannels().getComponent(1)->getFloat(), 0.0f);

    // The grey coming back from the owner keeps the hue as well.
    const float grey[3] = {0.8f, 0.8f, 0.8f};
    colour.setValues(grey, 3);
    colour.changed(nullptr);
    deliver();
    EXPECT_NEAR(e.getChannels().getComponent(0)->getFloat(), 200.0f, 1e-3);
    EXPECT_FLOAT_EQ(e.getChannels().getComponent(2)->getFloat(), 0.8f);

    // Another conversion in between: the next grey takes its hue.
    float h, sat, v;
    UTrgbToHsv(0, 1, 0, &h, &sat, &v);
    const float grey2[3] = {0.4f, 0.4f, 0.4f};
    colour.setValues(grey2, 3);
    colour.changed(nullptr);
    deliver();
    EXPECT_NEAR(e.getChannels().getComponent(0)->getFloat(), 120.0f, 1e-3);
    EXPECT_FLOAT_EQ(e.getChannels().getComponent(2)->getFloat(), 0.4f);
}

TEST_F(SI_ColorSlidersTest, TracksShowWhatEachSliderWouldGive)
{
    const float c[3] = {0.2f, 0.4f, 0.6f};
    UI_Value colour(c, 3);
    SI_RGBsliders rgb(&colour);
    rgb.layout(nullptr);
    deliver();
    const float want[3][2][3] = {{{0, 0.4f, 0.6f}, {1, 0.4f, 0.6f}},
                                 {{0.2f, 0, 0.6f}, {0.2f, 1, 0.6f}},
                                 {{0.2f, 0.4f, 0}, {0.2f, 0.4f, 1}}};
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        expectColour(rgb.getTrackLook(i)->getBackground(), want[i][0][0],
                     want[i][0][1], want[i][0][2]);
        expectColour(rgb.getTrackLook(i)->getForeground(), want[i][1][0],
                     want[i][1][1], want[i][1][2]);
    }

    // HSV: saturation from the grey of the value to full saturation, value
    // up to full brightness at this hue and saturation.
    const float c2[3] = {0.25f, 0.5f, 0.75f};
    UI_Value colour2(c2, 3);
    SI_HSVsliders hsv;
    hsv.setValue(&colour2);
    hsv.layout(nullptr);
    deliver();
    expectColour(hsv.getTrackLook(1)->getBackground(), 0.75f, 0.75f, 0.75f);
    expectColour(hsv.getTrackLook(1)->getForeground(), 0.0f, 0.375f, 0.75f);
    expectColour(hsv.getTrackLook(2)->getBackground(), 0, 0, 0);
    expectColour(hsv.getTrackLook(2)->getForeground(), 1.0f / 3, 2.0f / 3, 1);
}

// The tracks are the toolkit's ramps: the HSV editor's the factory's hue
// circle unrolled (HSV 0 to 360 at full saturation and value), the RGB
// editor's from the colour with the channel at 0 to the colour with it at 1.
TEST_F(SI_ColorSlidersTest, TracksAreRampsBetweenTheChannelEnds)
{
    SI_HSVsliders hsv;
    hsv.layout(nullptr);
    ASSERT_NE(hsv.getTrackLook(0), nullptr);
    EXPECT_STREQ(hsv.getTrackLook(0)->className(), "UI_RampRect");
    const UT_Color &from = hsv.getTrackLook(0)->getBackground();
    const UT_Color &to = hsv.getTrackLook(0)->getForeground();
    EXPECT_EQ(from.getSpace(), UT_Color::HSV);
    EXPECT_EQ(to.getSpace(), UT_Color::HSV);
    const float hueEnds[2][3] = {{0, 1, 1}, {360, 1, 1}};
    for (int k = 0; k < 3; k++)
    {
        EXPECT_FLOAT_EQ(from.getValue(k), hueEnds[0][k]);
        EXPECT_FLOAT_EQ(to.getValue(k), hueEnds[1][k]);
    }
    const float grey[3] = {0.2f, 0.4f, 0.6f};
    UI_Value colour(grey, 3);
    SI_RGBsliders rgb(&colour);
    rgb.layout(nullptr);
    deliver();
    const float lows[3][3] = {{0, 0.4f, 0.6f}, {0.2f, 0, 0.6f}, {0.2f, 0.4f, 0}};
    const float highs[3][3] = {{1, 0.4f, 0.6f}, {0.2f, 1, 0.6f}, {0.2f, 0.4f, 1}};
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(rgb.getTrackLook(i), nullptr);
        EXPECT_STREQ(rgb.getTrackLook(i)->className(), "UI_RampRect");
        EXPECT_EQ(rgb.getTrackLook(i)->getBorderStyle(), UI_BORDER_BEVEL);
        expectColour(rgb.getTrackLook(i)->getBackground(), lows[i][0], lows[i][1], lows[i][2]);
        expectColour(rgb.getTrackLook(i)->getForeground(), highs[i][0], highs[i][1], highs[i][2]);
    }
}

// Each channel is a labelled slider in a row: its caption and its number
// field each take 0.15 of the row, the slider the rest; the RGB sliders
// run 0 to 1, the hue 0 to 360 degrees and saturation and value 0 to 1.
TEST_F(SI_ColorSlidersTest, ChannelsAreLabelledSliderRows)
{
    const float c[3] = {0.2f, 0.4f, 0.6f};
    UI_Value colour(c, 3);
    SI_RGBsliders rgb(&colour);
    SI_HSVsliders hsv;
    const struct
    {
        SI_ColorSliders *editor;
        const char *captions[3];
        float max[3];
    } editors[] = {{&rgb, {"Red:", "Green:", "Blue:"}, {1, 1, 1}},
                   {&hsv, {"Hue:", "Sat:", "Value:"}, {360, 1, 1}}};
    for (const auto &ed : editors)
    {
        ed.editor->setSize(4.0f, 0);
        ed.editor->layout(nullptr);
        for (int i = 0; i < 3; i++)
        {
            SCOPED_TRACE(ed.captions[i]);
            SI_Slider *s = ed.editor->getSlider(i);
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(s->isRow());
            ASSERT_NE(s->getField(), nullptr);
            ASSERT_NE(s->getSlider(), nullptr);
            ASSERT_NE(s->getCaption(), nullptr);
            EXPECT_STREQ(dynamic_cast<UI_Text *>(s->getCaption())->getText(),
                         ed.captions[i]);
            const float w = s->getUnitWidth();
            ASSERT_GT(w, 0);
            EXPECT_NEAR(s->getField()->getUnitWidth(), 0.15f * w, 1e-4);
            EXPECT_EQ(s->getSlider()->getValue(), ed.editor->getChannels().getComponent(i));
            EXPECT_FLOAT_EQ(s->getSlider()->getMinimum(), 0.0f);
            EXPECT_FLOAT_EQ(s->getSlider()->getMaximum(), ed.max[i]);
        }
    }
}

// Binding a second colour moves every link: the old colour keeps none of
// the editor's objects and no longer moves its channels or tracks, the new
// one takes over the channels at once (sliders already made) and its
// changes redraw the tracks.
TEST_F(SI_ColorSlidersTest, RebindingMovesTheLinksToTheNewColour)
{
    const float a[3] = {0.2f, 0.4f, 0.6f};
    const float b[3] = {0.5f, 0.25f, 1.0f};
    UI_Value first(a, 3), second(b, 3);
    SI_RGBsliders rgb(&first);
    rgb.layout(nullptr);
    deliver();
    EXPECT_EQ(first.getDependentCount(), 3);

    rgb.setValue(&second);
    deliver();
    EXPECT_EQ(first.getDependentCount(), 0);
    EXPECT_EQ(second.getDependentCount(), 3);
    EXPECT_EQ(rgb.getChannels().getDependentCount(), 1);
    EXPECT_FLOAT_EQ(rgb.getChannels().getComponent(1)->getFloat(), 0.25f);
    expectColour(rgb.getTrackLook(1)->getBackground(), 0.5f, 0, 1);
    expectColour(rgb.getTrackLook(1)->getForeground(), 0.5f, 1, 1);

    // The old colour's changes reach nothing.
    const float grey[3] = {0.1f, 0.1f, 0.1f};
    first.setValues(grey, 3);
    first.changed(nullptr);
    deliver();
    EXPECT_FLOAT_EQ(rgb.getChannels().getComponent(0)->getFloat(), 0.5f);

    // The new colour's change moves the ramps: red runs over (r, g, b) with
    // r from 0 to 1.
    const float c[3] = {0.3f, 0.6f, 0.9f};
    second.setValues(c, 3);
    second.changed(nullptr);
    deliver();
    expectColour(rgb.getTrackLook(0)->getBackground(), 0, 0.6f, 0.9f);
    expectColour(rgb.getTrackLook(0)->getForeground(), 1, 0.6f, 0.9f);

    // A slider's move reaches the new colour only.
    slide(rgb, 2, 0.0f);
    deliver();
    expectRgb(second, 0.3f, 0.6f, 0.0f);
    expectRgb(first, 0.1f, 0.1f, 0.1f);
}
