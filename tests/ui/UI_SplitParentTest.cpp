#include "tests/ui/UI_ContainerFixture.h"
#include "ui/UI_Split.h"
#include "ui/UI_Value.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

const int theAlt = 1;

// A 100 by 100 pixel split parent with a 5 pixel bar over panes whose
// natural sizes along the axis are 20 pixels (first) and 30 (second).
struct SplitBox
{
    explicit SplitBox(int layout = UI_LAYOUT_VERTICAL)
        : parent(nullptr, 10, 10), first(nullptr, 10, 2),
          second(nullptr, 10, 3)
    {
        parent.setLayoutType(layout);
        parent.setMargins(0, 0.5f);
        if (layout == UI_LAYOUT_HORIZONTAL)
        {
            first.setSize(2, 10);
            second.setSize(3, 10);
        }
        parent.appendChild(&first);
        parent.appendChild(&second);
    }
    UI_SplitParent parent;
    UI_Feel first, second;
};

class UI_SplitParentTest : public UI_ContainerFixture
{
protected:
    // Shows the box and lays it out once more so that the fraction the
    // first layout found places the bar.
    void place(SplitBox &b)
    {
        win->appendChild(&b.parent);
        show();
        b.parent.setLayoutValid(0);
        b.parent.layout(nullptr);
    }
};

} // namespace

TEST_F(UI_SplitParentTest, BarDragClampsAtTheChildrensNaturalSizes)
{
    // Vertical, bar position from the bottom: lo = 30 (the second pane's
    // natural height), hi = 100 - 20 - 5 = 75, so the bar stops at 30 and
    // 74. The first layout found the fraction 0.3: the bar at 30..35.
    struct Case
    {
        int layout;
        int toCoord;
        int splitPos;
        float firstSize, secondSize;
    };
    const Case cases[] = {
        {UI_LAYOUT_VERTICAL, -300, 30, 6.5f, 3.0f},
        {UI_LAYOUT_VERTICAL, 400, 74, 2.1f, 7.4f},
        {UI_LAYOUT_VERTICAL, 50, 50, 4.5f, 5.0f},
        // Horizontal, from the left: lo = 20, hi = 100 - 30 - 5 = 65.
        {UI_LAYOUT_HORIZONTAL, -300, 20, 2.0f, 7.5f},
        {UI_LAYOUT_HORIZONTAL, 400, 64, 6.4f, 3.1f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.layout << " to " << c.toCoord);
        SplitBox b(c.layout);
        place(b);
        bool v = c.layout == UI_LAYOUT_VERTICAL;
        ASSERT_FLOAT_EQ(b.parent.getFraction(), v ? 0.3f : 0.2f);
        int barAt = v ? b.second.getHeight() : b.first.getWidth();
        int press = barAt + 2;
        if (v)
            drag(50, press, 50, press + c.toCoord - barAt, 5);
        else
            drag(press, 50, press + c.toCoord - barAt, 50, 5);
        EXPECT_EQ(b.parent.getSplitPos(), c.splitPos);
        EXPECT_NEAR(b.parent.getFraction(), c.splitPos / 100.0f, 1e-6);
        EXPECT_NEAR(v ? b.first.getUnitHeight() : b.first.getUnitWidth(),
                    c.firstSize, 1e-5);
        EXPECT_NEAR(v ? b.second.getUnitHeight() : b.second.getUnitWidth(),
                    c.secondSize, 1e-5);
        EXPECT_EQ(b.parent.getSplitBits() &
                      (UI_SPLIT_BAND_SHOWN | UI_SPLIT_STEP_PENDING),
                  0u);
        win->removeChild(&b.parent);
    }
}

TEST_F(UI_SplitParentTest, NotifyValueAnnouncesEveryStepWithItsPhase)
{
    SplitBox b;
    UI_Value note(-1);
    UI_ChangeRecorder log;
    note.addDependent(&log);
    b.parent.setNotifyValue(&note);
    place(b);
    drag(50, 32, 50, 52, 2);
    queue->processEvents(0);
    EXPECT_EQ(note.getInt(), UI_SPLIT_MOVED);
    EXPECT_EQ(log.phases, (std::vector<int>{2, 2, 1}));
    note.removeDependent(&log);
}

