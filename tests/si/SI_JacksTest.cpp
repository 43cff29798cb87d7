#include "si/SI_Jacks.h"

#include "si/SI_Install.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_InputField.h"
#include "ui/UI_PolarJack.h"
#include "ui/UI_Slider.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Slider.h"
#include "ui/UI_Text.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>

namespace {

class SI_JacksTest : public UI_GadgetFixture
{
protected:
    SI_JacksTest() : UI_GadgetFixture(100) {}
    void TearDown() override
    {
        UIresetDialogReader();
        UIresetWidgetFactory();
        UI_GadgetFixture::TearDown();
    }
};

} // namespace

TEST_F(SI_JacksTest, PadSideIsTheSmallerRoom)
{
    struct Case
    {
        float w, h, colW, sliderH, side;
    };
    // m 0.1, s 0.07: min(w - 0.27 - colW, h - 0.27 - sliderH). A jack too
    // narrow for its column would give a negative side, which no gadget can
    // have (its rectangle would be turned inside out): the pad shrinks to
    // nothing instead.
    const Case cases[] = {
        {3.0f, 2.5f, 1.0f, 0.3f, 1.73f},
        {3.0f, 5.0f, 1.0f, 0.3f, 1.73f},
        {6.0f, 2.5f, 1.0f, 0.3f, 1.93f},
        {1.0f, 2.5f, 1.0f, 0.3f, 0.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.w);
        EXPECT_NEAR(SI_PolarJack::padSide(c.w, c.h, 0.1f, 0.07f, c.colW,
                                          c.sliderH),
                    c.side, 1e-5);
    }
}

TEST_F(SI_JacksTest, PolarJackLaysOutItsPartsAndBindsTheValue)
{
    UI_Vector v(3, UI_Value::FLOAT);
    SI_PolarJack jack(&v);
    // Attaching sets the components' format.
    for (int i = 0; i < 3; i++)
        EXPECT_STREQ(v.getComponent(i)->getFormat(), "%5.3f");
    jack.setSize(3.0f, 2.5f);
    jack.layout(nullptr);
    UI_PolarJack *pad = jack.getPad();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getValue(), &v);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(jack.getField(i)->getField()->getValue(), v.getComponent(i));
    // The pad is the square the room leaves beside the fields and above
    // the slider, which spans both.
    const float colW = jack.getColumn()->getUnitWidth();
    const float sliderH = jack.getRadiusSlider()->getUnitHeight();
    ASSERT_GT(colW, 0);
    ASSERT_GT(sliderH, 0);
    const float side = SI_PolarJack::padSide(3.0f, 2.5f, 0.1f, 0.07f, colW, sliderH);
    EXPECT_GT(side, 0);
    EXPECT_NEAR(pad->getUnitWidth(), side, 1e-5);
    EXPECT_NEAR(pad->getUnitHeight(), side, 1e-5);
    EXPECT_NEAR(jack.getRadiusSlider()->getUnitWidth(), colW + side + 0.07f, 1e-5);

    // Positions go to and from the bound value.
    jack.setPosition(1.0f, 2.0f, 3.0f);
    float x, y, z;
    jack.getPosition(&x, &y, &z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 3.0f);
    // Unbound, the pad and the fields let the value go.
    jack.setValue(nullptr);
    EXPECT_EQ(pad->getValue(), nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(jack.getField(i)->getField()->getValue(), nullptr);
    EXPECT_FALSE(v.hasDependent(pad));
    SI_PolarJack empty;
    empty.setPosition(4, 5, 6);
    empty.getPosition(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    // Without a size of its own: 2.125 by 1.5 inside margins and spacing.
    empty.defaultSize(nullptr);
    EXPECT_NEAR(empty.getUnitWidth(), 0.27f + 2.125f, 1e-5);
    EXPECT_NEAR(empty.getUnitHeight(), 0.27f + 1.5f, 1e-5);
}

TEST_F(SI_JacksTest, RadiusSliderIsLogarithmic)
{
    UI_Vector v(3, UI_Value::FLOAT);
    SI_PolarJack jack(&v);
    jack.setSize(3.0f, 2.5f);
    jack.layout(nullptr);
    UI_Slider *track = jack.getRadiusSlider()->getSlider();
    // Python: math.log(1.001), math.log(1001).
    EXPECT_NEAR(track->getMinimum(), 0.0009995003f, 1e-7);
    EXPECT_NEAR(track->getMaximum(), 6.9087548f, 1e-5);
    // The radius 1 sits at (ln 2 - ln 1.001) / (ln 1001 - ln 1.001) of
    // the travel, about a tenth.
    UI_Value *radius = jack.getPad()->getVector().getComponent(0);
    ASSERT_EQ(jack.getRadiusSlider()->getSlider()->getValue(), radius);
    radius->setValue(1.0f);
    track->valueChanged(1);
    ASSERT_GT(track->getTravel(), 0);
    EXPECT_NEAR(track->getPosition() / track->getTravel(), 0.1001986, 1e-4);
}

// The radius is a labelled slider row whose caption and number field take
// 0.15 of it each; the position fields are captioned fields whose
// captions take a quarter of them.
TEST_F(SI_JacksTest, RadiusAndPositionAreLabelledEditors)
{
    UI_Vector v(3, UI_Value::FLOAT);
    SI_PolarJack jack(&v);
    jack.setSize(3.0f, 2.5f);
    jack.layout(nullptr);
    SI_Slider *radius = jack.getRadiusSlider();
    ASSERT_NE(radius, nullptr);
    EXPECT_TRUE(radius->isRow());
    ASSERT_NE(radius->getCaption(), nullptr);
    EXPECT_STREQ(dynamic_cast<UI_Text *>(radius->getCaption())->getText(), "Radius:");
    ASSERT_NE(radius->getField(), nullptr);
    EXPECT_NEAR(radius->getField()->getUnitWidth(), 0.15f * radius->getUnitWidth(), 1e-4);
    EXPECT_EQ(radius->getField()->getValue(), jack.getPad()->getVector().getComponent(0));
    const char *captions[3] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(captions[i]);
        SI_InputField *f = jack.getField(i);
        ASSERT_NE(f, nullptr);
        EXPECT_FLOAT_EQ(f->getLabelFraction(), 0.25f);
        EXPECT_EQ(f->getField()->getValue(), v.getComponent(i));
    }
}

