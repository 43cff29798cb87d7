// The list widgets on the screen of the project's X server, acted on
// through XTest: a menu too wide for the screen opens the menu chooser,
// whose list takes a click; a crossbar connects the buttons clicked and
// draws its connections where the Python model of its pins puts them; a
// range's end dragged moves the value and the field beside it.
#include "si/SI_AppChooserDialog.h"
#include "si/SI_Chooser.h"
#include "si/SI_ColorChoosers.h"
#include "si/SI_Crossbar.h"
#include "si/SI_Install.h"
#include "si/SI_MenuButton.h"
#include "si/SI_Monitor.h"
#include "si/SI_Range.h"
#include "si/SI_ScrolledText.h"

#include "tests/support/KvShippedData.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Install.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Vector.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "sys/SYS_Env.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

class WideMenu : public UI_MenuValue
{
public:
    WideMenu()
    {
        for (int i = 0; i < 60; i++)
            labels.push_back("an entry whose label is long enough to need room, number " +
                             std::to_string(i));
    }
    int getEntryCount() const override { return int(labels.size()); }
    const char *getEntryLabel(int i) const override
    {
        return i >= 0 && i < int(labels.size()) ? labels[size_t(i)].c_str() : nullptr;
    }
    std::vector<std::string> labels;
};

class SI_ListsScreenTest : public UI_DisplayFixture
{
protected:
    void SetUp() override
    {
        kvtest::useShippedData();
        UIresetState();
        // Looks made by an earlier test of the binary without the colour
        // table on the path would keep their unread colours.
        SIresetState();
        UI_DisplayFixture::SetUp();
        SIinstall();
        SIinstallAppChooserDialog();
    }
    void TearDown() override
    {
        SIresetAppChooserDialog();
        SI_MenuButton::setMenuChooser(SI_MenuChooser());
        UI_DisplayFixture::TearDown();
        UIresetState();
        SIresetState();
        UTunsetEnv("KELVO_PATH");
    }
    // The screen point (pixels from the top left) at local (lx, ly) of a
    // feel, ly upward from its bottom.
    void screenPoint(UI_Feel *f, int lx, int ly, int *sx, int *sy)
    {
        int x = lx, y = ly;
        f->localToGlobal(&x, &y, 1);
        *sx = x;
        *sy = UIscreenHeight(render.get()) - 1 - y;
    }
    void moveTo(UI_Feel *f, int lx, int ly)
    {
        int sx, sy;
        screenPoint(f, lx, ly, &sx, &sy);
        ASSERT_TRUE(SYSfakeMotion(d, sx, sy));
        pump(60);
    }
    void click(UI_Feel *f)
    {
        moveTo(f, f->getWidth() / 2, f->getHeight() / 2);
        SYSfakeButton(d, 1, 1);
        pump(80);
        SYSfakeButton(d, 1, 0);
        pump(150);
    }
    // The window drawn afresh with the pointer in its corner, grabbed
    // (rgb rows from the top) and written to name in the build folder.
    void grabDrawn(UI_Window *w, std::vector<unsigned char> &rgb, const char *name)
    {
        moveTo(w, 1, 1);
        w->redrawNow();
        render->flush(1);
        SYSsyncDisplay(d);
        pump(100);
        ASSERT_TRUE(SYSgrabWindowImage(d, w->getNativeWindow(), w->getWidth(), w->getHeight(), rgb));
        ASSERT_TRUE(kvtest::writePng(kvtest::buildDir() + "/" + name, w->getWidth(),
                                     w->getHeight(), rgb));
    }
    // A dialog description read into owner, its window opened at (x, y)
    // pixels.
    UI_Window *openDialog(UI_SymbolTables &owner, const char *text, const char *name)
    {
        std::istringstream in(text);
        testing::internal::CaptureStderr();
        const int read = owner.readUIStream(&in, name);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read, 1) << errors;
        EXPECT_EQ(errors.find("plain feel"), std::string::npos) << errors;
        auto *w = dynamic_cast<UI_Window *>(owner.getObjectSymbol("dialog"));
        if (!w)
            return nullptr;
        const float ppu = float(UIpixelsPerUnit(render.get()));
        w->setPosition(40 / ppu, 40 / ppu);
        w->doOpen();
        pump(300);
        return w;
    }
};

} // namespace