TEST_F(UI_SplitParentTest, PressDrawsAtOnceAndAMovedReleaseQueuesItsRedraw)
{
    // The press shows the band at once in either band mode. A release at a
    // new position lays the panes out again and queues one redraw in place;
    // a release at the press position queues it when the band is redrawn
    // and draws at once when it is XORed.
    struct Case
    {
        int byRedraw;
        int releaseAt;
        int queuedByRelease;
    };
    const Case cases[] = {
        {1, 52, 1}, {0, 52, 1}, {1, 32, 1}, {0, 32, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "band by redraw " << c.byRedraw
                                        << ", release at " << c.releaseAt);
        SplitBox b;
        b.parent.setBandByRedraw(c.byRedraw);
        place(b);
        queue->processEvents(0);
        const int before = b.parent.getPendingRedraws();
        send(UI_BUTTON, 50, 32, UI_BUTTON_LEFT);
        EXPECT_EQ(b.parent.getPressMode(), 1);
        EXPECT_EQ(b.parent.getPendingRedraws(), before);
        send(UI_BUTTON, 50, c.releaseAt, 0);
        EXPECT_EQ(b.parent.getPendingRedraws(), before + c.queuedByRelease);
        queue->processEvents(0);
        win->removeChild(&b.parent);
    }
}

TEST_F(UI_SplitParentTest, OneChildIsAPlainContainer)
{
    UI_SplitParent p(nullptr, 10, 10);
    p.setLayoutType(UI_LAYOUT_VERTICAL);
    p.setMargins(0, 0.5f);
    UI_Feel only(nullptr, 10, 2);
    p.appendChild(&only);
    win->appendChild(&p);
    show();
    drag(50, 50, 50, 10, 4);
    EXPECT_EQ(p.getSplitPos(), UI_SplitParent::theUnset);
    EXPECT_EQ(p.getSplitBits() & UI_SPLIT_STEP_PENDING, 0u);
    EXPECT_FLOAT_EQ(only.getUnitHeight(), 2);
}

TEST_F(UI_SplitParentTest, FractionOutsideTheOpenIntervalIsIgnored)
{
    SplitBox b;
    place(b);
    for (float f : {0.0f, 1.0f, -0.5f, 2.0f, NAN})
    {
        SCOPED_TRACE(f);
        b.parent.setFraction(f);
        EXPECT_FLOAT_EQ(b.parent.getFraction(), 0.3f);
        EXPECT_FLOAT_EQ(b.second.getUnitHeight(), 3);
    }
    b.parent.setFraction(0.5f);
    EXPECT_FLOAT_EQ(b.second.getUnitHeight(), 5);
    EXPECT_FLOAT_EQ(b.first.getUnitHeight(), 4.5f);
}

TEST_F(UI_SplitParentTest, AltAndGripPressesActOnlyWhenReleasedInside)
{
    // The grip lies in the middle three bar thicknesses: [43, 58].
    struct Case
    {
        int modifiers, pressX, releaseX, releaseY;
        bool flipped, swapped;
    };
    const Case cases[] = {
        {theAlt, 20, 20, 32, true, false},
        {theAlt, 20, 150, 150, false, false},
        {0, 50, 50, 32, false, true},
        {0, 50, 150, 150, false, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.modifiers << " " << c.pressX
                                        << " -> " << c.releaseX);
        SplitBox b;
        b.parent.setSplitFlag(0, 1);
        b.parent.setSplitFlag(1, 1);
        place(b);
        send(UI_MOTION, c.pressX, 32, 0);
        drag(c.pressX, 32, c.releaseX, c.releaseY, 3, UI_BUTTON_LEFT,
             c.modifiers);
        EXPECT_EQ(b.parent.getLayoutType(),
                  c.flipped ? UI_LAYOUT_HORIZONTAL : UI_LAYOUT_VERTICAL);
        EXPECT_EQ(b.parent.getChild(0), c.swapped ? &b.second : &b.first);
        EXPECT_EQ(b.parent.getPressMode(), 0);
        // Neither press moved the bar.
        EXPECT_FLOAT_EQ(b.parent.getFraction(), 0.3f);
        win->removeChild(&b.parent);
    }
}

