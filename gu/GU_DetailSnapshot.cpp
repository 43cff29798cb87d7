/*
 * Records the structure of a detail and later tells whether a detail still matches it. record()
 * stores the aspects enabled in the flags, and hasChanged() compares the same aspects, element
 * counts first, returning at the first difference. Both reach dictionaries and group lists through
 * the same two numbered lookups and share groupSignature(), so stored and fresh values are
 * comparable. Flags must be set before record(), since enabling an aspect later leaves it with
 * nothing current to compare.
 */
#include "gu/GU_DetailSnapshot.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Detail.h"

namespace {

// The numbers follow the order of myAttribs: 0 point, 1 primitive, 2 vertex, and the detail's own
// dictionary for the rest.
const GB_AttributeDict &dictionary(const GEO_Detail &gdp, int which)
{
    switch (which) {
    case 0:
        return gdp.pointAttribs();
    case 1:
        return gdp.primitiveAttribs();
    case 2:
        return gdp.vertexAttribs();
    default:
        return gdp.attribs();
    }
}

const GB_GroupList &groupList(const GEO_Detail &gdp, int which)
{
    if (which == 0)
        return gdp.pointGroups();
    return gdp.primitiveGroups();
}

// A strong 64-bit mix of an element index (the finaliser of splitmix64);
// index + 1 is mixed so that element 0 has a nonzero share.
uint64_t mixIndex(unsigned i)
{
    uint64_t z = uint64_t(i) + 1 + 0x9e3779b97f4a7c15ull;
    // Without mixing, a plain sum would confuse groups such as {0, 3} and {1, 2}, which both add
    // up to 3. The products wrap modulo 2^64, which is well defined for unsigned values.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

} // namespace

// Vertex counts are off by default. The counts start at -1, which no real detail has, so comparing
// before any record() reports a change.
GU_DetailSnapshot::GU_DetailSnapshot()
    : myFlags(PRIMITIVE_COUNT | POINT_COUNT | GROUPS | ATTRIBUTES), myPrimCount(-1),
      myPointCount(-1)
{
}

GU_DetailSnapshot::~GU_DetailSnapshot() {}

void
GU_DetailSnapshot::setFlags(const unsigned &flags)
{
    myFlags = flags;
    if (myFlags & VERTEX_COUNTS)
        myFlags |= PRIMITIVE_COUNT;
}

// Empties the recorded lists but keeps the flags and the two element counts.
void
GU_DetailSnapshot::clear()
{
    myVertexCounts.clear();
    for (auto &a : myAttribs)
        a.clear();
    clearGroups();
}

void
GU_DetailSnapshot::clearGroups()
{
    for (auto &g : myGroups)
        g.clear();
}

// A missing group gives 0 entries and signature 0, the same as an empty one. The cost is one
// membership test per element of the whole list, not per member.
void
GU_DetailSnapshot::groupSignature(const GB_GroupList &groups, const char *name, int &entries,
                                  uint64_t &signature)
{
    entries = 0;
    signature = 0;
    const GB_Group *g = groups.find(name);
    const GB_ElementList *elements = groups.elements();
    if (!g || !elements)
        return;
    unsigned n = elements->entries();
    for (unsigned i = 0; i < n; i++)
        if (g->contains(elements->entry(i))) {
            entries++;
            signature += mixIndex(i);
        }
}

void
GU_DetailSnapshot::record(const GEO_Detail &gdp)
{
    if (myFlags & PRIMITIVE_COUNT)
        myPrimCount = int(gdp.numPrimitives());
    if (myFlags & POINT_COUNT)
        myPointCount = int(gdp.numPoints());
    if (myFlags & VERTEX_COUNTS) {
        // The extra entry tells a record of zero primitives (size 1) from no record at all (size
        // 0).
        myVertexCounts.assign(size_t(myPrimCount > 0 ? myPrimCount : 0) + 1, 0);
        for (int i = myPrimCount - 1; i >= 0; i--)
            myVertexCounts[size_t(i)] = gdp.primitive(unsigned(i))->getVertexCount();
    }
    if (myFlags & ATTRIBUTES) {
        for (int d = 0; d < 4; d++) {
            myAttribs[d].clear();
            for (const GB_Attribute *a = dictionary(gdp, d).head(); a; a = a->nextAttrib())
                myAttribs[d].push_back({a->getName() ? a->getName() : "", a->getSize(),
                                        a->getType()});
        }
    }
    if (myFlags & GROUPS) {
        for (int k = 0; k < 2; k++) {
            myGroups[k].clear();
            const GB_GroupList &list = groupList(gdp, k);
            for (const GB_Group *g = list.head(); g; g = GB_GroupList::following(g)) {
                GroupRecord r{g->getName() ? g->getName() : "", 0, 0};
                groupSignature(list, g->getName(), r.entries, r.signature);
                myGroups[k].push_back(std::move(r));
            }
        }
    }
}

int
GU_DetailSnapshot::hasChanged(const GEO_Detail &gdp) const
{
    if ((myFlags & PRIMITIVE_COUNT) && myPrimCount != int(gdp.numPrimitives()))
        return 1;
    if ((myFlags & POINT_COUNT) && myPointCount != int(gdp.numPoints()))
        return 1;
    if (myFlags & VERTEX_COUNTS) {
        // A record taken with the aspect off has no counts to compare.
        if (myVertexCounts.size() != size_t(myPrimCount > 0 ? myPrimCount : 0) + 1)
            return 1;
        // Indexing gdp by the recorded count stays in range because a differing primitive count
        // has already returned above.
        for (int i = myPrimCount - 1; i >= 0; i--)
            if (gdp.primitive(unsigned(i))->getVertexCount() != myVertexCounts[size_t(i)])
                return 1;
    }
    if (myFlags & ATTRIBUTES) {
        for (int d = 0; d < 4; d++) {
            const GB_AttributeDict &dict = dictionary(gdp, d);
            // With equal entry counts, an attribute that was replaced, resized or retyped shows up
            // as a failed find() below.
            if (dict.entries() != int(myAttribs[d].size()))
                return 1;
            for (const AttribRecord &r : myAttribs[d])
                if (!dict.find(r.name.c_str(), r.size, r.type))
                    return 1;
        }
    }
    if (myFlags & GROUPS) {
        for (int k = 0; k < 2; k++) {
            const GB_GroupList &list = groupList(gdp, k);
            if (list.UT_LinkList::entries() != int(myGroups[k].size()))
                return 1;
            // Names are checked for all groups first, as each signature costs a pass over the
            // whole element list.
            for (const GroupRecord &r : myGroups[k])
                if (!list.find(r.name.c_str()))
                    return 1;
            for (const GroupRecord &r : myGroups[k]) {
                int n;
                uint64_t sig;
                groupSignature(list, r.name.c_str(), n, sig);
                if (n != r.entries || sig != r.signature)
                    return 1;
            }
        }
    }
    return 0;
}
