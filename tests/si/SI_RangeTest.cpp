// The range gadgets: decimals held to six with steps fine enough for them,
// the ruler made for divisions and following the decimals, a two-component
// value split over the two fields, and the span clamped when the limits
// value narrows.
#include "si/SI_Range.h"

#include "si/SI_Install.h"
#include "si/SI_Look.h"
#include "tests/si/SI_GadgetFixture.h"
#include "ui/UI_ChartLooks.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Look.h"
#include "ui/UI_Range.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Vector.h"
#include "util/UT_Color.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>

namespace {

class SI_RangeTest : public SI_GadgetFixture
{
protected:
    static void set(UI_Value &v, float a, float b)
    {
        const float pair[2] = {a, b};
        v.setValues(pair, 2);
        v.changed(nullptr, 1);
    }
    static std::pair<float, float> get(const UI_Value &v)
    {
        float pair[2] = {0, 0};
        v.getValues(pair, 2);
        return {pair[0], pair[1]};
    }
};

TEST_F(SI_RangeTest, DecimalsAreHeldToSixAndSixStillStep)
{
    struct Case { short asked, kept; int steps; };
    const Case cases[] = {{9, 6, 1000000}, {6, 6, 1000000}, {5, 5, 100000},
                          {2, 2, 100}, {0, 0, 1}, {-3, 0, 1}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.asked);
        SI_Range g(nullptr, 0, 1, 4, 5);
        g.layout(nullptr);
        g.setDecimals(k.asked);
        EXPECT_EQ(g.getDecimals(), k.kept);
        // The member range holds the decimals as well as the steps.
        EXPECT_EQ(g.getRange().getFurther(), k.kept);
        EXPECT_EQ(g.getRange().getResolution(), k.steps);
        ASSERT_NE(g.getRuler(), nullptr);
        EXPECT_EQ(g.getRuler()->getDecimals(), k.kept);
        EXPECT_EQ(g.getRuler()->getTickCount(), 5);

        // Decimals set before the first layout, as a dialog sets them: the
        // ruler made then reads them from the range.
        SI_Range early(nullptr, 0, 1, 4, 5);
        early.setDecimals(k.asked);
        EXPECT_EQ(early.getRange().getFurther(), k.kept);
        early.layout(nullptr);
        ASSERT_NE(early.getRuler(), nullptr);
        EXPECT_EQ(early.getRuler()->getDecimals(), k.kept);
    }
    // Six decimals snap at millionths, not at a 16-bit step's wrap.
    UI_Vector value(2, UI_Vector::KIND_FLOAT);
    SI_Range g(&value, 0, 1, 4, 5);
    g.setDecimals(6);
    set(value, 0.123456f, 0.654321f);
    deliver();
    EXPECT_NEAR(g.getRange().getLow(), 0.123456, 1e-6);
    EXPECT_NEAR(g.getRange().getHigh(), 0.654321, 1e-6);
    g.setValue(nullptr);
}

