// The sphere of the utility detail and the sphere builder: the sphere
// primitive itself, a geodesic sphere of triangles, a latitude/longitude
// mesh, and the exact rational spline sphere's control net.
#pragma once

#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Primitive.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"

#include <vector>

class GEO_Point;
class GU_Detail;
class UT_Interrupt;

// What the sphere builder makes: the unit sphere about the origin (polar
// axis z, first row at z = +1, columns from +x towards +y) placed by the
// transform.
// The working arrays of the polygon form (the points of a face, and the
// merging of the points the faces share), grown as needed and never
// shrunk: a caller that builds sphere after sphere keeps one so that its
// warm builds allocate nothing.
struct GU_SphereScratch {
    std::vector<GEO_Point *> face;
    std::vector<GEO_Point *> points;
    std::vector<size_t> order;
    std::vector<size_t> target;
    std::vector<GEO_Point *> survivor;
    std::vector<int> slot;
    // The control net of the exact spline forms.
    std::vector<UT_Vector4> net;
};

struct GU_SphereParms {
    GU_SphereParms();

    GU_Detail *detail;
    GEO_Point *centrePoint;     // sphere primitive only: use this centre
    UT_Matrix4 transform;
    int frequency;              // polygon form, 1..20
    int consolidate;            // polygon form: merge shared points
    int rows;                   // mesh form, at least 2
    int cols;                   // mesh form, at least 2
    int uniquePolePoints;       // mesh form: every pole vertex its own point
    int orderU;                 // spline forms, at least 3
    int orderV;
    int imperfect;              // spline forms: interpolate a mesh sphere
    int surfaceType;
    int addTexture;             // texture coordinates on the new primitives
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
    // The polygon form's working arrays (null: the build's own).
    GU_SphereScratch *scratch = nullptr;
};

class GU_PrimSphere : public GEO_PrimSphere, public GU_Primitive {
public:
    explicit GU_PrimSphere(GEO_Detail *owner) : GEO_PrimSphere(owner) {}
    ~GU_PrimSphere() override {}

    using GEO_PrimSphere::notify;

    // Builds the form named by type (0x2000 sphere, 0x1 polygons, 0x10
    // mesh, 0x20 NURB, 0x40 Bezier) and returns its first primitive (the
    // polygon form's other triangles follow it to the end of the list), or
    // null. A refused or interrupted build leaves nothing behind and
    // answers null. The spline forms are the exact rational sphere (orders
    // below 3 raised to 3, domains 0..1), or with imperfect set a
    // non-rational surface through a mesh sphere, which needs the detail's
    // hull interpolation and answers null without it.
    static GEO_Primitive *build(const GU_SphereParms &parms, int type);

    // The exact rational sphere's control net for orders oU, oV (each at
    // least 3): (2 (oV-1) + 1) rows by 4 (oU-1) columns, wrapped in U,
    // positions divided by their weights (w holds the weight), row-major,
    // filled in net's own block when it holds that many. Orders above the
    // splines' GB_Basis::theMaxOrder give no net (0 rows and columns).
    // The U knots are 0, 1/4, 1/2, 3/4, 1 with interior multiplicity oU-1,
    // the V knots 0, 1/2, 1 with interior multiplicity oV-1.
    static void exactSphereNet(int orderU, int orderV, std::vector<UT_Vector4> &net, int &rows,
                               int &cols);

    // -- GU_Primitive --------------------------------------------------------
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints) override;
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    GEO_Primitive *getPrimitive() override { return this; }
    void accumulateNormal(int) override {}
    int intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                     float tolerance, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal,
                     int accurate = 0, float *u = nullptr, float *v = nullptr,
                     int = 0) override;
    GU_RayIntersect *getRayIntersector(int *created) override;

private:
    void transferAttributes(GU_ConvertParms &parms, unsigned firstPoint, unsigned firstPrim);
};
