/*
 * Expands a date format by walking it one character at a time and handing each recognised "%"
 * letter to a small function picked from a table. The text goes through one sink that either fills
 * a bounded buffer or writes to a stream, so both forms share the same walk. Composite conversions
 * such as "%c" start the walk again with a format of their own, and a file-wide depth counter
 * follows the nesting. The conversion count is file-wide too: the buffer forms set it to zero
 * first, while the stream forms add to what is there.
 */
#include "util/UT_DateFormat.h"

#include "sys/SYS_Time.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace {

// Where the formatted text goes: a bounded buffer or a stream.
struct Sink {
    char *buf;
    int used;
    int limit;
    // When set, the stream takes the text, and buf, used and limit are not looked at.
    std::ostream *os;

    void put(char c)
    {
        // Past the limit, characters are dropped without a sign, so used never exceeds limit and
        // long output is cut, even inside a name.
        if (os) {
            os->put(c);
        } else if (used < limit) {
            buf[used++] = c;
        }
    }
    void puts(const char *s)
    {
        for (; *s; s++)
            put(*s);
    }
    void number(const char *fmt, int v)
    {
        char tmp[32];
        snprintf(tmp, sizeof tmp, fmt, v);
        puts(tmp);
    }
};

int theConversionCount = 0;
// Nesting of composite conversions: the conversions of the top-level
// format and those its composites run are counted, deeper ones are not,
// so "%c" counts itself and the five conversions of its format.
int theDepth = 0;

const char *const theShortDays[] = {"Sun", "Mon", "Tue", "Wed",
                                    "Thu", "Fri", "Sat"};
const char *const theLongDays[] = {"Sunday",   "Monday", "Tuesday",
                                   "Wednesday", "Thursday", "Friday",
                                   "Saturday"};
const char *const theShortMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                      "May", "Jun", "Jul", "Aug",
                                      "Sep", "Oct", "Nov", "Dec"};
const char *const theLongMonths[] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

const char *dayName(const char *const *table, int wday)
{
    return wday >= 0 && wday < 7 ? table[wday] : "?";
}

const char *monthName(const char *const *table, int mon)
{
    return mon >= 0 && mon < 12 ? table[mon] : "?";
}

typedef void (*Conversion)(Sink &, const struct tm &);

void run(Sink &out, const char *format, const struct tm &tm);

void cv_a(Sink &o, const struct tm &t) { o.puts(dayName(theShortDays, t.tm_wday)); }
void cv_A(Sink &o, const struct tm &t) { o.puts(dayName(theLongDays, t.tm_wday)); }
void cv_b(Sink &o, const struct tm &t) { o.puts(monthName(theShortMonths, t.tm_mon)); }
void cv_B(Sink &o, const struct tm &t) { o.puts(monthName(theLongMonths, t.tm_mon)); }
void cv_c(Sink &o, const struct tm &t) { run(o, "%a %b %e %T %Y", t); }
void cv_C(Sink &o, const struct tm &t)
{
    o.number("%02d", ((t.tm_year + 1900) / 100) % 100);
}
void cv_d(Sink &o, const struct tm &t) { o.number("%02d", t.tm_mday); }
void cv_D(Sink &o, const struct tm &t) { run(o, "%m/%d/%y", t); }
void cv_e(Sink &o, const struct tm &t) { o.number("%2d", t.tm_mday); }
void cv_H(Sink &o, const struct tm &t) { o.number("%02d", t.tm_hour); }
void cv_I(Sink &o, const struct tm &t)
{
    // Hours 0 and 12 both leave 0 and print as 12; hour 13 leaves 1 and prints as "01".
    int h = t.tm_hour % 12;
    o.number("%02d", h == 0 ? 12 : h);
}
void cv_j(Sink &o, const struct tm &t) { o.number("%02d", t.tm_yday + 1); }
void cv_m(Sink &o, const struct tm &t) { o.number("%02d", t.tm_mon + 1); }
void cv_M(Sink &o, const struct tm &t) { o.number("%02d", t.tm_min); }
void cv_n(Sink &o, const struct tm &) { o.put('\n'); }
void cv_p(Sink &o, const struct tm &t) { o.puts(t.tm_hour < 12 ? "AM" : "PM"); }
void cv_r(Sink &o, const struct tm &t) { run(o, "%I:%M:%S %p", t); }
void cv_R(Sink &o, const struct tm &t) { run(o, "%H:%M", t); }
void cv_S(Sink &o, const struct tm &t) { o.number("%02d", t.tm_sec); }
void cv_t(Sink &o, const struct tm &) { o.put('\t'); }
void cv_T(Sink &o, const struct tm &t) { run(o, "%H:%M:%S", t); }
void cv_u(Sink &o, const struct tm &t)
{
    // tm counts Sunday as 0; here Sunday is 7, and Monday to Saturday keep 1 to 6.
    o.number("%d", t.tm_wday == 0 ? 7 : t.tm_wday);
}
void cv_w(Sink &o, const struct tm &t) { o.number("%d", t.tm_wday); }
void cv_y(Sink &o, const struct tm &t)
{
    // tm_year counts from 1900: 105 is 2005 and gives "05".
    o.number("%02d", (t.tm_year + 1900) % 100);
}
void cv_Y(Sink &o, const struct tm &t) { o.number("%d", t.tm_year + 1900); }
void cv_Z(Sink &o, const struct tm &t)
{
    // A negative tm_isdst (not known) is treated like 0, as not daylight time.
    o.puts(SYSgetTimezoneName(t.tm_isdst > 0));
}
void cv_percent(Sink &o, const struct tm &) { o.put('%'); }

