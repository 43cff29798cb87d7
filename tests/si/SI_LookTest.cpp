// The look factory (shared and owned looks, the classes and colours of a
// few types, unknown types, the background hack) and the standard button
// (margins, pictures, assigned values, ownership of its label).
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_Install.h"
#include "si/SI_Look.h"
#include "ui/UI_CheckLooks.h"
#include "ui/UI_ColorRect.h"

#include "ui/UI_DialogReader.h"
#include "ui/UI_Icon.h"
#include "ui/UI_LabeledLooks.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Queue.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"
#include "tests/ui/UI_TestManager.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

class SI_LookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SIresetState();
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
    }
    void TearDown() override
    {
        SIresetState();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    UI_Queue myQueue{256};
};

TEST_F(SI_LookTest, DialogsGetTheirLooksFromThisFactoryOnceInstalled)
{
    SIinstall();
    EXPECT_EQ(UIisToolkitLookFactory(), 0);
    // Shared types are the factory's own instances; the others are new
    // on each call and kept by the toolkit (a dialog's feels do not own
    // their looks).
    UI_Look *track = UIgetLook(4, "any text");
    EXPECT_EQ(track, SIgetLook(30, nullptr));
    EXPECT_EQ(UIisSharedLook(track), 1);
    UI_Look *a = UIgetLook(54, "OK"), *b = UIgetLook(54, "OK");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->className(), "UI_Label");
    EXPECT_EQ(UIisSharedLook(a), 0);
    EXPECT_NE(UIgetImageLook("icon", 2, 0), nullptr);
    EXPECT_EQ(UIgetLook(0, nullptr), nullptr);
    UIresetWidgetFactory();
    EXPECT_EQ(UIisToolkitLookFactory(), 1);
}

// A border, an option or a colour a dialog gives one gadget's look lands on
// that gadget alone. The standard looks of types 4 and 30 are one shared
// ButtonColor rectangle with border style 1 that every slider track and
// every LOOK(bevel) draws with: changed in place, a synth's panel writing
// LOOK(bevel, hgroove) would give every such look in the player that
// border, and LOOKOPTION would shift them all. Such a gadget gets a look of
// its own, built as the standard one is.
TEST_F(SI_LookTest, DialogLookChangesStayWithTheirGadget)
{
    SIinstall();
    UI_Look *track = SIgetLook(4, nullptr);
    ASSERT_NE(track, nullptr);
    const UT_Color trackFg = track->getForeground();
    const UT_Color trackBg = track->getBackground();
    const int trackOptions = track->getOptions();
    const char colours[] = "Probe 0.25 0.5 0.75\n";
    UI_Looks::parseMiscColors(colours, sizeof colours - 1);
    UI_SymbolTables owner("owner");
    const char *text = "a = BUTTON LOOK(bevel, hgroove) LOOKOPTION(shifted, 1)"
                       " FGCOLOR(\"Probe\");\n"
                       "b = BUTTON LOOK(bevel) LOOKOPTION(borders, 0) BGCOLOR(\"Probe\");\n"
                       "c = BUTTON LOOK(bevel);\n";
    ASSERT_EQ(UIparseBytesFor(text, strlen(text), "looks.ui", &owner), 1);
    auto gadget = [&](const char *name) {
        return dynamic_cast<UI_Feel *>(owner.getObjectSymbol(name));
    };
    UI_Feel *a = gadget("a"), *b = gadget("b"), *c = gadget("c");
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->getLook() && b->getLook());
    // Each changed gadget draws with a rectangle of its own in the standard
    // colours, with what was given to it.
    for (UI_Feel *f : {a, b})
    {
        EXPECT_NE(f->getLook(), track);
        EXPECT_STREQ(f->getLook()->className(), track->className());
        EXPECT_EQ(UIisSharedLook(f->getLook()), 0);
    }
    EXPECT_EQ(a->getLook()->getBorderStyle(), 16);
    EXPECT_NE(a->getLook()->getOptions() & UI_LOOK_SHIFTED, 0);
    EXPECT_EQ(b->getLook()->getBorderStyle(), 1);
    EXPECT_EQ(b->getLook()->getOptions(), trackOptions & ~UI_LOOK_BORDERS);
    const UT_Color pending(UT_Color::RGB, 0.25f, 0.5f, 0.75f);
    ASSERT_FALSE(pending == trackFg);
    ASSERT_FALSE(pending == trackBg);
    EXPECT_TRUE(a->getLook()->getForeground() == pending);
    EXPECT_TRUE(b->getLook()->getBackground() == pending);
    // The plain LOOK(bevel) and the shared look stay as the standard look.
    EXPECT_EQ(c->getLook(), track);
    EXPECT_EQ(track->getBorderStyle(), 1);
    EXPECT_EQ(track->getOptions(), trackOptions);
    EXPECT_TRUE(track->getForeground() == trackFg);
    EXPECT_TRUE(track->getBackground() == trackBg);
    UIresetDialogReader();
    UIresetWidgetFactory();
}

