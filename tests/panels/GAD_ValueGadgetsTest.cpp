// The slider, knob, folder and beat component gadgets built from their
// panel operators: widgets and looks per channel, values kept in the
// channel's range, a user's change reaching the operator, the folder
// names and pages, and the beat display's bindings.
#include "tests/panels/PanelFixture.h"
#include "tests/support/KvWiredTree.h"

#include "input/UT_MidiBeatState.h"
#include "panels/chop/CHOP_Beat.h"
#include "panels/chop/CHOP_FolderPanel.h"
#include "panels/chop/CHOP_KnobPanel.h"
#include "panels/GAD_BeatItem.h"
#include "panels/GAD_ChannelDesc.h"
#include "panels/GAD_ComponentItems.h"
#include "panels/GAD_FolderItem.h"
#include "panels/GAD_PanelFeels.h"
#include "panels/GAD_PanelLooks.h"
#include "panels/GAD_PanelValues.h"
#include "render/RE_OGLFont.h"
#include "si/SI_Playback.h"
#include "si/SI_Button.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Knob.h"
#include "clip/CL_Clip.h"
#include "panels/chop/CHOP_MoviePanel.h"
#include "si/SI_MenuButton.h"
#include "si/SI_Slider.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Knob.h"
#include "ui/UI_Look.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Text.h"
#include "util/UT_InUse.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using namespace paneltest;

namespace {

// A slider bank: the test panel with a slider block and ranged channels.
class SliderPanel : public TestPanel
{
public:
    using TestPanel::TestPanel;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override
    {
        if (!TestPanel::getGadgetInfo(info, time))
            return 0;
        static_cast<GAD_Description *>(info)->slider = slider;
        static_cast<GAD_Description *>(info)->transparent = transparent;
        return 1;
    }
    GAD_SliderInfo slider;
    int transparent = 0;
};

OP_Node *makeSliderPanel(OP_Network *n, const char *name, OP_OperatorType *t)
{
    return new SliderPanel(n, name, t);
}

class GAD_ValueGadgetsTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        OP_OperatorTable *table = CHOPNET_Node::getChildTable();
        if (!table->getOperatorType("testslider"))
            kvtest::addTestType(table, new OP_OperatorType(
                "testslider", "Test Slider", makeSliderPanel,
                CHOPbuildPanelTemplates({}, {}), 0, 9999, nullptr, 0));
    }
    // n ranged channels (-10 .. 10, clamped at 5 above).
    static void rangedChannels(CHOP_Panel *p, int n)
    {
        GAD_ChannelDescList &list = *p->getGadgetList();
        for (int i = 0; i < n; i++) {
            auto d = list.newDesc();
            d->name = "v" + std::to_string(i);
            d->label = "V" + std::to_string(i);
            d->range.min = -10;
            d->range.max = 10;
            d->range.clampHigh = 5;
            d->range.clampHighOn = 1;
            d->decimal = 3;
            list.append(std::move(d));
        }
    }
    template <typename T> static T *itemOf(GAD_Panel &panel)
    {
        for (int i = 0; i < panel.getItemCount(); i++)
            if (T *t = dynamic_cast<T *>(panel.getItem(i)))
                return t;
        return nullptr;
    }
    SliderPanel *sliders(int n)
    {
        auto *p = dynamic_cast<SliderPanel *>(net->createNode("testslider", "s"));
        EXPECT_NE(p, nullptr);
        p->type = GAD_TYPE_SLIDER;
        p->values.assign(size_t(n), 0.0f);
        rangedChannels(p, n);
        p->setFloat("size", 300, 0, 0);
        p->setFloat("size", 80, 1, 0);
        p->slider.direction = 0;
        p->slider.labelLength = 0.3f;
        p->slider.valueLength = 0.2f;
        return p;
    }
};

TEST_F(GAD_ValueGadgetsTest, SliderBankSharesItsLooksAndKeepsTheRange)
{
    SliderPanel *p = sliders(2);
    p->values[1] = 2.5f;
    auto panel = GAD_Panel::openInHost(p, nullptr);
    auto *item = itemOf<GAD_SliderItem>(*panel);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getChildCount(), 2);
    UI_Look *bar = nullptr, *thumb = nullptr;
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        auto *s = dynamic_cast<SI_Slider *>(item->getChild(i)->getFeel());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getLayoutType(), 18); // centred, in a row
        ASSERT_NE(s->getSlider(), nullptr);
        EXPECT_EQ(s->getSlider()->getMinimum(), -10.0f);
        EXPECT_EQ(s->getSlider()->getMaximum(), 10.0f);
        EXPECT_EQ(s->getField()->getFieldType(), 1);
        auto *v = dynamic_cast<GAD_SliderValue *>(item->getChild(i)->getValue());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(s->getSlider()->getValue(), v);
        EXPECT_EQ(s->getField()->getValue(), v);
        // One bar look and one thumb look for the whole bank.
        s->layout(nullptr);
        if (i == 0) {
            bar = s->getSlider()->getLook();
            thumb = s->getSlider()->thumbLook;
        }
        EXPECT_EQ(s->getSlider()->getLook(), bar);
        EXPECT_EQ(s->getSlider()->thumbLook, thumb);
        // Behind the parts: a box in the panel colour.
        ASSERT_NE(s->getLook(), nullptr);
        EXPECT_STREQ(s->getLook()->className(), "UI_Rectangle");
        // The caption is in the 10 point screen font.
        auto *caption = dynamic_cast<UI_Text *>(s->getCaption());
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(caption->getFont(), nullptr);
        EXPECT_STREQ(caption->getFont()->getFace(), "Screen");
        EXPECT_EQ(caption->getFont()->getPoints(), 10.0f);
    }
    ASSERT_NE(dynamic_cast<GAD_SliderLook *>(bar), nullptr);
    ASSERT_NE(dynamic_cast<GAD_SliderThumbLook *>(thumb), nullptr);
    float r, g, b;
    bar->getBackground().getRGB(&r, &g, &b);
    EXPECT_NEAR(r, 0.32f, 1e-6); // the default "backcol"
    EXPECT_NEAR(b, 0.4f, 1e-6);
    // The thumb is a tenth of the travel long, 0.8 of the bar across.
    auto *first = dynamic_cast<SI_Slider *>(item->getChild(0)->getFeel());
    EXPECT_FLOAT_EQ(first->getSlider()->getThumbSize(), 0.1f);
    // The node's value came in with three decimals.
    EXPECT_EQ(item->getChild(1)->getValue()->getFloat(), 2.5f);
    EXPECT_STREQ(item->getChild(1)->getValue()->getString(), "2.500");
    // Its field shows it in the channel's width (2) and decimals (3).
    auto *second = dynamic_cast<SI_Slider *>(item->getChild(1)->getFeel());
    ASSERT_NE(second, nullptr);
    second->getField()->doOpen(); // a closed field shows nothing yet
    EXPECT_STREQ(second->getField()->getText(), " 2.500");
    second->getField()->doClose();

    // A drag beyond the clamp: the value stays in the range and the node
    // gets the clamped value.
    UI_Value *v = item->getChild(0)->getValue();
    v->setValue(9.0f);
    v->changed(nullptr);
    pump();
    EXPECT_EQ(v->getFloat(), 5.0f);
    EXPECT_EQ(p->values[0], 5.0f);
}

