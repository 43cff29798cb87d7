// A control panel holding a button, a slider, a knob, a menu and a beat
// display in a window on the project's Xvfb: an XTest click on the toggle
// button turns its channel on and a second click off, a drag of the
// slider's thumb moves its channel, and the screen matches
// tests/panels/panel_screen_model.py, a model of the LED bars' lit and
// unlit LEDs written from their drawing rules.
#include "tests/panels/PanelScreenFixture.h"

#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_BeatItem.h"
#include "panels/GAD_ChannelDesc.h"
#include "panels/GAD_ComponentItems.h"
#include "si/SI_Slider.h"
#include "ui/UI_Look.h"
#include "ui/UI_Slider.h"
#include "util/UT_Budget.h"
#include "render/RE_Window.h"
#include "ui/NT_Window.h"
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <sstream>

using namespace paneltest;

namespace {

class GAD_PanelScreenTest : public PanelScreenFixture
{
protected:
    // A panel operator of type with one channel name over lo .. hi.
    CHOP_Panel *component(const char *type, const char *name, float lo,
                          float hi, float w, float h)
    {
        auto *p = CHOP_Panel::cast(net->createNode(type, name));
        EXPECT_NE(p, nullptr) << type;
        if (!p)
            return nullptr;
        if (lo < hi)
        {
            auto desc = p->getGadgetList()->newDesc();
            desc->name = name;
            desc->label = name;
            desc->range.min = lo;
            desc->range.max = hi;
            p->getGadgetList()->append(std::move(desc));
        }
        p->setFloat("size", w, 0, 0);
        p->setFloat("size", h, 1, 0);
        p->setInt("absoffset", 0, 0, 0); // laid out in the row
        return p;
    }
    // The feels under f whose look answers name, depth first in order.
    static void feelsWithLook(UI_Feel *f, const char *name,
                              std::vector<UI_Feel *> &out)
    {
        if (!f)
            return;
        if (f->getLook() && !std::strcmp(f->getLook()->className(), name))
            out.push_back(f);
        for (int i = 0; i < f->getChildCount(); i++)
            feelsWithLook(f->getChild(i), name, out);
    }
};

} // namespace

