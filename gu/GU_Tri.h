// The triangle fan and strip of the utility detail: building, conversion to
// separate triangles, point normals and bounding-box picking. They keep no
// caches and are never clipped.
#pragma once

#include "geo/GEO_Tri.h"
#include "gu/GU_Primitive.h"

class GEO_Detail;
class GU_Detail;

// The body the two kinds share; GEO is the geometry class of the kind.
template <typename GEO> class GU_TriPrimitive : public GEO, public GU_Primitive {
public:
    explicit GU_TriPrimitive(GEO_Detail *owner) : GEO(owner) {}

    using GEO::notify;

    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *getPrimitive() override { return this; }
    // The triangles of convertNew; this primitive goes to the parameters'
    // delete group when they hold one, else it is deleted at once (with
    // the points only it used unless usedPoints collects them).
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints) override;
    // Never clipped.
    void clip(UT_Vector3 &, float, int, GEO_Primitive *, GB_PrimitiveGroup *) override {}
    // The bounding box alone, whatever accurate says.
    int intersectRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
                     float *dist, UT_Vector3 *pos, UT_Vector3 *nml, int accurate = 0,
                     float *u = nullptr, float *v = nullptr, int ignored = 0) override;
    // A new tree over this primitive, which the caller deletes.
    GU_RayIntersect *getRayIntersector(int *created) override;

protected:
    GU_Detail *guDetail() const;
    // Adds the Newell normal of the triangle (a, b, c), negated with flip
    // and unit length unless tiny, to the three points' floats at offset.
    static void addTriangleNormal(GEO_Point *a, GEO_Point *b, GEO_Point *c, int offset,
                                  int flip);
};

class GU_PrimTriFan : public GU_TriPrimitive<GEO_PrimTriFan> {
public:
    explicit GU_PrimTriFan(GEO_Detail *owner) : GU_TriPrimitive<GEO_PrimTriFan>(owner) {}

    // Appends a fan of npoints vertices, each on a new point with
    // appendPoints; null when it cannot be made.
    static GU_PrimTriFan *build(GU_Detail *gdp, int npoints, int appendPoints);

    // Exactly the polygon type: one closed triangle (p0, p[i-1], p[i]) per
    // fan triangle on new points copied from the fan's, the last one
    // returned. Null for fewer than three vertices or any other target.
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    void accumulateNormal(int offset) override;
};

class GU_PrimTriStrip : public GU_TriPrimitive<GEO_PrimTriStrip> {
public:
    explicit GU_PrimTriStrip(GEO_Detail *owner) : GU_TriPrimitive<GEO_PrimTriStrip>(owner) {}

    static GU_PrimTriStrip *build(GU_Detail *gdp, int npoints, int appendPoints);

    // Exactly the polygon type: one closed triangle per strip triangle on
    // the strip's own points, every other one turned so all face alike; a
    // triangle on fewer than three distinct points is skipped. The last
    // triangle made, or null.
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    void accumulateNormal(int offset) override;
};
