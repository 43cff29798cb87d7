// The list chooser and the chooser of menus too large for the screen: the
// rows a bound value brings into view, the model a chooser list value
// hands over, the frame, and the dialog that lists a menu's entries,
// narrows them by typed text and closes on a choice.
#include "si/SI_AppChooserDialog.h"
#include "si/SI_Chooser.h"

#include "render/RE_OGLFont.h"
#include "si/SI_Button.h"
#include "si/SI_Install.h"
#include "si/SI_Look.h"
#include "si/SI_MenuButton.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

class NamedMenu : public UI_MenuValue
{
public:
    explicit NamedMenu(std::vector<std::string> names) : labels(std::move(names)) {}
    int getEntryCount() const override { return int(labels.size()); }
    const char *getEntryLabel(int i) const override
    {
        return i >= 0 && i < int(labels.size()) ? labels[size_t(i)].c_str() : nullptr;
    }
    std::vector<std::string> labels;
};

std::vector<std::string> numbered(const char *stem, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.push_back(stem + std::to_string(i));
    return out;
}

// A list of n rows of one column.
class CountList : public UI_ChooserList
{
public:
    explicit CountList(int n) : rows(n) {}
    int getRowCount() override { return rows; }
    int getColumnCount(float) override { return 1; }
    UI_Value *getHeaderValue(int) override { return nullptr; }
    float getColumnWidth(int, float w) override { return w; }
    float getRowHeight(int, float) override { return 0.2f; }
    UI_Look *getHeaderLook(int) override { return nullptr; }
    UI_Look *getCellLook(int, int) override { return nullptr; }
    UI_Value *getCellValue(int, int) override { return nullptr; }
    int isCellOn(int, int) override { return 0; }
    int isCellEnabled(int, int) override { return 1; }
    void hover(int, int) override {}
    int choose(int, const UI_Event *) override { return -1; }
    int rows;
};

class SI_ChooserTest : public UI_GadgetFixture
{
protected:
    // Fine enough that a hundredth of a unit is a whole pixel.
    SI_ChooserTest() : UI_GadgetFixture(100) {}
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        // The dialog descriptions of the program's data.
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    }
    void TearDown() override
    {
        UTunsetEnv("KELVO_PATH");
        SIresetAppChooserDialog();
        SI_MenuButton::setMenuChooser(SI_MenuChooser());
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
    static std::vector<std::string> rows(SI_ChooserMenuList &list)
    {
        std::vector<std::string> out;
        for (int r = 0; r < list.getRowCount(); r++)
            out.push_back(list.getCellValue(0, r)->getString());
        return out;
    }
};

TEST_F(SI_ChooserTest, BoundIntegerBringsItsRowIntoView)
{
    CountList list(100);
    SI_Chooser c(10, &list);
    c.layout(nullptr);
    UI_Value row(0);
    c.setValue(&row);
    deliver();
    // The attach notice takes the value's model, and a plain value has
    // none.
    EXPECT_EQ(c.getChooser().getList(), nullptr);
    c.getChooser().setList(&list);
    struct Case { int row, top; };
    const Case cases[] = {{37, 32}, {3, 0}, {95, 90}, {36, 31}, {33, 31}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.row);
        row.setValue(k.row);
        row.changed(nullptr, 1);
        deliver();
        const int top = c.getChooser().getTopRow();
        EXPECT_EQ(top, k.top);
        EXPECT_GE(k.row, top);
        EXPECT_LT(k.row, top + c.getChooser().getVisibleRows());
    }
    // The scroll bar follows the same scroll value.
    EXPECT_EQ(c.getScrollBar().getValue(), &c.getScrollValue());
    EXPECT_EQ(c.getChooser().getValue(), &c.getScrollValue());
    c.setValue(nullptr);
}

