// The ray-intersection tree over the primitives of a detail (or of a group,
// or over one primitive): a flat bounding-volume hierarchy built by binned
// surface-area splits, with small leaf lists, visited nearer child first.
// It answers rays (nearest, farthest or every hit), inside tests, nearest
// points, nearest pairs of two trees and intersections of two trees; the
// leaves (GU_RayLeaf) answer the geometry of their pieces.
//
// Queries write into the tree (the query serial, the leaves' stamps, the
// spline patches' hull trees, which grow as rays pass, and the order of
// the root list): one query at a time. What carries from one ray to the
// next (a surface leaf's warm start) lives in the query record.
#pragma once

#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayIntersect.h"
#include "gu/ray/GU_RayLeaf.h"
#include "sys/SYS_LargeBlock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GB_PrimitiveGroup;
class GEO_Primitive;
class GU_Detail;

// Answers of the inside tests.
enum GU_RayInside {
    GU_RAY_OUTSIDE = -1,
    GU_RAY_ON_SURFACE = 0,
    GU_RAY_INSIDE = 1,
    GU_RAY_INTERRUPTED = -2
};
static_assert(GU_RAY_INSIDE == 1 && GU_RAY_OUTSIDE == -1, "inside answers are signs");

class GU_RayTree : public GU_RayIntersect {
public:
    // An empty tree: no leaves, every ray misses, every point is outside.
    GU_RayTree();
    // Over the primitives of grp, or of all of gdp; polygons as faces,
    // curves and spline surfaces tessellated, one leaf for the metaballs.
    explicit GU_RayTree(const GU_Detail *gdp, const GB_PrimitiveGroup *grp = nullptr);
    // Over one primitive, exactly: polyEdges 1 takes a polygon as runs of
    // edges, curves and surfaces become span and patch leaves.
    GU_RayTree(const GU_Detail *gdp, const GEO_Primitive *prim, int polyEdges);
    ~GU_RayTree() override;

    // Replace the tree; 1 on success, 0 when the build failed (buildError
    // says why; the tree is then empty). The build over a detail polls
    // interrupt (null: it does not poll); a stopped build fails, and
    // interrupted() answers true until the next build.
    int rebuild(const GU_Detail *gdp, const GB_PrimitiveGroup *grp = nullptr,
                UT_Interrupt *interrupt = nullptr);
    int rebuild(const GU_Detail *gdp, const GEO_Primitive *prim, int polyEdges);
    // Builds over leaves made by the caller (the tree takes one reference
    // on each and drops degenerate ones).
    int rebuild(const std::vector<GU_RayLeaf *> &leaves);
    const std::string &buildError() const { return myError; }
    // True when the last build failed; its error is then added to the
    // calling thread's errors, so that the cook that asked shows it. A
    // failed tree is empty: its answers would read as "nothing there".
    bool reportFailure() const;
    bool interrupted() const { return myInterrupted; }

    // The most leaf bytes a build may make (default 1 GiB); a build past
    // it, or past what the synth's memory budget still allows, fails.
    void setByteBudget(size_t bytes) { myByteBudget = bytes; }

    // Hits accepted along org + t * dir (t in units of dir), or -1 when
    // interrupted. A non-finite ray hits nothing.
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info);
    // The same over every leaf in root-list order (each behind the same
    // widened-box test), without the hierarchy:
    // the reference the hierarchy must agree with.
    int sendRayBrute(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info);

    // Nearest point within sqrt(info.best): nonzero when found, -1 when
    // interrupted.
    int minimumPoint(const UT_Vector3 &p, GU_RayMinInfo &info);
    // Nearest pair of points of this tree and other.
    int minimumDistance(GU_RayTree &other, GU_RayMinInfo &info);
    // Intersections of this tree's pieces with other's, near-duplicates
    // merged; -1 when a pairing is unsupported or on interruption.
    int intersect(GU_RayTree &other, GU_RayInfo &info);

    // Ray parity: GU_RAY_INSIDE when more than half of nrays random rays
    // cross the surface an odd number of times, GU_RAY_ON_SURFACE (with
    // *onPrim) within 1e-6 of a surface, GU_RAY_INTERRUPTED, else
    // GU_RAY_OUTSIDE. The directions come from a 48-bit generator of the
    // test's own, seeded with seed (the draws UTsrand48(seed) and UTdrand48
    // would give), and the process-wide generator is left alone: a caller
    // that draws its candidates from it between tests would otherwise get
    // the same draws after every test. The casts poll interrupt (null: they
    // do not poll).
    int isInside(const UT_Vector4 &p, const GEO_Primitive **onPrim, int nrays, long seed,
                 int ignoreTrims, UT_Interrupt *interrupt = nullptr);
    // By the normal at the first hit: inside when more than half the rays
    // leave through a surface facing along them.
    int isInsideByNormal(const UT_Vector4 &p, const GEO_Primitive **onPrim, int nrays,
                         long seed, int ignoreTrims, UT_Interrupt *interrupt = nullptr);
    // The direction of ray number ray (from 0) of an inside test seeded
    // with seed.
    static UT_Vector3 insideRayDirection(long seed, int ray);
    // 3 rays, seed 1; true only for GU_RAY_INSIDE.
    bool isInside(const UT_Vector3 &p, int ignoreTrims = 1);
    bool isInsideByNormal(const UT_Vector4 &p, int ignoreTrims = 1);

    const GU_RayBox &rootBox() const { return myRootBox; }
    // The leaves of the root list. Triangles and quads are kept only as
    // packed records or in triangle blocks: they have a box but no leaf
    // object (null).
    int leafCount() const { return int(myLeaves.size()); }
    GU_RayLeaf *leaf(int i) const;
    GU_RayBox leafBox(int i) const { return refBox(myLeaves[size_t(i)]); }
    // Nodes of the hierarchy (each holds up to eight boxes).
    int nodeCount() const { return int(myWideNodes.size()); }
    // Bytes held by the hierarchy and the leaves.
    size_t memoryBytes() const;

