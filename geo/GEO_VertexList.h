// The vertex list of a primitive that owns its vertices in one array
// (faces, fans and strips), and operations on such lists.
#pragma once

#include "geo/GB_Pool.h"
#include "geo/GEO_Primitive.h"
#include "util/UT_ArrayBlock.h"
#include "util/UT_ValArray.h"

#include <cstdint>
#include <cstring>
#include <new>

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
