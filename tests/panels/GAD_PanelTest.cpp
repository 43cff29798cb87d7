// Control panels built from small trees of panel operators: the feel tree
// and its sizes (description pixels truncated, then divided by the pixels
// per unit), titles, the background colour cycle (checked against
// tests/panels/color_cycle_ref.py), grids, the opening variable, and what
// node events rebuild, re-lay out or close.
#include "tests/panels/PanelFixture.h"

#include "cmd/CMD_Manager.h"
#include "panels/GAD_ComponentItems.h"
#include "panels/GAD_Item.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Event.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Text.h"
#include "ui/UI_Window.h"
#include "util/UT_InUse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace paneltest;

namespace {

class GAD_PanelTest : public PanelFixture
{
protected:
    std::unique_ptr<GAD_Panel> open(OP_Node *root)
    {
        return GAD_Panel::openInHost(root, nullptr);
    }
    // The look of the container gadget made for node.
    static UI_Look *containerLook(GAD_Panel &p, OP_Node *node)
    {
        for (int i = 0; i < p.getItemCount(); i++)
        {
            GAD_Item *item = p.getItem(i);
            if (item->getNode() == node &&
                dynamic_cast<GAD_ContainerItem *>(item) &&
                item->getFeel()->getLook())
                return item->getFeel()->getLook();
        }
        return nullptr;
    }
};

TEST_F(GAD_PanelTest, SmallTreeBuildsOneFeelPerComponentInUnits)
{
    TestPanel *root = make("root", 200.9f, 100.0f);
    TestPanel *a = make("a", 90.0f, 40.0f);
    TestPanel *b = make("b", 61.5f, 40.0f, 1);
    root->setInput(0, a);
    root->setInput(1, b);
    auto panel = open(root);
    ASSERT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->getRootOp(), root);
    EXPECT_FLOAT_EQ(panel->getNaturalWidth(), 200.9f);
    EXPECT_FLOAT_EQ(panel->getNaturalHeight(), 100.0f);
    // Per component: the component's item, a wrapper that keeps side by
    // side content at the top (placement Y top), and the container item;
    // b stacks its content at the left, which needs no wrapper.
    EXPECT_EQ(panel->getItemCount(), 8);
    EXPECT_EQ(panel->getActiveCount(), 3); // every visited node followed

    // area > root component > wrapper > root container > {a, b}.
    UI_Feel *area = panel->getArea();
    ASSERT_EQ(area->getChildCount(), 1);
    UI_Feel *rootFeel = area->getChild(0);
    EXPECT_EQ(static_cast<GAD_PanelFeel *>(rootFeel)->nested, GAD_NEST_ROOT);
    ASSERT_EQ(rootFeel->getChildCount(), 1);
    UI_Feel *wrapper = rootFeel->getChild(0);
    EXPECT_EQ(wrapper->getLayoutType(), UI_LAYOUT_HORIZONTAL | UI_LAYOUT_FAR);
    EXPECT_EQ(wrapper->getStretchY(), 1);
    EXPECT_EQ(wrapper->getMargin(), 0.0f);
    EXPECT_EQ(wrapper->getLook(), nullptr); // no background
    ASSERT_EQ(wrapper->getChildCount(), 1);
    UI_Feel *rootBox = wrapper->getChild(0);
    ASSERT_EQ(rootBox->getChildCount(), 2);
    // Placement Y top: the container's row puts its gadgets at the top.
    EXPECT_EQ(rootBox->getLayoutType(), UI_LAYOUT_HORIZONTAL | UI_LAYOUT_FAR);

    struct Case
    {
        const char *what;
        UI_Feel *feel;
        float w, h;
        int nested;
    };
    // 200.9 px is 200 whole pixels, 66.67 units at 3 pixels per unit.
    GAD_PanelFeel *fa = static_cast<GAD_PanelFeel *>(rootBox->getChild(0));
    GAD_PanelFeel *fb = static_cast<GAD_PanelFeel *>(rootBox->getChild(1));
    for (const Case &c :
         {Case{"root", rootFeel, 200.0f / 3, 100.0f / 3, GAD_NEST_ROOT},
          Case{"a", fa, 30.0f, 40.0f / 3, GAD_NEST_CHILD},
          Case{"b", fb, 61.0f / 3, 40.0f / 3, GAD_NEST_CHILD}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.feel->getUnitWidth(), c.w, 1e-4);
        EXPECT_NEAR(c.feel->getUnitHeight(), c.h, 1e-4);
        EXPECT_EQ(static_cast<GAD_PanelFeel *>(c.feel)->nested, c.nested);
    }
    EXPECT_EQ(fa->node, a);
    ASSERT_EQ(fa->getChildCount(), 1);
    EXPECT_EQ(fa->getChild(0)->getLayoutType(),
              UI_LAYOUT_HORIZONTAL | UI_LAYOUT_FAR);
    ASSERT_EQ(fb->getChildCount(), 1);
    EXPECT_EQ(fb->getChild(0)->getLayoutType(), UI_LAYOUT_VERTICAL);
    // Absolute offsets (the default) place nested components at their
    // offset: (0, 0) for both.
    EXPECT_EQ(fa->getUnitX(), 0.0f);
    EXPECT_EQ(fb->getUnitX(), 0.0f);
}

TEST_F(GAD_PanelTest, NonPanelOperatorsAreTransparent)
{
    // root > merge (not a panel) > {a, b}: a and b stand directly in the
    // root's container, and the merge is followed too.
    TestPanel *root = make("root", 200, 100, 0);
    OP_Node *merge = net->createNode("merge", "merge1");
    ASSERT_NE(merge, nullptr);
    TestPanel *a = make("a", 50, 50, 0);
    TestPanel *b = make("b", 50, 50, 0);
    merge->setInput(0, a);
    merge->setInput(1, b);
    root->setInput(0, merge);
    auto panel = open(root);
    EXPECT_EQ(panel->getItemCount(), 6);
    EXPECT_EQ(panel->getActiveCount(), 4);
    UI_Feel *box = panel->getArea()->getChild(0)->getChild(0);
    ASSERT_EQ(box->getChildCount(), 2);
    EXPECT_EQ(static_cast<GAD_PanelFeel *>(box->getChild(0))->node, a);
    EXPECT_EQ(static_cast<GAD_PanelFeel *>(box->getChild(1))->node, b);
}

TEST_F(GAD_PanelTest, OffsetsPlaceOrShiftNestedComponents)
{
    TestPanel *root = make("root", 200, 100, 0);
    TestPanel *a = make("a", 90, 40);
    TestPanel *b = make("b", 60, 40);
    root->setInput(0, a);
    root->setInput(1, b);
    root->setInt("gadperrow", 2, 0, 0); // side by side
    a->setInt("absoffset", 0, 0, 0);
    b->setInt("absoffset", 0, 0, 0);
    {
        auto panel = open(root);
        UI_Feel *box = panel->getArea()->getChild(0)->getChild(0)->getChild(0);
        ASSERT_EQ(box->getChildCount(), 2);
        // Relative offsets keep the layout: b right after a.
        EXPECT_NEAR(box->getChild(1)->getUnitX() - box->getChild(0)->getUnitX(),
                    30.0f, 1e-4);
    }
    // An absolute offset in pixels, truncated and divided: (31.9, 9) px at
    // 3 pixels per unit is (10.33, 3).
    b->setInt("absoffset", 1, 0, 0);
    b->setFloat("offset", 31.9f, 0, 0);
    b->setFloat("offset", 9.0f, 1, 0);
    auto panel = open(root);
    UI_Feel *box = panel->getArea()->getChild(0)->getChild(0)->getChild(0);
    EXPECT_NEAR(box->getChild(1)->getUnitX(), 31.0f / 3, 1e-4);
    EXPECT_NEAR(box->getChild(1)->getUnitY(), 3.0f, 1e-4);
}

