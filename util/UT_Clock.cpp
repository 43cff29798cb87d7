/*
 * Serves time readings through a replaceable source and formats calendar time as text. Both
 * UTgetTimeOfDay overloads end in the source held by theTimeOfDaySource, which starts as the
 * monotonic clock. UTgetClockText does not use that source: it takes the caller's time or the
 * system calendar time, so replacing the source leaves it unaffected.
 */
#include "util/UT_Clock.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

namespace {

int
steadyTimeOfDay(struct timeval *tv)
{
    return SYSgetMonotonicTime(tv);
}

// Read by cooks on worker threads too.
std::atomic<UT_TimeOfDaySource> theTimeOfDaySource{steadyTimeOfDay};

} // namespace

void
UTuseTimeOfDaySource(UT_TimeOfDaySource source)
{
    theTimeOfDaySource = source ? source : steadyTimeOfDay;
}

int
UTgetTimeOfDay(struct timeval *tv)
{
    // A null tv skips the source call; the source's own result is dropped either way.
    if (tv)
        theTimeOfDaySource.load(std::memory_order_relaxed)(tv);
    return 0;
}

int
UTgetTimeOfDay(struct timeval *tv, int *zone)
{
    if (zone)
        *zone = 0;
    return UTgetTimeOfDay(tv);
}

double
UTtimeToMs(const struct timeval &tv)
{
    // 2 s and 500000 us give 2000 + 500 = 2500 ms.
    return (double)tv.tv_sec * 1000.0 + (double)tv.tv_usec * 0.001;
}

char *
UTgetClockText(char *buffer, size_t size, const char *format, const time_t *t)
{
    static const char *const theDays[7] = {"Sun", "Mon", "Tue", "Wed",
                                           "Thu", "Fri", "Sat"};
    static const char *const theMonths[12] = {"Jan", "Feb", "Mar", "Apr",
                                              "May", "Jun", "Jul", "Aug",
                                              "Sep", "Oct", "Nov", "Dec"};
    if (!buffer || size == 0)
        return buffer;

    time_t when = t ? *t : SYSgetCalendarTime();
    struct tm tm;
    SYSlocalTime(when, &tm);

    if (format && strcmp(format, "%r") == 0)
        snprintf(buffer, size, "%d:%02d:%02d", tm.tm_hour, tm.tm_min,
                 tm.tm_sec);
    else
    {
        // Out-of-range fields fall back to the first name, so the table lookups stay within
        // bounds.
        int wday = (tm.tm_wday >= 0 && tm.tm_wday < 7) ? tm.tm_wday : 0;
        int mon = (tm.tm_mon >= 0 && tm.tm_mon < 12) ? tm.tm_mon : 0;
        snprintf(buffer, size, "%s %s %2d %02d:%02d:%02d %d\n", theDays[wday],
                 theMonths[mon], tm.tm_mday, tm.tm_hour, tm.tm_min,
                 tm.tm_sec, tm.tm_year + 1900);
    }
    // Cuts the date text at its line feed; the "%r" text has none.
    char *nl = strchr(buffer, '\n');
    if (nl)
        *nl = 0;
    return buffer;
}
