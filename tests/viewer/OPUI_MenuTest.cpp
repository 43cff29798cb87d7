// The operator menu: its items (none, parent inputs, listed children), the
// selection kept on the same child when children before it go, when the
// selected child is hidden and when the parent goes, and name order with
// digit runs by value checked against Python's natural sort key.
#include "viewer/opui/OPUI_Menu.h"

#include "op/OP_Director.h"
#include "op/OP_Input.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class OPUI_MenuTest : public kvtest::WiredTree
{
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        // Value changes reach the menu through a queue.
        UI_Object::setGlobals(nullptr, &queue, nullptr);
        // A network of surface operators under /obj that takes two inputs.
        holder = new OP_Network(objects, "holder", &holderType,
                                OPgetOperatorTable("Sop", "sop"));
        objects->addNode(holder);
    }
    void TearDown() override
    {
        menu.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        kvtest::WiredTree::TearDown();
    }
    OP_Node *child(const char *name) { return holder->createNode("null", name); }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (int i = 0, n = menu->getEntryCount(); i < n; i++)
            out.push_back(menu->getEntryLabel(i));
        return out;
    }

    PRM_Template noParms[1] = {PRM_Template()};
    OP_OperatorType holderType{"holder", "Holder", nullptr, noParms, 0, 2};
    OP_Network *holder = nullptr;
    std::unique_ptr<OPUI_Menu> menu;
    UI_Queue queue{0};
};

TEST_F(OPUI_MenuTest, ItemsAreNoneInputsAndListedChildren)
{
    OP_Node *in1 = objects->createNode("geo", "in1");
    OP_Node *in2 = objects->createNode("geo", "in2");
    ASSERT_TRUE(in1 && in2);
    holder->setInput(0, in1);
    holder->setInput(1, in2);
    OP_Node *c[4] = {child("c2"), child("c1"), child("c3"), child("hidden")};
    c[3]->setExposed(0);
    menu = std::make_unique<OPUI_Menu>(holder, "none");
    menu->setMenuFlag(OPUI_MENU_INPUTS, 1);

    EXPECT_EQ(menu->getEntryCount(), 6);
    EXPECT_EQ(labels(), (std::vector<std::string>{
                            "none", "Parent Input #1", "Parent Input #2",
                            "holder/c1", "holder/c2", "holder/c3"}));
    // Two path components show the second alone; names whatever the path.
    OPUI_Menu top(objects, nullptr);
    EXPECT_EQ(std::string(top.getEntryLabel(top.getNodePosition(in1))), "in1");
    menu->setMenuFlag(OPUI_MENU_NAMES, 1);
    EXPECT_EQ(std::string(menu->getEntryLabel(4)), "c2");

    // Lookups map back to the same items.
    EXPECT_EQ(menu->getInputPosition(holder->getInputObject(1, 0)), 2);
    EXPECT_EQ(menu->getNodePosition(c[2]), 5);
    EXPECT_EQ(menu->getNamePosition("c1"), 3);
    EXPECT_EQ(menu->getNamePosition("Parent Input #2"), 2);
    EXPECT_EQ(menu->getNamePosition("nothing"), 0);
    EXPECT_EQ(menu->getIndexInParent(3), holder->getChildIndex(c[1]));
    EXPECT_EQ(menu->getIndexInParent(1), -1);
    menu->setValue(2);
    EXPECT_EQ(menu->getSelectedInput(), holder->getInputObject(1, 0));
    EXPECT_EQ(menu->getSelectedChild(), nullptr);
    menu->setValue(4);
    EXPECT_EQ(menu->getSelectedChild(), c[0]);
    EXPECT_EQ(menu->getSelectedInput(), nullptr);

    // Every child, listed or not; without a none text nothing is found as -1.
    menu->setMenuFlag(OPUI_MENU_ALL_CHILDREN, 1);
    EXPECT_EQ(menu->getEntryCount(), 7);
    EXPECT_EQ(top.getNamePosition("nothing"), -1);

    // Position order follows the network's own order.
    UI_Value byPosition(0);
    menu->setSortValue(&byPosition);
    EXPECT_EQ(labels()[3], "c2");
    byPosition.setValue(1);
    byPosition.changed(nullptr);
    queue.deliverPass();
    EXPECT_EQ(labels()[3], "c1");
    // The value goes before the menu: the menu lets go of it first.
    menu->setSortValue(nullptr);
}

