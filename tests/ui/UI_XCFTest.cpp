#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Value.h"
#include "ui/UI_XCF.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// 100 pixels a unit: a float ladder is 57 by 250 pixels, five rows of 50.
class UI_XCFTest : public UI_GadgetFixture
{
protected:
    UI_XCFTest() : UI_GadgetFixture(100) {}
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        manager->setOffscreenScreen(1000, 800);
    }
    // A ladder of a kind at the origin on a value, sized as it wants.
    std::unique_ptr<UI_XCF> ladder(int kind, UI_Value &v)
    {
        std::unique_ptr<UI_XCF> x(new UI_XCF(kind, nullptr, nullptr, 0, 0));
        x->setValue(&v);
        x->defaultSize(nullptr);
        x->setPosition(0, 0);
        return x;
    }
    static UI_Event at(int x, int y, int modifiers = 0)
    {
        UI_Event e = pointer(UI_MOTION, x, y, UI_BUTTON_LEFT);
        e.state.modifiers = uint16_t(modifiers);
        return e;
    }
};

} // namespace

TEST_F(UI_XCFTest, StepsForTravelFollowTheExactModel)
{
    // tests/ui/data/ladder_model.py at 100 pixels a unit.
    const struct
    {
        int pixels, steps;
    } cases[] = {{20, 0},   {25, 0},   {26, 0},   {30, 1},     {40, 2},
                 {-30, 0},  {-40, -1}, {989, 96}, {995, 97},   {100000, 9998}};
    for (const auto &c : cases)
        EXPECT_EQ(UI_XCF::stepsForTravel(c.pixels, 100), c.steps) << c.pixels;
}