// The caption's 10 points are scaled by the panel: times the smaller of
// the factors its host gives it (host size over the natural 300 by 80
// pixels), unscaled without a host or with a host of no size; the factors
// are set after the build, and a later fit to a resized host follows them.
TEST_F(GAD_ValueGadgetsTest, TheCaptionFontIsScaledByThePanel)
{
    SliderPanel *p = sliders(2);
    struct Case
    {
        const char *what;
        bool hosted;
        float hostW, hostH; // units
        float points, resized;
    } cases[] = {
        {"no host", false, 0, 0, 10.0f, 10.0f},
        {"twice as wide, three times as high", true, 600, 240, 20.0f, 60.0f},
        {"half as wide", true, 150, 80, 5.0f, 15.0f},
        {"a host without a size", true, 0, 0, 10.0f, 10.0f},
    };
    const int ppu = GADpixelsPerUnit();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        UI_Feel host(nullptr, 0, 0);
        auto panel = GAD_Panel::openInHost(p, c.hosted ? &host : nullptr);
        ASSERT_FLOAT_EQ(panel->getNaturalWidth(), 300.0f);
        auto fit = [&](float k) {
            host.setSize(c.hostW * k / float(ppu), c.hostH * k / float(ppu));
            panel->fitToHost();
        };
        if (c.hosted)
            fit(1);
        auto *item = itemOf<GAD_SliderItem>(*panel);
        ASSERT_NE(item, nullptr);
        auto points = [&](int i) {
            auto *s = dynamic_cast<SI_Slider *>(item->getChild(i)->getFeel());
            auto *caption = s ? dynamic_cast<UI_Text *>(s->getCaption()) : nullptr;
            RE_OGLFont *f = caption ? caption->getFont() : nullptr;
            EXPECT_TRUE(f && std::string(f->getFace()) == "Screen");
            return f ? f->getPoints() : -1.0f;
        };
        for (int i = 0; i < 2; i++)
            EXPECT_FLOAT_EQ(points(i), c.points) << i;
        if (c.hosted)
            fit(3);
        for (int i = 0; i < 2; i++)
            EXPECT_FLOAT_EQ(points(i), c.resized) << i;
        panel.reset();
    }
}

// A panel in a host of another shape scales each way on its own, and a
// slider's or knob's caption, field and value part follow their gadget:
// they are attached at the gadget's first layout, after the panel had
// cleared the tree's keep-aspect bit, and once kept their aspect, so that
// they took the smaller factor and sat in the lower (or left) part of
// their cell with empty panel above. At the scaled size a column still
// stacks caption, field and value part from the gadget's top, the value
// part as high as the gadget less the caption, the field and the two
// gaps (a spacing each, scaled with the panel's height) and as wide as
// the gadget; across a row the slider's bar is as high as the gadget and
// reaches its far end.
TEST_F(GAD_ValueGadgetsTest, HostedGadgetsPartsFillTheirScaledCell)
{
    struct Case
    {
        const char *what;
        bool knob;
        int direction; // 0 horizontal (a row), 1 vertical (a column)
        float sx, sy;  // the host over the panel's natural size
    } cases[] = {
        {"knob column, taller host", true, 1, 2, 4},
        {"knob column, wider host", true, 1, 4, 2},
        {"slider column, taller host", false, 1, 2, 4},
        {"slider row, taller host", false, 0, 2, 4},
        {"slider row, wider host", false, 0, 4, 2},
    };
    const float ppu = float(GADpixelsPerUnit());
    const float natW = 200, natH = 120; // pixels
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        CHOP_Panel *p;
        if (c.knob)
        {
            p = dynamic_cast<CHOP_KnobPanel *>(net->createNode("knob", "k"));
            ASSERT_NE(p, nullptr);
            rangedChannels(p, 1);
        }
        else
        {
            SliderPanel *s = sliders(1);
            s->slider.direction = c.direction;
            p = s;
        }
        p->setFloat("size", natW, 0, 0);
        p->setFloat("size", natH, 1, 0);
        UI_Feel host(nullptr, 0, 0);
        auto panel = GAD_Panel::openInHost(p, &host);
        ASSERT_FLOAT_EQ(panel->getNaturalWidth(), natW);
        ASSERT_FLOAT_EQ(panel->getNaturalHeight(), natH);
        host.setSize(natW * c.sx / ppu, natH * c.sy / ppu);
        panel->fitToHost();

        UI_Feel *gadget = nullptr, *caption = nullptr, *field = nullptr,
                *part = nullptr;
        if (c.knob)
        {
            auto *item = itemOf<GAD_KnobItem>(*panel);
            ASSERT_NE(item, nullptr);
            auto *k = dynamic_cast<SI_Knob *>(item->getChild(0)->getFeel());
            ASSERT_NE(k, nullptr);
            gadget = k;
            caption = k->getLabelFeel();
            field = k->getField();
            part = k->getKnob();
        }
        else
        {
            auto *item = itemOf<GAD_SliderItem>(*panel);
            ASSERT_NE(item, nullptr);
            auto *s = dynamic_cast<SI_Slider *>(item->getChild(0)->getFeel());
            ASSERT_NE(s, nullptr);
            gadget = s;
            caption = s->getLabelFeel();
            field = s->getFieldPart();
            part = s->getSlider();
        }
        ASSERT_TRUE(caption && field && part);
        ASSERT_EQ(caption->getParentFeel(), gadget);
        const float W = gadget->getUnitWidth(), H = gadget->getUnitHeight();
        // The gadget fills the scaled panel (one channel, one cell).
        EXPECT_GT(H, natH * c.sy / ppu * 0.8f);
        const float eps = 2.0f / ppu;
        if (c.direction == 1)
        {
            const float gap = gadget->getSpacing() * c.sy;
            EXPECT_NEAR(caption->getUnitY() + caption->getUnitHeight(), H, eps);
            EXPECT_NEAR(part->getUnitY(), 0.0f, eps);
            EXPECT_NEAR(part->getUnitHeight(),
                        H - caption->getUnitHeight() - field->getUnitHeight() -
                            2 * gap,
                        eps);
            EXPECT_NEAR(part->getUnitX() + part->getUnitWidth(), W, eps);
        }
        else
        {
            EXPECT_NEAR(part->getUnitY(), 0.0f, eps);
            EXPECT_NEAR(part->getUnitHeight(), H, eps);
            EXPECT_NEAR(part->getUnitX() + part->getUnitWidth(), W, eps);
        }
        panel.reset();
        net->destroyNode(p);
    }
}

