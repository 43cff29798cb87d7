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

#include <cstring>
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
