// The polygon of the utility detail: a geometry polygon that also answers
// the utility interface (conversion to other types, its normal, clipping,
// ray queries, display and ray caches), with the builder nearly every
// surface operator appends polygons through and the polygon-editing
// operations of the cutting and fillet code.
#pragma once

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "math/UT_VectorMatrix.h"

#include <cmath>
#include <cstring>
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
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }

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
    // The most vertices gatherUnitNormal takes.
    static constexpr int theMaxGathered = 16;
    // For a polygon of at most theMaxGathered vertices: its vertices'
    // points into pts (null ones too) and the unit normal accumulateNormal
    // adds into n (three floats); returns the vertex count. For a larger
    // polygon returns -1 and writes nothing. Always inline: the loop over
    // a detail's polygons runs it a million times.
    __attribute__((always_inline)) inline int gatherUnitNormal(GEO_Point **pts,
                                                               float *n) const;
    // The unit normal gatherUnitNormal gives for a polygon whose vertices'
    // points (null ones too) are the count of pts, at most theMaxGathered,
    // into n (three floats): for the loops that have the points already.
    __attribute__((always_inline)) static inline void unitNormalOf(GEO_Point *const *pts,
                                                                   unsigned count, float *n);
    void clip(UT_Vector3 &normal, float d, int normalize, GEO_Primitive *prim,
              GB_PrimitiveGroup *deleteGroup) override;
    int intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                     float tolerance, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal,
                     int accurate = 0, float *u = nullptr, float *v = nullptr,
                     int ignored = 0) override;
    int intersect(GU_Primitive &other, std::vector<UT_Vector4> &hitsThis,
                  std::vector<UT_Vector4> &hitsOther, float tolerance,
                  UT_Interrupt *interrupt = nullptr) override;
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

    // The float attributes that follow geometric edits of a polygon: every
    // float vertex attribute, or the float point attributes when there are
    // none.
    static void floatAttributes(const GEO_Detail &d, GB_AttribOffsetList &vtx,
                                GB_AttribOffsetList &pt);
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
    // Newell's term of the edge from a to b, the three sums side by side
    // in the lanes of one vector: each lane does the very operations of
    // its scalar sum (x: (za + zb)(yb - ya), y: (xa + xb)(zb - za),
    // z: (ya + yb)(xb - xa)).
    static UT_Float4 newellTerm(const GEO_Point *pa, const GEO_Point *pb)
    {
        UT_Float4 a, b;
        std::memcpy(&a, pa->getPos().data(), sizeof(a));
        std::memcpy(&b, pb->getPos().data(), sizeof(b));
        const UT_Float4 sum = a + b, diff = b - a;
        return __builtin_shufflevector(sum, sum, 2, 0, 1, 3) *
               __builtin_shufflevector(diff, diff, 1, 2, 0, 3);
    }
    // The sums of N points, none null, edge by edge in the order of the
    // general loop, unrolled for the triangles and quads most polygons are.
    template <unsigned N> static UT_Float4 newellSums(GEO_Point *const *pts)
    {
        UT_Float4 n = {0, 0, 0, 0};
        for (unsigned k = 0; k < N; k++)
            n += newellTerm(pts[k], pts[(k + 1) % N]);
        return n;
    }
    // Calls add(point, nx, ny, nz) with the polygon's unit normal for each
    // of its vertices' points (null ones too).
    template <class Add> void addUnitNormal(Add add);
    // Writes the polygon's edges into the curve's vertices, each edge a
    // straight segment of the curve's degree.
    void fillCurveVertices(GEO_Curve &curve, int edges, int open);
    // aboveOffset, when not negative, is the offset of the int vertex
    // attribute that each vertex's side is written into (1 above).
    void clipWorker(UT_Vector3 &normal, float d, int normalize, GEO_Primitive *prim,
                    GB_PrimitiveGroup *deleteGroup, int keepBoth, GB_PrimitiveGroup *above,
                    GB_PrimitiveGroup *below, int aboveOffset = -1);

    // The display and ray caches, made on first use. They hang on the
    // element as its extension (GB_Element.h), beside the polygon: most
    // polygons never have any, and a detail holds millions.
    struct Caches;
    Caches &caches();
    Caches *findCaches() const;
};

inline int
GU_PrimPoly::gatherUnitNormal(GEO_Point **pts, float *n) const
{
    const unsigned count = getFastVertexCount();
    if (count > unsigned(theMaxGathered))
        return -1;
    // The few points are looked up once.
    for (unsigned i = 0; i < count; i++)
        pts[i] = getFastVertex(i).getPt();
    unitNormalOf(pts, count, n);
    return int(count);
}

inline void
GU_PrimPoly::unitNormalOf(GEO_Point *const *pts, unsigned count, float *n)
{
    // The polygon's normal as the face computes it (Newell's sums over
    // every edge, the closing one included, an edge with a missing point
    // left out), made unit as the face does: the length in double, since
    // the sums of a face some 1e10 across square past the largest float.
    bool all = true;
    for (unsigned i = 0; i < count; i++)
        all = all && pts[i];
    UT_Float4 v = {0, 0, 0, 0};
    if (all && count == 4) {
        v = newellSums<4>(pts);
    } else if (all && count == 3) {
        v = newellSums<3>(pts);
    } else {
        for (unsigned k = 0; k < count; k++) {
            const GEO_Point *pa = pts[k];
            const GEO_Point *pb = pts[k + 1 < count ? k + 1 : 0];
            if (pa && pb)
                v += newellTerm(pa, pb);
        }
    }
    const double x = v[0], y = v[1], z = v[2];
    const double l = std::sqrt(x * x + y * y + z * z);
    if (l > 0 && std::isfinite(l)) {
        n[0] = float(x / l);
        n[1] = float(y / l);
        n[2] = float(z / l);
    } else {
        n[0] = n[1] = n[2] = 0;
    }
}
