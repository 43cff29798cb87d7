// The menu button built from a menu value: its entries in columns of 25,
// rebuilt only when labels or the count change, greyed as the value says,
// a menu too wide for the screen replaced by one entry that hands the
// value to the chooser, and the sticky tracking button that does not open
// an empty menu.
#include "si/SI_MenuButton.h"

#include "render/RE_OGLFont.h"
#include "si/SI_Button.h"
#include "si/SI_Install.h"
#include "si/SI_Look.h"
#include "tests/render/RE_TestContext.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Button.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"
#include "ui/UI_Text.h"
#include "ui/UI_Vector.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ListMenu : public UI_MenuValue
{
public:
    int getEntryCount() const override { return int(labels.size()); }
    const char *getEntryLabel(int i) const override
    {
        return i >= 0 && i < int(labels.size()) ? labels[size_t(i)].c_str()
                                                : nullptr;
    }
    int isEntryEnabled(int i) const override
    {
        return i != disabled;
    }
    const UT_Color *getEntryColor(int i) const override
    {
        return i == coloured ? &colour : nullptr;
    }
    std::vector<std::string> labels;
    int disabled = -1;
    int coloured = -1;
    UT_Color colour{UT_Color::RGB, 1, 0, 0};
};

class SI_MenuButtonTest : public UI_GadgetFixture
{
protected:
    void TearDown() override
    {
        SI_MenuButton::setMenuChooser(SI_MenuChooser());
        SIresetLooks();
        UI_GadgetFixture::TearDown();
    }
    static std::string label(UI_Feel *f)
    {
        auto *t = dynamic_cast<UI_Text *>(f ? f->getLook() : nullptr);
        return t && t->getText() ? t->getText() : "";
    }
};

