#include "tests/ui/UI_GadgetFixture.h"
#include "render/RE_OGLFont.h"
#include "ui/UI_FloaterInputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Value.h"
#include "util/UT_Color.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

class UI_FloaterInputFieldTest : public UI_GadgetFixture
{
};

// Writes down the background it is asked to render with.
class UI_RecordingLook : public UI_Look
{
public:
    UI_RecordingLook() : UI_Look(UT_Color(UT_Color::RGB, 0.5f, 0.25f, 0.1f)) {}
    void render(RE_OGLRender *, int, int, int, int, void *) override
    {
        float c[3];
        getBackground().getRGB(&c[0], &c[1], &c[2]);
        seen.push_back({c[0], c[1], c[2]});
    }
    std::vector<std::vector<float>> seen;
};

// Fixed metrics: every byte 9 pixels wide, 12 pixels high.
class UI_FixedFont : public RE_OGLFont
{
public:
    UI_FixedFont() : RE_OGLFont(nullptr, "fixed", 10) {}
    int getStringWidth(const char *text) override
    {
        return 9 * int(std::strlen(text));
    }
    int getHeight() override { return 12; }
    int getDescent() override { return 3; }
};

} // namespace

// The fitted size from the field's font: a text takes the width of its
// text, a number field the width of "-88.888" whatever its value; at least
// 40 pixels; 4 pixels of padding each way, in units of the pixels per unit.
TEST_F(UI_FloaterInputFieldTest, FittedSizeFollowsTheFontsWidths)
{
    struct Case {
        const char *name;
        int type;
        const char *text;
        float number;
        int pixels;
    } cases[] = {
        {"short text is raised to 40", UI_INPUT_TEXT, "ab", 0, 40},
        {"text of ten bytes", UI_INPUT_TEXT, "abcdefghij", 0, 90},
        {"float", UI_INPUT_FLOAT, nullptr, 1.5f, 63},
        {"long float", UI_INPUT_FLOAT, nullptr, -123456.789f, 63},
        {"integer", UI_INPUT_INTEGER, nullptr, 123456789.0f, 63},
    };
    const float ppu = float(UIpixelsPerUnit(nullptr));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UI_FixedFont font;
        UI_Value v(c.text ? c.text : "");
        UI_Value n(c.number);
        UI_FloaterInputField f(nullptr);
        f.setFieldType(c.type);
        f.setFont(&font);
        f.doOpen();
        f.setValue(c.text ? &v : &n);
        EXPECT_EQ(f.fittedTextWidth(nullptr), c.pixels);
        EXPECT_FLOAT_EQ(f.getUnitWidth(), float(c.pixels + 4) / ppu);
        EXPECT_FLOAT_EQ(f.getUnitHeight(), float(12 + 4) / ppu);
    }
}

TEST_F(UI_FloaterInputFieldTest, EmptyTextTakesTheSmallestWidth)
{
    // Half a unit is 5 pixels, raised to 40, plus 4: 4.4 units.
    UI_FloaterInputField f(nullptr);
    f.layout(nullptr);
    EXPECT_EQ(f.fittedTextWidth(nullptr), 40);
    EXPECT_FLOAT_EQ(f.getUnitWidth(), 4.4f);
}

TEST_F(UI_FloaterInputFieldTest, LongerValueWidensAtOnceAndGivenSizesStay)
{
    UI_Value v("ab");
    UI_FloaterInputField f(nullptr);
    f.doOpen();
    f.setValue(&v);
    float narrow = f.getUnitWidth();
    EXPECT_FLOAT_EQ(narrow, 4.4f);
    v.setValue("a text much wider than forty pixels");
    f.valueChanged(1);
    EXPECT_GT(f.getUnitWidth(), narrow);
    EXPECT_FLOAT_EQ(f.getUnitWidth(),
                    float(f.fittedTextWidth(nullptr) + 4) / 10);

    // A width given from outside is kept; the height is still fitted.
    // This departs from resetting both sizes to 0 on every value change:
    // that reset would throw a width declared in the .ui file away at the
    // first change (binding the value already is one), so a floater could
    // never keep its declared width; only the sizes nobody set are fitted.
    UI_Value n(1.5f);
    UI_FloaterInputField g(nullptr);
    g.setFieldType(UI_INPUT_FLOAT);
    g.setSize(3, 0);
    g.doOpen();
    g.setValue(&n);
    n.setValue(-12345.678f);
    g.valueChanged(1);
    EXPECT_FLOAT_EQ(g.getUnitWidth(), 3);
    EXPECT_GT(g.getUnitHeight(), 0);
}

TEST_F(UI_FloaterInputFieldTest, BackgroundShowsFromThePressToTheFocusLeaving)
{
    UI_Value v("text");
    UI_FloaterInputField f(nullptr, 5, 1);
    f.setValue(&v);
    EXPECT_EQ(f.drawFlags & 0x1, 0u);
    UI_Event press = pointer(UI_BUTTON, 10, 5, UI_BUTTON_LEFT);
    f.beginPress(&press);
    EXPECT_EQ(f.drawFlags & 0x1, 1u);
    f.keyboardFocusLost(nullptr);
    EXPECT_EQ(f.drawFlags & 0x1, 0u);
}

// While pressed the look's background shows 1.2 times brighter for that
// drawing only; a pressed floater drawn while closed draws nothing and
// leaves the colour as it was; without the press and before any click the
// look is not drawn behind the text.
TEST_F(UI_FloaterInputFieldTest, PressedDrawingBrightensTheBackgroundForThatDrawing)
{
    struct Case {
        const char *name;
        bool open;
        bool pressed;
        bool clicked;
        std::vector<std::vector<float>> want;
    } cases[] = {
        {"pressed and open", true, true, true, {{0.6f, 0.3f, 0.12f}}},
        {"pressed and closed", false, true, true, {}},
        {"open, never clicked", true, false, false, {}},
        {"open, clicked, released", true, false, true, {{0.5f, 0.25f, 0.1f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UI_RecordingLook look;
        UI_Value v("text");
        UI_FloaterInputField f(&look, 5, 1);
        f.setValue(&v);
        if (c.open)
            f.doOpen();
        if (c.clicked)
            f.drawFlags |= 0x1u;
        f.flags().set(UI_FEEL_ARMED, c.pressed);
        f.draw(nullptr, 0, 0);
        ASSERT_EQ(look.seen.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); i++)
            for (size_t k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(look.seen[i][k], c.want[i][k]);
        float after[3];
        look.getBackground().getRGB(&after[0], &after[1], &after[2]);
        EXPECT_FLOAT_EQ(after[0], 0.5f);
        EXPECT_FLOAT_EQ(after[1], 0.25f);
        EXPECT_FLOAT_EQ(after[2], 0.1f);
    }
}

// The floater has one font, the field's: a font set on it is the one it
// answers (and so measures and draws with); the button font is looked up
// only while none is set.
TEST_F(UI_FloaterInputFieldTest, AFontSetOnTheFieldIsTheOneItUses)
{
    RE_OGLFont font(nullptr, "given", 10);
    UI_FloaterInputField f(nullptr);
    EXPECT_EQ(f.getFont(nullptr), nullptr);
    f.setFont(&font);
    EXPECT_EQ(f.getFont(nullptr), &font);
    EXPECT_EQ(f.fontField(), &font);
}
