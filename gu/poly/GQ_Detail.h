// A temporary quad-edge view of the closed polygons of one detail. Every
// edge is a block of four quarter-edges (the edge in both directions and its
// dual in both directions); points, edges and faces each have a record. The
// polygons, points and attributes stay in the detail: the records point at
// them, and the operations edit the detail through them. The detail must not
// be edited behind the structure's back while it is in use.
//
// Other names of the operations, as later callers know them:
//   clip                      = clipByPlane
//   crease                    = cutByPlane
//   groupEdgeDepth            = groupNeighbourPoints
//   groupBoundaryPoints       = boundaryPointGroup
//   groupBoundaryPolygons     = boundaryPolygonGroup
//   groupCuspedPolygons       = createCuspGroup
//   creaseFaceFromAttributes  = creaseFromAttributes
//   buildCreaseGroup          = makeCreaseCurves
//   removeBridges             = splitBridges
#pragma once

#include "math/UT_Vector3.h"
#include "util/UT_Budget.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Point;
class GEO_Primitive;
class GEO_PrimPoly;
class GU_Detail;
class GU_RayTree;
class UT_IntArray;
class UT_Interrupt;
class UT_Vector4;
class GQ_FaceRecord;
class GQ_PointRecord;
struct GQ_FlatMesh;

// Flags of quarter-edges, point records and face records.
enum GQ_Flag : unsigned {
    GQ_EDGE_CUSP = 0x1,
    GQ_BRIDGE = 0x10000,            // edge: bridge edge; face: has bridge edges
    GQ_ON = 0x20000,                // on the other surface / crossed by a cut
    GQ_INSIDE = 0x40000,
    GQ_OUTSIDE = 0x80000,
    GQ_VISITED = 0x100000,
    GQ_MERGED = 0x200000,           // removed by a merge
    GQ_EDGE_INTERSECT = 0x400000,
    GQ_EDGE_UNIQUE = 0x800000,
    GQ_POINT_REP = 0x1000000,       // build representative; smoothing interior mark
    GQ_POINT_OWNS_LIST = 0x2000000,
    GQ_FACE_COUNTED = 0x1000000,
    GQ_CURVE_START = 0x1000000,     // point: start of the curve being traced
};
static_assert(GQ_BRIDGE == 0x10000 && GQ_VISITED == 0x100000 && GQ_POINT_REP == 0x1000000 &&
                  GQ_CURVE_START == GQ_POINT_REP && GQ_EDGE_INTERSECT == 0x400000,
              "stored flag values");

// Codes of the "GQ" message family.
enum GQ_Error {
    GQ_ERR_UNKNOWN = 0,
    GQ_ERR_DEGENERATE = 1,
    GQ_ERR_A_OPEN = 2,
    GQ_ERR_B_OPEN = 3,
    GQ_ERR_A_NOT_POLY = 4,
    GQ_ERR_B_NOT_POLY = 5,
    GQ_ERR_PRECISION = 6,
};

class GQ_QuarterEdge {
public:
    unsigned rotation() const { return myId & 3u; }
    unsigned id() const { return myId; }
    unsigned edgeIndex() const { return myId >> 2; }

    // Rotation steps stay inside the edge's block of four.
    GQ_QuarterEdge *rot() { return step(1); }
    GQ_QuarterEdge *sym() { return step(2); }
    GQ_QuarterEdge *rotInv() { return step(3); }
    const GQ_QuarterEdge *rot() const { return const_cast<GQ_QuarterEdge *>(this)->step(1); }
    const GQ_QuarterEdge *sym() const { return const_cast<GQ_QuarterEdge *>(this)->step(2); }
    const GQ_QuarterEdge *rotInv() const
    {
        return const_cast<GQ_QuarterEdge *>(this)->step(3);
    }
    GQ_QuarterEdge *primal() { return step((4 - rotation()) & 3u); }

    GQ_QuarterEdge *onext() const { return myOnext; }
    void setOnext(GQ_QuarterEdge *e) { myOnext = e; }
    GQ_QuarterEdge *lnext() { return rotInv()->onext()->rot(); }
    GQ_QuarterEdge *lprev() { return onext()->sym(); }
    GQ_QuarterEdge *oprev() { return rot()->onext()->rot(); }
    GQ_QuarterEdge *dprev() { return rotInv()->onext()->rotInv(); }
    GQ_QuarterEdge *rnext() { return rot()->onext()->rotInv(); }

    // The origin of a primal quarter-edge (rotations 0 and 2).
    GQ_PointRecord *org() const { return static_cast<GQ_PointRecord *>(myData); }
    void setOrg(GQ_PointRecord *p) { myData = p; }
    // The origin of a dual quarter-edge (rotations 1 and 3).
    GQ_FaceRecord *face() const { return static_cast<GQ_FaceRecord *>(myData); }
    void setFace(GQ_FaceRecord *f) { myData = f; }
    void *data() const { return myData; }

