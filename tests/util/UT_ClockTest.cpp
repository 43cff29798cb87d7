#include "util/UT_Clock.h"
#include "util/UT_PerfMonitor.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

int
fixedTimeOfDay(struct timeval *tv)
{
    tv->tv_sec = 12;
    tv->tv_usec = 345678;
    return 0;
}

} // namespace

TEST(UT_ClockTest, TimeOfDayIsSteadyAndClockTextFollowsTheFormat)
{
    struct timeval a, b;
    int zone = 5;
    // A source handed in is what the routine answers, zone 0 included.
    UTuseTimeOfDaySource(fixedTimeOfDay);
    EXPECT_EQ(0, UTgetTimeOfDay(&a, &zone));
    EXPECT_EQ(0, zone);
    EXPECT_EQ(12, (long)a.tv_sec);
    EXPECT_EQ(345678, (long)a.tv_usec);
    EXPECT_DOUBLE_EQ(12345.678, UTtimeToMs(a));
    // The steady clock again: readings never go back and keep their
    // microseconds within a second.
    UTuseTimeOfDaySource(nullptr);
    EXPECT_EQ(0, UTgetTimeOfDay(&a));
    EXPECT_EQ(0, UTgetTimeOfDay(&b));
    EXPECT_GE(UTtimeToMs(b), UTtimeToMs(a));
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