TEST_F(SI_LookTest, DialogsBuildThePlayersButtonStrips)
{
    // A dialog read after the module is installed makes its strips with
    // this module's backgrounds; reading from a stream, a null stream and
    // a null path behave as the file entry does.
    testing::internal::CaptureStderr(); // the missing resource file
    UI_Manager manager(&myQueue, nullptr);
    testing::internal::GetCapturedStderr();
    manager.setOffscreenPixelsPerUnit(10);
    SIinstall();
    {
        UI_SymbolTables app("app");
        std::istringstream in("r = BUTTONSTRIP radio { BUTTON; BUTTON; }"
                              "s = BUTTONSTRIP sticky { BUTTON; }");
        EXPECT_EQ(app.readUIStream(&in, "strips.ui"), 1);
        auto *r = dynamic_cast<SI_ButtonStrip *>(app.getObjectSymbol("r"));
        auto *s = dynamic_cast<SI_ButtonStrip *>(app.getObjectSymbol("s"));
        ASSERT_NE(r, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(r->getChildCount(), 2);
        EXPECT_EQ(r->getLook(), SIgetLook(1, nullptr));
        EXPECT_EQ(s->getLook(), SIgetLook(2, nullptr));
        // Its buttons are the player's, a sent value kept as a copy.
        auto *button = dynamic_cast<SI_Button *>(r->getChild(0));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getButtonType(), UI_BUTTON_PUSH);
        std::istringstream more("t = BUTTON toggle HELP(\"Flip it\");"
                                "p = BUTTON push SENDS(\"viewcamera\");");
        EXPECT_EQ(app.readUIStream(&more, "buttons.ui"), 1);
        auto *t = dynamic_cast<SI_Button *>(app.getObjectSymbol("t"));
        auto *p = dynamic_cast<SI_Button *>(app.getObjectSymbol("p"));
        ASSERT_NE(t, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(t->getButtonType(), UI_BUTTON_TOGGLE);
        EXPECT_STREQ(t->getHelp(UI_DeviceState()), "Flip it");
        ASSERT_NE(p->getAssignedValue(), nullptr);
        EXPECT_STREQ(p->getAssignedValue()->getString(), "viewcamera");
        EXPECT_EQ(app.readUIStream(nullptr, "none.ui"), 0);
        EXPECT_EQ(app.readUIFile(nullptr), 1);
    }
    {
        // At 10 pixels a unit: a separator is 2 pixels high (0.2 units)
        // and no wider than nothing; fixed-size and picture buttons keep
        // their size, bound value and default look; one button taken out
        // is unbound and stays alive.
        SI_ButtonStrip strip(UI_STRIP_PLAIN, 2);
        UI_Feel *sep = strip.addSeparator();
        EXPECT_FLOAT_EQ(sep->getUnitHeight(), 0.2f);
        EXPECT_FLOAT_EQ(sep->getUnitWidth(), 0.0f);
        UI_Value bound(0);
        SI_Button *sized = strip.addButton("S", 1.5f, 0.5f, UI_BUTTON_TOGGLE, &bound, 0);
        EXPECT_FLOAT_EQ(sized->getUnitWidth(), 1.5f);
        EXPECT_FLOAT_EQ(sized->getUnitHeight(), 0.5f);
        EXPECT_STREQ(sized->getLabelLook()->className(), "UI_CheckText");
        UI_Look *off = SIgetLook(1, nullptr), *on = SIgetLook(2, nullptr);
        SI_Button *picture = strip.addButton(off, on, 0.75f, 0.25f, UI_BUTTON_PUSH, nullptr, 0);
        EXPECT_FLOAT_EQ(picture->getUnitWidth(), 0.75f);
        EXPECT_FLOAT_EQ(picture->getUnitHeight(), 0.25f);
        EXPECT_EQ(picture->getValue(), nullptr);
        EXPECT_STREQ(picture->getLabelLook()->className(), "UI_Label");
        ASSERT_EQ(strip.getChildCount(), 3);
        EXPECT_EQ(strip.getButton(1), sized);
        EXPECT_EQ(strip.getButton(2), picture);
        strip.removeButton(1);
        EXPECT_EQ(strip.getChildCount(), 2);
        EXPECT_EQ(strip.getButton(1), picture);
        EXPECT_EQ(sized->getValue(), nullptr);
        EXPECT_EQ(sized->getParent(), nullptr);
        sized->destroy();
    }
    UIresetDialogReader();
    UIresetWidgetFactory();
    UI_Object::setGlobals(nullptr, &myQueue, nullptr);
}

TEST_F(SI_LookTest, SharedAndOwnedLooks)
{
    UI_Look *track = SIgetLook(4, "any text");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(SIgetLook(30, nullptr), track);
    EXPECT_EQ(SIgetLook(4, nullptr), track);
    EXPECT_EQ(SIisSharedLook(track), 1);
    EXPECT_EQ(SIgetLook(32, nullptr), SIgetLook(1, nullptr));

    std::unique_ptr<UI_Look> a(SIgetLook(54, "OK")), b(SIgetLook(54, "OK"));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(SIisSharedLook(a.get()), 0);
    EXPECT_EQ(SIisSharedLook(nullptr), 0);
    UI_Text *t = dynamic_cast<UI_Text *>(a.get());
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->getFixedText(), "OK");
    EXPECT_STREQ(a->className(), "UI_Label");
    EXPECT_TRUE(a->getOptions() & UI_LOOK_LOCATE_BG);

    // Every shared type is shared, every other type is new on each call.
    int shared = 0;
    for (int type = 1; type <= 76; type++) {
        SCOPED_TRACE(type);
        std::unique_ptr<UI_Look> first;
        UI_Look *l = SIgetLook(type, "x");
        ASSERT_NE(l, nullptr);
        if (SIisSharedLook(l)) {
            shared++;
            EXPECT_EQ(SIgetLook(type, "y"), l);
        } else {
            first.reset(l);
            std::unique_ptr<UI_Look> second(SIgetLook(type, "x"));
            EXPECT_NE(second.get(), l);
        }
    }
    EXPECT_EQ(shared, 42); // 40 slots, 30 and 32 answered from two of them
}

