// The labelled slider and knob: which parts exist for which fractions, how
// a row and a column share the width, the process-wide defaults, and the
// hand-on of a bound value to the parts.
#include "si/SI_Install.h"
#include "si/SI_Knob.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_ParmSlider.h"
#include "si/SI_Parts.h"
#include "si/SI_Slider.h"

#include "render/RE_OGLFont.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Knob.h"
#include "ui/UI_Slider.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string.h>
#include <string>

namespace {

class SI_SliderTest : public UI_GadgetFixture
{
protected:
    void TearDown() override
    {
        SI_Slider::resetDefaults();
        UIresetDialogReader();
        UIresetWidgetFactory();
        SIresetLooks();
        UI_GadgetFixture::TearDown();
    }
    static void layout(UI_Feel &f)
    {
        f.setLayoutValid(0);
        f.layout(nullptr);
    }
};

TEST_F(SI_SliderTest, DialogSizesShapeTheSliderFieldsBuiltAfterThem)
{
    // "SF_SIZES label field length" holds both fractions to 0 .. 0.9 and
    // a length of 0 or less to 1; a slider field read after it takes its
    // parts and, without a width of its own, its length from them.
    SIinstall();
    UI_SymbolTables app("owner");
    const struct {
        const char *sizes;
        float label, field, length;
    } cases[] = {
        {"1.5 -1 0", 0.9f, 0.0f, 1.0f},
        {"0.3 0.2 2.5", 0.3f, 0.2f, 2.5f},
        {"-0.1 0.95 -3", 0.0f, 0.9f, 1.0f},
        {"", 0.15f, 0.15f, 1.0f}, // a bare SF_SIZES restores the defaults
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sizes);
        const std::string name = "s" + std::to_string(n++);
        const std::string text = std::string("SF_SIZES ") + c.sizes + "; " +
                                 name + " = SLIDERFIELD float \"Gain\" 0 10;";
        ASSERT_EQ(UIparseBytesFor(text.data(), text.size(), "sizes.ui", &app),
                  1);
        float got[3] = {-9, -9, -9};
        SI_Slider::getDefaults(&got[0], &got[1], &got[2]);
        EXPECT_FLOAT_EQ(got[0], c.label);
        EXPECT_FLOAT_EQ(got[1], c.field);
        EXPECT_FLOAT_EQ(got[2], c.length);

        auto *s = dynamic_cast<SI_Slider *>(app.getObjectSymbol(name.c_str()));
        ASSERT_NE(s, nullptr);
        layout(*s);
        EXPECT_FLOAT_EQ(s->getDefaultLength(), c.length);
        EXPECT_NEAR(s->getUnitWidth(), c.length, 1e-5);
        EXPECT_EQ(s->getLabelFeel() != nullptr, c.label > 0);
        EXPECT_EQ(s->getField() != nullptr, c.field > 0);
        EXPECT_NE(s->getSlider(), nullptr);
        if (s->getLabelFeel()) {
            EXPECT_NEAR(s->getLabelFeel()->getUnitWidth(),
                        c.label * c.length, 1e-5);
        }
        if (s->getField()) {
            EXPECT_NEAR(s->getField()->getUnitWidth(), c.field * c.length,
                        1e-5);
        }
    }
    // Null pointers are skipped; the reset is the bare SF_SIZES.
    SI_Slider::getDefaults(nullptr, nullptr, nullptr);
    const std::string set = "SF_SIZES 0.4 0.4 3;";
    ASSERT_EQ(UIparseBytesFor(set.data(), set.size(), "sizes.ui", &app), 1);
    // Set directly, the fractions are held to 0 .. 0.9 and a length that is
    // not above 0 becomes 1.
    SI_Slider::setDefaults(1.5f, -1.0f, 0.0f);
    float held[3];
    SI_Slider::getDefaults(&held[0], &held[1], &held[2]);
    EXPECT_FLOAT_EQ(held[0], 0.9f);
    EXPECT_FLOAT_EQ(held[1], 0.0f);
    EXPECT_FLOAT_EQ(held[2], 1.0f);
    SI_Slider::resetDefaults();
    float back[3];
    SI_Slider::getDefaults(&back[0], &back[1], &back[2]);
    EXPECT_FLOAT_EQ(back[0], 0.15f);
    EXPECT_FLOAT_EQ(back[1], 0.15f);
    EXPECT_FLOAT_EQ(back[2], 1.0f);
}

