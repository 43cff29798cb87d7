// The reference selections of tests/sop/group_select_ref.py for the group
// and delete operator tests: a detail's points and polygons go to the
// script with the cases, the numbers each case selects come back.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"

namespace groupselecttest {

using Selections = std::map<std::string, std::vector<int>>;

// Points and polygons of d as the script reads them.
inline std::string geometryRecords(const GU_Detail &d)
{
    std::ostringstream in;
    in.precision(9);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        in << "pt " << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *prim = d.primitive(i);
        in << "poly";
        for (int v = 0; v < prim->getVertexCount(); v++)
            in << " " << prim->getVertex(unsigned(v)).getPt()->getNum();
        in << "\n";
    }
    return in.str();
}

// Runs the script over d and the case lines ("case NAME KIND TEST ARGS").
inline Selections reference(const GU_Detail &d, const std::string &cases)
{
    Selections out;
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), geometryRecords(d) + cases))
        return out;
    std::string text;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/sop/group_select_ref.py' '" + dir.file("in.txt") + "'",
                           &text) != 0)
        return out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name))
            continue;
        std::vector<int> &v = out[name];
        int n;
        while (words >> n)
            v.push_back(n);
    }
    return out;
}

// The numbers of a group's members, ascending (null: none).
inline std::vector<int> members(const GU_Detail &d, const GB_Group *g, bool points)
{
    std::vector<int> out;
    if (!g)
        return out;
    const unsigned n = points ? d.numPoints() : d.numPrimitives();
    for (unsigned i = 0; i < n; i++) {
        const GB_Element *e = points ? static_cast<const GB_Element *>(d.point(i))
                                     : static_cast<const GB_Element *>(d.primitive(i));
        if (g->contains(e))
            out.push_back(int(i));
    }
    return out;
}

// The members of an ordered group in their order.
inline std::vector<int> orderedMembers(const GB_Group *g)
{
    std::vector<int> out;
    if (!g || !g->isOrdered())
        return out;
    for (GB_GroupEntry *e = g->entryList()->first(); e; e = GB_GroupEntryList::following(e))
        out.push_back(e->element()->getNum());
    return out;
}

} // namespace groupselecttest
