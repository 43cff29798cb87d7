#include "tests/render/RE_TestContext.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Chooser.h"
#include "ui/UI_Look.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Value.h"

#include <cmath>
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

// The auto-scroll timer comes to the chooser as a TIMER event: handed to
// its handleEvent while scrolling it moves the top row and the hover one
// row on; once scrolling has stopped a TIMER event moves nothing.
TEST_F(UI_ChooserTest, ATimerEventStepsTheAutoScroll)
{
    RowList list(40);
    UI_Chooser c(5, &list);
    c.layout(nullptr);
    ASSERT_EQ(c.scrollTo(2), 1);
    UI_Event press = pointer(UI_BUTTON, 20, 35, UI_BUTTON_LEFT);
    c.beginPress(&press);
    UI_Event above = pointer(UI_MOTION, 20, 81, UI_BUTTON_LEFT);
    c.dragMoved(&above);
    ASSERT_EQ(c.getAutoScroll(), -100);
    UI_Event tick(UI_TIMER, &c, manager.get());
    c.handleEvent(&tick);
    EXPECT_EQ(c.getTopRow(), 1);
    EXPECT_EQ(c.getHoverRow(), 1);
    EXPECT_EQ(list.hovered.back(), 1);
    EXPECT_EQ(c.getAutoScroll(), -100);
    EXPECT_EQ(manager->getTimerRemaining(&c), 100);
    UI_Event release = pointer(UI_BUTTON, 20, 35, 0);
    c.loseFocus(&release);
    ASSERT_EQ(c.getAutoScroll(), 0);
    const int top = c.getTopRow();
    UI_Event late(UI_TIMER, &c, manager.get());
    c.handleEvent(&late);
    EXPECT_EQ(c.getTopRow(), top);
}

// A change of the row count is marked in bit 3 (8) of the feel flags until
// the scroll value is brought up to date.
TEST_F(UI_ChooserTest, ARowCountChangeIsMarkedInTheFeelFlags)
{
    UI_ScrollValue v(0.1f, 0.5f, 0, 1);
    RowList list(20);
    UI_Chooser c(5, &list);
    c.setValue(&v);
    c.layout(nullptr);
    EXPECT_FALSE(c.flags().isSet(0x8));
    list.rows = 30;
    UI_Event press = pointer(UI_BUTTON, 20, 35, UI_BUTTON_LEFT);
    c.beginPress(&press);
    EXPECT_TRUE(c.flags().isSet(0x8));
    c.valueChanged(1);
    EXPECT_FALSE(c.flags().isSet(0x8));
    UI_Event release = pointer(UI_BUTTON, 20, 35, 0);
    c.loseFocus(&release);
    c.setValue(nullptr);
}

// The bound value's steps are (1 / max top, visible rows / max top) and
// its page fraction visible rows / max top, max top = rows - visible rows;
// with every row shown the steps are 0. The page fraction is then 1, the
// whole list in view: visible rows / 0 would be no number at all, and a
// scroll bar cannot size its knob from that.
TEST_F(UI_ChooserTest, ScrollValueStepsAndPageFraction)
{
    const struct
    {
        int rows;
        float line, page, fraction;
    } cases[] = {{20, 1.0f / 15, 5.0f / 15, 5.0f / 15},
                 {6, 1.0f, 5.0f, 5.0f},
                 {5, 0, 0, 1.0f},
                 {3, 0, 0, 1.0f}};
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.rows);
        UI_ScrollValue v(0.5f, 0.5f, 0, 1);
        RowList list(k.rows);
        UI_Chooser c(5, &list);
        c.setValue(&v);
        c.layout(nullptr);
        EXPECT_FLOAT_EQ(v.getLineStep(), k.line);
        EXPECT_FLOAT_EQ(v.getPageStep(), k.page);
        EXPECT_FLOAT_EQ(v.pageValue.getFloat(), k.fraction);
        c.setValue(nullptr);
    }
}

// A value outside 0..1 is written back as the nearer end before it picks
// the top row (max top 15 here); one that is no number counts as outside
// and becomes 0 rather than an undefined row.
TEST_F(UI_ChooserTest, AValueOutsideTheRangeIsClampedAndWrittenBack)
{
    const struct
    {
        float value, written;
        int top;
    } cases[] = {{1.5f, 1.0f, 15},
                 {-0.25f, 0.0f, 0},
                 {std::nanf(""), 0.0f, 0},
                 {0.4f, 0.4f, 6}};
    RowList list(20);
    UI_Chooser c(5, &list);
    // A range wider than 0..1, so that the value itself keeps what it is
    // given and the chooser alone clamps it.
    UI_ScrollValue v(0.1f, 0.5f, -10, 10);
    c.setValue(&v);
    c.layout(nullptr);
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.value);
        ASSERT_EQ(c.scrollTo(k.top == 7 ? 8 : 7), 1);
        v.setValue(k.value);
        c.valueChanged(1);
        EXPECT_FLOAT_EQ(v.getFloat(), k.written);
        EXPECT_EQ(c.getTopRow(), k.top);
    }
    c.setValue(nullptr);
}

