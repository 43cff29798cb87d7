#include "si/SI_RampEdit.h"

#include "math/UT_Ramp.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_ChartLooks.h"
#include "ui/UI_DragArea.h"
#include "ui/UI_Event.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>

namespace {

// A horizontal editor over a ramp red (0) - green (0.5) - blue (1). The
// colours between keys are numpy.interp over the keys:
//   numpy.interp(0.6, [0, 0.5, 1], channel) -> (0, 0.8, 0.2, 1)
//   numpy.interp(0.75, [0, 0.5, 1], channel) -> (0, 0.5, 0.5, 1)
class SI_RampEditTest : public UI_GadgetFixture
{
protected:
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1},
                    blue[4] = {0, 0, 1, 1};
        ramp.addKey(0, red);
        ramp.addKey(0.5f, green);
        ramp.addKey(1, blue);
        rampValue.reset(new UI_Value(static_cast<void *>(&ramp)));
        editor.reset(new SI_RampEdit());
        editor->setSize(4, 1);
        editor->setValue(rampValue.get());
        editor->setColorValue(&colour);
        editor->doOpen();
        rampValue->addDependent(&heard);
    }
    void TearDown() override
    {
        rampValue->removeDependent(&heard);
        editor.reset();
        rampValue.reset();
        UI_GadgetFixture::TearDown();
    }
    // The pointer at (p, q) fractions, as the drag area reports it.
    void pointer(float p, float q, int reason)
    {
        const float f[2] = {p, q};
        editor->getPointer().setValues(f, 2);
        editor->getPointer().changed(nullptr, reason);
        for (int i = 0; i < 4; i++)
            queue->deliverPass();
    }
    std::vector<float> keyPositions() const
    {
        std::vector<float> out;
        for (int i = 0; i < ramp.getNodeCount(); i++)
            out.push_back(ramp.getKeys()[i].pos);
        return out;
    }
    static void expectColour(const float *c, float r, float g, float b)
    {
        EXPECT_NEAR(c[0], r, 1e-5);
        EXPECT_NEAR(c[1], g, 1e-5);
        EXPECT_NEAR(c[2], b, 1e-5);
    }

    UT_Ramp ramp;
    std::unique_ptr<UI_Value> rampValue;
    std::unique_ptr<SI_RampEdit> editor;
    UI_Value colour{static_cast<const float *>(nullptr), 0};
    UI_ChangeRecorder heard;
};

} // namespace

TEST_F(SI_RampEditTest, APressPicksANearKeyOrAddsOne)
{
    pointer(0.52f, 0.5f, 3);
    EXPECT_EQ(ramp.getNodeCount(), 3);
    EXPECT_FLOAT_EQ(ramp.getCurrentKey()->pos, 0.5f);
    float c[4];
    colour.getValues(c, 4);
    expectColour(c, 0, 1, 0);
    pointer(0.52f, 0.5f, 1);

    pointer(0.6f, 0.5f, 3);
    ASSERT_EQ(ramp.getNodeCount(), 4);
    EXPECT_FLOAT_EQ(ramp.getCurrentKey()->pos, 0.6f);
    expectColour(ramp.getCurrentKey()->rgba, 0, 0.8f, 0.2f);
    colour.getValues(c, 4);
    expectColour(c, 0, 0.8f, 0.2f);
    ASSERT_FALSE(heard.phases.empty());
    EXPECT_EQ(heard.phases.back(), 3);
}

