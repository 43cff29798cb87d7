// Runs the patch and spline reference script (tests/sop/patch_ref.py) on
// its records and answers its output lines by record id, each line as its
// numbers after the id.
#pragma once

#include <sstream>
#include <string>

#include "geo/GEO_Hull.h"
#include "tests/sop/GeneratorRef.h"
#include "tests/support/KvTestSupport.h"

namespace soptest {

inline bool runPatchRef(const std::string &input, RefRows &rows)
{
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), input))
        return false;
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                            "/tests/sop/patch_ref.py' '" + dir.file("in.txt") + "' '" +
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

// A patch record of the script over the hull's net.
inline std::string patchRecord(const std::string &id, const GEO_Hull &h, int basis, int wrapU,
                               int wrapV, int clampU, int clampV, int du, int dv)
{
    std::ostringstream s;
    s.precision(9);
    s << "patch " << id << " " << basis << " " << h.getNumRows() << " " << h.getNumCols() << " "
      << wrapU << " " << wrapV << " " << clampU << " " << clampV << " " << du << " " << dv
      << "\n";
    for (unsigned r = 0; r < h.getNumRows(); r++)
        for (unsigned c = 0; c < h.getNumCols(); c++) {
            const UT_Vector4 &p = h(r, c).getPt()->getPos();
            s << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
        }
    return s.str();
}

// Every reference line "r c x y z" is the position of that mesh vertex.
inline void expectMeshEquals(const GEO_Hull &h, const std::vector<std::vector<double>> &rows,
                             double tol)
{
    ASSERT_EQ(rows.size(), size_t(h.getNumRows()) * h.getNumCols());
    for (const auto &r : rows) {
        const UT_Vector4 &p = h(unsigned(r[0]), unsigned(r[1])).getPos();
        EXPECT_NEAR(p.x(), r[2], tol) << "at " << r[0] << " " << r[1];
        EXPECT_NEAR(p.y(), r[3], tol) << "at " << r[0] << " " << r[1];
        EXPECT_NEAR(p.z(), r[4], tol) << "at " << r[0] << " " << r[1];
    }
}

} // namespace soptest