// Departs from taking any pointer value's pointer as the model: such a
// pointer has no type to check, and a ramp's or a colour table's read as a
// list model would be called through as one (a crash). Only the chooser
// list value's pointer is known to be rows.
TEST_F(SI_ChooserTest, OnlyAChooserListValueHandsItsPointerAsTheModel)
{
    // A departure kept on purpose: attaching would take any pointer
    // value's pointer as the model, but a pointer value's pointer carries
    // no type and other pointer values hold other things (a ramp, a colour
    // table), which the chooser would then call as a list. Only a chooser
    // list value hands its rows; a plain pointer value, even one holding a
    // list, gives none.
    CountList list(20);
    SI_Chooser c(5, &list);
    c.layout(nullptr);
    UI_Value carried(static_cast<void *>(&list));
    c.setValue(&carried);
    deliver();
    EXPECT_EQ(c.getChooser().getList(), nullptr);
    // A later notice of a pointer value shows row 0.
    c.getChooser().setList(&list);
    c.getChooser().showRow(15);
    carried.changed(nullptr, 1);
    deliver();
    EXPECT_EQ(c.getChooser().getTopRow(), 0);
    SI_ChooserListValue rows;
    c.setValue(&rows);
    deliver();
    EXPECT_EQ(c.getChooser().getList(), rows.getPointer());
    c.setValue(nullptr);
}

TEST_F(SI_ChooserTest, ListValueHandsItsRowsAndANewMenuStartsAtTheTop)
{
    NamedMenu first(numbered("item", 40)), second({"alpha", "beta", "Gamma", "delta"});
    SI_ChooserListValue value;
    value.setMenu(&first);
    SI_Chooser c(8, nullptr);
    c.layout(nullptr);
    c.setValue(&value);
    deliver();
    ASSERT_EQ(c.getChooser().getList(), &value.getList());
    EXPECT_EQ(c.getChooser().getTopRow(), 0);
    EXPECT_EQ(value.getList().getRowCount(), 40);
    c.getChooser().showRow(30);
    EXPECT_GT(c.getChooser().getTopRow(), 0);
    // Another menu is announced as an attach notice: the top again.
    value.setMenu(&second);
    deliver();
    EXPECT_EQ(c.getChooser().getTopRow(), 0);
    EXPECT_EQ(rows(value.getList()), (std::vector<std::string>{"alpha", "beta", "Gamma", "delta"}));
    // Typed text narrows the rows (any case); a row still picks its entry.
    value.setFilter("ga");
    EXPECT_EQ(rows(value.getList()), (std::vector<std::string>{"Gamma"}));
    value.getList().hover(0, 0);
    EXPECT_EQ(value.getList().choose(0, nullptr), 0);
    EXPECT_EQ(second.getInt(), 2);
    value.setFilter("zz");
    EXPECT_EQ(value.getList().getRowCount(), 0);
    value.getList().hover(0, 0);
    EXPECT_EQ(value.getList().choose(0, nullptr), -1);
    EXPECT_EQ(second.getInt(), 2);
    c.setValue(nullptr);
}

TEST_F(SI_ChooserTest, FramedOnlyWithRoomAroundTheRows)
{
    struct Case { float margin, spacing; bool framed; };
    const Case cases[] = {{0, 0, false}, {0.02f, 0, true}, {0, 0.01f, true}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.margin + 10 * k.spacing);
        UI_Look *rowsLook = SIgetLook(18, nullptr);
        SI_Chooser c(5, nullptr);
        c.setLook(rowsLook);
        c.setMargins(k.margin, k.spacing);
        c.setStretch(1, 0);
        c.layout(nullptr);
        EXPECT_EQ(c.getChooser().getLook(), rowsLook);
        EXPECT_EQ(c.getLook(), k.framed ? SIgetLook(11, nullptr) : nullptr);
        EXPECT_EQ(c.getChooser().getStretchX(), 1);
        EXPECT_EQ(c.getChooser().getStretchY(), 1);
        EXPECT_EQ(c.getScrollBar().getStretchX(), 0);
        EXPECT_FALSE(c.isFirstLayoutPending());
    }
}

