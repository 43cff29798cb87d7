// Writers of the stream form of the selections, text and binary, for the
// load tests: the two closure names, then the kind's members. Also the pick
// records the selection tests hand to a pick.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace selstream {

// Pick records of (type bits, element number) for the given numbers.
inline std::vector<int>
records(int bits, const std::vector<int> &numbers)
{
    std::vector<int> out;
    for (int n : numbers) {
        out.push_back(2);
        out.push_back(bits);
        out.push_back(n);
    }
    return out;
}

inline void
putI32(std::string &out, int32_t v)
{
    uint32_t u = uint32_t(v);
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(char((u >> s) & 0xff));
}

inline void
putName(std::string &out, const std::string &name, bool binary)
{
    if (!binary) {
        out += name + "\n";
        return;
    }
    out.push_back(char((name.size() >> 8) & 0xff));
    out.push_back(char(name.size() & 0xff));
    out += name;
}

inline std::string
header(bool binary, const std::string &a = "sel_pointclosure_",
       const std::string &b = "sel_primclosure_")
{
    std::string out;
    putName(out, a, binary);
    putName(out, b, binary);
    return out;
}

// A group record: its name, unordered, and membership bits over n elements.
inline std::string
group(bool binary, const std::string &name, int n, const std::vector<int> &members)
{
    std::string out = header(binary);
    std::vector<int> bits(size_t(n), 0);
    for (int m : members)
        bits[size_t(m)] = 1;
    if (!binary) {
        out += name + " unordered\n" + std::to_string(n) + " ";
        for (int b : bits)
            out += char('0' + b);
        out += "\n";
        return out;
    }
    putName(out, name, true);
    putI32(out, n);
    for (int w = 0; w < (n + 31) / 32; w++) {
        uint32_t word = 0;
        for (int i = 0; i < 32 && w * 32 + i < n; i++)
            word |= uint32_t(bits[size_t(w * 32 + i)]) << i;
        putI32(out, int32_t(word));
    }
    return out;
}

// A count and then records of integers: edges "(a,b)" (two point numbers)
// or breakpoints "p,u,v;" (primitive, u, v; lead false).
inline std::string
records(bool binary, int count, const std::vector<std::vector<int>> &recs, bool lead = true)
{
    std::string out = header(binary);
    if (binary) {
        putI32(out, count);
        for (const auto &r : recs)
            for (int v : r)
                putI32(out, v);
        return out;
    }
    out += std::to_string(count) + "\n";
    for (const auto &r : recs) {
        if (lead)
            out += "(";
        for (size_t i = 0; i < r.size(); i++)
            out += std::to_string(r[i]) + (i + 1 < r.size() ? "," : (lead ? ")" : ";"));
        out += "\n";
    }
    return out;
}

} // namespace selstream