TEST_F(GAD_PanelTest, TitlesShrinkTheContent)
{
    struct Case
    {
        const char *text;
        int pos;
        bool titled;
        bool labelFirst;
        bool vertical;
    };
    for (const Case &c : {Case{"Hello", 0, true, true, true}, // inherits 2
                          Case{"Hello", 3, true, true, true},
                          Case{"Hello", 7, true, true, false},
                          Case{"Hello", 11, true, false, true},
                          Case{"Hello", 15, true, false, false},
                          Case{"Hello", 18, false, false, false},
                          Case{"", 2, false, false, false}})
    {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pos));
        TestPanel *root = make("root", 120.0f, 90.0f, 0); // no wrapper
        title(root, c.text, c.pos);
        root->setFloat("margin", 4.0f, 0, 0);
        root->setFloat("margin", 2.0f, 1, 0);
        auto panel = open(root);
        UI_Feel *rootFeel = panel->getArea()->getChild(0);
        ASSERT_EQ(rootFeel->getChildCount(), 1);
        UI_Feel *box = rootFeel->getChild(0);
        int titles = 0;
        for (int i = 0; i < panel->getItemCount(); i++)
            titles += dynamic_cast<GAD_TitleItem *>(panel->getItem(i)) != nullptr;
        EXPECT_EQ(titles, c.titled ? 1 : 0);
        if (!c.titled)
        {
            EXPECT_EQ(panel->getItemCount(), 2);
            EXPECT_NEAR(box->getUnitHeight(), 30.0f, 1e-4);
            EXPECT_EQ(box->getChildCount(), 0);
        }
        else
        {
            EXPECT_EQ(panel->getItemCount(), 4);
            ASSERT_EQ(box->getChildCount(), 2);
            EXPECT_EQ(box->getLayoutType(),
                      c.vertical ? UI_LAYOUT_VERTICAL : UI_LAYOUT_HORIZONTAL);
            UI_Feel *label = box->getChild(c.labelFirst ? 0 : 1);
            UI_Feel *content = box->getChild(c.labelFirst ? 1 : 0);
            auto *text = dynamic_cast<UI_Text *>(label->getLook());
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text->getText(), c.text);
            float lw = 0, lh = 0;
            label->getLook()->getPreferredSize(nullptr, &lw, &lh);
            // Pixels: the label (floored at 3 pixels per unit) and the
            // spacing come off one side, twice the margin off both.
            float w = 120, h = 90;
            if (c.vertical)
                h -= std::floor(3 * lh) + 2;
            else
                w -= std::floor(3 * lw) + 2;
            w -= 8;
            h -= 8;
            EXPECT_NEAR(content->getUnitWidth(), std::trunc(w) / 3, 1e-4);
            EXPECT_NEAR(content->getUnitHeight(), std::trunc(h) / 3, 1e-4);
            EXPECT_EQ(content->getMargin(), 0.0f); // the title keeps it
            EXPECT_NEAR(box->getMargin(), 4.0f / 3, 1e-4);
        }
        panel.reset();
        net->destroyNode(root);
    }
}

// A title's words are justified by its position: 4 left, 8 right, 1 top,
// 2 bottom, 0 centred.
TEST(GAD_PanelTitles, JustificationFollowsThePosition)
{
    const int table[][2] = {{2, 4},  {3, 0},  {4, 8},  {6, 9},  {7, 8},  {8, 10},
                            {10, 4}, {11, 0}, {12, 8}, {14, 5}, {15, 4}, {16, 6}};
    for (const auto &t : table)
    {
        SCOPED_TRACE(t[0]);
        EXPECT_EQ(GADtitleJustify(t[0]), t[1]);
    }
}

TEST_F(GAD_PanelTest, ContainerColoursCycleWithDepthAndPosition)
{
    GAD_ContainerInfo cycle;
    cycle.overrideBackground = 1;
    cycle.color[0] = 0.8f;
    cycle.color[1] = 0.3f;
    cycle.color[2] = 0.2f;
    cycle.colorStep = 0.1f;
    TestPanel *root = make("root", 300, 200);
    root->container = cycle;
    root->setFloat("bgcolor", 0.1f, 0, 0);
    std::vector<TestPanel *> kids;
    for (int i = 0; i < 3; i++)
    {
        kids.push_back(make(("k" + std::to_string(i)).c_str(), 90, 60));
        root->setInput(i, kids.back());
    }
    kids[0]->container = cycle;
    TestPanel *g0 = make("g0", 20, 20), *g1 = make("g1", 20, 20);
    kids[0]->setInput(0, g0);
    kids[0]->setInput(1, g1);
    auto panel = open(root);

    // The index of a child is depth + made + i - 2, the colour the parent
    // container's, turned (color_cycle_ref.py).
    struct Case
    {
        OP_Node *node;
        int index;
        float rgb[3];
    };
    for (const Case &c :
         {Case{kids[0], -1, {0.800000f, 0.200000f, 0.460000f}},
          Case{kids[1], 0, {0.800000f, 0.300000f, 0.200000f}},
          Case{kids[2], 1, {0.800000f, 0.660000f, 0.200000f}},
          Case{g0, 0, {0.800000f, 0.300000f, 0.200000f}},
          Case{g1, 1, {0.800000f, 0.660000f, 0.200000f}}})
    {
        SCOPED_TRACE(c.node->getName().buffer());
        UI_Look *look = containerLook(*panel, c.node);
        ASSERT_NE(look, nullptr);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(look->getBackground().getValue(k), c.rgb[k], 1e-4);
    }
    // The root has no enclosing cycle: its own background colour.
    UI_Look *rootLook = containerLook(*panel, root);
    ASSERT_NE(rootLook, nullptr);
    EXPECT_NEAR(rootLook->getBackground().getValue(0), 0.1f, 1e-6);
    EXPECT_EQ(panel->getColorStack().depth(), 0);
}

TEST_F(GAD_PanelTest, ContainerOperatorsCycleTheirChildren)
{
    // The container panel operators themselves: the root cycles, its two
    // children take indexes -1 and 0 (color_cycle_ref.py).
    OP_Node *root = net->createNode("container", "root");
    ASSERT_NE(root, nullptr);
    root->setInt("dobkcolor", 1, 0, 0);
    const float base[3] = {0.8f, 0.3f, 0.2f};
    for (int k = 0; k < 3; k++)
        root->setFloat("bkcolor", base[k], k, 0);
    root->setFloat("bkcolorstep", 0.1f, 0, 0);
    OP_Node *a = net->createNode("container", "a");
    OP_Node *b = net->createNode("container", "b");
    root->setInput(0, a);
    root->setInput(1, b);
    auto panel = open(root);
    const float expect[2][3] = {{0.8f, 0.2f, 0.46f}, {0.8f, 0.3f, 0.2f}};
    OP_Node *kids[2] = {a, b};
    for (int i = 0; i < 2; i++)
    {
        SCOPED_TRACE(i);
        UI_Look *look = containerLook(*panel, kids[i]);
        ASSERT_NE(look, nullptr);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(look->getBackground().getValue(k), expect[i][k], 1e-4);
    }
}

