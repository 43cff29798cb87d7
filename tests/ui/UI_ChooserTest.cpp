#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Chooser.h"
#include "ui/UI_Look.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// One column of rows 0.1 units high, 2 units wide; remembers what the
// chooser told it.
class RowList : public UI_ChooserList
{
public:
    explicit RowList(int rows) : rows(rows) {}
    int getRowCount() override { return rows; }
    int getColumnCount(float) override { return 1; }
    UI_Value *getHeaderValue(int) override { return nullptr; }
    float getColumnWidth(int, float) override { return 2.0f; }
    float getRowHeight(int, float) override { return 0.1f; }
    UI_Look *getHeaderLook(int) override { return nullptr; }
    UI_Look *getCellLook(int, int row) override
    {
        return row < rows ? &cell : nullptr;
    }
    UI_Value *getCellValue(int, int) override { return nullptr; }
    int isCellOn(int, int) override { return 0; }
    int isCellEnabled(int, int) override { return 1; }
    void hover(int, int row) override { hovered.push_back(row); }
    int choose(int, const UI_Event *) override { return chosen; }

    int rows;
    int chosen = -1;
    std::vector<int> hovered;
    UI_Rectangle cell;
};

// At 100 pixels a unit the rows are 10 pixels high.
class UI_ChooserTest : public UI_GadgetFixture
{
protected:
    UI_ChooserTest() : UI_GadgetFixture(100) {}
};

} // namespace

TEST_F(UI_ChooserTest, AutoScrollIntervals)
{
    const struct
    {
        int pixels, ms;
    } cases[] = {{0, 200}, {16, 200}, {31, 200}, {32, 100}, {48, 66},
                 {3200, 10}, {-48, 66}};
    for (const auto &c : cases)
        EXPECT_EQ(UI_Chooser::autoScrollInterval(c.pixels), c.ms) << c.pixels;
}

TEST_F(UI_ChooserTest, WithoutAListItIsOneByOne)
{
    UI_Chooser c(5, nullptr);
    c.defaultSize(nullptr);
    EXPECT_FLOAT_EQ(c.getUnitWidth(), 1.0f);
    EXPECT_FLOAT_EQ(c.getUnitHeight(), 1.0f);
}

TEST_F(UI_ChooserTest, ScrollValueFollowsTheRows)
{
    UI_ScrollValue v(0.1f, 0.5f, 0, 1);
    {
        // Fewer rows than shown: no steps, top row 0.
        RowList few(3);
        UI_Chooser c(5, &few);
        c.setValue(&v);
        c.layout(nullptr);
        EXPECT_FLOAT_EQ(c.getUnitHeight(), 0.5f);
        EXPECT_EQ(c.getTopRow(), 0);
        EXPECT_FALSE(c.scrollTo(2));
    }
    RowList many(20);
    UI_Chooser c(5, &many);
    c.setValue(&v);
    c.layout(nullptr);
    EXPECT_EQ(c.scrollTo(10), 1);
    EXPECT_NEAR(v.getFloat(), 10.0f / 15, 1e-6);
    EXPECT_EQ(c.scrollTo(99), 1);
    EXPECT_EQ(c.getTopRow(), 15);
    c.scrollTo(10);
    // The list grows while shown: the top row stays, the value moves.
    many.rows = 30;
    c.layout(nullptr);
    EXPECT_EQ(c.getTopRow(), 10);
    EXPECT_NEAR(v.getFloat(), 10.0f / 25, 1e-6);
    // The value drives the top row.
    v.setValue(1.0f);
    c.valueChanged(1);
    EXPECT_EQ(c.getTopRow(), 25);
}

TEST_F(UI_ChooserTest, PressHoversAndReleaseShowsTheChosenRow)
{
    RowList list(40);
    UI_Chooser c(5, &list);
    c.layout(nullptr);
    // 200 by 50 pixels; the second row from the top is y 30..39.
    UI_Event press = pointer(UI_BUTTON, 20, 35, UI_BUTTON_LEFT);
    c.beginPress(&press);
    EXPECT_EQ(c.getHoverRow(), 1);
    ASSERT_FALSE(list.hovered.empty());
    EXPECT_EQ(list.hovered.back(), 1);
    // Dragging 48 pixels above the rows scrolls up (nothing to scroll at
    // the top); below them, down every 66 ms.
    UI_Event below = pointer(UI_MOTION, 20, -48, UI_BUTTON_LEFT);
    c.dragMoved(&below);
    EXPECT_EQ(c.getAutoScroll(), 66);
    // The list chooses row 30, off the page: it is centred.
    list.chosen = 30;
    UI_Event release = pointer(UI_BUTTON, 20, 35, 0);
    c.loseFocus(&release);
    EXPECT_EQ(c.getAutoScroll(), 0);
    EXPECT_EQ(c.getTopRow(), 30 - 5 / 2);
    EXPECT_EQ(c.getHoverColumn(), -1);
}

