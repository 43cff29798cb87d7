#include "tests/ui/UI_ContainerFixture.h"
#include "ui/UI_Split.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// A 10-unit stack of two 5-unit panes with a half-unit bar between them
// (100 and 50 pixels at 10 a unit), at the window's corner.
struct SplitStack
{
    explicit SplitStack(int layout)
        : box(nullptr, -1, -1, layout), first(nullptr, 10, 5),
          second(nullptr, 10, 5), bar(nullptr, 10, 0.5f)
    {
        if (layout == UI_LAYOUT_HORIZONTAL)
        {
            first.setSize(5, 10);
            second.setSize(5, 10);
            bar.setSize(0.5f, 10);
        }
    }
    UI_Feel box;
    UI_Feel first, second;
    UI_Split bar;
};

class UI_SplitTest : public UI_ContainerFixture
{
protected:
    void build(SplitStack &s, UI_Feel *a, UI_Feel *b, UI_Feel *c)
    {
        s.box.appendChild(a);
        s.box.appendChild(b);
        s.box.appendChild(c);
        win->appendChild(&s.box);
        show();
    }
};

} // namespace

TEST_F(UI_SplitTest, DragMovesTheBoundaryAndKeepsTheFarEdges)
{
    // Vertical: y grows upwards, the first pane lies above the bar. A drag
    // of 20 pixels up takes 2 units from the first pane and gives them to
    // the second; the second keeps its bottom, the first its top (10.5).
    // Horizontal: 20 pixels right give 2 units to the first pane; the
    // first keeps its left edge, the second its right edge (10.5).
    struct Case
    {
        int layout;
        int x0, y0, x1, y1;
        float firstSize, secondSize; // along the axis
        float firstPos, secondPos, barPos;
    };
    const Case cases[] = {
        {UI_LAYOUT_VERTICAL, 7, 52, 7, 72, 3, 7, 7.5f, 0, 7},
        {UI_LAYOUT_VERTICAL, 93, 52, 93, 22, 8, 2, 2.5f, 0, 2},
        {UI_LAYOUT_HORIZONTAL, 52, 7, 72, 7, 7, 3, 0, 7.5f, 7},
        {UI_LAYOUT_HORIZONTAL, 52, 93, 12, 93, 1, 9, 0, 1.5f, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " to "
                                        << c.x1 << "," << c.y1);
        SplitStack s(c.layout);
        build(s, &s.first, &s.bar, &s.second);
        drag(c.x0, c.y0, c.x1, c.y1);
        bool v = c.layout == UI_LAYOUT_VERTICAL;
        EXPECT_NEAR(v ? s.first.getUnitHeight() : s.first.getUnitWidth(),
                    c.firstSize, 1e-5);
        EXPECT_NEAR(v ? s.second.getUnitHeight() : s.second.getUnitWidth(),
                    c.secondSize, 1e-5);
        EXPECT_NEAR(v ? s.first.getUnitY() : s.first.getUnitX(), c.firstPos,
                    1e-5);
        EXPECT_NEAR(v ? s.second.getUnitY() : s.second.getUnitX(),
                    c.secondPos, 1e-5);
        EXPECT_NEAR(v ? s.bar.getUnitY() : s.bar.getUnitX(), c.barPos, 1e-5);
        // The drag took the stretch along the axis for good.
        EXPECT_EQ(v ? s.first.getStretchY() : s.first.getStretchX(), 0);
        EXPECT_TRUE(messages().empty());
        win->removeChild(&s.box);
    }
}

// The boundary moves by pixels / pixels-per-unit, a single-precision
// quotient: at 10 pixels a unit, 13 and 21 pixels are where a product with
// the reciprocal of 10 would be one unit in the last place off. The sizes
// are numpy's float32 5 - p / 10 and 5 + p / 10.
TEST_F(UI_SplitTest, MoveByDividesThePixelsByTheScale)
{
    const struct
    {
        int layout, pixels;
        float first, second;
    } cases[] = {
        {UI_LAYOUT_VERTICAL, 13, 0x1.d9999ap+1f, 0x1.933334p+2f},
        {UI_LAYOUT_VERTICAL, 21, 0x1.733334p+1f, 0x1.c66666p+2f},
        {UI_LAYOUT_HORIZONTAL, 21, 0x1.c66666p+2f, 0x1.733334p+1f},
        {UI_LAYOUT_HORIZONTAL, -13, 0x1.d9999ap+1f, 0x1.933334p+2f},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " by "
                                        << c.pixels);
        SplitStack s(c.layout);
        build(s, &s.first, &s.bar, &s.second);
        const bool v = c.layout == UI_LAYOUT_VERTICAL;
        s.bar.moveBy(v, c.pixels);
        EXPECT_EQ(v ? s.first.getUnitHeight() : s.first.getUnitWidth(),
                  c.first);
        EXPECT_EQ(v ? s.second.getUnitHeight() : s.second.getUnitWidth(),
                  c.second);
        win->removeChild(&s.box);
    }
}

