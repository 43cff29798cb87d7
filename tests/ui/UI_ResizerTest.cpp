#include "tests/ui/UI_ContainerFixture.h"
#include "ui/UI_Resizer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A 60 by 60 pixel resizer at (20, 20) of the window over a 30 by 20
// pixel child: its natural size.
struct Framed
{
    Framed() : child(nullptr, 3, 2)
    {
        resizer.setLayoutType(UI_LAYOUT_VERTICAL);
        resizer.setPosition(2, 2);
        resizer.setSize(6, 6);
        resizer.setStretch(1, 1);
        resizer.appendChild(&child);
    }
    UI_Resizer resizer;
    UI_Feel child;
};

class UI_ResizerTest : public UI_ContainerFixture
{
};

} // namespace

TEST(UI_ResizerZones, EdgeZonesCornersAndAllowedDirections)
{
    EXPECT_EQ(UIresizerEdgeZone(0), 14);
    EXPECT_EQ(UIresizerEdgeZone(1), 11);
    // A 100 by 100 pixel resizer, y upwards, edge zone 14.
    const struct
    {
        int dx, dy, allowH, allowV;
        const char *zone;
    } cases[] = {
        {5, 50, 1, 1, "arrowLeftRight"}, {95, 50, 1, 1, "arrowLeftRight"},
        {13, 50, 1, 1, "arrowLeftRight"}, {14, 50, 1, 1, nullptr},
        {86, 50, 1, 1, "arrowLeftRight"}, {85, 50, 1, 1, nullptr},
        {50, 5, 1, 1, "arrowUpDown"},    {50, 95, 1, 1, "arrowUpDown"},
        {5, 5, 1, 1, "diagonalRight"},   {95, 95, 1, 1, "diagonalRight"},
        {95, 5, 1, 1, "diagonalLeft"},   {5, 95, 1, 1, "diagonalLeft"},
        {50, 50, 1, 1, nullptr},         {50, 5, 1, 0, nullptr},
        {5, 5, 1, 0, "arrowLeftRight"},  {5, 50, 0, 1, nullptr},
        {5, 5, 0, 1, "arrowUpDown"},     {5, 5, 0, 0, nullptr},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " h"
                                        << c.allowH << " v" << c.allowV);
        const char *z =
            UIresizerZone(c.dx, c.dy, 100, 100, 14, c.allowH, c.allowV);
        EXPECT_EQ(std::string(z ? z : "-"),
                  std::string(c.zone ? c.zone : "-"));
    }
}

TEST_F(UI_ResizerTest, EdgeDragsStopAtTheNaturalSize)
{
    // Right edge left by 50: the width stops at 30 pixels, x stays. Left
    // edge right by 50: the same width, the right edge stays at 80. Top
    // edge down: height 20. Bottom edge up: height 20, top stays at 80.
    const struct
    {
        int x0, y0, x1, y1;
        float x, y, w, h;
    } cases[] = {
        {77, 50, 27, 50, 2, 2, 3, 6},
        {23, 50, 73, 50, 5, 2, 3, 6},
        {50, 77, 50, 27, 2, 2, 6, 2},
        {50, 23, 50, 73, 2, 6, 6, 2},
        {77, 50, 107, 50, 2, 2, 9, 6},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> "
                                        << c.x1 << "," << c.y1);
        Framed f;
        win->appendChild(&f.resizer);
        show();
        send(UI_MOTION, c.x0, c.y0, 0);
        drag(c.x0, c.y0, c.x1, c.y1, 5);
        EXPECT_FLOAT_EQ(f.resizer.getUnitX(), c.x);
        EXPECT_FLOAT_EQ(f.resizer.getUnitY(), c.y);
        EXPECT_FLOAT_EQ(f.resizer.getUnitWidth(), c.w);
        EXPECT_FLOAT_EQ(f.resizer.getUnitHeight(), c.h);
        send(UI_MOTION, 190, 190, 0);
        EXPECT_TRUE(win->cursorNames().empty());
        win->removeChild(&f.resizer);
    }
}

TEST_F(UI_ResizerTest, MiddleButtonMovesInsideTheParentWithTheFourWayCursor)
{
    Framed f;
    win->appendChild(&f.resizer);
    show();
    send(UI_MOTION, 23, 50, 0);
    EXPECT_EQ(win->cursorNames(),
              std::vector<std::string>{"arrowLeftRight"});
    send(UI_BUTTON, 23, 50, UI_BUTTON_MIDDLE);
    EXPECT_EQ(win->cursorNames(), std::vector<std::string>{"arrowAll"});
    send(UI_MOTION, 63, 40, UI_BUTTON_MIDDLE);
    EXPECT_FLOAT_EQ(f.resizer.getUnitX(), 6);
    EXPECT_FLOAT_EQ(f.resizer.getUnitY(), 1);
    send(UI_MOTION, 600, 600, UI_BUTTON_MIDDLE);
    EXPECT_EQ(win->cursorNames(), std::vector<std::string>{"arrowAll"});
    // Released outside: the pointer has left, the cursor is popped once.
    send(UI_BUTTON, 600, 600, 0);
    EXPECT_TRUE(win->cursorNames().empty());
    EXPECT_EQ(win->getCursorDepth(), 0);
    // The window is 20 units: the resizer stops at 20 - 6.
    EXPECT_FLOAT_EQ(f.resizer.getUnitX(), 14);
    EXPECT_FLOAT_EQ(f.resizer.getUnitY(), 14);
    EXPECT_FLOAT_EQ(f.resizer.getUnitWidth(), 6);
}

