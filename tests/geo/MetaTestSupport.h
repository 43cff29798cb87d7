// Helpers shared by the density-tree tests: placements, leaves from a
// compact description, and the numpy reference of tests/geo/meta_ref.py.
#pragma once

#include "geo/GEO_MetaNode.h"
#include "tests/support/KvTestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace metatest {

inline bool sameRange(const UT_Vector2 &a, const UT_Vector2 &b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// A kernel of the shared list by name.
inline const GEO_MetaKernel &kernel(const char *name)
{
    return *GEO_MetaKernelList::getList()->findKernel(name);
}

inline UT_Matrix4 place(float s, float tx, float ty, float tz)
{
    UT_Matrix4 m;
    m.identity();
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    m(3, 0) = tx;
    m(3, 1) = ty;
    m(3, 2) = tz;
    return m;
}

// A placement with a shear and unequal scales, so that the quadric gets
// cross terms and the inverse is not diagonal.
inline UT_Matrix4 skewed(float tx, float ty, float tz)
{
    UT_Matrix4 m = place(1.3f, tx, ty, tz);
    m(1, 1) = 0.8f;
    m(0, 1) = 0.4f;
    m(2, 0) = -0.3f;
    return m;
}

inline std::string matrixWords(const UT_Matrix4 &m)
{
    std::ostringstream os;
    os.precision(9);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            os << ' ' << m(r, c);
    return os.str();
}

// Runs the reference over the case lines; one output line per case.
inline bool reference(const std::string &cases, std::vector<std::string> &lines)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        return false;
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), cases))
        return false;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/geo/meta_ref.py' '" +
                           dir.file("in.txt") + "' '" + dir.file("out.txt") + "'") != 0)
        return false;
    std::string out;
    if (!kvtest::readFile(dir.file("out.txt"), out))
        return false;
    std::istringstream is(out);
    std::string line;
    lines.clear();
    while (std::getline(is, line))
        lines.push_back(line);
    return true;
}

} // namespace metatest
