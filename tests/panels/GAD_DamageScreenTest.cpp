// A control panel of sliders, buttons, knobs and menus in a window on the
// project's Xvfb: when one channel takes a new value, the window draws only
// the changed gadget's rectangle (its damage) at the end of the queue's
// pass, and the whole window then holds exactly the pixels a full redraw
// of the same state draws.
#include "tests/panels/PanelScreenFixture.h"

#include "panels/chop/CHOP_Panel.h"
#include "render/RE_OGLRender.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_Window.h"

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
    // A column of two rows of four one-channel operators: slider, button,
    // knob and menu in each row.
    OP_Node *root = net->createNode("container", "root");
    ASSERT_NE(root, nullptr);
    root->setFloat("size", 600, 0, 0);
    root->setFloat("size", 240, 1, 0);
    root->setInt("gadperrow", 1, 0, 0);
    const char *types[] = {"slider", "button", "knob", "menu"};
    std::vector<CHOP_Panel *> ops;
    for (int r = 0; r < 2; r++) {
        OP_Node *row = net->createNode("container", ("row" + std::to_string(r)).c_str());
        ASSERT_NE(row, nullptr);
        row->setFloat("size", 600, 0, 0);
        row->setFloat("size", 120, 1, 0);
        row->setInt("gadperrow", 4, 0, 0);
        row->setInt("absoffset", 0, 0, 0);
        for (int i = 0; i < 4; i++) {
            const std::string name = std::string(types[i]) + std::to_string(r);
            auto *p = CHOP_Panel::cast(net->createNode(types[i], name.c_str()));
            ASSERT_NE(p, nullptr) << types[i];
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
    GAD_Panel *panel = openWindow(root, 20);
    ASSERT_NE(panel, nullptr);
    run(600);
    UI_Window *w = panel->getWindow();
    ASSERT_NE(w->getNativeWindow(), 0u);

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
