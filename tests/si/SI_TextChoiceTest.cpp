#include "si/SI_TextChoice.h"
#include "ui/UI_Text.h"

#include "si/SI_FileChooser.h"
#include "si/SI_Install.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_ScrollBar.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Slider.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <stdlib.h>
#include <string.h>

namespace {

class SI_ChoiceWidgetsTest : public UI_GadgetFixture
{
protected:
    SI_ChoiceWidgetsTest() : UI_GadgetFixture(100) {}
    void TearDown() override
    {
        UIresetDialogReader();
        UIresetWidgetFactory();
        SIresetLooks();
        UI_GadgetFixture::TearDown();
    }
    void deliver()
    {
        for (int i = 0; i < 8; i++)
            queue->deliverPass();
    }
    static std::vector<std::string> entries(const SI_TextChoice &c)
    {
        std::vector<std::string> out;
        for (int i = 0; i < c.getEntryCount(); i++)
            out.push_back(c.getEntryText(i) ? c.getEntryText(i) : "<sep>");
        return out;
    }
};

TEST_F(SI_ChoiceWidgetsTest, TextChoiceKeepsAHistoryWithoutRepeats)
{
    UTsetEnv("SI_TC_DIR", "/data/shots");
    SI_TextChoice c("Jump", nullptr);
    EXPECT_EQ(c.getMaxEntries(), 10);
    for (int i = 1; i <= 10; i++)
        c.addEntry(("/d" + std::to_string(i)).c_str());
    c.addEntry("/d3");             // there already
    EXPECT_EQ(c.getEntryCount(), 10);
    c.addEntry("/d11");            // the eleventh drops the first
    EXPECT_EQ(entries(c).front(), "/d2");
    EXPECT_EQ(entries(c).back(), "/d11");

    SI_TextChoice v("Jump", nullptr);
    v.addEntry("$SI_TC_DIR");
    v.addEntry("/data/shots");     // the same place once expanded
    v.addEntry("${SI_TC_DIR}");
    EXPECT_EQ(entries(v), std::vector<std::string>{"$SI_TC_DIR"});

    const char *twelve[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", nullptr};
    SI_TextChoice big("Pick", twelve);
    EXPECT_EQ(big.getEntryCount(), 12);
    EXPECT_EQ(big.getMaxEntries(), 12);
    big.setMaxEntries(3);
    EXPECT_EQ(entries(big), (std::vector<std::string>{"j", "k", "l"}));
    big.addEntry(nullptr);
    EXPECT_EQ(entries(big), (std::vector<std::string>{"k", "l", "<sep>"}));
    big.removeEntry(0);
    big.removeEntry(7);
    EXPECT_EQ(entries(big), (std::vector<std::string>{"l", "<sep>"}));

    // A separator is two pixels high whatever the screen's scale.
    manager->setOffscreenPixelsPerUnit(40);
    SI_TextChoice sep("Pick", nullptr);
    sep.addEntry(nullptr);
    ASSERT_EQ(sep.getMenu()->getChildCount(), 1);
    EXPECT_FLOAT_EQ(sep.getMenu()->getChild(0)->getUnitHeight(), 2.0f / 40);
}

// Entries are the same when their texts expand alike as string values,
// which know the program's own variables as well as the environment.
TEST_F(SI_ChoiceWidgetsTest, TextChoiceComparesEntriesAsExpandedValues)
{
    const UI_Value::Expander old = UI_Value::getExpander();
    UI_Value::setExpander([](const char *in, UT_String &out, bool) -> int {
        if (strcmp(in, "$SI_TC_JOB/plates") != 0)
            return 0;
        out = "/jobs/seven/plates";
        return 1;
    });
    SI_TextChoice c("Jump", nullptr);
    c.addEntry("$SI_TC_JOB/plates");
    c.addEntry("/jobs/seven/plates");
    c.addEntry("/jobs/eight/plates");
    UI_Value::setExpander(old);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"$SI_TC_JOB/plates", "/jobs/eight/plates"}));
}