TEST_F(SI_JacksTest, DialogsBuildTheJacks)
{
    SIinstall();
    UI_SymbolTables app("owner");
    const std::string text = "a = ANGLEJACK; p = POLARJACK;";
    ASSERT_EQ(UIparseBytesFor(text.data(), text.size(), "test.ui", &app), 1);
    auto *a = dynamic_cast<SI_AngleJack *>(app.getObjectSymbol("a"));
    ASSERT_NE(a, nullptr);
    a->layout(nullptr);
    EXPECT_NE(a->getLook(), nullptr);
    EXPECT_NE(dynamic_cast<SI_PolarJack *>(app.getObjectSymbol("p")), nullptr);
}

// Built from a dialog script with and without its own size: the slider and
// the column are laid out first, then an unset width becomes 2 x 0.1 +
// 0.07 + 2.125 and an unset height 2 x 0.1 + 0.07 + 1.5; the pad is the
// square that room leaves beside the column and above the slider, and the
// slider spans the column, the pad and the spacing. The toolkit's own
// layout that follows places the stretched row on whole pixels (100 to the
// unit here), so the outer size is checked to within one pixel.
TEST_F(SI_JacksTest, DialogPolarJacksFillOnlyTheUnsetSize)
{
    SIinstall();
    const struct {
        const char *size;  // the script's SIZE, "" for none
        float w, h;        // the size the pad is fitted into
    } cases[] = {
        {"SIZE(3, 2.5)", 3.0f, 2.5f},
        {"SIZE(3, 0)", 3.0f, 1.77f},
        {"SIZE(0, 2.5)", 2.395f, 2.5f},
        {"", 2.395f, 1.77f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        UI_SymbolTables app("owner");
        const std::string text = std::string("p = POLARJACK ") + c.size + ";";
        ASSERT_EQ(UIparseBytesFor(text.data(), text.size(), "test.ui", &app), 1);
        auto *jack = dynamic_cast<SI_PolarJack *>(app.getObjectSymbol("p"));
        ASSERT_NE(jack, nullptr);
        jack->layout(nullptr);
        EXPECT_NEAR(jack->getUnitWidth(), c.w, 0.01f);
        EXPECT_NEAR(jack->getUnitHeight(), c.h, 0.01f);
        const float colW = jack->getColumn()->getUnitWidth();
        const float sliderH = jack->getRadiusSlider()->getUnitHeight();
        ASSERT_GT(colW, 0);
        ASSERT_GT(sliderH, 0);
        const float side = std::max(
            0.0f, std::min(c.w - 0.27f - colW, c.h - 0.27f - sliderH));
        EXPECT_NEAR(jack->getPad()->getUnitWidth(), side, 1e-5);
        EXPECT_NEAR(jack->getPad()->getUnitHeight(), side, 1e-5);
        EXPECT_NEAR(jack->getRadiusSlider()->getUnitWidth(), colW + side + 0.07f, 1e-5);
    }
}
