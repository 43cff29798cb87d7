// A control panel of a slider bank and a knob bank in a window on the
// project's Xvfb: XTest drags of the slider's thumb and of the knob change
// the operators' channels, and the slider's track on the screen matches
// tests/panels/value_gadgets_model.py, a model of the slider's drawing
// rules in its bar colours.
#include "tests/panels/PanelScreenFixture.h"

#include "io/VFS_Install.h"
#include "panels/chop/CHOP_KnobPanel.h"
#include "panels/GAD_ChannelDesc.h"
#include "panels/GAD_ComponentItems.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Knob.h"
#include "si/SI_Slider.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Knob.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"

#include <chrono>
#include <sstream>
#include <thread>

using namespace paneltest;

namespace {

// A test panel that hands its own slider block to the gadget builder, so the test can set
// direction, lengths and bar colour directly before opening the window.
class ScreenSliderPanel : public TestPanel
{
public:
    using TestPanel::TestPanel;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override
    {
        // The base fills the description first and its failure is passed on; the slider block is
        // written afterwards so that the base cannot replace it.
        if (!TestPanel::getGadgetInfo(info, time))
            return 0;
        // The cast is unchecked: it relies on the caller passing a GAD_Description.
        static_cast<GAD_Description *>(info)->slider = slider;
        return 1;
    }
    GAD_SliderInfo slider;
};

OP_Node *makeScreenSlider(OP_Network *n, const char *name, OP_OperatorType *t)
{
    return new ScreenSliderPanel(n, name, t);
}

class GAD_ValueGadgetsScreenTest : public PanelScreenFixture
{
protected:
    void SetUp() override
    {
        PanelScreenFixture::SetUp();
        // Without a working display there is nothing to prepare, and this function still runs on
        // after the base's SetUp has returned early.
        if (!x || !x->ok())
            return;
        OP_OperatorTable *table = CHOPNET_Node::getChildTable();
        // The operator table is shared between tests, so the type is added only when it is not
        // there yet.
        if (!table->getOperatorType("screenslider"))
            kvtest::addTestType(table, new OP_OperatorType(
                "screenslider", "Screen Slider", makeScreenSlider,
                CHOPbuildPanelTemplates({}, {}), 0, 9999, nullptr, 0));
    }
};

void oneChannel(CHOP_Panel *p, float lo, float hi)
{
    auto desc = p->getGadgetList()->newDesc();
    desc->name = "v";
    desc->label = "Level";
    desc->range.min = lo;
    desc->range.max = hi;
    // The list takes over the description; desc is empty after the move, so every field has to be
    // set before this line.
    p->getGadgetList()->append(std::move(desc));
}

} // namespace