TEST_F(SI_RampEditTest, DraggingOffRemovesAndBackRestores)
{
    pointer(0.75f, 0.5f, 3); // a new key (0, 0.5, 0.5)
    ASSERT_EQ(ramp.getNodeCount(), 4);
    pointer(0.8f, 0.5f, 2);
    EXPECT_EQ(keyPositions(), (std::vector<float>{0, 0.5f, 0.8f, 1}));
    pointer(0.8f, 1.6f, 2); // off the ramp
    EXPECT_FALSE(editor->isOnRamp());
    EXPECT_EQ(keyPositions(), (std::vector<float>{0, 0.5f, 1}));
    pointer(0.3f, 0.4f, 2); // back, elsewhere
    EXPECT_TRUE(editor->isOnRamp());
    EXPECT_EQ(keyPositions(), (std::vector<float>{0, 0.3f, 0.5f, 1}));
    expectColour(ramp.getCurrentKey()->rgba, 0, 0.5f, 0.5f);
    heard.phases.clear();
    UI_ChangeRecorder colourHeard;
    colour.addDependent(&colourHeard);
    pointer(0.3f, 0.4f, 1);
    // The release announces the ramp once: the colour it then copies out
    // is announced with the editor as source, and an interest whose
    // target is the source is not told, so it does not come back.
    EXPECT_EQ(heard.phases, (std::vector<int>{1}));
    // The colour goes out and is announced (data 1) although the colour
    // value held it already.
    EXPECT_EQ(colourHeard.phases, (std::vector<int>{1}));
    float c[4];
    colour.getValues(c, 4);
    expectColour(c, 0, 0.5f, 0.5f);
    colour.removeDependent(&colourHeard);

    // Unless forced, a copy that finds the colour equal does nothing: a
    // press that picks the current key again announces no colour.
    colourHeard.phases.clear();
    colour.addDependent(&colourHeard);
    pointer(0.3f, 0.5f, 3);
    EXPECT_TRUE(colourHeard.phases.empty());
    colour.removeDependent(&colourHeard);
}

