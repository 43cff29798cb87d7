// Runs tests/sop/lattice_ref.py on cases written by a test and reads its
// rows back: one entry per case, each either rows of numbers or an error
// word.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"

namespace latticeref {

struct Result {
    std::string error; // empty when rows hold the answer
    std::vector<std::vector<double>> rows;
};

// "tag x y z" for every point of d.
inline void writePoints(std::ostream &out, const char *tag, const GU_Detail &d)
{
    out.precision(9);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        out << tag << " " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
}

// The script's answer for each case of text (cases end with "end").
inline std::vector<Result> run(const std::string &text)
{
    std::vector<Result> results;
    kvtest::ScratchDir dir;
    std::string out;
    if (!kvtest::writeFile(dir.file("cases.txt"), text) ||
        kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/lattice_ref.py' '" +
                               dir.file("cases.txt") + "'",
                           &out) != 0)
        return results;
    std::istringstream lines(out);
    std::string line;
    Result current;
    while (std::getline(lines, line)) {
        if (line == "end") {
            results.push_back(current);
            current = Result();
        } else if (line.compare(0, 6, "error ") == 0) {
            current.error = line.substr(6);
        } else {
            std::istringstream w(line);
            std::vector<double> row;
            double v;
            while (w >> v)
                row.push_back(v);
            current.rows.push_back(row);
        }
    }
    return results;
}

} // namespace latticeref