// The area a drag stays inside is the gadget within its border, not only
// the columns: a chooser 300 pixels wide with one 200-pixel column keeps
// hovering (column locked) when the pointer is at x 250, and lets go only
// past the gadget's edge.
TEST_F(UI_ChooserTest, ADragBesideTheColumnsStaysInside)
{
    RowList list(40);
    UI_Chooser c(5, &list);
    c.setSize(3.0f, 0.5f);
    c.layout(nullptr);
    ASSERT_EQ(c.getWidth(), 300);
    UI_Event press = pointer(UI_BUTTON, 20, 35, UI_BUTTON_LEFT);
    c.beginPress(&press);
    ASSERT_EQ(c.getHoverRow(), 1);
    // (50 - 25 - 1) / 10: the third row from the top.
    UI_Event beside = pointer(UI_MOTION, 250, 25, UI_BUTTON_LEFT);
    c.dragMoved(&beside);
    EXPECT_EQ(c.getHoverRow(), 2);
    EXPECT_EQ(c.getHoverColumn(), 0);
    EXPECT_EQ(list.hovered.back(), 2);
    UI_Event past = pointer(UI_MOTION, 300, 25, UI_BUTTON_LEFT);
    c.dragMoved(&past);
    EXPECT_EQ(c.getHoverRow(), -1);
    EXPECT_EQ(list.hovered.back(), -1);
    list.chosen = -1;
    UI_Event release = pointer(UI_BUTTON, 300, 25, 0);
    c.loseFocus(&release);
}

// Dragged above the rows while scrolled down, the chooser scrolls up on a
// timer whose interval follows the distance (32 pixels above: 100 ms, 48:
// 66 ms); each tick moves the top row and the hover one row up and tells
// the list, until the top is reached and the timer stops.
TEST_F(UI_ChooserTest, DraggingAboveScrollsUpOnATimer)
{
    RowList list(40);
    UI_Chooser c(5, &list);
    c.layout(nullptr);
    ASSERT_EQ(c.scrollTo(2), 1);
    UI_Event press = pointer(UI_BUTTON, 20, 35, UI_BUTTON_LEFT);
    c.beginPress(&press);
    ASSERT_EQ(c.getHoverRow(), 3);
    // The area is 50 pixels high: y 81 lies 32 pixels above its top row.
    UI_Event above32 = pointer(UI_MOTION, 20, 81, UI_BUTTON_LEFT);
    c.dragMoved(&above32);
    EXPECT_EQ(c.getAutoScroll(), -100);
    EXPECT_EQ(c.getHoverRow(), 2);
    EXPECT_EQ(manager->getTimerRemaining(&c), 100);
    UI_Event above48 = pointer(UI_MOTION, 20, 97, UI_BUTTON_LEFT);
    c.dragMoved(&above48);
    EXPECT_EQ(c.getAutoScroll(), -66);
    EXPECT_EQ(manager->getTimerCount(), 1);
    struct
    {
        int top, hover, timers;
    } ticks[] = {{1, 1, 1}, {0, 0, 1}, {0, 0, 0}};
    for (const auto &t : ticks)
    {
        SCOPED_TRACE(t.top);
        UI_Event timer(UI_TIMER, manager.get(), manager.get());
        manager->handleEvent(&timer);
        EXPECT_EQ(c.getTopRow(), t.top);
        EXPECT_EQ(manager->getTimerCount(), t.timers);
        if (t.timers)
        {
            EXPECT_EQ(c.getHoverRow(), t.hover);
            EXPECT_EQ(list.hovered.back(), t.hover);
            EXPECT_EQ(manager->getTimerRemaining(&c), 66);
        }
    }
    EXPECT_EQ(c.getAutoScroll(), 0);
    UI_Event release = pointer(UI_BUTTON, 20, 35, 0);
    c.loseFocus(&release);
}
