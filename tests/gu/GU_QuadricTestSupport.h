// Shared by the circle, tube and cap tests: the reference script, its
// output read back as numbers, and deterministic random rays.
#pragma once

#include "../support/KvTestSupport.h"
#include "math/UT_Vector3.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace gutest {

// Runs tests/gu/quadric_ref.py with args; the numbers it printed, and its
// exit status in *status.
inline std::vector<double> quadricRef(const std::string &args, int *status = nullptr)
{
    std::string out;
    int rc = kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                    "/tests/gu/quadric_ref.py' " + args,
                                &out);
    if (status)
        *status = rc;
    std::vector<double> v;
    std::istringstream in(out);
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// A small linear congruential generator: the same rays on every run.
struct QuadricRng {
    uint64_t s = 12345;
    double next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(s >> 11) / double(1ULL << 53);
    }
    double in(double lo, double hi) { return lo + (hi - lo) * next(); }
};

} // namespace gutest