// An input position with nothing connected shows the number -1 plus one.
TEST_F(OPUI_MenuTest, AnEmptyInputPositionShowsNumberZero)
{
    OP_Node *in2 = objects->createNode("geo", "in2");
    ASSERT_NE(in2, nullptr);
    holder->setInput(1, in2);
    menu = std::make_unique<OPUI_Menu>(holder, nullptr);
    menu->setMenuFlag(OPUI_MENU_INPUTS, 1);
    ASSERT_EQ(holder->nInputs(), 2);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Parent Input #0", "Parent Input #2"}));
}

TEST_F(OPUI_MenuTest, SelectionStaysOnItsChild)
{
    OP_Node *a = child("a"), *b = child("b"), *m = child("m"), *z = child("z");
    menu = std::make_unique<OPUI_Menu>(holder, "none");
    menu->setMenuFlag(OPUI_MENU_NAMES, 1);
    menu->setValue(menu->getNodePosition(m));
    ASSERT_EQ(menu->getSelectedChild(), m);

    // Children before and after the selection go.
    holder->destroyNode(a);
    EXPECT_EQ(menu->getSelectedChild(), m);
    holder->destroyNode(z);
    EXPECT_EQ(menu->getSelectedChild(), m);
    EXPECT_EQ(menu->getEntryCount(), 3);

    // A new child sorting before it moves the item; the selection follows.
    child("aa");
    EXPECT_EQ(menu->getSelectedChild(), m);

    // Hidden, the child sorts behind the listed ones and is found again.
    m->setExposed(0);
    EXPECT_EQ(menu->getSelectedChild(), m);
    EXPECT_EQ(menu->getEntryCount(), 3);
    (void)b;
}

// Several children arriving before the menu is looked at again (a network
// being loaded): each arrival remembers the selected item's text, which
// must be taken after the order the earlier arrivals changed is rebuilt.
TEST_F(OPUI_MenuTest, SelectionStaysWhenChildrenArriveInARow)
{
    child("c");
    OP_Node *m = child("m");
    menu = std::make_unique<OPUI_Menu>(holder, "none");
    menu->setMenuFlag(OPUI_MENU_NAMES, 1);
    menu->setValue(menu->getNodePosition(m));
    ASSERT_EQ(menu->getSelectedChild(), m);
    child("a");
    child("b");
    child("k");
    EXPECT_EQ(menu->getSelectedChild(), m);
    EXPECT_EQ(std::string(menu->getEntryLabel(menu->getInt())), "m");
}

// The selection is kept by the text of its item, which is the child's path
// when names are not shown: a new child sorting before it, or the
// selected child hidden, keeps that child selected.
TEST_F(OPUI_MenuTest, SelectionStaysOnItsChildShownByPath)
{
    child("b");
    OP_Node *m = child("m");
    child("z");
    menu = std::make_unique<OPUI_Menu>(holder, "none");
    menu->setValue(menu->getNodePosition(m));
    ASSERT_EQ(std::string(menu->getEntryLabel(menu->getInt())), "holder/m");
    child("aa");
    EXPECT_EQ(menu->getSelectedChild(), m);
    m->setExposed(0);
    EXPECT_EQ(menu->getSelectedChild(), m);
}

