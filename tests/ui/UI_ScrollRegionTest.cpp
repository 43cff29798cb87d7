#include "tests/render/RE_TestContext.h"
#include "tests/ui/UI_ContainerFixture.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_ScrollRegion.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_ScrollValue2D.h"

#include <GL/gl.h>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A 10 by 10 unit (100 by 100 pixel) vertical region over n rows of 10 by
// 4 units, with a scroll value per axis.
struct Rows
{
    explicit Rows(int n, float rowHeight = 4)
        : region(10, 10, UI_LAYOUT_VERTICAL), h(0.01f, 0.1f, 0, 1),
          v(0.01f, 0.1f, 0, 1)
    {
        for (int i = 0; i < n; i++)
        {
            rows.emplace_back(new UI_Feel(nullptr, 10, rowHeight));
            region.appendChild(rows.back().get());
        }
        region.setHValue(&h);
        region.setVValue(&v);
    }
    ~Rows()
    {
        // The rows go before the region that lists them.
        for (auto &r : rows)
            region.removeChild(r.get());
    }
    std::vector<std::unique_ptr<UI_Feel>> rows;
    UI_ScrollRegion region;
    UI_ScrollValue h, v;
};

// Counts the changes a value announces to it.
struct ChangeCounter : UI_Object
{
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_VALUE_CHANGE)
            changes++;
    }
    int changes = 0;
};

// A scroll value that lays its region out again when the region sets its
// steps, as a bar whose new steps change the content would.
struct RelayingValue : UI_ScrollValue
{
    RelayingValue() : UI_ScrollValue(0.01f, 0.1f, 0, 1) {}
    void setSteps(float line, float page) override
    {
        UI_ScrollValue::setSteps(line, page);
        if (region)
        {
            region->setLayoutValid(0);
            region->layout(nullptr);
        }
    }
    UI_ScrollRegion *region = nullptr;
};

class UI_ScrollRegionTest : public UI_ContainerFixture
{
protected:
    void place(Rows &r)
    {
        win->appendChild(&r.region);
        show();
        queue->processEvents(0); // the deferred update
    }
    // Rows of 20 by 4 scrolled by pair alone (the region's own values let
    // go), placed.
    void scrollByPair(Rows &r, UI_ScrollValue2D *pair)
    {
        for (auto &row : r.rows)
            row->setSize(20, 4);
        r.region.setHValue(nullptr);
        r.region.setVValue(nullptr);
        r.region.setValue(pair);
        place(r);
    }
    void scrollTo(UI_ScrollValue &v, float f)
    {
        v.setValue(f);
        v.changed(nullptr, 1);
        queue->processEvents(0);
    }
    static std::vector<int> openRows(Rows &r)
    {
        std::vector<int> out;
        for (size_t i = 0; i < r.rows.size(); i++)
            if (r.rows[i]->isOpen())
                out.push_back(int(i));
        return out;
    }
};

} // namespace

TEST_F(UI_ScrollRegionTest, StepsPagesAndKnobsFollowTheContent)
{
    // Vertical: content height the rows' sum (at least the view), d the
    // part beyond the view; step (row pixels / 10 + spacing) / d, page
    // 10 / d, knob 10 / content. Horizontal: the content is as wide as the
    // view, nothing scrolls. Content exactly the view's size (d = 0) gives
    // step and page 0 rather than the division by zero the plain formula
    // would make: the bars get no infinite steps.
    const struct
    {
        int rows;
        float content, step, page, knob;
    } cases[] = {{10, 40, 4.0f / 30, 10.0f / 30, 0.25f},
                 {3, 12, 2, 5, 10.0f / 12},
                 {2, 10, 0, 0, 1},
                 {0, 10, 0, 0, 1}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.rows);
        Rows r(c.rows);
        place(r);
        EXPECT_FLOAT_EQ(r.region.getContentHeight(), c.content);
        EXPECT_FLOAT_EQ(r.v.getLineStep(), c.step);
        EXPECT_FLOAT_EQ(r.v.getPageStep(), c.page);
        EXPECT_FLOAT_EQ(r.v.pageValue.getFloat(), c.knob);
        EXPECT_FLOAT_EQ(r.h.getLineStep(), 0);
        EXPECT_FLOAT_EQ(r.h.pageValue.getFloat(), 1);
        EXPECT_FLOAT_EQ(r.v.getFloat(), 0);
        win->removeChild(&r.region);
    }
}

