// The utility-layer half shared by the NURB and Bezier surfaces: the vertex
// grid builder, the per-quad normals, the display and ray caches with their
// change notices, and the conversion entry points.
//
// The concrete surface classes install this interface as their second base
// and hand it their hull; until those classes exist the operations that
// need a spline surface's own knowledge (order raising, duplicates with
// other orders, conversion to other types) answer failure.
#pragma once

#include "gu/GU_Primitive.h"
#include "gu/cache/GU_SurfaceCache.h"

#include <memory>
#include <vector>

class GB_AttribOffsetList;
class GB_AttributeData;
class GD_Primitive;
class GB_PrimitiveGroup;
class GEO_Curve;
class GEO_Face;
class GEO_Hull;
class GU_Detail;
struct GU_ProjectParms;
class GU_ProjectIntersector;
class GU_RayInfo;
class GU_ProjectNearest;
class GEO_Point;
class GU_DisplayCache;
class GU_RayCache;
class UT_Interrupt;

// The surface cache's view of a spline surface. A spline surface answers
// from its bases: the valid knot index range, breakpoints at the knot
// values, samples of the spline in the knot domain. Other hulls are seen
// bilinear between their control vertices with breakpoints at the whole
// numbers of their real domain. A spline surface with trim profiles is
// trimmed by the nesting tree of their loops.
class GU_SplineCacheSurface : public GU_CacheSurface {
public:
    explicit GU_SplineCacheSurface(const GEO_Hull *hull);
    ~GU_SplineCacheSurface() override;

    void getValidInterval(int dir, int &first, int &last) const override;
    float getBreakpoint(int dir, int index) const override;
    // A spline surface counts its breakpoints by the basis's knot steps.
    int getBreakpointIndex(int dir, int index) const override;
    int isWrapped(int dir) const override;
    int evaluate(float u, float v, UT_Vector4 &pos) const override;
    int evaluateNormal(float u, float v, UT_Vector3 &nml) const override;
    // The loop tree is built again on every call: the cache asks only when
    // it is invalidated fully.
    const GD_TrimLoop *getTrimLoops(UT_Interrupt *interrupt) const override;
    int getAttributeSize(int attribClass) const override;
    int evaluateWithAttributes(float u, float v, UT_Vector4 &pos, GB_AttributeData &values,
                               const GB_AttribOffsetList &list) const override;
    // A spline surface samples the lattice and the isoparms span by span
    // through its own breakpoint mesh and isoparm evaluations.
    void evaluateLattice(int steps, UT_Vector4 *out, GB_AttributeData *values,
                         const GB_AttribOffsetList &list) const override;
    void evaluateIsoparms(int steps, UT_Vector4 *out, GB_AttributeData *values,
                          const GB_AttribOffsetList &list) const override;
    // The rectangle of breakpoint indices whose samples vertex (r, c)
    // moves; 0, or -1 when the vertex is outside the grid.
    virtual int getVertexSpans(int r, int c, int &firstU, int &lastU, int &firstV,
                               int &lastV) const;

private:
    const GEO_Hull *myHull;
    mutable std::unique_ptr<GD_TrimLoop, void (*)(GD_TrimLoop *)> myTrim;
};

class GU_SplineSurface : public GU_Primitive {
public:
    explicit GU_SplineSurface(GEO_Hull *surface);
    ~GU_SplineSurface() override;

    GEO_Hull *surface() const { return mySurface; }

    // Sizes the hull to rows x cols, sets its wraps and connectivity and,
    // with appendPoints, gives every vertex a new point in row-major order.
    // 0, or -1 when the grid cannot be sized or the point loop was
    // interrupted (the points made are then removed again and the
    // vertices left without points, so no surface collapses onto one point).
    // The point loop polls interrupt (null: it does not poll).
    static int buildGrid(GEO_Hull *surface, int rows, int cols, int surfaceType, int wrapU,
                         int wrapV, int appendPoints, UT_Interrupt *interrupt = nullptr);

