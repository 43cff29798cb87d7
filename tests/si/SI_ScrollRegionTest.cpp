#include "si/SI_ScrollRegion.h"

#include "si/SI_ParmField.h"
#include "si/SI_ParmInstall.h"
#include "si/SI_ParmSlider.h"
#include "si/SI_Install.h"
#include "si/SI_Slider.h"
#include "tests/si/SI_ParmTestOwner.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_ScrollRegion.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_ScrollValue2D.h"
#include "ui/UI_Slider.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Text.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"
#include "ui/UI_XCF.h"

#include <cmath>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

namespace {

// The containers and number rows of the dialogs, read from descriptions.
class SI_ScrollRegionTest : public UI_GadgetFixture
{
protected:
    // At 100 pixels a unit the sizes below are whole pixels.
    SI_ScrollRegionTest() : UI_GadgetFixture(100) {}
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
        UI_GadgetFixture::TearDown();
    }
    UI_Feel *read(const std::string &text, const char *name)
    {
        EXPECT_EQ(UIparseBytesFor(text.data(), text.size(), "test.ui",
                                  app.get()),
                  1);
        return dynamic_cast<UI_Feel *>(app->getObjectSymbol(name));
    }
    std::unique_ptr<UI_SymbolTables> app;
};

} // namespace

TEST_F(SI_ScrollRegionTest, BarsFollowTheLayoutWord)
{
    struct Case
    {
        const char *word;
        bool vertical, horizontal;
        float innerW, innerH;
        int layout;
    };
    const Case cases[] = {
        {"vertical", true, false, 2.89f, 2.0f, 10},
        {"vertical!", true, false, 2.89f, 2.0f, 10},
        {"horizontal", false, true, 3.0f, 1.89f, 9},
        {"none", true, true, 2.89f, 1.89f, 9},
        // Neither the vertical nor the horizontal bit: both bars, the
        // other bits are the inner area's layout.
        {"overlap!", true, true, 2.89f, 1.89f, 9},
        {"overlap>", true, true, 2.89f, 1.89f, 9},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.word);
        std::string text = std::string("s = SCROLLER ") + c.word +
                           " { SIZE(3, 2) a = BUTTON; b = BUTTON; }";
        SI_ScrollRegion *s =
            dynamic_cast<SI_ScrollRegion *>(read(text, "s"));
        ASSERT_NE(s, nullptr);
        // The inner area as made: the room of its bars taken off.
        UI_ScrollRegion *inner = s->getRegion();
        EXPECT_NEAR(inner->getUnitWidth(), c.innerW, 1e-5);
        EXPECT_NEAR(inner->getUnitHeight(), c.innerH, 1e-5);
        s->doOpen();
        s->layout(nullptr);
        EXPECT_EQ(s->getVerticalBar() != nullptr, c.vertical);
        EXPECT_EQ(s->getHorizontalBar() != nullptr, c.horizontal);
        EXPECT_EQ(s->getLayoutType(), c.layout);
        // What the description put inside is the inner area's.
        EXPECT_EQ(read("", "a")->getParentFeel(), inner);
        EXPECT_EQ(read("", "b")->getParentFeel(), inner);
        if (c.vertical && c.horizontal)
        {
            // A row of the vertical bar and the area, the horizontal bar
            // below it.
            ASSERT_EQ(s->getChildCount(), 2);
            ASSERT_NE(s->getChild(0), nullptr);
            EXPECT_EQ(inner->getParentFeel(), s->getChild(0));
            EXPECT_EQ(s->getChild(1), s->getHorizontalBar());
        }
        if (c.vertical && !c.horizontal)
        {
            // The bar stands to the right of the area.
            ASSERT_EQ(s->getChildCount(), 2);
            EXPECT_EQ(s->getChild(0), inner);
            EXPECT_EQ(s->getChild(1), s->getVerticalBar());
            EXPECT_GT(s->getVerticalBar()->getX(), inner->getX());
        }
        // Opened without a value, the region scrolls with its own.
        ASSERT_NE(s->getVerticalValue(), nullptr);
        if (s->getVerticalBar())
        {
            EXPECT_EQ(s->getVerticalBar()->getValue(), s->getVerticalValue());
        }
        app->releaseAll();
    }
}

