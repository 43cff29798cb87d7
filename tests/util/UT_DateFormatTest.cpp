/*
 * Checks the date formatter against the C library's strftime and against fixed texts, for a
 * broken-down time and for a time_t, written to a buffer or to a stream. Broken-down dates are
 * built by makeTm, so their weekday and day of the year agree with the date. The counts expected
 * are of conversions, where a composite such as %T counts itself and its parts.
 */
#include "util/UT_DateFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

namespace {

// Takes the full year and a month from 1, and turns them into the offsets struct tm holds: 2026
// becomes 126 and March becomes 2. timegm works in UTC, so the hour given is kept.
struct tm makeTm(int year, int mon, int day, int h, int m, int s)
{
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = 0;
    timegm(&t); // fills weekday and day of the year
    return t;
}

} // namespace

TEST(UT_DateFormatTest, MatchesStrftime)
{
    // The names and the layout of %c, %x and %X depend on the locale, and the expected text comes
    // from strftime itself.
    setlocale(LC_TIME, "C");
    const struct tm dates[] = {
        makeTm(2026, 3, 5, 14, 7, 9),  makeTm(2026, 1, 1, 0, 0, 0),
        makeTm(1999, 12, 31, 23, 59, 59), makeTm(2000, 2, 29, 12, 30, 0),
        makeTm(2024, 7, 14, 11, 59, 1), makeTm(1970, 1, 4, 1, 2, 3),
        makeTm(2038, 10, 9, 13, 0, 58), makeTm(2100, 6, 6, 6, 6, 6),
    };
    // Every conversion shared with the C library's strftime in the "C"
    // locale (%j differs: two digits at least rather than three).
    const char *conversions[] = {"a", "A", "b", "h", "B", "c", "C", "d",
                                 "D", "x", "e", "H", "I", "m", "M", "n",
                                 "p", "r", "R", "S", "t", "T", "X", "u",
                                 "w", "y", "Y", "%"};
    for (const struct tm &t : dates) {
        for (const char *c : conversions) {
            // The brackets show text lost or added at either end, and keep the output from being
            // empty.
            std::string fmt = std::string("<%") + c + ">";
            SCOPED_TRACE(fmt + " on " + std::to_string(t.tm_year + 1900) +
                         "-" + std::to_string(t.tm_mon + 1) + "-" +
                         std::to_string(t.tm_mday));
            char want[256], got[UT_DATE_BUFFER_SIZE];
            strftime(want, sizeof want, fmt.c_str(), &t);
            UTformatTm(got, fmt.c_str(), &t);
            EXPECT_STREQ(got, want);
        }
    }
}

TEST(UT_DateFormatTest, PartCases)
{
    struct tm t = makeTm(2026, 3, 5, 14, 7, 9);
    char buf[UT_DATE_BUFFER_SIZE];
    // The count of "%Y:%m:%d %T" is 3 for the date, 1 for %T and 3 for its parts, which makes 7. A
    // lone or unknown conversion is copied as it stands and counts nothing, while %% counts 1.
    struct Case {
        const char *format;
        const char *want;
        int count;
    } cases[] = {
        {"%Y:%m:%d %T", "2026:03:05 14:07:09", 7},
        {"%A %B %d, %Y (%R)\n", "Thursday March 05, 2026 (14:07)\n", 7},
        {"%e", " 5", 1},
        {"%j", "64", 1},
        {"%c", "Thu Mar  5 14:07:09 2026", 6},
        {"100%", "100%", 0},
        {"%q", "%q", 0},
        {"%%q", "%q", 1},
        {"a\x80%\xc3z", "a\x80%\xc3z", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(UTformatTm(buf, c.format, &t), c.count);
        EXPECT_STREQ(buf, c.want);
    }
    struct tm night = makeTm(2026, 3, 5, 0, 30, 0);
    struct tm noon = makeTm(2026, 3, 5, 12, 30, 0);
    UTformatTm(buf, "%I %p", &night);
    EXPECT_STREQ(buf, "12 AM");
    UTformatTm(buf, "%I %p", &noon);
    EXPECT_STREQ(buf, "12 PM");
    struct tm late = makeTm(2026, 12, 31, 0, 0, 0);
    // tm_yday counts from 0 and is 364 here, but %j counts from 1.
    UTformatTm(buf, "%j", &late);
    EXPECT_STREQ(buf, "365");

    // The buffer forms cut the text to 511 characters.
    std::string longFormat(600, 'x');
    UTformatTm(buf, (longFormat + "%Y").c_str(), &t);
    EXPECT_EQ(strlen(buf), 511u);

    // Names of fields outside their ranges are not read from beyond the
    // tables.
    struct tm odd = t;
    odd.tm_wday = 9;
    odd.tm_mon = -3;
    UTformatTm(buf, "%a %B", &odd);
    EXPECT_STREQ(buf, "? ?");

    // The stream form keeps counting; the buffer form starts again.
    std::ostringstream os;
    UTformatTm(buf, "%Y", &t);
    UTformatTmStream(os, "%D", &t);
    EXPECT_EQ(os.str(), "03/05/26");
    EXPECT_EQ(UTgetDateConversionCount(), 5); // 1 + %D and its 3
}

TEST(UT_DateFormatTest, TimeValueUsesLocalTime)
{
    time_t now = 1772719629; // some day in 2026
    struct tm local;
    // The expected text uses the process's own time zone, so the test holds in whichever zone it
    // runs.
    localtime_r(&now, &local);
    char want[64], got[UT_DATE_BUFFER_SIZE];
    strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S %Z", &local);
    UTformatTime(got, "%Y-%m-%d %H:%M:%S %Z", now);
    EXPECT_STREQ(got, want);
    std::ostringstream os;
    UTformatTimeStream(os, "%H:%M", now);
    strftime(want, sizeof want, "%H:%M", &local);
    EXPECT_EQ(os.str(), want);
}
