#include "si/SI_MemoryButtons.h"

#include "si/SI_Button.h"
#include "si/SI_Install.h"
#include "si/SI_MemoryCollection.h"
#include "si/SI_MemoryPages.h"
#include "si/SI_MenuButton.h"
#include "si/SI_TextChoice.h"
#include "tests/si/SI_MemoryTestCollection.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_InputField.h"
#include "ui/UI_LabeledLooks.h"
#include "ui/UI_Looks.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Switcher.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Text.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_SymbolTable.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace {

class SI_MemoryButtonsTest : public UI_GadgetFixture
{
protected:
    SI_MemoryButtonsTest() : UI_GadgetFixture(100) {}
    void TearDown() override
    {
        UIresetDialogReader();
        UIresetWidgetFactory();
        UI_GadgetFixture::TearDown();
    }
    // A strip with its parts, attached to the collection for the owner.
    std::unique_ptr<SI_MemoryButtons> strip(int withPrevious, int maxNames = 10,
                                            int numSlots = 9)
    {
        std::unique_ptr<SI_MemoryButtons> b(
            new SI_MemoryButtons(0, withPrevious, 0, 0, numSlots, maxNames));
        b->buildParts();
        b->attach(&views, &owner);
        return b;
    }
    // Two strips added as pages of names a and b: the first on views, the
    // second on a collection of its own.
    struct TwoPages {
        SI_MemoryPages pages;
        std::unique_ptr<SI_MemoryButtons> first, second;
        TextCollection other;
    };
    std::unique_ptr<TwoPages> twoPages(const char *a, const char *b)
    {
        std::unique_ptr<TwoPages> t(new TwoPages);
        t->first = strip(1);
        t->second = strip(0);
        t->second->attach(&t->other, &owner);
        t->pages.addPage(a, t->first.get());
        t->pages.addPage(b, t->second.get());
        return t;
    }
    // What a button press hands the strip: its value set and announced by
    // the part.
    void press(UI_Value &v, int i)
    {
        v.setValue(i);
        v.changed(nullptr, 1);
        settle();
    }
    void choose(UI_Value &v, const char *text)
    {
        v.setValue(text);
        v.changed(nullptr, 1);
        settle();
    }
    void fire(SI_Button *b)
    {
        b->fire(UI_Value(1), UI_Event(), 1);
        settle();
    }
    // The handlers run from the queue; what they announce runs next.
    void settle()
    {
        for (int i = 0; i < 8; i++)
            queue->deliverPass();
    }
    static std::string enabledSlots(const SI_MemoryButtons &b)
    {
        std::string s;
        for (int i = 0; i < b.getNumSlots(); i++)
            s += b.getSlotButton(i)->isEnabled() ? char('1' + i) : '.';
        return s;
    }

    TextOwner owner;
    TextCollection views;
};

} // namespace

TEST_F(SI_MemoryButtonsTest, SlotsFollowStoredNamesAndMode)
{
    auto b = strip(0);
    EXPECT_EQ(enabledSlots(*b), ".........");
    owner.state = "three";
    press(b->storeValue(), 1);
    EXPECT_EQ(enabledSlots(*b), "123456789"); // store mode: all
    // The slot strip's button hands its index to the slot value.
    fire(b->getSlotButton(2));
    EXPECT_EQ(views.text("3"), "three");
    EXPECT_EQ(b->getSlotMask(), 0x4u);
    EXPECT_EQ(b->storeValue().getInt(), 0); // back to recall
    EXPECT_EQ(enabledSlots(*b), "..3......");
    EXPECT_STREQ(b->choiceValue().getString(), "3");

    // Recall works every time: pressing the same slot again recalls again.
    // The slot strip is therefore a plain strip whose buttons each send
    // their index, not a radio strip: a radio strip announces only a
    // change of the selected button, so the second press of slot 3 (to go
    // back to view 3 after moving away) would do nothing.
    for (const char *moved : {"moved", "moved again"})
    {
        SCOPED_TRACE(moved);
        owner.state = moved;
        fire(b->getSlotButton(2));
        EXPECT_EQ(owner.state, "three");
    }
    EXPECT_EQ(owner.recalls, 2);

    // Names longer than one character leave the mask alone.
    press(b->storeValue(), 1);
    choose(b->nameValue(), "33");
    EXPECT_EQ(b->getSlotMask(), 0x4u);
    EXPECT_EQ(views.text("33"), "three");
}

