#include "sys/SYS_Time.h"

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <time.h>

int
SYSgetMonotonicTime(struct timeval *tv)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
    {
        tv->tv_sec = 0;
        tv->tv_usec = 0;
        return -1;
    }
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

double
SYSgetCoarseMonotonicSeconds()
{
    struct timespec ts;
    // Without the tick clock the fine one answers: a reading that never
    // moved would let a cook's time budget run without end.
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0 &&
        clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0.0;
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double
SYSgetCoarseMonotonicResolution()
{
    struct timespec ts;
    // A clock that does not say takes the longest usual tick (100 a second).
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &ts) != 0)
        return 0.01;
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int
SYSlocalTime(time_t t, struct tm *out)
{
    if (!localtime_r(&t, out))
    {
        memset(out, 0, sizeof(*out));
        return -1;
    }
    return 0;
}

time_t
SYSgetCalendarTime()
{
    return time(nullptr);
}

time_t
SYSmakeLocalTime(struct tm *local)
{
    tzset();
    return mktime(local);
}

long
SYSgetTimezoneSeconds()
{
    tzset();
    return timezone;
}

const char *
SYSgetTimezoneName(int dst)
{
    tzset();
    const char *name = tzname[daylight && dst ? 1 : 0];
    return name ? name : "";
}

namespace
{
// The steady clock when the process started (read as the library loads).
long long
monotonicMs()
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
const long long theProcessStartMs = monotonicMs();
} // namespace

long long
SYSgetProcessMs()
{
    return monotonicMs() - theProcessStartMs;
}

void
SYSsleepMs(int ms)
{
    if (ms <= 0)
    {
        sched_yield();
        return;
    }
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    // Sleep the whole time even when a signal interrupts the sleep.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
        ;
}
