// The event-device joystick reader fed through a pipe: event records as
// the kernel writes them, device ranges and keys from a fake ioctl, the
// scaling to 0 .. 10000, hats, buttons, the dead zone, codes outside the
// table, records split across reads, and the device list.
#include "sys/SYS_Joystick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <linux/input.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/KvTestSupport.h"

namespace {

// The device the fake ioctl describes: X and Y -32768 .. 32767, Z 0 .. 255,
// the throttle 0 .. 1023, the other axes absent; the trigger and the two
// first gamepad buttons.
int fakeIoctl(int, unsigned long request, void *arg)
{
    if (_IOC_TYPE(request) != 'E')
        return -1;
    const unsigned nr = _IOC_NR(request);
    if (nr >= _IOC_NR(EVIOCGABS(0)) && nr < _IOC_NR(EVIOCGABS(0)) + ABS_CNT) {
        auto *info = static_cast<input_absinfo *>(arg);
        std::memset(info, 0, sizeof *info);
        switch (nr - _IOC_NR(EVIOCGABS(0))) {
        case ABS_X: case ABS_Y: info->minimum = -32768; info->maximum = 32767; return 0;
        case ABS_Z: info->maximum = 255; info->value = 0; return 0;
        case ABS_THROTTLE: info->maximum = 1023; return 0;
        default: return -1;
        }
    }
    const unsigned size = _IOC_SIZE(request);
    auto *bits = static_cast<unsigned char *>(arg);
    if (nr == _IOC_NR(EVIOCGBIT(EV_KEY, 0))) {
        std::memset(bits, 0, size);
        for (int k : {BTN_TRIGGER, BTN_SOUTH, BTN_EAST})
            bits[k / 8] |= (unsigned char)(1 << (k % 8));
        return (int)size;
    }
    if (nr == _IOC_NR(EVIOCGBIT(EV_ABS, 0))) {
        std::memset(bits, 0, size);
        bits[ABS_X / 8] |= 1 << (ABS_X % 8);
        return (int)size;
    }
    if (nr == _IOC_NR(EVIOCGNAME(0))) {
        std::strncpy(static_cast<char *>(arg), "Fake Pad", size);
        return 8;
    }
    return -1;
}

// The same device, but it cannot tell its name.
int namelessIoctl(int fd, unsigned long request, void *arg)
{
    if (_IOC_TYPE(request) == 'E' && _IOC_NR(request) == _IOC_NR(EVIOCGNAME(0)))
        return -1;
    return fakeIoctl(fd, request, arg);
}

class SYS_JoystickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_TRUE(joy.openFd(fds[0]));
    }
    void TearDown() override
    {
        joy.close();
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    void write(int type, int code, int value)
    {
        input_event e;
        std::memset(&e, 0, sizeof e);
        e.type = (unsigned short)type;
        e.code = (unsigned short)code;
        e.value = value;
        ASSERT_EQ(::write(fds[1], &e, sizeof e), (ssize_t)sizeof e);
    }
    SYS_JoystickState poll()
    {
        SYS_JoystickState s;
        std::memset(&s, 0xAB, sizeof s);
        EXPECT_TRUE(joy.poll(s));
        return s;
    }

    int fds[2] = {-1, -1};
    SYS_EvdevJoystick joy{fakeIoctl};
};

TEST_F(SYS_JoystickTest, AxesScaleToTheirRange)
{
    // Axis code, raw value, state axis and its value.
    const struct {
        int code, value, axis, want;
    } cases[] = {
        {ABS_X, -32768, 0, 0},      {ABS_X, 32767, 0, 10000},  {ABS_X, 99999, 0, 10000},
        {ABS_Y, -1, 1, 4999},       {ABS_Z, 51, 2, 2000},      {ABS_THROTTLE, 1023, 6, 10000},
        // An axis the device lacks keeps the default range.
        {ABS_RX, 2500, 3, 2500},    {ABS_RUDDER, -5, 7, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " = " + std::to_string(c.value));
        write(EV_ABS, c.code, c.value);
        EXPECT_EQ(poll().axes[c.axis], c.want);
    }
}