TEST_F(GAD_ValueGadgetsTest, AChangeQueuedBeforeItsNodeWasDeletedTouchesNothingOfIt)
{
    // The user moves a slider or a knob and presses its panel area; before
    // either is handled another panel's script deletes the gadget's
    // operator. Both reach the gadgets before the panel is built anew
    // without them: nothing of the node (its channels, its ranges) is read
    // or set, and it is not made current. Held by an evaluation the deleted
    // node stays in memory and what is asked of it is counted; freed, the
    // sanitizer build sees any read of it.
    struct Case
    {
        const char *what;
        bool knob;
        bool held;
    };
    for (const Case &c : {Case{"slider held", false, true}, Case{"slider freed", false, false},
                          Case{"knob held", true, true}, Case{"knob freed", true, false}})
    {
        SCOPED_TRACE(c.what);
        TestPanel *root = make("root", 400, 100);
        OP_Node *gadget = nullptr;
        if (c.knob)
        {
            auto *k = dynamic_cast<CHOP_KnobPanel *>(net->createNode("knob", "k"));
            ASSERT_NE(k, nullptr);
            rangedChannels(k, 1);
            k->setFloat("size", 150, 0, 0);
            k->setFloat("size", 100, 1, 0);
            gadget = k;
        }
        else
            gadget = sliders(1);
        SliderPanel *counted = c.knob ? nullptr : static_cast<SliderPanel *>(gadget);
        root->setInput(0, gadget);
        auto panel = GAD_Panel::openInHost(root, nullptr);
        pump();
        GAD_Item *item = c.knob ? static_cast<GAD_Item *>(itemOf<GAD_KnobItem>(*panel))
                                : itemOf<GAD_SliderItem>(*panel);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->getChildCount(), 1);
        UI_Value *value = item->getChild(0)->getValue();
        ASSERT_NE(value, nullptr);
        // The operator's area in the panel.
        GAD_PanelFeel *area = nullptr;
        for (std::vector<UI_Feel *> todo{panel->getArea()}; !todo.empty() && !area;)
        {
            UI_Feel *f = todo.back();
            todo.pop_back();
            if (auto *p = dynamic_cast<GAD_PanelFeel *>(f); p && p->node == gadget)
                area = p;
            for (int i = 0; i < f->getChildCount(); i++)
                todo.push_back(f->getChild(i));
        }
        ASSERT_NE(area, nullptr);
        root->setCurrent(1);
        ASSERT_FALSE(gadget->getCurrent());

        std::unique_ptr<UT_InUseScope> evaluating(c.held ? new UT_InUseScope : nullptr);
        value->setValue(3.0f);
        value->changed(nullptr);
        ASSERT_TRUE(queue->hasEventsFor(item->getChild(0)));
        const int sets = counted ? counted->sets : 0, reads = counted ? counted->reads : 0;
        net->destroyNode(gadget);
        EXPECT_EQ(item->getChild(0)->liveNode(), nullptr);
        EXPECT_EQ(area->liveNode(), nullptr);
        UI_Event press(UI_BUTTON, area, area);
        area->beginPress(&press);
        // The widget takes a value while its node is gone: kept within the
        // item's own copy of the range (-10 .. 10, clamped at 5).
        value->setValue(8.0f);
        EXPECT_FLOAT_EQ(value->getFloat(), 5.0f);
        value->changed(nullptr);
        pump();
        if (c.held)
        {
            if (counted)
            {
                EXPECT_EQ(counted->sets, sets);
                EXPECT_EQ(counted->reads, reads);
            }
            EXPECT_FALSE(gadget->getCurrent());
        }
        EXPECT_EQ(itemOf<GAD_SliderItem>(*panel), nullptr);
        EXPECT_EQ(itemOf<GAD_KnobItem>(*panel), nullptr);
        panel.reset();
        evaluating.reset();
        net->destroyNode(root);
    }
}

TEST_F(GAD_ValueGadgetsTest, TransparentSliderHasNoBackgroundAndVerticalIsAColumn)
{
    SliderPanel *p = sliders(1);
    p->transparent = 1;
    p->slider.direction = 1;
    auto panel = GAD_Panel::openInHost(p, nullptr);
    auto *item = itemOf<GAD_SliderItem>(*panel);
    ASSERT_NE(item, nullptr);
    auto *s = dynamic_cast<SI_Slider *>(item->getChild(0)->getFeel());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getLayoutType(), 17);
    EXPECT_FALSE(s->isRow());
    s->layout(nullptr);
    // The plain background type stands in for the missing box.
    EXPECT_EQ(std::string(s->getLook() ? s->getLook()->className() : ""),
              "UI_Rectangle");
    EXPECT_NE(s->getLook()->getBorderStyle(), -1);
}

TEST_F(GAD_ValueGadgetsTest, KnobBankFromTheKnobOperator)
{
    const struct {
        int look, direction, style;
    } styles[] = {{0, 0, UI_KNOB_DIAL},   {1, 0, UI_KNOB_HWHEEL},
                  {1, 1, UI_KNOB_VWHEEL}, {2, 1, UI_KNOB_LOOKS},
                  {7, 0, UI_KNOB_DIAL},   {-1, 1, UI_KNOB_DIAL}};
    for (const auto &c : styles) {
        SCOPED_TRACE(testing::Message() << c.look << " " << c.direction);
        EXPECT_EQ(GAD_KnobItem::knobStyleFor(c.look, c.direction), c.style);
    }

    auto *k = dynamic_cast<CHOP_KnobPanel *>(net->createNode("knob", "k"));
    ASSERT_NE(k, nullptr);
    rangedChannels(k, 3);
    k->setFloat("size", 300, 0, 0);
    k->setFloat("size", 100, 1, 0);
    k->setInt("gadperrow", 3, 0, 0);
    k->setInt("look", 1, 0, 0);
    auto panel = GAD_Panel::openInHost(k, nullptr);
    auto *item = itemOf<GAD_KnobItem>(*panel);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getChildCount(), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        auto *knob = dynamic_cast<SI_Knob *>(item->getChild(i)->getFeel());
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->getKnob()->getValue(), item->getChild(i)->getValue());
        // The default direction is vertical: a vertical wheel.
        EXPECT_EQ(knob->getKnob()->getKnobLook()->getKnobStyle(), UI_KNOB_VWHEEL);
        EXPECT_EQ(knob->getLayoutType(), 17);
    }
    UI_Value *v = item->getChild(2)->getValue();
    v->setValue(-4.0f);
    v->changed(nullptr);
    pump();
    EXPECT_FLOAT_EQ(k->getChannelValue(2), -4.0f);
    v->setValue(8.0f);
    v->changed(nullptr);
    pump();
    EXPECT_FLOAT_EQ(k->getChannelValue(2), 5.0f);
}