// A strip may have up to 63 slots, but only "1" to "9" name memories and
// the mask has one bit per slot only that far: a slot past the mask's
// bits holds nothing and stays disabled when recalling, whatever the mask
// holds.
TEST_F(SI_MemoryButtonsTest, SlotsPastTheMaskStayEmpty)
{
    auto b = strip(0, 10, 63);
    press(b->storeValue(), 1);
    EXPECT_EQ(b->getSlotButton(62)->isEnabled(), 1); // store mode: all
    owner.state = "nine";
    fire(b->getSlotButton(8));
    EXPECT_EQ(views.text("9"), "nine");
    EXPECT_EQ(b->getSlotMask(), 1u << 8);
    // Back to recall through the store toggle too.
    for (int store : {0, 1}) {
        SCOPED_TRACE(store);
        if (store) {
            press(b->storeValue(), 1);
            press(b->storeValue(), 0);
        }
        for (int i : {8, 9, 31, 32, 40, 62}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(b->getSlotButton(i)->isEnabled() != 0, i == 8);
        }
    }
}

TEST_F(SI_MemoryButtonsTest, PreviousSwapsAndTwiceRestores)
{
    auto b = strip(1);
    ASSERT_NE(b->getPreviousButton(), nullptr);
    EXPECT_FALSE(b->getPreviousButton()->isEnabled());
    owner.state = "A";
    press(b->storeValue(), 1);
    press(b->slotValue(), 4);                // stores "5" = A
    owner.state = "B";
    press(b->slotValue(), 4);                // recall "5": "0" keeps B
    EXPECT_EQ(owner.state, "A");
    EXPECT_EQ(views.text("0"), "B");
    EXPECT_TRUE(b->getPreviousButton()->isEnabled());

    const char *const after[] = {"B", "A", "B"};
    for (const char *expected : after)
    {
        SCOPED_TRACE(expected);
        press(*b->previousValue(), 1);
        EXPECT_EQ(owner.state, expected);
        EXPECT_EQ(views.text("0"), expected[0] == 'A' ? "B" : "A");
        EXPECT_EQ(views.findMemory(SI_MEMORY_SWAP), nullptr);
    }
    // Records: "5" and "0", nothing lost on the way.
    EXPECT_EQ(views.entries(), 2);
    EXPECT_EQ(views.live, 2);
    for (const std::string &n : b->getMenuNames())
        EXPECT_NE(n, "0");
}

// An empty name (a field cleared and committed, a menu emptied) names no
// memory. Taken as a name, a recall with the previous button would first
// overwrite "0" with the current state and then recall nothing: the state
// "0" kept would be lost. A store would add a memory nobody can name.
TEST_F(SI_MemoryButtonsTest, EmptyNameStoresAndRecallsNothing)
{
    auto b = strip(1);
    owner.state = "A";
    press(b->storeValue(), 1);
    press(b->slotValue(), 4); // "5" = A
    owner.state = "B";
    press(b->slotValue(), 4); // recall "5": "0" keeps B
    ASSERT_EQ(views.text("0"), "B");
    const int recalls = owner.recalls, stores = owner.stores;
    for (UI_Value *v : {&b->nameValue(), &b->choiceValue()})
    {
        SCOPED_TRACE(v == &b->nameValue() ? "name field" : "name menu");
        choose(*v, "");
        EXPECT_EQ(views.text("0"), "B");
        EXPECT_EQ(owner.state, "A");
        EXPECT_EQ(owner.recalls, recalls);
        EXPECT_EQ(owner.stores, stores);
    }
    // Nor does an empty name store while "M" is on.
    press(b->storeValue(), 1);
    choose(b->nameValue(), "");
    EXPECT_EQ(views.findMemory(""), nullptr);
    EXPECT_EQ(owner.stores, stores);
}