TEST_F(SYS_JoystickTest, HatsButtonsAndUnknownCodes)
{
    SYS_JoystickState s = poll();
    for (uint32_t h : s.hats)
        EXPECT_EQ(h, SYS_JOY_HAT_CENTRED);
    const struct {
        int x, y;
        uint32_t want;
    } hats[] = {{0, -1, 0},     {1, -1, 4500},  {1, 0, 9000},   {1, 1, 13500}, {0, 1, 18000},
                {-1, 1, 22500}, {-1, 0, 27000}, {-1, -1, 31500}, {0, 0, SYS_JOY_HAT_CENTRED}};
    for (const auto &h : hats) {
        SCOPED_TRACE(std::to_string(h.x) + "," + std::to_string(h.y));
        write(EV_ABS, ABS_HAT1X, h.x * 3);
        write(EV_ABS, ABS_HAT1Y, h.y);
        EXPECT_EQ(poll().hats[1], h.want);
    }
    // The joystick's buttons first, then the gamepad's, in code order;
    // keys the device lacks and codes outside the table change nothing.
    write(EV_KEY, BTN_EAST, 1);
    write(EV_KEY, BTN_TRIGGER, 1);
    write(EV_KEY, BTN_WEST, 1);
    write(EV_KEY, KEY_A, 1);
    write(EV_ABS, ABS_MISC, 77);
    write(EV_ABS, ABS_MAX, 77);
    write(EV_REL, REL_X, 5);
    write(0x1f, 0xffff, -1);
    s = poll();
    EXPECT_EQ(s.buttons[0], 0x80);
    EXPECT_EQ(s.buttons[1], 0);
    EXPECT_EQ(s.buttons[2], 0x80);
    for (int b = 3; b < SYS_JOY_BUTTONS; b++)
        EXPECT_EQ(s.buttons[b], 0) << b;
    write(EV_KEY, BTN_TRIGGER, 0);
    EXPECT_EQ(poll().buttons[0], 0);
}

TEST_F(SYS_JoystickTest, RecordsSplitAcrossReads)
{
    input_event e;
    std::memset(&e, 0, sizeof e);
    e.type = EV_ABS;
    e.code = ABS_Z;
    e.value = 255;
    const char *bytes = reinterpret_cast<const char *>(&e);
    ASSERT_EQ(::write(fds[1], bytes, 10), 10);
    EXPECT_EQ(poll().axes[2], 0);
    ASSERT_EQ(::write(fds[1], bytes + 10, sizeof e - 10), (ssize_t)(sizeof e - 10));
    EXPECT_EQ(poll().axes[2], 10000);
}

TEST_F(SYS_JoystickTest, DeadZoneStretchesTheRest)
{
    joy.setDeadZone(2000);
    // Raw X giving 5500 sits in the zone; 8000 is stretched to 7500; the
    // throttle (a slider) has no dead zone.
    const struct {
        int code, value, axis, want;
    } cases[] = {{ABS_X, 3277, 0, 5000}, {ABS_X, 19660, 0, 7500}, {ABS_X, -32768, 0, 0},
                 {ABS_THROTTLE, 563, 6, 5503}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        write(EV_ABS, c.code, c.value);
        EXPECT_NEAR(poll().axes[c.axis], c.want, 1);
    }
    joy.setDeadZone(10000);
    EXPECT_EQ(poll().axes[0], 5000);
}

TEST_F(SYS_JoystickTest, AClosedDeviceFailsThePoll)
{
    ::close(fds[1]);
    fds[1] = -1;
    SYS_JoystickState s;
    EXPECT_FALSE(joy.poll(s));
    EXPECT_FALSE(joy.isOpen());
}

TEST_F(SYS_JoystickTest, ListsTheJoysticksOfAFolder)
{
    kvtest::ScratchDir dir;
    for (const char *name : {"event10", "event2", "mouse0"})
        std::ofstream(dir.file(name)) << "";
    std::vector<SYS_JoystickDevice> list;
    SYSlistJoysticks(list, dir.path().c_str(), fakeIoctl);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, dir.file("event2"));
    EXPECT_EQ(list[1].path, dir.file("event10"));
    EXPECT_EQ(list[0].name, "Fake Pad");
    SYSlistJoysticks(list, dir.file("none").c_str());
    EXPECT_TRUE(list.empty());

    // A joystick whose description cannot be read is left out, and said so.
    std::ostringstream err;
    std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
    SYSlistJoysticks(list, dir.path().c_str(), namelessIoctl);
    std::cerr.rdbuf(old);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(err.str(), "Failed to get joystick info.\nFailed to get joystick info.\n");
}

} // namespace
