#include "si/SI_Parm.h"
#include "si/SI_Button.h"
#include "si/SI_Jacks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_PolarJack.h"

#include "si/SI_ParmField.h"
#include "si/SI_ParmInstall.h"
#include "si/SI_ParmLabel.h"
#include "tests/si/SI_ParmTestOwner.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Button.h"
#include "ui/UI_ColorRect.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Text.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

// Parameter gadgets read from a test dialog whose owner (the test) holds
// the named values.
class SI_ParmTest : public UI_GadgetFixture
{
protected:
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        SIinstallParmGadgets();
        app.reset(new UI_SymbolTables("owner"));
    }
    void TearDown() override
    {
        app.reset();
        UIresetDialogReader();
        UIresetWidgetFactory();
        SI_ParmField::resetShared();
        SI_ParmLabel::resetShared();
        UI_GadgetFixture::TearDown();
    }
    SI_Parm *parm(const std::string &text, const char *name)
    {
        EXPECT_EQ(UIparseBytesFor(text.data(), text.size(), "parm.ui",
                                  app.get()),
                  1);
        SI_Parm *p = dynamic_cast<SI_Parm *>(app->getObjectSymbol(name));
        if (p)
        {
            p->setSize(6, 0.3f);
            p->layout(nullptr);
            p->doOpen();
        }
        return p;
    }
    void deliver()
    {
        for (int i = 0; i < 6; i++)
            queue->deliverPass();
    }
    // A click of the left button inside a feel.
    static void click(UI_Feel *f, int buttons = UI_BUTTON_LEFT,
                      int modifiers = 0)
    {
        UI_Event e = pointer(UI_BUTTON, 0, 0, buttons);
        int x = 2, y = 2;
        for (UI_Feel *p = f; p; p = p->getParentFeel())
        {
            x += p->getX();
            y += p->getY();
        }
        e.state.x = int16_t(x);
        e.state.y = int16_t(y);
        e.state.modifiers = uint16_t(modifiers);
        f->beginPress(&e);
        f->loseFocus(&e);
    }

    std::unique_ptr<UI_SymbolTables> app;
};

} // namespace

TEST_F(SI_ParmTest, OneComponentTradesItsSliderForTheExpression)
{
    SI_TestParm tx(*app, "tx", 1);
    tx.val.getComponent(0)->setValue(3.0f);
    SI_Parm *p = parm("p = PARM(1, \"tx\", 0) float \"Scale\" 0 10;", "p");
    ASSERT_NE(p, nullptr);
    SI_ParmVector *row = p->getRow();
    ASSERT_EQ(row->getFieldCount(), 1);
    SI_ParmField *f = row->getField(0);
    EXPECT_TRUE(row->isSliderShown());
    EXPECT_EQ(row->getSlider()->getValue(), tx.val.getComponent(0));
    EXPECT_FLOAT_EQ(row->getSlider()->getMaximum(), 10.0f);
    EXPECT_STREQ(f->getText(), "3");

    tx.setExpr(0, "$F * 2");
    tx.setState(0, SI_PARM_EXPRESSION);
    deliver();
    EXPECT_FALSE(row->isSliderShown());
    EXPECT_TRUE(f->isShowingExpression());
    EXPECT_EQ(f->getFieldType(), UI_INPUT_TEXT);
    EXPECT_STREQ(f->getText(), "$F * 2");
    EXPECT_EQ(p->getModeValue().getInt(), 1);
    EXPECT_TRUE(p->getLabel()->flags().isSet(UI_FEEL_ARMED));

    tx.setState(0, 0);
    deliver();
    EXPECT_TRUE(row->isSliderShown());
    EXPECT_FALSE(f->isShowingExpression());
    EXPECT_EQ(f->getFieldType(), UI_INPUT_FLOAT);
    EXPECT_STREQ(f->getText(), "3");
    EXPECT_EQ(p->getModeValue().getInt(), 0);
}

