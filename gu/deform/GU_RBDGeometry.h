// Collision geometry of a rigid body and the contact query between two
// placed bodies.
//
// A body's surface is kept as a flat array of triangles in the body's own
// frame, covered by a binary tree of oriented boxes. Each box is stored
// relative to its parent's box, so that two trees can be walked together by
// composing small relative transforms. A detail that is one uniformly
// scaled sphere becomes a single sphere node instead.
//
// Placements follow the row-vector rule: a body point p lies in the world
// at p·rot + pos. Box nodes store their frames for column vectors: a point
// q of a box lies at rot·q + center in the parent box's frame.
//
// Every query keeps its own state (placements, callback, scratch pair), so
// two bodies may be queried from any number of places; a contact callback
// that starts another query on the same thread is refused, since the
// pointers it was handed would be overwritten under it.
#pragma once

#include "gu/GU_Detail.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Vector3.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The smallest normal float. A vector whose squared length is not above it
// is too short to be made unit length and is kept as it is.
constexpr float GU_RBD_NORMALIZE_MIN = 1.1754944e-38f;
// Scales v to unit length unless its squared length (single precision) is
// exactly 1 or not above GU_RBD_NORMALIZE_MIN. Returns that squared length.
float GUrbdNormalize(UT_Vector3 &v);

// One triangle of a body: corners and unit normal.
struct GU_RBDTriangle {
    UT_Vector3 p0, p1, p2;
    UT_Vector3 n;

    // Newell's normal of the corners, made unit length; left as the raw
    // sums (zero for a degenerate triangle) when their squared length is
    // not above the smallest normal float. Returns that squared length.
    float computeNormal();
    // Each corner p becomes p·m + t and the normal n·m (not renormalised).
    void transform(const UT_Matrix3 &m, const UT_Vector3 &t);
};
static_assert(sizeof(GU_RBDTriangle) == 12 * sizeof(float), "twelve packed floats");

// How a node of a box tree ends.
enum class GU_RBDNodeKind : uint8_t {
    INTERIOR = 0, // two children, no triangle
    TRIANGLE = 1, // a leaf over one triangle of the body's array
    SPHERE = 2    // the single root of a sphere body
};

// One box of a body's tree.
struct GU_RBDNode {
    UT_Matrix3 rot;      // box axes (columns) in the parent box's axes
    UT_Vector3 center;   // box centre in the parent box's frame
    UT_Vector3 halfSize; // half-extents along the box's own axes
    float radius = 0;    // |halfSize|
    GU_RBDNode *child0 = nullptr;
    GU_RBDNode *child1 = nullptr;
    const GU_RBDTriangle *triangle = nullptr; // a leaf's triangle (not owned)
    GU_RBDNodeKind kind = GU_RBDNodeKind::INTERIOR;

    bool isLeaf() const { return kind != GU_RBDNodeKind::INTERIOR; }
    bool isSphere() const { return kind == GU_RBDNodeKind::SPHERE; }
};

// The kinds of contact a query reports.
enum GU_RBDContactKind { GU_RBD_EDGE_EDGE = 0, GU_RBD_VERTEX_FACE = 1 };

// Called once per contact: the point and unit normal in world coordinates,
// the unit directions of the two edges of an edge contact (the zero vector
// for a vertex contact), the kind, 1 when the surfaces meet face to face
// without passing through each other (within the tolerance), 1 when the
// point of a vertex contact belongs to the second body, and the data the
// query was given. The vectors are the query's own and are overwritten by
// the next contact: copy what you keep.
using GU_RBDContactCallback = void (*)(const UT_Vector3 *point, const UT_Vector3 *normal,
                                       const UT_Vector3 *dirA, const UT_Vector3 *dirB,
                                       int kind, int opposed, int vertexOfSecond, void *data);

// The state of one running contact query.
class GU_RBDQuery {
public:
    GU_RBDQuery(GU_RBDContactCallback callback, void *data);

    // Placements of the first and second body.
    UT_Matrix3 rot1, rot2;
    UT_Vector3 pos1, pos2;
    // The current leaf triangles in world coordinates.
    GU_RBDTriangle pair[2];

    // Hands one contact to the callback. A contact whose point is not
    // finite, or whose normal cannot be made unit length, is dropped.
    void report(const UT_Vector3 &point, const UT_Vector3 &normal, const UT_Vector3 &dirA,
                const UT_Vector3 &dirB, int kind, int opposed, int vertexOfSecond);
    // Contacts handed to the callback so far.
    int64_t reported() const { return myReported; }

private:
    GU_RBDContactCallback myCallback;
    void *myData;
    UT_Vector3 myPoint, myNormal, myDirA, myDirB;
    int64_t myReported = 0;
};

// Replaces the symmetric matrix m by the matrix whose columns are its
// eigenvectors (cyclic Jacobi; the identity when 30 sweeps do not settle).
void GUjacobiEigenvectors(UT_Matrix3 &m);
// Widens [lo, hi] by the corners of tri written in the columns of axes.
void GUrbdExpandBox(const UT_Matrix3 &axes, const GU_RBDTriangle *tri, UT_Vector3 &lo,
                    UT_Vector3 &hi);
// The order of a and b by their centroids' coordinates along column axis
// of axes: -1 when a's is smaller, 1 when greater, 0 otherwise. The axes
// and the axis are arguments, so that builds need no shared sort state.
int GUrbdCompareCentroids(const GU_RBDTriangle &a, const GU_RBDTriangle &b,
                          const UT_Matrix3 &axes, int axis);