// A pane that takes sizes along one axis only within [lo, hi] units.
class UI_SplitStiffPane : public UI_Feel
{
public:
    UI_SplitStiffPane(bool vertical, float lo, float hi)
        : UI_Feel(nullptr, vertical ? 10 : 5, vertical ? 5 : 10),
          myVertical(vertical), myLo(lo), myHi(hi)
    {
    }
    void setSize(float w, float h) override
    {
        float &along = myVertical ? h : w;
        along = along < myLo ? myLo : (along > myHi ? myHi : along);
        UI_Feel::setSize(w, h);
    }

private:
    bool myVertical;
    float myLo, myHi;
};

// A sibling that refuses its size is made up for by the other, so the two
// keep their 10 units, and the far edges stay put (10.5 is the stack's
// length: 5 + 0.5 + 5). The bar moves by 20 pixels, 2 units: asked for 3
// and 7, one pane stops at 4 (or 6) units. The other is set to its size
// minus the surplus when it took its own size exactly; the pane that
// refused is otherwise set again, and refuses again. Either way the panes
// end at 4 and 6 with the moving pane and the bar shifted by 6 - 5 = 1.
TEST_F(UI_SplitTest, ARefusedSizeIsMadeUpByTheOtherSibling)
{
    const struct
    {
        const char *name;
        int layout, pixels;
        bool firstRefuses;
        float lo, hi;
    } cases[] = {
        {"vertical, the first stops at 4", UI_LAYOUT_VERTICAL, 20, true, 4, 100},
        {"vertical, the second stops at 6", UI_LAYOUT_VERTICAL, 20, false, 0, 6},
        {"horizontal, the first stops at 6", UI_LAYOUT_HORIZONTAL, 20, true, 0, 6},
        {"horizontal, the second stops at 4", UI_LAYOUT_HORIZONTAL, 20, false, 4, 100},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool v = c.layout == UI_LAYOUT_VERTICAL;
        SplitStack s(c.layout);
        UI_SplitStiffPane stiff(v, c.lo, c.hi);
        UI_Feel *first = c.firstRefuses ? &stiff : &s.first;
        UI_Feel *second = c.firstRefuses ? &s.second : &stiff;
        build(s, first, &s.bar, second);
        s.bar.moveBy(v, c.pixels);
        auto along = [v](UI_Feel *f) {
            return v ? f->getUnitHeight() : f->getUnitWidth();
        };
        auto at = [v](UI_Feel *f) { return v ? f->getUnitY() : f->getUnitX(); };
        if (v)
        {
            // Up the stack: the second pane keeps its bottom, the first its
            // top at 10.5.
            EXPECT_NEAR(along(first), 4, 1e-5);
            EXPECT_NEAR(along(second), 6, 1e-5);
            EXPECT_NEAR(at(second), 0, 1e-5);
            EXPECT_NEAR(at(&s.bar), 6, 1e-5);
            EXPECT_NEAR(at(first) + along(first), 10.5f, 1e-5);
        }
        else
        {
            // Left to right: the first keeps its left edge, the second its
            // right edge at 10.5.
            EXPECT_NEAR(along(first), 6, 1e-5);
            EXPECT_NEAR(along(second), 4, 1e-5);
            EXPECT_NEAR(at(first), 0, 1e-5);
            EXPECT_NEAR(at(&s.bar), 6, 1e-5);
            EXPECT_NEAR(at(second) + along(second), 10.5f, 1e-5);
        }
        win->removeChild(&s.box);
    }
}

TEST_F(UI_SplitTest, FarDragStopsAtTheSmallestSize)
{
    SplitStack s(UI_LAYOUT_VERTICAL);
    build(s, &s.first, &s.bar, &s.second);
    drag(7, 52, 7, 400, 8);
    EXPECT_NEAR(s.first.getUnitHeight(), 0.02f, 1e-5);
    EXPECT_NEAR(s.second.getUnitHeight(), 9.98f, 1e-5);
    EXPECT_NEAR(s.first.getUnitY() + s.first.getUnitHeight(), 10.5f, 1e-5);
    drag(7, int(s.bar.getUnitY() * 10) + 2, 7, -400, 8);
    EXPECT_NEAR(s.second.getUnitHeight(), 0.02f, 1e-5);
    EXPECT_NEAR(s.first.getUnitHeight(), 9.98f, 1e-5);
}

