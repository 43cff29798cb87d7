// The crossbar: connecting an output to an input from either end, the map
// handed to the bound value one entry per output, a press beside the
// panels dropping a chosen end, a map set from outside, an output index
// too large to store, the pins the connections are drawn between, and the
// rubber band drawn only after a move inside the gadget.
#include "si/SI_Crossbar.h"

#include "si/SI_Install.h"
#include "si/SI_Look.h"
#include "tests/render/RE_TestContext.h"
#include "tests/si/SI_GadgetFixture.h"
#include "ui/UI_Event.h"
#include "ui/UI_Manager.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A panel of n buttons, each 1 unit wide and 0.5 high, one above the other.
struct Panel
{
    explicit Panel(int n) : feel(nullptr, -1, -1, UI_LAYOUT_VERTICAL, 0, 0)
    {
        for (int i = 0; i < n; i++)
        {
            buttons.emplace_back(new UI_Feel(nullptr, 1.0f, 0.5f));
            feel.appendChild(buttons.back().get());
        }
    }
    ~Panel()
    {
        for (auto &b : buttons)
            feel.removeChild(b.get());
    }
    UI_Feel feel;
    std::vector<std::unique_ptr<UI_Feel>> buttons;
};

// A crossbar around a panel of inputs and a panel of outputs, bound to a
// map of one entry per output, all 0.
struct Bay
{
    Bay(int nInputs, int nOutputs)
        : inputs(nInputs), outputs(nOutputs),
          bound(std::vector<int>(size_t(nOutputs), 0).data(), nOutputs)
    {
        bar.appendChild(&inputs.feel);
        bar.appendChild(&outputs.feel);
        bar.layout(nullptr);
        bar.setValue(&bound);
    }
    ~Bay()
    {
        bar.setValue(nullptr);
        bar.removeChild(&inputs.feel);
        bar.removeChild(&outputs.feel);
    }
    Panel inputs, outputs;
    SI_Crossbar bar;
    UI_Value bound;
};

class SI_CrossbarTest : public SI_GadgetFixture
{
protected:
    // A panel's button pressed: its index into the panel's value.
    void press(UI_Feel &panel, int index)
    {
        ASSERT_NE(panel.getValue(), nullptr);
        panel.getValue()->setValue(index);
        panel.getValue()->changed(&panel, 1);
        deliver();
    }
    static std::vector<int> ints(const UI_Value &v)
    {
        std::vector<int> out(size_t(v.getCount()), 0);
        v.getValues(out.data(), int(out.size()));
        return out;
    }
};

TEST_F(SI_CrossbarTest, ConnectsFromEitherEndAndHandsOnTheMap)
{
    Bay bay(4, 3);
    Panel &inputs = bay.inputs, &outputs = bay.outputs;
    SI_Crossbar &bar = bay.bar;
    UI_Value &bound = bay.bound;
    ASSERT_EQ(bar.getInputs(), &inputs.feel);
    ASSERT_EQ(bar.getOutputs(), &outputs.feel);
    UI_ChangeRecorder rec;
    bound.addDependent(&rec);
    deliver();
    rec.phases.clear();

    struct Step { bool inputFirst; int input, output; std::vector<int> map; };
    const Step steps[] = {
        {true, 2, 0, {2, 0, 0}},
        {false, 3, 1, {2, 3, 0}},
        {true, 1, 2, {2, 3, 1}},
        {false, 0, 0, {0, 3, 1}},
    };
    for (const Step &s : steps)
    {
        SCOPED_TRACE(s.input * 10 + s.output);
        if (s.inputFirst)
            press(inputs.feel, s.input);
        else
            press(outputs.feel, s.output);
        EXPECT_EQ(bar.hasPendingSelection(), 1);
        if (s.inputFirst)
            press(outputs.feel, s.output);
        else
            press(inputs.feel, s.input);
        EXPECT_EQ(ints(bound), s.map);
        EXPECT_EQ(bar.getInputSelection().getInt(), -1);
        EXPECT_EQ(bar.getOutputSelection().getInt(), -1);
        EXPECT_EQ(bar.hasPendingSelection(), 0);
    }
    EXPECT_EQ(rec.phases, (std::vector<int>{1, 1, 1, 1}));

    // A press beside the panels drops the chosen end: nothing connects.
    press(inputs.feel, 2);
    UI_Event e = pointer(UI_BUTTON, 0, 0, 1);
    bar.beginPress(&e);
    deliver();
    EXPECT_EQ(bar.hasPendingSelection(), 0);
    press(outputs.feel, 1);
    EXPECT_EQ(ints(bound), (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(bar.getOutputSelection().getInt(), 1);
    press(inputs.feel, 0);

    // A map set from outside is read for the outputs the panel has.
    const int outside[4] = {3, 2, 1, 9};
    bound.setValues(outside, 4);
    bound.changed(nullptr, 1);
    deliver();
    EXPECT_EQ(bar.getMap(), (std::vector<int>{3, 2, 1}));
    bound.removeDependent(&rec);
}

// Hears the bound value's changes with their device state.
class StateRecorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_VALUE_CHANGE)
        {
            data.push_back(e->data);
            modifiers.push_back(e->state.modifiers);
            xs.push_back(e->state.x);
        }
    }
    std::vector<int> data, modifiers, xs;
};