TEST_F(GAD_PanelTest, GridsSpreadLeftoverPixels)
{
    std::vector<int> w;
    GAD_Panel::spreadCells(106, 25, 1, 4, w);
    EXPECT_EQ(w, (std::vector<int>{25, 26, 26, 26}));

    struct Case
    {
        int count, perRow, columns, rows;
    };
    GAD_Panel panel(GAD_PANEL_HOSTED);
    UI_Feel host;
    for (const Case &c : {Case{5, 2, 2, 3}, Case{5, 0, 1, 5},
                          Case{3, 9, 3, 1}, Case{4, 4, 4, 1}})
    {
        SCOPED_TRACE(std::to_string(c.count) + " per " +
                     std::to_string(c.perRow));
        GAD_Description d, g;
        d.width = 106;
        d.height = 50;
        d.spacing = 1;
        d.gadgetsPerRow = c.perRow;
        GAD_Grid grid;
        panel.splitGrid(c.count, nullptr, &host, d, g, grid);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        ASSERT_EQ(int(grid.widths.size()), c.columns);
        ASSERT_EQ(int(grid.heights.size()), c.rows);
        // The cells and their spacings fill the area exactly.
        int sum = (c.columns - 1) * 1;
        for (int x : grid.widths)
            sum += x;
        EXPECT_EQ(sum, 106);
        sum = (c.rows - 1) * 1;
        for (int y : grid.heights)
            sum += y;
        EXPECT_EQ(sum, 50);
        if (c.count == 4 && c.perRow == 4)
        {
            EXPECT_EQ(grid.widths, (std::vector<int>{25, 26, 26, 26}));
        }
        EXPECT_EQ(grid.rowsFeel != nullptr, c.rows > 1 && c.columns > 1);

        // Rows open on the first cell and whenever the column wraps.
        int column = grid.lastColumn;
        int rowsOpened = 0;
        UI_Feel *last = grid.cellParent;
        for (int i = 0; i < c.count; i++)
        {
            panel.nextGridRow(column, nullptr, grid, g);
            if (grid.cellParent != last)
                rowsOpened++;
            last = grid.cellParent;
        }
        if (grid.rowsFeel)
        {
            EXPECT_EQ(rowsOpened, c.rows);
        }
    }
    // With a margin: 5 channels, 4 per row in 110 x 50 pixels, margin 2,
    // spacing 3. The inner 106 x 46 holds cells of (106 - 3 x 3) / 4 =
    // 24.25 (24) by (46 - 3) / 2 = 21.5 (21); the leftover 1 pixel each way
    // goes to the last column and the last row (worked by hand).
    {
        GAD_Description d, g;
        d.width = 110;
        d.height = 50;
        d.margin = 2;
        d.spacing = 3;
        d.gadgetsPerRow = 4;
        GAD_Grid grid;
        panel.splitGrid(5, nullptr, &host, d, g, grid);
        EXPECT_EQ(grid.widths, (std::vector<int>{24, 24, 24, 25}));
        EXPECT_EQ(grid.heights, (std::vector<int>{21, 22}));
        EXPECT_FLOAT_EQ(g.width, 24.25f);
        EXPECT_FLOAT_EQ(g.height, 21.5f);
    }
    panel.clearGadgets();
    while (host.getChildCount() > 0)
    {
        UI_Feel *f = host.getChild(0);
        host.removeChild(f);
        f->destroy();
    }
}

TEST_F(GAD_PanelTest, OpeningWritesTheControlPanelVariable)
{
    TestPanel *root = make("root", 100, 100);
    auto panel = open(root);
    const char *v = CMDgetManager()->getVariableValue("KELVO_CONTROLPANEL");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "/ch/panel/root -1 -1");
    panel->setOpen(0, -1, -1);
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(panel->setPanelOp(nullptr), 0);
    EXPECT_EQ(panel->getItemCount(), 0);
}

TEST_F(GAD_PanelTest, ParameterChangesRebuildOrRelayout)
{
    TestPanel *root = make("root", 100, 100);
    TestPanel *a = make("a", 50, 50);
    root->setInput(0, a);
    auto panel = open(root);
    pump();
    const int builds = panel->getBuildCount();
    GAD_Item *first = panel->getItem(0);

    struct Case
    {
        const char *parm;
        bool rebuilds;
    };
    for (const Case &c : {Case{"scale", false}, Case{"offset", false},
                          Case{"size", true}, Case{"title", true}})
    {
        SCOPED_TRACE(c.parm);
        const int before = panel->getBuildCount();
        if (std::string(c.parm) == "title")
            a->setString(UT_String("T"), "title", 0, 0);
        else
            a->setFloat(c.parm, 2.0f, 0, 0);
        pump();
        EXPECT_EQ(panel->getBuildCount() - before, c.rebuilds ? 1 : 0);
        EXPECT_FALSE(panel->needsRelayout() || panel->needsRebuild());
    }
    EXPECT_GT(panel->getBuildCount(), builds);
    (void)first;

    // A scale re-lays out the existing feels.
    TestPanel *b = make("b", 40, 40);
    root->setInput(1, b);
    pump();
    const int before = panel->getBuildCount();
    GAD_Item *kept = panel->getItem(panel->getItemCount() - 1);
    b->setFloat("scale", 0.5f, 0, 0);
    b->setFloat("scale", 0.5f, 1, 0);
    pump();
    EXPECT_EQ(panel->getBuildCount(), before);
    EXPECT_EQ(panel->getItem(panel->getItemCount() - 1), kept);
}

TEST_F(GAD_PanelTest, ABuildAnswersTheChangesQueuedBeforeIt)
{
    TestPanel *root = make("root", 100, 100);
    TestPanel *a = make("a", 50, 50);
    TestPanel *b = make("b", 40, 40);
    root->setInput(0, a);
    auto panel = open(root);
    pump();
    const int itemsWithoutB = panel->getItemCount();
    // A changed input and a changed size ask for a build; the caller
    // builds at once. The update then queued has nothing left to do.
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round);
        root->setInput(1, round ? nullptr : b);
        a->setFloat("size", 60.0f + float(round), 0, 0);
        const int before = panel->getBuildCount();
        panel->setPanelOp(root);
        if (round)
            EXPECT_EQ(panel->getItemCount(), itemsWithoutB);
        else
            EXPECT_GT(panel->getItemCount(), itemsWithoutB);
        pump();
        EXPECT_EQ(panel->getBuildCount(), before + 1);
        EXPECT_FALSE(panel->needsRebuild() || panel->needsRelayout());
    }
}

