// A small strftime-like formatter for dates and times: "%" conversions
// applied to a time value (through localtime) or to a broken-down time,
// written into a buffer of 512 characters or onto a stream.
#pragma once

#include <ctime>
#include <iosfwd>

enum { UT_DATE_BUFFER_SIZE = 512 };

// Formats localtime(t) into buf (at most 511 characters and the NUL);
// returns the number of conversions performed (a composite conversion
// counts itself and each conversion it runs).
int UTformatTime(char *buf, const char *format, time_t t);
// The same onto os; the conversion counter is not reset.
std::ostream &UTformatTimeStream(std::ostream &os, const char *format,
                                 time_t t);
// The same for a given broken-down time. Fields outside their ranges give
// "?" for names.
int UTformatTm(char *buf, const char *format, const struct tm *tm);
std::ostream &UTformatTmStream(std::ostream &os, const char *format,
                               const struct tm *tm);

// The process-wide count of conversions performed since the last buffer
// form started.
int UTgetDateConversionCount();