TEST_F(SI_MenuButtonTest, DialogMenuButtonIsLabelledOnlyByItsLook)
{
    // MENUBUTTON name: the name finds the menu and is no label; the label
    // comes from a look clause.
    SIinstall();
    UI_SymbolTables app("owner");
    const char *text = "m = { } bare = MENUBUTTON m below;"
                       "labelled = MENUBUTTON m below LOOKTEXT(popup, \"File\");";
    ASSERT_EQ(UIparseBytesFor(text, strlen(text), "menus.ui", &app), 1);
    auto *plain = dynamic_cast<SI_MenuButton *>(app.getObjectSymbol("bare"));
    auto *named = dynamic_cast<SI_MenuButton *>(app.getObjectSymbol("labelled"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(plain->getMenu(), app.getObjectSymbol("m"));
    EXPECT_EQ(plain->getLook(), nullptr);
    EXPECT_EQ(label(named), "File");
    UIresetDialogReader();
    UIresetWidgetFactory();
}

TEST_F(SI_MenuButtonTest, MenuWidthCountsColumnsOf25)
{
    const struct {
        int entries;
        int columns;
    } cases[] = {{0, 0}, {1, 1}, {25, 1}, {26, 2}, {50, 2}, {51, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        std::vector<float> w(size_t(c.entries), 1.0f);
        if (c.entries == 26)
            w[25] = 3.0f; // the second column is as wide as its one entry
        int columns = -1;
        const float need =
            SI_MenuButton::menuWidth(w, 0.05f, 0.03f, 0.2f, &columns);
        EXPECT_EQ(columns, c.columns);
        // (2 x margin + overhead) x columns + spacing + the column widths.
        const float widths = c.entries == 26 ? 4.0f : float(c.columns);
        EXPECT_NEAR(need, (2 * 0.05f + 0.2f) * float(c.columns) + 0.03f + widths,
                    1e-5);
    }
}

TEST_F(SI_MenuButtonTest, BuiltMenuFollowsTheValue)
{
    manager->setOffscreenScreen(2000, 1000);
    ListMenu menu;
    menu.labels = {"red", "green", "blue"};
    menu.coloured = 1;
    SI_MenuButton b("Colour", &menu, 51);
    UI_Feel *built = b.getMenu();
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->getChildCount(), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(label(built->getChild(i)), menu.labels[size_t(i)]);
    EXPECT_EQ(built->getValue(), &menu);
    EXPECT_EQ(b.getBuiltMenu()->getPerLine(), 25);
    // The entry the value colours has that background; the others keep
    // the menu look's.
    auto red = [](UI_Feel *f) {
        float r, g, bl;
        f->getLook()->getBackground().getRGB(&r, &g, &bl);
        return r == 1 && g == 0 && bl == 0;
    };
    EXPECT_TRUE(red(built->getChild(1)));
    EXPECT_FALSE(red(built->getChild(0)));

    // Only the enabled state changed: the same menu, the entry greyed.
    menu.disabled = 2;
    EXPECT_EQ(b.getMenu(), built);
    EXPECT_FALSE(built->getChild(2)->isEnabled());
    EXPECT_TRUE(built->getChild(0)->isEnabled());

    // A changed label rebuilds at the next opening; so does a new count.
    menu.labels[0] = "orange";
    EXPECT_TRUE(b.isMenuStale());
    UI_Feel *rebuilt = b.getMenu();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(label(rebuilt->getChild(0)), "orange");
    menu.labels.push_back("black");
    EXPECT_EQ(b.getMenu()->getChildCount(), 4);

    // Choosing entry 2 puts its index into the value; the button itself
    // sends nothing.
    auto *entry = dynamic_cast<SI_Button *>(b.getMenu()->getChild(2));
    ASSERT_NE(entry, nullptr);
    UI_Event e;
    entry->fire(UI_Value(1), e, 1);
    EXPECT_EQ(menu.getInt(), 2);
    UI_Value bound(7);
    b.setValue(&bound);
    b.fire(UI_Value(1), e, 1);
    EXPECT_EQ(bound.getInt(), 7);
    b.setValue(nullptr);
}

TEST_F(SI_MenuButtonTest, TooWideMenuOpensTheChooser)
{
    // Without a display texts measure nothing: a screen of two pixels is
    // narrower than the three columns' margins alone.
    manager->setOffscreenScreen(2, 100);
    ListMenu menu;
    for (int i = 0; i < 60; i++)
        menu.labels.push_back("a rather long entry " + std::to_string(i));
    // The value's first entry greyed does not grey the one entry that
    // stands for the whole menu: that entry is not entry 0 of the value,
    // and greyed it would leave no way to reach the chooser at all.
    menu.disabled = 0;
    UI_MenuValue *opened = nullptr, *forgotten = nullptr;
    SI_MenuChooser chooser;
    chooser.open = [&](UI_MenuValue *m, int, int) { opened = m; };
    chooser.forget = [&](UI_MenuValue *m) { forgotten = m; };
    SI_MenuButton::setMenuChooser(chooser);
    {
        SI_MenuButton b("Many", &menu, 51);
        EXPECT_FALSE(b.menuFits());
        UI_Feel *built = b.getMenu();
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(built->getChildCount(), 1);
        EXPECT_EQ(label(built->getChild(0)), "Menu too large...");
        EXPECT_EQ(built->getValue(), &b.getInternalValue());
        auto *entry = dynamic_cast<SI_Button *>(built->getChild(0));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isEnabled());
        UI_Event e;
        entry->fire(UI_Value(1), e, 1);
        for (int i = 0; i < 4; i++)
            queue->deliverPass();
        EXPECT_EQ(opened, &menu);
        EXPECT_EQ(forgotten, nullptr);
    }
    // The destroyed button's value is forgotten by the chooser.
    EXPECT_EQ(forgotten, &menu);

    // Without a chooser the choice only warns.
    SI_MenuButton::setMenuChooser(SI_MenuChooser());
    {
        SI_MenuButton b("Many", &menu, 51);
        auto *entry = dynamic_cast<SI_Button *>(b.getMenu()->getChild(0));
        ASSERT_NE(entry, nullptr);
        testing::internal::CaptureStderr();
        UI_Event e;
        entry->fire(UI_Value(1), e, 1);
        for (int i = 0; i < 4; i++)
            queue->deliverPass();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("no menu chooser"), std::string::npos) << said;
    }

    // On a wide screen the same menu fits in three columns.
    manager->setOffscreenScreen(100000, 1000);
    SI_MenuButton wide("Many", &menu, 51);
    EXPECT_TRUE(wide.menuFits());
    EXPECT_EQ(wide.getMenu()->getChildCount(), 60);
}

// Choosing "Menu too large..." takes the menu down before the chooser
// hears of the choice; the chooser still opens where the menu stood inside
// the button, in screen coordinates.
TEST_F(SI_MenuButtonTest, ChooserOpensWhereTheMenuStood)
{
    manager->setOffscreenScreen(2, 100);
    ListMenu menu;
    for (int i = 0; i < 60; i++)
        menu.labels.push_back("a rather long entry " + std::to_string(i));
    int gotX = -1000, gotY = -1000;
    SI_MenuChooser chooser;
    chooser.open = [&](UI_MenuValue *, int x, int y) {
        gotX = x;
        gotY = y;
    };
    SI_MenuButton::setMenuChooser(chooser);
    SI_MenuButton b("Many", &menu, 51);
    UI_Feel *built = b.getMenu();
    ASSERT_NE(built, nullptr);
    UI_Event e;
    b.openMenu(&e, built);
    ASSERT_EQ(b.getOpenMenu(), built);
    // Placed below the button: a position of its own inside the button.
    const float ppu = float(UIpixelsPerUnit(b.getRenderer()));
    int wantX = int(built->getUnitX() * ppu), wantY = int(built->getUnitY() * ppu);
    ASSERT_NE(wantY, 0);
    b.localToGlobal(&wantX, &wantY, 1);
    auto *entry = dynamic_cast<SI_Button *>(built->getChild(0));
    ASSERT_NE(entry, nullptr);
    entry->fire(UI_Value(1), e, 1);
    b.loseFocus(&e);
    ASSERT_EQ(b.getOpenMenu(), nullptr);
    for (int i = 0; i < 4; i++)
        queue->deliverPass();
    EXPECT_EQ(gotX, wantX);
    EXPECT_EQ(gotY, wantY);
}

TEST_F(SI_MenuButtonTest, TrackingButtonTakesItsValueAsMenu)
{
    manager->setOffscreenScreen(2000, 1000);
    ListMenu menu;
    SI_MenuButton b(nullptr, static_cast<UI_Feel *>(nullptr), 51);
    EXPECT_EQ(b.getLook(), nullptr); // no text, no label
    b.setTrackValue(1);
    b.setSticky(1);
    b.setValue(&menu);
    EXPECT_EQ(b.getMenuValue(), &menu);
    // An empty menu builds an empty strip that a sticky tracking button
    // does not open.
    UI_Feel *built = b.getMenu();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->getChildCount(), 0);
    UI_Event e;
    b.openMenu(&e, built);
    EXPECT_EQ(b.getOpenMenu(), nullptr);
    b.setValue(nullptr);

    // The label follows setLabel.
    b.setLabel("File", 51);
    EXPECT_NE(b.getLook(), nullptr);
    b.setLabel(nullptr, 51);
    EXPECT_EQ(b.getLook(), nullptr);
}