// A back-quoted expression in an entry is never handed to the expansion,
// which would run it with the program's trust: such entries compare as
// written.
TEST_F(SI_ChoiceWidgetsTest, TextChoiceRunsNoExpressionOfAnEntry)
{
    const UI_Value::Expander old = UI_Value::getExpander();
    static int quoted;
    quoted = 0;
    UI_Value::setExpander([](const char *in, UT_String &out, bool) -> int {
        if (strchr(in, '`'))
            quoted++;
        out = in;
        return 1;
    });
    SI_TextChoice c("Jump", nullptr);
    c.addEntry("/tmp/`run(\"opadd null x\")`");
    c.addEntry("/tmp/plates");
    c.addEntry("/tmp/`run(\"opadd null x\")`");
    c.addEntry("/tmp/`1`");
    UI_Value::setExpander(old);
    EXPECT_EQ(quoted, 0);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"/tmp/`run(\"opadd null x\")`", "/tmp/plates",
                                                    "/tmp/`1`"}));
}

TEST_F(SI_ChoiceWidgetsTest, ChoosingAnEntryWritesItsTextAndOnlyThen)
{
    const char *items[] = {"Non-selected", "Selected", "All", nullptr};
    SI_TextChoice c("Non-selected", items);
    UI_Value bound("");
    UI_ChangeRecorder rec;
    bound.addDependent(&rec);
    c.setValue(&bound);
    c.setAddOnChange(0);
    // The strip announces the index of the pressed entry.
    c.getChoiceValue()->setValue(2);
    c.getChoiceValue()->changed(nullptr, 1);
    deliver();
    EXPECT_STREQ(bound.getString(), "All");
    EXPECT_EQ(rec.phases, std::vector<int>{1});
    // A separator or a missing entry writes nothing.
    c.addEntry(nullptr);
    for (int index : {3, 9, -1})
    {
        c.getChoiceValue()->setValue(index);
        c.getChoiceValue()->changed(nullptr, 1);
        deliver();
    }
    EXPECT_STREQ(bound.getString(), "All");
    // With adding on change the value's texts join the menu.
    c.setAddOnChange(1);
    bound.setValue("Typed");
    bound.changed(nullptr, 1);
    deliver();
    EXPECT_EQ(entries(c).back(), "Typed");
    bound.removeDependent(&rec);
    c.setValue(nullptr);
}

// A press and release on an entry of the open menu, and a press slid from
// one entry to another, write the text of the entry released on: the
// entries, not a test's hand on the choice value, tell which was chosen.
TEST_F(SI_ChoiceWidgetsTest, ReleasingOnAMenuEntryChoosesIt)
{
    const char *items[] = {"$HOME", "/tmp", "/usr", nullptr};
    SI_TextChoice c("Jump", items);
    UI_Value bound("");
    c.setValue(&bound);
    c.setAddOnChange(0);
    UI_Feel *menu = c.getMenu();
    menu->layout(nullptr);
    menu->doOpen();
    ASSERT_EQ(menu->getChildCount(), 3);
    // The centre of an entry in the strip's window pixels.
    auto at = [&](int i, int buttons) {
        UI_Feel *e = menu->getChild(i);
        UI_Event ev(UI_BUTTON, menu, menu);
        ev.state.x = int16_t(e->getX() + e->getWidth() / 2);
        ev.state.y = int16_t(e->getY() + e->getHeight() / 2);
        ev.state.buttons = uint16_t(buttons);
        return ev;
    };
    const struct
    {
        int press, release;
        const char *chosen;
    } cases[] = {{1, 1, "/tmp"}, {0, 0, "$HOME"}, {0, 2, "/usr"}};
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.chosen);
        bound.setValue("");
        UI_Event down = at(k.press, UI_BUTTON_LEFT);
        menu->beginPress(&down);
        if (k.release != k.press)
        {
            UI_Event slide = at(k.release, UI_BUTTON_LEFT);
            menu->dragMoved(&slide);
        }
        UI_Event up = at(k.release, 0);
        menu->loseFocus(&up);
        deliver();
        EXPECT_STREQ(bound.getString(), k.chosen);
    }
    menu->doClose();
    c.setValue(nullptr);
}

