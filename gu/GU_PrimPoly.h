// The polygon of the utility detail: a geometry polygon that also answers
// the utility interface (conversion to other types, its normal, clipping,
// ray queries, display and ray caches), with the builder nearly every
// surface operator appends polygons through and the polygon-editing
// operations of the cutting and fillet code.
#pragma once

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Primitive.h"

#include <memory>

class GEO_Curve;
class GU_Detail;
class GU_DisplayCache;
class GU_RayCache;
class UT_BitArray;
class UT_Interrupt;

class GU_PrimPoly : public GEO_PrimPoly, public GU_Primitive {
public:
    explicit GU_PrimPoly(GEO_Detail *owner);
    ~GU_PrimPoly() override;

    using GEO_PrimPoly::notify;

    // Appends a polygon of npoints vertices (open or closed) to the
    // detail, each vertex on a new point when appendPoints is set.
    static GEO_PrimPoly *build(GU_Detail *detail, int npoints, int open = 0,
                               int appendPoints = 1);
    void initVertices(int npoints, int open, int appendPoints);

    // -- GEO_Primitive ----------------------------------------------------
    GEO_PrimitiveInterface *getInterface() override { return this; }

    // Ray trees for polygon against polygon intersection (second cache).
    virtual GU_RayIntersect *getPolyRayIntersector(int *created);
    virtual GU_RayIntersect *getPolyRayCache();
    virtual int buildPolyRayCache();

    // -- GU_Primitive -----------------------------------------------------
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *pointGroup) override;
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    GEO_Primitive *getPrimitive() override { return this; }
    void accumulateNormal(int offset) override;
    // The same unit normal added to sums (three floats a point, at the
    // point's number) for the points numbered below count.
    void accumulateNormalInto(float *sums, unsigned count);
    void clip(UT_Vector3 &normal, float d, int normalize, GEO_Primitive *prim,
              GB_PrimitiveGroup *deleteGroup) override;
    int intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                     float tolerance, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal,
                     int accurate = 0, float *u = nullptr, float *v = nullptr,
                     int ignored = 0) override;
    int intersect(GU_Primitive &other, std::vector<UT_Vector4> &hitsThis,
                  std::vector<UT_Vector4> &hitsOther, float tolerance) override;
    GU_DisplayCache *getDisplayCache() override;
    int buildDisplayCache(GU_CacheRequest &request) override;
    GU_RayIntersect *getRayCache() override;
    int buildRayCache() override;
    GU_RayIntersect *getRayIntersector(int *created) override;
    void freeCaches() override;
    void notifyTranslate(int mask, const UT_Vector3 &delta) override;
    void notifyTransform(int mask, const UT_Matrix4 &xform, int flag) override;
    void notifyPointGroup(int mask, const GB_PointGroup *points) override;
    void notifyPoint(int mask, const GEO_Point *point) override;
    void notify(int mask) override;

    // -- Conversions --------------------------------------------------------
    // Exact conversion to a polygon (0x1), NURB curve (0x2) or Bezier curve
    // (0x4) of that order; null on failure.
    GEO_Primitive *convertToFace(int type, int order, int open, int resetWeights);
    GEO_Primitive *convertToNURBCurve(int order, int linear);
    GEO_Primitive *convertToBezierCurve(int order, int linear);
    GEO_Primitive *convertToCircle(GU_ConvertParms &parms);
    GEO_Primitive *convertToTrimmedSurface(GU_ConvertParms &parms);
    GEO_Primitive *convertToCoonsSurface(UT_Interrupt *interrupt);
    GEO_Primitive *convertToSurface(GU_ConvertParms &parms);

    // -- Geometry operations ------------------------------------------------
    int isPlanar(float tolerance) const;
    // Opens a closed polygon at parameter u (new first and last vertex).
    int openAt(float u);
    // Vertex indices for two parameters (inserting vertices where *i0 or
    // *i1 is negative) and, with create, a new polygon over the run.
    GEO_PrimPoly *extractRange(float u0, float u1, int *i0, int *i1, int create);
    // Removes the marked edges, splitting into open pieces; 0, or -2 when
    // every edge is marked.
    int deleteEdges(const UT_BitArray &edges, GEO_PrimPoly **pieces);
    // clip that keeps both sides, each piece into the group of its side.
    void clipByPlane(UT_Vector3 &normal, float d, int normalize, GB_PrimitiveGroup *above,
                     GB_PrimitiveGroup *below);

    static void projectionAxes(const UT_Vector3 &n, int *a, int *b);
    static float planeHitParameter(const UT_Vector3 &n, const UT_Vector3 &origin,
                                   const UT_Vector3 &direction, float d);
    static int intersectTriangle(const GEO_PrimPoly &poly, const UT_Vector3 &origin,
                                 const UT_Vector3 &direction, float tmax, float *t,
                                 UT_Vector3 *normal);
    static int intersectQuad(const GEO_PrimPoly &poly, const UT_Vector3 &origin,
                             const UT_Vector3 &direction, float tmax, float *t,
                             UT_Vector3 *normal);

    GU_Detail *getGUDetail() const;

private:
    // The polygon's vertices as the control vertices of a curve of the
    // type (NURB or Bezier) on new points, order capped by the vertex count
    // unless linear; order 2 raised to order when linear.
    GEO_Primitive *convertToCurve(unsigned type, int order, int linear);
    // Calls add(point, nx, ny, nz) with the polygon's unit normal for each
    // of its vertices' points (null ones too).
    template <class Add> void addUnitNormal(Add add);
    // Writes the polygon's edges into the curve's vertices, each edge a
    // straight segment of the curve's degree.
    void fillCurveVertices(GEO_Curve &curve, int edges, int open);
    void clipWorker(UT_Vector3 &normal, float d, int normalize, GEO_Primitive *prim,
                    GB_PrimitiveGroup *deleteGroup, int keepBoth, GB_PrimitiveGroup *above,
                    GB_PrimitiveGroup *below);

    // The display and ray caches, made on first use. They sit behind one
    // pointer: most polygons never have any, and a detail holds millions.
    struct Caches;
    Caches &caches();
    std::unique_ptr<Caches> myCaches;
};