TEST_F(GAD_PanelScreenTest, ClicksAndDragsSetChannelsAndTheLooksMatchTheModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    OP_Node *root = net->createNode("container", "root");
    ASSERT_NE(root, nullptr);
    root->setFloat("size", 760, 0, 0);
    root->setFloat("size", 220, 1, 0);
    root->setInt("gadperrow", 5, 0, 0);
    CHOP_Panel *button = component("button", "b", 0, 1, 100, 60);
    CHOP_Panel *slider = component("slider", "s", 0, 10, 220, 60);
    CHOP_Panel *knob = component("knob", "k", -1, 1, 100, 120);
    CHOP_Panel *menu = component("menu", "m", 0, 2, 120, 40);
    CHOP_Panel *beat = component("beat", "beat", 0, 0, 200, 200);
    ASSERT_TRUE(button && slider && knob && menu && beat);
    button->getGadgetList()->getDesc(0)->buttonType = 1; // a toggle
    menu->setString(UT_String("one two three"), "menuitems", 0, 0);
    GAD_Panel *panel = openWired(root, {button, slider, knob, menu, beat});
    ASSERT_NE(panel, nullptr);
    UI_Window *w = panel->getWindow();
    ASSERT_NE(w->getNativeWindow(), 0u);
    const int H = w->getHeight();
    int ox = 0, oy = 0;
    SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &ox, &oy);
    auto *buttons = itemOf<GAD_ButtonItem>(*panel);
    auto *sliders = itemOf<GAD_SliderItem>(*panel);
    auto *beats = itemOf<GAD_BeatItem>(*panel);
    ASSERT_TRUE(buttons && sliders && beats);
    ASSERT_NE(itemOf<GAD_KnobItem>(*panel), nullptr);
    ASSERT_NE(itemOf<GAD_MenuItem>(*panel), nullptr);

    // The toggle: on at the first click, off at the second.
    std::vector<int> b = rectInWindow(buttons->getChild(0)->getFeel(), H);
    ASSERT_GT(b[2], 4);
    ASSERT_GT(b[3], 4);
    const int bx = ox + b[0] + b[2] / 2, by = oy + b[1] + b[3] / 2;
    EXPECT_FLOAT_EQ(button->getChannelValue(0), 0.0f);
    click(bx, by);
    EXPECT_FLOAT_EQ(button->getChannelValue(0), 1.0f);
    click(bx, by);
    EXPECT_FLOAT_EQ(button->getChannelValue(0), 0.0f);

    // The slider's thumb, at 0 of 0 .. 10, dragged to the right.
    auto *gadget = dynamic_cast<SI_Slider *>(sliders->getChild(0)->getFeel());
    ASSERT_NE(gadget, nullptr);
    UI_Slider *track = gadget->getSlider();
    ASSERT_NE(track, nullptr);
    std::vector<int> t = rectInWindow(track, H);
    ASSERT_GT(t[2], 40);
    const int L = t[2] - 4, T = int(L * track->getThumbSize() + 0.5f);
    const int thumbX = ox + t[0] + 2 + T / 2, midY = oy + t[1] + t[3] / 2;
    drag(thumbX, midY, thumbX + (L - T) / 2, midY);
    const float moved = slider->getChannelValue(0);
    EXPECT_GT(moved, 2.0f);
    EXPECT_LT(moved, 8.0f);

    // The picture against the model: the LED bars of the beat display, the
    // one shown between two LEDs, the other past a half.
    std::vector<UI_Feel *> leds;
    feelsWithLook(w, "GAD_LedBar", leds);
    ASSERT_EQ(leds.size(), 2u);
    const float shown[] = {2.4f, 2.6f};
    for (size_t i = 0; i < leds.size(); i++)
    {
        ASSERT_NE(leds[i]->getValue(), nullptr);
        leds[i]->getValue()->setValue(shown[i]);
    }
    run(200);
    const std::string png = grab(w, "panel_screen.png");
    ASSERT_FALSE(png.empty());
    std::ostringstream layout;
    for (size_t i = 0; i < leds.size(); i++)
    {
        std::vector<int> r = rectInWindow(leds[i], H);
        layout << "leds " << r[0] << " " << r[1] << " " << r[2] << " " << r[3]
               << " 4 " << shown[i] << "\n";
    }
    const std::string txt = kvtest::buildDir() + "/panel_screen.txt";
    ASSERT_TRUE(kvtest::writeFile(txt, layout.str()));
    std::string out;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                                     "/tests/panels/panel_screen_model.py " +
                                     png + " " + txt + " 2>&1",
                                 &out),
              0)
        << out << layout.str();
    GAD_PanelList::getInstance()->closeAll();
}

