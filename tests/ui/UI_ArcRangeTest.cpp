#include "ui/UI_ArcRange.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

class UI_ArcRangeTest : public UI_GadgetFixture
{
protected:
    static std::vector<float> arc(const UI_ArcRange &a)
    {
        float v[4];
        a.getArcRange(&v[0], &v[1], &v[2], &v[3]);
        return {v[0], v[1], v[2], v[3]};
    }
};

} // namespace

TEST_F(UI_ArcRangeTest, AnglesAreStoredStartBelowEnd)
{
    // The first five from tests/ui/data/jack_reference.py. The last two
    // depart from it on purpose:
    // - 1e30 would be turned into range one 360 at a time, which never
    //   ends; its remainder by 360 is 120 (math.fmod of the float), and
    //   120 is not below 90, so the start goes back a turn.
    // - 359.96 rounds up to 360 after it was brought into range; kept as
    //   360, with an end of 0 the reference stores the empty range
    //   360 .. 360, which breaks start < end and draws nothing. Folded to
    //   0 it gives the whole circle 0 .. 360, as (0, 0) does.
    struct Case
    {
        float a0, a1, start, end;
    };
    const Case cases[] = {{350, 10, -10, 10},   {10, 350, 10, 350},
                          {30, 0, 30, 360},     {-30, 30, -30, 30},
                          {720.04f, 5, 0, 5},   {1e30f, 90, -240, 90},
                          {359.96f, 0, 0, 360}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a0 << ", " << c.a1);
        float s = -1, e = -1;
        ASSERT_EQ(UI_ArcRange::normaliseAngles(c.a0, c.a1, &s, &e), 1);
        EXPECT_NEAR(s, c.start, 1e-4);
        EXPECT_NEAR(e, c.end, 1e-4);
    }
    float s = 7, e = 8;
    EXPECT_EQ(UI_ArcRange::normaliseAngles(NAN, 5, &s, &e), 0);
    EXPECT_EQ(UI_ArcRange::normaliseAngles(5, INFINITY, &s, &e), 0);
    EXPECT_EQ(s, 7);
}

TEST_F(UI_ArcRangeTest, PressPicksAnEdgeARadiusOrTheWhole)
{
    // The default range 220..245, radii 0.5..1: only strictly between
    // 226.25 and 238.75 does the radius decide.
    struct Case
    {
        float angle, radius;
        int part;
    };
    const Case cases[] = {
        {240, 0.8f, UI_ARC_END},        {225, 0.8f, UI_ARC_START},
        {238.75f, 0.8f, UI_ARC_END},    {226.25f, 0.8f, UI_ARC_START},
        {230, 0.6f, UI_ARC_INNER},      {230, 0.9f, UI_ARC_OUTER},
        {230, 0.75f, UI_ARC_ROTATE},    {50, 0.75f, UI_ARC_END},
        {-100, 0.75f, UI_ARC_END},      {100, 0.75f, UI_ARC_START},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.angle << " at " << c.radius);
        EXPECT_EQ(UI_ArcRange::pickPart(c.angle, c.radius, 220, 245, 0.5f,
                                        1.0f, 1),
                  c.part);
    }
    EXPECT_EQ(UI_ArcRange::pickPart(230, 0.6f, 220, 245, 0.5f, 1.0f, 0),
              UI_ARC_ROTATE);
}

