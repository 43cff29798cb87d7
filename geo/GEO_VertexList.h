// Operations on the vertex list of a primitive that owns its vertices in
// one array (faces, fans and strips).
#pragma once

#include "geo/GEO_Primitive.h"
#include "util/UT_ValArray.h"

// Clears and removes vertex i; -1 when there is no such vertex.
inline int
GEOdeleteVertex(UT_ValArray<GEO_Vertex> &vertices, unsigned i)
{
    if (i >= vertices.count())
        return -1;
    vertices[i].clearData();
    vertices.removeIndex(i);
    return 0;
}

// The index of a vertex record of the list, or -1 when the record is not
// one of its own.
inline int
GEOvertexIndex(UT_ValArray<GEO_Vertex> &vertices, const GEO_Vertex *record)
{
    if (!vertices.count() || record < vertices.data() ||
        record >= vertices.data() + vertices.count())
        return -1;
    return int(record - vertices.data());
}

// The last vertex that refers to pt, or -1.
inline int
GEOfindVertex(const UT_ValArray<GEO_Vertex> &vertices, const GB_Element *pt)
{
    for (unsigned i = vertices.count(); i-- > 0;)
        if (vertices[i].getPt() == pt)
            return int(i);
    return -1;
}