namespace {

// A panel like the ones rebuilt while playing: a row of a button, a
// slider, a knob and a menu, and below it a titled container holding a
// bank of two buttons and a level slider.
class GAD_PanelReuseScreenTest : public GAD_PanelScreenTest
{
protected:
    struct Tree
    {
        OP_Node *root = nullptr;
        OP_Node *row = nullptr;
        OP_Node *box = nullptr;
        CHOP_Panel *button = nullptr, *slider = nullptr, *knob = nullptr,
                   *menu = nullptr, *bank = nullptr, *level = nullptr;
    };
    Tree makeTree(const std::string &tag)
    {
        Tree t;
        auto container = [&](const char *name, float w, float h, int perRow) {
            OP_Node *c = net->createNode("container", (tag + name).c_str());
            EXPECT_NE(c, nullptr);
            if (c)
            {
                c->setFloat("size", w, 0, 0);
                c->setFloat("size", h, 1, 0);
                c->setInt("gadperrow", perRow, 0, 0);
                c->setInt("absoffset", 0, 0, 0);
            }
            return c;
        };
        t.root = container("root", 640, 300, 1);
        t.row = container("row", 640, 150, 4);
        t.box = container("box", 640, 150, 2);
        t.button = component("button", (tag + "b").c_str(), 0, 1, 160, 150);
        t.slider = component("slider", (tag + "s").c_str(), 0, 10, 160, 150);
        t.knob = component("knob", (tag + "k").c_str(), -1, 1, 160, 150);
        t.menu = component("menu", (tag + "m").c_str(), 0, 3, 160, 40);
        t.bank = component("button", (tag + "bank").c_str(), 0, 1, 300, 100);
        t.level = component("slider", (tag + "lvl").c_str(), 0, 1, 300, 100);
        if (!t.root || !t.row || !t.box || !t.button || !t.slider ||
            !t.knob || !t.menu || !t.bank || !t.level)
            return Tree();
        t.menu->setString(UT_String("one two three four"), "menuitems", 0, 0);
        auto second = t.bank->getGadgetList()->newDesc();
        second->name = tag + "bank2";
        second->label = "two";
        second->range.max = 1;
        t.bank->getGadgetList()->append(std::move(second));
        t.box->setString(UT_String("Levels"), "title", 0, 0);
        t.row->setInput(0, t.button);
        t.row->setInput(1, t.slider);
        t.row->setInput(2, t.knob);
        t.row->setInput(3, t.menu);
        t.box->setInput(0, t.bank);
        t.box->setInput(1, t.level);
        t.root->setInput(0, t.row);
        t.root->setInput(1, t.box);
        return t;
    }
    // What the panel's window shows once the queue drew what the rebuild
    // asked for (nothing more is drawn here).
    std::vector<unsigned char> shown(GAD_Panel &panel)
    {
        run(300);
        std::vector<unsigned char> rgb;
        EXPECT_TRUE(onScreen(panel.getWindow(), rgb));
        return rgb;
    }
    // Every feel's rectangle under f in its window, in tree order.
    static void rects(UI_Feel *f, std::vector<int> &out)
    {
        out.push_back(f->getX());
        out.push_back(f->getY());
        out.push_back(f->getWidth());
        out.push_back(f->getHeight());
        for (int i = 0; i < f->getChildCount(); i++)
            rects(f->getChild(i), out);
    }
    // The panel built from nothing for its operator.
    static void buildAnew(GAD_Panel &panel, OP_Node *root)
    {
        panel.clearGadgets();
        panel.setPanelOp(root);
    }
};

} // namespace

TEST_F(GAD_PanelReuseScreenTest, AKeptBuildDrawsWhatANewBuildDrawsWithTheNewValues)
{
    Tree t = makeTree("");
    ASSERT_NE(t.root, nullptr);
    GAD_Panel *panel = openWindow(t.root, 20);
    ASSERT_NE(panel, nullptr);
    run(600);
    const std::vector<unsigned char> before = shown(*panel);
    GAD_Item *first = panel->getItem(0);

    // Values changed quietly (the panel hears nothing) show after a
    // rebuild that keeps the gadgets.
    t.button->setChannelValue(0, 1.0f, CHOP_SET_QUIET);
    t.slider->setChannelValue(0, 7.5f, CHOP_SET_QUIET);
    t.knob->setChannelValue(0, -0.5f, CHOP_SET_QUIET);
    t.menu->setChannelValue(0, 2.0f, CHOP_SET_QUIET);
    t.level->setChannelValue(0, 0.25f, CHOP_SET_QUIET);
    const int kept = panel->getReuseCount();
    ASSERT_EQ(panel->setPanelOp(t.root), 1);
    EXPECT_EQ(panel->getReuseCount(), kept + 1);
    EXPECT_EQ(panel->getItem(0), first);
    auto *sliders = itemOf<GAD_SliderItem>(*panel);
    ASSERT_NE(sliders, nullptr);
    EXPECT_FLOAT_EQ(sliders->getChild(0)->getValue()->getFloat(), 7.5f);
    const std::vector<unsigned char> reused = shown(*panel);
    std::vector<int> reusedRects;
    rects(panel->getWindow(), reusedRects);

    // A second kept build changes nothing.
    ASSERT_EQ(panel->setPanelOp(t.root), 1);
    EXPECT_EQ(panel->getReuseCount(), kept + 2);
    EXPECT_TRUE(shown(*panel) == reused);

    buildAnew(*panel, t.root);
    EXPECT_EQ(panel->getReuseCount(), kept + 2);
    const std::vector<unsigned char> fresh = shown(*panel);
    std::vector<int> freshRects;
    rects(panel->getWindow(), freshRects);
    ASSERT_EQ(reused.size(), fresh.size());
    EXPECT_TRUE(reused == fresh) << "a kept build draws other pixels";
    EXPECT_EQ(reusedRects, freshRects);
    EXPECT_FALSE(before == fresh) << "the new values do not show";
}