// Moving a child within the network changes position order (and only it);
// renaming a child changes name order. The selection stays on its child.
TEST_F(OPUI_MenuTest, ReorderAndRenameRebuildTheOrder)
{
    OP_Node *a = child("a"), *b = child("b");
    child("c");
    menu = std::make_unique<OPUI_Menu>(holder, "none");
    menu->setMenuFlag(OPUI_MENU_NAMES, 1);
    UI_Value byPosition(0);
    menu->setSortValue(&byPosition);
    EXPECT_EQ(labels(), (std::vector<std::string>{"none", "a", "b", "c"}));
    menu->setValue(menu->getNodePosition(b));
    holder->moveChild(holder->getChildIndex(a), 3);
    EXPECT_EQ(labels(), (std::vector<std::string>{"none", "b", "c", "a"}));
    EXPECT_EQ(menu->getSelectedChild(), b);

    byPosition.setValue(1);
    byPosition.changed(nullptr);
    queue.deliverPass();
    EXPECT_EQ(labels(), (std::vector<std::string>{"none", "a", "b", "c"}));
    ASSERT_TRUE(holder->renameNode(a, "d"));
    EXPECT_EQ(labels(), (std::vector<std::string>{"none", "b", "c", "d"}));
    menu->setSortValue(nullptr);
}

TEST_F(OPUI_MenuTest, DeletingTheParentFollowsItsParent)
{
    child("x");
    objects->createNode("geo", "sibling");
    menu = std::make_unique<OPUI_Menu>(holder, nullptr);
    menu->setMenuFlag(OPUI_MENU_NAMES, 1);
    EXPECT_EQ(labels(), std::vector<std::string>{"x"});
    objects->destroyNode(holder);
    holder = nullptr;
    EXPECT_EQ(menu->getOp(), objects);
    EXPECT_EQ(labels(), std::vector<std::string>{"sibling"});
    // Setting the same parent again changes nothing.
    menu->setParentOp(objects);
    EXPECT_EQ(menu->getEntryCount(), 1);
}

// A network deleted without a parent to tell anyone (the root of a
// project that goes) leaves the menu that came to follow it with nothing
// to follow, and a new parent can be given.
TEST_F(OPUI_MenuTest, AMenuOutlivingTheRootItFollowsLetsGoOfIt)
{
    auto *top = new OP_Network(nullptr, "top", &holderType,
                               OPgetOperatorTable("Sop", "sop"));
    auto *inner = new OP_Network(top, "inner", &holderType,
                                 OPgetOperatorTable("Sop", "sop"));
    top->addNode(inner);
    menu = std::make_unique<OPUI_Menu>(inner, nullptr);
    top->destroyNode(inner);
    EXPECT_EQ(menu->getOp(), top);
    delete top;
    EXPECT_EQ(menu->getOp(), nullptr);
    child("x");
    menu->setMenuFlag(OPUI_MENU_NAMES, 1);
    menu->setParentOp(holder);
    EXPECT_EQ(labels(), std::vector<std::string>{"x"});
}

TEST_F(OPUI_MenuTest, NameOrderMatchesPythonsNaturalKey)
{
    const std::vector<std::string> names = {
        "geo10", "geo9",  "geo1",   "a2b10", "a2b9", "a10b1",
        "x",     "node100", "node20", "b3c", "b12", "b3"};
    std::string list;
    for (const std::string &n : names) {
        ASSERT_NE(child(n.c_str()), nullptr) << n;
        list += n + " ";
    }
    const std::string script =
        "import re,sys\n"
        "key=lambda s:[int(t) if t.isdigit() else t for t in "
        "re.split(r'(\\d+)',s)]\n"
        "print('\\n'.join(sorted(sys.argv[1:],key=key)))\n";
    const std::string path = kvtest::buildDir() + "/opui_natural.py";
    ASSERT_TRUE(kvtest::writeFile(path, script));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 " + path + " " + list, &out),
              0);
    std::vector<std::string> expected;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            expected.push_back(line);

    menu = std::make_unique<OPUI_Menu>(holder, nullptr);
    menu->setMenuFlag(OPUI_MENU_NAMES, 1);
    EXPECT_EQ(labels(), expected);
}

} // namespace