TEST_F(SI_SliderTest, DialogSliderFieldIsACentredRowWithItsRange)
{
    // SLIDERFIELD builds a row whose parts are centred across it (layout
    // code 18), the field of the named type and the slider's range from the
    // numbers or, without them, 0 to 1 for floats and 0 to 10 otherwise.
    SIinstall();
    UI_SymbolTables app("owner");
    const struct {
        const char *text;
        int fieldType;
        float lo, hi;
    } cases[] = {
        {"SLIDERFIELD float \"Gain\"", UI_FIELD_FLOAT, 0, 1},
        {"SLIDERFIELD integer \"Steps\"", UI_FIELD_INTEGER, 0, 10},
        {"SLIDERFIELD string \"Name\" 2 3", UI_FIELD_STRING, 2, 3},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string name = "sf" + std::to_string(n++);
        const std::string text = name + " = " + c.text + ";";
        ASSERT_EQ(UIparseBytesFor(text.data(), text.size(), "sf.ui", &app), 1);
        auto *s = dynamic_cast<SI_Slider *>(app.getObjectSymbol(name.c_str()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getLayoutType(), 18);
        ASSERT_NE(s->getSlider(), nullptr);
        ASSERT_NE(s->getField(), nullptr);
        EXPECT_EQ(s->getField()->getFieldType(), c.fieldType);
        EXPECT_FLOAT_EQ(s->getSlider()->getMinimum(), c.lo);
        EXPECT_FLOAT_EQ(s->getSlider()->getMaximum(), c.hi);
        EXPECT_EQ(s->getSlider()->thumbLook, SIgetLook(5, nullptr));
        layout(*s);
        // The parts take the gadget's layout code.
        EXPECT_EQ(s->getSlider()->getLayoutType(), 18);
    }
}

TEST_F(SI_SliderTest, DialogParmSliderOverAPlainValueIsTheLabelledSlider)
{
    // A parameter slider takes part in a parameter's state only over a
    // state vector (the values of a parameter are vectors); over a plain
    // value it is the labelled slider with the label, field type and range
    // of the description, and it drives that value.
    SIinstall();
    UI_SymbolTables app("owner");
    UI_Vector parm(1, UI_Vector::KIND_FLOAT);
    app.setValueSymbol("pv", &parm, 0);
    const char text[] = "ps = PARMSLIDER(gain) integer \"Gain\" 0 2;\n"
                        "vec = PARMSLIDER(pv) float \"Scale\" 0 2;";
    ASSERT_EQ(UIparseBytesFor(text, sizeof(text) - 1, "ps.ui", &app), 1);
    EXPECT_NE(dynamic_cast<SI_ParmSlider *>(app.getObjectSymbol("vec")), nullptr);

    UI_Object *plain = app.getObjectSymbol("ps");
    ASSERT_NE(plain, nullptr);
    auto *s = dynamic_cast<SI_Slider *>(plain);
    ASSERT_NE(s, nullptr) << plain->className();
    UI_Value *gain = app.getValueSymbol("gain", 0);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(s->getLayoutType(), 18);
    ASSERT_NE(s->getLabelFeel(), nullptr);
    auto *caption = dynamic_cast<UI_Text *>(s->getLabelFeel()->getLook());
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption->getText(), "Gain");
    ASSERT_NE(s->getField(), nullptr);
    EXPECT_EQ(s->getField()->getFieldType(), UI_FIELD_INTEGER);
    EXPECT_EQ(s->getField()->getValue(), gain);
    ASSERT_NE(s->getSlider(), nullptr);
    EXPECT_EQ(s->getSlider()->getValue(), gain);
    EXPECT_FLOAT_EQ(s->getSlider()->getMaximum(), 2);
    // A press past the slider's end writes its maximum into the value.
    s->setSize(4, 0.3f);
    s->doOpen();
    layout(*s);
    UI_Event press = pointer(UI_BUTTON, 10000, 1, UI_BUTTON_LEFT);
    s->getSlider()->beginPress(&press);
    EXPECT_FLOAT_EQ(gain->getFloat(), 2);
}