private:
    struct Node {
        float lo[3], hi[3];
        int32_t first;  // leaf node: first of the records; else the left child
        int32_t count;  // leaves in a leaf node; 0 for an interior node
        int32_t axis;   // split axis of an interior node
    };
    // Lanes of a wide node: binary nodes side by side, tested four at once.
    // Eight take three levels of the binary walk at a visit where four take
    // two: a random ray waits on memory at a third fewer nodes.
    static constexpr int theWidth = 8;
    // Binary nodes side by side, their boxes lane by lane; aligned so that
    // a node takes whole cache lines.
    struct alignas(64) WideNode {
        float lo[3][theWidth], hi[3][theWidth];
        int32_t first[theWidth]; // a leaf lane: first of the records (or its
                                 // triangle block); else the wide child
        int32_t count[theWidth]; // leaves of a leaf lane (plus theBlockLeaves
                                 // when they are a triangle block); 0 for an
                                 // interior lane; -1 empty
    };
    // Marks the count of a leaf lane whose leaves are a triangle block.
    static constexpr int32_t theBlockLeaves = 16;

    struct NodeRef;
    struct PackedLeaf;
    struct StandIn;
    struct RayLanes;
    NodeRef rootRef() const;
    // The lanes in use of a wide node's reference; their count.
    int childRefs(const NodeRef &n, NodeRef out[theWidth]) const;

    void clear();
    // Makes info this tree's: a record whose warm start came from another
    // tree, or from this one before its last rebuild, forgets it.
    void adoptRecord(GU_RayInfo &info) const;
    bool addPrimitive(const GU_Detail *gdp, const GEO_Primitive *prim, int polyEdges,
                      int exact);
    bool addLeaf(GU_RayLeaf *leaf, size_t bytes);
    bool addPacked(const GU_RayLeaf &leaf);
    static bool pack(PackedLeaf &pk, const GU_RayLeaf &leaf);
    // The leaf a record stands for: its object, or a leaf rebuilt in
    // standIn from the packed values.
    static GU_RayLeaf &leafOf(const PackedLeaf &pk, StandIn &standIn);
    static const GEO_Primitive *primOf(const PackedLeaf &pk);
    bool charge(size_t bytes);
    void addMetaLeaf(const GU_Detail *gdp);
    // False when the build's interrupt stopped it (the hierarchy is then
    // not whole).
    bool buildHierarchy();
    // Counts work units of a build; every theBuildPollWork of them polls
    // the build's interrupt. True when it says stop.
    bool buildPoll(size_t work);
    void buildWideNodes(const std::vector<Node> &nodes);
    int leafNodeRays(int32_t first, int32_t count, const UT_Vector3 &org, const UT_Vector3 &dir,
                     const float *inv, const RayLanes &lanes, GU_RayInfo &info, int serial);
    int leafLanes(int32_t first, int32_t count, const RayLanes &lanes,
                  const GU_RayInfo &info) const;
    struct TriangleBlock;
    int blockRays(int32_t block, int count, const UT_Vector3 &org,
                  const UT_Vector3 &dir, const float *inv, const RayLanes &lanes,
                  GU_RayInfo &info) const;
    int leafAgainstSubtree(GU_RayLeaf &a, GU_RayInfo &info, int serialB);
    int insideTest(const UT_Vector4 &p, const GEO_Primitive **onPrim, int nrays, long seed,
                   int ignoreTrims, bool byNormal, UT_Interrupt *interrupt);
    int castWalk(const UT_Vector3 &p, const UT_Vector3 &dir, GU_RayInfo &info,
                 const GEO_Primitive **onPrim, int &hits);

    // One record per leaf outside the triangle blocks, in node order: what
    // a ray reads of the leaf. A triangle or a quad is held whole in its
    // record (the tree keeps no leaf object for it), so that a leaf visit
    // reads one block of memory; any other leaf keeps its object, on which
    // the tree holds a reference.
    enum class PackedKind : uint8_t { Object, Triangle, Quad };
    struct PackedLeaf {
        GU_RayBox box;
        UT_Vector3 p[4]; // corners (three for a triangle)
        UT_Vector3 nml;
        float extra[4];  // a triangle's plane offset; a quad's u and v ranges
        PackedKind kind;
        uint8_t axisA, axisB; // a triangle's projection axes
        uint8_t quadTriangle; // a quad with one collapsed edge
        union {
            const GEO_Primitive *prim; // Triangle, Quad
            GU_RayLeaf *object;        // Object
        };
    };
    // The caller's leaves of the exact triangle and quad classes, handed in
    // once, become packed records (their objects released).
    void packObjects();

    // The triangles of a leaf node that holds only triangles, in the form
    // the rays read them: four lanes side by side of the corners, the unit
    // normal and the plane offset (the values of their packed records, so
    // that the hits are the records' own), in four cache lines instead of
    // the records' seven or eight. The wide node's lane then names the block
    // (its count marked by theBlockLeaves), and the records are let go.
    // Lanes past the node's count repeat its first triangle.
    struct alignas(64) TriangleBlock {
        float p[3][3][4]; // corner, axis, lane
        float nml[3][4];
        float planeD[4];
        uint8_t axisA[4], axisB[4];
        const GEO_Primitive *prim[4];
    };
    static_assert(sizeof(TriangleBlock) == 256, "a block is four cache lines");
    void buildTriangleBlocks(std::vector<int32_t> &order);
    void sortRecords(std::vector<int32_t> &order);

    // The records and the nodes are read at random by every ray: they are
    // held in large blocks (huge pages where the system has them).
    template <typename T>
    using LargeArray = std::vector<T, SYS_LargeBlockAllocator<T>>;
    // A leaf is named by its record (>= 0) or by a lane of a triangle
    // block (~(4 * block + lane)).
    GU_RayBox refBox(int32_t ref) const;
    GU_RayLeaf &refLeaf(int32_t ref, StandIn &standIn) const;
    const GEO_Primitive *refPrim(int32_t ref) const;
    int refHit(int32_t ref, const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info) const;
    // Dense indices of the leaves, for tables over them.
    size_t refSlot(int32_t ref) const
    {
        return ref >= 0 ? size_t(ref) : myRecords.size() + size_t(~ref);
    }
    size_t refSlots() const { return myRecords.size() + 4 * myBlocks.size(); }
    // The leaves of a leaf node's reference: their count, the k-th.
    static int refCount(const NodeRef &n);
    static int32_t refOf(const NodeRef &n, int k);

    std::vector<int32_t> myLeaves;     // the root list: every leaf, build order
    // The distance queries' box distances, one per leaf slot: kept with the
    // tree so that a query allocates nothing once the tree has answered one
    // (the queries reorder the root list too, so they are never concurrent).
    std::vector<float> myLeafDistances;
    // The leaves outside the blocks in node order (all of them, in build
    // order, while building).
    LargeArray<PackedLeaf> myRecords;
    LargeArray<WideNode> myWideNodes;  // the hierarchy, eight nodes to a lane set
    LargeArray<TriangleBlock> myBlocks; // the triangle-only leaf nodes, as rays read them
    GU_RayBox myRootBox;
    // Every leaf is a packed triangle or quad, whose hit tests ignore the
    // query's tolerance: boxes then need only a rounding slack (relative to
    // the root box) to pass every ray their leaves may answer.
    bool myPackedOnly = false;
    float myBoxSlack = 0;
    int mySerial = 0;
    // Names the current contents: every build (and the empty tree) gets one
    // no other tree has had, which records keep with their warm start.
    uint64_t myIdentity = 0;
    unsigned myVisits = 0; // node visits, for polling the interrupt
    size_t myByteBudget = size_t(1) << 30;
    size_t mySpent = 0;
    size_t myPackedSpent = 0; // of mySpent, the packed records (counted by their vector)
    size_t myObjects = 0;     // records that keep a leaf object
    size_t myMetaBalls = 0;   // the balls behind the metaball leaf
    // The interrupt the running build polls, the work since its last poll,
    // and whether it stopped the last build.
    UT_Interrupt *myBuildInterrupt = nullptr;
    size_t myBuildWork = 0;
    bool myInterrupted = false;
    std::string myError;
};

// The tree behind an intersector handed out by the primitives, or null.
inline GU_RayTree *
GUrayTree(GU_RayIntersect *r)
{
    return dynamic_cast<GU_RayTree *>(r);
}

// The tree behind an intersector when its build succeeded; null for none
// or for a failed build, whose error is then reported (reportFailure).
inline GU_RayTree *
GUbuiltRayTree(GU_RayIntersect *r)
{
    GU_RayTree *t = GUrayTree(r);
    return t && !t->reportFailure() ? t : nullptr;
}