    GQ_FaceRecord *leftFace() const { return rotInv()->face(); }
    GQ_FaceRecord *rightFace() const { return rot()->face(); }
    void setLeftFace(GQ_FaceRecord *f) { rotInv()->setFace(f); }
    void setRightFace(GQ_FaceRecord *f) { rot()->setFace(f); }
    // The data of sym; when null that of lnext, then that of rnext.
    GQ_PointRecord *dest();

    unsigned flags() const { return myFlags; }
    void setFlags(unsigned f) { myFlags = f; }
    void addFlags(unsigned f) { myFlags |= f; }
    void clearFlags(unsigned f) { myFlags &= ~f; }
    bool isBridge() const { return (myFlags & GQ_BRIDGE) != 0; }

    // Origin equals the origin of oprev and destination the origin of lnext.
    int isLinked();
    // Unlinked, or (not a bridge) lacking a face on either side.
    int isOpen();

    // Sets the id, no data, no flags, a ring of its own (see GQ_EdgeBlock::init).
    void init(unsigned id);
    // Sets each of the four data words whose argument is not null.
    unsigned setData(GQ_PointRecord *org, GQ_PointRecord *dst, GQ_FaceRecord *left,
                     GQ_FaceRecord *right);
    static void splice(GQ_QuarterEdge *a, GQ_QuarterEdge *b);
    void attach(GQ_PointRecord *origin, GQ_QuarterEdge *prev);
    void connect(GQ_QuarterEdge *a, GQ_QuarterEdge *b);
    void detach() { splice(this, oprev()); }
    void detachBoth()
    {
        sym()->detach();
        detach();
    }
    GQ_QuarterEdge *swap();

    // Crossing parameter of the edge with the plane dot(p, n) + offset = 0:
    // 1 when the edge crosses it (0 <= t <= 1), 0 otherwise or when parallel.
    int planeParam(UT_Vector3 normal, float offset, float &t, int normalise);
    int intersectsFace(GQ_FaceRecord *face, float &t);
    int crossesSegment(GQ_PointRecord *a, GQ_PointRecord *b);
    int crossesSegment(GQ_QuarterEdge *other) { return crossesSegment(other->org(), other->dest()); }

private:
    GQ_QuarterEdge *step(unsigned j)
    {
        unsigned k = rotation();
        return this + (int((k + j) & 3u) - int(k));
    }

    void *myData;
    GQ_QuarterEdge *myOnext;
    unsigned myFlags;
    unsigned myId;
};

struct GQ_EdgeBlock {
    GQ_QuarterEdge q[4];
    // Ids index * 4 + k, no data, no flags, the rings of a lone edge.
    void init(unsigned index);
};

// The pointers first and the integers after them: no padding between.
class GQ_PointRecord {
public:
    GEO_Point *point = nullptr;
    GQ_QuarterEdge *firstEdge = nullptr;
    // Build only: the representative of a fused point (null for a
    // representative) and the representative's pending quarter-edges.
    GQ_PointRecord *rep = nullptr;
    std::unique_ptr<std::vector<GQ_QuarterEdge *>> pending;
    // Kept by single operations: the boolean's hit face, the cusp counter.
    GQ_FaceRecord *hitFace = nullptr;
    unsigned flags = 0;
    int counter = 0;
    int index = -1; // slot in the points array

    UT_Vector3 pos() const;
};

class GQ_FaceRecord {
public:
    int mark = 0;
    // The face's normal, made from the polygon on first need.
    UT_Vector3 normal{0, 0, 0};
    bool hasNormal = false;
    int index = 0;
    GEO_PrimPoly *poly = nullptr;
    GQ_PointRecord *facePoint = nullptr;
    GQ_QuarterEdge *firstEdge = nullptr;
    unsigned flags = 0;
    int slot = -1; // slot in the faces array
    GEO_PrimPoly *input = nullptr; // subdivision: the polygon the face came from

    int edgeCount() const;
    void update();
    // 1, -1 or 0: the sum over the face's points of dot(p, n) + offset
    // against +-1e-5.
    int planeSide(const UT_Vector3 &n, float offset) const;
    GEO_Point *getFacePoint() const;
    const UT_Vector3 &getNormal();
};

