// Channel names split into a base and a numeric suffix (the trailing
// digits), for the operators that sort or group channels by them. Names
// of any length are handled whole, and suffixes of any length compare by
// their value.
#pragma once

#include <cstring>
#include <string>

// The name without its trailing digits.
inline std::string CHOPnameBase(const std::string &name)
{
    size_t n = name.size();
    while (n > 0 && name[n - 1] >= '0' && name[n - 1] <= '9')
        n--;
    return name.substr(0, n);
}

// The trailing digits without leading zeros ("" for a value of 0 or no
// suffix).
inline std::string CHOPnameSuffix(const std::string &name)
{
    size_t n = name.size();
    while (n > 0 && name[n - 1] >= '0' && name[n - 1] <= '9')
        n--;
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