TEST_F(GAD_PanelTest, HiddenPanelKeepsItsGadgetsAndCatchesUp)
{
    TestPanel *root = make("root", 100, 100, 0);
    TestPanel *a = make("a", 50, 50, 0);
    root->setInput(0, a);
    auto panel = open(root);
    pump();
    const int builds = panel->getBuildCount();
    panel->setOpen(0, -1, -1);
    pump();
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(panel->getRootOp(), root);
    EXPECT_EQ(panel->getItemCount(), 4);
    EXPECT_EQ(panel->getActiveCount(), 2);

    // A change while hidden waits; showing the panel carries it out.
    a->setFloat("size", 60.0f, 0, 0);
    pump();
    EXPECT_EQ(panel->getBuildCount(), builds);
    panel->setOpen(1, -1, -1);
    pump();
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->getBuildCount(), builds + 1);
    EXPECT_EQ(panel->getItemCount(), 4);
}

TEST_F(GAD_PanelTest, DeletingTheRootClosesAndAChildRebuilds)
{
    TestPanel *root = make("root", 100, 100, 0);
    TestPanel *a = make("a", 50, 50, 0);
    TestPanel *b = make("b", 50, 50, 0);
    root->setInput(0, a);
    root->setInput(1, b);
    auto panel = open(root);
    pump();
    EXPECT_EQ(panel->getItemCount(), 6);

    net->destroyNode(b);
    pump();
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->getItemCount(), 4);

    net->destroyNode(root);
    pump();
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(panel->getRootOp(), nullptr);
    EXPECT_EQ(panel->getItemCount(), 0);
    EXPECT_EQ(panel->getActiveCount(), 0);
}

TEST_F(GAD_PanelTest, ACookThatDeletesNodesEndsWhatTheBuildMakesOfThem)
{
    // A panel's cook can run a synth's command that deletes nodes of the
    // panel while it is built: what was deleted gets no gadgets, and a
    // deleted root closes the panel. Nothing deleted is read afterwards
    // (the sanitizers see it).
    struct Case
    {
        const char *what;
        const char *cooks;   // the node whose cook deletes
        const char *deletes; // the node it deletes
        bool reuse;          // the deleting cook comes in a kept layout's walk
        int items;           // items built (0: the panel is closed)
    };
    for (const Case &c : {Case{"a child itself", "b", "b", false, 4},
                          Case{"the root itself", "root", "root", false, 0},
                          Case{"its parent, the root", "b", "root", false, 0},
                          Case{"a sibling built before it", "b", "a", false, 0},
                          Case{"a child itself, kept layout", "b", "b", true, 4},
                          Case{"the root, kept layout", "a", "root", true, 0}})
    {
        SCOPED_TRACE(c.what);
        TestPanel *root = make("root", 100, 100, 0);
        TestPanel *a = make("a", 50, 50, 0);
        TestPanel *b = make("b", 50, 50, 0);
        root->setInput(0, a);
        root->setInput(1, b);
        TestPanel *cooks = dynamic_cast<TestPanel *>(net->findChild(c.cooks));
        const OP_Node *deletes = net->findChild(c.deletes);
        std::unique_ptr<GAD_Panel> panel;
        if (c.reuse)
        {
            panel = open(root);
            pump();
            ASSERT_EQ(panel->getItemCount(), 6);
            // The next walk cooks the node again: its layout is unchanged.
            cooks->flags().forceCook = 1;
        }
        // By name: a node deleted already is not deleted again.
        const std::string name = c.deletes;
        cooks->onCook = [this, name]
        { net->destroyNode(net->findChild(name.c_str())); };
        if (c.reuse)
            panel->setPanelOp(root);
        else
            panel = open(root);
        pump();
        EXPECT_EQ(net->findChild(c.deletes), nullptr);
        // A sibling deleted after its gadgets were built rebuilds the
        // panel without it.
        const int items = std::string(c.deletes) == "a" ? 4 : c.items;
        EXPECT_EQ(panel->getItemCount(), items);
        EXPECT_EQ(panel->isOpen(), items > 0);
        EXPECT_EQ(panel->getRootOp(), items > 0 ? root : nullptr);
        for (int i = 0; i < panel->getItemCount(); i++)
            EXPECT_NE(panel->getItem(i)->getNode(), deletes);
        panel.reset();
        for (const char *n : {"root", "a", "b"})
            if (OP_Node *left = net->findChild(n))
                net->destroyNode(left);
    }
}

TEST_F(GAD_PanelTest, ASiblingDeletedAfterItsGadgetsAreBuiltLeavesNoneOfThem)
{
    // A node that cooks whenever it is asked (a synth's always-cook node)
    // deletes a sibling built before it, in the build a change sets off:
    // the gadgets of the deleted node must not outlive the build, whoever
    // started it (the update that answers a change as well as an open). A
    // node that deletes the sibling and makes a new one in its place at
    // every cook closes the panel, and the builds end.
    struct Case
    {
        const char *what;
        int deletingCook; // the cook of b, counted from the change, that deletes a
        bool remakes;     // that cook and every later one delete a and make it anew
        int items;        // items after the change (0: the panel is closed)
    };
    for (const Case &c : {Case{"in the update's cook of the changed nodes", 1, false, 4},
                          Case{"in the walk of the kept layout", 2, false, 4},
                          Case{"in the build of the new layout", 3, false, 4},
                          Case{"after the build", 4, false, 4},
                          Case{"at every cook of the build", 3, true, 0}})
    {
        SCOPED_TRACE(c.what);
        TestPanel *root = make("root", 100, 100, 0);
        TestPanel *a = make("a", 50, 50, 0);
        TestPanel *b = make("b", 50, 50, 0);
        root->setInput(0, a);
        root->setInput(1, b);
        b->flags().alwaysCook = 1;
        auto panel = open(root);
        pump();
        ASSERT_EQ(panel->getItemCount(), 6);
        int cooks = 0;
        std::vector<const OP_Node *> gone;
        b->onCook = [&, root]
        {
            ++cooks;
            if (cooks != c.deletingCook && !(c.remakes && cooks > c.deletingCook))
                return;
            gone.push_back(net->findChild("a"));
            net->destroyNode(net->findChild("a"));
            if (c.remakes)
                root->setInput(0, make("a", 50, 50, 0));
        };
        const int builds = panel->getBuildCount();
        root->setFloat("size", 120.0f, 0, 0);
        pump();
        pump();
        EXPECT_FALSE(gone.empty());
        EXPECT_LE(panel->getBuildCount() - builds, 4);
        EXPECT_EQ(panel->isOpen(), c.items > 0);
        EXPECT_EQ(panel->getRootOp(), c.items > 0 ? root : nullptr);
        EXPECT_EQ(panel->getItemCount(), c.items);
        std::function<void(const GAD_Item *)> noneGone = [&](const GAD_Item *item)
        {
            EXPECT_EQ(std::count(gone.begin(), gone.end(), item->getBoundNode()), 0);
            for (int k = 0; k < item->getChildCount(); k++)
                noneGone(item->getChild(k));
        };
        for (int i = 0; i < panel->getItemCount(); i++)
            noneGone(panel->getItem(i));
        // Every gadget reads its node again: none reaches a freed one.
        panel->nodeChanged(nullptr);
        b->onCook = nullptr;
        panel.reset();
        for (const char *n : {"root", "a", "b"})
            if (OP_Node *left = net->findChild(n))
                net->destroyNode(left);
    }
}