TEST_F(SI_SliderTest, PartsFollowTheFractions)
{
    const struct {
        const char *text;
        int layout;
        float field, label;
        bool slider, hasField, caption;
    } cases[] = {
        {"x", UI_LAYOUT_HORIZONTAL, 0.5f, 0.5f, false, true, true},
        {"x", UI_LAYOUT_HORIZONTAL, 0.4f, 0.5f, true, true, true},
        {"x", UI_LAYOUT_HORIZONTAL, 0.47f, 0.5f, false, true, true},
        // A column has room for everything.
        {"x", UI_LAYOUT_VERTICAL, 0.9f, 1.0f, true, true, true},
        {"x", UI_LAYOUT_HORIZONTAL, 0.2f, -1.0f, true, true, false},
        {"x", UI_LAYOUT_HORIZONTAL, 0.0f, 0.3f, true, false, true},
        {nullptr, UI_LAYOUT_HORIZONTAL, 0.2f, 0.3f, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.field << " "
                                        << c.label);
        SI_Slider s(c.text, nullptr, nullptr, 4, 0, 1, c.layout, c.field, c.label);
        layout(s);
        EXPECT_EQ(s.getSlider() != nullptr, c.slider);
        EXPECT_EQ(s.getField() != nullptr, c.hasField);
        EXPECT_EQ(s.getLabelFeel() != nullptr, c.caption);
        // The parts are attached caption, field, slider.
        int expected = int(c.slider) + int(c.hasField) + int(c.caption);
        EXPECT_EQ(s.getChildCount(), expected);
        if (c.caption) {
            EXPECT_EQ(s.getChild(0), s.getLabelFeel());
        }
        if (c.slider) {
            EXPECT_EQ(s.getChild(expected - 1), s.getSlider());
        }
        // The number field is the standard labelled field, without a
        // label, whose input field takes numbers; it sits after the
        // caption.
        if (c.hasField) {
            auto *part = dynamic_cast<SI_InputField *>(s.getChild(c.caption ? 1 : 0));
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part, s.getFieldPart());
            EXPECT_EQ(part->getLabelFeel(), nullptr);
            EXPECT_EQ(part->getField(), s.getField());
            EXPECT_EQ(s.getField()->getFieldType(), UI_INPUT_FLOAT);
        }
    }
}

TEST_F(SI_SliderTest, ARowSharesItsWidthByTheFractions)
{
    // Width 4 without margin or spacing: the caption takes 0.3 of it, the
    // field 0.2, the slider stretches over the remaining 2.0.
    SI_Slider s("Gain", nullptr, nullptr, 4, 0, 10, UI_LAYOUT_HORIZONTAL, 0.2f,
                0.3f);
    layout(s);
    EXPECT_FLOAT_EQ(s.getUnitWidth(), 4.0f);
    EXPECT_NEAR(s.getLabelFeel()->getUnitWidth(), 1.2f, 1e-5);
    EXPECT_NEAR(s.getField()->getUnitWidth(), 0.8f, 1e-5);
    EXPECT_NEAR(s.getSlider()->getUnitWidth(), 2.0f, 0.11f);
    EXPECT_EQ(s.getSlider()->getMinimum(), 0.0f);
    EXPECT_EQ(s.getSlider()->getMaximum(), 10.0f);
    // The parts sit side by side in the order caption, field, slider.
    EXPECT_LT(s.getLabelFeel()->getUnitX(), s.getFieldPart()->getUnitX());
    EXPECT_LT(s.getFieldPart()->getUnitX(), s.getSlider()->getUnitX());

    // A column: the size fixes the height, the caption spans the width.
    SI_Slider c("Gain", nullptr, nullptr, 3, 0, 10, UI_LAYOUT_VERTICAL, 0.5f,
                1.0f);
    c.setSize(2, 3);
    layout(c);
    EXPECT_FLOAT_EQ(c.getUnitHeight(), 3.0f);
    EXPECT_NEAR(c.getLabelFeel()->getUnitWidth(), 2.0f, 1e-5);
    EXPECT_NEAR(c.getField()->getUnitWidth(), 1.0f, 1e-5);
    EXPECT_GT(c.getSlider()->getUnitHeight(), 1.0f);
}