TEST_F(SI_RangeTest, FieldsShowTheEndsAndTheLimitsClampTheSpan)
{
    UI_Vector value(2, UI_Vector::KIND_FLOAT);
    set(value, 2, 7);
    SI_Range g(&value, 0, 100, 4, 10);
    g.layout(nullptr);
    deliver();
    // The parts took the value; the gadget let it go.
    EXPECT_EQ(g.getValue(), nullptr);
    EXPECT_EQ(g.getLowField().getValue(), value.getComponent(0));
    EXPECT_EQ(g.getHighField().getValue(), value.getComponent(1));
    EXPECT_EQ(g.getRange().getValue(), &value);
    std::vector<std::string> order;
    for (int i = 0; i < g.getChildCount(); i++)
        order.push_back(g.getChild(i)->className());
    EXPECT_EQ(order, (std::vector<std::string>{"UI_InputField", "UI_Range", "UI_InputField"}));

    UI_Vector limits(2, UI_Vector::KIND_FLOAT);
    set(limits, 0, 100);
    g.setLimitsValue(&limits);
    set(value, 5, 30);
    deliver();
    EXPECT_EQ(get(value), std::make_pair(5.0f, 30.0f));
    set(limits, 10, 20);
    deliver();
    EXPECT_FLOAT_EQ(g.getRange().getLow(), 10.0f);
    EXPECT_FLOAT_EQ(g.getRange().getHigh(), 20.0f);
    // The next change of the value is clamped, written back and
    // announced: the fields show the clamped ends.
    value.changed(nullptr, 1);
    deliver();
    EXPECT_EQ(get(value), std::make_pair(10.0f, 20.0f));
    EXPECT_FLOAT_EQ(value.getComponent(0)->getFloat(), 10.0f);
    EXPECT_FLOAT_EQ(value.getComponent(1)->getFloat(), 20.0f);

    // Unbinding empties both fields.
    g.setValue(nullptr);
    EXPECT_EQ(g.getLowField().getValue(), nullptr);
    EXPECT_EQ(g.getHighField().getValue(), nullptr);
    EXPECT_EQ(g.getRange().getValue(), nullptr);
}

TEST_F(SI_RangeTest, LimitsValueGoingLeavesTheRulerWithoutIt)
{
    SI_Range g(nullptr, 0, 1, 4, 5);
    g.layout(nullptr);
    {
        UI_Vector limits(2, UI_Vector::KIND_FLOAT);
        g.setLimitsValue(&limits);
    }
    // No dangling value: setting another works and draws nothing stale.
    UI_Vector other(2, UI_Vector::KIND_FLOAT);
    set(other, 3, 4);
    g.setLimitsValue(&other);
    deliver();
    EXPECT_FLOAT_EQ(g.getRange().getMinimum(), 3.0f);
    EXPECT_FLOAT_EQ(g.getRange().getMaximum(), 4.0f);

    // The slider's ruler lets a limits value that goes go too.
    SI_RangeSlider slider(nullptr, 0, 1, 1, 4.0f, 5);
    slider.layout(nullptr);
    {
        UI_Vector limits(2, UI_Vector::KIND_FLOAT);
        slider.followLimits(&limits);
    }
    slider.followLimits(&other);
    deliver();
    EXPECT_FLOAT_EQ(slider.getMinimum(), 3.0f);
}

TEST_F(SI_RangeTest, SliderHasARulerOnlyWithDivisions)
{
    SI_RangeSlider none(nullptr, 0, 10, 2, 4.0f, 0);
    none.layout(nullptr);
    EXPECT_EQ(none.getRuler(), nullptr);
    EXPECT_EQ(none.getLook(), SIgetLook(4, nullptr));
    EXPECT_EQ(none.getResolution(), 100);
    // The row of fields about a range has a ruler whatever its divisions.
    SI_Range row(nullptr, 0, 10, 0, 0);
    row.setTicks(0);
    row.layout(nullptr);
    ASSERT_NE(row.getRuler(), nullptr);
    EXPECT_EQ(row.getRuler()->getTickCount(), 0);
    EXPECT_EQ(row.getRange().getLook(), SIgetLook(4, nullptr));

    SI_RangeSlider five(nullptr, 0, 10, 3, 4.0f, 5);
    five.layout(nullptr);
    ASSERT_NE(five.getRuler(), nullptr);
    EXPECT_EQ(five.getRuler()->getDecimals(), 3);
    EXPECT_EQ(five.getRuler()->getTickCount(), 5);
    five.setTicks(8);
    ASSERT_NE(five.getRuler(), nullptr);
    EXPECT_EQ(five.getRuler()->getTickCount(), 8);
    EXPECT_EQ(five.getRuler()->getDecimals(), 3);

    // Kept on purpose: the slider holds its decimals to six as the range
    // row does. 10 to the power of a larger count passes what a float can
    // resolve on the track and, from ten on, what an int step count holds.
    SI_RangeSlider fine(nullptr, 0, 1, 9, 4.0f, 0);
    EXPECT_EQ(fine.getResolution(), 1000000);
}