TEST_F(GAD_ValueGadgetsTest, GadgetsShowNewValuesOfTheirNodeAndOfNodesThatFollowIt)
{
    // Two knobs in one panel; b follows a constant on its second input.
    TestPanel *root = make("root", 400, 100);
    CHOP_KnobPanel *knobs[2] = {};
    for (int i = 0; i < 2; i++) {
        knobs[i] = dynamic_cast<CHOP_KnobPanel *>(
            net->createNode("knob", i ? "b" : "a"));
        ASSERT_NE(knobs[i], nullptr);
        rangedChannels(knobs[i], 1);
        knobs[i]->setFloat("size", 150, 0, 0);
        knobs[i]->setFloat("size", 100, 1, 0);
        root->setInput(i, knobs[i]);
    }
    auto *in = dynamic_cast<CHOP_Node *>(net->createNode("constant", "in"));
    ASSERT_NE(in, nullptr);
    in->setString(UT_String("chan"), "name0", 0, 0.0f);
    in->setFloat("value0", 0.25f, 0, 0.0f);
    knobs[1]->setInput(1, in);
    auto panel = GAD_Panel::openInHost(root, nullptr);
    pump();
    auto shown = [&](OP_Node *node) {
        for (int i = 0; i < panel->getItemCount(); i++)
            if (auto *k = dynamic_cast<GAD_KnobItem *>(panel->getItem(i)))
                if (k->getNode() == node && k->getChildCount() == 1)
                    return k->getChild(0)->getValue()->getFloat();
        ADD_FAILURE() << "no knob gadget";
        return -99.0f;
    };
    ASSERT_FLOAT_EQ(shown(knobs[0]), 0.0f);

    struct Case {
        const char *what;
        std::function<void()> act;
        float a, b;
    };
    const Case cases[] = {
        // The node's own new value, the other gadget left as it was.
        {"a set", [&] { knobs[0]->setChannelValue(0, 3.0f, CHOP_SET_QUIET); }, 3.0f,
         0.0f},
        // A node that is no gadget moves b through its input: 0.6 of the
        // range -10 .. 10.
        {"input moved", [&] { in->setFloat("value0", 0.6f, 0, 0.0f); }, 3.0f, 2.0f},
        {"both set", [&] {
             knobs[1]->setChannelValue(0, -1.5f, CHOP_SET_QUIET);
             knobs[0]->setChannelValue(0, 4.0f, CHOP_SET_QUIET);
         }, 4.0f, -1.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        pump();
        EXPECT_FLOAT_EQ(shown(knobs[0]), c.a);
        EXPECT_FLOAT_EQ(shown(knobs[1]), c.b);
    }
}

TEST_F(GAD_ValueGadgetsTest, FolderNamesPagesAndSelection)
{
    auto *f = dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "f"));
    ASSERT_NE(f, nullptr);
    f->setFloat("size", 300, 0, 0);
    f->setFloat("size", 200, 1, 0);
    TestPanel *a = make("a", 100, 50);
    TestPanel *b = make("b", 100, 50);
    TestPanel *c = make("c", 100, 50);
    // c sits behind a channel operator that is no panel: it still counts.
    OP_Node *plain = net->createNode("constant", "plain");
    ASSERT_NE(plain, nullptr);
    plain->setInput(0, c);
    f->setInput(0, a);
    f->setInput(1, b);
    f->setInput(2, plain);
    f->setString(UT_String("one two"), "foldertxt", 0, 0.0f);

    // Following its first input (3), the folder takes its page from that
    // input, which is then no page of its own: the folders and pages are
    // those of the other inputs, so that folder k stays page k.
    const struct {
        int source;
        const char *names;
        const char *selector;
        int pages;
    } cases[] = {{0, "one two Folder 2", "SI_ButtonStrip", 3},
                 {1, "one two Folder 2", "SI_ButtonStrip", 3},
                 {2, "one two Folder 2", "SI_MenuButton", 3},
                 {3, "Folder 0 Folder 1", "", 2},
                 {4, "Folder 0 Folder 1 Folder 2", "", 3}};
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.source);
        f->setInt("foldersrc", cs.source, 0, 0);
        std::vector<std::string> names;
        std::vector<std::string> pattern;
        if (cs.source < 3)
            pattern = {"one", "two"};
        GAD_FolderItem::collectFolders(f, names, pattern, 0);
        std::string joined;
        for (const std::string &n : names)
            joined += (joined.empty() ? "" : " ") + n;
        EXPECT_EQ(joined, cs.names);

        auto panel = GAD_Panel::openInHost(f, nullptr);
        auto *item = itemOf<GAD_FolderItem>(*panel);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(std::string(item->getSelector() ? item->getSelector()->className()
                                                  : ""),
                  cs.selector);
        GAD_Switcher *sw = item->getSwitcher();
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(sw->getChildCount(), cs.pages); // a page per input panel
        auto *menu = dynamic_cast<UI_MenuValue *>(sw->getValue());
        ASSERT_NE(menu, nullptr);
        // One entry per folder: the names are kept whole rather than joined
        // by blanks and split again as a name pattern, which would turn
        // "Folder 2" into the two entries "Folder" and "2" and leave the
        // entries out of step with the pages.
        ASSERT_EQ(menu->getEntryCount(), cs.pages);
        ASSERT_EQ(int(names.size()), cs.pages);
        EXPECT_STREQ(menu->getEntryLabel(cs.pages - 1), names.back().c_str());
        EXPECT_STREQ(menu->getEntryLabel(cs.pages), "Invalid Index");
        // The item itself is bound to the switcher, the menu value and
        // the folder index (channel 0); its only child is the menu's face.
        EXPECT_EQ(item->getFeel(), sw);
        EXPECT_EQ(item->getValue(), menu);
        EXPECT_EQ(item->getChannel(), 0);
        EXPECT_EQ(item->getChildCount(), cs.source == 2 ? 1 : 0);
        // The selector's area is a panel feel of the folder operator.
        if (cs.source < 3) {
            auto *area = dynamic_cast<GAD_PanelFeel *>(sw->getParentFeel()->getParentFeel());
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->node, f);
        }
        if (cs.source >= 3)
            continue; // the page follows the node's index, not a choice
        // Choosing folder 2 sets the node's page and shows its page.
        menu->setValue(2);
        menu->changed(nullptr);
        pump();
        EXPECT_EQ(f->getChannelValue(0), 2.0f);
        EXPECT_EQ(sw->getCurrentPage(), sw->getChild(2));
        if (cs.source == 2) {
            // The menu names the folder shown, left-justified, on the
            // panel's colour.
            auto *text = dynamic_cast<UI_Text *>(item->getSelector()->getLook());
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text->getText(), "Folder 2");
            EXPECT_EQ(text->getJustify(), UI_JUSTIFY_LEFT);
            ASSERT_NE(sw->getLook(), nullptr);
            float want[3], got[3];
            sw->getLook()->getBackground().getRGB(&want[0], &want[1], &want[2]);
            text->getBackground().getRGB(&got[0], &got[1], &got[2]);
            for (int c = 0; c < 3; c++)
                EXPECT_FLOAT_EQ(got[c], want[c]);
        }
        menu->setValue(0);
        menu->changed(nullptr);
        pump();
    }

    // The margin's first part, as given, frames the folder (0.5 and 2.5
    // pixels too: only a first part of 0 leaves the frame out; the feel
    // then rounds its margin to whole pixels, half up); its second
    // part, in whole pixels, is the margin and spacing of the buttons and
    // of the page area.
    f->setInt("foldersrc", 1, 0, 0);
    const int ppu = GADpixelsPerUnit();
    const struct {
        float margin, spacing;
    } margins[] = {{0, 6.7f}, {4, 0}, {3, 5}, {0.5f, 2}, {2.5f, 0}};
    for (const auto &m : margins) {
        SCOPED_TRACE(::testing::Message() << m.margin << " " << m.spacing);
        f->setFloat("margin", m.margin, 0, 0);
        f->setFloat("margin", m.spacing, 1, 0);
        auto panel = GAD_Panel::openInHost(f, nullptr);
        auto *item = itemOf<GAD_FolderItem>(*panel);
        ASSERT_NE(item, nullptr);
        UI_Feel *strip = item->getSelector();
        ASSERT_NE(strip, nullptr);
        const float vertical = std::trunc(m.spacing) / float(ppu);
        EXPECT_FLOAT_EQ(strip->getMargin(), vertical);
        EXPECT_FLOAT_EQ(strip->getSpacing(), vertical);
        UI_Feel *pages = item->getSwitcher()->getParentFeel();
        ASSERT_NE(pages, nullptr);
        EXPECT_FLOAT_EQ(pages->getMargin(), vertical);
        // The frame of the first part holds the selector's area.
        UI_Feel *frame = strip->getParentFeel() ? strip->getParentFeel()->getParentFeel() : nullptr;
        ASSERT_NE(frame, nullptr);
        if (m.margin != 0) {
            EXPECT_FLOAT_EQ(frame->getMargin(), std::floor(m.margin + 0.5f) / float(ppu));
        }
    }
    f->setFloat("margin", 0, 0, 0);
    f->setFloat("margin", 0, 1, 0);

    // The selector's area and the page area stretch along an axis whose
    // placement is 1 (centred), not 3 (stretch), which stretches the
    // component itself.
    const struct {
        int source, placeX, placeY;
        int stretchX, stretchY;
    } placements[] = {{0, 1, 0, 1, 0}, {1, 0, 1, 0, 1}, {2, 1, 1, 1, 1},
                      {1, 3, 3, 0, 0}, {2, 0, 0, 0, 0}};
    for (const auto &p : placements) {
        SCOPED_TRACE(::testing::Message() << p.source << ": " << p.placeX << " "
                                          << p.placeY);
        f->setInt("foldersrc", p.source, 0, 0);
        f->setInt("placementx", p.placeX, 0, 0);
        f->setInt("placementy", p.placeY, 0, 0);
        auto panel = GAD_Panel::openInHost(f, nullptr);
        auto *item = itemOf<GAD_FolderItem>(*panel);
        ASSERT_NE(item, nullptr);
        UI_Feel *pages = item->getSwitcher()->getParentFeel();
        UI_Feel *area = pages ? pages->getParentFeel() : nullptr;
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->getStretchX(), p.stretchX);
        EXPECT_EQ(area->getStretchY(), p.stretchY);
        // Below tabs the page area always stretches across.
        EXPECT_EQ(pages->getStretchX(), p.source == 0 ? 1 : p.stretchX);
        EXPECT_EQ(pages->getStretchY(), p.stretchY);
    }
    f->setInt("placementx", 0, 0, 0);
    f->setInt("placementy", 0, 0, 0);

    // No panel inputs: no folders.
    auto *empty = dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "e"));
    std::vector<std::string> none;
    GAD_FolderItem::collectFolders(empty, none, {"x"}, 0);
    EXPECT_TRUE(none.empty());
    // Its gadget: an empty menu value over an empty switcher.
    empty->setFloat("size", 300, 0, 0);
    empty->setFloat("size", 200, 1, 0);
    auto panel = GAD_Panel::openInHost(empty, nullptr);
    auto *item = itemOf<GAD_FolderItem>(*panel);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->getSwitcher(), nullptr);
    EXPECT_EQ(item->getSwitcher()->getChildCount(), 0);
    auto *menu = dynamic_cast<UI_MenuValue *>(item->getSwitcher()->getValue());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getEntryCount(), 0);
}