// The layout word's code is the region's and its inner area's layout; the
// inner area takes the region's margin and spacing (the region keeps 0 and
// 0.01), its look, and at the first layout its children per line and
// stretch; the bars stretch as the region does. Opened unbound, the region
// scrolls with values of steps 0.01 and 0.1 over 0 to 1.
TEST_F(SI_ScrollRegionTest, TheInnerAreaTakesTheRegionsLayoutAndLook)
{
    const struct
    {
        const char *word;
        int code;
    } words[] = {{"horizontal", 2}, {"horizontal!", 10}, {"horizontal%", 18},
                 {"horizontal>", 34}, {"vertical", 1},    {"vertical!", 9},
                 {"vertical%", 17},   {"vertical>", 33},  {"overlap!", 8},
                 {"overlap%", 16},    {"overlap>", 32},   {"overlap", 0},
                 {"none", 0}};
    for (const auto &w : words)
    {
        SCOPED_TRACE(w.word);
        SI_ScrollRegion *s = dynamic_cast<SI_ScrollRegion *>(
            read(std::string("s = SCROLLER ") + w.word + " { SIZE(3, 2) a = BUTTON; }", "s"));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getRegion()->getLayoutType(), w.code);
        app->releaseAll();
    }

    UI_Look *look = UIgetLook(9, nullptr);
    const struct
    {
        int flags;
        int stretchX, stretchY;
    } cases[] = {{0, 1, 1}, {UI_LAYOUT_VERTICAL, 0, 1}, {UI_LAYOUT_HORIZONTAL, 1, 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.flags);
        SI_ScrollRegion s(c.flags, 3, 2);
        s.setMargins(0.05f, 0.02f);
        s.setLook(look);
        s.setPerLine(2);
        s.setStretch(c.stretchX, c.stretchY);
        UI_ScrollRegion *inner = s.getRegion();
        EXPECT_FLOAT_EQ(inner->getMargin(), 0.05f);
        EXPECT_FLOAT_EQ(inner->getSpacing(), 0.02f);
        EXPECT_FLOAT_EQ(s.getMargin(), 0.0f);
        EXPECT_FLOAT_EQ(s.getSpacing(), 0.01f);
        EXPECT_EQ(inner->getLook(), look);
        EXPECT_EQ(s.getLook(), nullptr);
        s.doOpen();
        s.layout(nullptr);
        EXPECT_EQ(inner->getPerLine(), 2);
        EXPECT_EQ(inner->getStretchX(), c.stretchX);
        EXPECT_EQ(inner->getStretchY(), c.stretchY);
        if (SI_ScrollBar *v = s.getVerticalBar())
        {
            EXPECT_EQ(v->getStretchY(), c.stretchY);
        }
        if (SI_ScrollBar *h = s.getHorizontalBar())
        {
            EXPECT_EQ(h->getStretchX(), c.stretchX);
        }
        s.doClose();
    }
    // The values as made (an inner area, once bound, sets the steps from
    // its content).
    SI_ScrollRegion fresh(0, 3, 2);
    fresh.doOpen();
    for (UI_ScrollValue *v : {fresh.getHorizontalValue(), fresh.getVerticalValue()})
    {
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->getLineStep(), 0.01f);
        EXPECT_FLOAT_EQ(v->getPageStep(), 0.1f);
        EXPECT_FLOAT_EQ(v->rangeMin, 0.0f);
        EXPECT_FLOAT_EQ(v->rangeMax, 1.0f);
    }
    fresh.doClose();
}