// Every layout makes the gadget a uniform row (type 10: horizontal and
// uniform) of the rows and a vertical bar (type 1) that fills the height
// only, while the rows fill the height and the width as the gadget does.
// One scroll value over 0 .. 1 drives both (its steps are the rows' to
// set from their count, from the moment they are bound to it).
TEST_F(SI_ChooserTest, EveryLayoutIsARowOfTheListAndAVerticalBar)
{
    for (int fillWidth : {0, 1})
    {
        SCOPED_TRACE(fillWidth);
        SI_Chooser c(4, nullptr);
        float lo = -1, hi = -1;
        c.getScrollValue().getRange(&lo, &hi);
        EXPECT_EQ(lo, 0.0f);
        EXPECT_EQ(hi, 1.0f);
        EXPECT_TRUE(c.isFirstLayoutPending());
        c.setStretch(fillWidth, 0);
        c.layout(nullptr);
        // Later layouts set the same again after a caller changed them.
        c.setLayoutType(UI_LAYOUT_VERTICAL);
        c.getScrollBar().setStretch(1, 0);
        c.getChooser().setStretch(1 - fillWidth, 0);
        c.getScrollBar().setSize(0.5f, 0.3f);
        c.layout(nullptr);
        // The bar is asked for 0.15 units across whatever it was given
        // before; its own margins come on top of that.
        EXPECT_GE(c.getScrollBar().getUnitWidth(), 0.15f);
        EXPECT_LT(c.getScrollBar().getUnitWidth(), 0.2f);
        EXPECT_EQ(c.getLayoutType(), 10);
        EXPECT_EQ(c.getScrollBar().getLayoutType(), 1);
        EXPECT_EQ(c.getChooser().getStretchX(), fillWidth);
        EXPECT_EQ(c.getChooser().getStretchY(), 1);
        EXPECT_EQ(c.getScrollBar().getStretchX(), 0);
        EXPECT_EQ(c.getScrollBar().getStretchY(), 1);
        // No look was given and no room kept: no frame.
        EXPECT_EQ(c.getLook(), nullptr);
    }
}

