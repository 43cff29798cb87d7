// The raised bevel of every panel on the project's Xvfb: a container
// holding slider and button panels whose gadgets fill their rectangles up
// to the panels' edges. Every bevelled panel shows its whole frame, light
// left and top, dark right and bottom (grey 0.9 and 0.1), after the panel
// is drawn whole and again after one gadget touching an edge is drawn
// alone.
#include "tests/panels/PanelScreenFixture.h"

#include "ui/UI_Look.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

using namespace paneltest;

namespace {

class GAD_PanelBorderScreenTest : public PanelScreenFixture
{
protected:
    // A panel operator of type with one channel per name, all over 0 .. 1.
    OP_Node *component(const char *type, const char *name,
                       std::vector<const char *> channels, float w, float h,
                       int perRow)
    {
        auto *p = CHOP_Panel::cast(net->createNode(type, name));
        EXPECT_NE(p, nullptr) << type;
        if (!p)
            return nullptr;
        for (const char *c : channels)
        {
            auto desc = p->getGadgetList()->newDesc();
            desc->name = c;
            desc->label = c;
            desc->range.min = 0;
            desc->range.max = 1;
            p->getGadgetList()->append(std::move(desc));
        }
        p->setFloat("size", w, 0, 0);
        p->setFloat("size", h, 1, 0);
        p->setInt("gadperrow", perRow, 0, 0);
        p->setInt("absoffset", 0, 0, 0); // laid out in the row
        return p;
    }
    static bool isBevelledPanel(UI_Feel *f)
    {
        const UI_Look *l = f->getLook();
        return !std::strcmp(f->className(), "GAD_PanelFeel") && l &&
               !std::strcmp(l->className(), "UI_Rectangle") &&
               l->getBorderStyle() == UI_BORDER_BEVEL &&
               (l->getOptions() & UI_LOOK_BORDERS);
    }
    static void collect(UI_Feel *f, bool (*pick)(UI_Feel *),
                        std::vector<UI_Feel *> &out)
    {
        if (pick(f))
            out.push_back(f);
        for (int i = 0; i < f->getChildCount(); i++)
            collect(f->getChild(i), pick, out);
    }
    // The pixels of one edge of r (x, top row, width, height) that are not
    // the grey level expected; the corners, where the strip turns, are
    // left out. An empty text when the edge is whole.
    static std::string wrongPixels(const std::vector<unsigned char> &rgb,
                                   int W, const std::vector<int> &r,
                                   const char *edge, int level)
    {
        const bool column = !std::strcmp(edge, "left") ||
                            !std::strcmp(edge, "right");
        const int fixed = !std::strcmp(edge, "left")    ? r[0]
                          : !std::strcmp(edge, "right") ? r[0] + r[2] - 1
                          : !std::strcmp(edge, "top")   ? r[1]
                                                        : r[1] + r[3] - 1;
        const int from = column ? r[1] + 1 : r[0] + 1;
        const int to = column ? r[1] + r[3] - 2 : r[0] + r[2] - 2;
        int wrong = 0, first = -1;
        for (int i = from; i <= to; i++)
        {
            const int px = column ? fixed : i, py = column ? i : fixed;
            const unsigned char *p = &rgb[(size_t(py) * W + px) * 3];
            if (std::abs(p[0] - level) > 2 || std::abs(p[1] - level) > 2 ||
                std::abs(p[2] - level) > 2)
            {
                if (!wrong++)
                    first = i;
            }
        }
        if (!wrong)
            return std::string();
        std::ostringstream s;
        s << edge << " edge: " << wrong << " of " << to - from + 1
          << " pixels not grey " << level << ", the first at "
          << (column ? "row " : "column ") << first << "; ";
        return s.str();
    }
    // Every bevelled panel of the window shows its whole frame.
    void expectWholeBevels(UI_Window *w, const char *when)
    {
        SCOPED_TRACE(when);
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(onScreen(w, rgb));
        const int W = w->getWidth(), H = w->getHeight();
        ASSERT_EQ(rgb.size(), size_t(W) * H * 3);
        std::vector<UI_Feel *> panels;
        collect(w, isBevelledPanel, panels);
        ASSERT_GE(panels.size(), 3u);
        // Grey 0.9 and 0.1 on eight bits, as the bevel draws them.
        const int light = 230, dark = 26;
        for (UI_Feel *f : panels)
        {
            std::vector<int> r = rectInWindow(f, H);
            if (r[2] < 3 || r[3] < 3)
                continue;
            ASSERT_TRUE(r[0] >= 0 && r[1] >= 0 && r[0] + r[2] <= W &&
                        r[1] + r[3] <= H)
                << "panel outside its window";
            std::string bad = wrongPixels(rgb, W, r, "left", light) +
                              wrongPixels(rgb, W, r, "top", light) +
                              wrongPixels(rgb, W, r, "right", dark) +
                              wrongPixels(rgb, W, r, "bottom", dark);
            EXPECT_EQ(bad, "") << "panel at " << r[0] << " " << r[1] << " "
                               << r[2] << " x " << r[3];
        }
    }
};

} // namespace

TEST_F(GAD_PanelBorderScreenTest, GadgetsReachingAPanelsEdgeLeaveItsBevelWhole)
{
    OP_Node *root = net->createNode("container", "root");
    ASSERT_NE(root, nullptr);
    root->setFloat("size", 700, 0, 0);
    root->setFloat("size", 220, 1, 0);
    root->setInt("gadperrow", 10, 0, 0);
    // Rows of sliders whose value fields start at the panel's left edge
    // and whose rows meet its bottom; upright sliders filling their panel
    // to the bottom; buttons whose line borders lie on their panel's
    // edges.
    OP_Node *across = component("slider", "across", {"s1", "s2", "s3"}, 300,
                                120, 1);
    OP_Node *upright = component("slider", "upright", {"u1", "u2", "u3"},
                                 240, 200, 10);
    OP_Node *buttons = component("button", "buttons", {"b1", "b2"}, 140, 80,
                                 10);
    ASSERT_TRUE(across && upright && buttons);
    upright->setInt("dir", 1, 0, 0); // vertical
    GAD_Panel *panel = openWired(root, {across, upright, buttons});
    ASSERT_NE(panel, nullptr);
    UI_Window *w = panel->getWindow();
    ASSERT_NE(w->getNativeWindow(), 0u);
    ASSERT_FALSE(grab(w, "panel_bevels.png").empty());
    expectWholeBevels(w, "the window drawn whole");

    // Each gadget drawn alone, as it is when its value changes while the
    // pointer holds it or when its help shows.
    std::vector<UI_Feel *> gadgets;
    collect(w,
            [](UI_Feel *f) {
                return !std::strcmp(f->className(), "SI_Slider") ||
                       !std::strcmp(f->className(), "SI_Button");
            },
            gadgets);
    ASSERT_GE(gadgets.size(), 8u);
    for (UI_Feel *g : gadgets)
        g->redrawNow();
    expectWholeBevels(w, "every gadget drawn alone");
    GAD_PanelList::getInstance()->closeAll();
}