TEST_F(SI_ChoiceWidgetsTest, LabelTakesItsShareOfTheWidth)
{
    struct Case
    {
        float fraction, stored, label, field;
    };
    const Case cases[] = {
        {0.3f, 0.3f, 1.2f, 2.8f},
        {1.5f, 0.95f, 3.8f, 0.2f},
        {-1.0f, 0.0f, -1, -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.fraction);
        SI_InputField f("Path:", 4.0f, 0.3f, c.fraction);
        EXPECT_FLOAT_EQ(f.getLabelFraction(), c.stored);
        f.setMargins(0, 0);
        f.layout(nullptr);
        ASSERT_NE(f.getLabelFeel(), nullptr);
        if (c.label >= 0)
        {
            EXPECT_NEAR(f.getLabelFeel()->getUnitWidth(), c.label, 1e-5);
            EXPECT_NEAR(f.getField()->getUnitWidth(), c.field, 1e-5);
            // Laid out again at half the width, the parts share the new
            // width by the same fraction: what they measured before does
            // not hold the field at its old width.
            f.setSize(2.0f, 0.3f);
            f.setLayoutValid(0);
            f.layout(nullptr);
            EXPECT_NEAR(f.getUnitWidth(), 2.0f, 1e-5);
            EXPECT_NEAR(f.getLabelFeel()->getUnitWidth(), c.label / 2, 1e-5);
            EXPECT_NEAR(f.getField()->getUnitWidth(), c.field / 2, 1e-5);
        }
        else
            // Natural width: the rest goes to the field.
            EXPECT_NEAR(f.getLabelFeel()->getUnitWidth() + f.getField()->getUnitWidth(), 4.0f, 1e-5);
    }
    // The inner field alone edits the value.
    UI_Value v("text");
    SI_InputField f("Name", 2, 0.3f, 0);
    f.setValue(&v);
    EXPECT_EQ(f.getValue(), nullptr);
    EXPECT_EQ(f.getField()->getValue(), &v);
    EXPECT_FALSE(v.hasDependent(&f));
    // Without a label there is no label feel.
    SI_InputField bare(nullptr, 2, 0.3f, 0.5f);
    bare.layout(nullptr);
    EXPECT_EQ(bare.getLabelFeel(), nullptr);
    EXPECT_NEAR(bare.getField()->getUnitWidth(), 2.0f, 1e-5);
    // Measured before its owner gives it a width (as a slider's number
    // field is), the field then takes that width, narrower than its own.
    SI_InputField measured(nullptr, 0, 0, 0);
    float naturalW = 0, naturalH = 0;
    measured.getNaturalSize(nullptr, &naturalW, &naturalH);
    ASSERT_GT(naturalW, 0.3f);
    measured.setSize(0.25f, naturalH);
    measured.layout(nullptr);
    EXPECT_NEAR(measured.getUnitWidth(), 0.25f, 1e-5);
    EXPECT_NEAR(measured.getField()->getUnitWidth(), 0.25f, 1e-5);
    f.getField()->setValue(nullptr);
}

