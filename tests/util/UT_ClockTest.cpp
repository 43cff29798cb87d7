#include "util/UT_Clock.h"
#include "util/UT_PerfMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <thread>
#include <vector>

namespace {

void
sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TEST(UT_ClockTest, TimeOfDayIsSteadyAndClockTextFollowsTheFormat)
{
    struct timeval a, b;
    int zone = 5;
    EXPECT_EQ(0, UTgetTimeOfDay(&a, &zone));
    EXPECT_EQ(0, zone);
    sleepMs(3);
    EXPECT_EQ(0, UTgetTimeOfDay(&b));
    double d = UTtimeToMs(b) - UTtimeToMs(a);
    EXPECT_GE(d, 2.5);
    EXPECT_LT(d, 1000.0);
    EXPECT_GE(a.tv_usec, 0);
    EXPECT_LT(a.tv_usec, 1000000);

    setenv("TZ", "UTC", 1);
    tzset();
    time_t t = 3 * 3600 + 4 * 60 + 5; // 1970-01-01 03:04:05
    char buf[64];
    EXPECT_STREQ("3:04:05", UTgetClockText(buf, sizeof(buf), "%r", &t));
    EXPECT_STREQ("Thu Jan  1 03:04:05 1970",
                 UTgetClockText(buf, sizeof(buf), "%c", &t));
    // A short buffer gets a cut, terminated text.
    char small[6];
    EXPECT_STREQ("Thu J", UTgetClockText(small, sizeof(small), nullptr, &t));
}
