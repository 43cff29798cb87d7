// The vertex list of a primitive that owns its vertices in one array
// (faces, fans and strips), and operations on such lists.
#pragma once

#include "geo/GB_Group.h"
#include "geo/GB_Pool.h"
#include "geo/GEO_Primitive.h"
#include "util/UT_ArrayBlock.h"
#include "util/UT_ValArray.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>

class GEO_Detail;

// The vertex records of one primitive, stored by value and contiguously in
// a block of the geometry pool (most primitives have a handful of vertices,
// and a detail has millions of them); it behaves as the value array does.
using GEO_VertexArray = UT_ValArrayBase<GEO_Vertex, GB_PoolBlock>;

// Clears and removes vertex i; -1 when there is no such vertex.
template <typename Array>
inline int
GEOdeleteVertex(Array &vertices, unsigned i)
{
    if (i >= vertices.count())
        return -1;
    vertices[i].clearData();
    vertices.removeIndex(i);
    return 0;
}

// The index of a vertex record of the list, or -1 when the record is not
// one of its own.
template <typename Array>
inline int
GEOvertexIndex(Array &vertices, const GEO_Vertex *record)
{
    if (!vertices.count() || record < vertices.data() ||
        record >= vertices.data() + vertices.count())
        return -1;
    return int(record - vertices.data());
}

// The last vertex that refers to pt, or -1.
template <typename Array>
inline int
GEOfindVertex(const Array &vertices, const GB_Element *pt)
{
    for (unsigned i = vertices.count(); i-- > 0;)
        if (vertices[i].getPt() == pt)
            return int(i);
    return -1;
}

// Points the list refers to a by b.
template <typename Array>
inline void
GEOreplacePoint(Array &vertices, const GB_Element *a, GB_Element *b)
{
    for (unsigned i = 0; i < vertices.count(); i++)
        if (vertices[i].getBasePt() == a)
            vertices[i].setBasePt(b);
}

// What deleting pt does to the primitive: 0 it does not refer to pt, 1 it
// keeps three or more vertices, 2 it keeps two, 3 one or none.
template <typename Array>
inline int
GEOpointDeletionTest(const Array &vertices, const GB_Element *pt)
{
    if (GEOfindVertex(vertices, pt) < 0)
        return 0;
    unsigned n = vertices.count();
    return n > 2 ? 1 : (n == 2 ? 2 : 3);
}

// Removes the vertices that refer to pt through remove(record), which
// returns -1 when it fails: the last one only, or with all set every one,
// last first. 0 when one was removed, -1 when none was or a removal failed.
template <typename Array, typename Remove>
inline int
GEOdeletePointRefs(Array &vertices, const GB_Element *pt, int all,
                   Remove remove)
{
    int deleted = 0;
    for (unsigned i = vertices.count(); i-- > 0;) {
        if (vertices[i].getBasePt() != pt)
            continue;
        if (remove(&vertices[i]) < 0)
            return -1;
        deleted = 1;
        if (!all)
            break;
    }
    return deleted ? 0 : -1;
}

// Removes the vertices whose points are in grp, last first, through
// remove(record). -1 when a removal failed, -2 when no vertex is left,
// else 0.
template <typename Array, typename Remove>
inline int
GEOdeletePointGroupRefs(Array &vertices, const GB_PointGroup &grp,
                        Remove remove)
{
    for (unsigned i = vertices.count(); i-- > 0;)
        if (grp.contains(vertices[i].getBasePt()) &&
            remove(&vertices[i]) < 0)
            return -1;
    return vertices.count() ? 0 : -2;
}

// Calls fn on each vertex in order until it returns other than 0; returns
// that value, or 0.
template <typename Array, typename Fn>
inline int
GEOforEachVertex(Array &vertices, Fn fn)
{
    for (unsigned i = 0; i < vertices.count(); i++)
        if (int r = fn(vertices[i]))
            return r;
    return 0;
}

// Makes the points of a copied primitive: each a new point of the detail
// with the position and the attributes of its source point. With
// preserveShared a point the source refers to several times is copied
// once and the copies share it.
class GEO_PointCopier {
public:
    GEO_PointCopier(GEO_Detail &detail, int preserveShared);

    // The copy of src, or null for null.
    GEO_Point *copyOf(const GEO_Point *src);

private:
    GEO_Detail &myDetail;
    int myShared;
    int mySize;
    std::unordered_map<const GEO_Point *, GEO_Point *> myMade;
};
