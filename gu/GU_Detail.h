// The utility detail: the geometry container every surface operator cooks
// into and the viewers draw. It makes every primitive as the utility class
// of its type, keeps the bookkeeping of the primitives' caches with a
// change serial and change notices, and owns the viewer's selection and
// the metaball display cache. Whole-detail operations (conversion,
// normals, polygon operations, texture projection) are members too.
#pragma once

#include "geo/GEO_Detail.h"
#include "gu/GU_ConvertParms.h"
#include "gu/cache/GU_DisplayCache.h"
#include "gu/cache/GU_LODCache.h"
#include "gu/GU_Primitive.h"
#include "gu/select/GU_Selection.h"
#include "gu/cache/GU_TessCache.h"
#include "util/UT_Budget.h"
#include "util/UT_ValArray.h"

#include <cstdint>
#include <functional>
#include <memory>

class GEO_Face;
class GEO_Hull;
class GEO_PointGrid;
class GEO_PrimPoly;
struct GU_ArmParms;
struct GU_AlignParms;
struct GU_ArmResult;
struct GU_CreepParms;
struct GU_CurveClayParms;
struct GU_ExtrudeParms;
struct GU_GridParms;
struct GU_JoinParms;
struct GU_JointParms;
struct GU_MagnetAttribs;
struct GU_MagnetParms;
struct GU_PolyReduceParms;
struct GU_SuperQuadParms;
struct GU_TorusParms;
struct GU_TraceParms;
struct GU_TwistParms;
struct GU_TextureCamera;
struct GU_WarpParms;
class GU_PolyPatchParms;
class GU_PolyConvexer;
class GU_PolySplineParms;
class GU_PrimMesh;
class GU_Primitive;
class GU_RailParms;
class GU_RevolveParms;
class GU_RuledSkinParms;
class GU_SkinNetworkParms;
class GU_SkinParms;
class GU_StitchParms;
class GU_SweepParms;
class UT_Interrupt;
class UT_PtrArray;

// Bits of the detail's cache flags.
enum {
    GU_FLAG_HAS_CACHES = 1,   // some primitive holds utility-layer caches
    GU_FLAG_CACHES_ON = 2     // notices reach the primitives; ray caches are kept
};

// The most points a divided box may hold. Division counts come from synth
// parameters, so the lattice is bounded before anything is allocated.
enum : long long { GU_BOX_MAX_POINTS = 1LL << 22 };

// Writes the (u, v, 0) texture coordinates of one box face's four vertices
// into the atlas cell at (cu, cv), one third wide and one half high; flip
// turns the cell half a turn.
void GUboxFaceUV(GEO_PrimPoly *face, int uvOffset, float cu, float cv, int flip);

class GEO_PointRefTable;
class GU_Detail;
// A cluster of clusterPoints: its points ascending by number, their count,
// the point references of the candidates, the marker offset and the
// caller's data. Returns a count.
typedef int (*GU_ClusterCallback)(GU_Detail *gdp, GEO_Point *const *members, int size,
                                  GEO_PointRefTable *refs, int markOffset, void *data);

class GU_Detail : public GEO_Detail {
public:
    GU_Detail();
    ~GU_Detail() override;

    void clear() override;
    int load(const char *fileName) override;
    int load(std::istream &is) override;
    using GEO_Detail::load; // a named file at the caller's access
    // The primitive factory: a new primitive of the utility class of the
    // type (reused from the stash when one of that type is there), not yet
    // in the list; null for types without a utility class.
    GEO_Primitive *newPrimitive(unsigned typeId) override;
protected:
    // Polygons keep their caches beside them (GU_PrimPoly): those taken
    // back that have caches hear that they are stale.
    void polygonsTakenBack(GEO_Face *const *faces, unsigned n) override;
    void primitiveKept(GEO_Primitive *prim, int kept) override;
    void contentsReplacedByLoad() override;

public:
    // The whole-detail copy; with copySelection, src's selection too.
    virtual int copy(const GU_Detail &src, int copySelection);
    using GEO_Detail::copy;

    // -- Caches and change notices ------------------------------------------
    void freeCaches();
    void markCachesDirty(int mask);
    void notifyPoint(int mask, const GEO_Point *point);
    void notifyPointGroup(int mask, const GB_PointGroup *points);
    // The metaball primitives' notices; the arguments are not used.
    void markMetaCacheDirty(int mask);
    void markMetaCacheDirty(int mask, const UT_Vector3 &delta);
    void markMetaCacheDirty(int mask, const UT_Matrix4 &xform);
    using GEO_Detail::buildMetaCache;
    // The shaded metaball surface without colour.
    void buildMetaCache(GU_CacheRequest &request);
    // Makes the metaball cache of mode (GU_TessCache: outline or filled;
    // each mode keeps its own, so that a view drawing both does not
    // rebuild one for the other) on first use and brings it up to date for
    // this detail with the point colour offset.
    void tesselate(GU_CacheRequest &request, int mode, int colourOffset);
    // The same with the mode and the colour offset the request carries.
    void tesselate(GU_DisplayCacheParms &parms);
    // The cache of the mode brought up to date last, or null.
    GU_TessCache *getMetaCache() const { return myMetaCaches[myMetaMode].get(); }
    // The cache of a mode, or null when none was made.
    GU_TessCache *getMetaCache(int mode) const { return myMetaCaches[metaSlot(mode)].get(); }

