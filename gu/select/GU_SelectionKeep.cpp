/*
 * Caches group membership and a point-to-primitive index, and detects stale data by comparing
 * counters when asked. For a mirrored group, a caller runs resume, names the new set through want
 * and lets commit write the differences. It must then call note, because commit leaves the
 * recorded counters as they were. The index is independent of the groups: update runs build when
 * the topology id differs or nothing is built yet.
 */
#include "gu/select/GU_SelectionKeep.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"

#include <new>

// -- The kept member lists ------------------------------------------------------

int
GU_KeptMembers::holds(const GB_Group *g, const GU_Detail &d) const
{
    return g && g == myGroup && g->serial() == mySerial && g->changes() == myChanges &&
           d.topologyId() == myTopology;
}

void
GU_KeptMembers::note(const GB_Group *g, const GU_Detail &d)
{
    // A null group is recorded as null, which makes holds answer 0 whatever the other values are.
    myGroup = g;
    mySerial = g ? g->serial() : 0;
    myChanges = g ? g->changes() : 0;
    myTopology = d.topologyId();
}

void
GU_KeptMembers::drop()
{
    myGroup = nullptr;
    myIndices.clear();
    myFresh.clear();
    myMirror.clear();
}

void
GU_KeptMembers::startMirror(unsigned n)
{
    myMirror.assign(size_t(n), uint8_t(0));
    myIndices.clear();
    myFresh.clear();
}

void
GU_KeptMembers::resume(GB_Group &g, GB_GroupList &groups, const GU_Detail &d)
{
    const unsigned n = groups.elements()->entries();
    // A list can hold without a mirror of the right size, and want would then index outside
    // myMirror, so both are checked.
    if (!holds(&g, d) || !mirrored(n)) {
        groups.clearGroup(g);
        startMirror(n);
    }
    g.setOrdered(0);
}

// With members 2 and 5 and wanted 5 and 7, the mirror bytes are 1, 3 and 2. The first pass clears
// 2; the second leaves the bit of 5 alone, sets that of 7 and resets both bytes to 1. The order
// matters, because the second pass erases the wanted mark that the first one tests.
void
GU_KeptMembers::commit(GB_Group &g, const GB_ElementList &list)
{
    const int w = g.maskWord();
    const unsigned b = g.maskBit();
    // Members that are not wanted leave; those that stay are left alone.
    for (unsigned i : myIndices) {
        if (!(myMirror[i] & theWanted)) {
            list(i)->clearBit(w, b);
            myMirror[i] = 0;
        }
    }
    // Wanted elements that were not members join.
    for (unsigned i : myFresh) {
        if (!(myMirror[i] & theIn))
            list(i)->setBit(w, b);
        myMirror[i] = theIn;
    }
    myIndices.swap(myFresh);
    myFresh.clear();
    g.noteChange();
}

void
GU_KeptMembers::clearListed(GB_Group &g, const GB_ElementList &list)
{
    g.setOrdered(0);
    const int w = g.maskWord();
    const unsigned b = g.maskBit();
    const unsigned n = list.entries();
    // The list may date from a longer element list, so indices past the end are skipped.
    for (unsigned i : myIndices)
        if (i < n)
            list(i)->clearBit(w, b);
    g.noteChange();
    myIndices.clear();
    myMirror.clear();
}

// -- The map from points to primitives --------------------------------------------

void
GU_PointPrimMap::drop()
{
    myState = 0;
}

int
GU_PointPrimMap::update(const GU_Detail &d)
{
    // Failure is remembered too: at an unchanged topology id, state -1 answers 0 without another
    // build, even when memory was the cause.
    if (myState != 0 && myTopology == d.topologyId())
        return myState > 0;
    myTopology = d.topologyId();
    try {
        myState = build(d) ? 1 : -1;
    } catch (const std::bad_alloc &) {
        myState = -1;
    }
    if (myState < 0) {
        // What an unusable map had is given back.
        std::vector<unsigned>().swap(myStart);
        std::vector<unsigned>().swap(myPrims);
    }
    return myState > 0;
}

namespace {

// Calls fn (point number) for each vertex of prim that has a point; polygons
// read their vertex records directly instead of through the virtual calls.
template <typename F>
int
forEachVertexPoint(const GEO_Primitive *prim, const GB_ElementList &pts, F fn)
{
    auto visit = [&](const GEO_Point *pt) {
        if (!pt)
            return 1;
        const int num = pt->getNum();
        if (num < 0 || unsigned(num) >= pts.entries() || pts(unsigned(num)) != pt)
            return 0;
        fn(unsigned(num));
        return 1;
    };
    if (prim->getTypeId() == GEOPRIMPOLY) {
        const auto *face = static_cast<const GEO_PrimPoly *>(prim);
        for (unsigned k = 0, n = face->getFastVertexCount(); k < n; k++)
            if (!visit(face->getFastVertex(k).getPt()))
                return 0;
        return 1;
    }
    for (int k = 0, n = prim->getVertexCount(); k < n; k++)
        if (!visit(prim->getVertex(unsigned(k)).getPt()))
            return 0;
    return 1;
}

} // namespace

int
GU_PointPrimMap::build(const GU_Detail &d)
{
    const GB_ElementList &pts = d.pointList();
    const unsigned np = d.numPoints(), nprim = d.numPrimitives();
    // Counts first, kept in start[p + 1], then running sums.
    myStart.assign(size_t(np) + 1, 0u);
    uint64_t uses = 0;
    for (unsigned i = 0; i < nprim; i++) {
        const int ok = forEachVertexPoint(d.primitive(i), pts, [&](unsigned p) {
            myStart[size_t(p) + 1]++;
            uses++;
        });
        if (!ok)
            return 0;
    }
    // The offsets are 32 bits wide.
    if (uses > uint64_t(UINT32_MAX))
        return 0;
    // If primitive 0 uses points 0 and 1 and primitive 1 uses point 1, myStart goes from 0, 1, 2
    // to 0, 1, 3 and myPrims becomes 0, 0, 1.
    for (size_t p = 0; p < np; p++)
        myStart[p + 1] += myStart[p];
    myPrims.resize(size_t(uses));
    // Each point's next free place, from its start.
    std::vector<unsigned> next(myStart.begin(), myStart.end() - 1);
    for (unsigned i = 0; i < nprim; i++)
        forEachVertexPoint(d.primitive(i), pts, [&](unsigned p) { myPrims[next[p]++] = i; });
    return 1;
}
