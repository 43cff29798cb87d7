// Channel names split into a base and a numeric suffix (the trailing
// digits), for the operators that sort or group channels by them. Names
// of any length are handled whole, and suffixes of any length compare by
// their value.
#pragma once

#include <cstring>
#include <string>

#include "util/UT_String.h"

// Where the trailing digits of name start (its end when there are none).
inline size_t CHOPnameDigits(const std::string &name)
{
    const UT_String view(name.c_str());
    const char *digits = view.trailingDigits();
    return digits ? size_t(digits - name.c_str()) : 0;
}

// The name without its trailing digits.
inline std::string CHOPnameBase(const std::string &name)
{
    return name.substr(0, CHOPnameDigits(name));
}

// The trailing digits without leading zeros ("" for a value of 0 or no
// suffix).
inline std::string CHOPnameSuffix(const std::string &name)
{
    size_t n = CHOPnameDigits(name);
    while (n < name.size() && name[n] == '0')
        n++;
    return name.substr(n);
}

// Compares two suffixes of CHOPnameSuffix by value: <0, 0 or >0.
inline int CHOPcompareSuffix(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}