TEST_F(UI_ScrollRegionTest, ScrollingMovesTheRowsAndOpensOnlyThoseShown)
{
    // Row i spans 36 - 4i .. 40 - 4i of the content; at 0 the content's top
    // shows (rows 0 to 2), at 1 its bottom (rows 7 to 9), at 0.5 the
    // middle 15 .. 25 (rows 3 to 6).
    const struct
    {
        float to;
        float row0Y;
        std::vector<int> open;
    } cases[] = {{1, 36, {7, 8, 9}},
                 {0.5f, 21, {3, 4, 5, 6}},
                 {0, 6, {0, 1, 2}}};
    Rows r(10);
    place(r);
    EXPECT_EQ(openRows(r), (std::vector<int>{0, 1, 2}));
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.to);
        scrollTo(r.v, c.to);
        EXPECT_FLOAT_EQ(r.rows[0]->getUnitY(), c.row0Y);
        EXPECT_FLOAT_EQ(r.region.getVOffset(), 30 * (1 - c.to));
        EXPECT_EQ(openRows(r), c.open);
    }
}

// Scrolling by a fraction moves the rows by that part of what lies beyond
// the view (30 units down here, nothing across) and leaves the fractions
// and the values alone.
TEST_F(UI_ScrollRegionTest, ScrollByFractionMovesByThePartBeyondTheView)
{
    Rows r(10);
    place(r);
    r.region.scrollByFraction(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(r.rows[0]->getUnitY(), 6 + 15);
    EXPECT_FLOAT_EQ(r.rows[0]->getUnitX(), 0);
    EXPECT_FLOAT_EQ(r.region.getVFraction(), 0);
    EXPECT_FLOAT_EQ(r.v.getFloat(), 0);
    // The same window as the value at 0.5: content 15 .. 25, rows 3 to 6.
    EXPECT_EQ(openRows(r), (std::vector<int>{3, 4, 5, 6}));
}

// The clamped value is written back without a change of its own: a bar
// that shows the value hears of the one change it was set with.
TEST_F(UI_ScrollRegionTest, ValuesOutsideTheRangeAreClampedAndWrittenBack)
{
    const struct
    {
        float set, kept;
    } cases[] = {{1.5f, 1}, {-3, 0}, {NAN, 0}, {INFINITY, 1}};
    Rows r(10);
    place(r);
    ChangeCounter bar;
    r.v.addDependent(&bar);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.set);
        scrollTo(r.v, 0.5f);
        bar.changes = 0;
        scrollTo(r.v, c.set);
        EXPECT_FLOAT_EQ(r.v.getFloat(), c.kept);
        EXPECT_FLOAT_EQ(r.region.getVFraction(), c.kept);
        EXPECT_FLOAT_EQ(r.rows[9]->getUnitY(), -30 * (1 - c.kept));
        EXPECT_EQ(bar.changes, 1);
    }
    r.v.removeDependent(&bar);
}

TEST_F(UI_ScrollRegionTest, ContentBeyondSixteenBitPixelsScrollsToItsEnd)
{
    // 1000 rows of 4 units: 40000 pixels of content.
    Rows r(1000);
    place(r);
    EXPECT_FLOAT_EQ(r.region.getContentHeight(), 4000);
    scrollTo(r.v, 1);
    EXPECT_EQ(r.rows[999]->getY(), 0);
    EXPECT_EQ(r.rows[0]->getY(), 39960);
    EXPECT_EQ(openRows(r), (std::vector<int>{997, 998, 999}));
    EXPECT_FLOAT_EQ(r.v.getPageStep(), 10.0f / 3990);
}

TEST_F(UI_ScrollRegionTest, ChildrenInTheMarginCloseOnlyWhenWhollyInside)
{
    // A free region of 100 by 100 pixels with a 10 pixel margin.
    UI_ScrollRegion region(10, 10, UI_LAYOUT_FREE);
    region.setMargins(1, 0);
    const struct
    {
        float x, y, w, h;
        bool open;
    } cases[] = {
        {0, 0.5f, 10, 1, true},   // pixels 5..14: half in the margin
        {0, 0, 10, 0.9f, false},  // pixels 0..8: wholly in the margin
        {0, 9.1f, 10, 0.9f, false}, // 91..99 at the top
        {8.5f, 3, 1, 1, true},    // 85..94 across the right margin border
        {3, 3, 1, 1, true},
    };
    std::vector<std::unique_ptr<UI_Feel>> kids;
    for (const auto &c : cases)
    {
        kids.emplace_back(new UI_Feel(nullptr, c.w, c.h));
        kids.back()->setPosition(c.x, c.y);
        region.appendChild(kids.back().get());
    }
    win->appendChild(&region);
    show();
    for (size_t i = 0; i < kids.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(kids[i]->isOpen() != 0, cases[i].open);
    }
    for (auto &k : kids)
        region.removeChild(k.get());
}