TEST_F(SI_ChooserTest, DialogsBuildChoosersForBothKeywords)
{
    SIinstallListGadgets();
    UI_SymbolTables owner("owner");
    const char *text =
        "w = { LAYOUT(vertical)\n"
        "  a = CHOOSER 7 VALUE(list.val);\n"
        "  b = CHOOSER_NL 3 VALUE(other.val);\n"
        "}\n";
    testing::internal::CaptureStderr();
    ASSERT_EQ(UIparseBytesFor(text, strlen(text), "lists.ui", &owner), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("plain feel"), std::string::npos) << err;
    auto *a = dynamic_cast<SI_Chooser *>(owner.getObjectSymbol("a"));
    auto *b = dynamic_cast<SI_Chooser *>(owner.getObjectSymbol("b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getChooser().getVisibleRows(), 7);
    EXPECT_EQ(b->getChooser().getVisibleRows(), 3);
}

TEST_F(SI_ChooserTest, DialogOpensClosesAndKeepsOneInterest)
{
    SIinstallListGadgets();
    SI_AppChooserDialog &d = *SIgetAppChooserDialog();
    ASSERT_NE(d.getChooserValue(), nullptr);
    NamedMenu one({"a", "b"}), two(numbered("entry", 30));

    // A null menu closes and keeps the position given.
    d.open(nullptr, 40, 50);
    deliver();
    EXPECT_EQ(d.getOpenState().getInt(), 0);
    EXPECT_EQ(d.getRequestedX(), 40);
    EXPECT_EQ(d.getRequestedY(), 50);

    d.open(&one, 10, 20);
    d.open(&two, 30, 40);
    deliver();
    EXPECT_EQ(d.getOpenState().getInt(), 1);
    EXPECT_EQ(d.getMenu(), &two);
    EXPECT_EQ(one.getInterestCount(), 0);
    EXPECT_EQ(two.getInterestCount(), 1);

    // Forgetting another menu changes nothing; the shown one closes it.
    d.forgetMenu(&one);
    EXPECT_EQ(d.getMenu(), &two);
    EXPECT_EQ(d.getOpenState().getInt(), 1);
    d.forgetMenu(&two);
    deliver();
    EXPECT_EQ(d.getMenu(), nullptr);
    EXPECT_EQ(d.getOpenState().getInt(), 0);
    EXPECT_EQ(two.getInterestCount(), 0);
    d.open(&two, 30, 40);
    deliver();

    // A choice through the list sets the menu and closes the dialog.
    SI_ChooserMenuList &list = d.getChooserValue()->getList();
    list.hover(0, 7);
    EXPECT_EQ(list.choose(0, nullptr), 7);
    deliver();
    EXPECT_EQ(two.getInt(), 7);
    EXPECT_EQ(d.getOpenState().getInt(), 0);
    EXPECT_EQ(d.getMenu(), nullptr);
    EXPECT_EQ(two.getInterestCount(), 0);
    EXPECT_EQ(d.getRequestedX(), -1);
    EXPECT_EQ(d.getRequestedY(), -1);

    // The user closing the window lets the menu go.
    d.open(&one, 1, 2);
    deliver();
    d.getOpenState().setValue(0);
    d.getOpenState().changed(nullptr);
    deliver();
    EXPECT_EQ(d.getMenu(), nullptr);
    EXPECT_EQ(one.getInterestCount(), 0);

    // A quit request closes the dialog and forgets its place.
    d.open(&two, 5, 6);
    deliver();
    ASSERT_EQ(d.getOpenState().getInt(), 1);
    UI_Value *quit = manager->findValue("AP_QuitRequested", 1);
    ASSERT_NE(quit, nullptr);
    quit->setValue(1);
    quit->changed(nullptr);
    deliver();
    EXPECT_EQ(d.getOpenState().getInt(), 0);
    EXPECT_EQ(d.getMenu(), nullptr);
    EXPECT_EQ(two.getInterestCount(), 0);
    EXPECT_EQ(d.getRequestedX(), -1);
    EXPECT_EQ(d.getRequestedY(), -1);
}

// The first input field in a feel's tree, depth first.
UI_InputField *firstInputField(UI_Feel *feel)
{
    if (!feel)
        return nullptr;
    if (auto *field = dynamic_cast<UI_InputField *>(feel))
        return field;
    for (int i = 0; i < feel->getChildCount(); i++)
        if (UI_InputField *field = firstInputField(feel->getChild(i)))
            return field;
    return nullptr;
}

TEST_F(SI_ChooserTest, TooLargeMenuOpensTheDialogOnItsEntries)
{
    SIinstallListGadgets();
    SIinstallAppChooserDialog();
    // 26 entries take two columns; on a screen two pixels wide even the
    // margins do not fit.
    int columns = 0;
    SI_MenuButton::menuWidth(std::vector<float>(26, 1.0f), 0.01f, 0.0f, 0.0f, &columns);
    EXPECT_EQ(columns, 2);
    manager->setOffscreenScreen(2, 100);
    NamedMenu menu(numbered("choice ", 26));
    {
        SI_MenuButton b("Many", &menu, 51);
        UI_Feel *built = b.getMenu();
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(built->getChildCount(), 1);
        auto *entry = dynamic_cast<SI_Button *>(built->getChild(0));
        ASSERT_NE(entry, nullptr);
        UI_Event e;
        entry->fire(UI_Value(1), e, 1);
        deliver();
        SI_AppChooserDialog *d = SIfindAppChooserDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getMenu(), &menu);
        EXPECT_EQ(d->getOpenState().getInt(), 1);
        // The description gave a window whose list shows the entries.
        ASSERT_NE(d->getWindow(), nullptr);
        auto *chooser = dynamic_cast<SI_Chooser *>(d->getObjectSymbol("SI_AppChooserList"));
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->getChooser().getList(), &d->getChooserValue()->getList());
        EXPECT_EQ(chooser->getChooser().getList()->getRowCount(), 26);
        // The window's field starts empty and takes any text: typing a
        // part of a name there narrows the list.
        UI_InputField *find = firstInputField(d->getWindow());
        ASSERT_NE(find, nullptr);
        EXPECT_EQ(find->getFieldType(), 0);
        EXPECT_STREQ(find->getText(), "");
        for (char c : std::string("choice 2"))
            find->insertKey(c, UI_Event());
        find->commit(1);
        deliver();
        EXPECT_STREQ(d->getKeyInput().getString(), "choice 2");
        EXPECT_EQ(chooser->getChooser().getList()->getRowCount(), 7);
        // Opened again, the menu starts unfiltered and the field says so.
        d->open(&menu, 0, 0);
        deliver();
        EXPECT_EQ(chooser->getChooser().getList()->getRowCount(), 26);
        EXPECT_STREQ(find->getText(), "");
    }
    // The button went: the dialog shows no menu and is closed.
    EXPECT_EQ(SIfindAppChooserDialog()->getMenu(), nullptr);
    EXPECT_EQ(SIfindAppChooserDialog()->getOpenState().getInt(), 0);
}

} // namespace