TEST_F(SI_MemoryButtonsTest, TypedNamesAndTheNameMenu)
{
    auto b = strip(0, 3);
    // The field turns what is not a letter or digit into "_".
    UI_InputField *field = b->getNameField();
    ASSERT_NE(field, nullptr);
    press(b->storeValue(), 1);
    field->setText("");
    for (char c : std::string("my view!"))
        field->insertKey(c, UI_Event());
    field->commit(1);
    settle();
    EXPECT_STREQ(b->nameValue().getString(), "my_view_");
    EXPECT_EQ(views.text("my_view_"), "");
    EXPECT_NE(b->getConfig() & SI_MEMORY_FIELD_USED, 0u);

    // The menu lists the collection in its table's order (bucket = byte
    // sum: c 99, d 100, my_view_ 351; b 98 went as the oldest entry).
    for (const char *n : {"b", "c", "d"})
    {
        owner.state = std::string("state ") + n;
        press(b->storeValue(), 1);
        choose(b->nameValue(), n);
    }
    std::string names;
    for (const std::string &n : b->getMenuNames())
        names += n + " ";
    EXPECT_EQ(names, "c d my_view_ ");

    // Choosing a name in the menu recalls it.
    owner.state = "X";
    choose(b->choiceValue(), "c");
    EXPECT_EQ(owner.state, "state c");

    // Without a collection a recall does nothing and a store only marks:
    // the slot and the menu keep the name stored.
    b->attach(nullptr, nullptr);
    owner.state = "Y";
    choose(b->choiceValue(), "c");
    EXPECT_EQ(owner.state, "Y");
    press(b->storeValue(), 1);
    press(b->slotValue(), 4);
    EXPECT_EQ(b->getSlotMask(), 1u << 4);
    EXPECT_EQ(enabledSlots(*b), "....5....");
    // The menu took "c" as the name chosen, then "5" as the name stored.
    EXPECT_EQ(b->getMenuNames(), (std::vector<std::string>{"c", "5"}));
}

// The name menu is a menu of texts: its face shows the name in use, an
// entry chosen in it recalls that memory, and a limit of 0 keeps every
// name.
TEST_F(SI_MemoryButtonsTest, NameMenuIsAMenuOfTexts)
{
    auto b = strip(0, 0);
    SI_TextChoice *menu = b->getNameMenu();
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 12; i++)
    {
        const std::string name = "v" + std::to_string(i);
        owner.state = "state " + name;
        press(b->storeValue(), 1);
        choose(b->nameValue(), name.c_str());
    }
    EXPECT_EQ(b->getMenuNames().size(), 12u);
    auto *face = dynamic_cast<UI_Text *>(menu->getLook());
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->getText(), "v11");

    int v3 = -1;
    for (int i = 0; i < menu->getEntryCount(); i++)
        if (menu->getEntryText(i) && std::string(menu->getEntryText(i)) == "v3")
            v3 = i;
    ASSERT_GE(v3, 0);
    owner.state = "elsewhere";
    press(*menu->getChoiceValue(), v3);
    EXPECT_EQ(owner.state, "state v3");
    EXPECT_STREQ(face->getText(), "v3");
}

// "P", the slots and "M" are buttons with an empty standard button label
// (look type 54) whose face, drawn over it, is a label of their text on
// grey 0.7 with a bevel (border style 3) and 4 by 2 pixels of margin.
TEST_F(SI_MemoryButtonsTest, SmallButtonsWearGreyBevelledFaces)
{
    auto b = strip(1);
    struct Case
    {
        SI_Button *button;
        const char *text;
        float width;
    };
    const Case cases[] = {
        {b->getPreviousButton(), "P", 0.15f},
        {b->getSlotButton(0), "1", 0.12f},
        {b->getSlotButton(8), "9", 0.12f},
        {b->getStoreButton(), "M", 0.15f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_NE(c.button, nullptr);
        auto *label = dynamic_cast<UI_Text *>(c.button->getLabelLook());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText(), nullptr);
        EXPECT_EQ(label->getBorderStyle(), 1); // look type 54
        auto *face = dynamic_cast<UI_Text *>(c.button->currentPicture());
        ASSERT_NE(face, nullptr);
        EXPECT_STREQ(face->getText(), c.text);
        EXPECT_EQ(face->getBorderStyle(), 3);
        float r, g, bl;
        face->getBackground().getRGB(&r, &g, &bl);
        EXPECT_FLOAT_EQ(r, 0.7f);
        EXPECT_FLOAT_EQ(g, 0.7f);
        EXPECT_FLOAT_EQ(bl, 0.7f);
        EXPECT_EQ(face->getMarginX(), 4);
        EXPECT_EQ(face->getMarginY(), 2);
        EXPECT_FLOAT_EQ(c.button->getUnitWidth(), c.width);
    }
    // The toggle "M" keeps its face while on.
    b->storeValue().setValue(1);
    b->getStoreButton()->flags().set(UI_FEEL_ARMED, 1);
    auto *on = dynamic_cast<UI_Text *>(b->getStoreButton()->currentPicture());
    ASSERT_NE(on, nullptr);
    EXPECT_STREQ(on->getText(), "M");
}