TEST_F(UI_ScrollRegionTest, LayoutsBeforeTheUpdateQueueOneEvent)
{
    Rows r(10);
    win->appendChild(&r.region);
    int before = queue->getUnread();
    for (int i = 0; i < 3; i++)
    {
        r.region.setLayoutValid(0);
        r.region.layout(nullptr);
    }
    EXPECT_EQ(queue->getUnread() - before, 1);
    EXPECT_TRUE(r.region.flags().isSet(UI_FEEL_SCROLL_UPDATE_PENDING));
    queue->processEvents(0);
    EXPECT_FALSE(r.region.flags().isSet(UI_FEEL_SCROLL_UPDATE_PENDING));
    EXPECT_FLOAT_EQ(r.v.getPageStep(), 10.0f / 30);
}

// The update is pending until it has run whole: a layout that its own
// setting of the steps starts queues no second update, and the flag is
// clear once the update ends.
TEST_F(UI_ScrollRegionTest, UpdateStaysPendingWhileItRuns)
{
    Rows r(10);
    RelayingValue v;
    r.region.setVValue(&v);
    win->appendChild(&r.region);
    r.region.setLayoutValid(0);
    r.region.layout(nullptr);
    ASSERT_TRUE(r.region.flags().isSet(UI_FEEL_SCROLL_UPDATE_PENDING));
    const int queued = queue->getUnread();
    v.region = &r.region;
    queue->processEvents(0);
    v.region = nullptr;
    EXPECT_LT(queue->getUnread(), queued);
    EXPECT_FALSE(r.region.flags().isSet(UI_FEEL_SCROLL_UPDATE_PENDING));
    EXPECT_FLOAT_EQ(v.getPageStep(), 10.0f / 30);
    r.region.setVValue(nullptr);
    win->removeChild(&r.region);
}

TEST_F(UI_ScrollRegionTest, TwoDimensionalValueDrivesBothAxes)
{
    // Rows 20 units wide in a 10 unit view: both axes scroll. The pair
    // written directly announces its components with itself as the
    // source, which does not come back to the pair: the region follows
    // the pair's own announcement, or its view would never move.
    Rows r(10);
    for (auto &row : r.rows)
        row->setSize(20, 4);
    UI_ScrollValue2D pair;
    r.region.setHValue(nullptr);
    r.region.setVValue(nullptr);
    r.region.setValue(&pair);
    EXPECT_EQ(r.region.getHValue(), pair.getXScroll());
    place(r);
    const float xy[2] = {1, 1};
    pair.setValues(xy, 2);
    pair.changed(nullptr, 1);
    queue->processEvents(0);
    queue->processEvents(0);
    EXPECT_FLOAT_EQ(r.region.getHFraction(), 1);
    EXPECT_FLOAT_EQ(r.region.getVFraction(), 1);
    EXPECT_FLOAT_EQ(r.rows[9]->getUnitX(), -10);
    EXPECT_FLOAT_EQ(r.rows[9]->getUnitY(), 0);
    r.region.setValue(nullptr);
}