// Records of one kind taken from chunks side by side, as the edge blocks
// are: no allocation of their own per record, and the bytes they take
// known at a glance. A record is handed out fresh (default values); one
// given back keeps its room until the pool is cleared.
template <typename T>
class GQ_RecordPool {
public:
    T *take()
    {
        if (myUsed == mySize) {
            // Chunks grow with the records taken, up to a fixed size.
            mySize = std::min<size_t>(std::max<size_t>(myTaken, 256), size_t(1) << 16);
            myChunks.emplace_back(new T[mySize]);
            myBytes += mySize * sizeof(T);
            myUsed = 0;
        }
        myTaken++;
        return &myChunks.back()[myUsed++];
    }
    size_t bytes() const { return myBytes + myChunks.capacity() * sizeof(myChunks[0]); }
    size_t chunks() const { return myChunks.size(); }
    void clear()
    {
        myChunks.clear();
        myChunks.shrink_to_fit();
        myUsed = mySize = myTaken = myBytes = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> myChunks;
    size_t myUsed = 0, mySize = 0, myTaken = 0, myBytes = 0;
};

// Gives a record of a pool back: its contents are released (a fresh
// record takes its place); its room stays in the pool.
struct GQ_RecordRelease {
    template <typename T>
    void operator()(T *p) const
    {
        *p = T();
    }
};
using GQ_PointSlot = std::unique_ptr<GQ_PointRecord, GQ_RecordRelease>;
using GQ_FaceSlot = std::unique_ptr<GQ_FaceRecord, GQ_RecordRelease>;

// What a stitch does, filled by its caller.
struct GQ_StitchParms {
    GQ_StitchParms();
    const GB_PointGroup *cornerPoints = nullptr; // points where chains are always cut
    float tolerance = 0.1f; // largest distance between two chains that are stitched
    int snapPoints = 1;     // snap mode, else insert mode
    int consolidate = 0;    // fuse the snapped points and clean the changed polygons
    int findCorners = 1;    // cut chains where the boundary turns by more than cornerAngle
    float cornerAngle = 45; // degrees
};

// A boundary chain of the stitch: an open polygon on the boundary points in
// walking order, and for each of its vertices the polygon beside the
// boundary edge leaving it.
struct GQ_StitchChain {
    GEO_PrimPoly *poly;
    std::vector<GEO_PrimPoly *> polys;
};

// What a subdivision does, filled by its caller.
struct GQ_SubdivideParms {
    GQ_SubdivideParms();
    int iterations = 1;   // passes; below 1 nothing is done
    int pullCracks = 0;   // close cracks by pulling
    float bias = 0;       // how far pulled points stay on the subdivided curve
    int stitchCracks = 0; // close cracks by stitching
    int surroundPolys = 0; // 0 no edge division, 1 divide edges, 2 triangulate
};

class GQ_Detail {
public:
    // The operations on the records poll interrupt (null: they do not poll;
    // see gu/GU_Poll.h).
    GQ_Detail(GU_Detail *gdp, GB_PrimitiveGroup *grp, float fuseScale,
              UT_Interrupt *interrupt = nullptr);
    ~GQ_Detail();
    GQ_Detail(const GQ_Detail &) = delete;
    GQ_Detail &operator=(const GQ_Detail &) = delete;

    GU_Detail *getDetail() const { return myGdp; }
    UT_Interrupt *getInterrupt() const { return myInterrupt; }
    // True when the interrupt stopped the build: the structure is then
    // empty (no records), which every operation takes as nothing to do.
    bool isStopped() const { return myStopped; }
    // The bytes the records, their arrays and the boolean's ray tree take:
    // what the structure counts against the memory budget while it lives.
    size_t memoryBytes() const;
    GB_PrimitiveGroup *currentGroup() const { return myGroup; }

    // -- Records ------------------------------------------------------------
    int edgeSlots() const { return int(myEdges.size()); }
    int faceSlots() const { return int(myFaces.size()); }
    int pointSlots() const { return int(myPoints.size()); }
    GQ_QuarterEdge *edge(int i) const { return myEdges[size_t(i)] ? &myEdges[size_t(i)]->q[0] : nullptr; }
    GQ_FaceRecord *face(int i) const { return myFaces[size_t(i)].get(); }
    GQ_PointRecord *pointRec(int i) const { return myPoints[size_t(i)].get(); }
    int edgeCount() const;
    int faceCount() const;
    int pointCount() const;

    GQ_PointRecord *appendPoint(const GQ_PointRecord *copyFrom);
    GQ_QuarterEdge *appendEdge();
    // Room for n more edges side by side in one piece of storage; the
    // block the next appendEdge takes, the others following it.
    GQ_EdgeBlock *reserveEdgeBlocks(size_t n);
    GQ_FaceRecord *appendFace(GEO_PrimPoly *poly);
    void deletePoint(GQ_PointRecord *p);
    void deleteEdge(GQ_QuarterEdge *e);
    void deleteFace(GQ_FaceRecord *f);
    void deletePointAt(int i);
    void deleteEdgeAt(int i);
    void deleteFaceAt(int i);

