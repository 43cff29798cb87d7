// The scrolled text display: the display's width beside the bar, the parts
// made with and without the horizontal bar, the text handed to the display
// and a display deleted from outside forgotten.
#include "si/SI_ScrolledText.h"

#include "si/SI_Install.h"
#include "si/SI_Look.h"
#include "si/SI_ScrollBar.h"
#include "render/RE_OGLFont.h"
#include "tests/render/RE_TestContext.h"
#include "tests/si/SI_GadgetFixture.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

class SI_ScrolledTextTest : public SI_GadgetFixture
{
protected:
    // Fine enough that a hundredth of a unit is a whole pixel.
    SI_ScrolledTextTest() : SI_GadgetFixture(100) {}
};

TEST_F(SI_ScrolledTextTest, DisplayTakesTheWidthLeftBesideTheBar)
{
    struct Case { float width, margin, spacing, display; };
    const Case cases[] = {{2.0f, 0.05f, 0.02f, 1.73f}, {3.0f, 0.0f, 0.0f, 2.85f}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.width);
        SI_ScrolledText t(5);
        t.setSize(k.width, 0);
        t.setMargins(k.margin, k.spacing);
        t.layout(nullptr);
        ASSERT_NE(t.getDisplay(), nullptr);
        EXPECT_NEAR(t.getDisplay()->getUnitWidth(), k.display, 1e-5);
        // Two rows: the display and its bar, then the bar below and the
        // corner square.
        ASSERT_EQ(t.getChildCount(), 2);
        ASSERT_NE(t.getVerticalBar(), nullptr);
        ASSERT_NE(t.getHorizontalBar(), nullptr);
        EXPECT_EQ(t.getChild(0)->getChild(0), t.getDisplay());
        EXPECT_EQ(t.getChild(0)->getChild(1), t.getVerticalBar());
        EXPECT_EQ(t.getChild(1)->getChild(0), t.getHorizontalBar());
        EXPECT_EQ(t.getChild(1)->getChild(1), t.getCorner());
        EXPECT_NEAR(t.getCorner()->getUnitWidth(), 0.15f, 1e-6);
        EXPECT_NEAR(t.getCorner()->getUnitHeight(), 0.15f, 1e-6);
        EXPECT_EQ(t.getVerticalBar()->getValue(), t.getVerticalValue());
        EXPECT_EQ(t.getHorizontalBar()->getValue(), t.getHorizontalValue());
        EXPECT_EQ(t.getHorizontalBar()->isHorizontal(), 1);
        // A stack of rows, each row side by side (codes as the layouts
        // store them).
        EXPECT_EQ(t.getLayoutType(), 1);
        EXPECT_EQ(t.getChild(0)->getLayoutType(), 2);
        EXPECT_EQ(t.getChild(1)->getLayoutType(), 2);
        // The gadget gives its bars the uniform layouts 9 and 10 before
        // they are laid out, but a bar's own first layout sets its layout
        // to its orientation alone (1 down, 2 across), so the uniform bit
        // does not last.
        EXPECT_EQ(t.getVerticalBar()->getLayoutType(), 1);
        EXPECT_EQ(t.getHorizontalBar()->getLayoutType(), 2);
        // The rows keep no margin and the gadget's spacing.
        for (int row : {0, 1})
        {
            EXPECT_FLOAT_EQ(t.getChild(row)->getMargin(), 0.0f) << row;
            EXPECT_FLOAT_EQ(t.getChild(row)->getSpacing(), k.spacing) << row;
        }
        // Both scroll values range over 0 to 1 (their steps are the
        // display's to set).
        for (UI_ScrollValue *v : {t.getVerticalValue(), t.getHorizontalValue()})
        {
            ASSERT_NE(v, nullptr);
            float lo = -1, hi = -1;
            v->getRange(&lo, &hi);
            EXPECT_FLOAT_EQ(lo, 0.0f);
            EXPECT_FLOAT_EQ(hi, 1.0f);
        }
        // The gadget answers its base's class name, so a search by class
        // name meets it as a plain feel.
        EXPECT_STREQ(t.className(), "UI_Feel");
    }
}

// The parts fill as the gadget does: the display and the first row both
// ways, the vertical bar only down, the horizontal bar and its row only
// across.
TEST_F(SI_ScrolledTextTest, PartsFillAsTheGadgetDoes)
{
    const struct { int x, y; } cases[] = {{1, 0}, {0, 1}, {1, 1}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.x * 10 + c.y);
        SI_ScrolledText t(3);
        t.setSize(2.0f, 0);
        t.setStretch(c.x, c.y);
        t.layout(nullptr);
        ASSERT_EQ(t.getChildCount(), 2);
        for (UI_Feel *f : {static_cast<UI_Feel *>(t.getDisplay()), t.getChild(0)})
        {
            EXPECT_EQ(f->getStretchX() != 0, c.x != 0);
            EXPECT_EQ(f->getStretchY() != 0, c.y != 0);
        }
        EXPECT_EQ(t.getVerticalBar()->getStretchX(), 0);
        EXPECT_EQ(t.getVerticalBar()->getStretchY() != 0, c.y != 0);
        for (UI_Feel *f : {static_cast<UI_Feel *>(t.getHorizontalBar()), t.getChild(1)})
        {
            EXPECT_EQ(f->getStretchX() != 0, c.x != 0);
            EXPECT_EQ(f->getStretchY(), 0);
        }
    }
}

