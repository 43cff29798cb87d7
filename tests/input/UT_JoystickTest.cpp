// The process's joystick and tablet backends: the null ones find nothing
// (the tablet's reports its missing driver once), and the event-device one
// lists a folder's joysticks by name and opens them.
#include <cstring>
#include <fstream>
#include <linux/input.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/UT_Joystick.h"
#include "input/UT_Tablet.h"
#include "tests/support/KvTestSupport.h"

namespace {

// Every file is a pad with an X axis and a gamepad button.
int padIoctl(int, unsigned long request, void *arg)
{
    const unsigned nr = _IOC_NR(request), size = _IOC_SIZE(request);
    auto *bits = static_cast<unsigned char *>(arg);
    if (nr == _IOC_NR(EVIOCGBIT(EV_KEY, 0))) {
        std::memset(bits, 0, size);
        bits[BTN_SOUTH / 8] |= 1 << (BTN_SOUTH % 8);
        return (int)size;
    }
    if (nr == _IOC_NR(EVIOCGBIT(EV_ABS, 0))) {
        std::memset(bits, 0, size);
        bits[0] |= 1;
        return (int)size;
    }
    if (nr == _IOC_NR(EVIOCGNAME(0))) {
        std::strncpy(static_cast<char *>(arg), "Pad", size);
        return 3;
    }
    return -1;
}

TEST(UT_JoystickTest, NullBackendsFindNothing)
{
    auto joy = UTmakeNullJoystickBackend();
    std::vector<std::string> names = {"left over"};
    joy->listDevices(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(joy->open(0), nullptr);

    auto tablet = UTmakeNullTabletBackend();
    testing::internal::CaptureStderr();
    EXPECT_EQ(tablet->open(), 0);
    EXPECT_EQ(tablet->open(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error. No tablet driver found.\n");
    EXPECT_EQ(tablet->getAxis(UT_TABLET_AXIS_X).max, 0);
}

TEST(UT_JoystickTest, EventDevicesOfAFolder)
{
    kvtest::ScratchDir dir;
    std::ofstream(dir.file("event0")) << "";
    std::ofstream(dir.file("js0")) << "";
    auto joy = UTmakeEvdevJoystickBackend(dir.path().c_str(), padIoctl);
    std::vector<std::string> names;
    joy->listDevices(names);
    EXPECT_EQ(names, std::vector<std::string>{"Pad"});
    std::unique_ptr<UT_JoystickDevice> dev = joy->open(0);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(joy->open(1), nullptr);
    // A file that ends reads as a device that went away.
    UT_JoystickState s;
    EXPECT_EQ(dev->poll(s), 0);
}

} // namespace
