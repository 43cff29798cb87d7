// Shared by the circle, tube and cap tests: the reference script, its
// output read back as numbers, and deterministic random rays.
#pragma once

#include "../support/KvTestSupport.h"
#include "math/UT_Matrix4.h"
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

// (x, y, z) times the 3x3 part of m plus its translation row.
inline UT_Vector3 quadricPlace(const UT_Matrix4 &m, double x, double y, double z)
{
    return UT_Vector3(float(x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0)),
                      float(x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1)),
                      float(x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2)));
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