TEST_F(SI_ListsScreenTest, TooWideMenuOpensTheChooserWhoseListTakesAClick)
{
    WideMenu menu;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("menus"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(300 / ppu, 80 / ppu);
    SI_MenuButton button("Pick", &menu, 51);
    button.setPosition(10 / ppu, 10 / ppu);
    button.setSize(150 / ppu, 30 / ppu);
    win->appendChild(&button);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    // Three columns of such labels are wider than the screen.
    ASSERT_FALSE(button.menuFits());

    // Press on the button, let go on the one entry of its menu.
    // A slow build (the thread sanitizer under load) takes a while to
    // deliver each step: every step waits for what it brings about.
    moveTo(&button, button.getWidth() / 2, button.getHeight() / 2);
    SYSfakeButton(d, 1, 1);
    pump(200);
    pumpUntil(
        [&]() {
            UI_Feel *m = button.getBuiltMenu();
            return m && m->getChildCount() == 1 && m->getChild(0)->isOpen();
        },
        kvtest::scaledMs(3000));
    UI_Feel *built = button.getBuiltMenu();
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->getChildCount(), 1);
    ASSERT_TRUE(built->getChild(0)->isOpen());
    moveTo(built->getChild(0), built->getChild(0)->getWidth() / 2,
           built->getChild(0)->getHeight() / 2);
    SYSfakeButton(d, 1, 0);
    pump(400);
    pumpUntil(
        [&]() {
            SI_AppChooserDialog *c = SIfindAppChooserDialog();
            return c && c->getOpenState().getInt() == 1 && c->getWindow() &&
                   c->getWindow()->isOpen() && c->getWindow()->getNativeWindow();
        },
        kvtest::scaledMs(3000));

    SI_AppChooserDialog *dialog = SIfindAppChooserDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getMenu(), &menu);
    EXPECT_EQ(dialog->getOpenState().getInt(), 1);
    UI_Window *w = dialog->getWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isOpen());
    ASSERT_NE(w->getNativeWindow(), 0u);
    auto *list = dynamic_cast<SI_Chooser *>(dialog->getObjectSymbol("SI_AppChooserList"));
    ASSERT_NE(list, nullptr);
    UI_Chooser &rows = list->getChooser();
    ASSERT_GT(rows.getRowHeight(), 0);
    // The window is as wide as the widest label and half a unit more.
    EXPECT_GE(w->getWidth(), int(0.5f * ppu));

    // Row 3 of the list, from its top.
    const int b = rows.getLook() ? rows.getLook()->getBorderSize() : 0;
    const int rowY = rows.getHeight() - b - (3 - rows.getTopRow()) * rows.getRowHeight() -
                     rows.getRowHeight() / 2;
    moveTo(&rows, rows.getWidth() / 3, rowY);
    SYSfakeButton(d, 1, 1);
    pump(100);
    SYSfakeButton(d, 1, 0);
    pump(400);
    pumpUntil([&]() { return menu.getInt() == 3 && !w->isOpen(); }, kvtest::scaledMs(3000));
    EXPECT_EQ(menu.getInt(), 3);
    EXPECT_EQ(dialog->getOpenState().getInt(), 0);
    EXPECT_EQ(dialog->getMenu(), nullptr);
    EXPECT_FALSE(w->isOpen());
    win->removeChild(&button);
    win->doClose();
}

