// The utility-layer half shared by the NURB and Bezier curves: the display
// and ray caches with their change notices, point normals, intersection
// with other primitives, order raising that carries attribute values,
// sampling by level of detail, the Greville polygon, conversion to other
// primitive types and the tangent estimate of the local fitters.
//
// The concrete curve classes carry this interface as their second base and
// hand it their geometry part; they supply conversion between the two
// curve kinds, piece extraction, reopening at a parameter, order raising
// and the span range a control vertex moves.
#pragma once

#include "gu/GU_Primitive.h"

#include <memory>
#include <vector>

class GB_AttribOffsetList;
class GB_AttributeData;
class GEO_Curve;
class GEO_Detail;
class GEO_Face;
class GEO_PrimPoly;
class GEO_SplineSurface;
class GU_CurveCache;
class GU_RayCache;
class UT_Interrupt;
class UT_MatrixF;

// The refinement of a sampling: divisions per span are lod x 12 truncated,
// or the whole count itself when useDivisions is set.
struct GU_CurveLod {
    float lod = 1.0f;
    int divisions = 0;
    int useDivisions = 0;

    int divisionsPerSpan() const;
};

// The most samples one conversion or ray-tree sampling may make: levels of
// detail come from synth parameters, so a huge one fails instead of
// reserving gigabytes (each sample of a conversion becomes a point). The
// same bound as a spline surface's conversion.
enum : long long { GU_CURVE_MAX_SAMPLES = 1LL << 22 };

class GU_Curve : public GU_Primitive {
public:
    explicit GU_Curve(GEO_Curve *curve);
    ~GU_Curve() override;

    GEO_Curve *curve() const { return myCurve; }

    // -- GU_Primitive ----------------------------------------------------------
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints) override;
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    // The Newell normal of the vertex loop (closed whether or not the curve
    // is), unit length unless tiny, added to every vertex's point.
    void accumulateNormal(int offset) override;
    // Intersections of this curve's tree with the other primitive's; the
    // trees' count, negative when unsupported.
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

    // -- The curve kinds' own --------------------------------------------------
    // A face of type (0x2 NURB, 0x4 Bezier) and order, open or closed, for
    // making faces compatible; null for other types or a lower order.
    virtual GEO_Primitive *convertToFace(unsigned type, int order, int open, int interpEnds,
                                         int resampleRational) = 0;
    // Inserts u1 and u2 where *first / *last are negative and reports their
    // indices; with make, a new open curve over that piece. Null otherwise.
    virtual GU_Curve *extract(float u1, float u2, int *first, int *last, int make) = 0;
    // A closed curve becomes an open one starting and ending at the point
    // at u; an open curve is left alone.
    virtual void setStartParameter(float u) = 0;
    // The order raise of the geometry class, with the listed values carried
    // when list is given.
    virtual int raiseCurveOrder(int order, const GB_AttribOffsetList *list) = 0;
    // The knot (NURB) or breakpoint (Bezier) indices whose display samples
    // a control vertex moves; 0, or -1 for a bad vertex.
    virtual int getVertexSpanRange(int vertex, int &first, int &last) const = 0;

    // -- Shared operations -----------------------------------------------------
    // Raises the order carrying the float vertex attributes, else the float
    // point attributes, else none.
    int raiseOrder(int order);
    // The curve's Newell normal (the loop of its vertices).
    void computeNormal(UT_Vector3 &n) const;
    // Samples for drawing: count = (n - 1) x lod x 12 + n (at least 3), one
    // fewer for a closed curve whose last parameter steps back by one step.
    // 0, or -1 for a level of detail that is not finite or too large.
    int sampleCount(float lod, float &u0, float &u1, int &count) const;
    // The curve sampled over its valid range with the divisions of lod;
    // 0, or -1 when the evaluation fails or would be too large.
    int sampleForRayTree(const GU_CurveLod &lod, std::vector<UT_Vector4> &out) const;
    // A polygon through the curve's Greville points, one per control
    // vertex, on new points; null when it cannot be made.
    GEO_PrimPoly *buildGrevillePolygon(GU_Detail *gdp) const;
    // Sizes the face, sets its closed flag and, with appendPoints, gives
    // every vertex a new point. 0, or -1 when a point cannot be made.
    static int setupFace(GEO_Face *face, int nvertices, int closed, int appendPoints);

    // -- Conversion ------------------------------------------------------------
    GEO_Primitive *convertToPolygon(GU_ConvertParms &parms);
    // Samples the valid range into out with the chosen attribute values
    // (vertex attributes first, else point attributes, else none). 0, or
    // -1 when the evaluation fails or would be too large.
    int evaluateForConversion(const GU_CurveLod &lod, std::vector<UT_Vector4> &out,
                              std::unique_ptr<GB_AttributeData[]> &values,
                              int &valuesAreVertex, GB_AttribOffsetList &list) const;
    GEO_Primitive *convertToSurface(GU_ConvertParms &parms);
    GEO_Primitive *convertToTrimmedPlane(GU_ConvertParms &parms);
    // The planar face as a bilinear patch (NURB when toType has the NURB
    // surface bit, else Bezier) over its widened bounding rectangle in the
    // plane, trimmed by the face and facing the face's way. planar is
    // cleared (and null answered) when a vertex lies off the plane; null
    // also for a face without vertices or a failed build.
    static GEO_SplineSurface *buildTrimmedPlane(GU_Detail &gdp, const GEO_Face &face,
                                                unsigned toType, int regionFlag, int &planar);
    // The dominant axis of a plane normal (answered) and the two in-plane
    // axes a < b: z wins ties with y and x, y wins ties with x.
    static int planeAxes(const UT_Vector3 &n, int &a, int &b);
    GEO_Primitive *convertToCoonsPatch(UT_Interrupt *interrupt);

    // -- Tangents for the local fitters ----------------------------------------
    // One unit tangent per row of points (rows 0..n, columns 0..2; n >= 2)
    // by Akima's weighting of the neighbouring chords, two extra chords
    // extrapolated at each end. With six tangent columns, columns 0..2 hold
    // the leaving and 3..5 the arriving tangent, which differ at corners.
    // A zero tangent (repeated points) stays zero.
    static void computeAkimaTangents(const UT_MatrixF &points, UT_MatrixF &tangents);
    // The tangent(s) of one row from the four chords of window (rows 0..3).
    static void akimaTangent(UT_MatrixF &tangents, const UT_MatrixF &window, int row,
                             int twoSided);
    // |a x b| in double precision.
    static double crossLength(const float *a, const float *b);
    // The magnitude of the cubic segment from P[i] to P[i + 1] with the
    // unit tangents T[i] and T[i + 1] (columns 0..2): the larger root of
    // (16 - |t|^2) a^2 + 12 (d . t) a - 36 |d|^2 = 0, t = T[i] + T[i + 1].
    // A segment of zero length has magnitude 0.
    static float localCubicSpeed(const UT_MatrixF &P, const UT_MatrixF &T, int i);

    // The float attributes a curve edit carries: the vertex list when the
    // detail has float vertex attributes, else the point list when it has
    // float point attributes; null when it has neither.
    static const GB_AttribOffsetList *carriedAttributes(const GEO_Detail &gdp,
                                                        GB_AttribOffsetList &vertexList,
                                                        GB_AttribOffsetList &pointList);

    int hasDisplayCache() const { return myDisplayCache != nullptr; }
    int hasRayCache() const { return myRayCache != nullptr; }
    GU_CurveCache *curveCache() const { return myDisplayCache.get(); }