// The dialogs name the scroll values with SCROLLVALUE inside the
// scroller's block: the region scrolls with those, its bar shows the
// vertical one, and it makes none of its own when it opens.
TEST_F(SI_ScrollRegionTest, NamedScrollValuesDriveTheRegion)
{
    SI_ScrollRegion *s = dynamic_cast<SI_ScrollRegion *>(
        read("s = SCROLLER vertical { SIZE(3, 2) SCROLLVALUE(hs, vs)"
             "  a = BUTTON; }",
             "s"));
    ASSERT_NE(s, nullptr);
    UI_ScrollValue *vs = dynamic_cast<UI_ScrollValue *>(app->getValueSymbol("vs", 0));
    UI_ScrollValue *hs = dynamic_cast<UI_ScrollValue *>(app->getValueSymbol("hs", 0));
    if (!vs)
        vs = dynamic_cast<UI_ScrollValue *>(manager->findValue("vs", 0));
    if (!hs)
        hs = dynamic_cast<UI_ScrollValue *>(manager->findValue("hs", 0));
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(hs, nullptr);
    EXPECT_EQ(s->getVerticalValue(), vs);
    EXPECT_EQ(s->getHorizontalValue(), hs);
    s->doOpen();
    s->layout(nullptr);
    EXPECT_EQ(s->getVerticalValue(), vs);
    ASSERT_NE(s->getVerticalBar(), nullptr);
    EXPECT_EQ(s->getVerticalBar()->getValue(), vs);
    app->releaseAll();
}

TEST_F(SI_ScrollRegionTest, TheScrollValueMovesTheContent)
{
    SI_ScrollRegion s(UI_LAYOUT_VERTICAL, 3, 2);
    UI_Feel a(nullptr, 2, 1.5f), b(nullptr, 2, 1.5f);
    UI_ScrollValue hs(0.01f, 0.1f, 0, 1), vs(0.01f, 0.1f, 0, 1);
    UI_ScrollValue2D pair(&hs, &vs);
    s.appendChild(&a);
    s.appendChild(&b);
    s.setValue(&pair);
    EXPECT_EQ(s.getVerticalValue(), &vs);
    EXPECT_EQ(s.getValue(), nullptr);
    s.doOpen();
    s.layout(nullptr);
    // The region sets its values' pages once the layout's events ran.
    for (int i = 0; i < 4; i++)
        queue->deliverPass();
    EXPECT_EQ(s.getVerticalBar()->getValue(), &vs);
    // Three units of content in two of room: two thirds show.
    EXPECT_NEAR(s.getRegion()->getContentHeight(), 3.0f, 1e-4);
    EXPECT_NEAR(vs.pageValue.getFloat(), 2.0f / 3.0f, 1e-4);
    const float before = a.getUnitY();
    vs.setValue(1.0f);
    vs.changed(nullptr);
    for (int i = 0; i < 4; i++)
        queue->deliverPass();
    s.layout(nullptr);
    EXPECT_NEAR(std::fabs(a.getUnitY() - before), 1.0f, 1e-4);
    s.getRegion()->removeChild(&a);
    s.getRegion()->removeChild(&b);
}

// The help popup of a region with help is the region's own child, as with
// any gadget, not a child of the scrolled content: shown, the region draws
// it, and hidden, it is taken off the region again.
TEST_F(SI_ScrollRegionTest, HelpPopupIsTheRegionsOwnChild)
{
    SI_ScrollRegion s(UI_LAYOUT_VERTICAL, 3, 2);
    UI_Feel a(nullptr, 2, 1.5f);
    s.appendChild(&a);
    s.setHelp("the list");
    s.doOpen();
    s.layout(nullptr);
    UI_Event over(UI_MOTION, &s, &s);
    over.state.x = 20;
    over.state.y = 20;
    s.beginLocate(&over);
    s.showHelp();
    UI_Feel *popup = UI_HelpFeel::getPopupFeel();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getParentFeel(), &s);
    EXPECT_TRUE(s.isHelpShown());
    s.endLocate(&over);
    EXPECT_FALSE(s.isHelpShown());
    EXPECT_EQ(popup->getParentFeel(), nullptr);
    EXPECT_EQ(a.getParentFeel(), s.getRegion());
    s.doClose();
    s.getRegion()->removeChild(&a);
    UI_HelpFeel::resetState();
}