TEST_F(SI_SliderTest, ARowSliderIsAsTallAsItsLine)
{
    // Kept on purpose: the slider stretches both ways, not only along the
    // row. Filling only lengthwise, it kept the 0.01-unit thickness the row
    // starts from before the caption and field are measured, and showed as
    // a line one pixel high beside them.
    SI_Slider s("Gain", nullptr, nullptr, 4, 0, 10, UI_LAYOUT_HORIZONTAL, 0.2f, 0.3f);
    layout(s);
    EXPECT_GT(s.getField()->getUnitHeight(), 0.1f);
    EXPECT_NEAR(s.getSlider()->getUnitHeight(), s.getFieldPart()->getUnitHeight(), 1e-4);
}

// A column given only its height takes its width from the slider, whose
// width is still unset before the first layout: the width stays unset, the
// fractions are not applied to it, and the field keeps its natural width.
// (Read as 0.01 units, the field got a fifth of that and could not be
// seen.) A row given only its width likewise takes an unset height.
TEST_F(SI_SliderTest, AnUnsetSizeLeavesThePartsTheirNaturalSizes)
{
    for (int lay : {UI_LAYOUT_VERTICAL, UI_LAYOUT_HORIZONTAL}) {
        SCOPED_TRACE(lay);
        SI_Slider s("Gain", nullptr, nullptr, 4, 0, 10, lay, 0.2f, 0.3f);
        layout(s);
        // The field's natural size in the gadget's layout type.
        float fw = 0, fh = 0;
        SInaturalSize(nullptr, s.getFieldPart(), &fw, &fh);
        ASSERT_GT(fw, 0.1f);
        ASSERT_GT(fh, 0.1f);
        if (lay == UI_LAYOUT_VERTICAL) {
            EXPECT_FLOAT_EQ(s.getUnitHeight(), 4.0f);
            EXPECT_NEAR(s.getFieldPart()->getUnitWidth(), fw, 1e-4);
            EXPECT_GE(s.getUnitWidth(), fw);
            EXPECT_NEAR(s.getSlider()->getUnitWidth(), s.getUnitWidth(), 1e-4);
        } else {
            EXPECT_FLOAT_EQ(s.getUnitWidth(), 4.0f);
            EXPECT_NEAR(s.getFieldPart()->getUnitHeight(), fh, 1e-4);
            EXPECT_GE(s.getUnitHeight(), fh);
        }
    }
}