TEST_F(SI_LookTest, ColoursAndBorders)
{
    struct Case {
        int type;
        int colour;  // standard colour index of the background
        int border;
    } cases[] = {
        {1, 13, 4},  {2, 7, 0},  {3, 6, 3},  {4, 5, 1},  {5, 12, 1},
        {7, 11, 0},  {8, 9, 1},  {10, 1, 0}, {13, 1, 11}, {17, 2, 0},
        {26, 8, 3},  {33, 8, 14}, {42, 1, 9}, {54, 5, 1}, {63, 8, 5},
        {66, 1, 8},  {71, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        UI_Look *l = SIgetLook(c.type, "t");
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(l->getBackground() == UI_Looks::getColor(c.colour));
        EXPECT_EQ(l->getBorderStyle(), c.border);
        if (!SIisSharedLook(l))
            delete l;
    }
    // Type 6: white on black, a border without fill.
    UI_Look *l6 = SIgetLook(6, nullptr);
    EXPECT_TRUE(l6->getBackground() == UT_Color(UT_Color::RGB, 0, 0, 0));
    EXPECT_TRUE(l6->getForeground() == UT_Color(UT_Color::RGB, 1, 1, 1));
    EXPECT_FALSE(l6->getOptions() & (UI_LOOK_BACKGROUND | 0x10));
    // Left-aligned text looks.
    std::unique_ptr<UI_Look> check(SIgetLook(56, "Snap"));
    EXPECT_EQ(static_cast<UI_Text *>(check.get())->getJustify(), 4);
}

// Every type as the factory's table gives it: the class, the colours, the
// border style, the flags the table sets or clears, and for text looks the
// alignment and the margins (at 100 pixels a unit, so that 0.04 units are
// 4 pixels; UI_Label's own margins are 4 by 2 pixels).
TEST_F(SI_LookTest, EveryTypeAsTheTableGivesIt)
{
    UI_Manager manager(&myQueue, nullptr);
    manager.setOffscreenPixelsPerUnit(100);
    // Colours: a standard colour index, or one of these fixed ones; -1 is
    // not checked.
    enum { BLACK = 100, WHITE, NONE = -1 };
    const int FG = 0, BG = 1, PAPER = 2, TITLE = 3, ENTRY = 4, BUTTON = 5,
              STRIP = 6, MENUBAR = 7, MENU = 8, INPUT = 9, SCROLL = 11,
              THUMB = 12, RADIO = 13, UNDER = 14;
    struct Case {
        int type;
        const char *cls;
        int bg, fg, border;
        int set, cleared;    // option bits the table sets, clears
        int justify;         // -1: not a text look
        int marginX, marginY; // pixels; -1: not checked
    };
    const int F1 = UI_LOOK_BACKGROUND, F2 = UI_LOOK_LOCATE_BG,
              F4 = UI_LOOK_BORDERS, F16 = UI_LOOK_BORDER_HILIGHTS;
    const Case cases[] = {
        {1, "UI_Rectangle", RADIO, FG, 4, 0, 0, -1, -1, -1},
        {2, "UI_Rectangle", MENUBAR, FG, 0, 0, 0, -1, -1, -1},
        {3, "UI_Rectangle", STRIP, FG, 3, 0, 0, -1, -1, -1},
        {4, "UI_Rectangle", BUTTON, FG, 1, 0, 0, -1, -1, -1},
        {5, "UI_Rectangle", THUMB, FG, 1, 0, 0, -1, -1, -1},
        {6, "UI_Rectangle", BLACK, WHITE, 1, 0, F16 | F1, -1, -1, -1},
        {7, "UI_Rectangle", SCROLL, FG, 0, 0, 0, -1, -1, -1},
        {8, "UI_Rectangle", INPUT, FG, 1, 0, 0, -1, -1, -1},
        {9, "UI_InputLook", BG, UNDER, 3, F2, 0, -1, -1, -1},
        {10, "UI_Rectangle", BG, FG, 0, 0, 0, -1, -1, -1},
        {11, "UI_Rectangle", BG, FG, 1, 0, 0, -1, -1, -1},
        {12, "UI_Rectangle", BG, FG, 8, 0, 0, -1, -1, -1},
        {13, "UI_Rectangle", BG, FG, 11, 0, 0, -1, -1, -1},
        {14, "UI_Rectangle", BG, FG, 10, 0, 0, -1, -1, -1},
        {15, "UI_Rectangle", BG, FG, 2, 0, 0, -1, -1, -1},
        {16, "UI_Rectangle", BG, FG, 13, 0, 0, -1, -1, -1},
        {17, "UI_Rectangle", PAPER, FG, 0, 0, 0, -1, -1, -1},
        {18, "UI_Rectangle", PAPER, FG, 1, 0, 0, -1, -1, -1},
        {19, "UI_BevelArrow", BUTTON, THUMB, 0, F2, 0, -1, -1, -1},
        {20, "UI_BevelArrow", BUTTON, THUMB, 0, F2, 0, -1, -1, -1},
        {21, "UI_BevelArrow", BUTTON, THUMB, 0, F2, 0, -1, -1, -1},
        {22, "UI_BevelArrow", BUTTON, THUMB, 0, F2, 0, -1, -1, -1},
        {23, "UI_Label", TITLE, FG, 0, 0, 0, 4, 4, 2},
        {24, "UI_Label", ENTRY, FG, 1, 0, 0, 4, 2, 1},
        {25, "UI_CheckText", BG, FG, 1, 0, 0, 4, 1, 1},
        {26, "UI_Rectangle", MENU, FG, 3, 0, 0, -1, -1, -1},
        {27, "UI_RampRect", BLACK, NONE, 3, 0, 0, -1, -1, -1},
        {28, "UI_RampRect", BLACK, NONE, 3, 0, 0, -1, -1, -1},
        {29, "UI_RampRect", BLACK, NONE, 3, 0, 0, -1, -1, -1},
        {30, "UI_Rectangle", BUTTON, FG, 1, 0, 0, -1, -1, -1},
        {31, "UI_Rectangle", BUTTON, FG, 3, F2, 0, -1, -1, -1},
        {32, "UI_Rectangle", RADIO, FG, 4, 0, 0, -1, -1, -1},
        {33, "UI_Rectangle", MENU, FG, 14, 0, 0, -1, -1, -1},
        {34, "UI_Rectangle", BG, FG, 6, 0, 0, -1, -1, -1},
        {35, "UI_Rectangle", BG, FG, 16, 0, 0, -1, -1, -1},
        {36, "UI_Rectangle", BG, FG, 17, 0, 0, -1, -1, -1},
        {37, "UI_Angle", BUTTON, NONE, 1, 0, 0, -1, -1, -1},
        {38, "UI_Band", BG, FG, 3, 0, 0, -1, -1, -1},
        {39, "UI_Band", BG, FG, 3, 0, 0, -1, -1, -1},
        {40, "UI_SplitBar", BG, FG, 0, 0, 0, -1, -1, -1},
        {41, "UI_FolderArrow", BUTTON, THUMB, 3, F2, 0, -1, -1, -1},
        {42, "UI_Rectangle", BG, FG, 9, 0, 0, -1, -1, -1},
        {43, "UI_RampRect", NONE, NONE, 3, 0, 0, -1, -1, -1},
        {44, "UI_RampRect", BLACK, WHITE, 3, 0, 0, -1, -1, -1},
        {45, "UI_RampRect", BLACK, NONE, 3, 0, 0, -1, -1, -1},
        {46, "UI_ColorRect", WHITE, BLACK, 3, 0, 0, -1, -1, -1},
        {47, "UI_ColorRect", WHITE, BLACK, 0, 0, 0, -1, -1, -1},
        {48, "UI_Label", MENUBAR, FG, 0, 0, 0, 0, 6, 2},
        {49, "UI_SelectorLook", MENUBAR, FG, 1, F2 | F4, 0, -1, -1, -1},
        {50, "UI_LabeledLook", BG, FG, 1, 0, 0, 4, -1, -1},
        {51, "UI_LabeledLook", BG, FG, 1, 0, 0, 4, -1, -1},
        {52, "UI_LabeledLook", BG, FG, 1, 0, 0, 4, -1, -1},
        {53, "UI_LabeledLook", BUTTON, FG, 1, F2, 0, 4, -1, -1},
        {54, "UI_Label", BUTTON, FG, 1, F2, 0, 0, 4, 2},
        {55, "UI_RadioText", BUTTON, FG, 3, F2, 0, 4, 4, 2},
        {56, "UI_CheckText", BG, FG, 0, 0, 0, 4, 4, 2},
        {57, "UI_CheckText", BUTTON, FG, 3, 0, 0, 4, 4, 2},
        {58, "UI_FolderText", BG, FG, 3, 0, 0, 4, 4, 2},
        {59, "UI_FloaterText", BG, FG, 3, 0, 0, 4, -1, -1},
        {60, "UI_Rectangle", BG, FG, 5, 0, 0, -1, -1, -1},
        {61, "UI_RadioText", MENU, FG, 15, 0, 0, 4, 4, 2},
        {62, "UI_CheckText", MENU, FG, 15, 0, 0, 4, 4, 2},
        {63, "UI_Label", MENU, FG, 5, 0, 0, 4, 4, 2},
        {64, "UI_Label", MENU, FG, 0, 0, 0, 4, 4, 2},
        {65, "UI_Label", BG, FG, 1, 0, 0, 0, 4, 2},
        {66, "UI_Label", BG, FG, 8, 0, 0, 0, 4, 2},
        {67, "UI_Label", BG, FG, 8, 0, 0, 0, 4, 2},
        {68, "UI_Label", BG, FG, 11, 0, 0, 0, 4, 2},
        {69, "UI_Label", BG, FG, 0, 0, 0, 0, 4, 2},
        {70, "UI_Label", PAPER, FG, 0, 0, 0, 0, 4, 2},
        {71, "UI_Label", PAPER, FG, 1, 0, 0, 0, 4, 2},
        {72, "UI_Text", BG, FG, 3, 0, 0, 4, 0, 0},
        {73, "UI_Label", BG, FG, 0, 0, 0, 0, 4, 2},
        {74, "UI_Label", BG, FG, 1, 0, 0, 0, 4, 2},
        {75, "UI_HueCircle", BG, FG, 1, 0, 0, -1, -1, -1},
    };
    auto colour = [](int c) {
        return c == BLACK   ? UT_Color(UT_Color::RGB, 0, 0, 0)
               : c == WHITE ? UT_Color(UT_Color::RGB, 1, 1, 1)
                            : UI_Looks::getColor(c);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        UI_Look *l = SIgetLook(c.type, "Text");
        ASSERT_NE(l, nullptr);
        std::unique_ptr<UI_Look> owned(SIisSharedLook(l) ? nullptr : l);
        EXPECT_STREQ(l->className(), c.cls);
        if (c.bg != NONE) {
            EXPECT_TRUE(l->getBackground() == colour(c.bg));
        }
        if (c.fg != NONE) {
            EXPECT_TRUE(l->getForeground() == colour(c.fg));
        }
        EXPECT_EQ(l->getBorderStyle(), c.border);
        EXPECT_EQ(l->getOptions() & c.set, c.set);
        EXPECT_EQ(l->getOptions() & c.cleared, 0);
        // The arrows: the scroll arrows' angles and size, and those of the
        // arrow beside the text of 50 to 52.
        if (c.type >= 19 && c.type <= 22) {
            auto *a = static_cast<UI_BevelArrow *>(l);
            const float angles[] = {270, 90, 180, 0};
            EXPECT_FLOAT_EQ(a->angle, angles[c.type - 19]);
            EXPECT_FLOAT_EQ(a->fraction, 0.6f);
        }
        if (c.type >= 50 && c.type <= 52) {
            auto *a = dynamic_cast<UI_BevelArrow *>(
                static_cast<UI_LabeledLook *>(l)->getSubLook());
            ASSERT_NE(a, nullptr);
            const float angles[] = {90, 0, 270};
            EXPECT_FLOAT_EQ(a->angle, angles[c.type - 50]);
            EXPECT_FLOAT_EQ(a->fraction, 0.5f);
            EXPECT_EQ(a->getBorderStyle(), 0);
            EXPECT_EQ(a->getOptions() & (F1 | F4), 0);
            EXPECT_TRUE(a->getBackground() == colour(BUTTON));
            EXPECT_TRUE(a->getForeground() == colour(BUTTON));
        }
        auto *t = dynamic_cast<UI_Text *>(l);
        if (c.justify < 0)
            continue;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getJustify(), c.justify);
        if (c.marginX >= 0) {
            EXPECT_EQ(t->getMarginX(), c.marginX);
            EXPECT_EQ(t->getMarginY(), c.marginY);
        }
    }
}