// The region keeps the components of the pair it was bound to, not the
// pair: a component deleted before the first layout, alone or with its
// pair, is dropped, and the region scrolls with what is left (values of
// its own when none is). Under the address sanitizer a kept freed value
// shows at the layout.
TEST_F(SI_ScrollRegionTest, DeletedScrollValuesAreDropped)
{
    for (bool wholePair : {true, false})
    {
        SCOPED_TRACE(wholePair ? "pair deleted" : "component deleted");
        SI_ScrollRegion s(0, 3, 2);
        UI_Feel a(nullptr, 2, 1.5f);
        s.appendChild(&a);
        auto hs = std::make_unique<UI_ScrollValue>(0.01f, 0.1f, 0, 1);
        auto vs = std::make_unique<UI_ScrollValue>(0.01f, 0.1f, 0, 1);
        auto pair = wholePair ? std::make_unique<UI_ScrollValue2D>()
                              : std::make_unique<UI_ScrollValue2D>(hs.get(), vs.get());
        s.setValue(pair.get());
        ASSERT_NE(s.getVerticalValue(), nullptr);
        if (wholePair)
            pair.reset();
        else
            vs.reset();
        EXPECT_EQ(s.getVerticalValue(), nullptr);
        EXPECT_EQ(s.getHorizontalValue(), wholePair ? nullptr : hs.get());
        s.doOpen();
        s.layout(nullptr);
        for (int i = 0; i < 4; i++)
            queue->deliverPass();
        ASSERT_NE(s.getVerticalBar(), nullptr);
        ASSERT_NE(s.getHorizontalBar(), nullptr);
        EXPECT_EQ(s.getVerticalBar()->getValue(), s.getVerticalValue());
        EXPECT_EQ(s.getHorizontalBar()->getValue(), s.getHorizontalValue());
        if (wholePair)
        {
            // Opened with nothing left, it made values of its own.
            EXPECT_NE(s.getVerticalValue(), nullptr);
            EXPECT_NE(s.getHorizontalValue(), nullptr);
        }
        else
        {
            EXPECT_EQ(s.getHorizontalValue(), hs.get());
        }
        s.getRegion()->removeChild(&a);
        pair.reset();
    }
}

// A list taller than its stretching scroller: the scroller keeps the size
// the description gave (a stretching layout forgets sizes and took the
// content's), opens on the list's top with its bar's thumb at the top and
// as long as the part that shows, and the bar's foot shows the list's end.
TEST_F(SI_ScrollRegionTest, ATallListOpensAtItsTopAndScrollsToItsEnd)
{
    UI_Feel *top = read("top = { LAYOUT(vertical) STRETCH(1, 1)"
                        "  s = SCROLLER vertical { SIZE(3, 2) STRETCH(1, 1)"
                        "    list = { LAYOUT(vertical) STRETCH(1, 0) } } }",
                        "top");
    SI_ScrollRegion *s = dynamic_cast<SI_ScrollRegion *>(read("", "s"));
    UI_Feel *list = read("", "list");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(list, nullptr);
    std::vector<std::unique_ptr<UI_Feel>> rows;
    for (int i = 0; i < 10; i++) {
        rows.emplace_back(new UI_Feel(nullptr, 2, 0.5f));
        list->appendChild(rows.back().get());
    }
    top->relayout();
    float w = 0, h = 0;
    top->getNaturalSize(nullptr, &w, &h);
    EXPECT_NEAR(h, 2.0f, 0.05f) << "the content's height became the scroller's";
    top->doOpen();
    top->layout(nullptr);
    for (int i = 0; i < 4; i++)
        queue->deliverPass();
    UI_ScrollRegion *area = s->getRegion();
    UI_ScrollValue *v = s->getVerticalValue();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(s->getVerticalBar(), nullptr);
    // The bar's track runs from the value's start at its top to its end at
    // its foot (a vertical track counts from its foot).
    UI_Slider *track = s->getVerticalBar()->getSlider();
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->getMinimum(), v->rangeMax);
    EXPECT_FLOAT_EQ(track->getMaximum(), v->rangeMin);
    EXPECT_FLOAT_EQ(v->getFloat(), 0.0f);
    EXPECT_NEAR(v->pageValue.getFloat(), area->getUnitHeight() / 5.0f, 0.02f);
    // Units up from the area's foot: the list's top meets the area's top.
    const float areaH = area->getUnitHeight();
    EXPECT_NEAR(list->getUnitY() + list->getUnitHeight(), areaH, 1e-3);
    v->setValue(1.0f);
    v->changed(nullptr);
    for (int i = 0; i < 4; i++)
        queue->deliverPass();
    EXPECT_NEAR(list->getUnitY(), 0.0f, 1e-3) << "the foot shows the list's end";
    // Everything shown: the bar cannot be used.
    EXPECT_TRUE(s->getVerticalBar()->isEnabled());
    v->setPageFraction(1.0f, nullptr);
    for (int i = 0; i < 4; i++)
        queue->deliverPass();
    EXPECT_FALSE(s->getVerticalBar()->isEnabled());
    for (auto &r : rows)
        list->removeChild(r.get());
    app->releaseAll();
}