TEST_F(UI_SplitParentTest, NestedSplitParentsFlipTogether)
{
    SplitBox inner;
    UI_SplitParent outer(nullptr, 10, 10);
    outer.setLayoutType(UI_LAYOUT_VERTICAL);
    outer.setMargins(0, 0.5f);
    outer.setSplitFlag(0, 1);
    inner.parent.setSize(10, 4);
    UI_Feel other(nullptr, 10, 2);
    outer.appendChild(&inner.parent);
    outer.appendChild(&other);
    win->appendChild(&outer);
    show();
    int barY = other.getY() + other.getHeight() + 2;
    drag(20, barY, 20, barY, 1, UI_BUTTON_LEFT, theAlt);
    EXPECT_EQ(outer.getLayoutType(), UI_LAYOUT_HORIZONTAL);
    EXPECT_EQ(inner.parent.getLayoutType(), UI_LAYOUT_HORIZONTAL);
    outer.flipOrientation();
    EXPECT_EQ(outer.getLayoutType(), UI_LAYOUT_VERTICAL);
    EXPECT_EQ(inner.parent.getLayoutType(), UI_LAYOUT_VERTICAL);
}

TEST_F(UI_SplitParentTest, ZeroLengthContainerKeepsAFiniteFraction)
{
    UI_SplitParent p(nullptr, 0, 0);
    p.setLayoutType(UI_LAYOUT_VERTICAL);
    UI_Feel a(nullptr, 0, 0), b(nullptr, 0, 0);
    p.appendChild(&a);
    p.appendChild(&b);
    win->appendChild(&p);
    show();
    UI_Event press = pointer(UI_BUTTON, 0, 0, UI_BUTTON_LEFT);
    p.beginPress(&press);
    UI_Event move = pointer(UI_MOTION, 0, 5, UI_BUTTON_LEFT);
    p.dragMoved(&move);
    p.loseFocus(&move);
    EXPECT_TRUE(std::isfinite(p.getFraction()));
    p.setLayoutValid(0);
    p.layout(nullptr);
    EXPECT_TRUE(std::isfinite(a.getUnitHeight()));
    EXPECT_GE(a.getUnitHeight(), 0);
    EXPECT_GE(b.getUnitHeight(), 0);
}

TEST_F(UI_SplitParentTest, CursorFollowsTheAxisWhileDraggable)
{
    const struct
    {
        int layout;
        bool draggable;
        std::vector<std::string> cursors;
    } cases[] = {{UI_LAYOUT_VERTICAL, true, {"arrowUpDown"}},
                 {UI_LAYOUT_HORIZONTAL, true, {"arrowLeftRight"}},
                 {UI_LAYOUT_VERTICAL, false, {}}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.layout);
        SplitBox b(c.layout);
        b.parent.setSplitFlag(2, c.draggable);
        place(b);
        if (c.layout == UI_LAYOUT_VERTICAL)
            send(UI_MOTION, 50, 32, 0);
        else
            send(UI_MOTION, 22, 50, 0);
        EXPECT_EQ(win->cursorNames(), c.cursors);
        send(UI_MOTION, 150, 150, 0);
        EXPECT_TRUE(win->cursorNames().empty());
        win->removeChild(&b.parent);
    }
}

TEST_F(UI_SplitParentTest, HugePaneKeepsTheBarWithinItsLimits)
{
    // A pane a dialog file made enormous gives a fraction far past 1, up to
    // infinity: the bar position is found without converting an out of
    // range number to a whole one (the sanitizer build reports that), and
    // it stays inside the parent.
    for (const float secondHeight : {1e30f, 3e38f, INFINITY})
    {
        SCOPED_TRACE(secondHeight);
        SplitBox b;
        b.second.setSize(10, secondHeight);
        place(b);
        const int pos = b.parent.getSplitPos();
        EXPECT_GE(pos, 0);
        EXPECT_LT(pos, b.parent.getHeight());
        win->removeChild(&b.parent);
    }
}