struct Table {
    Conversion fn[128];
    Table()
    {
        // A null entry is how run tells that a letter is no conversion, so the array is cleared
        // before the known letters are filled in.
        memset(fn, 0, sizeof fn);
        fn[int('a')] = cv_a;
        fn[int('A')] = cv_A;
        fn[int('b')] = cv_b;
        fn[int('h')] = cv_b;
        fn[int('B')] = cv_B;
        fn[int('c')] = cv_c;
        fn[int('C')] = cv_C;
        fn[int('d')] = cv_d;
        fn[int('D')] = cv_D;
        fn[int('x')] = cv_D;
        fn[int('e')] = cv_e;
        fn[int('H')] = cv_H;
        fn[int('I')] = cv_I;
        fn[int('j')] = cv_j;
        fn[int('m')] = cv_m;
        fn[int('M')] = cv_M;
        fn[int('n')] = cv_n;
        fn[int('p')] = cv_p;
        fn[int('r')] = cv_r;
        fn[int('R')] = cv_R;
        fn[int('S')] = cv_S;
        fn[int('t')] = cv_t;
        fn[int('T')] = cv_T;
        fn[int('X')] = cv_T;
        fn[int('u')] = cv_u;
        fn[int('w')] = cv_w;
        fn[int('y')] = cv_y;
        fn[int('Y')] = cv_Y;
        fn[int('Z')] = cv_Z;
        fn[int('%')] = cv_percent;
    }
};

// Built on the first call, so the table is ready even when static objects of other files format a
// date while they are constructed.
const Table &table()
{
    static const Table t;
    return t;
}

void run(Sink &out, const char *format, const struct tm &tm)
{
    const Table &tab = table();
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        // At the end of the text p[1] is the NUL, so a lone last "%" is printed as it is. The cast
        // and the test against 128 keep bytes of UTF-8 text from indexing outside the table.
        unsigned char c = static_cast<unsigned char>(p[1]);
        Conversion fn = c != 0 && c < 128 ? tab.fn[c] : nullptr;
        if (fn) {
            // For "%c" the count rises once at depth 0 and five times at depth 1; the three
            // conversions inside its "%T" run at depth 2 and add nothing, which gives 6.
            if (theDepth <= 1)
                theConversionCount++;
            theDepth++;
            fn(out, tm);
            theDepth--;
            p++;
        } else {
            // Not a conversion: the "%" stands as it is and the next
            // character is read as ordinary text.
            out.put('%');
        }
    }
}

int toBuffer(char *buf, const char *format, const struct tm *tm)
{
    // Cleared before the null test, so a null buffer also leaves the count at 0.
    theConversionCount = 0;
    if (!buf)
        return 0;
    // One place is held back for the NUL written below, so used can reach 511 at most.
    Sink sink{buf, 0, UT_DATE_BUFFER_SIZE - 1, nullptr};
    if (format && tm)
        run(sink, format, *tm);
    buf[sink.used] = '\0';
    return theConversionCount;
}

} // namespace

int UTformatTime(char *buf, const char *format, time_t t)
{
    struct tm tm;
    // A time that cannot be converted gives empty text and a count of 0.
    if (SYSlocalTime(t, &tm) != 0)
        return toBuffer(buf, "", nullptr);
    return toBuffer(buf, format, &tm);
}

std::ostream &UTformatTimeStream(std::ostream &os, const char *format,
                                 time_t t)
{
    struct tm tm;
    if (SYSlocalTime(t, &tm) == 0)
        UTformatTmStream(os, format, &tm);
    return os;
}

int UTformatTm(char *buf, const char *format, const struct tm *tm)
{
    return toBuffer(buf, format, tm);
}

std::ostream &UTformatTmStream(std::ostream &os, const char *format,
                               const struct tm *tm)
{
    if (format && tm) {
        Sink sink{nullptr, 0, 0, &os};
        run(sink, format, *tm);
    }
    return os;
}

int UTgetDateConversionCount()
{
    return theConversionCount;
}