// True when one of a, b is a sphere node and the other's box lies wholly
// inside that sphere shrunk by tol; (R, T) place b's box in a's.
bool GUrbdBoxInsideSphere(const GU_RBDNode *a, const GU_RBDNode *b, const UT_Matrix3 &R,
                          const UT_Vector3 &T, float tol);

// Contact tests of one pair of world-space triangles (A of the first body,
// B of the second); each adds one to *count per reported contact.
// Edge crossings of two coplanar triangles facing each other, in the
// coordinate plane (i0, i1).
void GUrbdCoplanarEdgeContacts(GU_RBDQuery &q, const GU_RBDTriangle pair[2], int i0, int i1,
                               int *count, float tol);
// Corners of one coplanar triangle lying inside the other.
void GUrbdCoplanarVertexContacts(GU_RBDQuery &q, const GU_RBDTriangle pair[2], int i, int j,
                                 int *count, float tol, int sameFacing);
// Contacts of two triangles whose planes cross: planeD the plane offsets
// (-n·p0), dist the signed distances of A's corners from B's plane, then of
// B's corners from A's plane.
void GUrbdCrossingContacts(GU_RBDQuery &q, const GU_RBDTriangle pair[2], const float planeD[2],
                           const float dist[6], int *count, float tol, int sameFacing);

class GU_RBDGeometry : public GU_Detail::RBDCollision {
public:
    // The most memory one body's triangles and tree may take. A detail
    // whose triangulation needs more builds nothing.
    static constexpr size_t MAX_BYTES = size_t(1) << 30;
    // Bytes per triangle: the record and its share of the tree's nodes.
    static constexpr size_t BYTES_PER_TRIANGLE = sizeof(GU_RBDTriangle) + 2 * sizeof(GU_RBDNode);
    static constexpr size_t MAX_TRIANGLES = MAX_BYTES / BYTES_PER_TRIANGLE;

    GU_RBDGeometry() = default;
    GU_RBDGeometry(const GU_RBDGeometry &) = delete;
    GU_RBDGeometry &operator=(const GU_RBDGeometry &) = delete;
    ~GU_RBDGeometry() override = default;

    // Replaces this geometry by one built from gdp; lod is the level of
    // detail of the conversion of curved primitives to polygons. Success
    // shows as a root being present. Polls interrupt (null: does not
    // poll); an interrupted build leaves nothing.
    void build(const GU_Detail &gdp, float lod, UT_Interrupt *interrupt = nullptr);
    // The detail's side of the rigid-body parameters: build(*gdp,
    // argument, interrupt). 1 when a tree (or sphere) was built, else 0.
    int setupCollision(GU_Detail *gdp, int argument, UT_Interrupt *interrupt) override;

    // Drops the triangles and the tree.
    void clear();
    // Rebuilds the tree over the triangles held; false, with no tree, when
    // there are none or the build was interrupted.
    bool buildTree(UT_Interrupt *interrupt = nullptr);

    int count() const { return myCount; }
    const GU_RBDTriangle *triangles() const { return myTriangles.get(); }
    const GU_RBDNode *root() const { return myNodes.empty() ? nullptr : myNodes.data(); }
    // Nodes of the tree (2·count − 1 for a triangle body, 1 for a sphere).
    size_t nodeCount() const { return myNodes.size(); }

    // Reports every contact between this body placed by (rot1, pos1) and
    // other placed by (rot2, pos2) to callback, with data. tol is a world
    // distance tolerance. Returns false, reporting nothing, when either body
    // has no tree or when called from inside another query's callback.
    bool collide(const GU_RBDGeometry &other, const UT_Matrix3 &rot1, const UT_Matrix3 &rot2,
                 const UT_Vector3 &pos1, const UT_Vector3 &pos2, GU_RBDContactCallback callback,
                 float tol, void *data = nullptr) const;

    // The pieces of the query, public for the tests that check them alone.
    // (R, T) map a point of b's box into a's box (column vectors).
    static bool boxesOverlap(const GU_RBDNode *a, const GU_RBDNode *b, const UT_Matrix3 &R,
                             const UT_Vector3 &T, float tol);
    static void collideNodes(GU_RBDQuery &q, const GU_RBDNode *a, const GU_RBDNode *b,
                             const UT_Matrix3 &R, const UT_Vector3 &T, float tol);
    static void collideLeaves(GU_RBDQuery &q, const GU_RBDNode *a, const GU_RBDNode *b,
                              float tol);
    static void sphereContacts(GU_RBDQuery &q, const GU_RBDNode *a, const GU_RBDNode *b,
                               float tol);
    static void sphereSphereContact(GU_RBDQuery &q, const GU_RBDNode *a, const GU_RBDNode *b,
                                    float tol);

private:
    // Fills the triangle array from gdp; false when interrupted, over the
    // budget or empty.
    bool buildTriangles(const GU_Detail &gdp, float lod, UT_Interrupt *interrupt);

    int myCount = 0;
    std::unique_ptr<GU_RBDTriangle[]> myTriangles;
    // The tree's nodes, the root first; children point into this array,
    // which is sized once per build and never grows under them.
    std::vector<GU_RBDNode> myNodes;
};
