// Platform layer: clocks, local time and sleeping.
#pragma once

#include <sys/time.h>
#include <time.h>

// Seconds and microseconds of a steady clock whose origin is the machine's
// start; only differences are meaningful. Returns 0, or -1 when the clock
// cannot be read (tv is then set to zero).
int SYSgetMonotonicTime(struct timeval *tv);

// Breaks t down into local time. Returns 0, or -1 when t cannot be
// represented (out is then zeroed).
int SYSlocalTime(time_t t, struct tm *out);

// The current calendar time in seconds since the epoch.
time_t SYSgetCalendarTime();

// Suspends the calling thread for ms milliseconds; 0 yields the rest of the
// time slice.
void SYSsleepMs(int ms);