TEST_F(GAD_PanelReuseScreenTest, AChangedLayoutBuildsAnew)
{
    struct Case
    {
        const char *what;
        std::function<void(Tree &)> change;
    };
    const std::vector<Case> cases = {
        {"a component's size", [](Tree &t) { t.slider->setFloat("size", 120, 0, 0); }},
        {"gadgets per row", [](Tree &t) { t.row->setInt("gadperrow", 2, 0, 0); }},
        {"a title", [](Tree &t) { t.box->setString(UT_String("Mix"), "title", 0, 0); }},
        {"a channel's label",
         [](Tree &t) { t.bank->getGadgetList()->getDesc(1)->label = "three"; }},
        {"a channel more",
         [](Tree &t) {
             auto d = t.level->getGadgetList()->newDesc();
             d->name = std::string(t.level->getName().buffer()) + "b";
             t.level->getGadgetList()->append(std::move(d));
         }},
        {"the menu's items",
         [](Tree &t) { t.menu->setString(UT_String("a b"), "menuitems", 0, 0); }},
        {"a component taken out", [](Tree &t) { t.row->setInput(3, nullptr); }},
        {"the inputs swapped",
         [](Tree &t) {
             t.box->setInput(0, t.level);
             t.box->setInput(1, t.bank);
         }},
    };
    int n = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Tree t = makeTree("c" + std::to_string(n++) + "_");
        ASSERT_NE(t.root, nullptr);
        GAD_Panel *panel = openWindow(t.root, 20);
        ASSERT_NE(panel, nullptr);
        run(200);
        int kept = panel->getReuseCount();
        ASSERT_EQ(panel->setPanelOp(t.root), 1);
        ASSERT_EQ(panel->getReuseCount(), kept + 1)
            << "the unchanged panel is not kept";
        kept++;
        c.change(t);
        ASSERT_EQ(panel->setPanelOp(t.root), 1);
        EXPECT_EQ(panel->getReuseCount(), kept);
        // What it shows (kept again by a rebuild the change asked for, or
        // not) is what a build from nothing shows.
        const std::vector<unsigned char> rebuilt = shown(*panel);
        std::vector<int> rebuiltRects;
        rects(panel->getWindow(), rebuiltRects);
        buildAnew(*panel, t.root);
        EXPECT_TRUE(shown(*panel) == rebuilt);
        std::vector<int> fresh;
        rects(panel->getWindow(), fresh);
        EXPECT_EQ(fresh, rebuiltRects);
        panel->setOpen(0, -1, -1);
    }
}

TEST_F(GAD_PanelReuseScreenTest, GadgetsShowingPicturesAreNeverKept)
{
    Tree t = makeTree("");
    ASSERT_NE(t.root, nullptr);
    t.button->setInt("blook", GAD_ButtonItem::CUSTOM_LOOK, 0, 0);
    GAD_Panel *panel = openWindow(t.root, 20);
    ASSERT_NE(panel, nullptr);
    run(200);
    ASSERT_EQ(panel->setPanelOp(t.root), 1);
    EXPECT_EQ(panel->getReuseCount(), 0);
}