TEST_F(SI_ListsScreenTest, CrossbarDrawsTheConnectionsClicked)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    UI_SymbolTables owner("crossbarScreen");
    const char *text =
        "dialog = WINDOW \"Patch\" { LAYOUT(vertical) MARGIN(0.1, 0.1)\n"
        "  xb = CROSSBAR { VALUE(map) MARGIN(0.0, 1.0) LOOK(plain)\n"
        "    ins = BUTTONSTRIP radio { LAYOUT(vertical)\n"
        "      BUTTON LOOKTEXT(push, \"in 0\"); BUTTON LOOKTEXT(push, \"in 1\");\n"
        "      BUTTON LOOKTEXT(push, \"in 2\"); }\n"
        "    outs = BUTTONSTRIP radio { LAYOUT(vertical)\n"
        "      BUTTON LOOKTEXT(push, \"out 0\"); BUTTON LOOKTEXT(push, \"out 1\");\n"
        "      BUTTON LOOKTEXT(push, \"out 2\"); }\n"
        "  }\n"
        "  mon = MONITOR heap;\n"
        "}\n";
    UI_Window *w = openDialog(owner, text, "crossbar.ui");
    ASSERT_NE(w, nullptr);
    auto *xb = dynamic_cast<SI_Crossbar *>(owner.getObjectSymbol("xb"));
    auto *mon = dynamic_cast<SI_ResourceMonitor *>(owner.getObjectSymbol("mon"));
    ASSERT_TRUE(xb && mon);
    ASSERT_NE(xb->getInputs(), nullptr);
    UI_Feel *ins = xb->getInputs(), *outs = xb->getOutputs();
    ASSERT_EQ(ins->getChildCount(), 3);
    ASSERT_EQ(outs->getChildCount(), 3);
    EXPECT_STRNE(mon->getText(), "");

    // Input 2, then output 0; output 1, then input 1.
    click(ins->getChild(2));
    EXPECT_EQ(xb->getInputSelection().getInt(), 2);
    click(outs->getChild(0));
    click(outs->getChild(1));
    click(ins->getChild(1));
    UI_Value *map = owner.getValueSymbol("map", 0);
    ASSERT_NE(map, nullptr);
    std::vector<int> got(3, -1);
    ASSERT_EQ(map->getCount(), 3);
    map->getValues(got.data(), 3);
    EXPECT_EQ(got, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(xb->hasPendingSelection(), 0);

    // The picture against the model: each output's line from its input's
    // pin, nothing else dark between the panels.
    std::vector<unsigned char> rgb;
    grabDrawn(w, rgb, "crossbar_screen.png");
    if (HasFatalFailure())
        return;
    const std::string png = kvtest::buildDir() + "/crossbar_screen.png";
    // The crossbar's origin in the window, y upward from its bottom.
    int gx = 0, gy = 0;
    for (UI_Feel *f = xb; f && f != w; f = f->getParentFeel())
    {
        gx += f->getX();
        gy += f->getY();
    }
    std::ostringstream cases;
    cases << "gap x0=" << gx + ins->getX() + ins->getWidth() << " x1=" << gx + outs->getX()
          << " y0=" << gy << " y1=" << gy + xb->getHeight() << "\n";
    for (int i = 0; i < 3; i++)
    {
        int ix, iy, ox, oy;
        xb->inputPin(got[size_t(i)], &ix, &iy);
        xb->outputPin(i, &ox, &oy);
        cases << "line x0=" << gx + ix << " y0=" << gy + iy << " x1=" << gx + ox
              << " y1=" << gy + oy << "\n";
    }
    const std::string txt = kvtest::buildDir() + "/crossbar_screen.txt";
    ASSERT_TRUE(kvtest::writeFile(txt, cases.str()));
    std::string out;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                                     "/tests/si/data/crossbar_model.py " + png + " " + txt +
                                     " 2>&1",
                                 &out),
              0)
        << cases.str() << out;
    w->doClose();
}

TEST_F(SI_ListsScreenTest, DraggedRangeEndMovesTheValueAndItsField)
{
    UI_SymbolTables owner("rangeScreen");
    const char *text =
        "dialog = WINDOW \"Span\" { LAYOUT(vertical) MARGIN(0.1, 0.1)\n"
        "  span = RANGE 0 100 0 5 VALUE(span) SIZE(5, 0.5);\n"
        "  txt = TEXTDISPLAY 4 VALUE(notes) SIZE(3, 1);\n"
        "}\n";
    auto *span = new UI_Vector(2, UI_Vector::KIND_FLOAT);
    owner.adoptValue(std::unique_ptr<UI_Value>(span));
    const float whole[2] = {0, 100};
    span->setValues(whole, 2);
    owner.setValueSymbol("span", span, 0);
    UI_Window *w = openDialog(owner, text, "range.ui");
    ASSERT_NE(w, nullptr);
    auto *g = dynamic_cast<SI_Range *>(owner.getObjectSymbol("span"));
    auto *t = dynamic_cast<SI_ScrolledText *>(owner.getObjectSymbol("txt"));
    ASSERT_TRUE(g && t);
    UI_Range &range = g->getRange();
    ASSERT_GT(range.getWidth(), 0);
    EXPECT_NE(g->getRuler(), nullptr);
    ASSERT_NE(t->getVerticalBar(), nullptr);
    EXPECT_TRUE(t->getVerticalBar()->isOpen());

    // Grab the high end (the right end of the span) and drag it left by
    // a quarter of the bar.
    UI_Value *v = range.getValue();
    ASSERT_NE(v, nullptr);
    float before[2] = {0, 0};
    v->getValues(before, 2);
    ASSERT_FLOAT_EQ(before[1], 100.0f);
    const int y = range.getHeight() / 2;
    moveTo(&range, range.getWidth() - 3, y);
    SYSfakeButton(d, 1, 1);
    pump(80);
    moveTo(&range, range.getWidth() * 3 / 4, y);
    moveTo(&range, range.getWidth() * 3 / 4 - 1, y);
    SYSfakeButton(d, 1, 0);
    pump(200);
    float after[2] = {0, 0};
    v->getValues(after, 2);
    EXPECT_FLOAT_EQ(after[0], before[0]);
    EXPECT_LT(after[1], 90.0f);
    EXPECT_GT(after[1], 60.0f);
    // Whole steps (no decimals), shown in the field on the right.
    EXPECT_FLOAT_EQ(after[1], float(int(after[1])));
    ASSERT_NE(g->getHighField().getValue(), nullptr);
    EXPECT_FLOAT_EQ(g->getHighField().getValue()->getFloat(), after[1]);
    w->doClose();
}