    // -- GU_Primitive --------------------------------------------------------
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints) override;
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    GEO_Primitive *getPrimitive() override;
    void accumulateNormal(int offset) override;
    int intersectRay(const UT_Vector3 &, const UT_Vector3 &, float, float, float *,
                     UT_Vector3 *, UT_Vector3 *, int = 0, float * = nullptr, float * = nullptr,
                     int = 0) override;
    // The accurate ray query on the surface's ray tree (its cached one, or
    // one made for the call): a tolerance above 0.003 is tried at 0.003
    // first. The number of hits, 0 on none or interruption.
    int rayQuery(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info);
    // Intersection curves with other (0 when other is this surface): the
    // tree of this surface against other's, every curve and the network
    // recorded with the two primitives. The tree query's result; warnings
    // of pairs that were not traced go to the network's warning bits. Step
    // is the march's step tolerance (at least 0.0001), maxIter its steps per
    // unit of parameter (at least 1).
    int intersectSurface(GU_Primitive *other, GU_CurveNetwork &curves, float tol, float step,
                         int maxIter, int refine, UT_Interrupt *interrupt = nullptr) override;
    // The number of boundary crossings with other up to limit (1 when
    // other is this surface).
    int countIntersections(GU_Primitive *other, float tol, int limit);
    // The same query on a given tree.
    static int sendAccurateRay(GU_RayIntersect *tree, const UT_Vector3 &org,
                               const UT_Vector3 &dir, GU_RayInfo &info);
    GU_DisplayCache *getDisplayCache() override;
    int buildDisplayCache(GU_CacheRequest &request) override;
    GU_RayIntersect *getRayCache() override;
    int buildRayCache() override;
    GU_RayIntersect *getRayIntersector(int *mustDelete) override;
    void freeCaches() override;
    void notifyTranslate(int mask, const UT_Vector3 &delta) override;
    void notifyTransform(int mask, const UT_Matrix4 &m, int flag) override;
    void notifyPointGroup(int mask, const GB_PointGroup *points) override;
    void notifyPoint(int mask, const GEO_Point *point) override;
    void notify(int mask) override;

    // A changed copy of another type (GEOPRIMNURBSURF or GEOPRIMBEZSURF),
    // orders, openness and end interpolation; the concrete surfaces make
    // it (each documents its rules). Null here.
    virtual GEO_Primitive *convertBasis(unsigned type, int uOrder, int vOrder, int openU,
                                        int openV, int endInterpU, int endInterpV);
    // An empty curve of the surface's kind matching its U (V) direction:
    // one vertex per column (row), the direction's order, closure and
    // basis, each vertex on a new point with appendPoints, built in detail
    // (null: the surface's own, which also copies the primitive values).
    // The concrete surfaces make it; null here.
    virtual GEO_Curve *makeUCurve(int appendPoints, GU_Detail *detail);
    virtual GEO_Curve *makeVCurve(int appendPoints, GU_Detail *detail);
    // The piece between parameters u0 and u1 (v0 and v1) and the opening
    // of a closed direction at a parameter, as the concrete surfaces do
    // them; null and nothing here.
    virtual GU_SplineSurface *cutU(float u0, float u1, int *k0, int *k1, int create);
    virtual GU_SplineSurface *cutV(float v0, float v1, int *k0, int *k1, int create);
    virtual void openAtU(float u);
    virtual void openAtV(float v);

    // Order raising carrying the detail's float vertex (else point)
    // attributes; the surface's result, -1 when it cannot raise.
    int raiseOrderU(int order);
    int raiseOrderV(int order);
    // The same for a NURB or Bezier surface given as its hull (U when
    // alongU, else V); -1 for other hulls.
    static int raiseOrder(GEO_Hull *surface, int alongU, int order);

    // The normal of one quad (edges p0-p1-p2-p3-p0), made unit length
    // unless tiny or already unit, added into the three floats at offset of
    // each of the four points.
    static void addQuadNormal(GEO_Point *p0, GEO_Point *p1, GEO_Point *p2, GEO_Point *p3,
                              int offset);
    // One edge a -> b of the quad sums. The sign is opposite to the
    // textbook form: a quad counter-clockwise seen from +z points to -z.
    static void addNewellEdge(const GEO_Point &a, const GEO_Point &b, UT_Vector3 &sum);

    int hasDisplayCache() const { return myDisplayCache != nullptr; }
    int hasRayCache() const { return myRayCache != nullptr; }
    unsigned displayCacheFlags() const;
    // The surface cache whatever its state; null before the first build.
    GU_SurfaceCache *surfaceCache() const { return myDisplayCache.get(); }
    unsigned rayCacheFlags() const;

    // -- Conversion to meshes and polygons ------------------------------------
    // A mesh (target 0x10) or polygons (target 0x1) sampled from the
    // surface, or its control hull; polygons of a trimmed surface come from
    // the trimmed tessellation. The new primitive (the first polygon) or
    // null; null too when the trims leave nothing.
    GEO_Primitive *convertToPolygons(GU_ConvertParms &parms);
    // The regular sampling of the conversion: columns along U and rows
    // along V, sample (i along U, j along V) at i * rows + j. blocks get the
    // carried float vertex (else point) attributes, vertexAttribs says
    // which; an existing "N" of that class receives the surface normal.
    // 0, or -1 when the surface cannot be evaluated or the sampling would
    // exceed the sample budget (nothing is reserved then).
    int sampleGrid(const GU_ConvertParms &lod, std::vector<UT_Vector4> &positions,
                   std::unique_ptr<GB_AttributeData[]> &blocks, GB_AttribOffsetList &list,
                   int &vertexAttribs, int &columns, int &rows);
    // The same positions without attributes, for the ray tree.
    int samplePositions(const GU_ConvertParms &lod, std::vector<UT_Vector4> &positions,
                        int &columns, int &rows);
    // The display divisions and parameter range of a surface of columns x
    // rows vertices at the level of detail (lodU, lodV).
    void getDisplayDivisions(float lodU, float lodV, float *uStart, float *uEnd, int *nU,
                             float *vStart, float *vEnd, int *nV) const;
    // The largest number of samples one conversion may evaluate: the level
    // of detail and the counts come from synth content, and sampled as
    // asked they could need gigabytes.
    static constexpr long long theMaxSamples = 1LL << 22;
    // -- End of conversion to meshes and polygons -----------------------------

    // -- Isoparm curves ---------------------------------------------------------
    // The exact curve of constant u (along V: one control point per row,
    // the V basis) or of constant v (along U: one per column, the U basis),
    // of the surface's own kind. u and v of the extract forms are in the
    // unit domain (clamped to 0 .. 1), those of the build forms in the knot
    // domain. The extract forms carry the detail's float vertex (else
    // point) attributes when no destination detail is given; into another
    // detail nothing but positions travels. The build forms make the curve
    // in dest, or with dest null in the surface's detail with its primitive
    // attributes. hint: the knot span of the parameter, -1 for none. The
    // new curve or null.
    GEO_Primitive *extractUIsoparm(float u, GU_Detail *dest);
    GEO_Primitive *extractVIsoparm(float v, GU_Detail *dest);
    GEO_Primitive *buildUIsoparm(float u, int hint, GU_Detail *dest);
    GEO_Primitive *buildVIsoparm(float v, int hint, GU_Detail *dest);
    GEO_Primitive *buildUIsoparmAttribs(float u, const GB_AttribOffsetList &list, int hint);
    GEO_Primitive *buildVIsoparmAttribs(float v, const GB_AttribOffsetList &list, int hint);
    // At least count value blocks of at least blockSize bytes in the value
    // scratch the surface's detail lends to isoparm building: the block
    // count and the common block size only grow (records added later get
    // the common size). Nothing for a negative count or a surface outside
    // a detail.
    void reserveAttribScratch(int count, int blockSize);
    // -- End of isoparm curves ------------------------------------------------

    // -- Trim profiles as 3D curves ---------------------------------------------
    // The curves on the surface along one of its trim profiles, clipped to
    // the domain (each piece ends exactly on its boundary): a two-point
    // profile of constant u or v gives the piece of that isoparm; others
    // are sampled (divisions per span when fit is set) and each piece is
    // fitted (fit set: the profile's kind, order, tolerance tol, with
    // fitOption clear keeping repeated knots) or joined by straight
    // segments (an order-2 Bezier curve). firstOnly stops after the first
    // piece. The first curve made, or null (also for a primitive that is
    // not one of this surface's profiles). Polls interrupt (null: does not
    // poll).
    GEO_Primitive *extractProfile(GD_Primitive *profile, int fit, int divisions, float tol,
                                  int fitOption, int order, int firstOnly,
                                  UT_Interrupt *interrupt);
    // The profile itself as a face in the surface's detail: u and v become
    // x and y, z is given; curves keep their bases. Null for other types.
    GEO_Primitive *profileToFace(const GD_Primitive *profile, float z);
    // -- End of trim profiles as 3D curves --------------------------------------

    // The casting of 3D faces for curve clay (GU_Primitive), beside the
    // projections of faces as trim profiles below.
    using GU_Primitive::projectFace;

    // -- Projection of faces as trim profiles -------------------------------------
    // The face becomes a trim profile of the surface. Parametrically its
    // coordinates (uFrom, vFrom) are read as u and v, with useRange its box
    // mapped into the range of the domain. Along a vector and by minimum
    // distance the face is cast onto the surface through the exact ray
    // tree of the surface (the projectFace below with that tree's queries).
    // 0, or -1 when no profile was made.
    int projectFace(GEO_Face *face, const GU_ProjectParms &parms);
    // Every face of the group (null: all) of detail (null: the surface's
    // own); parametric with a range, the faces share one box. 0 or -1.
    int projectFaceGroup(const GB_PrimitiveGroup *group, const GU_ProjectParms &parms,
                         GU_Detail *detail);
    // -- Casting a face with given surface queries -------------------------------
    // Samples the face (parms' divisions) and casts the samples onto the
    // surface: along the direction (parms' or the face's normal, made unit)
    // and against it through rays, or with side GU_PROJECT_MINIMUM_DISTANCE
    // each to its closest surface point through nearest. The (u, v)
    // polygons this makes are left in polygons. Along a vector the gap is
    // parms' gap tolerance times the domain's diagonal, by minimum distance
    // the tolerance itself. The number of polygons, or -1 when the query
    // needed is null, the face cannot be sampled, or on interrupt.
    int traceFace(const GEO_Face &face, const GU_ProjectParms &parms,
                  GU_ProjectIntersector *rays, GU_ProjectNearest *nearest,
                  GU_Detail &polygons);
    // projectFace along a vector or by minimum distance with the given
    // queries: the polygons traceFace makes are fitted (parms' order and
    // tolerance; NURB curves for a polygon face, the face's own kind for a
    // curve) and added to the surface's trim profiles. A face that misses
    // the surface adds nothing and answers 0; -1 when the tracing, a fit or
    // a copy fails or on interrupt (profiles already added stay).
    int projectFace(GEO_Face *face, const GU_ProjectParms &parms, GU_ProjectIntersector *rays,
                    GU_ProjectNearest *nearest);
    // -- End of casting a face with given surface queries ------------------------
    // -- End of projection of faces as trim profiles ------------------------------

private:
    void widenChangedRegion(unsigned r, unsigned c);

    GEO_Hull *mySurface;
    GU_SplineCacheSurface myCacheSurface;
    std::unique_ptr<GU_SurfaceCache> myDisplayCache;
    std::unique_ptr<GU_RayCache> myRayCache;
};

// The quad sum of the four positions (three floats each) added, not
// normalised, into each of the four accumulators.
void GUaddQuadNormal(const float *p0, const float *p1, const float *p2, const float *p3,
                     float *n0, float *n1, float *n2, float *n3);