TEST_F(SI_SliderTest, CaptionTextFlagsFollowTheRowOrColumn)
{
    // The caption's text flags after the first layout: right-justified (8)
    // in a row for both gadgets; in a column 0 for the slider and bottom
    // (2) for the knob.
    const struct {
        bool knob;
        int layout, flags;
    } cases[] = {{false, UI_LAYOUT_HORIZONTAL, 8},
                 {false, UI_LAYOUT_VERTICAL, 0},
                 {true, UI_LAYOUT_HORIZONTAL, 8},
                 {true, UI_LAYOUT_VERTICAL, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.knob ? "knob " : "slider ")
                                        << c.layout);
        UI_Text *caption = nullptr;
        if (c.knob) {
            SI_Knob k("Pan", nullptr, 4, 0, 1, c.layout, 0.3f, 0.3f, 0);
            k.setSize(4, 4);
            layout(k);
            caption = dynamic_cast<UI_Text *>(k.getLabelFeel()->getLook());
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->getJustify(), c.flags);
        } else {
            SI_Slider s("Gain", nullptr, nullptr, 4, 0, 1, c.layout, 0.3f, 0.3f);
            s.setSize(4, 4);
            layout(s);
            caption = dynamic_cast<UI_Text *>(s.getCaption());
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->getJustify(), c.flags);
        }
    }
}

TEST_F(SI_SliderTest, AColumnCaptionIsOneLineHigh)
{
    // Characters 6 pixels wide, lines 10 high: a caption of 40 characters
    // would wrap onto three lines at its preferred nine units, yet above
    // a column's field and slider it keeps one line and two pixels.
    struct FixedFont : RE_OGLFont
    {
        FixedFont() : RE_OGLFont(nullptr, "fixed", 10) {}
        int getDescent() override { return 2; }
        int getHeight() override { return 10; }
        int getCharWidth(char) override { return 6; }
        int getStringWidth(const char *s) override
        {
            return 6 * int(strlen(s));
        }
    } font;
    const char *captions[] = {"Gain", "Distance between two nearest samples"};
    for (const char *caption : captions)
    {
        SCOPED_TRACE(caption);
        SI_Slider c(caption, nullptr, nullptr, 3, 0, 10, UI_LAYOUT_VERTICAL,
                    0.5f, 1.0f);
        c.getCaption()->setFont(&font);
        c.setSize(20, 3);
        layout(c);
        EXPECT_NEAR(c.getLabelFeel()->getUnitHeight(), 1.2f, 1e-5);
        c.getCaption()->setFont(nullptr);
    }
}

TEST_F(SI_SliderTest, ABoundValueGoesToThePartsNotTheGadget)
{
    UI_Value v(0.25f);
    SI_Slider s("a", nullptr, &v, 3, 0, 1, UI_LAYOUT_HORIZONTAL, 0.2f, 0.2f);
    EXPECT_EQ(s.getValue(), nullptr);
    EXPECT_EQ(s.getField()->getValue(), &v);
    EXPECT_EQ(s.getSlider()->getValue(), &v);
    EXPECT_FALSE(v.hasDependent(&s));

    SI_Knob k("b", nullptr, 0, 0, 1, UI_LAYOUT_HORIZONTAL, 0.3f, 0.3f, 0);
    k.setValue(&v);
    EXPECT_EQ(k.getValue(), nullptr);
    EXPECT_EQ(k.getField()->getValue(), &v);
    EXPECT_EQ(k.getKnob()->getValue(), &v);
    EXPECT_FALSE(v.hasDependent(&k));

    // The help reaches every part, the caption too: a slider makes its
    // caption at its first layout, after a panel gave it its help, and the
    // caption, which covers the start of the row, once showed none.
    s.setHelp("tip");
    EXPECT_EQ(s.getSlider()->getHelp(UI_DeviceState()), std::string("tip"));
    EXPECT_EQ(s.getField()->getHelp(UI_DeviceState()), std::string("tip"));
    s.setSize(6, 1);
    layout(s);
    ASSERT_NE(s.getLabelFeel(), nullptr);
    auto *caption = dynamic_cast<UI_HelpFeel *>(s.getLabelFeel());
    ASSERT_NE(caption, nullptr);
    const char *help = caption->getHelp(UI_DeviceState());
    EXPECT_EQ(help ? std::string(help) : std::string("(none)"), "tip");
}

