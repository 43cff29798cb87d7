// Runs the generators' reference script (tests/sop/generator_ref.py) on a
// list of records and answers its output lines grouped by record id, each
// line as its numbers after the id.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "tests/support/KvTestSupport.h"

namespace soptest {

using RefRows = std::map<std::string, std::vector<std::vector<double>>>;

inline bool runGeneratorRef(const std::string &input, RefRows &rows)
{
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), input))
        return false;
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                            "/tests/sop/generator_ref.py' '" + dir.file("in.txt") + "' '" +
                            dir.file("out.txt") + "'";
    if (kvtest::runCommand(cmd) != 0)
        return false;
    std::string out;
    if (!kvtest::readFile(dir.file("out.txt"), out))
        return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string id;
        if (!(words >> id))
            continue;
        std::vector<double> values;
        double v;
        while (words >> v)
            values.push_back(v);
        rows[id].push_back(values);
    }
    return true;
}

// A spline record of the script: the hull's control net (positions with
// their weights, row-major) to be evaluated on nu x nv parameters.
inline std::string splineRecord(const std::string &id, const GEO_Hull &h, int orderU,
                                int orderV, int nu, int nv)
{
    std::ostringstream s;
    s.precision(9);
    s << "spline " << id << " " << h.getNumRows() << " " << h.getNumCols() << " " << orderU
      << " " << orderV << " " << h.isWrappedV() << " " << nu << " " << nv << "\n";
    for (unsigned r = 0; r < h.getNumRows(); r++)
        for (unsigned c = 0; c < h.getNumCols(); c++) {
            const UT_Vector4 &p = h(r, c).getPt()->getPos();
            s << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
        }
    return s.str();
}

// Our evaluation of s at every reference line "u v x y z" is scipy's point.
inline void expectSurfaceEquals(const GEO_SplineSurface &s,
                                const std::vector<std::vector<double>> &rows, double tol)
{
    for (const auto &r : rows) {
        UT_Vector4 p;
        ASSERT_EQ(s.evaluate(p, float(r[0]), float(r[1]), 0, 0), 0);
        EXPECT_NEAR(p.x(), r[2], tol) << "at " << r[0] << " " << r[1];
        EXPECT_NEAR(p.y(), r[3], tol) << "at " << r[0] << " " << r[1];
        EXPECT_NEAR(p.z(), r[4], tol) << "at " << r[0] << " " << r[1];
    }
}

// Every reference line "row column x y z" is the position of that vertex.
inline void expectHullEquals(const GEO_Hull &h, const std::vector<std::vector<double>> &rows,
                             double tol)
{
    ASSERT_EQ(rows.size(), size_t(h.getNumRows()) * h.getNumCols());
    for (const auto &r : rows) {
        const UT_Vector4 &p = h(unsigned(r[0]), unsigned(r[1])).getPos();
        EXPECT_NEAR(p.x(), r[2], tol) << "vertex " << r[0] << " " << r[1];
        EXPECT_NEAR(p.y(), r[3], tol) << "vertex " << r[0] << " " << r[1];
        EXPECT_NEAR(p.z(), r[4], tol) << "vertex " << r[0] << " " << r[1];
    }
}

} // namespace soptest
