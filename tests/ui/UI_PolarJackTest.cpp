#include "ui/UI_PolarJack.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Event.h"
#include "ui/UI_Object.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace {

class UI_PolarJackTest : public UI_GadgetFixture
{
protected:
    static std::vector<float> polar(const UI_PolarJack &j)
    {
        float p[3];
        j.getPolar(&p[0], &p[1], &p[2]);
        return {p[0], p[1], p[2]};
    }
};

} // namespace

TEST_F(UI_PolarJackTest, ConversionsMatchNumpy)
{
    // From tests/ui/data/jack_reference.py (numpy arctan2 and arcsin).
    struct Case
    {
        float in[3], want[3];
    };
    const Case toPolar[] = {
        {{1, 0, 0}, {1, 0, 0}},
        {{0, 0, 1}, {1, 90, 0}},
        {{1, 1, 1}, {1.73205f, 45, 35.26439f}},
        {{-2, 0.5f, -1}, {2.29129f, -153.43495f, 12.60438f}},
        {{0, -3, 0}, {3, 0, -90}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : toPolar)
    {
        SCOPED_TRACE(testing::Message() << c.in[0] << " " << c.in[1] << " "
                                        << c.in[2]);
        float v[3] = {c.in[0], c.in[1], c.in[2]};
        UI_PolarJack::cartesianToPolar(v, 3);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(v[i], c.want[i], 2e-4);
    }
    const Case toCartesian[] = {
        {{1, 90, 0}, {0, 0, 1}},
        {{2, 45, 30}, {1.225f, 1, 1.225f}},
        {{1, 200, -60}, {-0.47f, -0.866f, -0.171f}},
    };
    for (const Case &c : toCartesian)
    {
        float v[3] = {c.in[0], c.in[1], c.in[2]};
        UI_PolarJack::polarToCartesian(v, 3);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(v[i], c.want[i], 1e-6);
    }
    // Extreme vectors never give a NaN elevation.
    const float inf = std::numeric_limits<float>::infinity();
    for (float y : {inf, -inf, 3e38f, -1e-38f})
    {
        float v[3] = {1e-30f, y, 0};
        UI_PolarJack::cartesianToPolar(v, 3);
        EXPECT_FALSE(std::isnan(v[2])) << y;
        EXPECT_LE(std::fabs(v[2]), 90.0f);
    }
}

TEST_F(UI_PolarJackTest, DragTurnsAzimuthAndElevation)
{
    // A 100 x 100 pixel jack pressed at (50, 50), azimuth 0.
    const float east[3] = {1, 0, 0};
    UI_Value v(east, 3);
    UI_PolarJack jack(nullptr, 10, 10, &v);
    UI_Event p = pointer(UI_BUTTON, 50, 50, 1);
    jack.beginPress(&p);
    struct Case
    {
        int x, y;
        float azimuth, elevation;
    };
    const Case cases[] = {
        {59, 50, 0, 0},      // inside the 9-pixel dead zone
        {40, 50, 0, 0},      // 10 pixels left: the turn starts from 0
        {30, 50, 36, 0},     // 20 left: 10 past the zone, 36 degrees
        {160, 50, 0, 0},     // width + 10 right: -360, the same angle
        {150, 50, 36, 0},    // 100 right: -324 becomes 36
        {50, 70, 0, 18},     // 20 up: 10 past the zone, 18 degrees
        {50, 5000, 0, 90},   // far up: the elevation stops at 90
        {50, -5000, 0, -90},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        UI_Event m = pointer(UI_MOTION, c.x, c.y, 1);
        jack.dragMoved(&m);
        EXPECT_NEAR(polar(jack)[1], c.azimuth, 1e-3);
        EXPECT_NEAR(polar(jack)[2], c.elevation, 1e-3);
    }
    UI_Event r = pointer(UI_BUTTON, 50, -5000, 0);
    jack.loseFocus(&r);
    // The bound value holds the Cartesian direction: straight down.
    float xyz[3];
    v.getValues(xyz, 3);
    EXPECT_NEAR(xyz[1], -1, 1e-6);

    // A value attached is not read at once, only on later changes.
    const float north[3] = {0, 0, 2};
    UI_Value other(north, 3);
    jack.setValue(&other);
    EXPECT_NEAR(polar(jack)[2], -90, 1e-3);
    other.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(polar(jack), (std::vector<float>{2, 90, 0}));
}

// The bound value hears each change of a drag with the phase as its data:
// 2 while the button is held, 1 for the change made at the release.
TEST_F(UI_PolarJackTest, DragAnnouncesThePhase)
{
    struct Listener : UI_Object
    {
        void handleEvent(UI_Event *e) override
        {
            if (e->type == UI_VALUE_CHANGE)
                data.push_back(e->data);
        }
        const char *className() const override { return "Listener"; }
        std::vector<int> data;
    };
    const float east[3] = {1, 0, 0};
    UI_Value v(east, 3);
    Listener l, radius;
    v.addDependent(&l);
    UI_PolarJack jack(nullptr, 10, 10, &v);
    // A gadget bound to the radius hears each change of a drag too.
    jack.getVector().getComponent(0)->addDependent(&radius);
    UI_Event p = pointer(UI_BUTTON, 50, 50, 1);
    jack.beginPress(&p);
    UI_Event m = pointer(UI_MOTION, 30, 50, 1);
    jack.dragMoved(&m);
    queue->processEvents(0);
    ASSERT_FALSE(l.data.empty());
    EXPECT_EQ(l.data.back(), 2);
    EXPECT_EQ(radius.data, std::vector<int>{2});
    l.data.clear();
    UI_Event r = pointer(UI_BUTTON, 20, 50, 0);
    jack.loseFocus(&r);
    queue->processEvents(0);
    ASSERT_FALSE(l.data.empty());
    EXPECT_EQ(l.data.back(), 1);
    float xyz[3];
    v.getValues(xyz, 3);
    // 30 pixels left of the press: 20 past the dead zone, 72 degrees.
    EXPECT_NEAR(xyz[0], 0.309, 1e-3);
    EXPECT_NEAR(xyz[2], 0.951, 1e-3);
    jack.getVector().getComponent(0)->removeDependent(&radius);
    v.removeDependent(&l);
}

// A change of the bound value, even to the array the jack already holds,
// is announced on the jack's vector with the jack as source; setCartesian
// announces it for the bound value, which then hears it from the jack.
TEST_F(UI_PolarJackTest, ValueAndCartesianChangesAnnounceTheVector)
{
    struct Listener : UI_Object
    {
        void handleEvent(UI_Event *e) override
        {
            if (e->type == UI_VALUE_CHANGE)
                heard.push_back({e->source, e->data});
        }
        const char *className() const override { return "Listener"; }
        std::vector<std::pair<UI_Object *, int>> heard;
    };
    const float east[3] = {1, 0, 0};
    UI_Value v(east, 3);
    UI_PolarJack jack(nullptr, 10, 10, &v);
    Listener onVector, onValue;
    jack.getVector().addDependent(&onVector);
    v.addDependent(&onValue);

    const float north[3] = {0, 0, 2};
    v.setValues(north, 3);
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round == 0 ? "a new array" : "the same array again");
        onVector.heard.clear();
        v.changed(nullptr, 1, nullptr);
        queue->processEvents(0);
        using Heard = std::vector<std::pair<UI_Object *, int>>;
        EXPECT_EQ(onVector.heard, (Heard{{&jack, 1}}));
        EXPECT_EQ(polar(jack), (std::vector<float>{2, 90, 0}));
    }

    onVector.heard.clear();
    onValue.heard.clear();
    jack.setCartesian(0, 3, 0);
    float xyz[3];
    v.getValues(xyz, 3);
    EXPECT_EQ(std::vector<float>(xyz, xyz + 3), (std::vector<float>{0, 3, 0}));
    EXPECT_EQ(polar(jack), (std::vector<float>{3, 0, 90}));
    queue->processEvents(0);
    using Heard = std::vector<std::pair<UI_Object *, int>>;
    EXPECT_EQ(onVector.heard, (Heard{{&v, 1}}));
    EXPECT_EQ(onValue.heard, (Heard{{&jack, 1}}));
    v.removeDependent(&onValue);
    jack.getVector().removeDependent(&onVector);
}

// An unset size: the width takes the height (or 0.5), then the height the
// width.
TEST_F(UI_PolarJackTest, DefaultSizeFillsTheUnsetSide)
{
    struct Case
    {
        float w, h, wantW, wantH;
    };
    const Case cases[] = {
        {-1, -1, 0.5f, 0.5f}, {0, 2, 2, 2}, {3, -1, 3, 3}, {3, 2, 3, 2}, {-2, 0, 0.5f, 0.5f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        UI_PolarJack jack(nullptr, c.w, c.h, nullptr);
        jack.defaultSize(nullptr);
        EXPECT_EQ(jack.getUnitWidth(), c.wantW);
        EXPECT_EQ(jack.getUnitHeight(), c.wantH);
    }
}