TEST_F(SI_RangeTest, DialogsBuildBothRangeKeywords)
{
    SIinstallListGadgets();
    UI_SymbolTables owner("owner");
    const char *text =
        "w = { LAYOUT(vertical)\n"
        "  a = RANGE 0 50 9 4 VALUE(span.val);\n"
        "  b = RANGE RANGEVALUE(lim.val) 2 VALUE(span2.val);\n"
        "  c = RANGESLIDER 0 10 1 VALUE(span3.val);\n"
        "  d = RANGESLIDER RANGEVALUE(lim.val) 1 5 VALUE(span4.val);\n"
        "}\n";
    testing::internal::CaptureStderr();
    ASSERT_EQ(UIparseBytesFor(text, strlen(text), "ranges.ui", &owner), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("plain feel"), std::string::npos) << err;
    auto *a = dynamic_cast<SI_Range *>(owner.getObjectSymbol("a"));
    auto *b = dynamic_cast<SI_Range *>(owner.getObjectSymbol("b"));
    auto *c = dynamic_cast<SI_RangeSlider *>(owner.getObjectSymbol("c"));
    auto *d = dynamic_cast<SI_RangeSlider *>(owner.getObjectSymbol("d"));
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(a->getDecimals(), 6);
    EXPECT_EQ(a->getTicks(), 4);
    EXPECT_FLOAT_EQ(a->getRange().getMaximum(), 50.0f);
    EXPECT_EQ(b->getDecimals(), 2);
    EXPECT_EQ(c->getDecimals(), 1);
    EXPECT_EQ(c->getTicks(), 0);
    EXPECT_EQ(d->getTicks(), 5);
    EXPECT_FLOAT_EQ(c->getUnitWidth(), 4.0f);
}

// A feel that keeps a count of its kind alive.
class CountedFeel : public UI_Feel
{
public:
    explicit CountedFeel(int &live) : myLive(live) { myLive++; }
    ~CountedFeel() override { myLive--; }

private:
    int &myLive;
};

// The list gadgets destroy only themselves (their parts are members): a
// dialog that names one as a container leaves what it puts inside loose,
// owned by the dialog's tables, where before it was held and never freed.
TEST_F(SI_RangeTest, ListGadgetsTakeNoDialogChildren)
{
    SIinstallListGadgets();
    int live = 0;
    UIsetGadgetBuilder(UI_GADGET_BUTTON, [&live](const UI_GadgetRequest &) -> UI_Feel * {
        return new CountedFeel(live);
    });
    for (const char *text : {"g = RANGE 1 0 4; p = g { BUTTON; BUTTON; }",
                             "g = RANGE 1 0 4; p = g { BUTTON;",
                             "g = CHOOSER 7; p = g { BUTTON; }",
                             "g = TEXTDISPLAY 6; p = g { BUTTON; }"})
    {
        SCOPED_TRACE(text);
        {
            UI_SymbolTables owner("owner");
            testing::internal::CaptureStderr();
            UIparseBytesFor(text, strlen(text), "given.ui", &owner);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find("takes no children"), std::string::npos) << err;
            auto *g = dynamic_cast<UI_Feel *>(owner.getObjectSymbol("g"));
            ASSERT_NE(g, nullptr);
            for (int i = 0; i < g->getChildCount(); i++)
                EXPECT_EQ(dynamic_cast<CountedFeel *>(g->getChild(i)), nullptr);
            EXPECT_GE(live, 1);
        }
        EXPECT_EQ(live, 0);
    }
}

} // namespace

