// Reads the reference records of tests/math/data/matrix_golden.txt (made by
// tests/math/gen_matrix_golden.py with numpy and scipy), and the closeness
// checks shared by the float matrix tests.
#pragma once

#include "tests/support/KvTestSupport.h"
#include "math/UT_Vector3.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest {

struct GoldenRecord {
    std::string tag;
    std::vector<double> v;
};

// All records whose tag is tag, in file order; empty when the file is
// missing.
inline std::vector<GoldenRecord> loadMatrixGolden(const std::string &tag)
{
    std::vector<GoldenRecord> out;
    std::ifstream in(sourceDir() + "/tests/math/data/matrix_golden.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        GoldenRecord r;
        ls >> r.tag;
        if (r.tag != tag)
            continue;
        double d;
        while (ls >> d)
            r.v.push_back(d);
        out.push_back(r);
    }
    return out;
}

// Element-wise closeness of two N x N matrices (any type indexed as m[i][j]).
template <int N, typename A, typename B>
::testing::AssertionResult nearMatrix(const A &a, const B &b, double tol)
{
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            if (!(std::fabs(double(a[i][j]) - double(b[i][j])) <= tol))
                return ::testing::AssertionFailure()
                       << "element [" << i << "][" << j << "]: " << a[i][j]
                       << " vs " << b[i][j];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult nearVec(const UT_Vector3 &a,
                                          const UT_Vector3 &b, double tol)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(double(a[i]) - b[i]) <= tol))
            return ::testing::AssertionFailure()
                   << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") vs ("
                   << b[0] << ", " << b[1] << ", " << b[2] << ")";
    return ::testing::AssertionSuccess();
}

} // namespace kvtest
