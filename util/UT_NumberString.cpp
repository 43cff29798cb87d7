/*
 * Checks and reads numbers at character level, so the accepted forms are fixed here. The two
 * checks demand that the whole text fit, while the leading readers take the longest valid start
 * and ignore what follows.
 */
#include "util/UT_NumberString.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The cast matters because isspace is undefined for negative values, which a plain char above 127
// can have.
inline bool isSpace(char c) { return std::isspace((unsigned char)c) != 0; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool UTisIntegerString(const char *s)
{
    if (!s)
        return false;
    while (isSpace(*s))
        s++;
    if (*s == '+' || *s == '-')
        s++;
    while (isDigit(*s))
        s++;
    while (isSpace(*s))
        s++;
    return *s == '\0';
}

bool UTisFloatString(const char *s)
{
    if (!s)
        return false;
    while (isSpace(*s))
        s++;
    if (*s == '+' || *s == '-')
        s++;
    bool point = false, exponent = false;
    for (;; s++)
    {
        if (isDigit(*s))
            continue;
        if (*s == '.')
        {
            if (point || exponent)
                return false;
            point = true;
            continue;
        }
        if (*s == 'e' || *s == 'E')
        {
            if (exponent)
                return false;
            exponent = true;
            // The exponent letter needs a character after it, and so does
            // its optional sign.
            if (s[1] == '\0')
                return false;
            // Steps onto the sign, and the loop then moves past it: "1e+5" goes on at the 5, while
            // "1e+" is refused.
            if (s[1] == '+' || s[1] == '-')
            {
                s++;
                if (s[1] == '\0')
                    return false;
            }
            continue;
        }
        break;
    }
    while (isSpace(*s))
        s++;
    return *s == '\0';
}

int UThexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int UTleadingInt(const char *text)
{
    if (!text)
        return 0;
    while (isSpace(*text))
        text++;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        text++;
    // Counted towards the sign's bound, which stays within long long.
    const long long bound = negative ? -(long long)INT_MIN : (long long)INT_MAX;
    long long v = 0;
    // Once v reaches the bound, further digits are skipped, so it cannot overflow. "2147483650"
    // goes from 214748365 to 2147483650 and is cut to 2147483647.
    for (; isDigit(*text); text++)
        if (v < bound)
            v = std::min(bound, v * 10 + (*text - '0'));
    return int(negative ? -v : v);
}

double UTleadingDecimal(const char *text)
{
    if (!text)
        return 0.0;
    const char *p = text;
    while (isSpace(*p))
        p++;
    const char *start = p;
    if (*p == '+' || *p == '-')
        p++;
    int digits = 0;
    while (isDigit(*p))
        p++, digits++;
    if (*p == '.')
        for (p++; isDigit(*p); p++)
            digits++;
    if (digits == 0)
        return 0.0;
    // The exponent counts only with a digit in it: "2e+" is read as 2.
    if (*p == 'e' || *p == 'E') {
        const char *e = p + 1;
        if (*e == '+' || *e == '-')
            e++;
        if (isDigit(*e)) {
            while (isDigit(*e))
                e++;
            p = e;
        }
    }
    // strtod sees just the scanned characters, so "0x8" reaches it as "0".
    const std::string number(start, size_t(p - start));
    return std::strtod(number.c_str(), nullptr);
}
