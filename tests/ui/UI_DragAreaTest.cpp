#include "ui/UI_DragArea.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

class UI_DragAreaTest : public UI_GadgetFixture
{
protected:
    // Runs press, drags and release at the given points on a 50 x 20
    // pixel area; answers the published pairs.
    std::vector<std::vector<float>> run(uint32_t flags,
                                        const std::vector<int> &points)
    {
        const float zero[2] = {0, 0};
        UI_Value v(zero, 2);
        UI_DragArea area(nullptr, 5, 2);
        area.setAreaFlags(flags);
        area.setValue(&v);
        std::vector<std::vector<float>> out;
        const size_t n = points.size() / 2;
        for (size_t i = 0; i < n; i++)
        {
            const int x = points[2 * i], y = points[2 * i + 1];
            UI_Event e = pointer(i + 1 == n ? UI_BUTTON : UI_MOTION, x, y,
                                 i + 1 == n ? 0 : 1);
            if (i == 0)
            {
                e.type = UI_BUTTON;
                area.beginPress(&e);
            }
            else if (i + 1 == n)
                area.loseFocus(&e);
            else
                area.dragMoved(&e);
            float xy[2];
            v.getValues(xy, 2);
            out.push_back({xy[0], xy[1]});
        }
        return out;
    }
};

} // namespace

TEST_F(UI_DragAreaTest, PairsByMode)
{
    struct Case
    {
        const char *name;
        uint32_t flags;
        std::vector<int> points;
        std::vector<std::vector<float>> want;
    };
    const Case cases[] = {
        {"absolute fractions", UI_DRAGAREA_CLAMP,
         {10, 5, 25, 10, 25, 10},
         {{0.2f, 0.25f}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
        {"relative pixels: the press gives (0, 0)",
         UI_DRAGAREA_CLAMP | UI_DRAGAREA_PIXELS | UI_DRAGAREA_RELATIVE,
         {10, 5, 13, 9, 13, 9},
         {{0, 0}, {3, 4}, {0, 0}}},
        {"clamped far outside: the edge pixel", UI_DRAGAREA_CLAMP |
                                                    UI_DRAGAREA_PIXELS,
         {10, 5, 500, -500, 500, -500},
         {{10, 5}, {49, 0}, {49, 0}}},
        // Steps of 5 and 4 pixels on the 50 x 20 area; the release at the
        // same place moves nothing.
        {"relative fractions", UI_DRAGAREA_CLAMP | UI_DRAGAREA_RELATIVE,
         {10, 5, 15, 9, 15, 9},
         {{0, 0}, {0.1f, 0.2f}, {0, 0}}},
        {"unclamped", UI_DRAGAREA_PIXELS, {10, 5, -7, 30, -7, 30},
         {{10, 5}, {-7, 30}, {-7, 30}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.flags, c.points), c.want);
    }
}

TEST_F(UI_DragAreaTest, StillPointerAndEmptyArea)
{
    const float zero[2] = {0, 0};
    UI_Value v(zero, 2);
    UI_ChangeRecorder rec;
    v.addDependent(&rec);
    UI_DragArea area(nullptr, 5, 2);
    area.setValue(&v);
    UI_Event p = pointer(UI_BUTTON, 10, 5, 1);
    area.beginPress(&p);
    // Holding still repeats nothing; the release at the same place is
    // still published (its phase differs).
    UI_Event m = pointer(UI_MOTION, 20, 5, 1);
    area.dragMoved(&m);
    area.dragMoved(&m);
    UI_Event r = pointer(UI_BUTTON, 20, 5, 0);
    area.loseFocus(&r);
    queue->processEvents(0);
    EXPECT_EQ(rec.phases, (std::vector<int>{3, 2, 1}));
    v.removeDependent(&rec);

    // An area of no size publishes finite numbers.
    UI_DragArea empty(nullptr, 0, 0);
    empty.setValue(&v);
    empty.beginPress(&p);
    float xy[2];
    v.getValues(xy, 2);
    EXPECT_TRUE(std::isfinite(xy[0]) && std::isfinite(xy[1]));
    float qx, qy;
    empty.pointerValue(&m, 2, &qx, &qy);
    EXPECT_TRUE(std::isfinite(qx) && std::isfinite(qy));
}

TEST_F(UI_DragAreaTest, QueryAnswersTheEventsOwnPair)
{
    // A query at the place and phase of the last published event answers
    // that event's pair, not one kept from an earlier query.
    const float zero[2] = {0, 0};
    UI_Value v(zero, 2);
    UI_DragArea area(nullptr, 5, 2);
    area.setValue(&v);
    UI_Event a = pointer(UI_BUTTON, 10, 5, 1);
    float qx, qy;
    area.pointerValue(&a, 3, &qx, &qy);
    EXPECT_FLOAT_EQ(qx, 0.2f);
    UI_Event m = pointer(UI_MOTION, 25, 10, 1);
    area.dragMoved(&m);
    area.pointerValue(&m, 2, &qx, &qy);
    EXPECT_FLOAT_EQ(qx, 0.5f);
    EXPECT_FLOAT_EQ(qy, 0.5f);
    // Repeating the query answers the kept pair.
    area.pointerValue(&m, 2, &qx, &qy);
    EXPECT_FLOAT_EQ(qx, 0.5f);
    EXPECT_FLOAT_EQ(qy, 0.5f);
}

namespace {

// Writes down the phase and the source of every change of a value.
class UI_SourceRecorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_VALUE_CHANGE)
        {
            phases.push_back(e->data);
            sources.push_back(e->source);
        }
    }
    std::vector<int> phases;
    std::vector<UI_Object *> sources;
};

} // namespace

TEST_F(UI_DragAreaTest, PressTakesTheFocusAndEnteringPressesOnlyWithoutIt)
{
    const float zero[2] = {0, 0};
    UI_Value v(zero, 2);
    UI_SourceRecorder rec;
    v.addDependent(&rec);
    UI_FocusHolder window;
    std::unique_ptr<UI_DragArea> owned(new UI_DragArea(nullptr, 5, 2));
    UI_DragArea *area = owned.get();
    window.appendChild(area);
    area->setValue(&v);
    // Entering without the focus presses: the area takes the focus and
    // publishes a press.
    UI_Event in = pointer(UI_MOTION, 10, 5, 1);
    area->dragEntered(&in);
    EXPECT_EQ(window.focus, area);
    // Entering again while it holds the focus does nothing, even at a new
    // place.
    UI_Event again = pointer(UI_MOTION, 30, 5, 1);
    area->dragEntered(&again);
    // The release gives the focus back and is published at the place of the
    // last published event (the phase differs).
    UI_Event r = pointer(UI_BUTTON, 10, 5, 0);
    area->loseFocus(&r);
    EXPECT_EQ(window.focus, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(rec.phases, (std::vector<int>{3, 1}));
    EXPECT_EQ(rec.sources, (std::vector<UI_Object *>{area, area}));
    float xy[2];
    v.getValues(xy, 2);
    EXPECT_FLOAT_EQ(xy[0], 0.2f);
    EXPECT_FLOAT_EQ(xy[1], 0.25f);
    v.removeDependent(&rec);
    window.removeChild(area);
}
