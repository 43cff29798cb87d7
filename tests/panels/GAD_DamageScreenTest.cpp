// A control panel of sliders, buttons, knobs and menus in a window on the
// project's Xvfb: when one channel takes a new value, the window draws only
// the changed gadget's rectangle (its damage) at the end of the queue's
// pass, and the whole window then holds exactly the pixels a full redraw
// of the same state draws; a rebuild that changes the layout draws only
// what moved, came or went, and shows what a fresh panel shows; a help
// popup or an open menu drawn over the panel leaves no trace once it goes,
// on the screen or in the back buffer later copies to the screen come from.
#include "tests/panels/PanelScreenFixture.h"

#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_ComponentItems.h"
#include "panels/GAD_Item.h"
#include "panels/GAD_Panel.h"
#include "render/RE_OGLRender.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Window.h"

#include <functional>
#include <string>
#include <vector>

using namespace paneltest;

namespace {

class GAD_DamageScreenTest : public PanelScreenFixture
{
protected:
    // The window's pixels as they are now (no redraw first).
    std::vector<unsigned char> pixels(UI_Window *w)
    {
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        EXPECT_TRUE(SYSgrabWindowImage(d, w->getNativeWindow(), w->getWidth(),
                                       w->getHeight(), rgb));
        return rgb;
    }
    // The window's back buffer, in the rows and bytes of pixels(): what a
    // copy of any part of it to the front would show.
    std::vector<unsigned char> backPixels(UI_Window *w)
    {
        const int W = w->getWidth(), H = w->getHeight();
        std::vector<unsigned char> rgba(size_t(W) * size_t(H) * 4), rgb;
        int ox = 0, oy = 0;
        if (!w->beginDrawing(render.get(), &ox, &oy))
            return rgb;
        EXPECT_TRUE(render->readDrawnPixels(0, 0, short(W), short(H), rgba.data()));
        w->endDrawing(render.get());
        rgb.resize(size_t(W) * size_t(H) * 3);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                for (int c = 0; c < 3; c++)
                    rgb[(size_t(y) * size_t(W) + size_t(x)) * 3 + size_t(c)] =
                        rgba[(size_t(H - 1 - y) * size_t(W) + size_t(x)) * 4 + size_t(c)];
        return rgb;
    }
    // Two rows of four one-channel operators under a column container
    // (slider, button, knob and menu in each row), in ops; the root.
    OP_Node *twoRows(std::vector<CHOP_Panel *> &ops)
    {
        OP_Node *root = net->createNode("container", "root");
        if (!root)
            return nullptr;
        root->setFloat("size", 600, 0, 0);
        root->setFloat("size", 240, 1, 0);
        root->setInt("gadperrow", 1, 0, 0);
        const char *types[] = {"slider", "button", "knob", "menu"};
        for (int r = 0; r < 2; r++) {
            OP_Node *row =
                net->createNode("container", ("row" + std::to_string(r)).c_str());
            if (!row)
                return nullptr;
            row->setFloat("size", 600, 0, 0);
            row->setFloat("size", 120, 1, 0);
            row->setInt("gadperrow", 4, 0, 0);
            row->setInt("absoffset", 0, 0, 0);
            for (int i = 0; i < 4; i++) {
                const std::string name = std::string(types[i]) + std::to_string(r);
                auto *p = CHOP_Panel::cast(net->createNode(types[i], name.c_str()));
                if (!p)
                    return nullptr;
                p->setFloat("size", 150, 0, 0);
                p->setFloat("size", 120, 1, 0);
                p->setInt("absoffset", 0, 0, 0);
                auto desc = p->getGadgetList()->newDesc();
                desc->name = name + "_v";
                desc->label = name;
                desc->range.min = 0;
                desc->range.max = 10;
                p->getGadgetList()->append(std::move(desc));
                if (i == 3)
                    p->setString(UT_String("one two three four"), "menuitems", 0, 0);
                row->setInput(i, p);
                ops.push_back(p);
            }
            root->setInput(r, row);
        }
        return root;
    }
    // The two rows' panel in its window, drawn and settled; null when any
    // step failed (the test has then failed too).
    GAD_Panel *openTwoRows(std::vector<CHOP_Panel *> &ops)
    {
        OP_Node *root = twoRows(ops);
        EXPECT_NE(root, nullptr);
        GAD_Panel *panel = root ? openWindow(root, 20) : nullptr;
        EXPECT_NE(panel, nullptr);
        if (!panel)
            return nullptr;
        run(600);
        EXPECT_NE(panel->getWindow()->getNativeWindow(), 0u);
        return panel->getWindow()->getNativeWindow() ? panel : nullptr;
    }
    // The first feel of class T at or under f.
    template <typename T> static T *findFeel(UI_Feel *f)
    {
        if (T *t = dynamic_cast<T *>(f))
            return t;
        for (int i = 0; f && i < f->getChildCount(); i++)
            if (T *t = findFeel<T>(f->getChild(i)))
                return t;
        return nullptr;
    }
    // Pixels that differ between two grabs of one window.
    static long differing(const std::vector<unsigned char> &a,
                          const std::vector<unsigned char> &b)
    {
        if (a.size() != b.size())
            return -1;
        long n = 0;
        for (size_t i = 0; i < a.size(); i += 3)
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        return n;
    }
};

} // namespace