TEST_F(SI_ParmTest, RowsPlaceAndWrapTheirComponents)
{
    struct Case
    {
        int count, kind;
        std::vector<int> lineOfField; // by field, left to right
    };
    const Case cases[] = {
        {3, SI_PARM_REVERSED, {0, 0, 0}},
        {9, SI_PARM_PLAIN, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
        {5, SI_PARM_PLAIN, {0, 0, 0, 0, 1}},
        {4, SI_PARM_PLAIN, {0, 0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " kind " << c.kind);
        SI_TestParm v(*app, "v", c.count);
        char text[128];
        snprintf(text, sizeof text, "g = PARM(%d, \"v\", %d) float \"V\";",
                 c.count, c.kind);
        SI_Parm *p = parm(text, "g");
        ASSERT_NE(p, nullptr);
        SI_ParmVector *row = p->getRow();
        ASSERT_EQ(row->getFieldCount(), c.count);
        EXPECT_EQ(row->getSlider(), nullptr);
        std::vector<int> ys;
        for (int k = 0; k < c.count; k++)
            ys.push_back(row->getField(k)->getY());
        // Pixel rows count upward: the first line is the highest.
        std::set<int, std::greater<int>> lines(ys.begin(), ys.end());
        std::vector<int> sorted(lines.begin(), lines.end());
        for (int k = 0; k < c.count; k++)
        {
            int line = int(std::find(sorted.begin(), sorted.end(), ys[k]) -
                           sorted.begin());
            EXPECT_EQ(line, c.lineOfField[size_t(k)]) << "field " << k;
            // Fields of one line run left to right.
            if (k > 0 && c.lineOfField[size_t(k)] == c.lineOfField[size_t(k - 1)])
            {
                EXPECT_GT(row->getField(k)->getX(),
                          row->getField(k - 1)->getX());
            }
        }
        // Reversed rows show component 0 in the rightmost field.
        for (int k = 0; k < c.count; k++)
        {
            int component = c.kind == SI_PARM_REVERSED ? c.count - 1 - k : k;
            EXPECT_EQ(row->getField(k)->getValue(),
                      v.val.getComponent(component));
            EXPECT_EQ(row->getField(k)->getStateValue(),
                      v.state.getComponent(component));
        }
        app->releaseAll();
    }
}

// The row puts two pixels between its parts: 2 / pixels per unit with a
// renderer, a fixed 0.02 UI units without one. At 50 pixels a unit that
// is one whole pixel (two pixels would be 0.04).
TEST_F(SI_ParmTest, TheRowSpacingIsTwoPixelsOrAFixedStepWithoutARenderer)
{
    UI_Manager *m = UI_Object::getManager();
    ASSERT_NE(m, nullptr);
    const int saved = m->getOffscreenPixelsPerUnit();
    m->setOffscreenPixelsPerUnit(50);
    SI_ParmVector row(3, SI_ROW_PLAIN, 0, 0);
    row.layout(nullptr);
    EXPECT_FLOAT_EQ(row.getSpacing(), 0.02f);
    m->setOffscreenPixelsPerUnit(saved);
}

TEST_F(SI_ParmTest, ALabelClickAsksTheOwnerOnceThroughField0)
{
    SI_TestParm tx(*app, "tx", 3);
    SI_Parm *p = parm("p = PARM(3, \"tx\", 0) float \"Pos\";", "p");
    ASSERT_NE(p, nullptr);
    UI_ChangeRecorder requests;
    tx.state.getComponent(0)->addDependent(&requests);
    deliver();
    requests.phases.clear();

    click(p->getLabel());
    deliver();
    EXPECT_EQ(p->getModeValue().getInt(), 1);
    EXPECT_EQ(requests.phases.size(), 1u);
    EXPECT_EQ(tx.request(0), (std::vector<int>{0, SI_PARM_REQ_TOGGLE}));
    EXPECT_TRUE(tx.request(1).empty());

    // The owner answers: every component becomes an expression; the mode
    // stays, and nothing more is asked.
    for (int i = 0; i < 3; i++)
        tx.setState(i, SI_PARM_EXPRESSION | SI_PARM_KEY);
    deliver();
    EXPECT_EQ(p->getModeValue().getInt(), 1);
    EXPECT_EQ(requests.phases.size(), 2u); // the owner's own write
    for (int k = 0; k < 3; k++)
        EXPECT_TRUE(p->getRow()->getField(k)->isShowingExpression());

    // Pressing, leaving and releasing outside changes nothing.
    UI_Event e = pointer(UI_BUTTON, p->getLabel()->getX() + 2,
                         p->getLabel()->getY() + 2, UI_BUTTON_LEFT);
    p->getLabel()->beginPress(&e);
    p->getLabel()->dragLeft(&e);
    p->getLabel()->loseFocus(&e);
    deliver();
    EXPECT_EQ(p->getModeValue().getInt(), 1);
    EXPECT_EQ(requests.phases.size(), 2u);
    tx.state.getComponent(0)->removeDependent(&requests);
}

// Values are never the gadget's: when the owner deletes them the fields
// forget their components, and a later label click (which would write a
// toggle request into the state) or state change touches nothing freed.
TEST_F(SI_ParmTest, TheRowForgetsTheValuesItsOwnerDeletes)
{
    for (int count : {1, 3})
    {
        SCOPED_TRACE(count);
        auto tx = std::make_unique<SI_TestParm>(*app, "v" + std::to_string(count), count);
        const std::string name = "p" + std::to_string(count);
        SI_Parm *p = parm(name + " = PARM(" + std::to_string(count) + ", \"v" +
                              std::to_string(count) + "\", 0) float \"V\";",
                          name.c_str());
        ASSERT_NE(p, nullptr);
        deliver();
        for (int k = 0; k < count; k++)
        {
            EXPECT_NE(p->getRow()->getField(k)->getStateValue(), nullptr);
            EXPECT_NE(p->getRow()->getField(k)->getExpressionValue(), nullptr);
        }
        tx.reset();
        for (int k = 0; k < count; k++)
        {
            EXPECT_EQ(p->getRow()->getField(k)->getStateValue(), nullptr);
            EXPECT_EQ(p->getRow()->getField(k)->getExpressionValue(), nullptr);
        }
        click(p->getLabel());
        deliver();
        EXPECT_EQ(p->getModeValue().getInt(), 1);
        click(p->getLabel());
        deliver();
        EXPECT_EQ(p->getModeValue().getInt(), 0);
    }
}

TEST_F(SI_ParmTest, TheEnableToggleComesOnlyWithItsValue)
{
    SI_TestParm a(*app, "a", 1);
    SI_TestParm b(*app, "b", 1, true);
    SI_Parm *pa = parm("pa = PARM(1, \"a\", 0) float \"A\";", "pa");
    SI_Parm *pb = parm("pb = PARM(1, \"b\", 0) float \"B\";", "pb");
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pa->getEnableToggle(), nullptr);
    EXPECT_EQ(pa->getLayoutType(), 34);
    EXPECT_EQ(pa->getLabel()->getParentFeel(), pa);

    ASSERT_NE(pb->getEnableToggle(), nullptr);
    EXPECT_EQ(pb->getLayoutType(), 18);
    EXPECT_EQ(pb->getEnableToggle()->getValue(), &b.enable);
    EXPECT_EQ(pb->getEnableRow()->getLayoutType(), 34);
    EXPECT_EQ(pb->getLabel()->getParentFeel(), pb->getEnableRow());
    EXPECT_EQ(pb->getRow()->getParentFeel(), pb->getEnableRow());
}

// The label is 1.5 UI units wide, 1.0 for kind 5 and 0.5 without text
// (then without a look); with an enable toggle it gives the toggle its
// room (1.5 minus the toggle's width, whatever the kind), and the enable
// row takes over the gadget's binding to the value so that the value
// reaches the row through it alone.
TEST_F(SI_ParmTest, LabelWidthsAndTheEnableRowsBinding)
{
    SI_TestParm a(*app, "a", 1);
    SI_TestParm e(*app, "e", 1, true);
    const struct
    {
        const char *ui, *name;
        float width;
        bool look, toggle;
    } cases[] = {
        {"p0 = PARM(1, \"a\", 0) float \"A\";", "p0", 1.5f, true, false},
        {"p5 = PARM(1, \"a\", 5) float \"A\";", "p5", 1.0f, true, false},
        {"pn = PARM(1, \"a\", 0) float \"\";", "pn", 0.5f, false, false},
        {"pe = PARM(1, \"e\", 5) float \"E\";", "pe", 1.5f, true, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        SI_Parm *p = parm(c.ui, c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getLabel()->getLook() != nullptr, c.look);
        float want = c.width;
        if (c.toggle)
        {
            ASSERT_NE(p->getEnableToggle(), nullptr);
            want -= p->getEnableToggle()->getUnitWidth();
            EXPECT_GT(p->getEnableToggle()->getUnitWidth(), 0.0f);
            EXPECT_EQ(p->getValue(), nullptr);
            EXPECT_EQ(p->getEnableRow()->getValue(), &e.val);
        }
        else
        {
            EXPECT_EQ(p->getValue(), &a.val);
        }
        EXPECT_NEAR(p->getLabel()->getUnitWidth(), want, 1e-6f);
    }
}

TEST_F(SI_ParmTest, TheColourSwatchShowsTheValue)
{
    SI_TestParm c(*app, "c", 3);
    UI_Value pick(0);
    app->setValueSymbol("c.color", &pick, 0);
    SI_Parm *p = parm("p = PARM(3, \"c\", 4) float \"Colour\" 0 1;", "p");
    ASSERT_NE(p, nullptr);
    SI_ParmVector *row = p->getRow();
    ASSERT_NE(row->getColorArea(), nullptr);
    EXPECT_EQ(row->getColorArea()->getParentFeel(), row);
    EXPECT_EQ(row->getChild(0), row->getColorArea());
    EXPECT_EQ(row->getColorArea()->getValue(), &c.val);
    EXPECT_TRUE(row->getColorArea()->flags().isSet(UI_FEEL_REDRAW_ON_CHANGE));
    EXPECT_EQ(row->getSwatchLook()->getValue(), &c.val);
    EXPECT_EQ(row->getSwatch()->getValue(), &pick);
    // The swatch is a push button of 0.5 by 0.22 units in the colour
    // rectangle look (type 47): the rectangle fills it without a border.
    SI_Button *swatch = dynamic_cast<SI_Button *>(row->getSwatch());
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->getLabelLook(), row->getSwatchLook());
    EXPECT_EQ(row->getSwatchLook()->getBorderStyle(), UI_BORDER_NONE);
    EXPECT_EQ(swatch->getButtonType(), UI_BUTTON_PUSH);
    EXPECT_FLOAT_EQ(swatch->getUnitWidth(), 0.5f);
    EXPECT_FLOAT_EQ(swatch->getUnitHeight(), 0.22f);
}

TEST_F(SI_ParmTest, DirectionAndAngleParametersCarryTheirJacks)
{
    // A direction: the polar jack after the row, on the whole vector, shown
    // only while the parameter shows values.
    SI_TestParm dir(*app, "dir", 3);
    SI_Parm *p = parm("p = PARM(3, \"dir\", 1) float \"Direction\";", "p");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->getJack(), nullptr);
    EXPECT_TRUE(p->isJackShown());
    EXPECT_EQ(p->getJack()->getValue(), &dir.val);
    EXPECT_EQ(p->getChild(p->getChildCount() - 1), p->getJack());
    for (int word : {int(SI_PARM_EXPRESSION), 0})
    {
        SCOPED_TRACE(word);
        for (int i = 0; i < 3; i++)
            dir.setState(i, word);
        deliver();
        EXPECT_EQ(p->isJackShown(), word == 0);
    }

    // Angles: a dial after each field, on that field's component.
    SI_TestParm rot(*app, "rot", 3);
    SI_Parm *a = parm("a = PARM(3, \"rot\", 2) float \"Rotate\";", "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getJack(), nullptr);
    SI_ParmVector *row = a->getRow();
    ASSERT_EQ(row->getChildCount(), 6);
    for (int k = 0; k < 3; k++)
    {
        SCOPED_TRACE(k);
        ASSERT_NE(row->getJack(k), nullptr);
        EXPECT_EQ(row->getChild(2 * k), row->getField(k));
        EXPECT_EQ(row->getChild(2 * k + 1), row->getJack(k));
        EXPECT_EQ(row->getJack(k)->getValue(), rot.val.getComponent(k));
    }
    EXPECT_EQ(p->getRow()->getJack(0), nullptr);
}

// The label text sits at the left, and in a column-laid gadget at the
// bottom-left (text flags 6), across a row at mid-left (text flags 4).
TEST_F(SI_ParmTest, TheLabelTextSitsByTheLayout)
{
    SI_TestParm a(*app, "a", 1);
    for (int vertical : {0, 1})
    {
        SCOPED_TRACE(vertical);
        SI_Parm p(1, "A", 0, 6, 0.3f);
        if (vertical)
            p.setLayoutType(UI_LAYOUT_VERTICAL);
        p.layout(nullptr);
        auto *look = dynamic_cast<UI_Text *>(p.getLabel()->getLook());
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->getJustify(), vertical ? 6 : 4);
    }
}