namespace {

// Writes down who announced each change of a value and with what data.
class SourceRecorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_VALUE_CHANGE)
            heard.push_back({e->source, e->data});
    }
    std::vector<std::pair<UI_Object *, int>> heard;
};

} // namespace

// The value bound to the strip hears of every store and every recall, from
// the strip with data 1, and the name value follows the memory used; a
// recall without a collection does nothing, so it hears nothing.
TEST_F(SI_MemoryButtonsTest, BoundValueHearsEachStoreAndRecall)
{
    auto b = strip(0);
    UI_Value bound(0);
    b->setValue(&bound);
    SourceRecorder rec;
    bound.addDependent(&rec);
    settle();
    rec.heard.clear();
    owner.state = "S";
    struct Step {
        const char *what;
        bool store;
        int slot;          // pressed, or -1 to choose name in the menu
        const char *name;  // the memory used
        size_t heard;      // changes the bound value has heard so far
    } steps[] = {
        {"store slot 3", true, 2, "3", 1},
        {"recall slot 3", false, 2, "3", 2},
        {"store by name", true, -1, "far", 3},
        {"recall slot 3 again", false, 2, "3", 4},
        {"recall by menu", false, -1, "far", 5},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.store)
            press(b->storeValue(), 1);
        if (s.slot >= 0)
            press(b->slotValue(), s.slot);
        else
            choose(s.store ? b->nameValue() : b->choiceValue(), s.name);
        EXPECT_STREQ(b->nameValue().getString(), s.name);
        EXPECT_STREQ(b->choiceValue().getString(), s.name);
        ASSERT_EQ(rec.heard.size(), s.heard);
        EXPECT_EQ(rec.heard.back().first, b.get());
        EXPECT_EQ(rec.heard.back().second, 1);
    }
    EXPECT_EQ(owner.stores, 2);
    EXPECT_EQ(owner.recalls, 3);
    b->attach(nullptr, nullptr);
    settle();
    rec.heard.clear();
    press(b->slotValue(), 2);
    EXPECT_TRUE(rec.heard.empty());
    bound.removeDependent(&rec);
}

TEST_F(SI_MemoryButtonsTest, StripsOnOneCollectionRefreshTogether)
{
    auto one = strip(1);
    auto two = strip(0);
    EXPECT_EQ(views.gadgets().size(), 2u);
    owner.state = "S";
    press(one->storeValue(), 1);
    press(one->slotValue(), 6);
    EXPECT_EQ(enabledSlots(*two), "......7..");
    ASSERT_EQ(two->getMenuNames().size(), 1u);
    EXPECT_EQ(two->getMenuNames()[0], "7");
    // A strip whose "M" is on keeps every slot open when another strip on
    // the collection stores: store mode opens all slots, and closing the
    // empty ones under a lit "M" would leave them unpressable until "M" is
    // pressed twice.
    press(two->storeValue(), 1);
    press(one->storeValue(), 1);
    press(one->slotValue(), 3);
    EXPECT_EQ(enabledSlots(*one), "...4..7..");
    EXPECT_EQ(two->storeValue().getInt(), 1);
    EXPECT_EQ(enabledSlots(*two), "123456789");
    press(two->storeValue(), 0);
    EXPECT_EQ(enabledSlots(*two), "...4..7..");
    // A strip that goes leaves the collection's list.
    one.reset();
    EXPECT_EQ(views.gadgets().size(), 1u);
    // The shortcut: recall only a filled slot, store any.
    owner.state = "T";
    two->select("2", 0);
    EXPECT_EQ(owner.recalls, 0);
    two->select("2", 1);
    EXPECT_EQ(views.text("2"), "T");
    owner.state = "U";
    two->select("2", 0);
    EXPECT_EQ(owner.state, "T");

    // A collection that goes first leaves its strips showing nothing: the
    // strips hold no ownership of it, and one still pointing at it would
    // read freed memory at its next redraw or key press.
    {
        TextCollection gone;
        two->attach(&gone, &owner);
    }
    EXPECT_EQ(two->getCollection(), nullptr);
    EXPECT_EQ(two->getSlotMask(), 0u);
}

