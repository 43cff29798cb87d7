// Where the clock-reading channel operators take the time from: the wall
// clock, the process's running time and the steady time of day. The
// system's clocks serve unless a test hands in its own source.
#pragma once

#include <ctime>

struct timeval;

struct CHOP_TimeSource {
    // Seconds since the epoch.
    time_t (*calendar)();
    // Milliseconds since the process started.
    long long (*processMs)();
    // Seconds and microseconds of a steady clock; 0 on success.
    int (*timeOfDay)(struct timeval *tv);
};

// The source in use.
const CHOP_TimeSource &CHOPgetTimeSource();
// Replaces the source (null: the system's clocks again); the source must
// outlive its use.
void CHOPuseTimeSource(const CHOP_TimeSource *source);