// The selector's tabs and the menu's face are drawn in the panel colour
// whether or not the panel is transparent (only the boxes behind it go),
// and the switcher is a panel feel of the folder operator.
TEST_F(GAD_ValueGadgetsTest, FolderSelectorWearsThePanelColour)
{
    auto *f = dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "f"));
    ASSERT_NE(f, nullptr);
    f->setFloat("size", 300, 0, 0);
    f->setFloat("size", 200, 1, 0);
    f->setInput(0, make("a", 100, 50));
    f->setInput(1, make("b", 100, 50));
    for (int source : {0, 2}) {
        SCOPED_TRACE(source);
        f->setInt("foldersrc", source, 0, 0);
        f->setInt("transparent", 0, 0, 0);
        float want[3];
        {
            auto panel = GAD_Panel::openInHost(f, nullptr);
            auto *item = itemOf<GAD_FolderItem>(*panel);
            ASSERT_NE(item, nullptr);
            ASSERT_NE(item->getSwitcher()->getLook(), nullptr);
            item->getSwitcher()->getLook()->getBackground().getRGB(
                &want[0], &want[1], &want[2]);
        }
        f->setInt("transparent", 1, 0, 0);
        auto panel = GAD_Panel::openInHost(f, nullptr);
        auto *item = itemOf<GAD_FolderItem>(*panel);
        ASSERT_NE(item, nullptr);
        GAD_Switcher *sw = item->getSwitcher();
        EXPECT_EQ(sw->getLook(), nullptr);
        EXPECT_EQ(sw->node, f);
        std::vector<UI_Look *> faces;
        UI_Feel *selector = item->getSelector();
        ASSERT_NE(selector, nullptr);
        if (source == 0)
            for (int i = 0; i < selector->getChildCount(); i++)
                faces.push_back(selector->getChild(i)->getLook());
        else
            faces.push_back(selector->getLook());
        ASSERT_EQ(faces.size(), source == 0 ? 2u : 1u);
        for (UI_Look *look : faces) {
            ASSERT_NE(look, nullptr);
            float got[3];
            look->getBackground().getRGB(&got[0], &got[1], &got[2]);
            for (int c = 0; c < 3; c++)
                EXPECT_FLOAT_EQ(got[c], want[c]);
        }
    }
    f->setInt("transparent", 0, 0, 0);
}

// The buttons' area is made as the tabs' area: it opens with a spacer as
// tall as the vertical margin above the buttons. The menu's area lists its
// own parts and starts with the header row.
TEST_F(GAD_ValueGadgetsTest, FolderAreasOpenWithTheVerticalMargin)
{
    auto *f = dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "f"));
    ASSERT_NE(f, nullptr);
    f->setInput(0, make("a", 100, 50));
    f->setInput(1, make("b", 100, 50));
    f->setFloat("margin", 0, 0, 0);
    f->setFloat("margin", 4, 1, 0);
    f->setFloat("size", 300, 0, 0);
    f->setFloat("size", 200, 1, 0);
    const float vertical = 4.0f / float(GADpixelsPerUnit());
    for (int source : {0, 1, 2}) {
        SCOPED_TRACE(source);
        f->setInt("foldersrc", source, 0, 0);
        auto panel = GAD_Panel::openInHost(f, nullptr);
        auto *item = itemOf<GAD_FolderItem>(*panel);
        ASSERT_NE(item, nullptr);
        UI_Feel *selector = item->getSelector();
        ASSERT_NE(selector, nullptr);
        UI_Feel *row = source == 2 ? selector->getParentFeel() : selector;
        UI_Feel *area = row->getParentFeel();
        ASSERT_NE(area, nullptr);
        ASSERT_GE(area->getChildCount(), 2);
        if (source == 2) {
            EXPECT_EQ(area->getChild(0), row);
            // The header row: the vertical margin, no spacing, a row layout,
            // and no stretch of its own (only the menu button in it
            // stretches across).
            EXPECT_FLOAT_EQ(row->getMargin(), vertical);
            EXPECT_FLOAT_EQ(row->getSpacing(), 0.0f);
            EXPECT_EQ(row->getLayoutType(), 2);
            EXPECT_EQ(row->getStretchX(), 0);
            EXPECT_EQ(row->getStretchY(), 0);
            // The menu button stretches across its row and otherwise keeps
            // a menu button's own geometry: the panel's size (300 x 200
            // pixels), spacing and layout belong to the whole component,
            // and would make the button as big as the folder.
            EXPECT_EQ(selector->getStretchX(), 1);
            EXPECT_EQ(selector->getStretchY(), 0);
            auto *menu = dynamic_cast<UI_MenuValue *>(item->getSwitcher()->getValue());
            ASSERT_NE(menu, nullptr);
            SI_MenuButton fresh(nullptr, menu, 51);
            EXPECT_LT(selector->getUnitHeight(), 200.0f / float(GADpixelsPerUnit()) / 2);
            EXPECT_FLOAT_EQ(selector->getMargin(), fresh.getMargin());
            EXPECT_FLOAT_EQ(selector->getSpacing(), fresh.getSpacing());
            EXPECT_EQ(selector->getLayoutType(), fresh.getLayoutType());
            continue;
        }
        UI_Feel *spacer = area->getChild(0);
        EXPECT_EQ(spacer->getChildCount(), 0);
        EXPECT_FLOAT_EQ(spacer->getUnitHeight(), vertical);
        EXPECT_EQ(area->getChild(1), selector);
    }
    f->setFloat("margin", 0, 1, 0);
}