// A synth's chains of containers nested 100 and 300 deep, drawn in a
// window: every feel drawn inside another takes one entry of the
// renderer's plane stack, which the panel never fills. The window shows
// the outer containers, each in its colour, and the player goes on.
TEST_F(GAD_PanelScreenTest, DeepChainsDrawTheLevelsTheyKeep)
{
    for (int length : {100, 300})
    {
        SCOPED_TRACE(length);
        std::vector<OP_Node *> chain;
        for (int i = 0; i < length; i++)
        {
            const std::string name = "deep" + std::to_string(length) + "_" +
                                     std::to_string(i);
            OP_Node *c = net->createNode("container", name.c_str());
            ASSERT_NE(c, nullptr);
            c->setFloat("size", 400, 0, 0);
            c->setFloat("size", 300, 1, 0);
            c->setInt("absoffset", 0, 0, 0);
            // Red and blue by turns, each level a margin around the next.
            c->setFloat("margin", 1, 0, 0);
            c->setFloat("margin", 1, 1, 0);
            c->setFloat("bgcolor", i % 2 ? 0.0f : 1.0f, 0, 0);
            c->setFloat("bgcolor", 0.0f, 1, 0);
            c->setFloat("bgcolor", i % 2 ? 1.0f : 0.0f, 2, 0);
            if (i > 0)
                chain.back()->setInput(0, c);
            chain.push_back(c);
        }
        GAD_Panel *panel = openWired(chain[0], {});
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(render->getPlaneDepth(), 0);
        EXPECT_NE(panel->getBuildRefusal(), "");
        std::vector<unsigned char> rgb;
        UI_Window *w = panel->getWindow();
        grab(w, ("panel_deep" + std::to_string(length) + ".png").c_str());
        ASSERT_TRUE(onScreen(w, rgb));
        // The middle of the window shows the innermost container kept,
        // in its own colour: every level down to it was drawn.
        const int kept = panel->getActiveCount();
        ASSERT_GT(kept, 20);
        ASSERT_LT(kept, length);
        const unsigned char *mid =
            &rgb[size_t(3 * ((w->getHeight() / 2) * w->getWidth() +
                             w->getWidth() / 2))];
        const bool red = (kept - 1) % 2 == 0;
        EXPECT_EQ(mid[0] > 200, red);
        EXPECT_LT(mid[1], 60);
        EXPECT_EQ(mid[2] > 200, !red);
        GAD_PanelList::getInstance()->closeAll();
    }
}

// A panel window holds its bytes against the synth's memory budget while
// it exists.
TEST_F(GAD_PanelScreenTest, PanelWindowsAreChargedToTheMemoryBudget)
{
    OP_Node *root = net->createNode("container", "charged");
    ASSERT_NE(root, nullptr);
    root->setFloat("size", 200, 0, 0);
    root->setFloat("size", 100, 1, 0);
    const int64_t before = UT_MemoryBudget::getHeld();
    GAD_Panel *panel = openWired(root, {});
    ASSERT_NE(panel, nullptr);
    UI_Window *w = panel->getWindow();
    const int64_t window = GAD_Panel::windowBytes(w->getWidth(), w->getHeight());
    EXPECT_GT(w->getWidth() * w->getHeight(), 0);
    EXPECT_EQ(panel->getHeldBytes(), window);
    EXPECT_GE(UT_MemoryBudget::getHeld() - before, window);
    GAD_PanelList::getInstance()->closeAll();
    EXPECT_LE(UT_MemoryBudget::getHeld(), before);
}

