/*
 * Compares two recorded snapshots, one of the copied input and one of the cooked result, with both
 * details as they are now. A snapshot is the detail's address, its topology id and four attribute
 * data sizes; the input's also has a flat list of group serials and change counts. The calls run
 * in order: noteCopied, the node's work, noteCooked, then holds before the next cook.
 */
#include "geo/GEO_KeptCopy.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Detail.h"

bool
GEO_KeptCopy::Shape::operator==(const Shape &o) const
{
    return detail == o.detail && topology == o.topology && sizes[0] == o.sizes[0] &&
           sizes[1] == o.sizes[1] && sizes[2] == o.sizes[2] && sizes[3] == o.sizes[3];
}

GEO_KeptCopy::Shape
GEO_KeptCopy::shapeOf(const GEO_Detail &d)
{
    Shape s;
    s.detail = &d;
    s.topology = d.topologyId();
    s.sizes[0] = d.pointAttribs().getDataSize();
    s.sizes[1] = d.vertexAttribs().getDataSize();
    s.sizes[2] = d.primitiveAttribs().getDataSize();
    s.sizes[3] = d.attribs().getDataSize();
    return s;
}

void
GEO_KeptCopy::noteGroups(const GEO_Detail &d, std::vector<uint64_t> &noted)
{
    noted.clear();
    for (const GB_Group *g = d.pointGroups().head(); g; g = GB_GroupList::following(g)) {
        noted.push_back(g->serial());
        noted.push_back(g->changes());
    }
    noted.push_back(0); // no group has serial 0
    for (const GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g)) {
        noted.push_back(g->serial());
        noted.push_back(g->changes());
    }
}

bool
GEO_KeptCopy::groupsMatch(const GEO_Detail &d, const std::vector<uint64_t> &noted)
{
    size_t i = 0;
    auto walk = [&](const GB_GroupList &list) {
        for (const GB_Group *g = list.head(); g; g = GB_GroupList::following(g)) {
            // The size test comes first so that a group added since the noting can't read past the
            // end.
            if (i + 2 > noted.size() || noted[i] != g->serial() || noted[i + 1] != g->changes())
                return false;
            i += 2;
        }
        return true;
    };
    // With point group (5, 2) and primitive group (9, 1) the list is 5, 2, 0, 9, 1: i goes to 2,
    // steps over the 0 to 3 and must end at 5. A removed last group leaves i short.
    if (!walk(d.pointGroups()) || i >= noted.size() || noted[i++] != 0)
        return false;
    return walk(d.primitiveGroups()) && i == noted.size();
}

void
GEO_KeptCopy::noteCopied(const GEO_Detail &src)
{
    mySource = shapeOf(src);
    noteGroups(src, myGroups);
    // Until noteCooked runs again, holds answers false, so a cook that stops midway isn't reused.
    myCooked = Shape();
}

void
GEO_KeptCopy::noteCooked(const GEO_Detail &dst)
{
    if (mySource.detail)
        myCooked = shapeOf(dst);
}

void
GEO_KeptCopy::drop()
{
    mySource = Shape();
    myCooked = Shape();
    myGroups.clear();
}

bool
GEO_KeptCopy::holds(const GEO_Detail &src, const GEO_Detail &dst) const
{
    return holds(src, dst, 0);
}

bool
GEO_KeptCopy::holds(const GEO_Detail &src, const GEO_Detail &dst, int addedPointBytes) const
{
    if (!mySource.detail || !myCooked.detail || !(shapeOf(src) == mySource))
        return false;
    Shape now = shapeOf(dst);
    // If 16 bytes were noted and 12 may be added, both 16 and 28 pass, but 20 doesn't.
    if (addedPointBytes > 0 && now.sizes[0] == myCooked.sizes[0] + addedPointBytes)
        now.sizes[0] = myCooked.sizes[0];
    return now == myCooked && groupsMatch(src, myGroups);
}
