// Platform layer: clocks, local time and sleeping.
#pragma once

#include <sys/time.h>
#include <time.h>

// Seconds and microseconds of a steady clock whose origin is the machine's
// start; only differences are meaningful. Returns 0, or -1 when the clock
// cannot be read (tv is then set to zero).
int SYSgetMonotonicTime(struct timeval *tv);

// Seconds of the same steady clock as of the system's last timer tick:
// never ahead of SYSgetMonotonicTime and behind it by less than a tick (a
// few milliseconds). Reading it costs a few memory reads where the fine
// clock costs a hardware counter read and its scaling, so that loops that
// look at the clock on every few steps use it. 0 when the clock cannot be
// read.
double SYSgetCoarseMonotonicSeconds();
// The coarse clock's step (the timer tick), in seconds.
double SYSgetCoarseMonotonicResolution();

// Breaks t down into local time. Returns 0, or -1 when t cannot be
// represented (out is then zeroed).
int SYSlocalTime(time_t t, struct tm *out);

// The current calendar time in seconds since the epoch.
time_t SYSgetCalendarTime();

// The calendar time of a broken-down local time (normalising its fields;
// daylight saving as tm_isdst says, the library deciding when it is
// negative); -1 when it cannot be represented.
time_t SYSmakeLocalTime(struct tm *local);

// Seconds west of UTC of the local standard time, after the time-zone
// settings were read again (so a changed TZ takes effect).
long SYSgetTimezoneSeconds();

// The local time zone's abbreviation, of daylight saving time when dst is
// non-zero and the zone has one, after the time-zone settings were read
// again; never null.
const char *SYSgetTimezoneName(int dst);

// Milliseconds of the steady clock since the process started.
long long SYSgetProcessMs();

// Suspends the calling thread for ms milliseconds; 0 yields the rest of the
// time slice.
void SYSsleepMs(int ms);