TEST_F(SI_SliderTest, KnobLayouts)
{
    // Neither caption nor field: one knob filling the inner area.
    SI_Knob lone("x", nullptr, 2, 0, 1, UI_LAYOUT_HORIZONTAL, 0, 0, 0);
    lone.setSize(2, 1.5f);
    layout(lone);
    EXPECT_EQ(lone.getChildCount(), 1);
    EXPECT_EQ(lone.getChild(0), lone.getKnob());
    EXPECT_FLOAT_EQ(lone.getKnob()->getUnitWidth(), 2.0f);
    EXPECT_FLOAT_EQ(lone.getKnob()->getUnitHeight(), 1.5f);

    // A column: caption, field and knob stacked; the knob takes the
    // height the others leave.
    SI_Knob col("Pan", nullptr, 4, -1, 1, UI_LAYOUT_VERTICAL, 0.5f, 1.0f, 0);
    col.setSize(2, 4);
    layout(col);
    ASSERT_EQ(col.getChildCount(), 3);
    EXPECT_EQ(col.getChild(0), col.getLabelFeel());
    EXPECT_EQ(col.getChild(2), col.getKnob());
    const float s = col.getSpacing();
    EXPECT_NEAR(s, 0.3f, 1e-5); // 3 pixels at 10 a unit
    EXPECT_NEAR(col.getLabelFeel()->getUnitWidth(), 2.0f, 1e-5);
    EXPECT_NEAR(col.getField()->getUnitWidth(), 1.0f, 1e-5);
    EXPECT_NEAR(col.getKnob()->getUnitHeight(),
                4 - col.getLabelFeel()->getUnitHeight() -
                    col.getField()->getUnitHeight() - 2 * s,
                1e-4);

    // A row: the knob is square.
    SI_Knob row("Pan", nullptr, 5, -1, 1, UI_LAYOUT_HORIZONTAL, 0.3f, 0.3f, 0);
    row.setSize(5, 1);
    layout(row);
    EXPECT_FLOAT_EQ(row.getKnob()->getUnitWidth(),
                    row.getKnob()->getUnitHeight());
    EXPECT_GE(row.getUnitWidth(), 5.0f);
}

TEST_F(SI_SliderTest, KnobRowSharesTheFreeWidthByTheFractions)
{
    // Caption and field beside a square knob: each part keeps its natural
    // width, and what is left after the knob, the margins and two spacings
    // goes to them 1 : 3, as their fractions 0.2 and 0.6.
    SI_Knob row("Pan", nullptr, 10, -1, 1, UI_LAYOUT_HORIZONTAL, 0.6f, 0.2f, 0);
    row.setSize(10, 1);
    float nw[3], nh[3];
    UI_Feel *parts[3] = {row.getKnob(), row.getLabelFeel(), row.getField()};
    for (int i = 0; i < 3; i++)
        SInaturalSize(nullptr, parts[i], &nw[i], &nh[i]);
    layout(row);
    const float m = row.getMargin(), s = row.getSpacing();
    const float W = row.getUnitWidth(), H = row.getUnitHeight();
    const float need = nw[0] + nw[1] + nw[2] + 2 * s + 2 * m;
    ASSERT_GE(W, need);
    const float side =
        std::min(std::max({nw[0], H - 2 * m, nh[1], nh[2]}), nw[0] + W - need);
    EXPECT_NEAR(row.getKnob()->getUnitWidth(), side, 1e-4);
    EXPECT_NEAR(row.getKnob()->getUnitHeight(), side, 1e-4);
    const float left = W - side - 2 * m - 2 * s - nw[1] - nw[2];
    ASSERT_GT(left, 0.0f);
    EXPECT_NEAR(row.getLabelFeel()->getUnitWidth(), nw[1] + left * 0.25f, 1e-4);
    EXPECT_NEAR(row.getField()->getUnitWidth(), nw[2] + left * 0.75f, 1e-4);
    // The parts sit caption, field, knob.
    ASSERT_EQ(row.getChildCount(), 3);
    EXPECT_EQ(row.getChild(0), row.getLabelFeel());
    EXPECT_EQ(row.getChild(2), row.getKnob());
}

} // namespace