TEST_F(UI_SplitTest, BarWithoutAPairReportsOnEveryStepAndChangesNothing)
{
    // The bar as first child of the stack: four drag steps, four reports
    // (the release at the last position moves nothing).
    SplitStack s(UI_LAYOUT_VERTICAL);
    build(s, &s.bar, &s.first, &s.second);
    int barY = s.bar.getY();
    drag(7, barY + 2, 7, barY + 42, 4);
    EXPECT_EQ(messages().size(), 4u);
    for (const std::string &m : messages())
        EXPECT_EQ(m, "ERROR: UI_Split: Siblings not found.\n");
    EXPECT_FLOAT_EQ(s.first.getUnitHeight(), 5);
    EXPECT_FLOAT_EQ(s.second.getUnitHeight(), 5);
    EXPECT_FLOAT_EQ(s.bar.getFraction(), 0);
}

TEST_F(UI_SplitTest, OnlyTheTwoGripSquaresTakeThePointer)
{
    // A 100 by 5 pixel bar: squares of its thickness one thickness in from
    // either end, [5, 10] and [90, 95].
    SplitStack s(UI_LAYOUT_VERTICAL);
    build(s, &s.first, &s.bar, &s.second);
    const struct
    {
        int dx, dy;
        bool hit;
    } cases[] = {{4, 2, false},  {5, 2, true},  {10, 2, true},
                 {11, 2, false}, {50, 2, false}, {89, 2, false},
                 {90, 0, true},  {95, 4, true},  {96, 2, false},
                 {7, 5, false},  {7, -1, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        UI_Event e = pointer(UI_BUTTON, s.bar.getX() + c.dx,
                             s.bar.getY() + c.dy);
        EXPECT_EQ(s.bar.findFeelAt(&e) == &s.bar, c.hit);
    }
}

TEST_F(UI_SplitTest, FractionIsClampedAndEmptySiblingsAnswerZero)
{
    // The first pane's share of the 10 units is the fraction asked, kept to
    // [0, 1] and to the 0.02-unit minimum, along either axis: the boundary
    // moves by a - T stacked vertically (the first pane lies above) and by
    // T - a side by side.
    const struct
    {
        int layout;
        float asked, first;
    } cases[] = {{UI_LAYOUT_VERTICAL, 0.25f, 2.5f},  {UI_LAYOUT_VERTICAL, 2.0f, 9.98f},
                 {UI_LAYOUT_VERTICAL, 1.0f, 9.98f},  {UI_LAYOUT_VERTICAL, -1, 0.02f},
                 {UI_LAYOUT_HORIZONTAL, 0.25f, 2.5f}, {UI_LAYOUT_HORIZONTAL, 0.7f, 7.0f},
                 {UI_LAYOUT_HORIZONTAL, 2.0f, 9.98f}, {UI_LAYOUT_HORIZONTAL, -1, 0.02f}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.layout) + " " + std::to_string(c.asked));
        SplitStack s(c.layout);
        build(s, &s.first, &s.bar, &s.second);
        s.bar.setFraction(c.asked);
        const int v = c.layout == UI_LAYOUT_VERTICAL;
        auto along = [v](UI_Feel &f) {
            return v ? f.getUnitHeight() : f.getUnitWidth();
        };
        EXPECT_NEAR(along(s.first), c.first, 1e-5);
        EXPECT_NEAR(along(s.first) + along(s.second), 10, 1e-5);
        EXPECT_NEAR(s.bar.getFraction(), c.first / 10, 1e-5);
        win->removeChild(&s.box);
    }
    SplitStack empty(UI_LAYOUT_VERTICAL);
    empty.first.setSize(10, 0);
    empty.second.setSize(10, 0);
    empty.box.appendChild(&empty.first);
    empty.box.appendChild(&empty.bar);
    empty.box.appendChild(&empty.second);
    EXPECT_EQ(empty.bar.getFraction(), 0);
}

TEST_F(UI_SplitTest, CrossCursorWhileThePointerIsOverTheBar)
{
    SplitStack s(UI_LAYOUT_VERTICAL);
    build(s, &s.first, &s.bar, &s.second);
    send(UI_MOTION, 7, 52, 0);
    EXPECT_EQ(win->cursorNames(), std::vector<std::string>{"cross"});
    send(UI_MOTION, 50, 52, 0);
    EXPECT_TRUE(win->cursorNames().empty());
}
