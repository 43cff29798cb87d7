// Pen packets from X Input 2 events: built XIDeviceEvents of a pen with
// position, pressure, tilt and wheel valuators turned into packets (the
// server under test has no pen), valuators left out or not finite, button
// changes, and the packet queue the main loop drains.
#include "sys/SYS_Tablet.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

SYS_TabletPen makePen()
{
    SYS_TabletPen pen;
    pen.deviceId = 12;
    pen.name = "Fake Pen stylus";
    const double ranges[SYS_PEN_AXES][2] = {{0, 20000}, {0, 15000}, {0, 2048}, {-64, 63},
                                           {-64, 63}, {0, 1023}, {-900, 899}};
    for (int a = 0; a < SYS_PEN_AXES; a++) {
        pen.valuator[a] = a;
        pen.min[a] = ranges[a][0];
        pen.max[a] = ranges[a][1];
    }
    return pen;
}

// An event of the pen: valuators by number (absent ones left out of the
// mask).
struct BuiltEvent {
    XIDeviceEvent e;
    unsigned char mask[4];
    std::vector<double> values;

    // The values list holds the values in valuator order, whatever order
    // they are given in.
    BuiltEvent(int type, int detail, std::vector<std::pair<int, double>> vals)
    {
        std::stable_sort(vals.begin(), vals.end(),
                         [](const std::pair<int, double> &a, const std::pair<int, double> &b) {
                             return a.first < b.first;
                         });
        std::memset(&e, 0, sizeof e);
        std::memset(mask, 0, sizeof mask);
        e.type = GenericEvent;
        e.evtype = type;
        e.deviceid = 12;
        e.detail = detail;
        for (const auto &v : vals) {
            XISetMask(mask, v.first);
            values.push_back(v.second);
        }
        e.valuators.mask_len = sizeof mask;
        e.valuators.mask = mask;
        e.valuators.values = values.data();
    }
};

TEST(SYS_TabletTest, AxisLabels)
{
    const struct {
        const char *label;
        int axis;
    } cases[] = {{"Abs X", SYS_PEN_X},           {"Abs Y", SYS_PEN_Y},
                 {"Abs Pressure", SYS_PEN_PRESSURE}, {"Abs Tilt X", SYS_PEN_TILT_X},
                 {"Abs Tilt Y", SYS_PEN_TILT_Y}, {"Abs Wheel", SYS_PEN_WHEEL},
                 {"Abs Z", SYS_PEN_Z},           {"Rel X", -1},
                 {"", -1},                       {nullptr, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label ? c.label : "null");
        EXPECT_EQ(SYStabletAxisOfLabel(c.label), c.axis);
    }
}

TEST(SYS_TabletTest, EventsBecomePackets)
{
    SYS_TabletPen pen = makePen();
    SYS_TabletPacket p;
    BuiltEvent all(XI_Motion, 0,
                   {{0, 10000}, {1, 7500.4}, {2, 1024}, {3, 30}, {4, 0}, {5, 512}, {6, -450}});
    ASSERT_TRUE(SYStabletConvert(&all.e, pen, &p));
    EXPECT_EQ(p.cursor, 1u);
    EXPECT_EQ(p.x, 10000);
    EXPECT_EQ(p.y, 7500);
    EXPECT_EQ(p.pressure, 512u);
    EXPECT_EQ(p.azimuth, 900); // tilted to the right
    EXPECT_EQ(p.altitude, 600);
    EXPECT_EQ(p.tangentPressure, 512u);
    EXPECT_EQ(p.z, -450);
    EXPECT_EQ(p.buttons, 0u);

    // Tilt towards the top of the tablet; away from it.
    BuiltEvent up(XI_Motion, 0, {{3, 0}, {4, -45}});
    ASSERT_TRUE(SYStabletConvert(&up.e, pen, &p));
    EXPECT_EQ(p.azimuth, 0);
    EXPECT_EQ(p.altitude, 450);
    BuiltEvent down(XI_Motion, 0, {{3, 0}, {4, 20}});
    ASSERT_TRUE(SYStabletConvert(&down.e, pen, &p));
    EXPECT_EQ(p.azimuth, 1800);
    EXPECT_EQ(p.altitude, 700);

    // Valuators left out or not finite keep their last values.
    BuiltEvent partial(XI_Motion, 0, {{0, NAN}, {2, INFINITY}, {1, 100}});
    ASSERT_TRUE(SYStabletConvert(&partial.e, pen, &p));
    EXPECT_EQ(p.x, 10000);
    EXPECT_EQ(p.pressure, 512u);
    EXPECT_EQ(p.y, 100);

    // Buttons: X button 1 is the tip, the packet's button 0.
    BuiltEvent press(XI_ButtonPress, 1, {});
    ASSERT_TRUE(SYStabletConvert(&press.e, pen, &p));
    EXPECT_EQ(p.buttons, 0x20000u);
    BuiltEvent release(XI_ButtonRelease, 2, {});
    ASSERT_TRUE(SYStabletConvert(&release.e, pen, &p));
    EXPECT_EQ(p.buttons, 0x10001u);
    EXPECT_EQ(p.y, 100);

    // Other event types make no packet.
    BuiltEvent key(XI_KeyPress, 30, {});
    EXPECT_FALSE(SYStabletConvert(&key.e, pen, &p));
}

TEST(SYS_TabletTest, PensWithoutTiltOrPressureRange)
{
    SYS_TabletPen pen = makePen();
    pen.valuator[SYS_PEN_TILT_X] = pen.valuator[SYS_PEN_TILT_Y] = -1;
    pen.max[SYS_PEN_PRESSURE] = pen.min[SYS_PEN_PRESSURE];
    pen.cursor = 2;
    SYS_TabletPacket p;
    BuiltEvent e(XI_Motion, 0, {{2, 700}, {3, 40}});
    ASSERT_TRUE(SYStabletConvert(&e.e, pen, &p));
    EXPECT_EQ(p.cursor, 2u);
    EXPECT_EQ(p.altitude, 900);
    EXPECT_EQ(p.pressure, 0u);
}

TEST(SYS_TabletTest, QueueKeepsTheNewestPackets)
{
    SYSresetTablet();
    SYS_TabletPacket p = {};
    for (int i = 0; i < 1100; i++) {
        p.x = i;
        SYSqueueTabletPacket(p);
    }
    std::vector<SYS_TabletPacket> got(2000);
    const int n = SYStakeTabletPackets(got.data(), 2000);
    ASSERT_EQ(n, 1024);
    EXPECT_EQ(got[0].x, 1100 - 1024);
    EXPECT_EQ(got[1023].x, 1099);
    EXPECT_EQ(SYStakeTabletPackets(got.data(), 10), 0);
    SYSresetTablet();
}

} // namespace