TEST_F(GAD_ValueGadgetsScreenTest, DragsChangeTheChannelsAndTheTrackMatchesTheModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    auto *s = dynamic_cast<ScreenSliderPanel *>(
        net->createNode("screenslider", "level"));
    ASSERT_NE(s, nullptr);
    s->type = GAD_TYPE_SLIDER;
    s->values = {2.0f};
    oneChannel(s, 0, 10);
    s->setFloat("size", 300, 0, 0);
    s->setFloat("size", 60, 1, 0);
    s->slider.direction = 0;
    s->slider.labelLength = 0.2f;
    s->slider.valueLength = 0.15f;
    const float bar[3] = {0.4f, 0.46f, 0.65f};
    for (int c = 0; c < 3; c++)
        s->slider.backColor[c] = bar[c];
    auto *k = dynamic_cast<CHOP_KnobPanel *>(net->createNode("knob", "pan"));
    ASSERT_NE(k, nullptr);
    oneChannel(k, -1, 1);
    k->setFloat("size", 120, 0, 0);
    k->setFloat("size", 160, 1, 0);

    // Each bank in a window of its own.
    GAD_Panel *panel = openWindow(s, 20);
    GAD_Panel *knobPanel = openWindow(k, 200);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(knobPanel, nullptr);
    // Lets the windows come up and be laid out; the sizes and native windows read below depend on
    // it.
    run(600);
    UI_Window *w = panel->getWindow();
    UI_Window *kw = knobPanel->getWindow();
    ASSERT_NE(w->getNativeWindow(), 0u);
    ASSERT_NE(kw->getNativeWindow(), 0u);
    const int W = w->getWidth(), H = w->getHeight();
    auto *sliders = itemOf<GAD_SliderItem>(*panel);
    auto *knobs = itemOf<GAD_KnobItem>(*knobPanel);
    ASSERT_NE(sliders, nullptr);
    ASSERT_NE(knobs, nullptr);
    auto *gadget = dynamic_cast<SI_Slider *>(sliders->getChild(0)->getFeel());
    auto *knob = dynamic_cast<SI_Knob *>(knobs->getChild(0)->getFeel());
    ASSERT_NE(gadget, nullptr);
    ASSERT_NE(knob, nullptr);
    UI_Slider *track = gadget->getSlider();
    ASSERT_NE(track, nullptr);
    std::vector<int> t = rectInWindow(track, H);
    // A track smaller than this would leave too few pixels for the thumb arithmetic and the drag
    // to mean anything.
    ASSERT_GT(t[2], 40);
    ASSERT_GT(t[3], 8);
    int ox = 0, oy = 0;
    // The drag works in screen coordinates while the track's rectangle is relative to its window,
    // so the window's origin is added.
    SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &ox, &oy);

    // The thumb starts at 2 of 0..10: drag it most of the way right.
    const int L = t[2] - 4, T = int(L * 0.1f + 0.5f), R = L - T;
    // The middle of the thumb at value 2, a fifth of the travel: with R = 162 it is 2 + 32 + 9 =
    // 43 pixels into the track.
    const int thumbX = ox + t[0] + 2 + int(R * 0.2f + 0.5f) + T / 2;
    const int midY = oy + t[1] + t[3] / 2;
    // Half the travel is worth 5 of the range 0 .. 10, so the value should come to about 7; the
    // check asks only for more than 6 to allow for whole pixels.
    drag(thumbX, midY, thumbX + int(0.5f * R), midY);
    const float moved = s->values[0];
    EXPECT_GT(moved, 6.0f);
    EXPECT_LE(moved, 10.0f);
    // The gadget's value and the operator's channel have to agree, or the drag reached only one of
    // them.
    EXPECT_FLOAT_EQ(sliders->getChild(0)->getValue()->getFloat(), moved);

    // The knob: a drag up and to the right raises its value.
    int kx0 = 0, ky0 = 0;
    SYStranslatePoint(d, kw->getNativeWindow(), 0, 0, 0, &kx0, &ky0);
    std::vector<int> kr = rectInWindow(knob->getKnob(), kw->getHeight());
    ASSERT_GT(kr[2], 10);
    ASSERT_GT(kr[3], 10);
    const float before = k->getChannelValue(0);
    const int kx = kx0 + kr[0] + kr[2] / 2, ky = ky0 + kr[1] + kr[3] / 2;
    // Screen y grows downwards, so -30 is a move up.
    drag(kx, ky, kx + 60, ky - 30);
    EXPECT_GT(k->getChannelValue(0), before);
    EXPECT_FLOAT_EQ(knobs->getChild(0)->getValue()->getFloat(),
                    k->getChannelValue(0));
    {
        // This picture is only kept for viewing: nothing compares it, and a failed grab does not
        // fail the test.
        kw->redrawNow();
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> krgb;
        const int KW = kw->getWidth(), KH = kw->getHeight();
        if (SYSgrabWindowImage(d, kw->getNativeWindow(), KW, KH, krgb))
            kvtest::writePng(kvtest::buildDir() + "/value_gadgets_knob.png",
                             KW, KH, krgb);
    }

    // The picture of the slider's track after the drag.
    w->redrawNow();
    // The drawing is flushed and the display synchronised before the grab, since the window's
    // contents are read back from the X server.
    render->flush(1);
    SYSsyncDisplay(d);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(SYSgrabWindowImage(d, w->getNativeWindow(), W, H, rgb));
    const std::string png = kvtest::buildDir() + "/value_gadgets_screen.png";
    ASSERT_TRUE(kvtest::writePng(png, W, H, rgb));
    // Read again after the drag and redraw, so that the model gets the rectangle that belongs to
    // this picture.
    t = rectInWindow(track, H);
    // The model's input, one named line each: the track's rectangle, the value with its range, the
    // thumb's length and its share across the bar, the bar colour and the stripe colour. The value
    // is the one the drag really reached, so the comparison does not depend on its exact end.
    std::ostringstream layout;
    layout << "track " << t[0] << " " << t[1] << " " << t[2] << " " << t[3]
           << "\nvalue " << moved << " 0 10\nthumb "
           << track->getThumbSize() << " 0.8\nbar " << bar[0] << " " << bar[1]
           << " " << bar[2] << "\nstripe 0.95 0.95 0\n";
    const std::string txt = kvtest::buildDir() + "/value_gadgets_screen.txt";
    ASSERT_TRUE(kvtest::writeFile(txt, layout.str()));
    std::string out;
    // The script's error output is joined to its normal output, so a mismatch or a Python error
    // appears in the failure message.
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                                     "/tests/panels/value_gadgets_model.py " +
                                     png + " " + txt + " 2>&1",
                                 &out),
              0)
        << out;
    GAD_PanelList::getInstance()->closeAll();
}