namespace {

// A look that writes down where it is drawn and with which state.
class RecordingLook : public UI_Look
{
public:
    RecordingLook() : UI_Look(UT_Color(), UT_Color()) {}
    void render(RE_OGLRender *, int x, int y, int w, int h, void *) override
    {
        draws.push_back({x, y, w, h, state.bits()});
    }
    void getPreferredSize(RE_OGLRender *, float *w, float *h) override
    {
        *w = 1.0f;
        *h = preferredHeight;
    }
    // No border: the cells start at the gadget's edges.
    int getBorderSize() const override { return 0; }
    struct Draw
    {
        int x, y, w, h;
        uint32_t state;
    };
    std::vector<Draw> draws;
    float preferredHeight = 0.2f;
};

// Rows of RowList with a header, even rows enabled and every third row on.
class DrawList : public RowList
{
public:
    DrawList(int rows, float rowHeight) : RowList(rows), rowHeight(rowHeight) {}
    float getRowHeight(int, float) override { return rowHeight; }
    UI_Look *getHeaderLook(int) override { return &header; }
    UI_Look *getCellLook(int, int row) override
    {
        return row < rows ? &cells : nullptr;
    }
    int isCellOn(int, int row) override { return row % 3 == 0; }
    int isCellEnabled(int, int row) override { return row % 2 == 0; }
    float rowHeight;
    RecordingLook header, cells;
};

// Draws into the shared test window, at 100 pixels a unit.
class UI_ChooserDrawTest : public kvtest::RenderContextTest
{
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        queue.reset(new UI_Queue(256));
        manager = UItestManager(queue.get(), nullptr);
        manager->setOffscreenPixelsPerUnit(100);
    }
    void TearDown() override
    {
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UIresetFeelState();
        kvtest::RenderContextTest::TearDown();
    }
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
};

} // namespace

// Each column's header sits at the top of the area; below it one row more
// than fits is drawn (the scissor cuts it), each cell with the chooser's
// flag word but bit 0 the list's enabled answer and, for an enabled cell,
// bit 2 its on answer; the chooser's own flags stay as they were. The
// chooser's look fills the whole rectangle only where the rows leave room.
TEST_F(UI_ChooserDrawTest, RowsHeaderStatesAndBackground)
{
    RecordingLook frame;
    DrawList list(20, 0.1f);
    UI_Chooser c(&frame, 5, &list);
    c.layout(nullptr);
    // 5 rows of 10 pixels under a header of 20: 200 by 70 pixels.
    ASSERT_EQ(c.getRowHeight(), 10);
    ASSERT_EQ(c.scrollTo(3), 1);
    c.flags().set(UI_FEEL_OPEN | UI_FEEL_ARMED | UI_FEEL_ENABLED, 1);
    // The pixel rectangle worked out first, as any draw does.
    c.updatePixelRect();
    const uint32_t before = c.flags().bits();
    c.draw(theRender, 0, 0);
    EXPECT_EQ(c.flags().bits(), before);
    ASSERT_EQ(list.header.draws.size(), 1u);
    EXPECT_EQ(list.header.draws[0].y, 50);
    EXPECT_EQ(list.header.draws[0].w, 200);
    EXPECT_EQ(list.header.draws[0].h, 20);
    ASSERT_EQ(list.cells.draws.size(), 6u);
    for (int i = 0; i < 6; i++)
    {
        SCOPED_TRACE(i);
        const int row = 3 + i;
        const RecordingLook::Draw &d = list.cells.draws[size_t(i)];
        EXPECT_EQ(d.y, 40 - 10 * i);
        EXPECT_EQ(d.h, 10);
        UI_Flags want(before);
        want.set(0x1, row % 2 == 0);
        if (row % 2 == 0)
            want.set(0x4, row % 3 == 0);
        EXPECT_EQ(d.state, want.bits());
    }
    // Every row has a cell and the rows fill the area: no background.
    EXPECT_TRUE(frame.draws.empty());

    // Fewer rows than shown: the look fills the rectangle, the top row
    // goes back to 0 and the cells stop at the first row without a look.
    list.rows = 3;
    list.cells.draws.clear();
    c.draw(theRender, 0, 0);
    ASSERT_EQ(frame.draws.size(), 1u);
    EXPECT_EQ(frame.draws[0].w, 200);
    EXPECT_EQ(frame.draws[0].h, 70);
    EXPECT_EQ(c.getTopRow(), 0);
    EXPECT_EQ(list.cells.draws.size(), 3u);
}

// Rows of no height still leave the header row to draw.
TEST_F(UI_ChooserDrawTest, HeaderIsDrawnOverRowsOfNoHeight)
{
    DrawList list(4, 0.0f);
    UI_Chooser c(5, &list);
    c.layout(nullptr);
    ASSERT_EQ(c.getRowHeight(), 0);
    c.flags().set(UI_FEEL_OPEN, 1);
    c.draw(theRender, 0, 0);
    ASSERT_EQ(list.header.draws.size(), 1u);
    EXPECT_EQ(list.header.draws[0].h, 20);
}