TEST_F(SI_ScrolledTextTest, HandedInDisplayKeepsOneRowAndMayGoFirst)
{
    auto *display = new UI_TextDisplay(nullptr, 2.0f, 3, nullptr);
    {
        SI_ScrolledText t(display, 0);
        EXPECT_EQ(t.getTextFlags(), uint32_t(SI_SCROLLEDTEXT_HANDED_IN));
        EXPECT_EQ(display->getLook(), SIgetLook(10, nullptr));
        t.layout(nullptr);
        EXPECT_EQ(t.getChildCount(), 1);
        EXPECT_EQ(t.getHorizontalBar(), nullptr);
        EXPECT_EQ(t.getCorner(), nullptr);
        EXPECT_EQ(t.getHorizontalValue(), nullptr);
        // Deleted from outside: the gadget forgets it.
        delete display;
        EXPECT_EQ(t.getDisplay(), nullptr);
    }
    // Handed in and kept: the gadget leaves it alive.
    UI_TextDisplay kept(nullptr, 2.0f, 3, nullptr);
    {
        SI_ScrolledText t(&kept, 1);
        t.layout(nullptr);
        EXPECT_EQ(t.getChildCount(), 2);
        EXPECT_NE(t.getHorizontalBar(), nullptr);
    }
    EXPECT_EQ(kept.getParentFeel(), nullptr);
}

TEST_F(SI_ScrolledTextTest, BoundTextGoesToTheDisplay)
{
    UI_Value text("first\nsecond\nthird");
    SI_ScrolledText t(2);
    t.layout(nullptr);
    t.setValue(&text);
    deliver();
    EXPECT_EQ(t.getValue(), nullptr);
    ASSERT_EQ(t.getDisplay()->getValue(), &text);
    ASSERT_EQ(t.getDisplay()->getLineCount(), 3);
    EXPECT_EQ(t.getDisplay()->getLine(1), "second");
    t.getDisplay()->setValue(nullptr);
}

TEST_F(SI_ScrolledTextTest, DialogsBuildTextAndFileDisplays)
{
    SIinstallListGadgets();
    UI_SymbolTables owner("owner");
    const char *text =
        "w = { LAYOUT(vertical)\n"
        "  a = TEXTDISPLAY 6 VALUE(msg.val);\n"
        "  b = FILEDISPLAY 3 VALUE(file.val);\n"
        "}\n";
    testing::internal::CaptureStderr();
    ASSERT_EQ(UIparseBytesFor(text, strlen(text), "texts.ui", &owner), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("plain feel"), std::string::npos) << err;
    auto *a = dynamic_cast<SI_ScrolledText *>(owner.getObjectSymbol("a"));
    auto *b = dynamic_cast<SI_ScrolledText *>(owner.getObjectSymbol("b"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getDisplay()->getMode(), int(UI_TEXTDISPLAY_TEXT));
    EXPECT_EQ(b->getDisplay()->getMode(), int(UI_TEXTDISPLAY_FILE));
}

// The gadget's own display and scroll values: its look on both, and the
// values' steps of 0.01 a line and 0.1 a page while the display has no size
// yet (a display with a size sets the steps of the values it is given).
TEST_F(SI_ScrolledTextTest, OwnDisplayAndScrollValuesStartAsMade)
{
    SI_ScrolledText own(3);
    for (UI_ScrollValue *v : {own.getVerticalValue(), own.getHorizontalValue()})
    {
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->getLineStep(), 0.01f);
        EXPECT_FLOAT_EQ(v->getPageStep(), 0.1f);
    }
    EXPECT_EQ(own.getDisplay()->getLook(), SIgetLook(10, nullptr));
    EXPECT_EQ(own.getLook(), SIgetLook(10, nullptr));
}

// With a render, the first layout gives a display without a font Courier
// at 10 points and leaves a display's own font alone.
class SI_ScrolledTextGLTest : public kvtest::RenderContextTest
{
protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        myManager.reset(new UI_Manager(&myQueue, theRender));
    }
    void TearDown() override
    {
        myManager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        SIresetLooks();
        RenderContextTest::TearDown();
    }
    UI_Queue myQueue{256};
    std::unique_ptr<UI_Manager> myManager;
};

TEST_F(SI_ScrolledTextGLTest, DisplayWithoutFontGetsCourierTen)
{
    SI_ScrolledText t(3);
    t.setSize(2.0f, 0);
    t.layout(theRender);
    ASSERT_NE(t.getDisplay(), nullptr);
    ASSERT_TRUE(t.getDisplay()->hasFont());
    RE_OGLFont *font = t.getDisplay()->getFont();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->getFace(), "Courier");
    EXPECT_FLOAT_EQ(font->getPoints(), 10.0f);

    UI_TextDisplay display(nullptr, 2.0f, 3, nullptr);
    RE_OGLFont *own = theRender->findFont("Courier", 17.0f);
    ASSERT_NE(own, nullptr);
    display.setFont(own);
    {
        SI_ScrolledText wrapped(&display, 0);
        wrapped.layout(theRender);
        EXPECT_EQ(display.getFont(), own);
    }
}

} // namespace