// How many feels deep the deepest feel below f is, counting f's own
// ancestors.
int deepestFeel(UI_Feel *f)
{
    int here = 0;
    for (UI_Feel *p = f; p; p = p->getParentFeel())
        here++;
    int most = here;
    for (int i = 0; i < f->getChildCount(); i++)
        most = std::max(most, deepestFeel(f->getChild(i)));
    return most;
}

TEST_F(GAD_PanelTest, DeepChainsStopWhereTheDrawingLayerStops)
{
    // A synth can wire a chain of containers as deep as it likes; every
    // feel the panel makes is one entry of the renderer's plane stack
    // when drawn.
    struct Case
    {
        int length;
        bool whole;
    } cases[] = {{20, true}, {100, false}, {300, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.length);
        std::vector<TestPanel *> chain;
        for (int i = 0; i < c.length; i++)
        {
            std::string name = "d" + std::to_string(c.length) + "_" +
                               std::to_string(i);
            chain.push_back(make(name.c_str(), 10, 10));
            if (i > 0)
                chain[size_t(i - 1)]->setInput(0, chain.back());
        }
        auto panel = open(chain[0]);
        EXPECT_LE(deepestFeel(panel->getArea()), int(GAD_MAX_PANEL_DEPTH));
        EXPECT_LT(2 * GAD_MAX_PANEL_DEPTH, int(RE_OGLRender::MAX_PLANE_DEPTH));
        if (c.whole)
        {
            EXPECT_EQ(panel->getBuildRefusal(), "");
            EXPECT_EQ(panel->getActiveCount(), c.length);
            continue;
        }
        // The first component that would nest too deep is named, and
        // neither it nor anything below it is built or followed.
        const std::string &why = panel->getBuildRefusal();
        const int shown = panel->getActiveCount();
        ASSERT_GT(shown, 20);
        ASSERT_LT(shown, c.length);
        UT_String path;
        chain[size_t(shown)]->getFullPath(path);
        EXPECT_EQ(why, std::string("Panel ") + path.buffer() +
                           " is nested deeper than a panel allows: it is "
                           "not shown");
        for (int i = 0; i < panel->getItemCount(); i++)
            EXPECT_NE(panel->getItem(i)->getNode(), chain[size_t(shown)]);
        // A rebuild refuses the same node again.
        panel->setPanelOp(chain[0]);
        EXPECT_EQ(panel->getBuildRefusal(), why);
        EXPECT_EQ(panel->getActiveCount(), shown);
    }
}

TEST_F(GAD_PanelTest, NodesMetAgainOnTheirPathAreRefusedByName)
{
    // root holds k1, k1's input is k2, and k2's inputs are k1 and k2:
    // walked blindly the tree doubles at every level.
    TestPanel *root = make("root", 100, 100);
    TestPanel *k1 = make("k1", 50, 50);
    TestPanel *k2 = make("k2", 50, 50);
    root->setInput(0, k1);
    k1->setInput(0, k2);
    k2->setInput(0, k1);
    k2->setInput(1, k2);
    ASSERT_EQ(k2->getInput(1), k2);
    auto panel = open(root);
    EXPECT_EQ(panel->getBuildRefusal(),
              "Panel /ch/panel/k1 is wired into itself: it is not shown (2 "
              "nodes refused in all)");
    EXPECT_EQ(panel->getActiveCount(), 3);
    // Built once each: the root, k1 and k2 with their wrappers and
    // containers.
    EXPECT_EQ(panel->getItemCount(), 9);
}

TEST_F(GAD_PanelTest, ATreeOfRepeatedInputsStopsAtTheNodeCount)
{
    // No node meets itself, yet every level doubles the walk: level i
    // holds level i + 1 twice.
    TestPanel *top = make("top", 10, 10, 0);
    TestPanel *level = top;
    for (int i = 0; i < 30; i++)
    {
        TestPanel *next = make(("r" + std::to_string(i)).c_str(), 10, 10, 0);
        level->setInput(0, next);
        level->setInput(1, next);
        level = next;
    }
    auto panel = open(top);
    EXPECT_NE(panel->getBuildRefusal().find("is past the most gadgets a "
                                            "panel may hold"),
              std::string::npos)
        << panel->getBuildRefusal();
    // Two items a component without wrappers: the component and its
    // container.
    EXPECT_EQ(panel->getItemCount(), 2 * GAD_MAX_PANEL_NODES);
}

TEST_F(GAD_PanelTest, PanelListKeepsOnePanelPerOperator)
{
    TestPanel *root = make("root", 100, 100);
    GAD_PanelList *list = GAD_PanelList::getInstance();
    GAD_Panel *p = list->openPanel(root, GAD_PANEL_HOSTED);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(list->openPanel(root, GAD_PANEL_HOSTED), p);
    EXPECT_EQ(list->findPanel(root), p);
    EXPECT_EQ(list->openPanel(nullptr, GAD_PANEL_HOSTED), nullptr);
    EXPECT_EQ(list->getCount(), 1);
    list->hideAll();
    EXPECT_FALSE(p->isOpen());
    list->closeAll();
    EXPECT_EQ(list->getCount(), 0);
}

TEST_F(GAD_PanelTest, HostedPanelScalesToItsHost)
{
    TestPanel *root = make("root", 200, 100);
    UI_Feel host(nullptr, 150, 75);
    auto panel = GAD_Panel::openInHost(root, &host);
    GAD_PanelFeel *area = panel->getArea();
    EXPECT_EQ(area->getParentFeel(), &host);
    // The host is 450 x 225 pixels: the 200 x 100 pixel panel doubles and
    // more.
    EXPECT_NEAR(area->scaleX, 450.0f / 200.0f, 1e-5);
    EXPECT_NEAR(area->scaleY, 225.0f / 100.0f, 1e-5);
    EXPECT_NEAR(area->getUnitWidth(), 150.0f, 1e-3);
    EXPECT_NEAR(area->getUnitHeight(), 75.0f, 1e-3);
    // The host resized: the panel follows without a rebuild.
    const int builds = panel->getBuildCount();
    host.setSize(100, 50);
    panel->fitToHost();
    EXPECT_NEAR(area->scaleX, 300.0f / 200.0f, 1e-5);
    EXPECT_NEAR(area->getUnitWidth(), 100.0f, 1e-3);
    EXPECT_NEAR(area->getUnitHeight(), 50.0f, 1e-3);
    EXPECT_EQ(panel->getBuildCount(), builds);
    // A rebuild (a parameter changed) fills the host again, with its
    // content scaled as before. It once kept the host's size as the panel's
    // natural size: scale 1, the content at its natural size in the host's
    // corner.
    panel->setPanelOp(root);
    EXPECT_EQ(panel->getBuildCount(), builds + 1);
    EXPECT_FLOAT_EQ(panel->getNaturalWidth(), 200.0f);
    EXPECT_FLOAT_EQ(panel->getNaturalHeight(), 100.0f);
    EXPECT_NEAR(area->scaleX, 300.0f / 200.0f, 1e-5);
    EXPECT_NEAR(area->scaleY, 150.0f / 100.0f, 1e-5);
    EXPECT_NEAR(area->getUnitWidth(), 100.0f, 1e-3);
    EXPECT_NEAR(area->getUnitHeight(), 50.0f, 1e-3);
    ASSERT_EQ(area->getChildCount(), 1);
    EXPECT_NEAR(area->getChild(0)->getUnitWidth(), 100.0f, 1e-3);
    EXPECT_NEAR(area->getChild(0)->getUnitHeight(), 50.0f, 1e-3);
    panel.reset();
    EXPECT_EQ(host.getChildCount(), 0);
}