// A pair given new components and announced with reason 4 hands them to
// the region, which scrolls to their values: the pair's own announcement
// reaches the region's reason-4 handling.
TEST_F(UI_ScrollRegionTest, PairAnnouncedWithReasonFourGivesItsComponents)
{
    Rows r(10);
    for (auto &row : r.rows)
        row->setSize(20, 4);
    UI_ScrollValue a(0.01f, 0.1f, 0, 1), b(0.01f, 0.1f, 0, 1);
    UI_ScrollValue x(0.01f, 0.1f, 0, 1), y(0.01f, 0.1f, 0, 1);
    UI_ScrollValue2D pair(&a, &b);
    r.region.setHValue(nullptr);
    r.region.setVValue(nullptr);
    r.region.setValue(&pair);
    place(r);
    x.setValue(0.5f);
    y.setValue(0.5f);
    pair.setComponents(&x, &y);
    pair.changed(nullptr, 4);
    queue->processEvents(0);
    EXPECT_EQ(r.region.getHValue(), &x);
    EXPECT_EQ(r.region.getVValue(), &y);
    EXPECT_FLOAT_EQ(r.region.getHFraction(), 0.5f);
    EXPECT_FLOAT_EQ(r.region.getVFraction(), 0.5f);
    // Half of the 10 units across and 30 down beyond the view.
    EXPECT_FLOAT_EQ(r.rows[9]->getUnitX(), -5);
    EXPECT_FLOAT_EQ(r.rows[9]->getUnitY(), -15);
    r.region.setValue(nullptr);
}

// A region takes its scroll values from the pair it is bound to, without
// following them itself: the pair keeps the components it made for as long
// as it lives, and tells the region to forget a component it lets go or
// that goes first. The region then never scrolls by a freed value (which
// the address checker reports).
TEST_F(UI_ScrollRegionTest, ARegionForgetsTheComponentsItsPairLetsGo)
{
    enum Step { REPLACE_OWN, DELETE_GIVEN, REPLACE_THEN_DELETE };
    for (Step step : {REPLACE_OWN, DELETE_GIVEN, REPLACE_THEN_DELETE})
    {
        SCOPED_TRACE(step);
        Rows r(10);
        auto a = std::make_unique<UI_ScrollValue>(0.01f, 0.1f, 0, 1);
        UI_ScrollValue b(0.01f, 0.1f, 0, 1), x(0.01f, 0.1f, 0, 1),
            y(0.01f, 0.1f, 0, 1);
        std::unique_ptr<UI_ScrollValue2D> pair(
            step == REPLACE_OWN ? new UI_ScrollValue2D()
                                : new UI_ScrollValue2D(a.get(), &b));
        scrollByPair(r, pair.get());
        UI_ScrollValue *taken = r.region.getHValue();
        ASSERT_EQ(taken, pair->getXScroll());
        if (step == DELETE_GIVEN)
            a.reset();
        else
            pair->setComponents(&x, &y);
        if (step == REPLACE_OWN)
        {
            // The pair's own component is still alive for whoever holds it.
            taken->setValue(0.5f);
            EXPECT_FLOAT_EQ(taken->getFloat(), 0.5f);
        }
        if (step == REPLACE_THEN_DELETE)
            a.reset();
        EXPECT_EQ(r.region.getHValue(), nullptr);
        // The pair written directly scrolls the region by what it holds.
        const float xy[2] = {1, 1};
        pair->setValues(xy, 2);
        pair->changed(nullptr, 1);
        queue->processEvents(0);
        queue->processEvents(0);
        EXPECT_FLOAT_EQ(r.region.getHFraction(), 0);
        r.region.setValue(nullptr);
    }
}

// A pair that goes while a region still scrolls by the components it made
// (kept, given again to itself, or swapped) takes them along: the region
// forgets them first and never scrolls by a freed value.
TEST_F(UI_ScrollRegionTest, ARegionForgetsThePairsOwnComponentsWhenThePairGoes)
{
    enum Step { KEPT, GIVEN_TWICE, SWAPPED };
    for (Step step : {KEPT, GIVEN_TWICE, SWAPPED})
    {
        SCOPED_TRACE(step);
        Rows r(10);
        auto pair = std::make_unique<UI_ScrollValue2D>();
        UI_ScrollValue *x = pair->getXScroll(), *y = pair->getYScroll();
        if (step == GIVEN_TWICE)
            pair->setComponents(x, x);
        if (step == SWAPPED)
            pair->setComponents(y, x);
        scrollByPair(r, pair.get());
        ASSERT_NE(r.region.getHValue(), nullptr);
        pair.reset();
        EXPECT_EQ(r.region.getHValue(), nullptr);
        EXPECT_EQ(r.region.getVValue(), nullptr);
        queue->processEvents(0);
        place(r);
    }
}