// The grip swaps the panes and the Alt-click turns the arrangement; each
// tells the notify value its action (1 swap, 0 flip) with the data 1. The
// swap exchanges the two minima with the panes, so the bar keeps the same
// pane sizes as its limits.
TEST_F(UI_SplitParentTest, SwapAndFlipAnnounceTheirActions)
{
    struct Case
    {
        const char *what;
        int modifiers, pressX;
        int action;
    };
    const Case cases[] = {
        {"grip press swaps", 0, 50, UI_SPLIT_SWAPPED},
        {"Alt press flips", theAlt, 20, UI_SPLIT_FLIPPED},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        SplitBox b;
        b.parent.setSplitFlag(0, 1);
        b.parent.setSplitFlag(1, 1);
        UI_Value note(-1);
        UI_ChangeRecorder log;
        note.addDependent(&log);
        b.parent.setNotifyValue(&note);
        place(b);
        ASSERT_EQ(b.parent.getMinFirst(), 20);
        ASSERT_EQ(b.parent.getMinSecond(), 30);
        send(UI_MOTION, c.pressX, 32, 0);
        drag(c.pressX, 32, c.pressX, 32, 1, UI_BUTTON_LEFT, c.modifiers);
        queue->processEvents(0);
        EXPECT_EQ(note.getInt(), c.action);
        ASSERT_FALSE(log.phases.empty());
        for (int data : log.phases)
            EXPECT_EQ(data, 1);
        if (c.action == UI_SPLIT_SWAPPED)
        {
            EXPECT_EQ(b.parent.getChild(0), &b.second);
            EXPECT_EQ(b.parent.getMinFirst(), 30);
            EXPECT_EQ(b.parent.getMinSecond(), 20);
        }
        note.removeDependent(&log);
        win->removeChild(&b.parent);
    }
}


// The minima are the panes' natural sizes measured before the container
// sized them. Measured again once a layout has given the panes new sizes,
// a pane's natural size would be the size it was given, and a bar moved up
// could never come back down: so after a first drag to 50 a second drag
// still stops at the natural 30, not at 50.
TEST_F(UI_SplitParentTest, MinimaStayTheNaturalSizesAfterADrag)
{
    SplitBox b;
    place(b);
    drag(50, 32, 50, 52, 3);
    ASSERT_EQ(b.parent.getSplitPos(), 50);
    b.parent.setLayoutValid(0);
    b.parent.layout(nullptr);
    drag(50, 52, 50, -300, 3);
    EXPECT_EQ(b.parent.getSplitPos(), 30);
    EXPECT_EQ(b.parent.getMinSecond(), 30);
    EXPECT_EQ(b.parent.getMinFirst(), 20);
}

// Turning the arrangement tells the notify value of the flip (the action 0,
// the data 1) after the walk through each child's subtree: twice for two
// panes, whether or not a pane is itself a split parent that turns along,
// and once for a lone pane.
TEST_F(UI_SplitParentTest, FlipAnnouncesOnceAfterEachChild)
{
    struct Case
    {
        const char *what;
        int panes;
        bool nested;
        size_t announced;
    };
    const Case cases[] = {
        {"two plain panes", 2, false, 2},
        {"a nested split parent and a pane", 2, true, 2},
        {"one pane", 1, false, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        SplitBox inner;
        UI_SplitParent outer(nullptr, 10, 10);
        outer.setLayoutType(UI_LAYOUT_VERTICAL);
        outer.setMargins(0, 0.5f);
        UI_Feel plain(nullptr, 10, 2), other(nullptr, 10, 2);
        inner.parent.setSize(10, 4);
        outer.appendChild(c.nested ? static_cast<UI_Feel *>(&inner.parent) : &plain);
        if (c.panes > 1)
            outer.appendChild(&other);
        UI_Value note(-1);
        UI_ChangeRecorder log;
        note.addDependent(&log);
        outer.setNotifyValue(&note);
        win->appendChild(&outer);
        show();
        outer.flipOrientation();
        queue->processEvents(0);
        EXPECT_EQ(outer.getLayoutType(), UI_LAYOUT_HORIZONTAL);
        if (c.nested)
        {
            EXPECT_EQ(inner.parent.getLayoutType(), UI_LAYOUT_HORIZONTAL);
        }
        EXPECT_EQ(note.getInt(), UI_SPLIT_FLIPPED);
        EXPECT_EQ(log.phases, std::vector<int>(c.announced, 1));
        note.removeDependent(&log);
        outer.setNotifyValue(nullptr);
        win->removeChild(&outer);
    }
}