// Fitted to its parts: the width and height that the field and the label
// measure on their own, put together with the margin and the spacing.
TEST_F(SI_ChoiceWidgetsTest, LabelledFieldFitsItsParts)
{
    float fw = 0, fh = 0, lw = 0, lh = 0;
    // The feels do not own their looks: the test lets go of those that are
    // not the factory's shared ones.
    UI_Look *fieldLook = SIgetLook(9, nullptr);
    UI_Look *labelLook = SIgetLook(72, "Pattern:");
    std::unique_ptr<UI_Look> ownedField(SIlookToOwn(fieldLook));
    std::unique_ptr<UI_Look> ownedLabel(SIlookToOwn(labelLook));
    UI_InputField field(fieldLook, 0, 0);
    field.getNaturalSize(nullptr, &fw, &fh);
    UI_HelpFeel label(labelLook);
    label.getNaturalSize(nullptr, &lw, &lh);
    ASSERT_GT(fw, 0);
    ASSERT_GT(lw, 0);
    const float m = 0.02f, s = 0.03f;
    struct Case
    {
        bool vertical;
        float fraction, width, height;
    };
    const Case cases[] = {
        {false, 0.0f, 2 * m + s + fw + lw, 2 * m + std::max(fh, lh)},
        {false, 0.6f, 2 * m + s + fw / 0.4f, 2 * m + std::max(fh, lh)},
        {true, 0.0f, 2 * m + std::max(fw, lw), 2 * m + s + fh + lh},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.fraction);
        SI_InputField f("Pattern:", 0, 0, c.fraction);
        if (c.vertical)
            f.setLayoutType(UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM);
        f.setMargins(m, s);
        float w = 0, h = 0;
        f.getNaturalSize(nullptr, &w, &h);
        // Natural sizes are whole pixels (100 to the unit here).
        EXPECT_NEAR(w, c.width, 0.015f);
        EXPECT_NEAR(h, c.height, 0.015f);
    }
}