// A synth's panel far larger than any window is held at the largest
// window extent: its natural size scales the whole panel area, and a
// billion pixels scaled everything to nothing (a black window).
TEST_F(GAD_PanelTest, HugePanelSizesAreHeldAtTheLargestWindow)
{
    TestPanel *root = make("root", 1e9f, 70000.0f);
    UI_Feel host(nullptr, 150, 75);
    auto panel = GAD_Panel::openInHost(root, &host);
    EXPECT_FLOAT_EQ(panel->getNaturalWidth(), 32767.0f);
    EXPECT_FLOAT_EQ(panel->getNaturalHeight(), 32767.0f);
    EXPECT_NEAR(panel->getArea()->scaleX, 450.0f / 32767.0f, 1e-7);
}

TEST_F(GAD_PanelTest, HostedPanelFillsAHostOfAnotherShape)
{
    // The default synth's shape: a 300 x 150 pixel root laying three
    // 90 x 60 containers side by side, their offsets relative. The host has
    // no size yet when the panel is built (the player builds before its
    // window is laid out), then turns out 720 x 120 pixels: x scales by 2.4
    // and y by 0.8, each on its own.
    OP_Node *root = net->createNode("container", "root");
    ASSERT_NE(root, nullptr);
    root->setFloat("size", 300, 0, 0);
    root->setFloat("size", 150, 1, 0);
    root->setInt("gadperrow", 3, 0, 0);
    for (int i = 0; i < 3; i++)
    {
        OP_Node *c =
            net->createNode("container", ("c" + std::to_string(i)).c_str());
        ASSERT_NE(c, nullptr);
        c->setFloat("size", 90, 0, 0);
        c->setFloat("size", 60, 1, 0);
        c->setInt("absoffset", 0, 0, 0);
        root->setInput(i, c);
        if (i == 0)
            c->setString(UT_String("t"), "title", 0, 0);
    }
    UI_Feel host(nullptr, 0, 0);
    auto panel = GAD_Panel::openInHost(root, &host);
    host.setSize(240, 40);
    panel->fitToHost();

    // In units (3 pixels each): area and root fill the host; the children
    // stand side by side along the root's bottom.
    UI_Feel *area = panel->getArea();
    UI_Feel *rootFeel = area->getChild(0);
    UI_Feel *box = rootFeel->getChild(0)->getChild(0);
    ASSERT_EQ(box->getChildCount(), 3);
    struct Case
    {
        const char *what;
        UI_Feel *feel;
        float x, y, w, h;
    };
    for (const Case &c :
         {Case{"area", area, 0, 0, 240, 40},
          Case{"root", rootFeel, 0, 0, 240, 40},
          Case{"root container", box, 0, 0, 240, 40},
          // At the top of the 40-unit row (Placement Y top).
          Case{"c0", box->getChild(0), 0, 24, 72, 16},
          Case{"c1", box->getChild(1), 72, 24, 72, 16},
          Case{"c2", box->getChild(2), 144, 24, 72, 16},
          Case{"c2's container", box->getChild(2)->getChild(0)->getChild(0),
               0, 0, 72, 16}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.feel->getUnitX(), c.x, 1e-3);
        EXPECT_NEAR(c.feel->getUnitY(), c.y, 1e-3);
        EXPECT_NEAR(c.feel->getUnitWidth(), c.w, 1e-3);
        EXPECT_NEAR(c.feel->getUnitHeight(), c.h, 1e-3);
    }
    // c0's title label scales like its panel: each way on its own.
    std::vector<UI_Feel *> todo{box->getChild(0)};
    UI_Feel *label = nullptr;
    while (!todo.empty() && !label)
    {
        UI_Feel *f = todo.back();
        todo.pop_back();
        auto *text = dynamic_cast<UI_Text *>(f->getLook());
        if (text && text->getText() && !std::strcmp(text->getText(), "t"))
            label = f;
        for (int i = 0; i < f->getChildCount(); i++)
            todo.push_back(f->getChild(i));
    }
    ASSERT_NE(label, nullptr);
    float lw = 0, lh = 0;
    label->getLook()->getPreferredSize(nullptr, &lw, &lh);
    // Above its content it spans its container's width.
    UI_Feel *titleBox = label->getParentFeel();
    EXPECT_NEAR(label->getUnitWidth(),
                titleBox->getUnitWidth() - 2 * titleBox->getMargin(), 1e-3);
    EXPECT_NEAR(label->getUnitHeight(), lh * 0.8f, 1e-3);
}

// The kinds' style flags, with one kept departure: the viewer operator's
// window (kind 3) is made without the off-screen flag. The render library
// realises that flag as a window drawn into a shared pixel buffer and never
// mapped, while the viewer operator's Off Screen setting asks to show its
// view in a window of its own: with the flag set, that window would never
// be seen.
TEST_F(GAD_PanelTest, WindowKindsGiveTheirStyleFlags)
{
    struct Case
    {
        int kind, has, framed, sizable, offScreen, child, onTop;
    };
    for (const Case &c : {Case{GAD_PANEL_WINDOW, 1, 1, 1, 0, 0, 0},
                          Case{GAD_PANEL_HOSTED, 0, 1, 1, 0, 0, 0},
                          Case{GAD_PANEL_VIEWER, 1, 0, 0, 0, 0, 1},
                          Case{GAD_PANEL_FULLSCREEN, 1, 0, 0, 0, 0, 1},
                          Case{GAD_PANEL_PLACED, 1, 0, 0, 0, 0, 1},
                          Case{6, 0, 1, 1, 0, 0, 0}})
    {
        SCOPED_TRACE(c.kind);
        RE_WindowInfo info;
        EXPECT_EQ(GADpanelWindowInfo(c.kind, info), c.has);
        EXPECT_EQ(info.visualType, 3);
        EXPECT_EQ(info.framed, c.framed);
        EXPECT_EQ(info.sizable, c.sizable);
        EXPECT_EQ(info.offScreen, c.offScreen);
        EXPECT_EQ(info.child, c.child);
        EXPECT_EQ(info.alwaysOnTop, c.onTop);
        // Flags the kinds leave alone keep the description's defaults.
        EXPECT_EQ(info.alpha, 1);
        EXPECT_EQ(info.reserved1, 1);
        EXPECT_EQ(info.reserved2, 1);
        EXPECT_EQ(info.windowType, 0);
        EXPECT_EQ(info.reserved3, 0);
    }
}