// In a free region the content is the box of the children and the view,
// and the fractions follow where the children lie: a 10 by 10 view over a
// child from (-5, 0) to (15, 13) spans x -5 .. 15 (content 20, fraction
// 5 / (20 - 10)) and y 0 .. 13 (content 13, fraction 0 / 3 + 1); a child
// inside the view gives content no larger than it and fractions 0.
TEST_F(UI_ScrollRegionTest, FreeRegionFractionsFollowTheChildren)
{
    const struct
    {
        float x, y, w, h;
        float contentW, contentH, hFraction, vFraction;
    } cases[] = {{-5, 0, 20, 13, 20, 13, 0.5f, 1},
                 {0, -3, 4, 6, 10, 13, 0, 0},
                 {2, 2, 4, 4, 10, 10, 0, 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.x);
        UI_ScrollRegion region(10, 10, UI_LAYOUT_FREE);
        UI_ScrollValue h(0.01f, 0.1f, 0, 1), v(0.01f, 0.1f, 0, 1);
        UI_Feel child(nullptr, c.w, c.h);
        child.setPosition(c.x, c.y);
        region.appendChild(&child);
        region.setHValue(&h);
        region.setVValue(&v);
        win->appendChild(&region);
        show();
        queue->processEvents(0);
        EXPECT_FLOAT_EQ(region.getContentWidth(), c.contentW);
        EXPECT_FLOAT_EQ(region.getContentHeight(), c.contentH);
        EXPECT_FLOAT_EQ(region.getHFraction(), c.hFraction);
        EXPECT_FLOAT_EQ(region.getVFraction(), c.vFraction);
        // The deferred update hands the fractions to the values.
        EXPECT_FLOAT_EQ(h.getFloat(), c.hFraction);
        EXPECT_FLOAT_EQ(v.getFloat(), c.vFraction);
        win->removeChild(&region);
        region.removeChild(&child);
    }
}

TEST_F(UI_ScrollRegionTest, EmptyRegionWithoutSizeIsASmallSquare)
{
    UI_ScrollRegion region(0, 0, UI_LAYOUT_VERTICAL);
    region.layout(nullptr);
    EXPECT_FLOAT_EQ(region.getUnitWidth(), 0.2f);
    EXPECT_FLOAT_EQ(region.getUnitHeight(), 0.2f);
    queue->processEvents(0);
}

namespace {

// A region drawn on the project's Xvfb.
class UI_ScrollRegionDrawTest : public kvtest::RenderContextTest
{
protected:
    static void SetUpTestSuite() { openWindow(200); }
    void SetUp() override
    {
        RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        theRender->applyViewport(0, 199, 0, 199);
        theRender->ortho2D(0, 200, 0, 200);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace

// The children draw only inside the inner area: a 10 by 10 unit region
// (100 by 100 pixels at 10 a unit) with a margin of 1 unit, drawn at
// (5, 5), clips to x and y in 15 .. 94, whatever its 30 by 30 child
// covers, and the scissor is given back.
TEST_F(UI_ScrollRegionDrawTest, ChildrenDrawOnlyInsideTheMargin)
{
    testing::internal::CaptureStderr(); // the missing resource file
    {
        UI_Manager manager(nullptr, nullptr);
        testing::internal::GetCapturedStderr();
        manager.setOffscreenPixelsPerUnit(10);
        const UT_Color white(UT_Color::RGB, 1, 1, 1);
        UI_Rectangle look(white, white);
        UI_Feel child(&look, 30, 30);
        UI_ScrollRegion region(10, 10, UI_LAYOUT_VERTICAL);
        region.setMargins(1, 0);
        region.appendChild(&child);
        region.layout(nullptr);
        region.doOpen();
        ASSERT_TRUE(child.isOpen());
        int before[4];
        theRender->getScissor(&before[0], &before[1], &before[2], &before[3]);
        {
            region.draw(theRender, 5, 5);
            const std::vector<unsigned char> p = pixels(200, 200);
            int lit = 0, outside = 0;
            for (int y = 0; y < 200; y++)
                for (int x = 0; x < 200; x++)
                    if (p[(size_t(y) * 200 + size_t(x)) * 4])
                    {
                        lit++;
                        if (x < 15 || x > 94 || y < 15 || y > 94)
                            outside++;
                    }
            EXPECT_EQ(lit, 80 * 80);
            EXPECT_EQ(outside, 0);
            int after[4];
            theRender->getScissor(&after[0], &after[1], &after[2], &after[3]);
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(after[k], before[k]) << k;
        }
        region.removeChild(&child);
    }
    UIresetFeelState();
}