TEST_F(UI_ArcRangeTest, DraggingTheRadiiAndTurning)
{
    // A 101 x 101 pixel pad, centre (50, 50), half size 50.5.
    const float start[4] = {220, 245, 0.5f, 1.0f};
    UI_Value v(start, 4);
    UI_FocusHolder window;
    UI_ArcRange *owned = new UI_ArcRange(&v, nullptr, 10.1f, 10.1f);
    window.appendChild(owned);
    UI_ArcRange &a = *owned;
    // At 230 degrees, radius 0.6: the inner radius.
    const double t = 230 / 57.29577951308232;
    auto at = [&](int type, double r, double ang) {
        return pointer(type, 50 + int(std::lround(r * std::cos(ang))),
                       50 + int(std::lround(r * std::sin(ang))),
                       type == UI_BUTTON ? 1 : 0);
    };
    UI_Event p = at(UI_BUTTON, 30, t);
    a.beginPress(&p);
    EXPECT_EQ(a.getDragMode(), UI_ARC_INNER);
    // Dragged past the outer radius it stays 0.01 below it; a pointer
    // outside the circle counts as radius 1.
    UI_Event far = at(UI_MOTION, 200, t);
    a.dragMoved(&far);
    EXPECT_FLOAT_EQ(a.getPointerRadius(), 1.0f);
    UI_Event r = at(UI_BUTTON, 200, t);
    r.state.buttons = 0;
    a.loseFocus(&r);
    EXPECT_NEAR(arc(a)[2], 0.99f, 1e-6);
    float out[4];
    v.getValues(out, 4);
    EXPECT_NEAR(out[2], 0.99f, 1e-6);

    // Without radii the value carries the two angles only.
    const float two[2] = {10, 350};
    UI_Value angles(two, 2);
    UI_ArcRange b(nullptr, nullptr, 10.1f, 10.1f);
    b.hasRadii = 0;
    b.setValue(&angles);
    EXPECT_EQ(arc(b), (std::vector<float>{10, 350, 0.5f, 1.0f}));
    b.publishArc(1, nullptr);
    EXPECT_EQ(angles.getCount(), 2);

    // A pad without pixels never divides by zero.
    UI_ArcRange empty(&v, nullptr, 0, 0);
    UI_Event q = pointer(UI_BUTTON, 3, 3, 1);
    empty.beginPress(&q);
    EXPECT_TRUE(std::isfinite(empty.getPointerRadius()));
    EXPECT_TRUE(std::isfinite(empty.getPointerAngle()));
    window.removeChild(owned);
    owned->destroy();
}

TEST_F(UI_ArcRangeTest, DragsMoveTheHeldPart)
{
    // A 101 x 101 pixel pad (centre 50, 50, half size 50.5) over the range
    // 0 .. 90, radii 0.2 .. 1: qa = 22.5, qr = 0.2, so a press between
    // 22.5 and 67.5 degrees picks by radius (inner up to 0.4, outer from
    // 0.8, between them the whole range). Pixel positions and results were
    // worked from the polar rules: the angle and radius of (x - 50, y - 50)
    // rounded to 0.1 degree and 0.01.
    struct Case
    {
        const char *what;
        int px, py, mx, my; // press, then one motion
        int mode;
        float start, end, inner, outer;
    };
    const Case cases[] = {
        // 45 deg r 0.59, then 55.8 deg: both angles turn by 10.8.
        {"rotate", 71, 71, 67, 75, UI_ARC_ROTATE, 10.8f, 100.8f, 0.2f, 1.0f},
        // 9.5 deg picks the start; at -9.5 it is stored a turn below.
        {"start", 80, 55, 80, 45, UI_ARC_START, -9.5f, 90, 0.2f, 1.0f},
        {"end", 55, 80, 35, 76, UI_ARC_END, 0, 120, 0.2f, 1.0f},
        // Outer dragged inside the inner radius: 0.01 above the inner.
        {"outer", 82, 82, 54, 54, UI_ARC_OUTER, 0, 90, 0.2f, 0.21f},
        {"inner", 61, 61, 78, 78, UI_ARC_INNER, 0, 90, 0.78f, 1.0f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const float start[4] = {0, 90, 0.2f, 1.0f};
        UI_Value v(start, 4);
        UI_ChangeRecorder rec;
        v.addDependent(&rec);
        UI_FocusHolder window;
        UI_ArcRange *a = new UI_ArcRange(&v, nullptr, 10.1f, 10.1f);
        window.appendChild(a);
        UI_Event press = pointer(UI_BUTTON, c.px, c.py, 1);
        a->beginPress(&press);
        EXPECT_EQ(a->getDragMode(), c.mode);
        UI_Event move = pointer(UI_MOTION, c.mx, c.my, 1);
        a->dragMoved(&move);
        // A motion that changes neither coordinate announces nothing.
        a->dragMoved(&move);
        UI_Event up = pointer(UI_BUTTON, c.mx, c.my);
        a->loseFocus(&up);
        const std::vector<float> got = arc(*a);
        const float want[4] = {c.start, c.end, c.inner, c.outer};
        float published[4] = {-1, -1, -1, -1};
        v.getValues(published, 4);
        for (int i = 0; i < 4; i++)
        {
            EXPECT_NEAR(got[size_t(i)], want[i], 1e-4) << i;
            EXPECT_NEAR(published[i], want[i], 1e-4) << i;
        }
        queue->processEvents(0);
        EXPECT_EQ(rec.phases, (std::vector<int>{3, 2, 1}));
        v.removeDependent(&rec);
        window.removeChild(a);
        a->destroy();
    }
}