// A store from a memory key puts the strip back in recall mode without
// announcing the store value (the slots keep the state the refresh gives
// them), but the page shown still follows the value: left on the name
// field, the strip would show the store page in recall mode, and a name
// typed there would recall instead of store.
TEST_F(SI_MemoryButtonsTest, KeyStoreShowsTheNameMenuAgain)
{
    auto b = strip(0);
    auto *sw = dynamic_cast<UI_Switcher *>(b->getChild(0)->getChild(0));
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->getCurrent(), sw->getChild(0));
    press(b->storeValue(), 1);
    EXPECT_EQ(sw->getCurrent(), sw->getChild(1)); // "M" on: the name field
    owner.state = "K";
    b->select("4", 1);
    settle();
    EXPECT_EQ(views.text("4"), "K");
    EXPECT_EQ(b->storeValue().getInt(), 0);
    EXPECT_EQ(sw->getCurrent(), sw->getChild(0));
    EXPECT_EQ(enabledSlots(*b), "...4.....");
}

TEST_F(SI_MemoryButtonsTest, PagesShowOneStripAndTakeMemoryKeys)
{
    auto two = twoPages("view", "cplane");
    SI_MemoryPages &pages = two->pages;
    SI_MemoryButtons *cplane = two->second.get();
    TextCollection &other = two->other;
    EXPECT_EQ(pages.getCurrentPage(), 1);
    EXPECT_EQ(pages.getSwitcher()->getValue(), &pages.pageMenu());
    pages.selectPage("view");
    EXPECT_EQ(pages.getCurrentPage(), 0);
    EXPECT_STREQ(pages.pageMenu().getEntryLabel(pages.getCurrentPage()),
                 "view");
    // The menu's face is the selector look on the menu-bar colour, and it
    // reads the current page's name.
    auto *face = dynamic_cast<UI_SelectorLook *>(pages.getMenuButton()->getLook());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getBackground(), UI_Looks::getColor("MenuBarColor"));
    EXPECT_STREQ(face->getText(), "view");
    pages.selectPage("nothing");
    EXPECT_EQ(pages.getCurrentPage(), 0);

    // The page menu is the standard menu built from the page names: menu
    // entries (left-aligned, on the menu colour) in the order the pages
    // were added; choosing one shows its page.
    UI_Feel *menu = pages.getMenuButton()->getMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getChildCount(), 2);
    const char *names[] = {"view", "cplane"};
    for (int i = 0; i < 2; i++)
    {
        SCOPED_TRACE(names[i]);
        auto *entry = dynamic_cast<UI_Text *>(menu->getChild(i)->getLook());
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->getText(), names[i]);
        EXPECT_EQ(entry->getBackground(), UI_Looks::getColor("MenuColor"));
        EXPECT_EQ(entry->getJustify(), UI_JUSTIFY_LEFT);
    }
    auto *second = dynamic_cast<SI_Button *>(menu->getChild(1));
    ASSERT_NE(second, nullptr);
    second->fire(UI_Value(1), UI_Event(), 1);
    EXPECT_EQ(pages.getCurrentPage(), 1);
    EXPECT_STREQ(face->getText(), "cplane");
    pages.selectPage("view");
    EXPECT_EQ(pages.getCollection("cplane"), &other);
    EXPECT_EQ(pages.getCollection("nothing"), nullptr);

    struct Key
    {
        int code, modifiers;
        int handled;
        const char *state; // the owner's state after the key
        const char *stored3;
    };
    const Key keys[] = {
        {'#', UI_MOD_SHIFT, 1, "first", "first"}, // shift+3 stores
        // A digit recalls whatever the modifiers: only the shifted
        // characters of the table store.
        {'3', UI_MOD_SHIFT, 1, "first", "first"},
        {'3', 0, 1, "first", "first"},
        {'0', 0, 0, "moved", "first"},
        {'a', 0, 0, "moved", "first"},
        {'~', 0, 0, "moved", "first"},
        {32, UI_MOD_SHIFT, 0, "moved", "first"},
    };
    const char *before[] = {"first", "second", "moved", "moved", "moved",
                            "moved", "moved"};
    int i = 0;
    for (const Key &k : keys)
    {
        SCOPED_TRACE(k.code);
        owner.state = before[i++];
        UI_Value code(k.code);
        UI_Event e(&code, nullptr, nullptr, 1);
        e.state.modifiers = uint16_t(k.modifiers);
        EXPECT_EQ(pages.handleKey(&e), k.handled);
        EXPECT_EQ(owner.state, k.state);
        EXPECT_EQ(views.text("3"), k.stored3);
    }
    EXPECT_EQ(other.entries(), 0);

    // Removing the current page keeps the index.
    pages.removePage("view");
    EXPECT_EQ(pages.getNumPages(), 1);
    EXPECT_EQ(pages.getCurrentPage(), 0);
    EXPECT_EQ(pages.getPage(0), cplane);
}

