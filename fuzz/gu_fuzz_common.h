// The checks shared by the utility layer's fuzz targets.
#pragma once

#include <cstdlib>
#include <unordered_set>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"

// Aborts when a primitive of d has a vertex on a point that d does not hold.
// The points are kept in a hash set: a tree set, with the fuzzer tracing
// every comparison of its searches, took seconds a unit on details of a
// couple of hundred thousand points.
inline void
guFuzzCheckPoints(const GU_Detail &d)
{
    std::unordered_set<const GEO_Point *> points;
    points.reserve(d.numPoints());
    for (unsigned i = 0; i < d.numPoints(); i++)
        points.insert(d.point(i));
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        for (int v = 0; v < p->getVertexCount(); v++) {
            const GEO_Point *pt = p->getVertex(unsigned(v)).getPt();
            if (pt && !points.count(pt))
                std::abort();
        }
    }
}