// The size a parameter slider is given runs along its layout: the width
// of a row, the height of a column; the other side is left to the layout.
TEST_F(SI_ScrollRegionTest, ParmSliderSizeRunsAlongItsLayout)
{
    SI_ParmSlider row(nullptr, nullptr, 2.5f, 0, 1, UI_LAYOUT_HORIZONTAL);
    EXPECT_FLOAT_EQ(row.getUnitWidth(), 2.5f);
    EXPECT_LE(row.getUnitHeight(), 0.0f);
    SI_ParmSlider column(nullptr, nullptr, 2.5f, 0, 1, UI_LAYOUT_VERTICAL);
    EXPECT_FLOAT_EQ(column.getUnitHeight(), 2.5f);
    EXPECT_LE(column.getUnitWidth(), 0.0f);
}

// A parameter slider given only its length fits its other side to the
// field: the height of a row, the width of a column, each the field's own
// natural size (the thin slider beside it adds nothing, the margins are 0).
TEST_F(SI_ScrollRegionTest, ParmSliderFitsItsUnsetSideToTheField)
{
    SI_ParmField field(UIgetLook(9, nullptr), 0, 0);
    field.setFieldType(UI_INPUT_FLOAT);
    float fw = 0, fh = 0;
    field.getNaturalSize(nullptr, &fw, &fh);
    ASSERT_GT(fw, 0.0f);
    ASSERT_GT(fh, 0.0f);
    struct Case
    {
        const char *what;
        int layout;
        float w, h;
    };
    const Case cases[] = {{"row", UI_LAYOUT_HORIZONTAL, 2.5f, fh},
                          {"column", UI_LAYOUT_VERTICAL, fw, 2.5f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        SI_ParmSlider s(nullptr, nullptr, 2.5f, 0, 1, c.layout);
        float w = 0, h = 0;
        s.getNaturalSize(nullptr, &w, &h);
        EXPECT_NEAR(w, c.w, 1e-4);
        EXPECT_NEAR(h, c.h, 1e-4);
    }
}

// The slider of a parameter slider runs horizontally in a row and in a
// column alike: its track is its width, whatever its height.
TEST_F(SI_ScrollRegionTest, ParmSliderTrackIsHorizontalInEveryLayout)
{
    struct Case
    {
        const char *what;
        int layout;
        float w, h;
    };
    const Case cases[] = {{"row", UI_LAYOUT_HORIZONTAL, 4.0f, 0.5f},
                          {"column", UI_LAYOUT_VERTICAL, 1.5f, 4.0f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        SI_ParmSlider s(nullptr, nullptr, 0, 0, 1, c.layout);
        s.setSize(c.w, c.h);
        s.layout(nullptr);
        UI_Slider *slider = s.getSlider();
        ASSERT_NE(slider, nullptr);
        ASSERT_GT(slider->getWidth(), 0);
        ASSERT_GT(slider->getHeight(), 0);
        ASSERT_NE(slider->getWidth(), slider->getHeight());
        EXPECT_EQ(slider->getTrackLength(),
                  slider->getWidth() - 2 * slider->getEndMargin());
    }
}

TEST_F(SI_ScrollRegionTest, VectorFieldsShareTheirWidth)
{
    struct Case
    {
        int count;
        const char *label;
        float fraction;
        float wantFraction;
        float fieldWidth; // -1: not checked
    };
    // (4.0 - 2 * 0 - 3 * 0.1) / 2; with a label of fraction 0.5:
    // label (4.0 - 0.1) * 0.5 = 1.95, fields (4.0 - 0.3 - 1.95) / 2.
    const Case cases[] = {
        {2, nullptr, 0, 0, 1.85f},
        {2, "Clip", 0.5f, 0.5f, 0.875f},
        {2, "Clip", 2.0f, 0.95f, -1},
        {2, "Clip", -1.0f, 0, -1},
        {3, nullptr, 0, 0, (4.0f - 0.4f) / 3},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " fraction " << c.fraction);
        SI_VectorField v(c.count, c.label, 4.0f, 0.3f, c.fraction);
        EXPECT_FLOAT_EQ(v.getLabelFraction(), c.wantFraction);
        v.layout(nullptr);
        ASSERT_EQ(v.getFieldCount(), c.count);
        for (int i = 0; i < c.count; i++)
        {
            EXPECT_EQ(v.getField(i)->getParentFeel(), v.getFieldBox());
            if (c.fieldWidth > 0)
            {
                EXPECT_NEAR(v.getField(i)->getUnitWidth(), c.fieldWidth, 1e-5);
            }
        }
        if (c.label)
        {
            // The caption is look type 72: plain text (no label margins),
            // bevelled, right-aligned beside the fields.
            ASSERT_NE(v.getLabelFeel(), nullptr);
            auto *caption = dynamic_cast<UI_Text *>(v.getLabelFeel()->getLook());
            ASSERT_NE(caption, nullptr);
            EXPECT_STREQ(caption->className(), "UI_Text");
            EXPECT_STREQ(caption->getText(), c.label);
            EXPECT_EQ(caption->getBorderStyle(), 3);
            EXPECT_EQ(caption->getJustify(), 8);
        }
        if (c.label && c.wantFraction == 0)
        {
            // The label takes its own width.
            EXPECT_GT(v.getLabelFeel()->getUnitWidth(), 0.0f);
        }
    }
}

// In a column every field of a vector field is as wide as the gadget less
// its margins, and the caption above them is set left and bottom (text
// flags 6); in a row it is set right (8).
TEST_F(SI_ScrollRegionTest, AVectorFieldInAColumn)
{
    SI_VectorField v(2, "Clip", 3.0f, 1.0f, 0.5f);
    v.setLayoutType(UI_LAYOUT_VERTICAL);
    v.setMargins(0.2f, 0.1f);
    v.layout(nullptr);
    ASSERT_EQ(v.getFieldCount(), 2);
    for (int i = 0; i < 2; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v.getField(i)->getUnitWidth(), 3.0f - 2 * 0.2f, 1e-5);
        EXPECT_EQ(v.getField(i)->getParentFeel(), v.getFieldBox());
    }
    ASSERT_NE(v.getLabelFeel(), nullptr);
    auto *caption = dynamic_cast<UI_Text *>(v.getLabelFeel()->getLook());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getJustify(), 6);
    // The caption comes first, then the button holding the fields.
    ASSERT_EQ(v.getChildCount(), 2);
    EXPECT_EQ(v.getChild(0), v.getLabelFeel());
    EXPECT_EQ(v.getChild(1), v.getFieldBox());
    EXPECT_EQ(v.getFieldBox()->getLayoutType(), UI_LAYOUT_VERTICAL);
}