    // -- Building -----------------------------------------------------------
    // Makes the records; the internal group "_bridgegrp" of the polygons
    // with bridge edges, or null.
    GB_PrimitiveGroup *build(GB_PrimitiveGroup *grp, float fuseScale);
    int linkFace(GQ_FaceRecord *face);
    // Marks every point within tol of an earlier one as its fused copy;
    // 0 when interrupted.
    int fusePoints(float tol);
    GQ_QuarterEdge *takePendingEdge(GQ_PointRecord *from, GQ_PointRecord *to);
    void releasePointLink(GQ_PointRecord *p);
    // Adds to grp every point within depth edges of a seed (seeds without
    // edges add nothing).
    void growPointGroup(const std::vector<GQ_PointRecord *> &seeds, int depth,
                        GB_PointGroup *grp);

    // -- Queries and polygon edits -------------------------------------------
    GQ_QuarterEdge *findEdge(GQ_PointRecord *from, GQ_PointRecord *to) const;
    GQ_QuarterEdge *findEdgeBetween(const GEO_Point *a, const GEO_Point *b) const;
    GQ_PointRecord *recordOf(const GEO_Point *p) const;
    int findSideIndex(GQ_FaceRecord *face, const GEO_Point *a, const GEO_Point *b) const;
    void replaceVertexPoint(GQ_FaceRecord *face, GEO_Point *oldPt, GEO_Point *newPt, int all);
    void rebuildPolygons();
    // Takes the loops behind bridge edges out of the bridged polygons
    // (a loop with no face beyond it becomes a polygon of its own); with
    // makeFaces the structure is made again over the polygons. The search
    // is charged to the budget of the cook the structure's interrupt is
    // polled for; a stop leaves the polygons not yet split as they are.
    void splitBridges(int makeFaces);
    // 1 when the face is split (or has nothing to split), 0 when the
    // interrupt stopped the search (the face is left unchanged).
    int splitFaceBridges(GQ_FaceRecord *face, int makeFaces);
    GQ_QuarterEdge *splitEdge(GQ_QuarterEdge *e, GQ_PointRecord *mid);
    void initEdgeData();
    // c lies on the segment a-b: collinear within 1e-5 and between the ends.
    static int isBetween(const GQ_PointRecord *a, const GQ_PointRecord *b,
                         const GQ_PointRecord *c);

    // -- Cusping ------------------------------------------------------------
    void cusp(float angle);
    void cuspPoint(GQ_PointRecord *p);
    void createCuspGroup(float angle, GB_PrimitiveGroup *grp);

    // -- Crease weights ---------------------------------------------------------
    const std::vector<float> &creaseWeights() const { return myCreaseWeights; }
    void setCreaseWeight(const GEO_Point *a, const GEO_Point *b, float w);
    float getCreaseWeight(const GEO_Point *a, const GEO_Point *b) const;
    void creaseFace(GEO_PrimPoly *poly, float w);
    void creaseFromAttributes(GEO_PrimPoly *poly, int vertexOffset, int primOffset);
    void storeCreaseWeights();
    void makeCreaseCurves(GB_PrimitiveGroup *grp);
    int isClosedManifold();

    // -- Boundary and edge-depth groups --------------------------------------
    void boundaryPolygonGroup(GB_PrimitiveGroup *grp);
    void boundaryPointGroup(GB_PointGroup *grp, UT_IntArray *loopEnds);
    void groupNeighbourPoints(GEO_Point *start, int depth, GB_PointGroup *grp);
    // The same from every point of from at once: grp receives each point
    // within depth edges of any of them (one walk, polled on the
    // structure's interrupt).
    void groupNeighbourPoints(const GB_PointGroup &from, int depth, GB_PointGroup *grp);

