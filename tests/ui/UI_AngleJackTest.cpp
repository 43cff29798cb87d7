#include "ui/UI_AngleJack.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace {

class UI_AngleJackTest : public UI_GadgetFixture
{
protected:
    static UI_Event at(int type, int x, int y, int modifiers = 0)
    {
        UI_Event e = pointer(type, x, y, type == UI_BUTTON ? 1 : 0);
        e.state.modifiers = uint16_t(modifiers);
        return e;
    }
};

} // namespace

TEST_F(UI_AngleJackTest, PointerAngleSnapsAndLimits)
{
    // Offsets and answers from tests/ui/data/jack_reference.py (numpy's
    // arctan2 on the same float offsets).
    struct Case
    {
        float dx, dy;
        int snap;
        float lo, hi, want;
    };
    const Case cases[] = {
        {0, 10, 1, 0, 360, 90},   // straight above
        {0, -10, 1, 0, 360, 270}, // below
        {67.687597f, 73.6097087f, 1, 0, 360, 45},
        {67.4302388f, 73.8455341f, 1, 0, 360, 50},
        {67.687597f, 73.6097087f, 0, 0, 360, 47.4f},
        {86.6025404f, -50, 1, 0, 360, 330},
        {-99.9048222f, -4.36193874f, 1, 0, 360, 185}, // 182.5: away from 0
        {99.912283f, -4.18756537f, 1, 0, 360, 360},
        {-1, 1, 1, 0, 90, 90}, // 135 beyond the range
        {0, 0, 1, 0, 360, 20}, // the centre keeps the stored angle
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << " snap "
                                        << c.snap);
        EXPECT_NEAR(UI_AngleJack::pointerAngle(c.dx, c.dy, 20, c.snap, c.lo,
                                               c.hi),
                    c.want, 0.0005);
    }
    // A NaN from a filter keeps the stored angle.
    auto nanFilter = [](void *, float) {
        return std::numeric_limits<float>::quiet_NaN();
    };
    EXPECT_EQ(UI_AngleJack::pointerAngle(1, 1, 20, 1, 0, 360, nanFilter),
              20);
}

TEST_F(UI_AngleJackTest, TheValueTurnsTheShortestWay)
{
    struct Case
    {
        float v, angle, want;
    };
    const Case cases[] = {
        {350, 10, 370}, {10, 350, -10}, {-20, 90, 90}, {725, 0, 720}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.v << " to " << c.angle);
        EXPECT_FLOAT_EQ(UI_AngleJack::turnTowards(c.v, c.angle), c.want);
    }

    // Through the pointer: a 20 x 20 pixel jack (centre 10), value 350; a
    // press at 11.31 degrees (snapped to 10) takes the value to 370, phase
    // 3 even without motion; Ctrl keeps the exact angle.
    UI_Value v(350.0f);
    UI_ChangeRecorder rec;
    v.addDependent(&rec);
    UI_AngleJack jack(nullptr, 2, 2);
    jack.setValue(&v);
    EXPECT_FLOAT_EQ(jack.getAngle(), 350);
    UI_Event press = at(UI_BUTTON, 20, 12);
    jack.beginPress(&press);
    EXPECT_FLOAT_EQ(v.getFloat(), 370);
    UI_Event exact = at(UI_MOTION, 20, 12, UI_MOD_CTRL);
    jack.dragMoved(&exact);
    EXPECT_NEAR(v.getFloat(), 371.31f, 0.001f);
    UI_Event up = at(UI_BUTTON, 10, 20); // straight above
    up.state.buttons = 0;
    jack.loseFocus(&up);
    EXPECT_FLOAT_EQ(v.getFloat(), 450);
    queue->processEvents(0);
    EXPECT_EQ(rec.phases, (std::vector<int>{3, 2, 1}));
    v.removeDependent(&rec);

    // Infinite limits leave the pointer angle unlimited: 135 degrees.
    UI_Event left = at(UI_BUTTON, 0, 20); // 135 degrees
    const float inf = std::numeric_limits<float>::infinity();
    jack.setRange(-inf, inf);
    EXPECT_EQ(jack.getMaxAngle(), inf);
    jack.beginPress(&left);
    EXPECT_FLOAT_EQ(jack.getAngle(), 135);
    // A range value limits the pointer angle.
    const float lim[2] = {0, 90};
    UI_Value range(lim, 2);
    jack.setRangeValue(&range);
    EXPECT_EQ(jack.getMaxAngle(), 90);
    jack.beginPress(&left);
    EXPECT_FLOAT_EQ(jack.getAngle(), 90);
    // Equal limits are not stored, but with a bound value the value change
    // still runs: the shown angle is the value's 450 again.
    ASSERT_FLOAT_EQ(v.getFloat(), 450);
    jack.setRange(5, 5);
    EXPECT_FLOAT_EQ(jack.getMaxAngle(), 90);
    EXPECT_FLOAT_EQ(jack.getAngle(), 450);
    // Dropping the range value keeps the limits and runs the value change
    // as well.
    jack.beginPress(&left);
    ASSERT_FLOAT_EQ(jack.getAngle(), 90);
    jack.setRangeValue(nullptr);
    EXPECT_FLOAT_EQ(jack.getMaxAngle(), 90);
    EXPECT_FLOAT_EQ(jack.getAngle(), 450);
}