// The pop-up button gadgets share lists whichever menu value it is bound
// to: bound to a second value with the same labels it lists that value's
// entries (greyed as that value says), and an entry chosen then writes
// into the second value, not the first; unbound it has no menu.
TEST_F(SI_MenuButtonTest, SharedButtonListsTheValueItIsBoundTo)
{
    manager->setOffscreenScreen(2000, 1000);
    ListMenu first, second;
    first.labels = second.labels = {"Copy", "Paste", "Revert"};
    second.disabled = 1;
    SI_MenuButton b;
    EXPECT_EQ(b.getMenu(), nullptr);
    for (ListMenu *menu : {&first, &second}) {
        SCOPED_TRACE(menu == &first ? "first" : "second");
        b.setValue(menu);
        EXPECT_EQ(b.getMenuValue(), menu);
        UI_Feel *built = b.getMenu();
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(built->getChildCount(), 3);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(label(built->getChild(i)), menu->labels[size_t(i)]);
            EXPECT_EQ(built->getChild(i)->isEnabled(), i != menu->disabled);
        }
        first.setValue(0);
        second.setValue(0);
        auto *entry = dynamic_cast<UI_Button *>(built->getChild(2));
        ASSERT_NE(entry, nullptr);
        entry->fire(UI_Value(1), UI_Event(), 1);
        EXPECT_EQ(menu->getInt(), 2);
        EXPECT_EQ((menu == &first ? second : first).getInt(), 0);
    }
    b.setValue(nullptr);
    EXPECT_EQ(b.getMenuValue(), nullptr);
    EXPECT_EQ(b.getMenu(), nullptr);
}

} // namespace