// Titled components: each title shows its words where its position puts
// them. Above the content a title spans the component's width, aligned
// left, centred or right; to the left of it a title spans its height,
// at the top, the middle or the bottom. Titles once showed no words.
TEST_F(GAD_PanelScreenTest, TitlesShowTheirWordsWhereTheirPositionPutsThem)
{
    struct Case
    {
        int pos;
        bool across; // justified along the width (else along the height)
        int where;   // 0 start (left, top), 1 centred, 2 end (right, bottom)
    };
    const Case rows[2][3] = {{{2, true, 0}, {3, true, 1}, {4, true, 2}},
                             {{6, false, 0}, {7, false, 1}, {8, false, 2}}};
    for (int r = 0; r < 2; r++)
    {
        SCOPED_TRACE(r ? "left of the content" : "above the content");
        OP_Node *root = net->createNode("container", r ? "lefts" : "tops");
        ASSERT_NE(root, nullptr);
        root->setFloat("size", 660, 0, 0);
        root->setFloat("size", 200, 1, 0);
        root->setInt("gadperrow", 3, 0, 0);
        std::vector<OP_Node *> kids;
        for (int i = 0; i < 3; i++)
        {
            OP_Node *c = net->createNode(
                "container", (std::string(r ? "l" : "t") + std::to_string(i)).c_str());
            ASSERT_NE(c, nullptr);
            c->setFloat("size", 200, 0, 0);
            c->setFloat("size", 180, 1, 0);
            c->setInt("absoffset", 0, 0, 0);
            c->setString(UT_String("Title"), "title", 0, 0);
            c->setInt("titlepos", rows[r][i].pos, 0, 0);
            root->setInput(i, c);
            kids.push_back(c);
        }
        GAD_Panel *panel = openWindow(root, 20 + 260 * r);
        ASSERT_NE(panel, nullptr);
        run(600);
        UI_Window *w = panel->getWindow();
        std::vector<UI_Feel *> labels;
        feelsWithLook(w, "UI_Text", labels);
        ASSERT_EQ(labels.size(), 3u);
        grab(w, r ? "panel_titles_left.png" : "panel_titles_top.png");
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(onScreen(w, rgb));
        const int W = w->getWidth(), H = w->getHeight();
        for (int i = 0; i < 3; i++)
        {
            const Case &c = rows[r][i];
            SCOPED_TRACE(c.pos);
            std::vector<int> f = rectInWindow(labels[size_t(i)], H);
            // The label's ground is its container's colour, the colour
            // most of its pixels have: the words are the pixels far from it.
            auto px = [&](int x, int y) { return &rgb[size_t(3 * (y * W + x))]; };
            std::map<int, int> counts;
            for (int y = f[1]; y < f[1] + f[3]; y++)
                for (int x = f[0]; x < f[0] + f[2]; x++)
                {
                    const unsigned char *p = px(x, y);
                    counts[p[0] << 16 | p[1] << 8 | p[2]]++;
                }
            int most = 0;
            for (const auto &k : counts)
                if (k.second > counts[most])
                    most = k.first;
            const unsigned char ground[3] = {(unsigned char)(most >> 16),
                                             (unsigned char)(most >> 8),
                                             (unsigned char)most};
            // The frames of the containers may run along the label's
            // edges: the words are looked for inside them.
            int x0 = W, x1 = -1, y0 = H, y1 = -1;
            for (int y = f[1] + 2; y < f[1] + f[3] - 2; y++)
                for (int x = f[0] + 2; x < f[0] + f[2] - 2; x++)
                {
                    const unsigned char *p = px(x, y);
                    if (std::abs(p[0] - ground[0]) + std::abs(p[1] - ground[1]) +
                            std::abs(p[2] - ground[2]) > 90)
                    {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
                }
            ASSERT_GE(x1, x0) << "no words in the title";
            // Along the side it spans, the label is much longer than its
            // words, which lie at its start, its middle or its end.
            const int start = c.across ? f[0] : f[1];
            const int length = c.across ? f[2] : f[3];
            const int lo = c.across ? x0 : y0, hi = c.across ? x1 : y1;
            ASSERT_GT(length, 2 * (hi - lo + 1)) << "the label does not span its side";
            if (c.where == 0)
                EXPECT_LT(lo - start, 8);
            else if (c.where == 1)
                EXPECT_NEAR((lo + hi) / 2.0, start + length / 2.0, 3);
            else
                EXPECT_LT(start + length - 1 - hi, 8);
        }
        GAD_PanelList::getInstance()->closeAll();
    }
}

// A placed panel ("controlpanel -d") opens in a borderless window: the
// server shows it as it opens, as it shows a panel's framed window. The
// borderless window was once made hidden and nothing showed it.
TEST_F(GAD_PanelScreenTest, PlacedPanelWindowsAreSeen)
{
    OP_Node *root = net->createNode("container", "placed");
    ASSERT_NE(root, nullptr);
    root->setFloat("size", 200, 0, 0);
    root->setFloat("size", 100, 1, 0);
    for (int kind : {GAD_PANEL_WINDOW, GAD_PANEL_PLACED}) {
        SCOPED_TRACE(kind);
        GAD_Panel *p = GAD_PanelList::getInstance()->openPanel(root, kind);
        ASSERT_NE(p, nullptr);
        p->setOpen(1, 20, 20);
        p->getWindow()->setOpen(1);
        run(600);
        auto *win = dynamic_cast<NT_Window *>(p->getWindow());
        ASSERT_NE(win, nullptr);
        RE_Window *native = win->getRenderWindow();
        ASSERT_NE(native, nullptr);
        Display *dpy = XOpenDisplay(x->display().c_str());
        ASSERT_NE(dpy, nullptr);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(dpy, Window(native->getNativeWindow()), &a));
        EXPECT_EQ(a.map_state, IsViewable);
        XCloseDisplay(dpy);
        GAD_PanelList::getInstance()->closeAll();
    }
}