// The beat display follows its operator's direction: three rows across
// (a quarter, a half and a quarter of its height) or a column of six parts
// whose heights are whole pixels: 8%, 50%, 8%, 12% and 10% of the height,
// the buttons taking the rest. Its swirl and LED bars are bound to their
// channels with their own feels.
TEST_F(GAD_ValueGadgetsTest, BeatDisplayFollowsItsDirection)
{
    const struct {
        int dir;
        std::vector<int> heights; // pixels, top to bottom
        bool phaseHasSwirl;
        float width, height; // the swirl's, pixels (width -1: it stretches)
    } cases[] = {{0, {50, 100, 50}, false, 80, 100},
                 {1, {16, 100, 16, 24, 20, 24}, true, -1, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        OP_Node *beat = net->createNode("beat", c.dir ? "column" : "row");
        ASSERT_NE(beat, nullptr);
        beat->setFloat("size", 200, 0, 0);
        beat->setFloat("size", 200, 1, 0);
        beat->setInt("dir", c.dir, 0, 0);
        auto panel = GAD_Panel::openInHost(beat, nullptr);
        auto *item = itemOf<GAD_BeatItem>(*panel);
        ASSERT_NE(item, nullptr);
        // The display's own container holds its parts.
        UI_Feel *display = nullptr, *tempo = nullptr;
        std::vector<UI_Feel *> todo{panel->getArea()};
        while (!todo.empty() && !display) {
            UI_Feel *f = todo.back();
            todo.pop_back();
            for (int i = 0; i < f->getChildCount(); i++) {
                UI_Feel *k = f->getChild(i);
                for (int j = 0; j < k->getChildCount() && !display; j++)
                    if (k->getChild(j)->getValue() == item->getTempoValue()) {
                        tempo = k->getChild(j);
                        display = c.dir ? k : k->getParentFeel()->getParentFeel();
                    }
                todo.push_back(k);
            }
        }
        ASSERT_NE(display, nullptr);
        // The tempo shows in 4 digits and 1 decimal.
        auto *field = dynamic_cast<UI_InputField *>(tempo);
        ASSERT_NE(field, nullptr);
        item->getTempoValue()->setValue(120.0f);
        field->doOpen(); // a closed field shows nothing yet
        EXPECT_STREQ(field->getText(), " 120.0");
        field->doClose();
        ASSERT_EQ(display->getChildCount(), int(c.heights.size()));
        const int ppu = GADpixelsPerUnit();
        for (int i = 0; i < display->getChildCount(); i++) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(display->getChild(i)->getUnitHeight() * float(ppu),
                        float(c.heights[size_t(i)]), 1e-3);
        }
        // The swirl's ramp is bound with the swirl itself, so that the
        // swirl redraws as the beat turns it; across, the phase is bound
        // without a feel, upright with the swirl as well. The binding
        // leaves the swirl its size.
        UI_Feel *ramp = nullptr, *phase = nullptr;
        bool sawPhase = false;
        for (int i = 0; i < item->getChildCount(); i++) {
            GAD_Item *child = item->getChild(i);
            if (child->getChannel() == GAD_BeatItem::RAMP)
                ramp = child->getFeel();
            if (child->getChannel() == GAD_BeatItem::PHASE && !sawPhase) {
                phase = child->getFeel();
                sawPhase = true;
            }
        }
        ASSERT_NE(dynamic_cast<GAD_SwirlFeel *>(ramp), nullptr);
        EXPECT_EQ(phase, c.phaseHasSwirl ? ramp : nullptr);
        if (c.width > 0) {
            EXPECT_NEAR(ramp->getUnitWidth() * float(ppu), c.width, 1e-3);
        }
        EXPECT_NEAR(ramp->getUnitHeight() * float(ppu), c.height, 1e-3);
        // Each LED bar is bound with its own feel, which so redraws as
        // its count moves, and keeps the size the display gave it.
        for (int channel : {GAD_BeatItem::QUARTERBEATS, GAD_BeatItem::BEATS}) {
            SCOPED_TRACE(channel);
            UI_Feel *bar = nullptr;
            for (int i = 0; i < item->getChildCount(); i++)
                if (item->getChild(i)->getChannel() == channel)
                    bar = item->getChild(i)->getFeel();
            ASSERT_NE(bar, nullptr);
            EXPECT_NE(dynamic_cast<GAD_LedBar *>(bar->getLook()), nullptr);
            EXPECT_EQ(bar->getStretchX(), 1);
            EXPECT_EQ(bar->getStretchY(), 1);
            if (c.dir) {
                EXPECT_NEAR(bar->getUnitHeight() * float(ppu), 16.0f, 1e-3);
            }
        }
    }
}

// The beat display's container is the item's own feel: the item base gives
// it the operator's path as its help, and it still stretches both ways and
// stacks its rows whatever the description's placement.
TEST_F(GAD_ValueGadgetsTest, BeatContainerIsTheItemsFeel)
{
    for (int dir : {0, 1}) {
        SCOPED_TRACE(dir);
        OP_Node *beat = net->createNode("beat", dir ? "upright" : "across");
        ASSERT_NE(beat, nullptr);
        beat->setFloat("size", 200, 0, 0);
        beat->setFloat("size", 160, 1, 0);
        beat->setInt("dir", dir, 0, 0);
        auto panel = GAD_Panel::openInHost(beat, nullptr);
        auto *item = itemOf<GAD_BeatItem>(*panel);
        ASSERT_NE(item, nullptr);
        auto *feel = dynamic_cast<GAD_PanelFeel *>(item->getFeel());
        ASSERT_NE(feel, nullptr);
        EXPECT_EQ(feel->node, beat);
        UT_String path;
        beat->getFullPath(path);
        EXPECT_EQ(item->getHelp(), std::string(path.buffer()) + ":");
        EXPECT_EQ(feel->getStretchX(), 1);
        EXPECT_EQ(feel->getStretchY(), 1);
        EXPECT_EQ(feel->getLayoutType(), int(UI_LAYOUT_VERTICAL));
        EXPECT_EQ(feel->getChildCount(), dir ? 6 : 3);
    }
}