TEST_F(UI_ResizerTest, HitTestsOfResizerAndPassThrough)
{
    // A resizer with no direction allowed is never hit itself; its child
    // is. A pass-through feel over a feel lets its empty area fall
    // through; its own child is hit.
    Framed f;
    f.resizer.setStretch(0, 0);
    UI_PassThroughFeel pass(nullptr, 8, 8);
    pass.setPosition(11, 11);
    UI_Feel inner(nullptr, 2, 2), below(nullptr, 8, 8);
    inner.setPosition(1, 1);
    below.setPosition(11, 11);
    pass.appendChild(&inner);
    win->appendChild(&f.resizer);
    win->appendChild(&pass);
    win->appendChild(&below);
    show();
    const struct
    {
        int x, y;
        UI_Feel *hit;
    } cases[] = {{22, 50, win.get()}, {25, 75, &f.child},
                 {150, 150, &below}, {125, 125, &inner},
                 {115, 185, &below}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        UI_Event e = pointer(UI_BUTTON, c.x, c.y);
        e.state.window = UI_TestWindow::theNative;
        EXPECT_EQ(win->findFeelAt(&e), c.hit);
    }
    EXPECT_STREQ(pass.className(), "UI_Feel");
    pass.removeChild(&inner);
}

TEST_F(UI_ResizerTest, EdgeDragsStayInsideTheParent)
{
    // The window is 20 by 20 units (10 pixels each); the resizer spans
    // 2 .. 8. A far edge dragged past the window stops at the window's
    // side (20 - 2 = 18 units); a near edge dragged past 0 stops at 0 and
    // the size loses the overshoot (8.3 - 0.3 = 8), the far edge staying
    // where it was.
    const struct
    {
        int x0, y0, x1, y1;
        float x, y, w, h;
    } cases[] = {
        {77, 50, 199, 50, 2, 2, 18, 6},
        {23, 50, 0, 50, 0, 2, 8, 6},
        {50, 77, 50, 199, 2, 2, 6, 18},
        {50, 23, 50, 0, 2, 0, 6, 8},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> "
                                        << c.x1 << "," << c.y1);
        Framed f;
        win->appendChild(&f.resizer);
        show();
        send(UI_MOTION, c.x0, c.y0, 0);
        drag(c.x0, c.y0, c.x1, c.y1, 5);
        EXPECT_NEAR(f.resizer.getUnitX(), c.x, 1e-4);
        EXPECT_NEAR(f.resizer.getUnitY(), c.y, 1e-4);
        EXPECT_NEAR(f.resizer.getUnitWidth(), c.w, 1e-4);
        EXPECT_NEAR(f.resizer.getUnitHeight(), c.h, 1e-4);
        send(UI_MOTION, 190, 190, 0);
        win->removeChild(&f.resizer);
    }
}

TEST_F(UI_ResizerTest, ANestedResizerFindsItsEdgesInItsOwnPlace)
{
    // The resizer at (2, 2) of a feel at (5, 5) of the window: its left
    // edge lies at window pixels 70 .. 83, its middle at 100. A drag of the
    // left edge by 20 pixels moves it 2 units and narrows it as much.
    UI_Feel holder(nullptr, 14, 14);
    holder.setPosition(5, 5);
    Framed f;
    holder.appendChild(&f.resizer);
    win->appendChild(&holder);
    show();
    send(UI_MOTION, 73, 100, 0);
    EXPECT_EQ(win->cursorNames(),
              std::vector<std::string>{"arrowLeftRight"});
    send(UI_MOTION, 100, 100, 0);
    EXPECT_TRUE(win->cursorNames().empty());
    send(UI_MOTION, 73, 100, 0);
    drag(73, 100, 93, 100, 4);
    EXPECT_NEAR(f.resizer.getUnitX(), 4, 1e-4);
    EXPECT_NEAR(f.resizer.getUnitWidth(), 4, 1e-4);
    EXPECT_NEAR(f.resizer.getUnitY(), 2, 1e-4);
    EXPECT_NEAR(f.resizer.getUnitHeight(), 6, 1e-4);
    send(UI_MOTION, 190, 190, 0);
    holder.removeChild(&f.resizer);
    win->removeChild(&holder);
}