protected:
    GU_Detail *guDetail() const;
    // Refines the curve at u carrying list's values (null: the positions
    // alone).
    void refineAt(float u, const GB_AttribOffsetList *list);
    // The working curve of convertToFace to type: a copy on new points
    // (weights reset to 1 when resampleRational is set on a rational curve
    // of order 2), or for a rational curve of higher order a curve of the
    // same kind resampled through a polygon of it; raised to order. Null
    // when type is not a NURB or Bezier curve, order is below the curve's
    // or above the largest, or the curve cannot be made.
    GU_Curve *makeWorkingCurve(unsigned type, int order, int resampleRational);
    // Converts the working curve to the other curve kind (toType) at order
    // and removes the working curve and the delete group the conversion
    // made; the converted curve, or null.
    GEO_Primitive *convertWorkingCurve(GU_Curve *work, unsigned toType, int order);
    // The control points of the local cubic interpolation through the
    // rows of P (at least four), replacing this curve's vertices: per gap
    // the start point, the two inner points at a third of the segment
    // magnitude along the leaving and arriving tangents, and the end
    // point shared with the next gap (Bezier form); with cornerVertices
    // only the two ends and the corners are vertices (NURB form). src, when given, holds the data points
    // whose float values the new points blend. cumulative receives the
    // summed magnitudes up to each data point and multiplicity 2, or 3 at
    // a corner with cornerVertices. The vertex count, or -1 for fewer than
    // four points.
    int buildLocalCubic(const UT_MatrixF &P, GEO_Point *const *src, int corners,
                        int cornerVertices, std::vector<double> &cumulative,
                        std::vector<unsigned char> &multiplicity);
    // The pick of both curve kinds: with accurate 0 the bounding box alone
    // (the box face normal into nml); otherwise the nearest hit of the ray
    // tree (the cached one, or a tree made for the call), nml untouched.
    // 1 on a hit (dist, pos, u, v written where given), else 0.
    int pickRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol, float *dist,
                UT_Vector3 *pos, UT_Vector3 *nml, int accurate, float *u, float *v);
    // The position at a breakpoint: the display cache's sample when the
    // cache is current, else the curve evaluated there. 0, or -1 for an
    // index outside the breakpoints.
    int breakpointPosition(int index, UT_Vector4 &out);
    // The positions a breakpoint-range sampling of the valid range with
    // that many divisions per span may write, or -1 when it is not sane.
    static long long sampleRoom(const GEO_Curve &curve, int divisions, int &first, int &last);
    // Adds a primitive made from this curve to every primitive group that
    // holds the curve.
    void joinGroups(GEO_Primitive *made) const;

private:
    void markVertexSpans(int vertex);

    GEO_Curve *myCurve;
    std::unique_ptr<GU_CurveCache> myDisplayCache;
    std::unique_ptr<GU_RayCache> myRayCache;
};