    // -- Plane cuts and bricking ---------------------------------------------
    // The plane is dot(p, n) + d = 0, positive values above.
    void clipByPlane(UT_Vector3 n, float d, int normalise);
    // 1, or 0 when interrupted.
    int cutByPlane(UT_Vector3 n, float d, int normalise, int classify, GB_PrimitiveGroup *above,
                   GB_PrimitiveGroup *below);
    void snapToPlane(const UT_Vector3 &n, float d);
    // The crossed faces, or null when interrupted.
    std::unique_ptr<std::vector<GQ_FaceRecord *>>
    splitCrossingEdges(const UT_Vector3 &n, float d, int classify, GB_PrimitiveGroup *above,
                       GB_PrimitiveGroup *below);
    // A new point at t along e, in the edge and both its polygons; null
    // when t < 1e-5 or t >= 0.99999.
    GQ_PointRecord *splitEdgeAt(GQ_QuarterEdge *e, float t);
    // Joins the face's crossing points in pairs along the cut line; bridges
    // whose holes the plane crosses go first, and bridges the plane crosses
    // while missing their holes are joined again afterwards.
    void splitFaceAlongPlane(GQ_FaceRecord *face, const UT_Vector3 &n);
    // Every loop reached from first becomes a polygon.
    void rebuildCutFaces(GQ_QuarterEdge *first, const UT_Vector3 &n, float d, int classify,
                         GB_PrimitiveGroup *above, GB_PrimitiveGroup *below);
    // Removes bridge b and its partner when a point of the loop behind b
    // (nested bridges handled the same way) is a crossing point; the edge
    // after the partner, where the walk around the face goes on (null when
    // the loop behind b does not close).
    GQ_QuarterEdge *removeCutBridge(GQ_QuarterEdge *b);
    // Joins again the holes of the listed bridges the cut crossed: each
    // such bridge moves into the piece that holds its hole, to the first
    // point of the piece its hole reaches crossing no side. The list keeps
    // the bridges moved.
    void reconnectBridges(std::vector<GQ_QuarterEdge *> &list);
    void cutFace(GQ_FaceRecord *face, const UT_Vector3 &n, float d, int classify,
                 GB_PrimitiveGroup *above, GB_PrimitiveGroup *below);
    // Cuts by three families of parallel planes; -1 (and no cut) when they
    // would number more than theMaxBrickPlanes.
    int bricker(float sx, float sy, float sz, float ox, float oy, float oz, float ax, float ay,
                float az);
    static const int theMaxBrickPlanes = 100000;
    // At most how many pieces bricker makes of the polygons of group (all
    // when null), to weigh against a budget before cutting.
    static double estimateBrickPieces(const GU_Detail &gdp, const GB_PrimitiveGroup *group,
                                      float sx, float sy, float sz, float ax, float ay,
                                      float az);

    // Drops face records whose polygons are about to leave the detail; the
    // edges lose them as faces.
    void dropFaces(const std::vector<GQ_FaceRecord *> &faces);

    // -- Wireframe ------------------------------------------------------------
    // A tube of the radius along every edge, every side of the open
    // polygons and, for particles with a velocity, back along it; with
    // roundCorners a sphere at every point (once per point) and at the far
    // end of every particle's rod.
    // The primitives are made by GU_Detail::addEdgeTube and addJointSphere.
    void makeWireframe(float radius, int roundCorners, int endCaps);
    // A tube from the edge's origin point to the origin of its lnext, and a
    // sphere on a point record's point; null when the edge or record has no
    // points.
    GEO_Primitive *edgeTube(GQ_QuarterEdge *e, float radius, int endCaps);
    GEO_Primitive *pointSphere(GQ_PointRecord *rec, float radius);

