// The tube of the utility detail and the tube builder: the tube primitive
// itself, a mesh tube, polygons, and NURB or Bezier surfaces with exact
// rational cross-sections (or interpolated through a mesh tube), each with
// the end caps of its build request.
#pragma once

#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Primitive.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"

class GEO_Hull;
class GEO_Point;
class GU_Detail;
class UT_Interrupt;

// What the tube builder makes: the unit tube along y from y = -0.5 (first
// row, radius 1) to y = +0.5 (last row, radius taper), columns from +x
// towards +z, placed by the transform.
struct GU_TubeParms {
    GU_TubeParms();

    // The transform that runs the unit tube from p0 (first row) to p1 (last
    // row) with the given radius; the other fields keep their values.
    void setEndPoints(const UT_Vector4 &p0, const UT_Vector4 &p1, float radius);

    GU_Detail *detail;
    GEO_Point *centrePoint;     // tube primitive only: use this centre
    UT_Matrix4 transform;
    int rows;                   // along the axis, at least 2
    int cols;                   // around the axis, at least 2
    int orderU;                 // spline forms: around the axis
    int orderV;                 // spline forms: along the axis
    int imperfect;              // spline forms: interpolate a mesh tube
    float taper;                // radius of the last row
    int surfaceType;
    int addTexture;             // texture coordinates on the new primitives
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

class GU_PrimTube : public GEO_PrimTube, public GU_Primitive {
public:
    explicit GU_PrimTube(GEO_Detail *owner) : GEO_PrimTube(owner) {}
    ~GU_PrimTube() override {}

    using GEO_PrimTube::notify;

    // Builds the form named by type (0x4000 tube, 0x10 mesh, 0x1 polygons,
    // 0x20 NURB, 0x40 Bezier) with the caps asked for and returns it (the
    // first polygon of the polygon form), or null. Orders outside 2..11 and
    // grids above GU_QUADRIC_MAX_POINTS points are refused; a build whose
    // filling or placing is interrupted leaves nothing behind. When the
    // caps fail the result is null and what was made stays.
    static GEO_Primitive *build(const GU_TubeParms &parms, const GU_CapParms &caps, int type);

    // Places again the points of a tube that build made alone in
    // parms.detail as a mesh or polygons without caps, with the same rows
    // and columns: the positions are those a new build with parms would
    // give; nothing else changes. False (nothing changed) when the detail
    // does not hold that many points or the taper is not finite.
    static bool placeBuilt(const GU_TubeParms &parms);

    // The surface interpolated through a mesh tube for the imperfect spline
    // forms (the detail's hull interpolation); null when it fails. Polls
    // interrupt (null: does not poll).
    static GEO_Primitive *interpolateTubeHull(GU_Detail &gdp, GEO_Hull &mesh, int type,
                                              int orderU, int orderV, int surfaceType,
                                              UT_Interrupt *interrupt);

    // -- GU_Primitive --------------------------------------------------------
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints) override;
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    GEO_Primitive *getPrimitive() override { return this; }
    void accumulateNormal(int) override {}
    // The side and, when the tube is closed, the two end disks; u and v
    // are not written. 0 without a hit, else the number of accepted
    // candidates (a cap and a side).
    int intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                     float tolerance, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal,
                     int accurate = 0, float *u = nullptr, float *v = nullptr,
                     int = 0) override;
    GU_RayIntersect *getRayIntersector(int *created) override;

private:
    GEO_Primitive *convertWith(GU_ConvertParms &parms, GB_PointGroup *usedPoints);
    void transferToFaces(GU_ConvertParms &parms, unsigned firstPoint, unsigned firstFace);
    void transferToHull(GU_ConvertParms &parms, unsigned firstPoint, GEO_Primitive &hull);
};