TEST_F(GAD_PanelTest, PanelWindowsHoldTheAreaOnThePanelBackground)
{
    TestPanel *root = make("root", 120, 90);
    for (int kind : {GAD_PANEL_WINDOW, GAD_PANEL_FULLSCREEN})
    {
        SCOPED_TRACE(kind);
        GAD_Panel panel(kind);
        ASSERT_EQ(panel.setPanelOp(root), 1);
        UI_Window *w = panel.getWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(panel.getGadget(), w);
        ASSERT_EQ(w->getChildCount(), 1);
        EXPECT_EQ(w->getChild(0), panel.getArea());
        // A plain window: the kind is not a window type (4 would draw the
        // full-screen panel into the overlay planes).
        EXPECT_EQ(w->getType(), 0);
        EXPECT_EQ(w->getValue(), &panel.getOpenValue());
        EXPECT_TRUE(panel.isOpen());
        ASSERT_NE(w->getLook(), nullptr);
        EXPECT_EQ(w->getLook()->getBackground().getValue(0), 0.0f);
    }
    GAD_Panel hosted(GAD_PANEL_HOSTED);
    hosted.setPanelOp(root);
    EXPECT_EQ(hosted.getWindow(), nullptr);
    EXPECT_EQ(hosted.getGadget(), hosted.getArea());
}

// The panel's gadget takes the root's full path as its help text: the
// area of a panel without a window, rebuilt for another root with that
// one's. A window is no help feel and takes none; its area keeps none.
TEST_F(GAD_PanelTest, ThePanelsGadgetTakesTheRootsPathAsItsHelp)
{
    TestPanel *root = make("root", 120, 90);
    TestPanel *other = make("other", 60, 40);
    UT_String rootPath, otherPath;
    root->getFullPath(rootPath);
    other->getFullPath(otherPath);
    UI_DeviceState state;
    GAD_Panel hosted(GAD_PANEL_HOSTED);
    ASSERT_EQ(hosted.setPanelOp(root), 1);
    EXPECT_STREQ(hosted.getArea()->getHelp(state), rootPath.buffer());
    ASSERT_EQ(hosted.setPanelOp(other), 1);
    EXPECT_STREQ(hosted.getArea()->getHelp(state), otherPath.buffer());
    // The area has no look: the pointer passes through it.
    EXPECT_EQ(hosted.getArea()->getLook(), nullptr);

    GAD_Panel windowed(GAD_PANEL_WINDOW);
    ASSERT_EQ(windowed.setPanelOp(root), 1);
    EXPECT_EQ(dynamic_cast<UI_HelpFeel *>(windowed.getGadget()), nullptr);
    EXPECT_EQ(windowed.getArea()->getHelp(state), nullptr);
}

TEST_F(GAD_PanelTest, BackgroundIsTheHostPagesColourFromTheFirstCall)
{
    unsigned char block[776] = {};
    std::strcpy(reinterpret_cast<char *>(block) + 8, "#336699");
    REsetPluginBlock(block);
    float rgb[3] = {-1, -1, -1};
    GAD_Panel::getBackgroundColor(rgb);
    REsetPluginBlock(nullptr);
    EXPECT_NEAR(rgb[0], 0x33 / 255.0f, 1e-5);
    EXPECT_NEAR(rgb[1], 0x66 / 255.0f, 1e-5);
    EXPECT_NEAR(rgb[2], 0x99 / 255.0f, 1e-5);
    // Kept once taken, also when the page goes.
    float again[3] = {-1, -1, -1};
    GAD_Panel::getBackgroundColor(again);
    EXPECT_EQ(again[2], rgb[2]);
}

namespace {

int theRectAsks = 0;

int testViewerRect(float *x, float *y, float *w, float *h)
{
    theRectAsks++;
    *x = 10;
    *y = 20;
    *w = 100;
    *h = 50;
    return 1;
}

int theCommandInstalls = 0;
void testInstallCommands() { theCommandInstalls++; }

// Counts what the panel asks of the segment state.
class TestSegments : public GAD_SegmentState
{
public:
    int isPlaying() override { return playing; }
    int isRecording() override { return recording; }
    void applyTo(OP_Node *node, float t) override
    {
        applied.push_back(node);
        lastTime = t;
        if (onApply)
            onApply();
    }
    void record(OP_Node *node, float t) override
    {
        recorded.push_back(node);
        lastTime = t;
    }
    int playing = 0, recording = 0;
    float lastTime = -1;
    std::vector<OP_Node *> applied, recorded;
    std::function<void()> onApply; // run after each application
};

} // namespace

TEST_F(GAD_PanelTest, PlacedPanelsGoWhereThePlacementSays)
{
    TestPanel *root = make("root", 120, 90);
    {
        // Without a placement the window stays at the panel's corner.
        GAD_Panel panel(GAD_PANEL_PLACED);
        panel.setPanelOp(root);
        EXPECT_EQ(panel.getWindow()->getUnitX(), 5.0f);
        EXPECT_EQ(panel.getWindow()->getUnitY(), 4.0f);
    }
    GADgetLaterParts().viewerRect = testViewerRect;
    theRectAsks = 0;
    GAD_Panel panel(GAD_PANEL_PLACED);
    panel.setPanelOp(root);
    EXPECT_EQ(theRectAsks, 1);
    UI_Window *w = panel.getWindow();
    EXPECT_EQ(w->getUnitX(), 10.0f);
    EXPECT_EQ(w->getUnitY(), 20.0f);
    EXPECT_EQ(w->getUnitWidth(), 100.0f);
    EXPECT_EQ(w->getUnitHeight(), 50.0f);
    // The panel's own window kind asks nothing.
    GAD_Panel own(GAD_PANEL_WINDOW);
    own.setPanelOp(root);
    EXPECT_EQ(theRectAsks, 1);
}

TEST_F(GAD_PanelTest, TheFirstPanelListInstallsTheCommands)
{
    theCommandInstalls = 0;
    GADresetPanelList();
    GADgetLaterParts().installCommands = testInstallCommands;
    GAD_PanelList::getInstance();
    GAD_PanelList::getInstance();
    EXPECT_EQ(theCommandInstalls, 1);
}

TEST_F(GAD_PanelTest, TimeChangesPlayAndRecordSegmentsOfRecordingPanels)
{
    // Record mode 0 off, 1 on, 2 when the operator records by default
    // (panel operators do).
    TestPanel *root = make("root", 200, 100);
    TestPanel *off = make("off", 50, 50);
    TestPanel *on = make("on", 50, 50);
    root->setInput(0, off);
    root->setInput(1, on);
    root->setInt("recordmode", 2, 0, 0);
    off->setInt("recordmode", 0, 0, 0);
    on->setInt("recordmode", 1, 0, 0);
    TestSegments segments;
    GADgetLaterParts().segments = &segments;
    auto panel = open(root);
    UI_Value time(0.5f);
    UI_Event event;
    event.value = &time;

    struct Case
    {
        int playing, recording;
        size_t applied, recorded;
    };
    for (const Case &c :
         {Case{0, 0, 0, 0}, Case{1, 0, 2, 0}, Case{0, 1, 0, 2},
          Case{1, 1, 2, 2}})
    {
        SCOPED_TRACE(std::to_string(c.playing) + std::to_string(c.recording));
        segments.playing = c.playing;
        segments.recording = c.recording;
        segments.applied.clear();
        segments.recorded.clear();
        for (OP_Node *n : {static_cast<OP_Node *>(root),
                           static_cast<OP_Node *>(off),
                           static_cast<OP_Node *>(on)})
            panel->handlerTimeChanged(&event, panel->findHandler(n, 0));
        EXPECT_EQ(segments.applied.size(), c.applied);
        EXPECT_EQ(segments.recorded.size(), c.recorded);
        for (auto *list : {&segments.applied, &segments.recorded})
            for (OP_Node *n : *list)
                EXPECT_NE(n, off);
    }
    EXPECT_EQ(segments.lastTime, 0.5f);
    // The record mode is read at every step (only the parameter is looked
    // up once): turned on, the panel records from the next step.
    off->setInt("recordmode", 1, 0, 0);
    segments.playing = 1;
    segments.recording = 0;
    segments.applied.clear();
    panel->handlerTimeChanged(&event, panel->findHandler(off, 0));
    EXPECT_EQ(segments.applied, std::vector<OP_Node *>({off}));
}