namespace {

// A menu whose entry 1 asks for a font of its own.
class FontMenu : public ListMenu
{
public:
    RE_OGLFont *getEntryFont(int i) const override
    {
        return i == 1 || all ? font : nullptr;
    }
    RE_OGLFont *font = nullptr;
    bool all = false; // every entry asks for the font
};

class SI_MenuButtonGLTest : public kvtest::RenderContextTest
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

} // namespace

// A built menu's entries are drawn in the font the menu value gives an
// entry, else in the button font (not the menu-entry look's own font).
TEST_F(SI_MenuButtonGLTest, EntriesTakeTheValuesFontOrTheButtonFont)
{
    FontMenu menu;
    menu.labels = {"one", "two", "three"};
    menu.font = theRender->findFont("Courier", 17.0f);
    ASSERT_NE(menu.font, nullptr);
    RE_OGLFont *button =
        UI_InputField::findResourceFont(theRender, "ButtonFont", "ButtonFontSize");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button, menu.font);
    SI_MenuButton b("Pick", &menu, 51);
    UI_Feel *built = b.getMenu();
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->getChildCount(), 3);
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(built->getChild(i)->getLook(), nullptr);
        EXPECT_EQ(built->getChild(i)->getLook()->getFont(),
                  i == 1 ? menu.font : button);
    }
}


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

// The fit test measures each label's full width in its entry's font (an
// entry's look would wrap a long label onto lines of its own preferred
// width) and adds once per column what the entry look puts beside a text.
TEST_F(SI_MenuButtonTest, LabelWiderThanTheScreenDoesNotFit)
{
    // 10 pixels a unit, a screen of 100 units.
    manager->setOffscreenScreen(1000, 1000);
    FixedFont font;
    auto words = [](int n, const char *tail) {
        std::string s;
        for (int i = 0; i < n; i++)
            s += "word ";
        return s + tail;
    };
    const struct {
        const char *what;
        std::string label;
        bool fits;
    } cases[] = {
        {"short", "one", true},
        // 200 characters: 120 units.
        {"two screens", words(40, ""), false},
        // 168 characters: 100.8 units, and the look's room beside it.
        {"just over", words(33, "abc"), false},
        // 160 characters: 96 units.
        {"just under", words(32, ""), true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        FontMenu menu;
        menu.labels = {"first", c.label};
        menu.font = &font;
        menu.all = true;
        SI_MenuButton b("Pick", &menu, 51);
        EXPECT_EQ(b.menuFits() != 0, c.fits);
        UI_Feel *built = b.getMenu();
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getChildCount(), c.fits ? 2 : 1);
    }
}

namespace {

// A menu whose entry 0 is drawn with a look of the menu's own.
class LookMenu : public ListMenu
{
public:
    UI_Look *getEntryLook(int i) const override
    {
        return i == 0 ? look : nullptr;
    }
    UI_Look *look = nullptr;
};

} // namespace