// A field of a row that expands while pressed moves to the row's corner:
// the release is measured where the field was, until the next press.
TEST_F(SI_ParmTest, AnExpandedFieldMeasuresItsReleaseWhereItWas)
{
    SI_TestParm v(*app, "v", 3);
    SI_Parm *p = parm("g = PARM(3, \"v\", 0) float \"V\";", "g");
    ASSERT_NE(p, nullptr);
    SI_ParmVector *row = p->getRow();
    SI_ParmField *f = row->getField(2);
    const int x = f->getX(), y = f->getY();
    ASSERT_GT(x, 0);
    row->expandField(f, 1);
    EXPECT_EQ(f->getUnitX(), 0.0f);
    int dx = 0, dy = 0;
    UI_InputField::getReleaseOffset(dx, dy);
    EXPECT_EQ(dx, -x);
    EXPECT_EQ(dy, -y);
    row->expandField(f, 0);
    EXPECT_EQ(f->getX(), x);

    UI_Event e = pointer(UI_BUTTON, 0, 0, UI_BUTTON_LEFT);
    row->getField(0)->beginPress(&e);
    UI_InputField::getReleaseOffset(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    row->getField(0)->loseFocus(&e);
    app->releaseAll();
}

// A PARMFIELD of a dialog is a parameter field built without a look, its
// size left to its content: it is laid out at the size of its text, and
// its first drawing shows it in the plain field look (type 9) while its
// state is 0.
TEST_F(SI_ParmTest, ADialogParmFieldTakesItsLookAtTheFirstDrawing)
{
    UI_Value v(2.0f);
    app->setValueSymbol("pf", &v, 0);
    const std::string text = "f = PARMFIELD(pf) float;";
    ASSERT_EQ(UIparseBytesFor(text.data(), text.size(), "parm.ui", app.get()),
              1);
    SI_ParmField *f = dynamic_cast<SI_ParmField *>(app->getObjectSymbol("f"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getLook(), nullptr);
    EXPECT_EQ(f->getValue(), &v);
    EXPECT_EQ(f->getFieldType(), UI_INPUT_FLOAT);

    f->layout(nullptr);
    EXPECT_GT(f->getUnitWidth(), 0.0f);
    EXPECT_GT(f->getUnitHeight(), 0.0f);
    f->doOpen();
    f->draw(nullptr, 0, 0);
    ASSERT_NE(f->getLook(), nullptr);
    EXPECT_EQ(f->getLook(), f->getNormalLook());
    EXPECT_STREQ(f->getLook()->className(), UIgetLook(9, nullptr)->className());
    EXPECT_STREQ(f->getText(), "2");
}
