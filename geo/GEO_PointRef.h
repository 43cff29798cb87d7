// Per-point primitive references: for every point of a detail, the list of
// the vertices (and their primitives) that refer to it. Built once, used
// and thrown away; it does not follow later edits of the detail except
// through its own move operations.
#pragma once

#include "geo/GEO_Primitive.h"

#include <vector>

class GB_Detail;
class GB_Group;

struct GB_PointRef {
    GB_Primitive *prim;
    GB_Vertex *vtx;
    GB_PointRef *next;
    GB_PointRef *prev;
};

class GB_PointRefArray {
public:
    explicit GB_PointRefArray(int count);
    GB_PointRefArray(const GB_Detail &gdp, const GB_Group *group);
    virtual ~GB_PointRefArray();

    GB_PointRefArray(const GB_PointRefArray &) = delete;
    GB_PointRefArray &operator=(const GB_PointRefArray &) = delete;

    int entries() const { return myCount; }
    // The first record of point n's list (null past the end).
    GB_PointRef *operator()(int n) const
    {
        return n >= 0 && n < myCount ? myHeads[size_t(n)] : nullptr;
    }

    void unlink(GB_PointRef *r);
    void remove(GB_PointRef *r);
    GB_PointRef *moveTo(GB_PointRef *r, GB_PointRefArray &other);
    int movePoint(const GEO_Point *from, GEO_Point *to, const GB_Primitive *prim);
    int moveVertex(GEO_Vertex *vertex, GEO_Point *to);

protected:
    void registerPrimitive(GB_Primitive *prim, const GB_Group *pointGroup);
    void linkFirst(GB_PointRef *r, int n);

    std::vector<GB_PointRef *> myHeads;
    int myCount;
};

class GEO_PointRefTable : public GB_PointRefArray {
public:
    GEO_PointRefTable(const GEO_Detail &gdp, const GB_Group *group);
    // Every vertex of every primitive whose type has a bit of the mask.
    GEO_PointRefTable(const GEO_Detail &gdp, unsigned typeMask);
};