// Only an entry drawn by a plain label is compared with its label: a look
// of another class that shows other text does not make the menu stale,
// while a plain label showing other text does.
TEST_F(SI_MenuButtonTest, OnlyPlainLabelsAreComparedWithTheirEntries)
{
    manager->setOffscreenScreen(2000, 1000);
    UI_Text picture("picture");
    UI_Label caption;
    caption.setText("caption");
    const struct {
        const char *what;
        UI_Look *look;
        bool stale;
    } cases[] = {{"text look", &picture, false}, {"label look", &caption, true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        LookMenu menu;
        menu.labels = {"a", "b"};
        menu.look = c.look;
        SI_MenuButton b("Pick", &menu, 51);
        UI_Feel *built = b.getMenu();
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(built->getChild(0)->getLook(), c.look);
        EXPECT_EQ(b.isMenuStale() != 0, c.stale);
    }
}

// The built strip: layout code 9 (vertical, uniform), the button's own
// margin and spacing, drawn in the overlay planes together with its
// entries, and every entry's label left-aligned (text flags 4).
TEST_F(SI_MenuButtonTest, BuiltStripTakesTheButtonsSpacingAndTheOverlay)
{
    manager->setOffscreenScreen(2000, 1000);
    ListMenu menu;
    menu.labels = {"one", "two"};
    struct Case {
        const char *name;
        bool fromFeel;
    } cases[] = {{"menu value", false}, {"tracking, built from a feel", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SI_MenuButton> b;
        if (c.fromFeel) {
            b.reset(new SI_MenuButton("Pick", static_cast<UI_Feel *>(nullptr), 51));
            b->setTrackValue(1);
            b->setValue(&menu);
        } else {
            b.reset(new SI_MenuButton("Pick", &menu, 51));
        }
        UI_Feel *built = b->getMenu();
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getLayoutType(), 9);
        EXPECT_FLOAT_EQ(built->getMargin(), b->getMargin());
        EXPECT_FLOAT_EQ(built->getSpacing(), b->getSpacing());
        ASSERT_EQ(built->getChildCount(), 2);
        for (UI_Feel *f : {built, built->getChild(0), built->getChild(1)}) {
            EXPECT_TRUE(f->flags().isSet(UI_FEEL_OVERLAY));
            EXPECT_TRUE(f->flags().isSet(UI_FEEL_FULL_OVERLAY));
        }
        for (int i = 0; i < 2; i++) {
            auto *t = dynamic_cast<UI_Text *>(built->getChild(i)->getLook());
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->getJustify(), 4);
        }
        b->setValue(nullptr);
    }
}

namespace {

// A tracking button bound to a second menu value with the same labels:
// the choice of an entry lands in the value the button is bound to now.
TEST_F(SI_MenuButtonTest, TrackingButtonRebindsItsEntriesToTheNewValue)
{
    manager->setOffscreenScreen(2000, 1000);
    ListMenu first, second;
    first.labels = second.labels = {"Copy", "Paste", "Revert"};
    SI_MenuButton b(nullptr, static_cast<UI_Feel *>(nullptr), 51);
    b.setTrackValue(1);
    b.setValue(&first);
    ASSERT_NE(b.getMenu(), nullptr);
    b.setValue(&second);
    EXPECT_EQ(b.getMenuValue(), &second);
    UI_Feel *built = b.getMenu();
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->getChildCount(), 3);
    first.setValue(0);
    second.setValue(0);
    auto *entry = dynamic_cast<UI_Button *>(built->getChild(2));
    ASSERT_NE(entry, nullptr);
    entry->fire(UI_Value(1), UI_Event(), 1);
    EXPECT_EQ(second.getInt(), 2);
    EXPECT_EQ(first.getInt(), 0);
    b.setValue(nullptr);
}

} // namespace