// Both gadgets install their arrows as the range's marks in the order the
// looks are given: the low end's arrow (0 degrees) as the high mark and
// the high end's (180 degrees) as the low mark, grey 0.6 on 0.7, without
// border or fill.
TEST_F(SI_RangeTest, ArrowEndsGoToTheMarksInTheirOrder)
{
    SI_RangeSlider slider(nullptr, 0, 10, 1, 4.0f, 0);
    slider.layout(nullptr);
    SI_Range range(nullptr, 0, 10, 0, 10);
    range.layout(nullptr);
    UI_Range *ranges[2] = {&slider, &range.getRange()};
    for (UI_Range *r : ranges)
    {
        SCOPED_TRACE(r == &slider ? "slider" : "range");
        auto *high = dynamic_cast<UI_BevelArrow *>(r->getHighMarkLook());
        auto *low = dynamic_cast<UI_BevelArrow *>(r->getLowMarkLook());
        ASSERT_NE(high, nullptr);
        ASSERT_NE(low, nullptr);
        EXPECT_EQ(high->angle, 0.0f);
        EXPECT_EQ(low->angle, 180.0f);
        for (UI_BevelArrow *a : {high, low})
        {
            float rgb[3];
            a->getBackground().getRGB(&rgb[0], &rgb[1], &rgb[2]);
            EXPECT_NEAR(rgb[0], 0.6f, 1e-6);
            a->getForeground().getRGB(&rgb[0], &rgb[1], &rgb[2]);
            EXPECT_NEAR(rgb[0], 0.7f, 1e-6);
            EXPECT_EQ(a->getBorderStyle(), 0);
            EXPECT_EQ(a->getOptions() & UI_LOOK_BACKGROUND, 0);
            EXPECT_EQ(a->getOptions() & UI_LOOK_BORDERS, 0);
        }
    }
}

// The track stands behind the bar and both of its parts: grey 0.5, bevelled
// (style 3), without fill. The ruler is black, spans the range's limits
// and follows the same limits value, also once it is made again for new
// decimals or divisions.
TEST_F(SI_RangeTest, TrackAndRulerLooks)
{
    UI_Vector limits(2, UI_Vector::KIND_FLOAT);
    set(limits, 3, 4);
    SI_RangeSlider slider(nullptr, 0, 10, 1, 4.0f, 5);
    slider.followLimits(&limits);
    slider.layout(nullptr);
    SI_Range row(nullptr, 0, 10, 0, 5);
    row.layout(nullptr);
    row.setRange(2, 8);
    UI_Range *ranges[2] = {&slider, &row.getRange()};
    for (UI_Range *r : ranges)
    {
        SCOPED_TRACE(r == &slider ? "slider" : "row");
        auto *track = dynamic_cast<UI_Rectangle *>(r->getEndLook());
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(r->getSpreadLook(), track);
        EXPECT_EQ(r->getMoveLook(), track);
        float rgb[3];
        track->getBackground().getRGB(&rgb[0], &rgb[1], &rgb[2]);
        EXPECT_NEAR(rgb[0], 0.5f, 1e-6);
        EXPECT_NEAR(rgb[2], 0.5f, 1e-6);
        EXPECT_EQ(track->getBorderStyle(), 3);
        EXPECT_EQ(track->getOptions() & UI_LOOK_BACKGROUND, 0);
        auto *ruler = dynamic_cast<UI_Axis *>(r->getScaleLook());
        ASSERT_NE(ruler, nullptr);
        ruler->getForeground().getRGB(&rgb[0], &rgb[1], &rgb[2]);
        EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0f);
    }
    float lo = 0, hi = 0;
    row.getRuler()->shownRange(&lo, &hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(2.0f, 8.0f));
    slider.getRuler()->shownRange(&lo, &hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(3.0f, 4.0f));
    // Remade rulers keep following the limits value.
    row.setLimitsValue(&limits);
    row.setDecimals(2);
    row.setTicks(7);
    slider.setTicks(8);
    for (UI_Axis *ruler : {row.getRuler(), slider.getRuler()})
    {
        ASSERT_NE(ruler, nullptr);
        ruler->shownRange(&lo, &hi);
        EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(3.0f, 4.0f));
    }
    EXPECT_EQ(row.getRange().getScaleLook(), row.getRuler());
    EXPECT_EQ(slider.getScaleLook(), slider.getRuler());
    set(limits, 0, 1);
    slider.followLimits(nullptr);
    row.setLimitsValue(nullptr);
}