TEST_F(SI_CrossbarTest, TheMapIsAnnouncedWithTheStateOfTheClosingPress)
{
    // The change that completes a pair carries its device state on to the
    // bound value's announcement (data 1), whichever end came second.
    Bay bay(3, 2);
    Panel &inputs = bay.inputs, &outputs = bay.outputs;
    UI_Value &bound = bay.bound;
    deliver();
    StateRecorder rec;
    bound.addDependent(&rec);
    auto pressWith = [&](UI_Feel &panel, int index, int modifiers, int x) {
        UI_DeviceState st;
        st.modifiers = uint16_t(modifiers);
        st.x = int16_t(x);
        panel.getValue()->setValue(index);
        panel.getValue()->changed(&panel, 1, &st);
        deliver();
    };
    pressWith(inputs.feel, 2, 0, 5);
    pressWith(outputs.feel, 0, UI_MOD_SHIFT, 17);
    pressWith(outputs.feel, 1, 0, 6);
    pressWith(inputs.feel, 1, UI_MOD_CTRL, 23);
    EXPECT_EQ(ints(bound), (std::vector<int>{2, 1}));
    EXPECT_EQ(rec.data, (std::vector<int>{1, 1}));
    EXPECT_EQ(rec.modifiers, (std::vector<int>{UI_MOD_SHIFT, UI_MOD_CTRL}));
    EXPECT_EQ(rec.xs, (std::vector<int>{17, 23}));
    bound.removeDependent(&rec);
}

TEST_F(SI_CrossbarTest, AnOutputIndexPastTheLargestMapIsNotStored)
{
    // The map grows to hold the output chosen, and the outputs panel of a
    // dialog may be any gadget whose value is any integer: storing output
    // 2^30 would ask four gigabytes. Past 4096 outputs the pair is dropped
    // like an unconnected one; the selections still return to -1 and the
    // bound value still hears the map of the outputs the panel has.
    Bay bay(2, 2);
    deliver();
    const struct
    {
        int output;
        std::vector<int> map, bound;
    } cases[] = {
        {1, {0, 1}, {0, 1}},
        {4095, {}, {0, 1}},
        {4096, {}, {0, 1}},
        {1 << 30, {}, {0, 1}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.output);
        press(bay.inputs.feel, 1);
        press(bay.outputs.feel, c.output);
        EXPECT_EQ(bay.bar.hasPendingSelection(), 0);
        EXPECT_EQ(ints(bay.bound), c.bound);
        if (!c.map.empty())
        {
            EXPECT_EQ(bay.bar.getMap(), c.map);
        }
        EXPECT_LE(bay.bar.getMap().size(), 4096u);
    }
}

// While one end is chosen the crossbar follows the pointer through the hit
// test of its container, which asks every child in list order until one
// answers: a pointer beside the crossbar (inside the container) erases the
// band. That holds also in a container of many children, whose lookup
// skips the children not under the pointer (the siblings are ten units
// tall, the crossbar one, so that the pointer far right lies away from it
// in that index).
TEST_F(SI_CrossbarTest, ThePointerBesideTheCrossbarErasesTheBand)
{
    for (int siblings : {1, 20})
    {
        SCOPED_TRACE(siblings);
        UI_Feel box(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL, 0, 0);
        Bay bay(2, 2);
        box.appendChild(&bay.bar);
        std::vector<std::unique_ptr<UI_Feel>> others;
        for (int i = 0; i < siblings; i++)
        {
            others.emplace_back(new UI_Feel(nullptr, 1.0f, 10.0f));
            box.appendChild(others.back().get());
        }
        box.layout(nullptr);
        box.doOpen();
        ASSERT_TRUE(bay.bar.isOpen());
        press(bay.inputs.feel, 1);
        ASSERT_EQ(bay.bar.hasPendingSelection(), 1);
        // Inside the crossbar (over its inputs panel), then over the last
        // sibling, far right of it.
        const struct
        {
            int x;
            int state;
        } moves[] = {{bay.bar.getX() + 2, SI_CROSSBAR_DRAW_BAND},
                     {box.getWidth() - 3, SI_CROSSBAR_ERASE_BAND}};
        for (const auto &m : moves)
        {
            SCOPED_TRACE(m.x);
            UI_Event move(UI_MOTION, &box, nullptr);
            move.state.x = int16_t(m.x);
            move.state.y = int16_t(bay.bar.getY() + 2);
            box.findFeelAt(&move);
            EXPECT_EQ(bay.bar.getDrawState(), m.state);
            EXPECT_EQ(bay.bar.getPointerX(), m.x - bay.bar.getX());
        }
        box.doClose();
        bay.bar.getInputSelection().setValue(-1);
        for (auto &o : others)
            box.removeChild(o.get());
        box.removeChild(&bay.bar);
    }
}