    // -- Implicit surfaces --------------------------------------------------
    // Polygonises the surface where field crosses 0 over box (inside where
    // it is above 0) into this detail; the first polygon made, or null.
    // These and buildMetaContours poll interrupt (null: do not poll).
    GEO_Primitive *polygonize(const std::function<float(const UT_Vector3 &)> &field,
                              const UT_BoundingBox &box, int nx, int ny, int nz,
                              UT_Interrupt *interrupt);
    // Polygonises source's metaballs (those of group, or all) into this
    // detail, with divisions from lod (at most 256 per axis) or given
    // (nothing unless all are at least 3). The form with lod answers false
    // when the sweep stopped before its end (interrupted, or stopped by the
    // frame's or the memory budget).
    bool polygonizeMetaballs(const GU_Detail *source, float lod, const GB_PrimitiveGroup *group,
                             UT_Interrupt *interrupt);
    void polygonizeMetaballs(const GU_Detail *source, int nx, int ny, int nz,
                             const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // The outlines of source's metaballs (those of group) on planes across
    // axis, traced with the subdivision depth given (GU_MetaContours); the
    // number of polygons made.
    int buildMetaContours(const GU_Detail *source, const GB_PrimitiveGroup *group, int planes,
                          int axis, int setting, UT_Interrupt *interrupt);

    // -- Lattice and magnet deformers ----------------------------------------
    // Free-form deformation: source's points (walked with this detail's by
    // list position) inside the parallelepiped of the rest lattice move to
    // the Bernstein sum of the deformed lattice's points; both lattices are
    // (l + 1) x (m + 1) x (n + 1) grids, first index slowest, l, m and n in
    // 1 .. 30. Every walked point first takes its source position; points
    // of group (of this detail; null: all) within -0.01 .. 1.01 of the
    // lattice's parameters are then deformed. Errors (GU 4 with "Source",
    // "Rest" or "Deform", GU 5) go to the process-wide error manager and
    // leave the points untouched. Polls interrupt (null: does not poll).
    void latticeDeform(const GU_Detail *source, const GU_Detail *rest,
                       const GU_Detail *deformed, int l, int m, int n,
                       const GB_PointGroup *group, UT_Interrupt *interrupt);
    // Copies parms.source into this detail's points and moves them by every
    // meta primitive of parms.magnet (GU_Magnet.h). 1 when it ran (even
    // with a warning), 0 when it did nothing.
    int magnet(const GU_MagnetParms &parms);
    // Applies one meta primitive with the magnet transform; 0 when
    // interrupted.
    int magnetPrimitive(const GEO_Primitive *prim, const GU_MagnetParms &parms,
                        const UT_Matrix4 &xform, const GU_MagnetAttribs &attribs,
                        UT_Interrupt *interrupt);

    // -- Axis deformers (GU_Deform.h) -----------------------------------------
    // Deforms this detail's points from parms.source's (walked together in
    // point order until either ends) by the operation (GU_DeformOperation):
    // each output point first takes its source position; points of the
    // group then move. Twist, bend and squash turn the normals ("N") too
    // when both details have them. The hidden "internalN" is dropped
    // (unless parms keep it). 0, or -1 when bend, shear or a taper is given
    // equal axes (GU error 32 added, no point moved; the points keep the
    // positions they had) or there is no source. nonFinite, when given,
    // counts the points a taper factor that is not finite left at their
    // source position.
    int twist(int operation, const GU_TwistParms &parms, int *nonFinite = nullptr);

    unsigned cacheFlags() const { return myCacheFlags; }
    void setCacheFlags(unsigned f) { myCacheFlags = f; }
    // Called by a primitive that builds a cache.
    void flagPrimitiveCaches() { myCacheFlags |= GU_FLAG_HAS_CACHES; }
    int primitiveCachesEnabled() const { return (myCacheFlags & GU_FLAG_CACHES_ON) != 0; }
    int cacheSerial() const { return myCacheSerial; }

    // Metaball, meta superquadric, NURB and Bezier surface primitives
    // alive in this detail.
    int metaballCount() const { return myMetaballCount; }
    void adjustMetaballCount(int delta) { myMetaballCount += delta; }

    // -- Point normals ------------------------------------------------------
    // Point normals summed from the primitives (those of group, or all) and
    // made unit length, into "N" (internal 0; "internalN" is removed) or
    // the hidden "internalN". The attribute's offset, or -1 when
    // interrupt (null: does not poll) stops the work (the detail's normals
    // are then as they were).
    int computeNormals(int internal, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Adds the normals of group's primitives into the existing "N" and
    // renormalises their points; computeNormals (0, group, interrupt) when
    // full is set or there is no "N". The offset of "N".
    int updateNormals(const GB_PrimitiveGroup *group, int full, UT_Interrupt *interrupt);

private:
    // computeNormals' three floats a point: the sums by point number, or
    // the normals it overwrites (put back when interrupted). Kept from
    // call to call: a fresh block of this size would cost more in page
    // faults than the work.
    std::vector<float> myNormalScratch;
    // computeNormals' rows of the polygons, for the sums of a detail whose
    // structure is the one they were taken at (topologyId): for every
    // primitive in order its vertex count, 0 for one that adds no normal,
    // then the references (GBpoolRefOf) of its vertices' points. A detail
    // whose normals are asked for again with only its positions moved
    // reads them in place of its primitives. Made while the primitives are
    // walked, in a detail with polygons alone whose points lie in the pool.
    struct NormalRows {
        enum class State { None, Ready, Unusable };
        State state = State::None;
        uint64_t topology = 0;
        std::vector<uint32_t> words;
        // The kept rows count against the memory budget while the detail
        // keeps them, as its points and primitives do.
        UT_HeldBytes held;
    };
    NormalRows myNormalRows;
    // applyTexture's projection of each point once, and which points have
    // theirs: kept from call to call so that a warm rebuild grows neither.
    std::vector<float> myTextureProjected;
    std::vector<unsigned char> myTextureKnown;

public:

    // -- Conversion ---------------------------------------------------------
    // Converts the primitives of parms.group (every primitive when null)
    // whose type has a bit of parms.fromTypes into parms.toType: convert
    // replaces the sources, convertNew keeps them.
    void convert(GU_ConvertParms &parms);
    void convertNew(GU_ConvertParms &parms);
    // -- Patches and splines over polygons (GU_PolyPatch, GU_PolySpline) ----
    // One mesh over the points of a group of faces that form a grid, its
    // size, connectivity and wraps inferred from how the faces share
    // points; polls interrupt (null: does not poll). Null without a
    // group, when no rows or columns result, or when interrupted.
    GU_PrimMesh *meshFromFaces(const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Replaces the hulls and the grid of faces of group (null: all) by
    // patch meshes; a GU_PolyPatchResult.
    int polyPatch(const GU_PolyPatchParms &parms, const GB_PrimitiveGroup *group);
    // Replaces every face of group (null: all) by a polygon sampled from a
    // spline on its points.
    void polySpline(const GU_PolySplineParms &parms, const GB_PrimitiveGroup *group);

    // One grid of four-sided polygons of parms.group into one hull; 1 when
    // a hull was made.
    int setupHull(GU_ConvertParms &parms, int keepSources);
    // The metaballs of parms.group (null: all) into polygon surfaces, the
    // metaballs leaving the group; the number of polygons made, or -1 when
    // the type masks ask for no metaball conversion.
    int convertMetaballs(GU_ConvertParms &parms, int keepSources);
    // The first polygon of group, in group order, that uses a and b and
    // neither notC nor notD; null when none or when interrupt (null: not
    // polled) stops the search.
    static GEO_PrimPoly *findPolygonWithEdge(GU_Detail *detail, const GB_PrimitiveGroup *group,
                                             const GEO_Point *a, const GEO_Point *b,
                                             const GEO_Point *notC, const GEO_Point *notD,
                                             UT_Interrupt *interrupt);

    // -- Polygon and material operations -----------------------------------
    // A null group means every primitive (or point). Each opens its own
    // operation on interrupt (null: does not poll) and stops early, keeping
    // what was done.
    // Sets the "mat" index of the primitives (points) to name's entry in the
    // attribute's string table (-1 for a null name); compact drops the
    // names nothing refers to any more.
    void applyMaterial(const char *name, const GB_PrimitiveGroup *group, int compact,
                       UT_Interrupt *interrupt);
    void applyPointMaterial(const char *name, const GB_PointGroup *group, int compact,
                            UT_Interrupt *interrupt);
    void reversePolygons(const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Splits closed polygons of four or more vertices into convex pieces of
    // at most max(maxSides, 3) sides. The source polygon keeps the last
    // piece; the other pieces are new polygons in the source's groups. The
    // splitter holds the working arrays: a cook keeps one for its node, so
    // that its warm splits allocate nothing but the pieces. A polygon whose
    // split the memory budget refuses stops the walk with the budget's
    // error (GUconvexPolygon).
    void convex(int maxSides, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt,
                GU_PolyConvexer &splitter);
    // The same with a splitter of the call's own, for one-off splits.
    void convex(int maxSides, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Reduces the closed triangles of group (all polygons when null)
    // towards the target of parms by collapsing edges, cheapest first
    // (gu/poly/GU_PolyReduce.h). The caller owns the interrupt scope.
    // Always 0.
    int polyReduce(GU_PolyReduceParms &parms, const GB_PrimitiveGroup *group);
    // One polygon, polling interrupt; splitter (null: the call's own) holds
    // the working arrays across calls. The piece count, -1 when the memory
    // budget refused the split.
    int convexPolygon(GEO_PrimPoly *poly, int maxSides, UT_Interrupt *interrupt,
                      GU_PolyConvexer *splitter = nullptr);
    // Adds the polygons that are not planar within tolerance to result;
    // their number.
    int selectNonPlanar(GB_PrimitiveGroup *result, float tolerance,
                        const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Keeps the side normal . P + distance >= 0.
    void clip(UT_Vector3 &normal, float distance, int normalize, const GB_PrimitiveGroup *group,
              UT_Interrupt *interrupt);
    // Cuts the polygons along the plane, keeping both sides; the pieces go
    // to the group of their side when given.
    void crease(UT_Vector3 &normal, float distance, int normalize, GB_PrimitiveGroup *above,
                GB_PrimitiveGroup *below, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Makes connected closed polygons wind like the lowest-numbered one of
    // their set.
    void orientPolygons(const GB_PrimitiveGroup *group);

    // -- Texture projection -------------------------------------------------
    enum {
        GU_TEXTURE_ORTHO = 0,
        GU_TEXTURE_POLAR = 1,
        GU_TEXTURE_CYLINDRICAL = 2,
        GU_TEXTURE_ROWCOL = 3,
        GU_TEXTURE_FACE = 4,
        GU_TEXTURE_MODIFY = 5,
        GU_TEXTURE_UNIFORM_SPLINE = 6,
        GU_TEXTURE_AVERAGE_SPLINE = 7,
        GU_TEXTURE_ARCLEN_SPLINE = 8,
        GU_TEXTURE_PERSPECTIVE = 9
    };
    // Writes "uv" (layer) by one of the projections above along axis (0 x,
    // 1 y, 2 z) for group's primitives (all when null). attribClass -1
    // takes the projection's natural class, 0 points, 1 vertices; fixFaces
    // also repairs the seams of faces; camera serves the perspective.
    // Polls interrupt (null: does not poll).
    void applyTexture(int projection, int axis, const GB_PrimitiveGroup *group, int attribClass,
                      int fixFaces, const GU_TextureCamera *camera, int layer,
                      UT_Interrupt *interrupt);
    // uv = uv * scale + offset per component.
    void scaleTexture(float scaleU, float offsetU, float scaleV, float offsetV, float scaleW,
                      float offsetW, const GB_PrimitiveGroup *group, int layer = 0);
    // Rotates (u, v) by angle radians.
    void rotateTexture(float angle, const GB_PrimitiveGroup *group, int layer = 0);

    // -- Generators ---------------------------------------------------------
    // They append to the detail and never empty it.
    // An axis-aligned box: the lattice when every division count is above
    // 0, else the six closed faces. The first primitive made, or null.
    GEO_Primitive *box(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax,
                       int xdivs, int ydivs, int zdivs, int enforcementBars,
                       int consolidatePoints, int textureMode, UT_Interrupt *interrupt);
    // Open polylines along every grid line of a divided box, with the four
    // space diagonals of every cell when enforcementBars is set; the first
    // x-line, or null when none was made (also when the lattice would hold
    // more than GU_BOX_MAX_POINTS points). Polls interrupt (null: does
    // not poll).
    GEO_PrimPoly *boxLattice(float xmin, float xmax, float ymin, float ymax, float zmin,
                             float zmax, int xdivs, int ydivs, int zdivs, int enforcementBars,
                             UT_Interrupt *interrupt);
    // Six closed quads, on 24 points or on 8 shared corners; textureMode 1
    // lays the faces out in a 3 x 2 atlas of vertex "uv", 2 gives every
    // face the unit square (shared corners or not). Face 0.
    GEO_PrimPoly *boxPolygons(float xmin, float xmax, float ymin, float ymax, float zmin,
                              float zmax, int consolidatePoints, int textureMode);

    // A flat grid as polygons (0), a mesh (1), a NURB (2) or a Bezier (3)
    // surface; the new primitive or null. Errors go to the "GU" family.
    GEO_Primitive *buildGrid(const GU_GridParms &parms, int primType);
    GEO_Hull *meshGrid(int rows, int cols, float xsize, float ysize, float xcenter, float ycenter,
                       float zcenter, int orientation, int connectivity, int texture,
                       UT_Interrupt *interrupt);
    // Places the hull's points on the grid and applies the texture.
    void fillGrid(GEO_Hull *hull, int rows, int cols, float xsize, float ysize, float xcenter,
                  float ycenter, float zcenter, int orientation, int texture,
                  UT_Interrupt *interrupt);

    // A torus as polygons (0x1), a mesh (0x10), a NURB (0x20) or a Bezier
    // (0x40) surface, exact or through a sampled mesh; the new primitive
    // (the first polygon) or null. Sample grids above GU_QUADRIC_MAX_POINTS
    // are refused. The exact spline forms set parms' wraps.
    GEO_Primitive *torus(int primType, GU_TorusParms &parms);
    // The torus sampled at its grid of angles: the mesh, or null when it
    // could not be made or the sampling was interrupted (the mesh stays).
    GEO_Hull *torusMesh(const GU_TorusParms &parms);
    // The NURB or Bezier torus, exact or (imperfect) fitted through a
    // sampled mesh; the surface or null. The exact forms set parms' wraps.
    GEO_Primitive *torusNURBS(GU_TorusParms &parms);
    GEO_Primitive *torusBezier(GU_TorusParms &parms);
    // Writes the exact rational control net of rows x cols points of the
    // orders into surface.
    void torusInitNet(const GU_TorusParms &parms, int rows, int cols, int uorder, int vorder,
                      GEO_Hull *surface);
    // A super-quadric mesh, or polygons, placed by parms' transform. The
    // mesh (the first polygon) or null; grids above GU_QUADRIC_MAX_POINTS
    // are refused and an interrupted build leaves nothing behind.
    GEO_Primitive *superQuad(const GU_SuperQuadParms &parms);

    // -- Clean-up ---------------------------------------------------------
    // Removes runs of consecutive vertices on one point from every face of
    // the group (all primitives when null), with checkPositions also those
    // within tol of the previous one on every axis, then deletes the group's
    // degenerate primitives. The number of vertices removed.
    int removeRepeatedVertices(const GB_PrimitiveGroup *grp, int checkPositions, float tol);
    // Deletes the group's polygons (with closedOnly only the closed ones)
    // that are degenerate, have no vertex 1e-5 or more away from the first
    // on some axis, or whose directions from the first vertex are all
    // parallel; points left unused go with them. The count.
    int deleteDegeneratePolygons(const GB_PrimitiveGroup *grp, int closedOnly);
    // -- Consolidation (GU_Consolidate.cpp) ---------------------------------
    // Points are close when they lie within distance of one another on
    // every axis. A null group means every point. These poll interrupt
    // (null: do not poll) and stop early, keeping what was done.
    // Calls callback once per cluster of the group's points (members
    // ascending by number) and adds up what it returns. A cluster is a
    // point and the close points after it in the order along the axis of
    // largest extent not taken yet; with transitive, every point joined to
    // it through a chain of close points.
    int clusterPoints(GU_ClusterCallback callback, float distance, const GB_PointGroup *grp,
                      int transitive, int markOffset, void *data, UT_Interrupt *interrupt);
    // Fuses every cluster onto its lowest-numbered point, whose float and
    // vector values become the cluster's average (its position stays);
    // with markUnique the survivors get "_unique_" 1. Then deletes the
    // degenerate primitives and the fused points; points no primitive
    // used before stay. The number of points in clusters of two or more.
    int consolidatePoints(float distance, const GB_PointGroup *grp, int transitive,
                          int markUnique, UT_Interrupt *interrupt);
    // Gives every point of a cluster the mean of the cluster's point
    // normals; the number of points in clusters of two or more.
    int consolidatePointNormals(float distance, const GB_PointGroup *grp, int transitive,
                                UT_Interrupt *interrupt);
    // The fusing without transitive search, onto the first point of each
    // cluster along the sort axis; the number of points visited.
    int fastConsolidatePoints(float distance, const GB_PointGroup *grp, int markUnique,
                              UT_Interrupt *interrupt);
    // Sums the normals of each cluster into its first point's normal,
    // normalises it and copies it to the others; the number of points
    // folded into another's cluster. 0 without point normals.
    int consolidateNormals(float distance, const GB_PointGroup *grp, UT_Interrupt *interrupt);
    // uniquePoints for the points of one primitive.
    void uniquePrimitivePoints(GEO_Primitive *prim);
    // Deletes the vertices of the group's polygons that lie on the segment
    // between their neighbours within tolerance; the count.
    int removeInlinePoints(float tolerance, const GB_PrimitiveGroup *grp);
    // -- Vertex order (GU_Sort.cpp) -----------------------------------------
    // Cycles the vertices of every face of the group (all when null) by
    // uOffset, and the columns of every hull by uOffset and its rows by
    // vOffset, toward higher indices.
    void shiftVertices(int uOffset, int vOffset, const GB_PrimitiveGroup *grp);
    // Reverses every primitive of the group (all when null) and negates the
    // point normals "N" of the points they use (of every point without a
    // group).
    void reversePrimitives(const GB_PrimitiveGroup *grp);

    // Joins every closed polygon of the group (all when null) that lies
    // inside another coplanar one (planes within distance, normals within
    // angle degrees) to it: the outline's vertex list runs along a bridge to
    // the hole's closest vertex, around the hole and back. Holes inside
    // holes are outlines again. The joined holes and the unused points of
    // the detail are deleted; with snap the outlines are flattened onto
    // their planes. 0. With unHole and fitTracedPolygons, polls interrupt
    // (null: does not poll).
    int buildBridges(float distance, float angle, int snap, const GB_PrimitiveGroup *grp,
                     UT_Interrupt *interrupt);
    // Splits every closed Bezier curve of grp (all when null) that runs
    // along a bridge there and back into its outline and holes, as closed
    // curves of the same order; the bridged curves are deleted.
    void unHole(const GB_PrimitiveGroup *grp, UT_Interrupt *interrupt);
    // -- Image tracing (GU_Trace) --------------------------------------------
    // Appends the outlines of the raster's bright regions as polygons (see
    // GU_Trace.h); the scale, 1 / the larger image side.
    float traceImage(GU_TraceParms *parms);
    // Appends curves fitted within tolerance (squared distance) to the
    // polygons of src's group (all when null): Bezier curves where the fit
    // made cubic segments, else polygons; src is not changed.
    void fitTracedPolygons(const GU_Detail &src, float tolerance,
                         const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Point texture coordinates that map traced geometry of an image of
    // width x height traced at scale back onto the image.
    void addTraceTexture(float width, float height, float scale);
    // Extrudes the faces the record selects (see GU_Extrude.h); 0.
    int polyExtrude(GU_ExtrudeParms &parms);
    // Gives every vertex that shares a point of grp (all points when null)
    // with an earlier vertex a copy of that point (position and values);
    // with onlyMarked only points whose "_unique_" is set, and the
    // attribute is removed afterwards. Polls interrupt (null: does not poll).
    void uniquePoints(const GB_PointGroup *grp, int onlyMarked, UT_Interrupt *interrupt);
    // Fractal subdivision (GU_Fractal.cpp): the group's closed polygons
    // (all primitives when null) are triangulated and split divisions
    // times, open polygons get a midpoint on every segment, hulls are
    // subdivided; new points move along the direction (or the point
    // normals) by seeded random amounts scaled by scale * 0.5^smooth per
    // pass. Too fine a run reports GU error 50 and displaces nothing.
    // Polls interrupt (null: does not poll).
    void fractalize(int seed, float smooth, float scale, int divisions, int fixedBoundary,
                    int useNormals, float dirx, float diry, float dirz,
                    const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Replaces the closed polygons of parms.group (all when null) by
    // triangle strips (GU_TriStrip.h); 0.
    int triStrip(struct GU_TriStripParms &parms);
    // One hull of fractalize; 0 when interrupted, else 1.
    int fractalizeHull(class UT_Interrupt *intr, GEO_Hull *hull, int seed, float smooth,
                       float scale, int divisions, int fixedBoundary, int useNormals,
                       float dirx, float diry, float dirz);

    // -- Lofting (GU_Loft.cpp) ----------------------------------------------
    // Triangles between the rows of group1's and group2's points, in group
    // order (a line for two single points). 0.
    int loftPoints(const struct GU_LoftParms &parms, const GB_PointGroup *group1,
                   const GB_PointGroup *group2);
    // Triangles between the rows of every two consecutive faces (polygons
    // and curves) of group (all faces when null). 0.
    int loftFaces(const struct GU_LoftParms &parms, const GB_PrimitiveGroup *group);

    // -- Curve fitting front ends (GU_CurveFrontEnds.cpp) --------------------
    // Each makes a NURB curve (type 0x2) or a Bezier curve (0x4, converted
    // from the NURB result) through or near the points and returns its
    // utility interface; any other type makes nothing. A failure deletes
    // what was made and answers null; the interpolations report GU 45.
    // Through the face's points, closed like the face.
    GU_Primitive *interpolateFace(GEO_Face *face, unsigned type, int order, int paramType,
                                  int retry);
    // Global interpolation; when it fails and retry is set, once more with
    // uniform parameters.
    GU_Primitive *interpolatePoints(const UT_PtrArray &points, unsigned type, int order,
                                    int closed, int paramType, int retry);
    GU_Primitive *interpolatePointsAlt(const UT_PtrArray &points, unsigned type, int order,
                                       int closed, int paramType, int retry);
    // Open curves of order 4 and up with vanishing end rates (natural
    // ends); others as interpolatePoints with retry.
    GU_Primitive *interpolateCubicFace(GEO_Face *face, unsigned type, int order, int paramType);
    GU_Primitive *interpolateCubicPoints(const UT_PtrArray &points, unsigned type, int order,
                                         int closed, int paramType);
    GU_Primitive *interpolateCubicPointsAlt(const UT_PtrArray &points, unsigned type, int order,
                                            int closed, int paramType);
    // Local cubics through at least four points, made directly as the
    // wanted type.
    GU_Primitive *fitDirectFace(GEO_Face *face, unsigned type, int order, int corners);
    GU_Primitive *fitDirectPoints(const UT_PtrArray &points, unsigned type, int order,
                                  int closed, int corners);
    GU_Primitive *fitDirectPositions(const UT_ValArray<UT_Vector4> &positions, unsigned type,
                                     int order, int closed, int corners);
    // Approximation within tol (the face's positions with the first
    // repeated at the end when it is closed). interrupt (when given) is the
    // caller's, polled by the knot reductions.
    GU_Primitive *approximateFace(GEO_Face *face, unsigned type, int order, float tol,
                                  float smooth, int keepMultiplicity,
                                  UT_Interrupt *interrupt = nullptr);
    GU_Primitive *approximatePositions(const UT_ValArray<UT_Vector4> &positions, unsigned type,
                                       int order, int closed, float tol, float smooth,
                                       int keepMultiplicity, UT_Interrupt *interrupt = nullptr);

    // -- Surface fitting front ends (GU_SurfaceFrontEnds.cpp) --------------
    // Each makes a NURB surface (type 0x20) or a Bezier surface (0x40,
    // converted from the NURB result and given surfaceType) through or near
    // a grid of points (rows along V; a GEO_PointGrid of
    // geo/GEO_GridParams.h) and returns its utility interface; any other
    // type makes nothing. A failure deletes what was made and answers null;
    // a system that could not be solved reports GU 45 (after one retry with
    // uniform parameters when methods and explicit parameters were both
    // given), an interruption reports nothing. Each polls interrupt (null:
    // does not poll).
    GU_Primitive *interpolateHull(GEO_Hull *hull, unsigned type, int orderU, int orderV,
                                  int surfaceType, int methodU, int methodV, int averageU,
                                  int averageV, const class UT_VectorF *paramsU,
                                  const class UT_VectorF *paramsV, UT_Interrupt *interrupt);
    GU_Primitive *interpolateGrid(const GEO_PointGrid &grid, unsigned type, int orderU,
                                  int orderV, int wrapU, int wrapV,
                                  int surfaceType, int methodU, int methodV, int averageU,
                                  int averageV, const class UT_VectorF *paramsU,
                                  const class UT_VectorF *paramsV, UT_Interrupt *interrupt);
    // With one more control vertex and vanishing second rates at each end
    // when neither direction wraps and both orders are 4 or more; else as
    // interpolateGrid.
    GU_Primitive *interpolateCubicHull(GEO_Hull *hull, unsigned type, int orderU, int orderV,
                                       int surfaceType, int methodU, int methodV, int averageU,
                                       int averageV, const class UT_VectorF *paramsU,
                                       const class UT_VectorF *paramsV, UT_Interrupt *interrupt);
    GU_Primitive *interpolateCubicGrid(const GEO_PointGrid &grid,
                                       unsigned type, int orderU, int orderV, int wrapU,
                                       int wrapV, int surfaceType, int methodU, int methodV,
                                       int averageU, int averageV,
                                       const class UT_VectorF *paramsU,
                                       const class UT_VectorF *paramsV, UT_Interrupt *interrupt);
    // Approximation within tolerance; a wrapped hull direction passes its
    // first line again after the last.
    GU_Primitive *approximateHull(GEO_Hull *hull, unsigned type, int orderU, int orderV,
                                  int surfaceType, float tolerance, float smoothing, int raiseU,
                                  int raiseV, UT_Interrupt *interrupt);
    GU_Primitive *approximateGrid(const GEO_PointGrid &grid,
                                  unsigned type, int orderU, int orderV, int wrapU, int wrapV,
                                  int surfaceType, float tolerance, float smoothing, int raiseU,
                                  int raiseV, UT_Interrupt *interrupt);
    // -- Wire primitives (GU_DetailOps.cpp) --------------------------------
    // A sphere primitive on pt whose axes are the radius long. Null when it
    // cannot be made.
    static GEO_Primitive *addJointSphere(GU_Detail *gdp, float radius, GEO_Point *pt);
    // A tube primitive of the radius from start's position to end, made by
    // the tube builder (its unit tube placed between the two, faceted caps
    // on both ends with endCaps) on a new centre point; with
    // copyAttributes the centre point takes start's attribute values.
    static GEO_Primitive *addEdgeTube(GU_Detail *gdp, float radius, int endCaps,
                                      GEO_Point *start, const UT_Vector4 &end,
                                      int copyAttributes);

    // -- End caps of hulls and faces (GU_Cap.cpp) --------------------------
    // Caps the sides of a mesh, NURB or Bezier hull that parms asks for, in
    // the order first U, last U, first V, last V: 1 when every cap was made,
    // 0 at the first failure (later sides are not capped; what was made
    // stays). Errors go to the "GU" family (40 no flat cap, 42 no rounded
    // or tangential cap). Both cap builders poll interrupt (null: do not
    // poll).
    int buildEndCaps(GEO_Primitive *hull, const struct GU_CapParms &parms,
                     UT_Interrupt *interrupt);
    // Caps the start and then the end of a polygon, NURB or Bezier curve: a
    // flat copy of the face on new points, or a rounded hull over it. 1, or
    // 0 at the first side that made nothing (unless interrupted).
    int buildFaceCaps(GEO_Primitive *face, const struct GU_CapParms &parms,
                      UT_Interrupt *interrupt);

    // -- Shape blends (GU_Blend.cpp) ---------------------------------------
    // The blend operator's most inputs; from this many targets on,
    // blendDetails keeps its per-target lookups on the heap.
    static constexpr int theMaxBlendTargets = 16;
    // Moves this detail's points (and transform primitives) the fraction t
    // of the way toward other's, element by element by number; a shorter
    // other repeats its last point. Colours, normals and the first "uv"
    // layer take part when asked and both details have them; primitive
    // colour with doColour too. Nothing happens when either detail has no
    // points.
    void blendWith(const GU_Detail *other, float t, int doPosition,
                   int doColour, int doNormal, int doUV, UT_Interrupt *interrupt);
    // Makes the points of group (null: all) the sum of the targets' points
    // of the same number (a target's last point when it has fewer) times
    // their weights, which are used as given; null targets and zero
    // weights add nothing. When every contributing point has the same w,
    // the result keeps that w instead of the sum. Points outside the group
    // (membership read by number on the group's own list) take the first
    // target's point, whatever its weight: its full position and its
    // attributes, white, or zero normals and coordinates, where it lacks
    // them. Both poll interrupt (null: do not poll).
    // Colours, normals and "uv" take part when asked
    // and this detail has them (each target adds only where it has them);
    // transform primitives take the weighted sum of the targets' matrices
    // and metaball weights.
    void blendDetails(const GU_Detail *const *targets, const float *weights,
                      int count, int doPosition, int doColour, int doNormal,
                      int doUV, const GB_PointGroup *group, UT_Interrupt *interrupt);

    // -- Statistics -------------------------------------------------------
    // The plain-text summary of the detail (counts, groups, box,
    // attributes and the memory estimate); -1 when the stream is left
    // failed, else 0.
    int printInfo(std::ostream &os) const;
    // The estimate of the bytes the detail uses.
    int getMemoryUsage() const;

    // -- Viewer state -----------------------------------------------------
    GU_Selection *selection() const { return mySelection.get(); }
    void setSelection(std::unique_ptr<GU_Selection> s) { mySelection = std::move(s); }
    // Hands the selection over to the caller; the detail keeps none.
    std::unique_ptr<GU_Selection> releaseSelection() { return std::move(mySelection); }
    GB_Group *selectionGroup() const { return mySelectionGroup; }
    void setSelectionGroup(GB_Group *g) { mySelectionGroup = g; }
    // The group of primitives the viewer does not draw (null: all are
    // drawn); the group belongs to this detail's primitive groups.
    GB_PrimitiveGroup *notDisplayedGroup() const { return myNotDisplayedGroup; }
    void setNotDisplayedGroup(GB_PrimitiveGroup *g) { myNotDisplayedGroup = g; }
    // The level-of-detail meshes (null when the detail has none).
    GU_LODCache *lodCache() const { return myLodCache.get(); }
    void setLodCache(std::unique_ptr<GU_LODCache> c) { myLodCache = std::move(c); }
    // Hands the cache over to the caller; the detail keeps none.
    std::unique_ptr<GU_LODCache> releaseLodCache() { return std::move(myLodCache); }
    void *viewerData() const { return myViewerData; }
    void setViewerData(void *d) { myViewerData = d; }
    unsigned char displayFlag() const { return myDisplayFlag; }
    void setDisplayFlag(unsigned char f) { myDisplayFlag = f; }

    // Raised by the node that owns the detail before each of its cooks (and
    // by operators that change the detail in place), so that readers can
    // tell a recooked detail from the one they saw; -1 before the first.
    // Clearing or copying the detail leaves it alone.
    int cookCount() const { return myCookCount; }
    void bumpCookCount() { myCookCount++; }

    // What the last copier run into this detail left (GU_Copier): its
    // elements then held copies copies of a source of points points and
    // primitives primitives, laid out one after the other, at the topology
    // identifier given. 0 copies: nothing known. evenPoints: every copy
    // after the first whose first, second and last points lie a fixed step
    // apart has all its points that step apart, so that a run keeping the
    // copies places the points of such a copy without reading the rest of
    // the point list.
    struct CopyRecord {
        uint64_t topology = 0;
        int64_t copies = 0;
        unsigned points = 0;
        unsigned primitives = 0;
        bool evenPoints = false;
    };
    CopyRecord &copyRecord() { return myCopyRecord; }
    const CopyRecord &copyRecord() const { return myCopyRecord; }

    // Which values the owner's cook changed, for readers that keep a copy
    // of the detail and copy again only what changed. An owner that knows
    // states it at the end of a cook after which nothing else writes into
    // the detail: changed holds the classes (GU_WROTE_*) whose values
    // (with the points' positions) that cook may have written; the others
    // hold what they held after the cook before. The record speaks for
    // the cook numbered cook and the structure at topology: a cook or a
    // change of the structure after it leaves it unsaid.
    enum {
        GU_WROTE_POINTS = 0x1,
        GU_WROTE_VERTICES = 0x2,
        GU_WROTE_PRIMITIVES = 0x4,
        GU_WROTE_DETAIL = 0x8,
        GU_WROTE_ALL = 0xf
    };
    struct WriteRecord {
        int cook = -1;
        uint64_t topology = 0;
        unsigned changed = GU_WROTE_ALL;
    };
    // States that the cook under way (cookCount()) wrote only the values
    // of the classes in changed.
    void noteWritten(unsigned changed)
    {
        myWriteRecord.cook = myCookCount;
        myWriteRecord.topology = topologyId();
        myWriteRecord.changed = changed;
    }
    // True when the values of the classes in classes are those they were
    // at the end of cook since: the one cook after it stated that it left
    // them, and nothing was cooked or restructured after that.
    bool keptSince(int since, unsigned classes) const
    {
        return myCookCount == since + 1 && myWriteRecord.cook == myCookCount &&
               myWriteRecord.topology == topologyId() && !(myWriteRecord.changed & classes);
    }

    // -- Compatibility, ray pick, group preservation and rigid-body parameters --
    // (GU_DetailCompat.cpp, GU_RigidBody.cpp)
    // The common kind of group's faces (every primitive when null): type
    // 0x2 when a NURB curve is there, else 0x4 when a Bezier curve is,
    // else 0x1; the highest order (at least 2); open when any is open;
    // endInterp when the faces do not already share one basis. -1 when a
    // member is no polygon or curve (the outputs are then not written).
    int analyzeFaces(const GB_PrimitiveGroup *group, int *type, int *order, int *open,
                     int *endInterp) const;
    // New faces of one type, order and openness made from group's faces
    // into result (the sources stay). *type, when given, asks for a more
    // general type (polygon -> curve, Bezier -> NURB) and receives the
    // type used. With sameVertexCount NURB results share one knot vector
    // and the others are refined to the largest vertex count. 0, or -1
    // with every face made so far deleted again. These poll interrupt (null:
    // do not poll).
    int makeFacesCompatible(const GB_PrimitiveGroup *group, GB_PrimitiveGroup *result,
                            int forceOpen, int forceEndInterp, int resetWeights, int *type,
                            int sameVertexCount, UT_Interrupt *interrupt);
    // group1 made compatible in the kind of group2's faces, then group2 in
    // the kind of group1's first result. An empty first result is 0 and
    // leaves group2 alone.
    int makeFaceGroupsCompatible(const GB_PrimitiveGroup *group1,
                                 const GB_PrimitiveGroup *group2, GB_PrimitiveGroup *result1,
                                 GB_PrimitiveGroup *result2, int forceOpen, int forceEndInterp,
                                 int resetWeights, int *type, int sameVertexCount,
                                 UT_Interrupt *interrupt);
    // The same for hulls: type 0x20, 0x40 or 0x10, orders and flags per
    // direction; -1 for a member that is no hull.
    int analyzeSurfaces(const GB_PrimitiveGroup *group, int *type, int *orderU, int *orderV,
                        int *openU, int *openV, int *endInterpU, int *endInterpV) const;
    // sameColumns / sameRows give NURB results common knot vectors and
    // refine the others to the largest column / row count.
    int makeSurfacesCompatible(const GB_PrimitiveGroup *group, GB_PrimitiveGroup *result,
                               int forceOpenU, int forceOpenV, int forceEndInterpU,
                               int forceEndInterpV, int sameColumns, int sameRows, int *type,
                               UT_Interrupt *interrupt);
    // Asks every primitive in list order. With distance given the nearest
    // hit within maxDistance wins: its distance, position and normal are
    // written. With a null distance the FIRST primitive in list order that
    // reports a hit is answered at once, not the nearest, and nothing is
    // written. tolerance, accurate, u, v and extra go to the primitives
    // unchanged. The primitive hit, or null. The pick runs as the
    // operation "Intersect Ray" of interrupt (null: none), never polled.
    GEO_Primitive *intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction,
                                float maxDistance, float tolerance, float *distance,
                                UT_Vector3 *position, UT_Vector3 *normal, int accurate = 0,
                                float *u = nullptr, float *v = nullptr, int extra = 0,
                                UT_Interrupt *interrupt = nullptr);
    // Adds target to every primitive group that holds source (both looked
    // up by their index in this detail's list). With primitive groups the
    // copy runs as the operation "Preserving Primitive Groups" of
    // interrupt (null: none), polled every 256 groups: a stop leaves the
    // groups not reached yet without target.
    void copyPrimitiveGroups(const GEO_Primitive &source, const GEO_Primitive &target,
                             UT_Interrupt *interrupt = nullptr);
    // Called by converters after copyPrimitiveGroups; does nothing here.
    void copyGroupsHook(const GEO_Primitive &, const GEO_Primitive &) {}

    // The rigid-body side of getRBDParameters: a body that builds its
    // collision data from a detail (the rigid-body library implements it),
    // polling interrupt (null: not polling).
    class RBDCollision {
    public:
        virtual ~RBDCollision() {}
        virtual int setupCollision(GU_Detail *gdp, int argument, UT_Interrupt *interrupt) = 0;
    };
    // Answers of getRBDParameters.
    enum RBDResult { RBD_OK = 0, RBD_SINGULAR = 1, RBD_FAILED = -1 };
    // The most samples getRBDParameters takes, and the draws one sample
    // may use before the sampling gives up. Sample counts come from
    // operator parameters, so they are checked before anything is
    // reserved.
    enum : int { RBD_MAX_SAMPLES = 1 << 20, RBD_MAX_DRAWS = 4096 };
    // Fills out[count - 1] down to out[0] with points drawn uniformly in
    // the bounding box and kept when the ray tree finds them inside the
    // geometry; the generator is re-seeded at every call, so equal counts
    // give equal points. A sample still outside after RBD_MAX_DRAWS draws
    // ends the sampling (open or flat geometry), as does interrupt (null:
    // not polled; a stop after 256 misses writes the candidate it was
    // testing to the next entry, without counting it). The number
    // produced, n: out[count - n .. count - 1] hold them; getRBDParameters
    // polls interrupt the same way.
    int samplePointsInside(UT_Vector3 *out, int count, UT_Interrupt *interrupt);
    // The inertia tensor per unit mass about the origin (nine floats,
    // row-major) and its inverse, from the points (samples -1) or from
    // that many samples inside; body, when given, first builds its
    // collision data from this detail. RBD_OK; RBD_SINGULAR, the inverse
    // then zero; RBD_FAILED (no sample produced, a count outside -1 ..
    // RBD_MAX_SAMPLES, or the scope could not open) with both cleared.
    int getRBDParameters(RBDCollision *body, float *inertia, UT_Matrix3 &inverseInertia,
                         int samples, int collisionArgument, UT_Interrupt *interrupt);

    // -- Primitive warp (GU_Warp.cpp) ---------------------------------------
    // GUwarpPrimitives over parms.group; without a group, over every face
    // and hull through an internal group that is gone again on return
    // (parms.group is null again). Its answer.
    int warp(GU_WarpParms &parms);

    // -- Jointed arm (GU_Arm.cpp) --------------------------------------------
    // Appends the arm's 36 cross-sections (circles, or capture tubes with
    // "tubeCapt" and "Cd"), solves the reach for the affector, poses them
    // and fills result. Returns 0.
    int arm(const GU_ArmParms &parms, GU_ArmResult &result);
    // One capture tube of the arm standing for a section of the given kind
    // (1 to 7): centred at (centreX, 0, 0) across X with the radii, its
    // extents top and bottom along X kept in "tubeCapt". Null when the
    // tube could not be built.
    GEO_Primitive *armCaptureTube(float centreX, float radiusY, float radiusZ, float top,
                                  float bottom, int kind);

    // -- Curve operations on surfaces (GU_Creep.cpp, GU_Join.cpp,
    // GU_Joint.cpp, GU_Align.cpp, GU_CurveClay.cpp) --------------------------
    // Lays the points of this detail (a copy of parms.source) onto the
    // path surface; fills the placement first when asked.
    void creep(GU_CreepParms &parms);
    // Places every point of dest from the matching point of source (extra
    // points of either are left alone) and carries the vector attributes;
    // polls interrupt (null: does not poll).
    static void creepPoints(const GU_Detail *source, GU_Detail *dest, const GEO_Primitive *path,
                            const float translate[3], const float rotate[3],
                            const float scale[3], UT_Interrupt *interrupt);
    // Chains the group's faces or hulls into one; the joined primitive,
    // the single member when there was nothing to join, or null.
    GEO_Primitive *join(GU_JoinParms &parms);
    GEO_Primitive *joinFaces(GU_JoinParms &parms, GB_PointGroup *delPoints);
    GEO_Primitive *joinHulls(GU_JoinParms &parms, GB_PointGroup *delPoints);
    // Appends the circles between parms.circle0 and parms.circle1.
    void joint(const GU_JointParms &parms);
    // Moves and turns the group's primitives so that their chosen
    // positions meet (each other, or the reference).
    void align(GU_AlignParms *parms);
    // Sculpts the spline surfaces with curves. 0, 2 after a warning, or -1
    // when the memory budget refused the curves' samples (with its error:
    // the surface and the rest are left as they are).
    int curveClay(const GU_CurveClayParms &parms);
    // -- Refinement, cutting and extraction of faces and hulls (GU_SurfaceEdit.cpp) --
    // Values are in every primitive's unit domain: U applies to faces and to
    // the columns of hulls, V to the rows of hulls. A null group means every
    // primitive. Each polls interrupt (null: does not poll) and answers 0,
    // 1 when interrupted, or -1 when its value
    // lists could not be held (a system error is added then) or a count is
    // out of range.
    //
    // Inserts every value into every selected face and hull; countU and
    // countV are the insertion counts (knot multiplicities). arcLength asks
    // for refinement by uniform arc length between the first and the last
    // value of each list, adding countU (countV) divisions there.
    int refine(const float *uValues, int nU, const float *vValues, int nV, int countU,
               int countV, int arcLength, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Removes what the shape does not need between uStart and uEnd (vStart
    // and vEnd): collinear vertices, rows and columns of polygons and meshes
    // within tolU (tolV), and knots of NURB curves and surfaces in countU
    // (countV) passes. A negative start switches that direction off.
    int unrefine(float uStart, float uEnd, float vStart, float vEnd, int countU, int countV,
                 float tolU, float tolV, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Splits every selected face and hull at every value (full knot
    // multiplicity on splines). spacing is not used.
    int subdivide(const float *uValues, int nU, const float *vValues, int nV, int spacing,
                  const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
    // Cuts faces and hulls at the values and keeps the pieces between them
    // (keepIn), the pieces before the first and after the last (keepOut), or
    // both; every primitive cut is deleted. A single value on a closed face
    // or a wrapped direction opens the primitive there instead. Two values
    // one of which is negative stand for one bound (the other end of the
    // domain). atBreakpoints takes each list of two as a range and cuts at
    // the breakpoints inside it: all of them with allUBreakpoints
    // (allVBreakpoints), else the first and the last.
    int cut(const float *uValues, int nU, const float *vValues, int nV,
            const GB_PrimitiveGroup *group, int keepIn, int keepOut, int atBreakpoints,
            int allUBreakpoints, int allVBreakpoints, UT_Interrupt *interrupt);
    // Makes points (extractType 1), isoparametric curves (0) or trim
    // profiles (2) at the values; faces always give points. pointsOut, when
    // given, receives the points made. keepOriginal 0 removes the sources
    // (unless profiles were made). atBreakpoints takes each list of two as
    // a range and works at the breakpoints inside it.
    int extract(const float *uValues, int nU, const float *vValues, int nV,
                const GB_PrimitiveGroup *group, GB_PointGroup *pointsOut, int extractType,
                int keepOriginal, int atBreakpoints, UT_Interrupt *interrupt);

    // The lists these edits fill (the values held, mapped into a
    // primitive's domain, sorted or taken at breakpoints; the primitives
    // selected, made and sorted by what is extracted from them), kept from
    // call to call so that a detail refined, cut or carved every frame
    // allocates nothing once warm. A call made while another runs on the same detail (nested
    // edits) takes lists of its own.
    struct EditLists {
        std::vector<float> us, vs, real, sorted, values;
        std::vector<GEO_Primitive *> selection, made, points, isoparms, profiles, members;
        bool busy = false;
    };
    EditLists &editLists() { return myEditLists; }

private:
    EditLists myEditLists;

public:

    // The utility interface of every primitive, in list order.
    template <typename F> void forEachInterface(F f)
    {
        for (unsigned i = 0; i < numPrimitives(); i++)
            if (GU_Primitive *g = GUprimitive(primitive(i)))
                f(*g);
    }

    // -- Skins through cross-sections (GU_Skin.cpp) ---------------------------
    // One surface through the sections of parms.uGroup (every face, or
    // every hull, when null); null on failure with a "GU" record. It polls
    // parms.interrupt, the helpers below their interrupt (null: no poll).
    GEO_Primitive *applySkin(GU_SkinParms &parms);
    // The skin of count sections of group (negative: all) with the given
    // connectivity, V order, wrap across the sections and shape flag;
    // params, when given, holds the section parameters of shape-preserving
    // NURB skins.
    GEO_Primitive *skinPrimitives(GB_PrimitiveGroup *group, int surfType, int vOrder, int wrap,
                                  int preserveShape, int count, const UT_VectorF *params,
                                  UT_Interrupt *interrupt);
    // Row i of hull refers to the points of the i-th section's first cols
    // vertices. 0 when interrupted.
    int fillSkinHull(const GB_PrimitiveGroup *group, GEO_Hull *hull, int cols,
                     UT_Interrupt *interrupt);
    // Four side walls through the boundaries of stacked hulls; the wall
    // through the u = 0 boundaries, or null.
    GEO_Primitive *skinSurfaces(GB_PrimitiveGroup *group, int surfType, int vOrder,
                                int preserveShape, UT_Interrupt *interrupt);
    // NURB skins that pass through their sections: open cubic with natural
    // ends (two extra rows), or any order by averaged knots.
    GEO_Primitive *interpolateOpenSkin(GB_PrimitiveGroup *group, const GEO_Face *first,
                                       int surfType, int vOrder, int wrap,
                                       const UT_VectorF *params, UT_Interrupt *interrupt);
    GEO_Primitive *interpolateSkin(GB_PrimitiveGroup *group, const GEO_Face *first,
                                   int surfType, int vOrder, int wrap, const UT_VectorF *params,
                                   UT_Interrupt *interrupt);
    // The skin driver: gathers the sections when parms.uGroup is null,
    // skins them (a Gordon surface with a V group), turns a mesh into
    // polygons on request and deletes the sections unless kept. 0, or -1
    // with result null.
    int formSkin(GEO_Primitive *&result, GU_SkinNetworkParms &parms);

    // -- Sweeps (GU_Sweep.cpp) ------------------------------------------------
    // Copies of parms' cross-sections placed along its paths (skinned when
    // asked), starting from its cache or from empty; 0, or 3 after a "GU"
    // error.
    int sweep(GU_SweepParms parms);

    // -- Surfaces of revolution (GU_Revolve.cpp) ------------------------------
    // Turns every face of parms.group (all primitives when null) about the
    // axis into a hull, capped as caps asks; 1, or 0 at the first profile
    // that failed (with a "GU" record; earlier hulls stay).
    int revolve(const GU_RevolveParms &parms, const struct GU_CapParms &caps);

    // -- Rails (GU_Rails.cpp) --------------------------------------------------
    // Appends copies of parms.xsect placed between pairs of parms.rails at
    // every rail point. 1, or 0 after an error ("GU"/"GEO") or an
    // interruption, with what was placed so far kept.
    int rails(GU_RailParms parms);

    // -- Ruled skins (GU_RuledSkin.cpp) ---------------------------------------
    // One hull whose rows are the matching faces of parms.group (polygons,
    // NURB or Bezier curves), on their own points; result is the hull or
    // null. 1 on success or with nothing to do, 0 after an error ("GU").
    int ruledSkin(GEO_Primitive *&result, const GU_RuledSkinParms &parms,
                  const struct GU_CapParms &caps);

    // -- Coons patches (GU_Coons.cpp) -----------------------------------------
    // The patch bounded by uA and vA and, when given, uB and vB (missing
    // ones are placed copies of the opposite boundary); null when the
    // boundaries cannot be made compatible (GU 23; also when that step is
    // interrupted) or a hull cannot be built. An interruption of the
    // filling loops stops them: the patch is returned with the values made
    // so far.
    GEO_Primitive *coonsSurface(int surfType, GEO_Face *uA, GEO_Face *vA, GEO_Face *uB,
                                GEO_Face *vB, UT_Interrupt *interrupt);
    // The boundary patch of one face: a copy of it cut into three pieces
    // (four when closed) that bound a Coons patch; the pieces are removed
    // again. The patch takes the face's primitive values; null on failure.
    // Both poll interrupt (null: do not poll).
    GEO_Primitive *coonsPatchOfFace(const GEO_Face &face, const char *groupName,
                                    UT_Interrupt *interrupt);
    // Places copy (of boundary) opposite boundary: at the end of side, and
    // fitted to the opposite side when given; copy becomes group's member.
    void buildOppositeBoundary(GEO_Face *boundary, GEO_Face *side, GEO_Face *copy,
                               GEO_Face *opposite, GB_PrimitiveGroup *group);
    // The ruled surface between vA and vB, and the bilinear surface through
    // the four corners; null when the hull cannot be built. An interruption
    // stops the filling and the hull is returned as far as it was filled.
    GEO_Hull *buildCoonsVHull(GEO_Face *vA, GEO_Face *vB, GEO_Face *uA,
                              UT_Interrupt *interrupt);
    GEO_Hull *buildCoonsUVHull(GEO_Face *uA, GEO_Face *uB, GEO_Face *vA, GEO_Face *vB,
                               int surfType, UT_Interrupt *interrupt);

    // -- Gordon surfaces (GU_Gordon.cpp) --------------------------------------
    // The surface through the u curves of uGroup and the v curves of
    // vGroup (a Coons patch for at most two of each); null on failure, the
    // tensor surface through the crossings when only the last steps fail.
    // Both poll interrupt (null: do not poll).
    GEO_Primitive *gordonSurface(int surfType, int closest, GB_PrimitiveGroup *uGroup,
                                 GB_PrimitiveGroup *vGroup, int align, UT_Interrupt *interrupt);
    // A second curve of single's family through the last points of the
    // other family's curves, added to group; null on failure.
    GEO_Face *buildEndCurve(GB_PrimitiveGroup *other, GEO_Face *single,
                            GB_PrimitiveGroup *group, UT_Interrupt *interrupt);

    // -- Stitching (GU_Stitch.cpp) ----------------------------------------------
    // Joins consecutive faces or hulls of parms.group (all primitives when
    // null), or every one of them to parms.target; 0, or -1 after a "GU"
    // error.
    int stitch(GU_StitchParms &parms);
    // The target half of stitch, on the compatible copies in parms.group.
    int stitchToSurface(GU_StitchParms parms, int hulls);

    // -- Fillets (GU_Fillet.cpp) ---------------------------------------------
    // Fillets between consecutive members of parms.group (or each member
    // and parms.target); 0 when the walk ran, -1 for nothing to do, an
    // error before the walk or an interruption.
    int fillet(const struct GU_FilletParms &parms);
    // The bridge surface through the elements of parms; 1 when a surface
    // was built, 0 otherwise (fewer than two usable elements, interrupted,
    // a failed cross-section or skin).
    int trimFillet(class GU_TrimFilletParms &parms);

private:
    void convertPrimitives(GU_ConvertParms &parms, int keepSources);
    void dropCaches();
    // What clear drops at this level: the selection and the caches.
    void clearOwn();
    void recountMetaballs();

    std::unique_ptr<GU_Selection> mySelection;
    GB_Group *mySelectionGroup;
    GB_PrimitiveGroup *myNotDisplayedGroup;
    static int metaSlot(int mode) { return mode == 0 ? 0 : 1; }
    GU_TessCache &metaCacheFor(int mode);

    std::unique_ptr<GU_TessCache> myMetaCaches[2];
    int myMetaMode = 0;
    std::unique_ptr<GU_LODCache> myLodCache;
    void *myViewerData;
    unsigned myCacheFlags;
    int myMetaballCount;
    int myCacheSerial;
    unsigned char myDisplayFlag;
    int myCookCount = -1;
    CopyRecord myCopyRecord;
    WriteRecord myWriteRecord;
};

// Sorts GEO_Point pointers ascending by their coordinate on the axis (0 x,
// 1 y, 2 z); equal coordinates by point number.
void GUsortPointsAlongAxis(UT_PtrArray &points, int axis);
