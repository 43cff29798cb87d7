// What a selection keeps between picks so that a pick on a large detail
// touches only the elements it changes instead of every point and
// primitive: for each group it writes (its own group and its closures) a
// list of the elements that may have the group's bit, and a map from the
// points to the primitives that use them. A list holds while the detail's
// topology and the group's serial and change count are the ones it was
// noted at; otherwise the caller takes its pass over every element, which
// notes the list afresh.
#pragma once

#include "geo/GB_Element.h"

#include <cstdint>
#include <vector>

class GB_ElementList;
class GB_Group;
class GB_GroupList;
class GU_Detail;

class GU_KeptMembers {
public:
    // 1 when the list still covers every member of g in d.
    int holds(const GB_Group *g, const GU_Detail &d) const;
    // The list covers g's members as g and d stand now.
    void note(const GB_Group *g, const GU_Detail &d);
    void drop();
    // Element indices: every member of the group is among them; a former
    // member, or an index listed twice, does no harm.
    std::vector<unsigned> &indices() { return myIndices; }
    const std::vector<unsigned> &indices() const { return myIndices; }
    // Clears the group's bit on every listed element of list (the group
    // left unordered, as emptying leaves it) and empties the list: with a
    // list that holds, the group is then empty.
    void clearListed(GB_Group &g, const GB_ElementList &list);

    // The mirrored form, for a group the selection alone writes (a
    // closure): besides the exact list of members, a byte per element of
    // the list says whether it is a member, so that a new set of members
    // is applied by writing only the elements that join or leave.
    //
    // 1 when the mirror covers n elements.
    int mirrored(unsigned n) const { return myMirror.size() == size_t(n); }
    // A pass over every element of n starts a new mirror: each member is
    // then passed to addMember, in any order, once.
    void startMirror(unsigned n);
    void addMember(unsigned i)
    {
        myMirror[i] = theIn;
        myIndices.push_back(i);
    }
    // One element of such a pass that also writes the group's bit (word
    // w, bit b): element i (e) is listed when in, and its bit is written
    // only when it changes (a pick changes few of a large detail's bits,
    // and unwritten masks cost no memory traffic back).
    void passElement(GB_Element *e, unsigned i, int w, unsigned b, bool in)
    {
        if (in)
            addMember(i);
        if (in != (e->hasBit(w, b) != 0)) {
            if (in)
                e->setBit(w, b);
            else
                e->clearBit(w, b);
        }
    }
    // With a mirror that holds: want names each element of the new set
    // (repeats do no harm), and commit writes g's bits on the elements of
    // list that join or leave, leaving the list and the mirror exact.
    void want(unsigned i)
    {
        if (!(myMirror[i] & theWanted)) {
            myMirror[i] |= theWanted;
            myFresh.push_back(i);
        }
    }
    void commit(GB_Group &g, const GB_ElementList &list);
    // Readies a mirrored list for want and commit on g, a group of
    // groups: when the list no longer holds, g is emptied over every
    // element and the mirror started afresh. g is left unordered.
    void resume(GB_Group &g, GB_GroupList &groups, const GU_Detail &d);

private:
    enum : uint8_t { theIn = 1, theWanted = 2 };

    const GB_Group *myGroup = nullptr;
    uint64_t mySerial = 0;
    uint64_t myChanges = 0;
    uint64_t myTopology = 0;
    std::vector<unsigned> myIndices;
    std::vector<unsigned> myFresh;
    std::vector<uint8_t> myMirror;
};

// The primitives using each point, in two flat arrays: the users of point
// p are prims[start[p]] up to prims[start[p + 1]] (a primitive with two
// vertices on p is listed twice).
class GU_PointPrimMap {
public:
    // Brings the map up to date with d, rebuilding it (one pass over the
    // points and two over the vertices) when the topology moved since it
    // was built. 1 when the map can be used: 0 when a vertex names a point
    // that is not at its number in the point list, or the memory for the
    // map cannot be had.
    int update(const GU_Detail &d);
    const unsigned *begin(unsigned pt) const { return myPrims.data() + myStart[pt]; }
    const unsigned *end(unsigned pt) const { return myPrims.data() + myStart[pt + 1]; }
    void drop();

private:
    int build(const GU_Detail &d);

    int myState = 0; // 0 not built, 1 usable, -1 found unusable at myTopology
    uint64_t myTopology = 0;
    std::vector<unsigned> myStart;
    std::vector<unsigned> myPrims;
};

// The whole of what a point or primitive selection keeps.
struct GU_SelectionKeep {
    GU_KeptMembers group;  // the selection group
    GU_KeptMembers points; // the point closure
    GU_KeptMembers prims;  // the primitive closure
    GU_PointPrimMap users;

    void drop()
    {
        group.drop();
        points.drop();
        prims.drop();
        users.drop();
    }
};