// The font column of the look table: which font resource and which size
// resource each text type reads, with the defaults "Helvetica" at 11 and,
// for the larger label (67), LabelFontSize 10 plus 2.
TEST_F(SI_LookTest, TextTypesTakeTheirResourceFonts)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    std::unique_ptr<UI_Manager> manager = UItestManager(&myQueue, &render);
    UI_Object::setGlobals(manager.get(), &myQueue, &render);
    struct Font {
        const char *face;
        float points;
    };
    // Each resource its own value, so that a wrong name shows.
    const Font LIST_TITLE{"ListFace", 21}, LIST{"ListFace", 22}, MENU{"MenuFace", 23},
        BUTTON{"ButtonFace", 24}, LABEL{"LabelFace", 25}, LABEL_LARGE{"LabelFace", 27};
    const struct {
        int type;
        Font font;
    } cases[] = {
        {23, LIST_TITLE}, {24, LIST},   {25, LIST},   {48, MENU},   {49, BUTTON},
        {50, BUTTON},     {51, BUTTON}, {52, BUTTON}, {53, BUTTON}, {54, BUTTON},
        {55, BUTTON},     {56, BUTTON}, {57, BUTTON}, {58, BUTTON}, {59, BUTTON},
        {61, MENU},       {62, MENU},   {63, MENU},   {64, MENU},   {65, LABEL},
        {66, LABEL},      {67, LABEL_LARGE},          {68, LABEL},  {69, LABEL},
        {70, LABEL},      {71, LABEL},  {72, LABEL},  {73, LIST},   {74, LIST},
    };
    auto fontOf = [](int type) {
        UI_Look *l = SIgetLook(type, "Text");
        std::unique_ptr<UI_Look> owned(SIisSharedLook(l) ? nullptr : l);
        auto *t = dynamic_cast<UI_Text *>(l);
        RE_OGLFont *f = t ? t->getFont() : nullptr;
        return f ? std::make_pair(std::string(f->getFace()), f->getPoints())
                 : std::make_pair(std::string("none"), 0.0f);
    };
    // Without resources: the defaults. The shared list looks are built
    // here first, so they carry these.
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "defaults, type " << c.type);
        const auto got = fontOf(c.type);
        EXPECT_EQ(got.first, "Helvetica");
        EXPECT_FLOAT_EQ(got.second, c.type == 67 ? 12.0f : 11.0f);
    }
    SIresetState();
    manager->parseResources("ListFont ListFace\nListTitleSize 21\nListFontSize 22\n"
                            "MenuFont MenuFace\nMenuFontSize 23\n"
                            "ButtonFont ButtonFace\nButtonFontSize 24\n"
                            "LabelFont LabelFace\nLabelFontSize 25\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "resources, type " << c.type);
        const auto got = fontOf(c.type);
        EXPECT_EQ(got.first, c.font.face);
        EXPECT_FLOAT_EQ(got.second, c.font.points);
    }
    SIresetState();
    UI_Object::setGlobals(nullptr, &myQueue, nullptr);
}