    // -- Boolean ------------------------------------------------------------
    // Operation 0 intersect, 1 union, 2 A minus B, 3 B minus A, 4 A edge,
    // 5 B edge, into this structure's detail. 1 when done, -1 on an error
    // of the "GQ" family, 0 when interrupted (the output is then empty).
    // An attempt is made again (up to attempts times) with A moved by a
    // small random offset when a corner of either object lies on the other
    // surface (but for the last attempt), when a curve does not close, or
    // when the kept pieces do not close up; when every attempt fails the
    // precision error is reported and the output left empty.
    int boolean(GU_Detail *a, GU_Detail *b, int op, int createGroups, const char *nameA,
                const char *nameB, int accurateAttributes, int attempts);
    // The steps of the boolean on the structure of one object, the other
    // object's structure given where they test against it.
    // Looks up "_unique_" (edges at its non-zero points get
    // GQ_EDGE_UNIQUE), adds "_face_" (every polygon holds its face's slot
    // plus one) and "_new_" (1 on points the operation makes).
    void prepareBoolean();
    // Clears GQ_EDGE_UNIQUE and removes "_face_" and "_new_".
    void finishBoolean();
    // 1 when every edge that is no bridge has a face on both sides.
    int isClosed() const;
    // A new ray tree over the detail's polygons of the current group,
    // counted against the memory budget: 1 when built; 0 (and an empty
    // tree) when the interrupt stopped its build; -1 when the budget
    // refused it (the error is reported).
    int rebuildRayTree();
    // Lets the ray tree go.
    void releaseRayTree();
    // The other object's inside test at p: 1 inside, -1 outside, 0 on its
    // surface (hit then its face, or null), GU_RAY_INTERRUPTED.
    int insideOf(const UT_Vector3 &p, GQ_FaceRecord **hit);
    // GQ_ON (with the hit face), GQ_INSIDE or GQ_OUTSIDE on every point
    // record by the other's inside test; points marked "_new_" lie on the
    // other surface already. 0 when interrupted.
    int classifyPoints(GQ_Detail &other);
    // GQ_ON on every edge whose ends lie on the same face of the other.
    void markSurfaceEdges();
    // 1 when a point was found on the other surface by classifyPoints.
    int hasSurfaceContact() const;
    // Numbers the connected components of faces (from 1, in the faces'
    // mark words), the faces taken from the last down. 0 when interrupted.
    int labelComponents();
    // Splits every edge that is not on the other surface where it crosses
    // the other's faces: the new points are on the other surface, their
    // hit face the one crossed, "_new_" 1; the edge's faces straddle.
    // 1, 0 when interrupted, -1 (and the splitting stopped) when the
    // points would pass theMaxCrossings.
    int splitEdgesAtHits(GQ_Detail &other);
    // The most points the splitting makes in one object: far more than
    // two surfaces meeting along curves have, a bound on folded input
    // (about a third of a gigabyte of records and points).
    static const int theMaxCrossings = 1 << 20;
    // Traces every curve where the surfaces of a and b meet into both of
    // them as chains of intersection edges (GQ_EDGE_INTERSECT | GQ_ON).
    // result becomes 0 when a curve did not close. 0 when interrupted,
    // else 1.
    static int addIntersectionEdges(GQ_Detail &a, GQ_Detail &b, int &result);
    // One curve from the point at q's origin (on x's edge, inside a face
    // of y) through q's left face; p is y's quarter-edge at the curve's
    // last point, or null for a new curve. 1 when the curve closed or is
    // left for later, 0 when it broke.
    static int traceCurve(GQ_Detail &x, GQ_QuarterEdge *q, GQ_Detail &y, GQ_QuarterEdge *p);
    // A curve that crosses no edge of the face of y holding q's origin:
    // followed through x's faces and made in y as a new closed polygon
    // inside that face. 1, or 0 when it did not close.
    static int traceInnerLoop(GQ_Detail &x, GQ_QuarterEdge *q, GQ_Detail &y);
    // The quarter-edge of face g's loop (chords passed over) whose origin
    // is an unvisited curve point lying in k (its records then visited),
    // closed 0; else one whose origin is the curve's start in k, closed 1;
    // else null.
    GQ_QuarterEdge *nextCurvePoint(GQ_FaceRecord *g, GQ_FaceRecord *k, int &closed);
    // An intersection edge from a's origin to b's origin inside a's left
    // face, unless they are neighbours in its loop.
    void connectCurvePoints(GQ_QuarterEdge *a, GQ_QuarterEdge *b);
    // A copy of the other object's curve point r inside c's left face,
    // joined to c's origin by an intersection edge; the quarter-edge that
    // leaves the copy.
    GQ_QuarterEdge *addCurvePoint(GQ_QuarterEdge *c, GQ_PointRecord *r);
    // Joins c's origin to the curve's start in c's loop (r: the other
    // object's start point). 0 when the loop holds no start.
    int closeCurve(GQ_QuarterEdge *c, GQ_PointRecord *r);
    // Every straddling face becomes one polygon per loop of its edges and
    // intersection edges, each piece classified against other. 0 when
    // interrupted.
    int splitStraddlingFaces(GQ_Detail &other);
    // The points the tracing copied into this object, each with the other
    // object's point it copies.
    const std::vector<std::pair<GEO_Point *, GEO_Point *>> &curveCopies() const
    {
        return myCurveCopies;
    }
    // GQ_ON when a face has inside and outside points, GQ_INSIDE with any
    // inside point, the test at the mean of its first three points when all
    // lie on the other surface, else GQ_OUTSIDE. 0 when interrupted.
    int classifyFaces(GQ_Detail &other);
    // Every region of faces joined across edges not on the other surface
    // takes the class most of its faces have (inside before outside before
    // on); faces with GQ_BRIDGE keep their own. The number of regions that
    // held both inside and outside faces; -1 when interrupted.
    int classifyRegions();
    // The polygons of the faces with any of the class bits join grp.
    void collectFaces(unsigned classBits, GB_PrimitiveGroup *grp);
    // The polygons of every face join grp, whatever its class.
    void collectAllFaces(GB_PrimitiveGroup *grp);
    // A closed polygon along every chain of on-surface edges, turning at
    // each point to the next such edge around it; 0 when a chain did not
    // come back to its start, -1 when interrupted.
    int makeEdgeCurves();
    // Every face's polygon reversed and its normal, when made, negated.
    void reverseFaces();
    // The point values of dst, a new point inside face, from the face's
    // corners (its vertices whose points have no "_new_" mark at
    // newOffset, taken from the last vertex down): the first corner's
    // values, with the float and vector values weighted over a triangle by
    // the barycentric weights of dst, over a quad by the bilinear weights
    // found by iteration, in the plane of the two axes the face's normal
    // leans on least.
    static void interpolateNewPoint(GU_Detail &gdp, GEO_Point *dst, const GEO_PrimPoly &face,
                                    int newOffset);