TEST_F(UI_XCFTest, DragOnTheStepOneRow)
{
    // Row 1 (step 1) of a float ladder: y from 150 to 199.
    const struct
    {
        const char *name;
        std::vector<int> drags; // travel of each drag from the press
        int modifiers;
        float value;
        std::vector<int> phases;
    } cases[] = {
        {"0.2 right", {20}, 0, 5, {}},
        {"0.3 right", {30}, 0, 6, {3, 1}},
        {"0.4 right", {40}, 0, 7, {3, 1}},
        {"0.3 left", {-30}, 0, 5, {}},
        {"0.4 left", {-40}, 0, 4, {3, 1}},
        {"two steps then back", {30, 40, 30}, 0, 6, {3, 2, 2, 1}},
        {"Ctrl gives the delta alone", {40}, UI_MOD_CTRL, 2, {3, 1}},
        {"press and release", {}, 0, 5, {}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Value v(5.0f);
        UI_ChangeRecorder watcher;
        v.addDependent(&watcher);
        std::unique_ptr<UI_XCF> x = ladder(UI_XCF_FLOAT, v);
        // Pressed at x 110: the travel stays on the screen.
        UI_Event press = at(110, 175);
        x->track(&press, UI_XCF_PRESS);
        EXPECT_EQ(x->getRow(), 1);
        int last = 110;
        for (int dx : c.drags)
        {
            UI_Event e = at(110 + dx, 175, c.modifiers);
            x->track(&e, UI_XCF_DRAG);
            last = 110 + dx;
        }
        UI_Event release = at(last, 175, c.modifiers);
        x->track(&release, UI_XCF_RELEASE);
        queue->processEvents(0);
        EXPECT_FLOAT_EQ(v.getFloat(), c.value);
        EXPECT_EQ(watcher.phases, c.phases);
        v.removeDependent(&watcher);
    }
}

TEST_F(UI_XCFTest, RowFollowsThePointerOnlyNearThePressUnlessShift)
{
    UI_Value v(0.0f);
    std::unique_ptr<UI_XCF> x = ladder(UI_XCF_FLOAT, v);
    UI_Event press = at(10, 240); // top row: step 10
    x->track(&press, UI_XCF_PRESS);
    EXPECT_EQ(x->getRow(), 0);
    UI_Event down = at(20, 20); // still within a quarter unit
    x->track(&down, UI_XCF_DRAG);
    EXPECT_EQ(x->getRow(), 4);
    UI_Event far = at(60, 120); // past it: the row stays
    x->track(&far, UI_XCF_DRAG);
    EXPECT_EQ(x->getRow(), 4);
    UI_Event shifted = at(60, 120, UI_MOD_SHIFT);
    x->track(&shifted, UI_XCF_DRAG);
    EXPECT_EQ(x->getRow(), 2);
    // 0.5 units right on the 0.1 row: round(10 x 0.25) = 3 steps.
    EXPECT_NEAR(v.getFloat(), 0.3f, 1e-6);
}

// A press picks its row wherever it lies: the row search runs past the
// column's ends, so a press above the column takes the top row and one below
// it the bottom row, not the row of an earlier press.
TEST_F(UI_XCFTest, PressSelectsTheRowEvenOutsideTheColumn)
{
    const struct
    {
        const char *name;
        int kind, y, row;
    } cases[] = {
        {"float, inside row 1", UI_XCF_FLOAT, 175, 1},
        {"float, above", UI_XCF_FLOAT, 300, 0},
        {"float, below", UI_XCF_FLOAT, -10, 4},
        {"integer, above", UI_XCF_INTEGER, 200, 0},
        {"integer, below", UI_XCF_INTEGER, -5, 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Value v(0.0f);
        std::unique_ptr<UI_XCF> x = ladder(c.kind, v);
        // An earlier press on a middle row.
        UI_Event middle = at(10, c.kind == UI_XCF_FLOAT ? 125 : 75);
        x->track(&middle, UI_XCF_PRESS);
        ASSERT_EQ(x->getRow(), c.kind == UI_XCF_FLOAT ? 2 : 1);
        UI_Event press = at(10, c.y);
        x->track(&press, UI_XCF_PRESS);
        EXPECT_EQ(x->getRow(), c.row);
    }
}

TEST_F(UI_XCFTest, PointerWrapsAtTheScreenEdgeAndLapsCount)
{
    UI_Value v(5.0f);
    std::unique_ptr<UI_XCF> x = ladder(UI_XCF_FLOAT, v);
    UI_Event press = at(10, 175);
    x->track(&press, UI_XCF_PRESS);
    UI_Event edge = at(999, 175); // W - 1: the pointer goes to x 5
    x->track(&edge, UI_XCF_DRAG);
    EXPECT_FLOAT_EQ(v.getFloat(), 5 + 96);
    UI_Event stale = at(998, 175); // still the old side: ignored
    x->track(&stale, UI_XCF_DRAG);
    EXPECT_EQ(x->getLaps(), 0);
    UI_Event after = at(5, 175); // one screen width on
    x->track(&after, UI_XCF_DRAG);
    EXPECT_EQ(x->getLaps(), 1);
    EXPECT_FLOAT_EQ(v.getFloat(), 5 + 97);
}

// A release that still reports the old side of the screen after a wrap is
// ignored, but the value captured at the start of the drag is let go all
// the same: kept, it would be the start of the next press's drag.
TEST_F(UI_XCFTest, IgnoredReleaseAfterAWrapLetsTheStartGo)
{
    UI_Value v(5.0f);
    std::unique_ptr<UI_XCF> x = ladder(UI_XCF_FLOAT, v);
    UI_Event press = at(10, 175);
    x->track(&press, UI_XCF_PRESS);
    UI_Event edge = at(999, 175);
    x->track(&edge, UI_XCF_DRAG);
    UI_Event stale = at(998, 175);
    x->track(&stale, UI_XCF_RELEASE);
    EXPECT_FLOAT_EQ(v.getFloat(), 5 + 96);
    // 1 unit right on the step-1 row: round(10 (1 - 0.25)) = 8 steps from
    // the value at this press.
    UI_Event again = at(10, 175);
    x->track(&again, UI_XCF_PRESS);
    UI_Event on = at(110, 175);
    x->track(&on, UI_XCF_DRAG);
    EXPECT_FLOAT_EQ(v.getFloat(), 5 + 96 + 8);
}

TEST_F(UI_XCFTest, IntegerLadderAndArrays)
{
    UI_Value v(7);
    std::unique_ptr<UI_XCF> x = ladder(UI_XCF_INTEGER, v);
    EXPECT_EQ(x->getRowCount(), 3);
    EXPECT_FLOAT_EQ(x->getUnitHeight(), 1.5f);
    const char *intLabels[] = {"100", "10", "1"};
    const char *floatLabels[] = {"10", "1", ".1", ".01", ".001"};
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(UI_XCFlook::rowLabel(UI_XCF_INTEGER, i), intLabels[i]);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(UI_XCFlook::rowLabel(UI_XCF_FLOAT, i), floatLabels[i]);
    UI_Event press = at(10, 140); // top row: 100
    x->track(&press, UI_XCF_PRESS);
    UI_Event drag = at(50, 140);
    x->track(&drag, UI_XCF_DRAG);
    EXPECT_EQ(v.getInt(), 7 + 200);

    // On every row of an integer ladder a motion that keeps the step count
    // sets nothing: press, 40 and 42 pixels (two steps both), release
    // announce the first change and the release only.
    for (int row = 0; row < 3; row++)
    {
        SCOPED_TRACE(row);
        const int steps[] = {100, 10, 1};
        UI_Value iv(7);
        UI_ChangeRecorder watcher;
        iv.addDependent(&watcher);
        std::unique_ptr<UI_XCF> lx = ladder(UI_XCF_INTEGER, iv);
        const int y = 125 - 50 * row;
        UI_Event p = at(10, y);
        lx->track(&p, UI_XCF_PRESS);
        EXPECT_EQ(lx->getRow(), row);
        UI_Event d1 = at(50, y), d2 = at(52, y), r = at(52, y);
        lx->track(&d1, UI_XCF_DRAG);
        lx->track(&d2, UI_XCF_DRAG);
        lx->track(&r, UI_XCF_RELEASE);
        queue->processEvents(0);
        EXPECT_EQ(iv.getInt(), 7 + 2 * steps[row]);
        EXPECT_EQ(watcher.phases, (std::vector<int>{3, 1}));
        iv.removeDependent(&watcher);
    }

    const float start[3] = {1, 2, 3};
    UI_Value arr(start, 3);
    std::unique_ptr<UI_XCF> a = ladder(UI_XCF_FLOAT_ARRAY, arr);
    UI_Event p2 = at(10, 175);
    a->track(&p2, UI_XCF_PRESS);
    UI_Event d2 = at(40, 175);
    a->track(&d2, UI_XCF_DRAG);
    float out[3];
    arr.getValues(out, 3);
    EXPECT_FLOAT_EQ(out[0], 2);
    EXPECT_FLOAT_EQ(out[2], 4);
}

TEST_F(UI_XCFTest, MiddlePressOnAFieldOpensTheLadderOverThePointer)
{
    const struct
    {
        int type;
        float fraction; // of the ladder's height below the pointer
    } cases[] = {{UI_INPUT_INTEGER, 1.0f / 6}, {UI_INPUT_FLOAT, 0.5f}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.type);
        UI_Value v(1.0f);
        std::unique_ptr<UI_InputField> f(new UI_InputField(nullptr, 2, 0.3f));
        f->setFieldType(c.type);
        f->setValue(&v);
        UI_Event press = pointer(UI_BUTTON, 50, 400, UI_BUTTON_MIDDLE);
        f->beginPress(&press);
        ASSERT_TRUE(f->isLadderOpen());
        UI_XCF *x = UI_InputField::getLadder();
        EXPECT_EQ(x->getParentFeel(), f.get());
        EXPECT_NEAR(x->getUnitX(), 0.5f - x->getUnitWidth() / 2, 1e-5);
        EXPECT_NEAR(x->getUnitY(), 4.0f - x->getUnitHeight() * c.fraction,
                    1e-5);
        UI_Event release = pointer(UI_BUTTON, 50, 400, 0);
        f->loseFocus(&release);
        EXPECT_FALSE(f->isLadderOpen());
        EXPECT_EQ(x->getParentFeel(), nullptr);
        EXPECT_EQ(x->getValue(), nullptr);
    }
    // A float ladder pressed near the bottom of the screen is moved up to
    // stay on it while pressed, and back on release.
    {
        UI_Value v(1.0f);
        std::unique_ptr<UI_InputField> f(new UI_InputField(nullptr, 2, 0.3f));
        f->setFieldType(UI_INPUT_FLOAT);
        f->setValue(&v);
        UI_Event press = pointer(UI_BUTTON, 50, 10, UI_BUTTON_MIDDLE);
        f->beginPress(&press);
        UI_XCF *x = UI_InputField::getLadder();
        // pressY 10 < half height 125: moved up by 115 pixels.
        EXPECT_EQ(x->getShift(), -115);
        EXPECT_NEAR(x->getUnitY(), 0.0f, 1e-5);
        UI_Event release = pointer(UI_BUTTON, 50, 10, 0);
        f->loseFocus(&release);
        EXPECT_EQ(x->getShift(), 0);
        EXPECT_NEAR(x->getUnitY(), 0.1f - 1.25f, 1e-5);
    }
    // A text field offers no ladder.
    UI_Value s("text");
    std::unique_ptr<UI_InputField> t(new UI_InputField(nullptr, 2, 0.3f));
    t->setValue(&s);
    UI_Event press = pointer(UI_BUTTON, 50, 10, UI_BUTTON_MIDDLE);
    t->beginPress(&press);
    EXPECT_FALSE(t->isLadderOpen());
}

TEST_F(UI_XCFTest, ALadderWithoutAnOwnerLiesInTheOverlayWithItsChildren)
{
    auto overlaid = [](const UI_Feel &f) {
        return f.flags().isSet(UI_FEEL_OVERLAY) + f.flags().isSet(UI_FEEL_FULL_OVERLAY);
    };
    UI_XCF loose;
    EXPECT_EQ(overlaid(loose), 2);
    UI_XCF owned(UI_XCF_FLOAT, &loose);
    EXPECT_EQ(overlaid(owned), 0);
    UI_Feel child;
    owned.appendChild(&child);
    owned.setOwner(nullptr);
    EXPECT_EQ(overlaid(owned), 2);
    EXPECT_EQ(overlaid(child), 2);
    owned.setOwner(&loose);
    EXPECT_EQ(overlaid(owned) + overlaid(child), 0);
    owned.removeChild(&child);
}

// A toolkit screen y counts up from the bottom edge (a window's row r of h
// is y = h - r, a window's bottom lies H - h - its top), so the pointer's
// row is the screen height less it: pressed at root row 300 of an 800-pixel
// screen (y 500), the release puts the pointer back on row 300.
TEST_F(UI_XCFTest, PointerGoesBackToTheRowOfThePress)
{
    UI_WarpRecorder generator;
    queue->addGenerator(&generator);
    UI_XCF::warpPointer(40, 500);
    UI_XCF::warpPointer(0, 0);
    ASSERT_EQ(generator.warps.size(), 2u);
    EXPECT_EQ(generator.warps[0].x, 40);
    EXPECT_EQ(generator.warps[0].y, 300);
    EXPECT_EQ(generator.warps[0].screen, 1);
    EXPECT_EQ(generator.warps[1].y, 800);
    queue->removeGenerator(&generator);
}

// The ladder button is hit only where it lies, whatever its popup: a point
// outside it answers nothing, one inside answers the button.
TEST_F(UI_XCFTest, LadderButtonHitTestIsThePlainFeels)
{
    UI_Value v(1.0f);
    UI_XCF popup(UI_XCF_FLOAT, nullptr);
    UI_XCFButton b(&popup, nullptr, 1, 0.3f);
    b.setValue(&v);
    b.setPosition(0, 0);
    b.doOpen();
    const struct
    {
        int x, y;
        bool hit;
    } cases[] = {{10, 10, true}, {500, 10, false}, {10, 200, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.x * 1000 + c.y);
        UI_Event e = pointer(UI_MOTION, c.x, c.y);
        EXPECT_EQ(b.findMenuFeelAt(&e), c.hit ? &b : nullptr);
    }
    b.setValue(nullptr);
}

// The readout beside the selected row: an array ladder shows how far its
// first element has moved since the press, signed ("+" when not negative);
// a plain ladder shows the value's own text, at most 10 characters of it,
// and "0" when the value has no text. Values worked by hand.
TEST_F(UI_XCFTest, ReadoutShowsTheChangeOfArraysAndTheTextOfValues)
{
    const float floats[2] = {1, 2};
    UI_Value fa(floats, 2);
    std::unique_ptr<UI_XCF> f = ladder(UI_XCF_FLOAT_ARRAY, fa);
    UI_Event p = at(10, 175); // the step-1 row
    f->track(&p, UI_XCF_PRESS);
    EXPECT_EQ(f->readoutText()[0], '+'); // no capture yet: the value, signed
    UI_Event d = at(40, 175);           // 0.3 units: one step
    f->track(&d, UI_XCF_DRAG);
    EXPECT_EQ(f->readoutText(), "+1");
    UI_Event back = at(10, 175); // back at the press: no change
    f->track(&back, UI_XCF_DRAG);
    EXPECT_EQ(f->readoutText(), "+0");

    const int ints[2] = {5, 9};
    UI_Value ia(ints, 2);
    std::unique_ptr<UI_XCF> i = ladder(UI_XCF_INTEGER_ARRAY, ia);
    UI_Event ip = at(100, 25); // the step-1 row of three
    i->track(&ip, UI_XCF_PRESS);
    UI_Event left = at(50, 25); // -0.5 units: round(10 (-0.25) + 0.5) = -2
    i->track(&left, UI_XCF_DRAG);
    EXPECT_EQ(i->readoutText(), "-2");

    struct Case {
        const char *name;
        const char *text;
        const char *readout;
    } cases[] = {
        {"long text is cut to 10", "abcdefghijklmnop", "abcdefghij"},
        {"no text reads 0", "", "0"},
        {"short text as it is", "-3.5", "-3.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UI_Value v(c.text);
        std::unique_ptr<UI_XCF> x = ladder(UI_XCF_FLOAT, v);
        EXPECT_EQ(x->readoutText(), c.readout);
    }
}

// The left edge mirrors the right one: at a global x below 2 the pointer
// goes to W - 5 and the laps count down once the pointer is seen on the
// right half. Step-1 row, pressed at x 500 of a 1000-pixel screen; by hand:
// at x 1 the travel is -4.99 units, round(10 (-4.99 + 0.25)) = -47 steps;
// at x 995 one lap back it is 4.95 - 10 = -5.05 units, round(-48) = -48.
TEST_F(UI_XCFTest, PointerWrapsAtTheLeftEdgeAndLapsCountDown)
{
    UI_WarpRecorder generator;
    queue->addGenerator(&generator);
    UI_Value v(5.0f);
    std::unique_ptr<UI_XCF> x = ladder(UI_XCF_FLOAT, v);
    UI_Event press = at(500, 175);
    x->track(&press, UI_XCF_PRESS);
    UI_Event edge = at(1, 175);
    x->track(&edge, UI_XCF_DRAG);
    EXPECT_FLOAT_EQ(v.getFloat(), 5 - 47);
    ASSERT_EQ(generator.warps.size(), 1u);
    EXPECT_EQ(generator.warps[0].x, 995);
    UI_Event stale = at(3, 175); // still the left half: ignored
    x->track(&stale, UI_XCF_DRAG);
    EXPECT_EQ(x->getLaps(), 0);
    EXPECT_FLOAT_EQ(v.getFloat(), 5 - 47);
    UI_Event after = at(995, 175);
    x->track(&after, UI_XCF_DRAG);
    EXPECT_EQ(x->getLaps(), -1);
    EXPECT_FLOAT_EQ(v.getFloat(), 5 - 48);
    EXPECT_EQ(generator.warps.size(), 1u);
    queue->removeGenerator(&generator);
}

// Only a float ladder pressed so near the top or bottom of the screen that
// half its height would leave it is moved: by pressY - H + half (top) or
// pressY - half (bottom) pixels down, with the pointer following, and
// back on release. Screen 800 high, float ladder 250 pixels (half 125),
// integer ladder 150 (half 75). Warped rows are the screen height less the
// toolkit y.
TEST_F(UI_XCFTest, PressNearTheScreenEdgeMovesOnlyAFloatLadder)
{
    const struct
    {
        const char *name;
        int kind, y, shift;
    } cases[] = {
        {"float near the top", UI_XCF_FLOAT, 790, 115},
        {"float near the bottom", UI_XCF_FLOAT, 10, -115},
        {"float in the middle", UI_XCF_FLOAT, 400, 0},
        {"integer near the top", UI_XCF_INTEGER, 790, 0},
        {"integer near the bottom", UI_XCF_INTEGER, 10, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_WarpRecorder generator;
        queue->addGenerator(&generator);
        UI_Value v(1.0f);
        std::unique_ptr<UI_XCF> x = ladder(c.kind, v);
        UI_Event press = pointer(UI_BUTTON, 30, c.y, UI_BUTTON_LEFT);
        x->beginPress(&press);
        EXPECT_EQ(x->getShift(), c.shift);
        EXPECT_NEAR(x->getUnitY(), -c.shift / 100.0f, 1e-5);
        std::vector<int> rows;
        if (c.shift != 0)
            rows.push_back(800 - (c.y - c.shift));
        rows.push_back(800 - c.y);
        UI_Event release = pointer(UI_BUTTON, 30, c.y - c.shift, 0);
        x->loseFocus(&release);
        EXPECT_EQ(x->getShift(), 0);
        EXPECT_NEAR(x->getUnitY(), 0.0f, 1e-5);
        ASSERT_EQ(generator.warps.size(), rows.size());
        for (size_t i = 0; i < rows.size(); i++)
        {
            EXPECT_EQ(generator.warps[i].x, 30);
            EXPECT_EQ(generator.warps[i].y, rows[i]);
        }
        queue->removeGenerator(&generator);
    }
}

// An integer value near the end of its range is dragged to that end, not
// wrapped round to the other: a synth's parameter may hold any integer.
// Top row (step 100) of an integer ladder, 0.4 units right: two steps.
TEST_F(UI_XCFTest, IntegerDragStopsAtTheEndsOfTheRange)
{
    const struct
    {
        const char *name;
        int kind, start, travel, want;
    } cases[] = {
        {"up to the largest", UI_XCF_INTEGER, INT32_MAX - 50, 40, INT32_MAX},
        {"down to the smallest", UI_XCF_INTEGER, INT32_MIN + 50, -50, INT32_MIN},
        {"array up to the largest", UI_XCF_INTEGER_ARRAY, INT32_MAX - 150, 40, INT32_MAX},
        {"within the range", UI_XCF_INTEGER, INT32_MAX - 250, 40, INT32_MAX - 50},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const int start[2] = {c.start, c.start};
        UI_Value v(c.start);
        UI_Value arr(start, 2);
        UI_Value &bound = c.kind == UI_XCF_INTEGER ? v : arr;
        std::unique_ptr<UI_XCF> x = ladder(c.kind, bound);
        UI_Event press = at(100, 140);
        x->track(&press, UI_XCF_PRESS);
        ASSERT_EQ(x->getRow(), 0);
        UI_Event drag = at(100 + c.travel, 140);
        x->track(&drag, UI_XCF_DRAG);
        int got[2] = {0, 0};
        if (c.kind == UI_XCF_INTEGER)
            got[0] = got[1] = v.getInt();
        else
            arr.getValues(got, 2);
        EXPECT_EQ(got[0], c.want);
        EXPECT_EQ(got[1], c.want);
    }
}
