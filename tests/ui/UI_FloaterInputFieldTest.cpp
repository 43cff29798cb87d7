#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_FloaterInputField.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>

namespace {

class UI_FloaterInputFieldTest : public UI_GadgetFixture
{
};

} // namespace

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