// A transparent beat display draws no rectangle behind itself and its
// swirl's flag 1 is clear; an opaque one has the panel-coloured rectangle
// without a border, and its swirl, in "backcol", has the flag set.
TEST_F(GAD_ValueGadgetsTest, BeatDisplayTransparency)
{
    OP_Node *beat = net->createNode("beat", "seethrough");
    ASSERT_NE(beat, nullptr);
    beat->setFloat("size", 200, 0, 0);
    beat->setFloat("size", 160, 1, 0);
    const float back[3] = {0.2f, 0.6f, 0.1f};
    for (int c = 0; c < 3; c++)
        beat->setFloat("backcol", back[c], c, 0);
    for (int dir : {0, 1})
        for (int transparent : {0, 1}) {
            SCOPED_TRACE(std::to_string(dir) + " " + std::to_string(transparent));
            beat->setInt("dir", dir, 0, 0);
            beat->setInt("transparent", transparent, 0, 0);
            auto panel = GAD_Panel::openInHost(beat, nullptr);
            auto *item = itemOf<GAD_BeatItem>(*panel);
            ASSERT_NE(item, nullptr);
            UI_Look *behind = item->getFeel()->getLook();
            if (transparent) {
                EXPECT_EQ(behind, nullptr);
            } else {
                ASSERT_NE(dynamic_cast<UI_Rectangle *>(behind), nullptr);
                EXPECT_EQ(behind->getBorderStyle(), 0);
            }
            UI_Look *swirl = nullptr;
            for (int i = 0; i < item->getChildCount(); i++)
                if (item->getChild(i)->getChannel() == GAD_BeatItem::RAMP)
                    swirl = item->getChild(i)->getFeel()->getLook();
            ASSERT_NE(dynamic_cast<GAD_Swirl *>(swirl), nullptr);
            EXPECT_EQ((swirl->getOptions() & UI_LOOK_BACKGROUND) != 0, !transparent);
            float got[3];
            swirl->getBackground().getRGB(&got[0], &got[1], &got[2]);
            for (int c = 0; c < 3; c++)
                EXPECT_FLOAT_EQ(got[c], back[c]);
        }
}

TEST_F(GAD_ValueGadgetsTest, BeatDisplayBindsItsChannels)
{
    auto *beat = dynamic_cast<CHOP_Beat *>(net->createNode("beat", "beat"));
    ASSERT_NE(beat, nullptr);
    beat->setFloat("size", 200, 0, 0);
    beat->setFloat("size", 160, 1, 0);
    auto panel = GAD_Panel::openInHost(beat, nullptr);
    auto *item = itemOf<GAD_BeatItem>(*panel);
    ASSERT_NE(item, nullptr);
    std::vector<int> channels;
    for (int i = 0; i < item->getChildCount(); i++)
        channels.push_back(item->getChild(i)->getChannel());
    std::sort(channels.begin(), channels.end());
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // Typing a tempo reaches channel 6; the increment control moves the
    // same value.
    UI_Value *tempo = item->getTempoValue();
    ASSERT_NE(tempo, nullptr);
    tempo->setValue(133.0f);
    tempo->changed(nullptr);
    pump();
    EXPECT_NEAR(beat->getChannelValue(GAD_BeatItem::BPM), 133.0f, 1e-3);
    tempo->setValue(GAD_IncrementButton::valueAfter(133.0f, 20, 1.0f));
    tempo->changed(nullptr);
    pump();
    EXPECT_NEAR(beat->getChannelValue(GAD_BeatItem::BPM), 135.0f, 1e-3);

    // In both layouts the "listen" and "tap" buttons reach channels 1 and
    // 0 of the operator, on and off again.
    for (int dir : {0, 1}) {
        SCOPED_TRACE(dir);
        beat->setInt("dir", dir, 0, 0);
        auto shown = GAD_Panel::openInHost(beat, nullptr);
        auto *beatItem = itemOf<GAD_BeatItem>(*shown);
        ASSERT_NE(beatItem, nullptr);
        for (int channel : {int(GAD_BeatItem::LISTEN), int(GAD_BeatItem::TAP)}) {
            SCOPED_TRACE(channel);
            UI_Value *pressed = nullptr;
            for (int i = 0; i < beatItem->getChildCount(); i++)
                if (beatItem->getChild(i)->getChannel() == channel)
                    pressed = beatItem->getChild(i)->getValue();
            ASSERT_NE(pressed, nullptr);
            for (float v : {1.0f, 0.0f}) {
                pressed->setValue(v);
                pressed->changed(nullptr);
                pump();
                EXPECT_EQ(beat->getChannelValue(channel), v);
            }
        }
    }
}