TEST_F(GAD_PanelTest, ATimeStepEndsForANodeItsSegmentsDeleted)
{
    // The values the segments apply set off the node's script, which
    // deletes the node: the step records nothing of it and its gadgets
    // read nothing of it. An evaluation holds the deleted node in memory,
    // so what is asked of it is counted.
    TestPanel *root = make("root", 200, 100);
    TestPanel *doomed = make("doomed", 50, 50);
    root->setInput(0, doomed);
    doomed->setInt("recordmode", 1, 0, 0);
    doomed->follows = 1;
    TestSegments segments;
    GADgetLaterParts().segments = &segments;
    auto panel = open(root);
    pump();
    const int items = panel->getItemCount();
    UI_Value time(0.5f);
    UI_Event event;
    event.value = &time;
    segments.playing = segments.recording = 1;
    segments.onApply = [this] { net->destroyNode(net->findChild("doomed")); };
    {
        UT_InUseScope evaluating;
        const int reads = doomed->reads;
        panel->handlerTimeChanged(&event, panel->findHandler(doomed, 0));
        EXPECT_EQ(net->findChild("doomed"), nullptr);
        EXPECT_EQ(segments.applied.size(), 1u);
        EXPECT_TRUE(segments.recorded.empty());
        EXPECT_EQ(doomed->reads, reads);
    }
    // The panel is built again without it.
    pump();
    EXPECT_LT(panel->getItemCount(), items);
    for (int i = 0; i < panel->getItemCount(); i++)
        EXPECT_NE(panel->getItem(i)->getNode(), doomed);
    GADgetLaterParts().segments = nullptr;
}

// A time step while the segments neither play nor record reaches the
// nodes whose values depend on time (their records must be brought up to
// date) and those that follow time (their gadgets read their values), as
// their last updates found them; a node that comes to depend on time is
// reached from its next update on. While the segments play every panel
// operator takes part.
TEST_F(GAD_PanelTest, TimeStepsReachTheNodesThatDependOnOrFollowTime)
{
    TestPanel *root = make("root", 200, 100);
    TestPanel *timed = make("timed", 50, 50);
    TestPanel *plain = make("plain", 50, 50);
    TestPanel *follower = make("follower", 50, 50);
    follower->follows = 1;
    for (TestPanel *p : {timed, plain, follower})
    {
        p->type = GAD_TYPE_SLIDER;
        p->values = {1.0f};
    }
    root->setInput(0, timed);
    root->setInput(1, plain);
    root->setInput(2, follower);
    // A panel whose channels follow an input that moves with time moves
    // with it.
    OP_Node *wave = net->createNode("wave", "wave1");
    ASSERT_NE(wave, nullptr);
    for (TestPanel *p : {timed, plain})
        p->getGadgetList()->append(p->getGadgetList()->newDesc());
    timed->setInput(0, wave);
    TestSegments segments;
    GADgetLaterParts().segments = &segments;
    auto panel = open(root);
    pump();
    UI_Value time(0.5f);
    UI_Event event;
    event.value = &time;
    event.data = 1;
    auto step = [&] {
        for (TestPanel *p : {timed, plain, follower})
            p->reads = 0;
        panel->timeChanged(&event);
    };
    auto dirty = [&](OP_Node *n) { return panel->findHandler(n, 0)->dirty; };
    ASSERT_EQ(dirty(timed), 0);
    step();
    EXPECT_EQ(dirty(timed), 1);
    EXPECT_EQ(dirty(plain), 0);
    EXPECT_EQ(dirty(follower), 0);
    pump();
    EXPECT_GT(follower->reads, 0);
    EXPECT_EQ(plain->reads, 0);
    EXPECT_TRUE(segments.applied.empty());

    // The plain node comes to depend on time: its next update finds it.
    plain->setInput(0, wave);
    time.setValue(1.0f);
    pump();
    ASSERT_EQ(dirty(plain), 0);
    step();
    EXPECT_EQ(dirty(plain), 1);

    // Playing segments: every panel operator, timed or not.
    segments.playing = 1;
    pump();
    step();
    std::vector<OP_Node *> applied = segments.applied;
    std::sort(applied.begin(), applied.end());
    std::vector<OP_Node *> all = {root, timed, plain, follower};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(applied, all);
    GADgetLaterParts().segments = nullptr;
}

} // namespace

TEST_F(GAD_PanelTest, ThePanelsWindowOpensAndClosesWithItsOpenValue)
{
    TestPanel *root = make("root", 120, 90);
    GAD_Panel panel(GAD_PANEL_WINDOW);
    ASSERT_EQ(panel.setPanelOp(root), 1);
    UI_Window *w = panel.getWindow();
    ASSERT_NE(w, nullptr);
    // Opening the panel opens its window; no caller opens it by hand.
    pump();
    EXPECT_TRUE(panel.isOpen());
    EXPECT_TRUE(w->isOpen());
    for (int open : {0, 1, 0})
    {
        SCOPED_TRACE(open);
        panel.setOpen(open, -1, -1);
        pump();
        EXPECT_EQ(panel.isOpen(), open);
        EXPECT_EQ(w->isOpen(), open);
    }
}

namespace {

// A window opened at a screen point given from the top of the screen stands
// there in the toolkit's bottom-up units, and the opening variable holds the
// point as converted.
TEST_F(GAD_PanelTest, OpeningAtAPointCountsFromTheTopOfTheScreen)
{
    TestPanel *root = make("root", 120, 90);
    GAD_Panel panel(GAD_PANEL_WINDOW);
    ASSERT_EQ(panel.setPanelOp(root), 1);
    UI_Window *w = panel.getWindow();
    ASSERT_NE(w, nullptr);
    const int h = w->getHeight();
    ASSERT_GT(h, 0);
    // 3 pixels a unit on a screen 1024 pixels high.
    panel.setOpen(1, 30, 60);
    const int y = 1024 - 60 - h;
    EXPECT_NEAR(w->getUnitX(), 10.0f, 1e-5);
    EXPECT_NEAR(w->getUnitY(), float(y) / 3.0f, 1e-5);
    const char *v = CMDgetManager()->getVariableValue("KELVO_CONTROLPANEL");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v), "/ch/panel/root 30 " + std::to_string(y));
    panel.setOpen(0, -1, -1);
}

} // namespace
