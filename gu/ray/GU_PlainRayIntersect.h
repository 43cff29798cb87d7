// Ray queries over polygons that test every polygon (or every
// side) in turn, without a tree. The polygon tools use them until a tree
// answers the same queries faster.
#pragma once

#include "math/UT_Vector3.h"

#include <vector>

class GEO_PrimPoly;
class GB_PrimitiveGroup;
class GU_Detail;

class GU_PlainRayIntersect {
public:
    // The closed polygons of the group (all polygons when null).
    GU_PlainRayIntersect(GU_Detail *gdp, const GB_PrimitiveGroup *grp);

    struct Hit {
        float t;
        GEO_PrimPoly *poly;
    };

    // 0 when a polygon lies within 1e-6 of p (hit set to it), 1 when more
    // than half of the random rays (seeded by seed) cross the surface an odd
    // number of times, else -1 (also outside the polygons' bounding box).
    int isInside(const UT_Vector3 &p, GEO_PrimPoly *&hit, int rays, int seed) const;

    // Every crossing of the segment org + t dir with tmin <= t <= tmax, in
    // increasing t.
    void allHits(const UT_Vector3 &org, const UT_Vector3 &dir, float tmin, float tmax,
                 std::vector<Hit> &hits) const;

private:
    // The parameter of the crossing of the ray with the polygon, or -1.
    static double crossing(const GEO_PrimPoly &poly, const UT_Vector3 &org, const UT_Vector3 &dir);

    std::vector<GEO_PrimPoly *> myPolys;
    UT_Vector3 myMin, myMax;
};
