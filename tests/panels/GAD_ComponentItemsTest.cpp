// The button and menu component gadgets built from their panel operators:
// one widget per channel in the panel's grid, its look and button type from
// the operator, and a user's change reaching the operator's channel (and
// its script) through the child item.
#include "tests/panels/PanelFixture.h"

#include "cmd/CMD_Manager.h"
#include "panels/chop/CHOP_ButtonPanel.h"
#include "panels/chop/CHOP_KnobPanel.h"
#include "panels/chop/CHOP_MenuPanel.h"
#include "panels/chop/CHOP_MoviePanel.h"
#include "panels/chop/CHOP_SliderPanel.h"
#include "panels/GAD_ComponentItems.h"
#include "panels/GAD_ImageLook.h"
#include "panels/GAD_PanelValues.h"
#include "si/SI_Button.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Text.h"

#include <functional>
#include <sstream>

using namespace paneltest;

namespace {

class GAD_ComponentItemsTest : public PanelFixture
{
protected:
    template <typename T>
    T *bank(const char *type, const std::vector<std::string> &labels)
    {
        auto *p = dynamic_cast<T *>(net->createNode(type, type));
        EXPECT_NE(p, nullptr);
        GAD_ChannelDescList &list = *p->getGadgetList();
        int i = 0;
        for (const std::string &l : labels) {
            auto d = list.newDesc();
            d->name = "c" + std::to_string(i);
            d->label = l;
            d->buttonType = i++ % 3;
            list.append(std::move(d));
        }
        p->setFloat("size", 300, 0, 0);
        p->setFloat("size", 60, 1, 0);
        p->setInt("gadperrow", 2, 0, 0);
        return p;
    }
    template <typename T> static T *itemOf(GAD_Panel &panel)
    {
        for (int i = 0; i < panel.getItemCount(); i++)
            if (T *t = dynamic_cast<T *>(panel.getItem(i)))
                return t;
        return nullptr;
    }
};

} // namespace

TEST_F(GAD_ComponentItemsTest, ButtonBankMakesOneButtonPerChannel)
{
    auto *b = bank<CHOP_ButtonPanel>("button", {"one", "two\\nlines", "three"});
    auto panel = GAD_Panel::openInHost(b, nullptr);
    auto *item = itemOf<GAD_ButtonItem>(*panel);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getChildCount(), 3);
    const int types[] = {UI_BUTTON_MOMENTARY, UI_BUTTON_TOGGLE, UI_BUTTON_SET};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        auto *button = dynamic_cast<SI_Button *>(item->getChild(i)->getFeel());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getButtonType(), types[i]);
        EXPECT_EQ(item->getChild(i)->getChannel(), i);
        // A new button is not armed: an armed button draws pressed.
        EXPECT_FALSE(button->isPressed());
    }
    // Two per row: the cells of a row share the width; the third button
    // starts the second row.
    UI_Feel *cells[3];
    for (int i = 0; i < 3; i++)
        cells[i] = item->getChild(i)->getFeel();
    EXPECT_GT(cells[0]->getUnitWidth(), 0);
    EXPECT_FLOAT_EQ(cells[0]->getUnitWidth(), cells[1]->getUnitWidth());
    EXPECT_EQ(cells[0]->getParentFeel(), cells[1]->getParentFeel());
    EXPECT_NE(cells[2]->getParentFeel(), cells[0]->getParentFeel());

    // The look table row by row, and the push look beyond the menu.
    const struct {
        int look, type;
    } looks[] = {{0, 20},  {1, 19},  {2, 21},  {3, 22},  {4, 30},  {5, 31},
                 {6, 32},  {7, 50},  {8, 51},  {9, 52},  {10, 53}, {11, 54},
                 {12, 55}, {13, 56}, {14, 57}, {16, 54}, {-1, 54}};
    for (const auto &c : looks) {
        SCOPED_TRACE(c.look);
        EXPECT_EQ(GAD_ButtonItem::lookTypeFor(c.look), c.type);
    }
}