TEST_F(SI_CrossbarTest, OnlyTwoChildrenBecomePanels)
{
    for (int n : {1, 3})
    {
        SCOPED_TRACE(n);
        std::vector<std::unique_ptr<Panel>> panels;
        SI_Crossbar bar;
        for (int i = 0; i < n; i++)
        {
            panels.emplace_back(new Panel(2));
            bar.appendChild(&panels.back()->feel);
        }
        bar.layout(nullptr);
        EXPECT_EQ(bar.getInputs(), nullptr);
        EXPECT_EQ(bar.getOutputs(), nullptr);
        for (auto &p : panels)
        {
            EXPECT_EQ(p->feel.getValue(), nullptr);
            bar.removeChild(&p->feel);
        }
    }
}

TEST_F(SI_CrossbarTest, PinsAreMiddlesOfTheFacingEdges)
{
    // At 10 pixels a unit each button is 10 by 5 pixels; the panels stand
    // side by side, inputs left.
    Panel inputs(3), outputs(2);
    SI_Crossbar bar;
    bar.appendChild(&inputs.feel);
    bar.appendChild(&outputs.feel);
    bar.layout(nullptr);
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        int x, y;
        bar.inputPin(i, &x, &y);
        UI_Feel *b = inputs.buttons[size_t(i)].get();
        EXPECT_EQ(x, inputs.feel.getX() + b->getX() + 10);
        EXPECT_EQ(y, inputs.feel.getY() + b->getY() + 2);
        if (i < 2)
        {
            UI_Feel *o = outputs.buttons[size_t(i)].get();
            bar.outputPin(i, &x, &y);
            EXPECT_EQ(x, outputs.feel.getX() + o->getX());
            EXPECT_EQ(y, outputs.feel.getY() + o->getY() + 2);
            // The outputs panel lies right of the inputs.
            EXPECT_GE(x, 10);
        }
    }
    int x = 7, y = 7;
    bar.outputPin(5, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    bar.removeChild(&inputs.feel);
    bar.removeChild(&outputs.feel);
}

TEST_F(SI_CrossbarTest, StackedPanelsPinTheFacingHorizontalEdges)
{
    // Panels stacked (a vertical crossbar): an input's pin is the middle of
    // its button's bottom edge and an output's the middle of its top edge,
    // y counting upward. Buttons are 10 by 5 pixels.
    Panel inputs(2), outputs(2);
    SI_Crossbar bar;
    bar.setLayoutType(UI_LAYOUT_VERTICAL);
    bar.appendChild(&inputs.feel);
    bar.appendChild(&outputs.feel);
    bar.layout(nullptr);
    for (int i = 0; i < 2; i++)
    {
        SCOPED_TRACE(i);
        int x, y;
        UI_Feel *b = inputs.buttons[size_t(i)].get();
        bar.inputPin(i, &x, &y);
        EXPECT_EQ(x, inputs.feel.getX() + b->getX() + 5);
        EXPECT_EQ(y, inputs.feel.getY() + b->getY());
        UI_Feel *o = outputs.buttons[size_t(i)].get();
        bar.outputPin(i, &x, &y);
        EXPECT_EQ(x, outputs.feel.getX() + o->getX() + 5);
        EXPECT_EQ(y, outputs.feel.getY() + o->getY() + 5);
    }
    bar.removeChild(&inputs.feel);
    bar.removeChild(&outputs.feel);
}

