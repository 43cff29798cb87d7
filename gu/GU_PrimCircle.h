// The circle of the utility detail and the circle builder: the circle
// primitive itself, a polygon (closed circle, open or closed arc, or a fan
// of wedge triangles), and NURB or Bezier curves, exact rational or
// interpolated through the polygon form.
#pragma once

#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Primitive.h"
#include "math/UT_Matrix4.h"

class GEO_Point;
class GU_Detail;
class UT_Interrupt;

// Arc kinds of the polygon and imperfect spline forms.
enum GU_CircleArcType {
    GU_CIRCLE_CLOSED = 0,      // a full circle from the begin angle
    GU_CIRCLE_OPEN_ARC = 1,    // the arc alone
    GU_CIRCLE_CLOSED_ARC = 2,  // the arc closed through the centre
    GU_CIRCLE_SLICED_ARC = 3   // a fan of wedge triangles about the centre
};

// What the circle builder makes: the unit circle in the local xy plane,
// angles from +x towards +y, placed by the transform.
struct GU_CircleParms {
    GU_CircleParms();

    GU_Detail *detail;
    GEO_Point *centrePoint;     // circle primitive only: use this centre
    UT_Matrix4 transform;
    int divisions;              // polygon forms: segments (nothing below 1)
    float beginAngle;           // radians
    float endAngle;
    int arcType;                // GU_CircleArcType
    int order;                  // spline forms
    int imperfect;              // spline forms: interpolate the polygon form
    int addTexture;             // texture coordinates on the new primitives
    UT_Interrupt *interrupt;    // what texturing polls (null: not polled)
};

class GU_PrimCircle : public GEO_PrimCircle, public GU_Primitive {
public:
    explicit GU_PrimCircle(GEO_Detail *owner) : GEO_PrimCircle(owner) {}
    ~GU_PrimCircle() override {}

    using GEO_PrimCircle::notify;

    // Builds the form named by type (0x1000 circle, 0x1 polygon, 0x2 NURB
    // curve, 0x4 Bezier curve) and returns it (the sliced arc's first
    // wedge, the others following it), or null. Exact spline forms are the
    // full closed circle of 4 (order - 1) control vertices. Orders outside
    // 2..11, divisions below 1 in the polygon forms and builds above
    // GU_QUADRIC_MAX_POINTS points are refused; a failed build leaves
    // nothing behind.
    static GEO_Primitive *build(const GU_CircleParms &parms, int type);

    // -- GU_Primitive --------------------------------------------------------
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints) override;
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    GEO_Primitive *getPrimitive() override { return this; }
    // Adds the circle's normal into the centre point's vector at offset.
    void accumulateNormal(int offset) override;
    // The disk bounded by the circle; u and v are not written.
    int intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                     float tolerance, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal,
                     int accurate = 0, float *u = nullptr, float *v = nullptr,
                     int = 0) override;
    GU_RayIntersect *getRayIntersector(int *created) override;
};