// Custom buttons take their pictures from the file pattern one per button,
// starting again at the first file when the pattern names fewer files than
// there are buttons; an empty pattern leaves every button without one.
// A per-channel gadget of an operator with no channels builds no widgets:
// its item joins the panel with no child items, and the panel opens.
TEST_F(GAD_ComponentItemsTest, NoChannelsBuildNoWidgets)
{
    const auto count = [](GAD_Panel &panel, auto *typed) {
        for (int i = 0; i < panel.getItemCount(); i++)
            if (auto *t = dynamic_cast<decltype(typed)>(panel.getItem(i)))
                return t->getChildCount();
        return -1;
    };
    struct Case {
        const char *type;
        std::function<CHOP_Node *()> make;
        std::function<int(GAD_Panel &)> children;
    } cases[] = {
        {"button", [&] { return bank<CHOP_ButtonPanel>("button", {}); },
         [&](GAD_Panel &p) { return count(p, (GAD_ButtonItem *)nullptr); }},
        {"menu", [&] { return bank<CHOP_MenuPanel>("menu", {}); },
         [&](GAD_Panel &p) { return count(p, (GAD_MenuItem *)nullptr); }},
        {"slider", [&] { return bank<CHOP_SliderPanel>("slider", {}); },
         [&](GAD_Panel &p) { return count(p, (GAD_SliderItem *)nullptr); }},
        {"knob", [&] { return bank<CHOP_KnobPanel>("knob", {}); },
         [&](GAD_Panel &p) { return count(p, (GAD_KnobItem *)nullptr); }},
        {"movie", [&] { return bank<CHOP_MoviePanel>("movie", {}); },
         [&](GAD_Panel &p) { return count(p, (GAD_MovieItem *)nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        CHOP_Node *node = c.make();
        ASSERT_NE(node, nullptr);
        auto panel = GAD_Panel::openInHost(node, nullptr);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(c.children(*panel), 0);
        panel.reset();
        net->destroyNode(node);
    }
}

TEST_F(GAD_ComponentItemsTest, CustomButtonsUseTheirFilesCyclically)
{
    kvtest::ScratchDir dir;
    const std::string shown = dir.file("shown.tif");
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                 "Image.new('RGBA', (4, 2), (255, 0, 0, 255)).save('" +
                                 shown + "')\""),
              0);
    const struct {
        const char *name;
        std::string files;
        bool loaded[3];
    } cases[] = {
        {"two files, three buttons", shown + " " + dir.file("none.tif"), {true, false, true}},
        {"no files", "", {false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *b = bank<CHOP_ButtonPanel>("button", {"x", "y", "z"});
        b->setInt("blook", 15, 0, 0.0f);
        b->setInt("offimagesrc", 1, 0, 0.0f);
        b->setString(UT_String(c.files.c_str()), "offfilename", 0, 0.0f);
        auto panel = GAD_Panel::openInHost(b, nullptr);
        auto *item = itemOf<GAD_ButtonItem>(*panel);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->getChildCount(), 3);
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            auto *button = dynamic_cast<SI_Button *>(item->getChild(i)->getFeel());
            ASSERT_NE(button, nullptr);
            auto *off = dynamic_cast<GAD_ImageLook *>(button->currentPicture());
            ASSERT_NE(off, nullptr);
            EXPECT_EQ(off->isLoaded() != 0, c.loaded[i]);
        }
        panel.reset();
        net->destroyNode(b);
    }
}

TEST_F(GAD_ComponentItemsTest, PressingAButtonSetsTheChannelAndRunsItsScript)
{
    auto *b = bank<CHOP_ButtonPanel>("button", {"a", "b"});
    b->setString(UT_String("echo on $I"), "onscript", 0, 0.0f);
    b->setString(UT_String("echo off $I"), "offscript", 0, 0.0f);
    std::ostringstream out;
    CMD_Manager *cmd = CMDgetManager();
    std::ostream *old = cmd->setOutputStream(&out);
    auto panel = GAD_Panel::openInHost(b, nullptr);
    auto *item = itemOf<GAD_ButtonItem>(*panel);
    ASSERT_NE(item, nullptr);
    out.str(""); // the first fill ran each script once
    UI_Value *v = item->getChild(1)->getValue();
    ASSERT_NE(v, nullptr);
    v->setValue(1.0f);
    v->changed(nullptr);
    pump();
    EXPECT_EQ(b->getChannelValue(1), 1.0f);
    EXPECT_EQ(out.str(), "on 1\n");
    cmd->setOutputStream(old);
}

TEST_F(GAD_ComponentItemsTest, MenuBankShowsItsItems)
{
    auto *m = bank<CHOP_MenuPanel>("menu", {"pick"});
    m->setString(UT_String("red green blue"), "menuitems", 0, 0.0f);
    auto panel = GAD_Panel::openInHost(m, nullptr);
    auto *item = itemOf<GAD_MenuItem>(*panel);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getChildCount(), 1);
    GAD_Item *child = item->getChild(0);
    auto *button = dynamic_cast<UI_MenuButton *>(child->getFeel());
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->getMenu(), nullptr);
    EXPECT_EQ(button->getMenu()->getChildCount(), 3);
    auto *value = dynamic_cast<GAD_PatternMenuValue *>(child->getValue());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getEntryCount(), 3);
    // "Label: Item" by default.
    EXPECT_EQ(child->getDisplayText(), "pick: red");
    value->setValue(2);
    value->changed(nullptr);
    pump();
    EXPECT_EQ(m->getChannelValue(0), 2.0f);
    EXPECT_EQ(child->getDisplayText(), "pick: blue");
}

// The button's face keeps the form its menu format gives, at start and
// after every pick; a pick once put the label form " c0 (green)" over it.
TEST_F(GAD_ComponentItemsTest, MenuButtonKeepsItsFormatAfterAPick)
{
    static const struct
    {
        int format;
        const char *faces[3]; // at start, after picking 1, then 2
    } theCases[] = {{0, {"pick", "pick", "pick"}},
                    {1, {"red", "green", "blue"}},
                    {2, {"pick: red", "pick: green", "pick: blue"}}};
    for (const auto &c : theCases)
    {
        SCOPED_TRACE(c.format);
        auto *m = bank<CHOP_MenuPanel>("menu", {"pick"});
        m->setString(UT_String("red green blue"), "menuitems", 0, 0.0f);
        m->setInt("menuformat", c.format, 0, 0.0f);
        auto panel = GAD_Panel::openInHost(m, nullptr);
        auto *item = itemOf<GAD_MenuItem>(*panel);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->getChildCount(), 1);
        GAD_Item *child = item->getChild(0);
        auto face = [&]() -> std::string {
            auto *t = dynamic_cast<UI_Text *>(child->getFeel()->getLook());
            return t && t->getText() ? t->getText() : "(no text)";
        };
        EXPECT_EQ(face(), c.faces[0]);
        for (int pick : {1, 2})
        {
            child->getValue()->setValue(pick);
            child->getValue()->changed(nullptr);
            pump();
            EXPECT_EQ(m->getChannelValue(0), float(pick));
            EXPECT_EQ(face(), c.faces[pick]);
        }
        panel.reset();
        net->destroyNode(m);
    }
}