// Two pages of one name: selection and lookup take the first. A page
// added again under any name is only made current: listed twice, the
// switcher would hold one feel in two slots and the name list would no
// longer pair each name with its page.
TEST_F(SI_MemoryButtonsTest, PagesOfOneNameAndAPageAddedAgain)
{
    auto two = twoPages("view", "view");
    SI_MemoryPages &pages = two->pages;
    SI_MemoryButtons *second = two->second.get();
    EXPECT_EQ(pages.getCurrentPage(), 1);
    pages.selectPage("view");
    EXPECT_EQ(pages.getCurrentPage(), 0);
    EXPECT_EQ(pages.getCollection("view"), &views);
    pages.selectPage("view");
    EXPECT_EQ(pages.getCurrentPage(), 0);

    pages.addPage("again", second);
    EXPECT_EQ(pages.getNumPages(), 2);
    EXPECT_EQ(pages.getSwitcher()->getChildCount(), 2);
    EXPECT_EQ(pages.getCurrentPage(), 1);
    EXPECT_EQ(pages.getPageName(2), nullptr);
    EXPECT_EQ(pages.getPage(2), nullptr);

    // Removing takes the first of the name out; the second stays listed.
    pages.removePage("view");
    EXPECT_EQ(pages.getNumPages(), 1);
    EXPECT_EQ(pages.getPage(0), second);
    EXPECT_STREQ(pages.getPageName(0), "view");
    EXPECT_EQ(pages.getCollection("view"), &two->other);
}

// The memory keys by code: the shifted digits of the common keyboard
// store the digit's memory, the digits 1 to 9 recall theirs, and every
// other code is no memory key.
TEST(SI_MemoryPagesKeyTest, KeyCodesStoreOrRecall)
{
    const struct {
        int code;
        const char *name; // null: not a memory key
        int store;
    } cases[] = {{33, "1", 1}, {64, "2", 1}, {35, "3", 1}, {36, "4", 1},
                 {37, "5", 1}, {94, "6", 1}, {38, "7", 1}, {42, "8", 1},
                 {40, "9", 1}, {49, "1", 0}, {53, "5", 0}, {57, "9", 0},
                 {48, nullptr, 0}, {34, nullptr, 0}, {41, nullptr, 0},
                 {32, nullptr, 0}, {95, nullptr, 0}, {65, nullptr, 0},
                 {-1, nullptr, 0}, {256 + 49, nullptr, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        char name[2] = {'?', '?'};
        int store = -1;
        const int is = SI_MemoryPages::keyAction(c.code, name, store);
        EXPECT_EQ(is, c.name != nullptr);
        if (c.name) {
            EXPECT_STREQ(name, c.name);
            EXPECT_EQ(store, c.store);
        }
    }
}

TEST_F(SI_MemoryButtonsTest, DialogBuildsTheStrip)
{
    SIinstall();
    UI_SymbolTables app("owner");
    const std::string text = "m = MEMORYGADGET; n = MEMORYGADGET(\"named\");";
    ASSERT_EQ(UIparseBytesFor(text.data(), text.size(), "test.ui", &app), 1);
    for (const char *name : {"m", "n"})
    {
        SCOPED_TRACE(name);
        auto *b = dynamic_cast<SI_MemoryButtons *>(app.getObjectSymbol(name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getNumSlots(), 9);
        EXPECT_EQ(b->getMaxNames(), 10);
        EXPECT_EQ(b->getPreviousButton(), nullptr);
        // The text written after the keyword is the strip's name.
        const char *shown = b->nameValue().getString();
        EXPECT_STREQ(shown ? shown : "", name[0] == 'n' ? "named" : "");
    }
    EXPECT_FALSE(UIisToolkitBuilder(UI_GADGET_MEMORY_BUTTONS));
}