// The tick-box and radio looks: their classes, border styles, colours and
// the fill of the tick box.
TEST_F(SI_LookTest, CheckAndRadioLooks)
{
    const UT_Color grey(UT_Color::RGB, 0.7f, 0.7f, 0.7f);
    const struct {
        int type;
        bool check;
        int style, colour;
        bool greyBox;
    } cases[] = {{25, true, 1, 1, true},    {55, false, 3, 5, false},
                 {56, true, 0, 1, false},   {57, true, 3, 5, false},
                 {61, false, 15, 8, false}, {62, true, 15, 8, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        UI_Look *l = SIgetLook(c.type, "Loop");
        std::unique_ptr<UI_Look> owned(SIisSharedLook(l) ? nullptr : l);
        ASSERT_NE(l, nullptr);
        EXPECT_STREQ(l->className(), c.check ? "UI_CheckText" : "UI_RadioText");
        EXPECT_EQ(l->getBorderStyle(), c.style);
        EXPECT_TRUE(l->getBackground() == UI_Looks::getColor(c.colour));
        if (auto *check = dynamic_cast<UI_CheckText *>(l)) {
            EXPECT_TRUE(check->getBoxColor() ==
                        (c.greyBox ? grey : UI_Looks::getColor(c.colour)));
        }
        EXPECT_EQ(static_cast<UI_Text *>(l)->getJustify(), 4);
    }
}

TEST_F(SI_LookTest, BandAndColourLooks)
{
    const struct {
        int type;
        const char *cls;
        int style;
    } cases[] = {{38, "UI_Band", 3}, {39, "UI_Band", 3},
                 {46, "UI_ColorRect", 3}, {47, "UI_ColorRect", 0},
                 {9, "UI_InputLook", 3}, {19, "UI_BevelArrow", 0},
                 {22, "UI_BevelArrow", 0}, {27, "UI_RampRect", 3},
                 {29, "UI_RampRect", 3}, {37, "UI_Angle", 1},
                 {43, "UI_RampRect", 3}, {45, "UI_RampRect", 3},
                 {58, "UI_FolderText", 3}, {59, "UI_FloaterText", 3},
                 {75, "UI_HueCircle", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        UI_Look *l = SIgetLook(c.type, nullptr);
        ASSERT_NE(l, nullptr);
        EXPECT_STREQ(l->className(), c.cls);
        EXPECT_EQ(l->getBorderStyle(), c.style);
        if (!SIisSharedLook(l))
            delete l;
    }
    UI_Band *upright = dynamic_cast<UI_Band *>(SIgetLook(39, nullptr));
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(upright->isVertical(), 1);
}

TEST_F(SI_LookTest, UnknownTypes)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(SIgetLook(0, "x"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (int type : {77, -1}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(SIgetLook(type, nullptr), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Missing SI_Look!!\n\r");
    }
}

// A look named by an image that no image file gives is the icon look of
// that name with the asked style and highlight, whether or not the icon
// library holds the icon (a missing icon shows the look's frame only).
TEST_F(SI_LookTest, ImageLookWithoutAnImageFileIsAnIconLook)
{
    UI_Looks::resetImageCache();
    const struct {
        const char *name;
        int style, highlight;
    } cases[] = {{"LineArrow", 3, 0}, {"no_such_picture_or_icon", 2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        std::unique_ptr<UI_Look> look(
            SIgetImageLook(c.name, c.style, c.highlight));
        testing::internal::GetCapturedStderr();
        ASSERT_NE(look, nullptr);
        EXPECT_STREQ(look->className(), "UI_Icon");
        EXPECT_EQ(SIisSharedLook(look.get()), 0);
        EXPECT_EQ(look->getBorderStyle(), c.style);
        EXPECT_EQ((look->getOptions() & UI_LOOK_LOCATE_BG) != 0,
                  c.highlight != 0);
        if (c.highlight) {
            EXPECT_TRUE(look->getBackground() ==
                        UI_Looks::getColor("BackgroundColor"));
        }
    }
    UI_Looks::resetImageCache();
}

// An interface folder in dir whose Icons hold a LineArrow.pic that does not
// read as a picture, made the interface search path.
void useIconFolder(kvtest::ScratchDir &dir)
{
    const std::string ui = dir.file("ui");
    ASSERT_EQ(mkdir(ui.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((ui + "/Icons").c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(ui + "/Icons/LineArrow.pic", "not a picture"));
    UTsetEnv("KELVO_UI_PATH", ui.c_str());
}

// An image file's look belongs to the image cache, which hands the same
// object to every caller for the program's life. The factory therefore
// counts it as shared as well as its own 40 looks: an owner that deleted it
// would free the cache's look under every other user. The label of type 53
// keeps the image and leaves it to the cache when it goes.
TEST_F(SI_LookTest, ImageFileLooksStayWithTheImageCache)
{
    kvtest::ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(useIconFolder(dir));
    {
        std::unique_ptr<UI_Manager> manager = UItestManager(&myQueue, nullptr);
        UI_Looks::resetImageCache();
        UI_Look *image = SIgetImageLook("LineArrow", 3, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(UI_Looks::isCachedImage(image));
        EXPECT_EQ(SIisSharedLook(image), 1);
        EXPECT_EQ(SIgetImageLook("LineArrow", 3, 0), image);

        UI_Look *labeled = SIgetLook(53, "Save");
        ASSERT_NE(labeled, nullptr);
        EXPECT_EQ(SIisSharedLook(labeled), 0);
        delete labeled;
        // Still the cache's live look after the label is gone.
        EXPECT_EQ(static_cast<UI_Look *>(UI_Looks::getImage("LineArrow", 3, 0)), image);
        EXPECT_STREQ(image->className(), "UI_Image");
        UI_Looks::resetImageCache();
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
    }
    UTunsetEnv("KELVO_UI_PATH");
}

// The image cache shares one look per image name: a dialog that gives a
// second gadget another border or an option gets a look of its own showing
// the same file, and the first gadget's look stays as it was made.
TEST_F(SI_LookTest, DialogImageLookChangesStayWithTheirGadget)
{
    kvtest::ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(useIconFolder(dir));
    {
        std::unique_ptr<UI_Manager> manager = UItestManager(&myQueue, nullptr);
        UI_Looks::resetImageCache();
        SIinstall();
        UI_SymbolTables owner("owner");
        const char *text = "a = BUTTON LOOKICON(LineArrow, bevel);\n"
                           "b = BUTTON LOOKICON(LineArrow, groove) LOOKOPTION(shifted, 0);\n"
                           "c = BUTTON LOOKICON(LineArrow, bevel);\n";
        ASSERT_EQ(UIparseBytesFor(text, strlen(text), "icons.ui", &owner), 1);
        auto look = [&](const char *name) {
            UI_Feel *f = dynamic_cast<UI_Feel *>(owner.getObjectSymbol(name));
            return f ? f->getLook() : nullptr;
        };
        UI_Look *shared = look("a");
        ASSERT_NE(shared, nullptr);
        EXPECT_TRUE(UI_Looks::isCachedImage(shared));
        EXPECT_EQ(look("c"), shared);
        EXPECT_EQ(shared->getBorderStyle(), 3);
        // An image look is made shifted; b's option clears it on its own.
        EXPECT_NE(shared->getOptions() & UI_LOOK_SHIFTED, 0);
        UI_Look *own = look("b");
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, shared);
        EXPECT_FALSE(UI_Looks::isCachedImage(own));
        EXPECT_STREQ(own->className(), "UI_Image");
        EXPECT_EQ(own->getBorderStyle(), 6);
        EXPECT_EQ(own->getOptions(), shared->getOptions() & ~UI_LOOK_SHIFTED);
        EXPECT_TRUE(own->getBackground() == shared->getBackground());
        UIresetDialogReader();
        UIresetWidgetFactory();
        UI_Looks::resetImageCache();
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
    }
    UTunsetEnv("KELVO_UI_PATH");
}

TEST_F(SI_LookTest, BackgroundHack)
{
    const float red[3] = {1, 0, 0};
    UI_Value colour(red, 3);
    SIbeginBGHack(&colour, 1);
    EXPECT_EQ(SIgetLook(10, nullptr), nullptr);
    EXPECT_EQ(SIgetNumBGHackLooks(), 0);
    SIendBGHack();

    UI_Look *plain = SIgetLook(10, nullptr);
    EXPECT_EQ(SIisSharedLook(plain), 1);
    SIbeginBGHack(&colour, 0);
    std::vector<std::unique_ptr<UI_Look>> made;
    for (int i = 0; i < 3; i++)
        made.emplace_back(SIgetLook(10, nullptr));
    EXPECT_EQ(SIgetLook(11, nullptr), SIgetLook(11, nullptr));
    SIendBGHack();
    EXPECT_EQ(SIgetNumBGHackLooks(), 3);
    EXPECT_NE(made[0].get(), made[1].get());
    EXPECT_NE(made[0].get(), plain);
    EXPECT_EQ(SIisSharedLook(made[2].get()), 0);
    EXPECT_EQ(SIgetBGHackLook(2), made[2].get());
    EXPECT_EQ(SIgetBGHackLook(3), nullptr);
    SIclearBGHackLooks();
    EXPECT_EQ(SIgetNumBGHackLooks(), 0);
    EXPECT_EQ(SIgetLook(10, nullptr), plain);

    testing::internal::CaptureStderr();
    SIbeginBGHack(&colour, 1);
    SIbeginBGHack(&colour, 1);
    SIendBGHack();
    SIendBGHack();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: can't nest BG hack!\n"
              "Error: Can't end BG hack that wasn't begun\n");
}

// A picture that records where it is drawn.
class PictureLook : public UI_Rectangle {
public:
    void render(RE_OGLRender *, int x, int y, int w, int h, void *) override
    {
        drawn.push_back({x, y, w, h});
    }
    std::vector<std::vector<int>> drawn;
};

TEST_F(SI_LookTest, ButtonMarginsAndLabels)
{
    SI_Button plain("OK", UI_BUTTON_PUSH, 54, 0.0f, 0.0f);
    UI_Text *t = dynamic_cast<UI_Text *>(plain.getLabelLook());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(plain.getLook(), t);
    EXPECT_EQ(t->getMarginX(), 4);
    EXPECT_EQ(t->getMarginY(), 2);
    EXPECT_STREQ(plain.className(), "SI_Button");

    SI_Button wide("OK", UI_BUTTON_PUSH, 54, 0.05f, 0.0f);
    UI_Text *w = static_cast<UI_Text *>(wide.getLabelLook());
    EXPECT_EQ(w->getMarginY(), 0); // both set, the vertical one from 0
    EXPECT_NE(w->getMarginX(), 4);

    // A shared label survives the button.
    UI_Look *strip = SIgetLook(3, nullptr);
    { SI_Button b("", 1.0f, 1.0f, UI_BUTTON_PUSH, 3); }
    EXPECT_EQ(SIgetLook(3, nullptr), strip);
    EXPECT_EQ(SIisSharedLook(strip), 1);
}

TEST_F(SI_LookTest, ButtonPictures)
{
    struct Case {
        bool withOn;
        bool on;
        bool wantOn;
    } cases[] = {
        {true, false, false},
        {true, true, true},
        {false, true, false},
        {false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.withOn << c.on);
        PictureLook off, on;
        SI_Button b(&off, c.withOn ? &on : nullptr, UI_BUTTON_TOGGLE, 0, 2, 1);
        EXPECT_EQ(b.getLabelLook(), nullptr);
        b.flags().set(UI_FEEL_OPEN, 1);
        b.flags().set(UI_FEEL_ARMED, c.on);
        EXPECT_EQ(b.currentPicture(), c.wantOn ? &on : &off);
        b.draw(nullptr, 3, 4);
        PictureLook &shown = c.wantOn ? on : off;
        ASSERT_EQ(shown.drawn.size(), 1u);
        EXPECT_EQ(shown.drawn[0][0], 3);
        EXPECT_EQ(shown.drawn[0][1], 4);
        EXPECT_EQ((c.wantOn ? off : on).drawn.size(), 0u);
    }
    // Over a label the picture lies inside the label's border (style 1 of
    // the button label: 1 pixel on every side) and shows the button's
    // state.
    {
        UI_Manager manager(&myQueue, nullptr);
        manager.setOffscreenPixelsPerUnit(10);
        PictureLook off, on;
        SI_Button b(&off, &on, UI_BUTTON_TOGGLE, 54, 2, 1);
        ASSERT_NE(b.getLabelLook(), nullptr);
        ASSERT_EQ(b.getLabelLook()->getBorderStyle(), 1);
        b.flags().set(UI_FEEL_OPEN, 1);
        b.flags().set(UI_FEEL_ARMED, 1);
        const int w = b.getWidth(), h = b.getHeight();
        ASSERT_GT(w, 2);
        ASSERT_GT(h, 2);
        b.draw(nullptr, 3, 4);
        ASSERT_EQ(on.drawn.size(), 1u);
        EXPECT_EQ(on.drawn[0], (std::vector<int>{4, 5, w - 2, h - 2}));
        EXPECT_EQ(on.state.bits(), b.flags().bits());
        EXPECT_TRUE(off.drawn.empty());
    }
    // Closed: nothing is drawn.
    PictureLook off;
    SI_Button b(&off, nullptr, UI_BUTTON_TOGGLE, 0, 2, 1);
    b.draw(nullptr, 0, 0);
    EXPECT_TRUE(off.drawn.empty());
}

// Drawn nested past the renderer's plane stack, a button leaves its picture
// out as the toolkit leaves out the label, and its brackets stay paired.
TEST_F(SI_LookTest, RefusedOverlayBracketLeavesThePictureOut)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    PictureLook off;
    SI_Button b(&off, nullptr, UI_BUTTON_PUSH, 0, 2, 1);
    b.flags().set(UI_FEEL_OPEN, 1);
    b.draw(&render, 0, 0);
    EXPECT_EQ(off.drawn.size(), 1u);
    EXPECT_EQ(render.getPlaneDepth(), 0);

    int accepted = 0;
    while (render.pushOverlay(0, 0, 0))
        accepted++;
    ASSERT_EQ(accepted, int(RE_OGLRender::MAX_PLANE_DEPTH));
    b.draw(&render, 0, 0);
    EXPECT_EQ(off.drawn.size(), 1u);
    render.popOverlay(); // the refused push of the loop
    EXPECT_EQ(render.getPlaneDepth(), accepted);
    for (int i = 0; i < accepted; i++)
        render.popOverlay();
    EXPECT_EQ(render.getPlaneDepth(), 0);
}

// Entering or leaving a button whose picture lights under the pointer asks
// for a redraw, unless the label look already redraws for the pointer.
TEST_F(SI_LookTest, LitPictureFollowsThePointer)
{
    struct Case {
        const char *name;
        int labelType;  // 0: no label; 54 lights under the pointer itself
        int pictureLit; // the picture's pointer flag, 0 for none
        bool on;        // the on-look is current
        int queued;     // redraws queued by entering and by leaving
    } cases[] = {
        {"lit picture, no label", 0, UI_LOOK_LOCATE_BG, false, 2},
        {"picture lit in the foreground", 0, UI_LOOK_LOCATE_FG, false, 2},
        {"unlit picture", 0, 0, false, 0},
        {"label redraws itself", 54, UI_LOOK_LOCATE_BG, false, 0},
        {"the on-look is the current picture", 0, UI_LOOK_LOCATE_BG, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureLook off, on;
        off.setFlag(UI_LOOK_LOCATE_BG | UI_LOOK_LOCATE_FG, 0);
        off.setFlag(c.pictureLit, c.pictureLit != 0);
        on.setFlag(UI_LOOK_LOCATE_BG | UI_LOOK_LOCATE_FG, 0);
        SI_Button b(&off, &on, UI_BUTTON_TOGGLE, c.labelType, 2, 1);
        b.flags().set(UI_FEEL_ARMED, c.on);
        UI_Event e;
        b.beginLocate(&e);
        b.endLocate(&e);
        EXPECT_EQ(b.getPendingRedraws(), c.queued);
        b.clearPendingRedraws();
    }
}

// Counts the announcements of the bound value.
class ValueWatcher : public UI_Object {
public:
    void heard(UI_Event *e)
    {
        count++;
        source = e->source;
    }
    int count = 0;
    UI_Object *source = nullptr;
};

TEST_F(SI_LookTest, AssignedValueIsCopiedOnFire)
{
    UI_Value bound(0);
    ValueWatcher watch;
    bound.addInterest(&watch, static_cast<UI_EventMethod>(&ValueWatcher::heard));
    SI_Button b(nullptr, UI_BUTTON_PUSH, 54, 0.0f, 0.0f);
    b.setValue(&bound);
    myQueue.deliverPass();
    watch.count = 0;
    b.setAssignedValue(new UI_Value("viewcamera"));
    UI_Event e;
    b.fire(UI_Value(1), e, 1);
    myQueue.deliverPass();
    EXPECT_STREQ(bound.getString(), "viewcamera");
    EXPECT_EQ(watch.count, 1);
    EXPECT_EQ(watch.source, &b);

    // Without an assigned value the state goes through.
    SI_Button plain(nullptr, UI_BUTTON_PUSH, 54, 0.0f, 0.0f);
    plain.setValue(&bound);
    plain.fire(UI_Value(1), e, 1);
    EXPECT_EQ(bound.getInt(), 1);

    // An assigned value and nothing bound: nothing happens.
    SI_Button loose(nullptr, UI_BUTTON_PUSH, 54, 0.0f, 0.0f);
    loose.setAssignedValue(new UI_Value(5));
    loose.fire(UI_Value(1), e, 1);
    bound.removeInterest(&watch);
    b.setValue(nullptr);
    plain.setValue(nullptr);
}

TEST_F(SI_LookTest, ButtonStrips)
{
    struct Case {
        int type, look;
    } cases[] = {{UI_STRIP_RADIO, 1},    {UI_STRIP_MENU_BAR, 2},
                 {UI_STRIP_MENU, 2},     {UI_STRIP_RADIO_CLEARABLE, 3},
                 {UI_STRIP_PLAIN, 3},    {UI_STRIP_TOGGLES, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        SI_ButtonStrip s(c.type, 2);
        EXPECT_EQ(s.getLook(), SIgetLook(c.look, nullptr));
        EXPECT_FLOAT_EQ(s.getMargin(), 0.05f);
        EXPECT_FLOAT_EQ(s.getSpacing(), 0.03f);
    }

    struct Kind {
        int buttonType, lookType;
        const char *className;
        int justify;
    } kinds[] = {
        {UI_BUTTON_SET, 0, "UI_CheckText", 4},  // check text (56)
        {UI_BUTTON_TOGGLE, 0, "UI_CheckText", 4},
        {UI_BUTTON_MOMENTARY, 0, "UI_Label", 0}, // plain label (54)
        {UI_BUTTON_PUSH, 0, "UI_Label", 0},
        {UI_BUTTON_PUSH, 56, "UI_CheckText", 4},
    };
    UI_Value bound(0);
    SI_ButtonStrip strip(UI_STRIP_PLAIN, 2);
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.buttonType);
        SI_Button *b = strip.addButton("B", k.buttonType, &bound, k.lookType);
        UI_Text *t = dynamic_cast<UI_Text *>(b->getLabelLook());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getJustify(), k.justify);
        EXPECT_EQ(b->getValue(), &bound);
    }
    EXPECT_EQ(SI_ButtonStrip::defaultLookType(UI_BUTTON_SET), 56);
    EXPECT_EQ(SI_ButtonStrip::defaultLookType(UI_BUTTON_MOMENTARY), 54);
    EXPECT_EQ(strip.getButton(5), nullptr);
    EXPECT_EQ(strip.getButton(-1), nullptr);
    UI_Feel *sep = strip.addSeparator();
    EXPECT_FALSE(sep->isEnabled());
    EXPECT_EQ(sep->getLook(), SIgetLook(33, nullptr));

    // Taken out: alive, unbound, the caller's.
    SI_ButtonStrip three(UI_STRIP_PLAIN, 2);
    three.removeButtons(-1); // empty: nothing
    std::vector<UI_Feel *> out;
    for (int i = 0; i < 3; i++)
        out.push_back(three.addButton("x", UI_BUTTON_PUSH, &bound, 0));
    three.removeButtons(-1);
    EXPECT_EQ(three.getChildCount(), 0);
    for (UI_Feel *b : out) {
        EXPECT_EQ(b->getValue(), nullptr);
        EXPECT_EQ(b->getParent(), nullptr);
        b->destroy();
    }
}

} // namespace
