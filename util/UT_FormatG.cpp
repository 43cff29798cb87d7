#include "util/UT_FormatG.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int UTformatG(char *buf, size_t size, double value)
{
    // "%g" keeps six significant digits: a whole number of at most six
    // digits is written as the integer itself. Negative zero ("-0") takes
    // the general road.
    if (std::fabs(value) < 1e6 && value == std::trunc(value) &&
        !(value == 0.0 && std::signbit(value))) {
        char digits[16];
        std::to_chars_result r =
            std::to_chars(digits, digits + sizeof(digits), (long)value);
        size_t n = size_t(r.ptr - digits);
        if (size > 0) {
            size_t copy = n < size - 1 ? n : size - 1;
            std::memcpy(buf, digits, copy);
            buf[copy] = '\0';
        }
        return int(n);
    }
    return std::snprintf(buf, size, "%g", value);
}

double UTatof(const char *text)
{
    const char *p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    long long whole = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 16) {
        whole = whole * 10 + (*p++ - '0');
        ++digits;
    }
    if (*p == '\0' && digits > 0 && digits <= 15)
        return negative ? -(double)whole : (double)whole;
    return std::atof(text);
}
