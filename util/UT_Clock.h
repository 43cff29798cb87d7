// Clock routines: a microsecond time and the clock text.
#pragma once

#include <stddef.h>

#include "sys/SYS_Time.h"

// Seconds and microseconds of a steady clock whose origin is the machine's
// start: only differences are meaningful. Returns 0.
int UTgetTimeOfDay(struct timeval *tv);

// The same; *zone receives 0 when zone is not null.
int UTgetTimeOfDay(struct timeval *tv, int *zone);

// Where UTgetTimeOfDay reads the time: the steady clock unless a test
// hands in its own source (null: the steady clock again).
typedef int (*UT_TimeOfDaySource)(struct timeval *tv);
void UTuseTimeOfDaySource(UT_TimeOfDaySource source);

// Milliseconds of a time: seconds * 1000 + microseconds * 0.001.
double UTtimeToMs(const struct timeval &tv);

// Writes the local time of *t into buffer (size bytes, NUL included): with
// the format "%r" as hours, minutes and seconds "%d:%02d:%02d", otherwise
// as the standard date text ("Sun Dec 13 18:50:28 2026"). A line feed ends
// the text. Returns buffer.
char *UTgetClockText(char *buffer, size_t size, const char *format,
                     const time_t *t);