TEST_F(GAD_DamageScreenTest, OneChangedValueDrawsWhatAFullRedrawDraws)
{
    std::vector<CHOP_Panel *> ops;
    GAD_Panel *panel = openTwoRows(ops);
    ASSERT_NE(panel, nullptr);
    UI_Window *w = panel->getWindow();

    // Operator, new value: each kind of gadget in each row.
    const struct {
        int op;
        float value;
    } cases[] = {{0, 7.5f}, {1, 1.0f}, {2, 3.0f}, {3, 2.0f},
                 {4, 1.25f}, {5, 1.0f}, {6, 9.0f}, {7, 3.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(ops[size_t(c.op)]->getName());
        const std::vector<unsigned char> before = pixels(w);
        ops[size_t(c.op)]->setChannelValue(0, c.value, CHOP_SET_QUIET);
        run(100);
        EXPECT_EQ(w->getDamageCount(), 0);
        const std::vector<unsigned char> damaged = pixels(w);
        w->redrawNow();
        const std::vector<unsigned char> full = pixels(w);
        // The change shows, and only as a full redraw draws it.
        EXPECT_GT(differing(before, damaged), 0);
        EXPECT_EQ(differing(damaged, full), 0);
    }
}

// The panel rebuilt with its layout changed (a gadget taken out and put
// back, a gadget made narrower so the ones after it move, a whole row
// taken out so the other rows take its room): the window shows exactly
// what a panel freshly opened on the new layout shows, the gap a removed
// gadget left included, and only the rectangles of what changed were
// drawn.
TEST_F(GAD_DamageScreenTest, ChangedLayoutDrawsOnlyWhatChanged)
{
    std::vector<CHOP_Panel *> ops;
    GAD_Panel *panel = openTwoRows(ops);
    ASSERT_NE(panel, nullptr);
    OP_Node *root = panel->getRootOp();
    OP_Node *row0 = root->getInput(0), *row1 = root->getInput(1);
    ASSERT_TRUE(row0 && row1);
    // The rectangle (x, top row, width, height) of node's gadget in w.
    auto gadgetRect = [](UI_Feel *f, OP_Node *node, int H, auto &self) -> std::vector<int> {
        if (auto *p = dynamic_cast<GAD_PanelFeel *>(f))
            if (p->node == node)
                return rectInWindow(p, H);
        for (int i = 0; f && i < f->getChildCount(); i++) {
            std::vector<int> r = self(f->getChild(i), node, H, self);
            if (!r.empty())
                return r;
        }
        return {};
    };
    const struct {
        const char *what;
        std::function<void()> change;
        OP_Node *within; // every damaged rectangle lies in this row; null: any
        double most;     // the largest share of the window drawn
    } cases[] = {
        {"menu of the top row taken out", [&] { row0->setInput(3, nullptr); }, row0, 0.15},
        {"menu put back", [&] { row0->setInput(3, ops[3]); }, row0, 0.15},
        {"bottom slider narrower", [&] { ops[4]->setFloat("size", 90, 0, 0); }, row1, 0.55},
        // A value that changes with the build is drawn as well.
        {"top menu out, top knob turned",
         [&] {
             row0->setInput(3, nullptr);
             ops[2]->setChannelValue(0, 8.0f, CHOP_SET_QUIET);
         },
         row0, 0.3},
        // All of it drawn once, not in passes and then whole.
        {"bottom row taken out", [&] { root->setInput(1, nullptr); }, nullptr, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UI_Window *w = panel->getWindow();
        const int W = w->getWidth(), H = w->getHeight();
        const std::vector<int> row = c.within ? gadgetRect(w, c.within, H, gadgetRect)
                                              : std::vector<int>{0, 0, W, H};
        ASSERT_EQ(row.size(), 4u);
        const std::vector<unsigned char> before = pixels(w);
        const long long drawn = w->getDrawnPixels();
        c.change();
        panel->setPanelOp(root);
        run(150);
        const std::vector<unsigned char> shown = pixels(w);
        const std::vector<unsigned char> back = backPixels(w);
        EXPECT_GT(differing(before, shown), 0);
        const double share = double(w->getDrawnPixels() - drawn) / (double(W) * H);
        EXPECT_GT(share, 0.0);
        EXPECT_LE(share, c.most);
        if (c.within)
            for (const UI_Window::DamageRect &r : w->getLastDamageDrawn()) {
                // Damage runs upward from the bottom row; the row's
                // rectangle downward from the top.
                EXPECT_GE(r.x1, row[0]);
                EXPECT_LE(r.x2, row[0] + row[2] - 1);
                EXPECT_GE(H - 1 - r.y2, row[1]);
                EXPECT_LE(H - 1 - r.y1, row[1] + row[3] - 1);
            }
        // The same layout opened afresh in a window of its own.
        GAD_PanelList::getInstance()->closeAll();
        panel = openWindow(root, 20);
        ASSERT_NE(panel, nullptr);
        run(600);
        w = panel->getWindow();
        ASSERT_EQ(w->getWidth(), W);
        ASSERT_EQ(w->getHeight(), H);
        const std::vector<unsigned char> fresh = pixels(w);
        EXPECT_EQ(differing(shown, fresh), 0);
        EXPECT_EQ(differing(back, fresh), 0);
    }
    GAD_PanelList::getInstance()->closeAll();
}

// What lies over the panel for a while: the help of a slider in the top row
// (shown as its timer shows it, reaching down over the row below) and the
// menu of a menu gadget, opened by a press and closed by choosing an entry.
// Once each goes, the screen holds what a full redraw draws and so does the
// back buffer, even after a changed value redraws the gadgets it covered.
TEST_F(GAD_DamageScreenTest, HelpAndMenusOverThePanelLeaveNoTrace)
{
    std::vector<CHOP_Panel *> ops;
    GAD_Panel *panel = openTwoRows(ops);
    ASSERT_NE(panel, nullptr);
    UI_Window *w = panel->getWindow();
    const int H = w->getHeight();
    int ox = 0, oy = 0;
    SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &ox, &oy);
    // The screen and the back buffer against a full redraw of the window.
    auto expectNoTrace = [&](const char *what) {
        SCOPED_TRACE(what);
        const std::vector<unsigned char> shown = pixels(w);
        const std::vector<unsigned char> back = backPixels(w);
        w->redrawNow();
        const std::vector<unsigned char> full = pixels(w);
        EXPECT_EQ(differing(shown, full), 0);
        EXPECT_EQ(differing(back, full), 0);
    };

    // The top-left slider's help, the pointer near its bottom edge.
    auto *slider = dynamic_cast<GAD_SliderItem *>(panel->getItem(0));
    for (int i = 0; i < panel->getItemCount() && !slider; i++)
        slider = dynamic_cast<GAD_SliderItem *>(panel->getItem(i));
    ASSERT_NE(slider, nullptr);
    UI_HelpFeel *help = findFeel<UI_HelpFeel>(slider->getChild(0)->getFeel());
    ASSERT_NE(help, nullptr);
    std::vector<int> s = rectInWindow(help, H);
    ASSERT_LT(s[1] + s[3], H / 2 + 10) << "the slider is not in the top row";
    const std::vector<unsigned char> before = pixels(w);
    SYSfakeMotion(d, ox + s[0] + s[2] / 2, oy + s[1] + s[3] - 5);
    run(100);
    // Shown as its timer shows it, by the feel the pointer entered.
    help = dynamic_cast<UI_HelpFeel *>(w->getEnteredFeel());
    ASSERT_NE(help, nullptr);
    help->showHelp();
    run(50);
    ASSERT_TRUE(help->isHelpShown());
    UI_Feel *popup = UI_HelpFeel::getPopupFeel();
    ASSERT_NE(popup, nullptr);
    std::vector<int> p = rectInWindow(popup, H);
    EXPECT_GT(p[1] + p[3], s[1] + s[3]) << "the help stays inside its gadget";
    EXPECT_GT(differing(before, pixels(w)), 100);
    // Onto the far corner of the panel: the popup goes.
    SYSfakeMotion(d, ox + w->getWidth() - 5, oy + H - 5);
    run(200);
    ASSERT_FALSE(help->isHelpShown());
    expectNoTrace("help hidden");
    // Gadgets it covered redrawn alone from the back buffer.
    for (CHOP_Panel *op : ops)
        op->setChannelValue(0, 1.0f, CHOP_SET_QUIET);
    run(100);
    expectNoTrace("help hidden, values changed");

    // A menu in the top row: pressed open, an entry chosen.
    UI_MenuButton *menu = nullptr;
    for (int i = 0; i < panel->getItemCount() && !menu; i++)
        if (dynamic_cast<GAD_MenuItem *>(panel->getItem(i)))
            menu = findFeel<UI_MenuButton>(panel->getItem(i)->getChild(0)->getFeel());
    ASSERT_NE(menu, nullptr);
    std::vector<int> m = rectInWindow(menu, H);
    SYSfakeMotion(d, ox + m[0] + m[2] / 2, oy + m[1] + m[3] / 2);
    run(80);
    SYSfakeButton(d, 1, 1);
    run(150);
    ASSERT_NE(menu->getOpenMenu(), nullptr);
    std::vector<int> open = rectInWindow(menu->getOpenMenu(), H);
    EXPECT_TRUE(open[1] < m[1] || open[1] + open[3] > m[1] + m[3])
        << "the menu lies within its button";
    // Released on the last entry, away from the button.
    const int ex = ox + open[0] + open[2] / 2, ey = oy + open[1] + open[3] - 4;
    SYSfakeMotion(d, ex, ey);
    run(80);
    SYSfakeButton(d, 1, 0);
    run(150);
    if (menu->getOpenMenu())
        click(ex, ey);
    ASSERT_EQ(menu->getOpenMenu(), nullptr);
    expectNoTrace("menu closed");
    for (CHOP_Panel *op : ops)
        op->setChannelValue(0, 2.0f, CHOP_SET_QUIET);
    run(100);
    expectNoTrace("menu closed, values changed");
    GAD_PanelList::getInstance()->closeAll();
}