TEST_F(SI_ChoiceWidgetsTest, ScrollBarFollowsTheVisibleFractionAndRange)
{
    for (int horizontal : {0, 1})
    {
        SCOPED_TRACE(horizontal);
        UI_ScrollValue v(0.01f, 0.1f, 0.0f, 1.0f);
        SI_ScrollBar bar(horizontal ? 2.0f : 0.18f, horizontal ? 0.18f : 2.0f, horizontal);
        bar.layout(nullptr);
        bar.setValue(&v);
        deliver();
        ASSERT_NE(bar.getSlider(), nullptr);
        // Everything shows at first: disabled.
        EXPECT_EQ(bar.isEnabled(), 0);
        // A vertical bar runs from 1 at the top to 0.
        EXPECT_FLOAT_EQ(bar.getSlider()->getMinimum(), horizontal ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(bar.getSlider()->getMaximum(), horizontal ? 1.0f : 0.0f);
        v.setPageFraction(0.25f, nullptr);
        deliver();
        EXPECT_EQ(bar.isEnabled(), 1);
        v.setRange(2.0f, 5.0f);
        deliver();
        EXPECT_FLOAT_EQ(bar.getSlider()->getMinimum(), horizontal ? 2.0f : 5.0f);
        EXPECT_FLOAT_EQ(bar.getSlider()->getMaximum(), horizontal ? 5.0f : 2.0f);

        // Auto-hide hides a disabled bar at once; closed, it takes no room.
        v.setPageFraction(1.0f, nullptr);
        deliver();
        EXPECT_EQ(bar.isEnabled(), 0);
        EXPECT_EQ(bar.isHidden(), 0);
        bar.setAutoHide(1);
        EXPECT_EQ(bar.isHidden(), 1);
        EXPECT_EQ(bar.getChildCount(), 0);
        EXPECT_FLOAT_EQ(bar.getUnitWidth(), 0.0f);
        EXPECT_FLOAT_EQ(bar.getUnitHeight(), 0.0f);
        v.setPageFraction(0.5f, nullptr);
        deliver();
        EXPECT_EQ(bar.isHidden(), 0);
        EXPECT_EQ(bar.getChildCount(), 2);
        bar.setValue(nullptr);

        // A value whose range was set before binding: the slider takes it
        // at binding (departing from the build's fixed 0 to 1, which would
        // leave the thumb of a value at 3 pinned to an end until the range
        // next changes).
        UI_ScrollValue early(0.01f, 0.1f, 2.0f, 5.0f);
        SI_ScrollBar late(horizontal ? 2.0f : 0.18f, horizontal ? 0.18f : 2.0f, horizontal);
        late.layout(nullptr);
        late.setValue(&early);
        deliver();
        EXPECT_FLOAT_EQ(late.getSlider()->getMinimum(), horizontal ? 2.0f : 5.0f);
        EXPECT_FLOAT_EQ(late.getSlider()->getMaximum(), horizontal ? 5.0f : 2.0f);
        late.setValue(nullptr);
    }
}

TEST_F(SI_ChoiceWidgetsTest, DialogsBuildTheseKindsWithoutPlaceholders)
{
    SIinstallChoiceGadgets();
    UI_SymbolTables owner("owner");
    const char *text =
        "w = WINDOW \"W\" { LAYOUT(vertical)\n"
        "  SELECTBUTTON [ \"Invisible\" \"Ghost Fill\" ] VALUE(style.val);\n"
        "  FIELD \"Name:\" VALUE(name.val);\n"
        "  VSCROLLBAR tight VALUE(sv.val);\n"
        "  HSCROLLBAR VALUE(hv.val);\n"
        "  FILECHOOSER auto 8 [ \"/tmp\" \"$HOME\" ] VALUE(path.val);\n"
        "}\n";
    testing::internal::CaptureStderr();
    ASSERT_EQ(UIparseBytesFor(text, strlen(text), "choices.ui", &owner), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("plain feel"), std::string::npos) << err;
    UI_Feel *w = dynamic_cast<UI_Feel *>(owner.getObjectSymbol("w"));
    ASSERT_NE(w, nullptr);
    std::vector<std::string> classes;
    for (int i = 0; i < w->getChildCount(); i++)
        classes.push_back(w->getChild(i)->className());
    EXPECT_EQ(classes, (std::vector<std::string>{"SI_TextChoice", "SI_InputField",
                                                 "SI_ScrollBar", "SI_ScrollBar",
                                                 "SI_FileChooser"}));
    auto *chooser = static_cast<SI_FileChooser *>(w->getChild(4));
    EXPECT_EQ(chooser->isAuto(), 1);
    EXPECT_EQ(chooser->getRows(), 8);
    auto *choice = static_cast<SI_TextChoice *>(w->getChild(0));
    EXPECT_EQ(entries(*choice), (std::vector<std::string>{"Invisible", "Ghost Fill"}));
    EXPECT_EQ(static_cast<SI_ScrollBar *>(w->getChild(2))->isAutoHide(), 1);
    EXPECT_EQ(static_cast<SI_ScrollBar *>(w->getChild(3))->isHorizontal(), 1);
}

// A dialog's select button shows its first text beside the arrow, and is
// laid out wide enough for it, while its bound value is still empty and
// after an entry is chosen.
TEST_F(SI_ChoiceWidgetsTest, SelectButtonFaceShowsItsFirstText)
{
    SIinstallChoiceGadgets();
    UI_SymbolTables owner("owner");
    const char *text =
        "w = WINDOW \"W\" { LAYOUT(horizontal)\n"
        "  SELECTBUTTON [ \"Non-selected\" \"Selected\" \"All\" ] VALUE(scope.val);\n"
        "}\n";
    ASSERT_EQ(UIparseBytesFor(text, strlen(text), "select.ui", &owner), 1);
    UI_Feel *w = dynamic_cast<UI_Feel *>(owner.getObjectSymbol("w"));
    ASSERT_NE(w, nullptr);
    auto *choice = dynamic_cast<SI_TextChoice *>(w->getChild(0));
    ASSERT_NE(choice, nullptr);
    auto *face = dynamic_cast<UI_Text *>(choice->getLook());
    ASSERT_NE(face, nullptr);
    ASSERT_NE(choice->getValue(), nullptr);
    EXPECT_STREQ(choice->getValue()->getString(), "");
    EXPECT_STREQ(face->getText(), "Non-selected");
    // The text's own width, and the arrow's 10 pixels and the border
    // around both.
    UI_Text plain("Non-selected", 4);
    plain.setFont(face->getFont());
    float tw = 0, th = 0;
    plain.getPreferredSize(nullptr, &tw, &th);
    ASSERT_GT(tw, 0.0f);
    const float ppu = 100;
    w->layout(nullptr);
    EXPECT_GE(choice->getUnitWidth() + 1e-4f,
              tw + float(2 * face->getBorderSize() + 10) / ppu);
    choice->getChoiceValue()->setValue(2);
    choice->getChoiceValue()->changed(nullptr, 1);
    deliver();
    EXPECT_STREQ(choice->getValue()->getString(), "All");
    EXPECT_STREQ(face->getText(), "Non-selected");
}

// Hidden before its first layout, a closed bar gives up its room at once,
// and shown again it is built with its parts in the orientation's order.
TEST_F(SI_ChoiceWidgetsTest, ScrollBarHiddenBeforeItsFirstLayout)
{
    for (int horizontal : {0, 1})
    {
        SCOPED_TRACE(horizontal);
        SI_ScrollBar bar(horizontal ? 2.0f : 0.18f, horizontal ? 0.18f : 2.0f, horizontal);
        bar.setHidden(1);
        EXPECT_EQ(bar.isHidden(), 1);
        EXPECT_FLOAT_EQ(bar.getUnitWidth(), 0.0f);
        EXPECT_FLOAT_EQ(bar.getUnitHeight(), 0.0f);
        bar.layout(nullptr);
        ASSERT_NE(bar.getSlider(), nullptr);
        EXPECT_EQ(bar.getChildCount(), 0);
        bar.setHidden(0);
        ASSERT_EQ(bar.getChildCount(), 2);
        EXPECT_EQ(bar.getChild(horizontal ? 1 : 0), bar.getSlider());
        EXPECT_EQ(bar.isEnabled(), 1);
    }
}

} // namespace
// A bar made without a size (as the dialog reader makes them) takes the
// default length before its parts are cut: 0.4 along, and a slider of
// 0.4 - 2 × 0.1 (the step buttons) - 2 × 0.01 (the margins). The parts
// are cut by the 0.01 margin every layout of a shown bar applies, not by
// the 0 the bar has when it is built: cut by 0 (a slider of 0.2), the
// slider, the buttons and the margins would need 0.42 of a bar 0.4 long,
// and the parts would overrun its end.
TEST_F(SI_ChoiceWidgetsTest, UnsizedScrollBarTakesTheDefaultLength)
{
    for (int horizontal : {0, 1})
    {
        SCOPED_TRACE(horizontal);
        SI_ScrollBar bar(0, 0, horizontal);
        float w = 0, h = 0;
        bar.getNaturalSize(nullptr, &w, &h);
        EXPECT_NEAR(horizontal ? w : h, 0.4f, 0.015f);
        ASSERT_NE(bar.getSlider(), nullptr);
        EXPECT_NEAR(horizontal ? bar.getSlider()->getUnitWidth()
                               : bar.getSlider()->getUnitHeight(),
                    0.18f, 1e-4);
    }
}

// Above its label the field takes the width less the margins and the
// height it measures on its own, whatever height it had before.
TEST_F(SI_ChoiceWidgetsTest, FieldAboveItsLabelTakesItsOwnHeight)
{
    UI_Look *fieldLook = SIgetLook(9, nullptr);
    std::unique_ptr<UI_Look> ownedField(SIlookToOwn(fieldLook));
    UI_InputField alone(fieldLook, 0, 0);
    float fw = 0, fh = 0;
    alone.getNaturalSize(nullptr, &fw, &fh);
    ASSERT_GT(fh, 0);
    SI_InputField f("Pattern:", 4.0f, 2.0f, 0);
    f.setLayoutType(UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM);
    const float m = 0.05f;
    f.setMargins(m, 0);
    f.getField()->setSize(1.0f, 0.9f);
    f.layout(nullptr);
    EXPECT_NEAR(f.getField()->getUnitWidth(), 4.0f - 2 * m, 1e-5);
    EXPECT_NEAR(f.getField()->getUnitHeight(), fh, 0.015f);
}