TEST_F(SI_RampEditTest, TheFirstKeyStaysAndTheColourValueRecolours)
{
    pointer(0.01f, 0.5f, 3);
    EXPECT_EQ(ramp.getCurrentKey(), ramp.getKeys());
    pointer(0.01f, -0.8f, 2);
    EXPECT_TRUE(editor->isOnRamp());
    EXPECT_EQ(ramp.getNodeCount(), 3);
    EXPECT_FLOAT_EQ(ramp.getKeys()[0].pos, 0.0f);
    pointer(0.01f, -0.8f, 1);

    // The owner recolours the current key through the colour value.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    colour.setValues(grey, 4);
    heard.phases.clear();
    colour.changed(nullptr, 7);
    for (int i = 0; i < 4; i++)
        queue->deliverPass();
    expectColour(ramp.getKeys()[0].rgba, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(heard.phases, (std::vector<int>{7}));
}

// The bound value may point at a ramp without keys in the middle of a
// drag (its owner emptied or replaced it): a drag off the ramp then has no
// key to take away and the pointer counts as still on the ramp, as with
// the first key; nothing is read from a key that is not there.
TEST_F(SI_RampEditTest, AnEmptiedRampMidDragLosesNoKey)
{
    pointer(0.75f, 0.5f, 3);
    UT_Ramp empty;
    rampValue->setPointer(&empty);
    rampValue->changed(nullptr, 1);
    for (int i = 0; i < 4; i++)
        queue->deliverPass();
    ASSERT_EQ(editor->getRamp(), &empty);
    pointer(0.8f, 0.5f, 2);
    pointer(0.8f, 1.6f, 2);
    EXPECT_TRUE(editor->isOnRamp());
    pointer(0.8f, 1.6f, 1);
    EXPECT_EQ(empty.getNodeCount(), 0);
    rampValue->setPointer(&ramp);
}

// The ramp runs along the editor's longer side in pixels, whatever its
// layout: p is the pointer's fraction along that side and q across it, so
// a tall editor adds the key at the pointer's height and counts a pointer
// beside it (not below it) as off the ramp.
TEST_F(SI_RampEditTest, TheRampRunsAlongTheLongerSide)
{
    struct Case
    {
        const char *what;
        float width, height;
        float pressX, pressY; // fractions of the editor
        float awayX, awayY;   // a drag that leaves the ramp
    };
    const Case cases[] = {
        {"wide", 4, 1, 0.6f, 0.5f, 0.6f, 1.6f},
        {"tall", 1, 4, 0.5f, 0.6f, 1.6f, 0.6f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        editor->setSize(c.width, c.height);
        pointer(c.pressX, c.pressY, 3);
        ASSERT_EQ(keyPositions(), (std::vector<float>{0, 0.5f, 0.6f, 1}));
        // Across the ramp but still on it: the key stays.
        const float within[2] = {c.width > c.height ? c.pressX : 0.9f,
                                 c.width > c.height ? 0.9f : c.pressY};
        pointer(within[0], within[1], 2);
        EXPECT_TRUE(editor->isOnRamp());
        EXPECT_EQ(ramp.getNodeCount(), 4);
        pointer(c.awayX, c.awayY, 2);
        EXPECT_FALSE(editor->isOnRamp());
        pointer(c.awayX, c.awayY, 1);
        EXPECT_EQ(keyPositions(), (std::vector<float>{0, 0.5f, 1}));
    }
}

// The pointer comes from the drag area the editor lays over itself: a
// press, a drag off the ramp and the release at its pixels (40 x 10 at 10
// pixels a unit) add a key at 0.6 and take it off again; the pointer is
// not held to the area, so the drag below it is seen.
TEST_F(SI_RampEditTest, ItsDragAreaReadsThePointerOverTheWholeEditor)
{
    UI_FocusHolder holder;
    holder.appendChild(editor.get());
    editor->layout(nullptr);
    UI_DragArea *area = editor->getDragArea();
    ASSERT_NE(area, nullptr);
    // The area is made with the ramp drawing.
    EXPECT_EQ(area->getLook(), editor->getLook());
    EXPECT_EQ(area->getParentFeel(), editor.get());
    EXPECT_FLOAT_EQ(area->getUnitWidth(), editor->getUnitWidth());
    EXPECT_FLOAT_EQ(area->getUnitHeight(), editor->getUnitHeight());
    auto deliver = [this] {
        for (int i = 0; i < 4; i++)
            queue->deliverPass();
    };
    UI_Event press = UI_GadgetFixture::pointer(UI_BUTTON, 24, 5, 1);
    area->beginPress(&press);
    deliver();
    ASSERT_EQ(ramp.getNodeCount(), 4);
    EXPECT_FLOAT_EQ(ramp.getCurrentKey()->pos, 0.6f);
    UI_Event below = UI_GadgetFixture::pointer(UI_MOTION, 24, 30, 1);
    area->dragMoved(&below);
    deliver();
    EXPECT_FALSE(editor->isOnRamp());
    EXPECT_EQ(keyPositions(), (std::vector<float>{0, 0.5f, 1}));
    UI_Event release = UI_GadgetFixture::pointer(UI_BUTTON, 24, 30, 0);
    area->loseFocus(&release);
    deliver();
    EXPECT_EQ(heard.phases.back(), 1);
    holder.removeChild(editor.get());
}

// A look a dialog puts on the editor gives the ramp drawing its border;
// the ramp is still what is drawn.
TEST_F(SI_RampEditTest, AGivenLookLendsTheRampItsBorder)
{
    UI_Look *ramp = editor->getLook();
    UI_Look framed;
    framed.setBorderStyle(UI_BORDER_LINE);
    editor->setLook(&framed);
    editor->layout(nullptr);
    EXPECT_EQ(editor->getLook(), ramp);
    EXPECT_EQ(ramp->getBorderStyle(), UI_BORDER_LINE);
}

// The drawing is given the bound value, not a copy of its pointer: it
// shows the ramp the value points to now, even before the value announces
// the change.
TEST_F(SI_RampEditTest, TheDrawingFollowsTheBoundValue)
{
    auto *look = dynamic_cast<UI_Ramp *>(editor->getLook());
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->getRamp(), &ramp);
    UT_Ramp other;
    const float white[4] = {1, 1, 1, 1};
    other.addKey(0, white);
    rampValue->setPointer(&other);
    EXPECT_EQ(look->getRamp(), &other);
    // A deleted value leaves the drawing with no ramp.
    rampValue->removeDependent(&heard);
    rampValue.reset(new UI_Value(static_cast<void *>(&ramp)));
    EXPECT_EQ(look->getRamp(), nullptr);
    EXPECT_EQ(editor->getRamp(), nullptr);
    rampValue->addDependent(&heard);
}

// An editor without a size takes its own: 2.0 by 0.5 UI units in a row,
// 0.5 by 2.0 in a column (layout bit 1); a dimension that is set stays.
// (Grown from its drag area by the toolkit instead, it took the area's
// size and the rule never ran.) The drag area only fills the editor: a
// column is not widened to the ramp drawing's own preferred width (1.5
// units and its borders), which it used to be.
TEST_F(SI_RampEditTest, AnUnsizedEditorTakesItsOwnSize)
{
    UI_Ramp look(nullptr, UI_BORDER_BEVEL);
    float areaW = 0, areaH = 0;
    look.getPreferredSize(nullptr, &areaW, &areaH);
    ASSERT_GT(areaW, 0.5f); // the drawing alone would want more than 0.5
    struct Case
    {
        const char *what;
        int layout;
        float width, height; // as set (0: unset)
        float w, h;          // expected
    };
    const Case cases[] = {
        {"row", UI_LAYOUT_HORIZONTAL, 0, 0, 2.0f, 0.5f},
        {"column", UI_LAYOUT_VERTICAL, 0, 0, 0.5f, 2.0f},
        {"row with a width", UI_LAYOUT_HORIZONTAL, 3.0f, 0, 3.0f, 0.5f},
        {"column with a height", UI_LAYOUT_VERTICAL, 0, 1.0f, 0.5f, 1.0f},
        {"column with a width", UI_LAYOUT_VERTICAL, 0.8f, 0, 0.8f, 2.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        SI_RampEdit e;
        e.setLayoutType(c.layout);
        e.setSize(c.width, c.height);
        e.setValue(rampValue.get());
        float w = 0, h = 0;
        e.getNaturalSize(nullptr, &w, &h);
        EXPECT_NEAR(w, c.w, 1e-4);
        EXPECT_NEAR(h, c.h, 1e-4);
        EXPECT_NEAR(e.getUnitWidth(), c.w, 1e-4);
        EXPECT_NEAR(e.getUnitHeight(), c.h, 1e-4);
        // The drag area, with no margins, covers the whole editor.
        ASSERT_NE(e.getDragArea(), nullptr);
        EXPECT_NEAR(e.getDragArea()->getUnitWidth(), c.w, 1e-4);
        EXPECT_NEAR(e.getDragArea()->getUnitHeight(), c.h, 1e-4);
    }
}

// What each step of a drag tells the bound value: a press that adds a key
// announces 3, every move, departure and return announces the reason
// (2), and a release whose position is unchanged still announces once.
// A return at the very start of the ramp puts the key at 0.001 (at 0 it
// would sit on the first key), with the colour it had when it was taken
// off (numpy.interp(0.75, [0, 0.5, 1], channel) -> (0, 0.5, 0.5)).
TEST_F(SI_RampEditTest, EachDragStepAnnouncesAndAReturnAtZeroLandsAt0001)
{
    struct Step
    {
        const char *what;
        float p, q;
        int reason;
        std::vector<int> heard;
        std::vector<float> keys;
        bool onRamp;
    };
    const Step steps[] = {
        {"press adds", 0.75f, 0.5f, 3, {3}, {0, 0.5f, 0.75f, 1}, true},
        {"press again picks", 0.76f, 0.5f, 3, {}, {0, 0.5f, 0.75f, 1}, true},
        {"move", 0.8f, 0.5f, 2, {2}, {0, 0.5f, 0.8f, 1}, true},
        {"same place", 0.8f, 0.5f, 2, {}, {0, 0.5f, 0.8f, 1}, true},
        {"off", 0.8f, 1.2f, 2, {2}, {0, 0.5f, 1}, false},
        {"still off", 0.4f, -0.5f, 2, {}, {0, 0.5f, 1}, false},
        {"back at 0", 0.0f, 1.0f, 2, {2}, {0, 0.001f, 0.5f, 1}, true},
        {"release in place", 0.0f, 1.0f, 1, {1}, {0, 0.001f, 0.5f, 1}, true},
    };
    for (const Step &s : steps)
    {
        SCOPED_TRACE(s.what);
        heard.phases.clear();
        pointer(s.p, s.q, s.reason);
        EXPECT_EQ(heard.phases, s.heard);
        EXPECT_EQ(editor->isOnRamp() != 0, s.onRamp);
        const std::vector<float> got = keyPositions();
        ASSERT_EQ(got.size(), s.keys.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], s.keys[i], 1e-6) << i;
    }
    EXPECT_NEAR(ramp.getCurrentKey()->pos, 0.001f, 1e-6);
    expectColour(ramp.getCurrentKey()->rgba, 0, 0.5f, 0.5f);
    float c[4];
    colour.getValues(c, 4);
    expectColour(c, 0, 0.5f, 0.5f);
}

// Binding a ramp and giving a colour value both copy the current key's
// colour out, announced with data 1, but only when the colour differs.
TEST_F(SI_RampEditTest, BindingAndAColourValueCopyTheCurrentKeyColour)
{
    ramp.setCurrentKey(ramp.getKeys() + 1); // green at 0.5
    UI_Value other{static_cast<const float *>(nullptr), 0};
    const float white[4] = {1, 1, 1, 1};
    other.setValues(white, 4);
    UI_ChangeRecorder otherHeard;
    other.addDependent(&otherHeard);

    auto deliver = [&] {
        for (int i = 0; i < 4; i++)
            queue->deliverPass();
    };
    SI_RampEdit e;
    e.setColorValue(&other); // no ramp yet: nothing to copy
    deliver();
    float c[4];
    other.getValues(c, 4);
    expectColour(c, 1, 1, 1);
    EXPECT_TRUE(otherHeard.phases.empty());

    e.setValue(rampValue.get());
    deliver();
    EXPECT_EQ(e.getRamp(), &ramp);
    other.getValues(c, 4);
    expectColour(c, 0, 1, 0);
    EXPECT_EQ(otherHeard.phases, (std::vector<int>{1}));

    // Equal already: a second colour value given the same colour is not
    // told; the first one stops hearing from the editor.
    otherHeard.phases.clear();
    UI_Value same{static_cast<const float *>(nullptr), 0};
    const float green[4] = {0, 1, 0, 1};
    same.setValues(green, 4);
    UI_ChangeRecorder sameHeard;
    same.addDependent(&sameHeard);
    e.setColorValue(&same);
    deliver();
    EXPECT_TRUE(sameHeard.phases.empty());
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
    other.setValues(grey, 4);
    other.changed(nullptr, 5);
    deliver();
    expectColour(ramp.getKeys()[1].rgba, 0, 1, 0);
    e.setColorValue(nullptr);
    other.removeDependent(&otherHeard);
    same.removeDependent(&sameHeard);
}

// A dialog's tree is destroyed with destroy(): the drag area the editor
// made at its layout is a part it owns, deleted once with it, and the
// editor takes no other child that destroy() would have to free.
TEST_F(SI_RampEditTest, DestroyDeletesTheLaidOutEditorAndItsAreaOnce)
{
    auto *e = new SI_RampEdit();
    e->setSize(4, 1);
    e->layout(nullptr);
    ASSERT_NE(e->getDragArea(), nullptr);
    EXPECT_EQ(e->getDragArea()->getParentFeel(), e);
    EXPECT_FALSE(e->takesChildren());
    e->destroy();
}