// A colour list and a palette of a dialog: each is a list beside a scroll
// bar; a click on a row of the list sets the colour, and Alt-click on the
// palette appends the colour as a swatch drawn in it.
TEST_F(SI_ListsScreenTest, ColourListAndPaletteTakeClicks)
{
    UI_SymbolTables owner("coloursScreen");
    const std::string palette =
        "kv_screen_palette_" + std::to_string(long(SYSgetProcessId())) + ".def";
    const std::string text =
        "dialog = WINDOW \"Colours\" { LAYOUT(vertical) MARGIN(0.1, 0.1)\n"
        "  cl = COLORLIST VALUE(col);\n"
        "  pal = COLORPALETTE \"" + palette + "\" VALUE(col);\n"
        "}\n";
    auto *col = new UI_Value(std::vector<float>{0, 0, 0}.data(), 3);
    owner.adoptValue(std::unique_ptr<UI_Value>(col));
    owner.setValueSymbol("col", col, 0);
    UI_Window *w = openDialog(owner, text.c_str(), "colours.ui");
    ASSERT_NE(w, nullptr);
    auto *list = dynamic_cast<SI_ColorList *>(owner.getObjectSymbol("cl"));
    auto *pal = dynamic_cast<SI_ColorPalette *>(owner.getObjectSymbol("pal"));
    ASSERT_TRUE(list && pal);
    if (list->getEntryCount() < 3)
        GTEST_SKIP() << "no colour names (x11-common)";
    EXPECT_TRUE(list->getScrollBar().isOpen());
    UI_Chooser &rows = list->getChooser();
    ASSERT_GT(rows.getRowHeight(), 0);
    ASSERT_EQ(rows.getTopRow(), 0);
    // The middle of the name of row 1, counted from the top.
    const int b = rows.getLook() ? rows.getLook()->getBorderSize() : 0;
    const int y = rows.getHeight() - b - rows.getRowHeight() * 3 / 2;
    const int x = int(SI_ColorList::theSwatchWidth * UIpixelsPerUnit(render.get())) + 20;
    moveTo(&rows, x, y);
    SYSfakeButton(d, 1, 1);
    pump(80);
    SYSfakeButton(d, 1, 0);
    pump(200);
    float rgb[3] = {-1, -1, -1};
    col->getValues(rgb, 3);
    const SI_ColorEntry &e = list->getEntry(1);
    EXPECT_FLOAT_EQ(rgb[0], e.red / 255.0f);
    EXPECT_FLOAT_EQ(rgb[1], e.green / 255.0f);
    EXPECT_FLOAT_EQ(rgb[2], e.blue / 255.0f);

    // Alt-click on the palette appends that colour.
    UI_Chooser &cells = pal->getChooser();
    const int before = pal->getEntryCount();
    moveTo(&cells, 5, cells.getHeight() - 5);
    SYSfakeKey(d, "Alt_L", 1);
    pump(60);
    SYSfakeButton(d, 1, 1);
    pump(80);
    SYSfakeButton(d, 1, 0);
    pump(60);
    SYSfakeKey(d, "Alt_L", 0);
    pump(200);
    ASSERT_EQ(pal->getEntryCount(), before + 1);
    EXPECT_FLOAT_EQ(pal->getEntry(before)[0], e.red / 255.0f);
    std::vector<unsigned char> shot;
    grabDrawn(w, shot, "colours_screen.png");
    if (HasFatalFailure())
        return;
    const int W = w->getWidth(), H = w->getHeight();
    // The new swatch, the first cell, is drawn in the colour inside its
    // bevel.
    int gx = 0, gy = 0;
    for (UI_Feel *f = &cells; f && f != w; f = f->getParentFeel())
    {
        gx += f->getX();
        gy += f->getY();
    }
    const int px = gx + 5, py = H - 1 - (gy + cells.getHeight() - 5);
    ASSERT_TRUE(px >= 0 && px < W && py >= 0 && py < H);
    const unsigned char *at = &shot[size_t(3 * (py * W + px))];
    EXPECT_NEAR(at[0], e.red, 2);
    EXPECT_NEAR(at[1], e.green, 2);
    EXPECT_NEAR(at[2], e.blue, 2);
    w->doClose();
    std::remove((std::string(UTgetTempDirectory()) + "/" + palette).c_str());
}