TEST_F(UI_AngleJackTest, SizeIsSquare)
{
    UI_AngleJack a(nullptr, -1, 3);
    a.defaultSize(nullptr);
    EXPECT_EQ(a.getUnitWidth(), 3);
    UI_AngleJack b(nullptr, -1, -1);
    b.defaultSize(nullptr);
    EXPECT_FLOAT_EQ(b.getUnitHeight(), 0.2f);
    UI_AngleJack c(nullptr, 4, 2);
    c.layout(nullptr);
    EXPECT_EQ(c.getUnitHeight(), 4);
}

// The owner's filter maps the pointer angle before it is rounded, limited
// and snapped; toAngle maps the value to the shown angle and the limits of
// setRange. Worked by hand: a pointer at 135 degrees halved by the filter
// is 67.5, inside the limits 0..90 (setRange(0, 9) times 10), snapped
// away from zero to 70; the value 3 shows as 30. Pressing sets the
// pressed bit and clears pointer-inside; releasing does the reverse.
TEST_F(UI_AngleJackTest, OwnerMapsAndPressFlags)
{
    struct Maps
    {
        static float half(void *, float a) { return a * 0.5f; }
        static float tenfold(void *, float v) { return v * 10; }
    };
    UI_Value v(3.0f);
    UI_AngleJack jack(nullptr, 2, 2);
    jack.setMaps(&Maps::half, &Maps::tenfold, nullptr);
    jack.setRange(0, 9);
    EXPECT_FLOAT_EQ(jack.getMinAngle(), 0);
    EXPECT_FLOAT_EQ(jack.getMaxAngle(), 90);
    jack.setValue(&v);
    jack.valueChanged(1);
    EXPECT_FLOAT_EQ(jack.getAngle(), 30);

    UI_Event press = at(UI_BUTTON, 0, 20); // dx -10, dy 10: 135 degrees
    jack.beginPress(&press);
    EXPECT_FLOAT_EQ(jack.getAngle(), 70);
    EXPECT_TRUE(jack.flags().isSet(UI_FEEL_ARMED));
    EXPECT_FALSE(jack.flags().isSet(UI_FEEL_INSIDE));
    UI_Event up = at(UI_BUTTON, 0, 20);
    up.state.buttons = 0;
    jack.loseFocus(&up);
    EXPECT_FALSE(jack.flags().isSet(UI_FEEL_ARMED));
    EXPECT_TRUE(jack.flags().isSet(UI_FEEL_INSIDE));
    queue->processEvents(0);
}