// The across layout's top row, the LED box and the bottom row, at two
// panel shapes: the LED box is as wide as the smaller of 0.6 W and the
// middle row's height (H/2), with a margin of 0.2 and a spacing of 0.1 of
// that width; the top boxes are 0.33, 0.34 and 0.33 W; the increment
// control is W/2 wide. The frame field shows the transport's current frame
// and the reset pair the MIDI device mapper's values.
TEST_F(GAD_ValueGadgetsTest, BeatAcrossRowsAndTheirBindings)
{
    UI_Value time(0.0f);
    SI_Playback transport(&time);
    transport.init(nullptr, nullptr);
    pump();
    ASSERT_EQ(SI_Playback::getCurrent(), &transport);
    UI_Manager *m = UI_Object::getManager();
    ASSERT_NE(m, nullptr);
    const struct {
        float w, h;
        float ledSide; // pixels
    } shapes[] = {{300, 160, 80}, {200, 500, 120}};
    for (const auto &c : shapes) {
        SCOPED_TRACE(std::to_string(int(c.w)) + "x" + std::to_string(int(c.h)));
        OP_Node *beat = net->createNode("beat", nullptr);
        ASSERT_NE(beat, nullptr);
        beat->setFloat("size", c.w, 0, 0);
        beat->setFloat("size", c.h, 1, 0);
        beat->setInt("dir", 0, 0, 0);
        auto panel = GAD_Panel::openInHost(beat, nullptr);
        auto *item = itemOf<GAD_BeatItem>(*panel);
        ASSERT_NE(item, nullptr);
        const float ppu = float(GADpixelsPerUnit());
        auto px = [&](float units) { return units * ppu; };
        UI_Feel *display = item->getFeel();
        ASSERT_EQ(display->getChildCount(), 3);

        UI_Feel *top = display->getChild(0);
        ASSERT_EQ(top->getChildCount(), 3);
        const float widths[3] = {0.33f * c.w, 0.34f * c.w, 0.33f * c.w};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            UI_Feel *cell = top->getChild(i);
            EXPECT_NEAR(px(cell->getUnitWidth()), widths[i], 1e-2);
            ASSERT_EQ(cell->getChildCount(), 2);
            for (int k = 0; k < 2; k++)
                EXPECT_NEAR(px(cell->getChild(k)->getUnitHeight()), c.h / 8, 1e-2);
        }
        // Captions in grey 0.7, left-justified.
        for (int i = 0; i < 2; i++) {
            auto *label = dynamic_cast<UI_Label *>(top->getChild(i)->getChild(0)->getLook());
            ASSERT_NE(label, nullptr);
            EXPECT_STREQ(label->getFixedText(), i ? "Frame" : "BPM");
            EXPECT_EQ(label->getJustify(), int(UI_JUSTIFY_LEFT));
            float rgb[3];
            label->getForeground().getRGB(&rgb[0], &rgb[1], &rgb[2]);
            EXPECT_FLOAT_EQ(rgb[0], 0.7f);
            EXPECT_FLOAT_EQ(rgb[1], 0.7f);
            EXPECT_FLOAT_EQ(rgb[2], 0.7f);
        }
        const struct {
            int cell;
            UI_Value *value;
            int decimals;
        } fields[] = {{0, item->getTempoValue(), 1},
                      {1, transport.getValueSymbol("currentFrame"), 0},
                      {2, m->findValue("mididevice.resetframe", 0), 0}};
        for (const auto &f : fields) {
            SCOPED_TRACE(f.cell);
            auto *field = dynamic_cast<UI_InputField *>(top->getChild(f.cell)->getChild(1));
            ASSERT_NE(field, nullptr);
            ASSERT_NE(f.value, nullptr);
            EXPECT_EQ(field->getValue(), f.value);
            EXPECT_EQ(field->digits, 4);
            EXPECT_EQ(field->decimals, f.decimals);
        }
        auto *reset = dynamic_cast<SI_Button *>(top->getChild(2)->getChild(0));
        ASSERT_NE(reset, nullptr);
        EXPECT_EQ(reset->getButtonType(), int(UI_BUTTON_TOGGLE));
        EXPECT_EQ(reset->getValue(), m->findValue("mididevice.tiebeats", 0));
        ASSERT_NE(reset->getValue(), nullptr);

        UI_Feel *middle = display->getChild(1);
        ASSERT_EQ(middle->getChildCount(), 2);
        EXPECT_NEAR(px(middle->getChild(0)->getUnitWidth()), 0.4f * c.w, 1e-2);
        UI_Feel *leds = middle->getChild(1);
        EXPECT_NEAR(px(leds->getUnitWidth()), c.ledSide, 1e-2);
        EXPECT_NEAR(px(leds->getMargin()), 0.2f * c.ledSide, 1e-2);
        EXPECT_NEAR(px(leds->getSpacing()), 0.1f * c.ledSide, 1e-2);
        ASSERT_EQ(leds->getChildCount(), 2);

        UI_Feel *bottom = display->getChild(2);
        ASSERT_EQ(bottom->getChildCount(), 3);
        auto *increment = dynamic_cast<GAD_IncrementControl *>(bottom->getChild(0));
        ASSERT_NE(increment, nullptr);
        EXPECT_NEAR(px(increment->getUnitWidth()), c.w / 2, 1e-2);
        EXPECT_NEAR(px(increment->getUnitHeight()), c.h / 4, 1e-2);
        const struct {
            int at;
            int type;
        } buttons[] = {{1, UI_BUTTON_TOGGLE}, {2, UI_BUTTON_MOMENTARY}};
        for (const auto &b : buttons) {
            auto *button = dynamic_cast<SI_Button *>(bottom->getChild(b.at));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->getButtonType(), b.type);
        }
    }
}


} // namespace

// A movie panel shows one picture button per movie; pressing one makes its
// movie current and the operator's output follows.
TEST_F(GAD_ValueGadgetsTest, MovieBankSelectsByItsButtons)
{
    auto *m = dynamic_cast<CHOP_MoviePanel *>(net->createNode("movie", "m"));
    ASSERT_NE(m, nullptr);
    GAD_ChannelDescList &list = *m->getGadgetList();
    for (int i = 0; i < 3; i++) {
        auto d = list.newDesc();
        d->name = "movie" + std::to_string(i);
        d->moviePath = "clip" + std::to_string(i) + ".mov";
        list.append(std::move(d));
    }
    m->setFloat("size", 300, 0, 0);
    m->setFloat("size", 100, 1, 0);
    auto panel = GAD_Panel::openInHost(m, nullptr);
    auto *item = itemOf<GAD_MovieItem>(*panel);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getChildCount(), 3);
    UI_Value *v = item->getChild(2)->getValue();
    v->setValue(1.0f);
    v->changed(nullptr);
    pump();
    EXPECT_EQ(m->getCurrentMovie(), 2);
    OP_Context ctx(0);
    CL_Clip *clip = m->getCookedClip(&ctx);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->getTrack(0)->getData()[0], 2.0f);
}

// A row slider's label and value lengths are lengths along its nominal 3
// units: the operator's defaults (label 1, value 0.9) leave the bar the
// rest of the row; long lengths stop at 0.9 of the row; an upright slider
// keeps the lengths as they are.
TEST(GAD_SliderRowSharesTest, LengthsBecomeSharesOfTheRow)
{
    struct Case
    {
        int horizontal;
        float value, label, wantValue, wantLabel;
    } cases[] = {{1, 0.9f, 1.0f, 0.3f, 1.0f / 3.0f},
                 {1, 6.0f, 0.0f, 0.9f, 0.0f},
                 {1, -1.0f, 1.5f, 0.0f, 0.5f},
                 {0, 0.9f, 1.0f, 0.9f, 1.0f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.horizontal << " " << c.value
                                        << " " << c.label);
        float value = c.value, label = c.label;
        GADsliderRowShares(c.horizontal, value, label);
        EXPECT_FLOAT_EQ(value, c.wantValue);
        EXPECT_FLOAT_EQ(label, c.wantLabel);
        if (c.horizontal)
        {
            EXPECT_LT(value + label, 0.97f); // the bar keeps its room
        }
    }
}

// A synth's inputs may reach the same node along many roads: the search
// for folder pages below a Folder CHOP does not walk every road (48 levels
// of operators that each take the next one twice have 2^48 of them), nor
// goes round a node wired into itself. The panels before such wiring
// still give their folders and pages.
TEST_F(GAD_ValueGadgetsTest, FolderSearchIsBoundedOnHostileWiring)
{
    auto *f = dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "f"));
    ASSERT_NE(f, nullptr);
    f->setInput(0, make("a", 100, 50));
    OP_Node *next = net->createNode("constant", "bottom");
    ASSERT_NE(next, nullptr);
    for (int i = 0; i < 48; i++) {
        OP_Node *m = net->createNode("merge", ("m" + std::to_string(i)).c_str());
        ASSERT_NE(m, nullptr);
        m->setInput(0, next);
        m->setInput(1, next);
        next = m;
    }
    f->setInput(1, make("c", 100, 50));
    f->setInput(2, next);
    std::vector<std::string> names;
    GAD_FolderItem::collectFolders(f, names, {}, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Folder 0", "Folder 1"}));
    // The layout shows the same two pages.
    {
        auto panel = GAD_Panel::openInHost(f, nullptr);
        auto *item = itemOf<GAD_FolderItem>(*panel);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->getSwitcher(), nullptr);
        EXPECT_EQ(item->getSwitcher()->getChildCount(), 2);
        auto *menu = dynamic_cast<UI_MenuValue *>(item->getSwitcher()->getValue());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getEntryCount(), 2);
    }

    // A folder among its own inputs' inputs is not searched again.
    auto *g = dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "g"));
    ASSERT_NE(g, nullptr);
    OP_Node *loop = net->createNode("merge", "loop");
    ASSERT_NE(loop, nullptr);
    loop->setInput(0, loop);
    loop->setInput(1, make("d", 100, 50));
    g->setInput(0, loop);
    names.clear();
    GAD_FolderItem::collectFolders(g, names, {}, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Folder 0"}));
}