TEST_F(SI_CrossbarTest, DialogsBuildACrossbarAroundTwoStrips)
{
    SIinstallListGadgets();
    UI_SymbolTables owner("owner");
    const char *text =
        "xb = CROSSBAR { VALUE(map.val)\n"
        "  BUTTONSTRIP radio { LAYOUT(vertical)\n"
        "    BUTTON LOOKTEXT(push, \"a\"); BUTTON LOOKTEXT(push, \"b\"); }\n"
        "  BUTTONSTRIP radio { LAYOUT(vertical)\n"
        "    BUTTON LOOKTEXT(push, \"x\"); BUTTON LOOKTEXT(push, \"y\");\n"
        "    BUTTON LOOKTEXT(push, \"z\"); }\n"
        "}\n";
    testing::internal::CaptureStderr();
    ASSERT_EQ(UIparseBytesFor(text, strlen(text), "crossbar.ui", &owner), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("plain feel"), std::string::npos) << err;
    auto *xb = dynamic_cast<SI_Crossbar *>(owner.getObjectSymbol("xb"));
    ASSERT_NE(xb, nullptr) << err;
    xb->layout(nullptr);
    ASSERT_NE(xb->getOutputs(), nullptr);
    EXPECT_EQ(xb->getOutputs()->getChildCount(), 3);
    press(*xb->getInputs(), 1);
    press(*xb->getOutputs(), 2);
    UI_Value *map = owner.getValueSymbol("map.val", 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ints(*map), (std::vector<int>{0, 0, 1}));
}

// The rubber band that follows the pointer while one end is chosen is a
// white line from the chosen pin to the pointer; the connections are
// black. Drawn over a black window, only the band shows.
class SI_CrossbarGLTest : public kvtest::RenderContextTest
{
};

TEST_F(SI_CrossbarGLTest, TheRubberBandFollowsThePointerInsideOnly)
{
    testing::internal::CaptureStderr(); // the missing resource file
    UI_Manager manager(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    manager.setOffscreenPixelsPerUnit(10);
    // Two panels of one 40 by 40 pixel cell each, side by side: the input
    // pin is the middle of the first cell's right edge, (40, 20).
    UI_Feel inputs(nullptr, -1, -1, UI_LAYOUT_VERTICAL, 0, 0);
    UI_Feel outputs(nullptr, -1, -1, UI_LAYOUT_VERTICAL, 0, 0);
    UI_Feel in0(nullptr, 4.0f, 4.0f), out0(nullptr, 4.0f, 4.0f);
    inputs.appendChild(&in0);
    outputs.appendChild(&out0);
    SI_Crossbar bar;
    bar.appendChild(&inputs);
    bar.appendChild(&outputs);
    bar.layout(nullptr);
    bar.doOpen();
    int px, py;
    bar.inputPin(0, &px, &py);
    ASSERT_EQ(px, 40);
    ASSERT_EQ(py, 20);
    ASSERT_NE(inputs.getValue(), nullptr);
    inputs.getValue()->setValue(0);
    // Halfway from the pin to (70, 30), or on the way to (120, 30): the
    // brightest pixel of the column about (55, 25).
    auto brightest = [&] {
        int b = 0;
        for (int y = 18; y <= 28; y++)
            for (int c = 0; c < 3; c++)
                b = std::max(b, int(pixel(55, y)[size_t(c)]));
        return b;
    };
    const struct
    {
        const char *what;
        int pointerX; // -1: no move before the draw
        int drawState;
        bool band;
    } cases[] = {
        // A move inside draws a white line from the chosen pin.
        {"moved inside", 70, SI_CROSSBAR_DRAW_BAND, true},
        // A move outside erases it.
        {"moved outside", 120, SI_CROSSBAR_ERASE_BAND, false},
        // Any other redraw draws the gadget without the band, even though
        // the last move was inside.
        {"inside, then a plain redraw", 70, SI_CROSSBAR_DRAW_BAND, true},
        {"the plain redraw", -1, SI_CROSSBAR_DRAW_ALL, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        if (c.pointerX >= 0)
        {
            UI_Event move(UI_MOTION, &bar, nullptr);
            move.state.x = int16_t(c.pointerX);
            move.state.y = 30;
            bar.findFeelAt(&move);
        }
        EXPECT_EQ(bar.getDrawState(), c.drawState);
        bar.draw(theRender, 0, 0);
        EXPECT_EQ(bar.getDrawState(), SI_CROSSBAR_DRAW_ALL);
        EXPECT_EQ(bar.isBandShown(), c.band ? 1 : 0);
        if (c.band)
        {
            EXPECT_GE(brightest(), 250);
        }
        else
        {
            EXPECT_LT(brightest(), 100);
        }
    }
    bar.doClose();
    inputs.getValue()->setValue(-1);
    bar.removeChild(&inputs);
    bar.removeChild(&outputs);
    inputs.removeChild(&in0);
    outputs.removeChild(&out0);
}

} // namespace