    // -- Stitching -----------------------------------------------------------
    void stitch(const GQ_StitchParms &parms);
    // The boundary chains, cut at corners; their open polygons join del.
    void collectChains(const GQ_StitchParms &parms, GB_PrimitiveGroup *del,
                       std::vector<GQ_StitchChain> &chains);
    // 1 when the two chains lay within the tolerance of each other and were
    // made to meet, else 0.
    int stitchBoundaries(GEO_PrimPoly *a, std::vector<GEO_PrimPoly *> &polysA, GEO_PrimPoly *b,
                         std::vector<GEO_PrimPoly *> &polysB, GB_PrimitiveGroup *changed,
                         float tolerance, int snapPoints, int consolidate);
    static int projectBoundary(GEO_PrimPoly *x, GEO_PrimPoly *y, std::vector<float> &params,
                               float tolerance);
    static void insertBoundaryPoints(GU_Detail *gdp, GEO_PrimPoly *x,
                                     const std::vector<float> &params,
                                     const std::vector<GEO_PrimPoly *> &polysY,
                                     GB_PrimitiveGroup *changed);
    static void snapBoundary(GU_Detail *gdp, GEO_PrimPoly *x, GEO_PrimPoly *y,
                             const std::vector<std::vector<char>> &values,
                             const std::vector<float> &params, GB_PointGroup *cons,
                             UT_Interrupt *interrupt);
    // One value block per parameter, empty without point attributes or
    // when interrupt (null: not polled) stops.
    static std::vector<std::vector<char>>
    sampleBoundaryAttributes(GU_Detail *gdp, GEO_PrimPoly *x, const std::vector<float> &params,
                             UT_Interrupt *interrupt);

    // -- Subdivision ------------------------------------------------------
    // Catmull-Clark passes with semi-sharp creases; the number of passes
    // made (a pass whose output would pass the element limit is refused).
    // With pullCracks or stitchCracks the cracks along nonSubdivided are
    // closed afterwards; the group then holds the surrounding polygons kept
    // or made.
    int subdivide(const GQ_SubdivideParms &parms, GB_PrimitiveGroup *nonSubdivided);
    void computeFacePoints(int faceCount);
    void computeEdgePoints(int edgeCount);
    void computeVertexPoints(int pointCount);
    void splitEdges(int edgeCount);
    void splitFaces(int faceCount);
    void initHalfEdgeValues(int edgeCount);

    // -- Crack closing --------------------------------------------------------
    // pairs: (A, B) point records of the border edges, two at a time.
    void closeCracks(std::vector<GQ_PointRecord *> &pairs, GB_PrimitiveGroup *nonSubdivided,
                     const GQ_SubdivideParms &parms);
    void splitCrackPolygons(GB_PrimitiveGroup *grp, const std::vector<GQ_PointRecord *> &pairs);
    // The open edge leaving a that points most nearly at b; straight is 1
    // when it points exactly at b.
    GQ_QuarterEdge *findBorderStart(GQ_PointRecord *a, GQ_PointRecord *b, int &straight) const;
    GEO_PrimPoly *insertBorderPoints(const std::vector<GEO_Point *> &chain, GEO_Point *a,
                                     GEO_Point *b, GB_PrimitiveGroup *grp, GEO_Point **outA,
                                     GEO_Point **outB);
    // The chain points' projections onto the straight line through a and
    // b (w = 1), in chain order.
    static void projectOntoBorder(const std::vector<GEO_Point *> &chain, const GEO_Point *a,
                                  const GEO_Point *b, std::vector<UT_Vector4> &proj);
    // Moves each chain point to proj + (point - proj) * bias: 0 puts it on
    // the straight edge, 1 leaves it where it is.
    static void pullBorderPoints(const std::vector<GEO_Point *> &chain,
                                 const std::vector<UT_Vector4> &proj, float bias);
    // New points at the chain points' projections, each with a copy of its
    // chain point's values, in chain order.
    void makeProjectedPoints(const std::vector<GEO_Point *> &chain, GEO_Point *a, GEO_Point *b,
                             std::vector<UT_Vector4> &proj, std::vector<GEO_Point *> &out);
    void triangulateCrackPolygon(GEO_PrimPoly *poly, const std::vector<GEO_Point *> &chain,
                                 GB_PrimitiveGroup *grp, GEO_Point *a, GEO_Point *b,
                                 GEO_Point *outA, GEO_Point *outB, int forward);
    void fillCrack(const std::vector<GEO_Point *> &straight, const std::vector<GEO_Point *> &curved,
                   const GEO_Primitive *source, int forward);
    void collapseBorderChain(const std::vector<GEO_Point *> &chain, GEO_Point *a, GEO_Point *b,
                             GB_PointGroup *fuse);
    static GEO_Point *makeCentroidPoint(GU_Detail *gdp, const GEO_PrimPoly *poly);
    static GEO_PrimPoly *buildTriangle(GU_Detail *gdp, GEO_Point *a, GEO_Point *b, GEO_Point *c,
                                       int forward, const GEO_Primitive *source);
    void applyHalfEdgeValues();