// The first layout of a parameter slider: the field, then the slider,
// each with the gadget's layout code; the slider's thumb is 0.02 of its
// track and the slider stretches along the layout, sized 1 along it.
TEST_F(SI_ScrollRegionTest, AParameterSliderLaysOutFieldThenSlider)
{
    struct Case
    {
        const char *what;
        int layout;
        bool vertical;
    };
    const Case cases[] = {{"row", UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER, false},
                          {"column", UI_LAYOUT_VERTICAL, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        SI_ParmSlider s(nullptr, nullptr, 0, 0, 1, c.layout);
        s.setSize(4.0f, 4.0f);
        s.layout(nullptr);
        ASSERT_EQ(s.getChildCount(), 2);
        EXPECT_EQ(s.getChild(0), s.getField());
        EXPECT_EQ(s.getChild(1), s.getSlider());
        EXPECT_EQ(s.getField()->getLayoutType(), c.layout);
        EXPECT_EQ(s.getSlider()->getLayoutType(), c.layout);
        EXPECT_FLOAT_EQ(s.getSlider()->getThumbSize(), 0.02f);
        EXPECT_NE(s.getSlider()->thumbLook, nullptr);
        EXPECT_EQ(s.getSlider()->getStretchX() != 0, !c.vertical);
        EXPECT_EQ(s.getSlider()->getStretchY() != 0, c.vertical);
    }
}

TEST_F(SI_ScrollRegionTest, VectorFieldsBindOnlyVectors)
{
    UI_Vector clip(2, UI_Vector::KIND_FLOAT);
    UI_Value plain(3.0f);
    app->setValueSymbol("clip", &clip, 0);
    app->setValueSymbol("flat", &plain, 0);
    SI_VectorField *v = dynamic_cast<SI_VectorField *>(
        read("v = VECTORFIELD(2) float \"Clipping\" VALUE(clip);", "v"));
    SI_VectorField *w = dynamic_cast<SI_VectorField *>(
        read("w = VECTORFIELD(2) float VALUE(flat);", "w"));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(v->getField(0)->getValue(), clip.getComponent(0));
    EXPECT_EQ(v->getField(1)->getValue(), clip.getComponent(1));
    EXPECT_EQ(v->getField(0)->getFieldType(), UI_INPUT_FLOAT);
    EXPECT_EQ(w->getField(0)->getValue(), nullptr);
    EXPECT_EQ(w->getValue(), nullptr);

    // The fields sit in the editor's button, which pops the editor up over
    // the whole vector, its steps by the vector's kind.
    v->setSize(4, 0.3f);
    v->layout(nullptr);
    UI_XCFButton *box = v->getFieldBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(v->getField(0)->getParentFeel(), box);
    EXPECT_EQ(box->getMenu(), v->getEditor());
    EXPECT_EQ(box->getPlacement(), UI_MENU_XCF);
    EXPECT_EQ(box->getValue(), &clip);
    EXPECT_EQ(v->getEditor()->getValue(), &clip);
    EXPECT_EQ(v->getEditor()->getKind(), UI_XCF_FLOAT_ARRAY);
    UI_Vector ints(2, UI_Vector::KIND_INT);
    UI_Value one(1);
    struct Kind
    {
        const UI_Value *value;
        int kind;
    };
    const Kind kinds[] = {{&clip, UI_XCF_FLOAT_ARRAY},
                          {&ints, UI_XCF_INTEGER_ARRAY},
                          {&one, UI_XCF_INTEGER},
                          {&plain, UI_XCF_FLOAT},
                          {nullptr, UI_XCF_FLOAT}};
    for (const Kind &k : kinds)
        EXPECT_EQ(SI_VectorField::editorKindOf(k.value), k.kind);
    // Bound to nothing, the fields, the editor and its button let the
    // vector go.
    v->setValue(nullptr);
    EXPECT_EQ(v->getField(0)->getValue(), nullptr);
    EXPECT_EQ(v->getField(1)->getValue(), nullptr);
    EXPECT_EQ(box->getValue(), nullptr);
    EXPECT_EQ(v->getEditor()->getValue(), nullptr);
}

TEST_F(SI_ScrollRegionTest, AParameterSliderShowsTheExpressionAndTheValue)
{
    SI_TestParm sc(*app, "sc", 1);
    sc.val.getComponent(0)->setValue(0.25f);
    sc.expr.getComponent(0)->setValue("$T");
    // The value PARMSLIDER names is the parameter's state vector; the
    // value shown comes from VALUE.
    SI_ParmSlider *s = dynamic_cast<SI_ParmSlider *>(
        read("s = PARMSLIDER(sc.state) float \"Scale\" 0 2 VALUE(sc.val);", "s"));
    ASSERT_NE(s, nullptr);
    s->setSize(4, 0.3f);
    s->getField()->setExpressionValue(sc.expr.getComponent(0));
    s->doOpen();
    s->layout(nullptr);
    EXPECT_EQ(s->getSlider()->getValue(), &sc.val);
    EXPECT_FLOAT_EQ(s->getSlider()->getMaximum(), 2.0f);
    // Label and field fractions of the width: (0.15 + 0.15) * 4.
    EXPECT_NEAR(s->getField()->getUnitWidth(), 1.2f, 1e-5);
    EXPECT_EQ(s->getField()->getStretchX(), 0);
    EXPECT_FALSE(s->getField()->isShowingExpression());

    // The owner's state word reaches the field through the vector the
    // dialog named.
    sc.setState(0, SI_PARM_EXPRESSION);
    for (int i = 0; i < 4; i++)
        queue->deliverPass();
    s->layout(nullptr);
    EXPECT_TRUE(s->getField()->isShowingExpression());
    EXPECT_STREQ(s->getField()->getText(), "$T");
    EXPECT_EQ(s->getField()->getStretchX(), 1);
    EXPECT_EQ(s->getSlider()->getValue(), &sc.val);
}

// Without a state vector PARMSLIDER makes a labelled slider field bound to
// the value it names, with the range written.
TEST_F(SI_ScrollRegionTest, AParameterSliderWithoutStateIsASliderField)
{
    SIinstall();
    UI_Value plain(0.5f);
    app->setValueSymbol("gain", &plain, 0);
    UI_Feel *f = read("s = PARMSLIDER(gain) float \"Scale\" 0 2;", "s");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dynamic_cast<SI_ParmSlider *>(f), nullptr);
    SI_Slider *s = dynamic_cast<SI_Slider *>(f);
    ASSERT_NE(s, nullptr) << f->className();
    ASSERT_NE(s->getSlider(), nullptr);
    EXPECT_EQ(s->getSlider()->getValue(), &plain);
    EXPECT_FLOAT_EQ(s->getSlider()->getMinimum(), 0.0f);
    EXPECT_FLOAT_EQ(s->getSlider()->getMaximum(), 2.0f);
    ASSERT_NE(s->getField(), nullptr);
    EXPECT_EQ(s->getField()->getFieldType(), UI_INPUT_FLOAT);
}

// Left unsized, a parameter slider in a row is as tall as its field and
// as wide as the slider, the field, the margins and one spacing.
TEST_F(SI_ScrollRegionTest, AParameterSliderTakesItsNaturalSize)
{
    SI_TestParm sc(*app, "sc", 1);
    SI_ParmSlider *s = dynamic_cast<SI_ParmSlider *>(
        read("s = PARMSLIDER(sc.state) float \"Scale\" 0 2 VALUE(sc.val);", "s"));
    ASSERT_NE(s, nullptr);
    s->doOpen();
    s->layout(nullptr);
    float fw = 0, fh = 0, sw = 0, sh = 0;
    s->getField()->getNaturalSize(nullptr, &fw, &fh);
    s->getSlider()->getNaturalSize(nullptr, &sw, &sh);
    EXPECT_NEAR(s->getUnitHeight(), fh, 1e-5);
    EXPECT_NEAR(s->getUnitWidth(), sw + 2 * s->getMargin() + fw + s->getSpacing(), 1e-5);
}