namespace {

// Characters 6 pixels wide, lines 10 high, with no display.
struct FixedFont : RE_OGLFont
{
    FixedFont() : RE_OGLFont(nullptr, "fixed", 10) {}
    int getDescent() override { return 2; }
    int getHeight() override { return 10; }
    int getCharWidth(char) override { return 6; }
    int getStringWidth(const char *s) override { return 6 * int(strlen(s)); }
};

} // namespace

// After the pending events the window stands at the requested pixel and is
// as wide as the widest label in the list-entry font and half a unit more.
TEST_F(SI_ChooserTest, DialogWindowFitsTheWidestLabel)
{
    SIinstallListGadgets();
    SI_AppChooserDialog &d = *SIgetAppChooserDialog();
    ASSERT_NE(d.getWindow(), nullptr);
    FixedFont font;
    UI_Look *entry = SIgetLook(24, nullptr);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(SIisSharedLook(entry));
    entry->setFont(&font);
    // The widest label has 40 characters: 240 pixels, 2.4 units.
    NamedMenu menu({"a", std::string(40, 'x'), "bb"});
    d.open(&menu, 300, 150);
    deliver();
    UI_Window *w = d.getWindow();
    EXPECT_NEAR(w->getUnitX(), 3.0f, 1e-4);
    EXPECT_NEAR(w->getUnitY(), 1.5f, 1e-4);
    EXPECT_NEAR(w->getUnitWidth(), 2.4f + 0.5f, 1e-4);
    d.open(nullptr, 0, 0);
    deliver();
    entry->setFont(nullptr);
}

// Without its description the dialog says so once, as an error, and shows
// no window; opening and closing still set its values.
TEST_F(SI_ChooserTest, DialogWithoutItsDescriptionReportsOnce)
{
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/no-such-folder").c_str());
    testing::internal::CaptureStderr();
    SI_AppChooserDialog &d = *SIgetAppChooserDialog();
    NamedMenu menu({"a", "b"});
    d.open(&menu, 10, 20);
    deliver();
    const int opened = d.getOpenState().getInt();
    d.open(nullptr, 10, 20);
    deliver();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.getWindow(), nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(d.getOpenState().getInt(), 0);
    const size_t first = said.find("ERROR");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("ERROR", first + 1), std::string::npos) << said;
    EXPECT_NE(said.find("SI_AppChooserDialog.ui"), std::string::npos) << said;
}