    // -- Shared-edge removal, dual, smoothing ----------------------------------
    void removeSharedEdges();
    void dual();
    void smooth(float a, float b, int iterations);

private:
    // Subdivision over index arrays: the same passes as the record walk,
    // the structure written once at the end. False (and nothing changed)
    // when the structure holds what only the record walk handles: records
    // away from their slots, point records without points, a face point
    // left from before, edges or corners without points.
    bool subdivideFlat(const GQ_SubdivideParms &parms, int &passes, bool &interrupted);
    bool loadFlatMesh(GQ_FlatMesh &mesh, double &corners);
    void runFlatPasses(GQ_FlatMesh &mesh, const GQ_SubdivideParms &parms, double corners,
                       int &passes, bool &interrupted);
    void storeFlatMesh(GQ_FlatMesh &mesh);
    // The passes as record walks, the polygons rebuilt after the last.
    void subdivideRecords(const GQ_SubdivideParms &parms, int &passes, bool &interrupted);
    void clearRecords();
    void ensureWeights();
    float &weightOf(const GQ_QuarterEdge *e);
    GQ_PointRecord *repOf(GQ_PointRecord *p) const { return p->rep ? p->rep : p; }
    void smoothVertexFace(GQ_PointRecord *p);
    void smoothEdgeFace(GQ_QuarterEdge *q, GQ_FaceRecord *across);
    void smoothFaceCorners(GQ_FaceRecord *f, float a, float b);

    // Counts the bytes the structure takes now against the memory budget.
    void chargeHeld();
    // A fresh point or face record in its slot at the end of its array.
    GQ_PointSlot newPointRecord() { return GQ_PointSlot(myPointPool.take()); }
    GQ_FaceSlot newFaceRecord() { return GQ_FaceSlot(myFacePool.take()); }

    // Edge blocks come from chunks: a deleted edge leaves its slot null and
    // its block unused until the structure goes. Point and face records
    // come from pools the same way; the pools outlive the arrays that
    // hold their records.
    std::vector<GQ_EdgeBlock *> myEdges;
    std::vector<std::unique_ptr<GQ_EdgeBlock[]>> myEdgeChunks;
    size_t myChunkUsed = 0;
    size_t myChunkSize = 0;
    size_t myEdgeChunkBytes = 0;
    GQ_RecordPool<GQ_PointRecord> myPointPool;
    GQ_RecordPool<GQ_FaceRecord> myFacePool;
    std::vector<float> myCreaseWeights;
    std::vector<GQ_PointRecord *> myEdgePoints;
    std::vector<GQ_FaceSlot> myFaces;
    std::vector<GQ_PointSlot> myPoints;
    std::vector<int> myAttribOffsets;
    // Subdivision: vertex values per quarter-edge (2 per edge: the left
    // face's at the origin, then Sym's), per face, and those the edge split
    // hands to the new edges.
    static size_t halfEdgeSlot(const GQ_QuarterEdge *e);
    std::vector<char> &halfEdgeValue(const GQ_QuarterEdge *e);
    std::vector<std::vector<char>> myHalfEdge;
    std::vector<std::vector<char>> myFaceValues;
    std::vector<std::vector<char>> mySplitValues;
    bool myHasVertexValues = false;
    GB_PrimitiveGroup *myGroup;
    GU_Detail *myGdp;
    UT_Interrupt *myInterrupt;
    float myFuseScale = 1e-6f;
    std::vector<GEO_PrimPoly *> myBridgePieces;
    // The boolean's inside tests against this object.
    std::unique_ptr<GU_RayTree> myRayTree;
    // What the records and the tree count against the memory budget.
    UT_HeldBytes myHeld;
    bool myStopped = false;
    // The boolean's face of this object behind a polygon (by "_face_").
    GQ_FaceRecord *faceOfPrim(const GEO_Primitive *prim) const;
    // One face by its points (see classifyFaces); 0 when interrupted.
    int classifyFace(GQ_FaceRecord *f, GQ_Detail &other);
    GQ_PointRecord *copyCurvePoint(const GQ_PointRecord *r, GQ_FaceRecord *in);
    // Rebuilds the face on the left of first as one polygon per loop of
    // its edges: the face keeps the first loop; every loop reached across
    // an edge carrying mark gets a new polygon with the face's primitive
    // values and visible groups (but skipA and skipB). The walked edges
    // lose mark. The faces, in walk order, are added to pieces. 0 when a
    // polygon could not be made.
    int rebuildFaceLoops(GQ_QuarterEdge *first, unsigned mark, const GB_PrimitiveGroup *skipA,
                         const GB_PrimitiveGroup *skipB, std::vector<GQ_FaceRecord *> &pieces);
    std::vector<std::pair<GEO_Point *, GEO_Point *>> myCurveCopies;
};

// The boundary test shared by the tools: not a bridge, and unlinked or
// lacking a face on either side.
int GQisBoundary(GQ_QuarterEdge *e);
