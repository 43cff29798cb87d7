// Intersection curves of two spline surfaces and the graph joining their
// ends. A curve (GU_IsectCurve) is a chain of samples, each holding the
// parameters of one point on surface A and on surface B as (uA, vA, uB, vB).
// Nodes (GU_IsectNode) join curve ends that meet; the network
// (GU_CurveNetwork) owns the curves and nodes of one surface pair, cleans
// its graph (buildTopology, resolveJunctions, snapEnds) and writes curves
// out as trims.
#pragma once

#include "math/UT_Vector4.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

class GD_Detail;
class GD_TrimLoop;
class GB_PrimitiveGroup;
class GEO_Primitive;
class GU_CurveNetwork;
class GU_IsectNode;
class GU_Detail;
class UT_Interrupt;

// Curve end flags: the head (start) and the tail (end) of a chain.
enum GU_IsectEnd { GU_ISECT_HEAD = 0, GU_ISECT_TAIL = 1 };
static_assert(GU_ISECT_HEAD == 0 && GU_ISECT_TAIL == 1, "ends index the node pair");

class GU_IsectCurve {
public:
    GU_IsectCurve() = default;
    // A curve made of a trim loop's pieces: (u, v) on surface which, zeros
    // on the other surface, signs 1, no nodes.
    GU_IsectCurve(int which, const GD_TrimLoop *loop);
    GU_IsectCurve(const GU_IsectCurve &) = delete;
    GU_IsectCurve &operator=(const GU_IsectCurve &) = delete;

    // Drops every point and both nodes; the orientation signs stay.
    void clear();
    void append(const UT_Vector4 &p);

    // The i-th point from the head; an index past the tail gives the tail.
    // Null only for an empty curve.
    const UT_Vector4 *getPointRecord(int i) const;
    void getPoint(UT_Vector4 &out, int i) const { out = *getPointRecord(i); }
    int getEnd(int end, UT_Vector4 &out) const;
    int setEnd(int end, const UT_Vector4 &p);

    // Joins: o's points are moved onto this curve and o is left without
    // points (its count and node pointers stay as they were). The node
    // claim of o's far end moves over to this curve.
    void appendCurve(GU_IsectCurve &o);
    void appendReversed(GU_IsectCurve &o);
    void prependCurve(GU_IsectCurve &o);
    void prependReversed(GU_IsectCurve &o);
    // Appends copies of o's points; an empty curve first takes o's signs.
    void appendCopy(const GU_IsectCurve &o);

    // Every point becomes p * scale + offset, component by component.
    void transform(const UT_Vector4 &offset, const UT_Vector4 &scale);
    // Polyline lengths in (uA, vA) and in (uB, vB), added on.
    void addLength(float *lengthA, float *lengthB) const;
    float getLength(int which) const;
    // Twice the signed areas swept by the chain on A and on B, added on.
    void addSignedArea(float *areaA, float *areaB, int reverse) const;

    // Gives both ends a node of net, made when no node lies within
    // tolerance; a node sits at the mean of the ends attached to it.
    void attachNodes(GU_CurveNetwork &net, const UT_Vector4 &tolerance);

    // Sets both orientation signs from the surfaces' normals and the chord
    // of the curve at its middle.
    void orient(const GEO_Primitive *surfA, const GEO_Primitive *surfB, int signA, int signB);
    // Writes the curve into trims as a 2D polygon (open or closed).
    void makeTrimPolygon(int which, int direction, GD_Detail *trims, GB_PrimitiveGroup *group,
                         float tol);
    // The polygon above made into a new trim region; returns a copy of the
    // region's loop tree (the caller owns it) or null.
    std::unique_ptr<GD_TrimLoop> makeTrimRegion(int which, int direction, GD_Detail *trims,
                                                GB_PrimitiveGroup *group, float tol);
    // A standalone loop of one piece, or null when fewer than two points
    // remain.
    std::unique_ptr<GD_TrimLoop> makeTrimLoop(int which, int direction, int lengthSurface,
                                              float tol) const;

    // Polylines (order-2 NURB curves) of the curve: its positions on
    // surface which, on A and on B, and its (u, v) on A and on B as x, y.
    // The first is returned, the others go to the four places; null when
    // fewer than two points are used.
    GEO_Primitive *buildCurves(GU_Detail *gdp, int which, const GEO_Primitive *surfA,
                               const GEO_Primitive *surfB, float tol, GEO_Primitive **onA,
                               GEO_Primitive **uvA, GEO_Primitive **onB,
                               GEO_Primitive **uvB) const;

    // The number of points; after a join the emptied argument still reports
    // the count it had.
    int entries() const { return myCount; }
    bool isEmpty() const { return myPoints.empty(); }
    const std::vector<UT_Vector4> &points() const { return myPoints; }
    GU_IsectNode *node(int end) const { return end ? myEndNode : myStartNode; }
    void setNode(int end, GU_IsectNode *n) { (end ? myEndNode : myStartNode) = n; }

    int mySignA = 1;
    int mySignB = 1;
    // The two surfaces whose parameters the points hold, first pair first
    // (set by surface intersection; null for curves made otherwise).
    const GEO_Primitive *prims[2] = {nullptr, nullptr};

private:
    // The network's passes join its curves through their point stores.
    friend class GU_CurveNetwork;

    // The walk for surface which in direction d: forward when sign * d > 0.
    bool walksForward(int which, int direction) const;
    // Keeps the stretch between point parameters a and b (point i at i),
    // every coordinate interpolated at a fractional end.
    void keepRange(float a, float b);
    // Closed on surface which: |du| + |dv| between head and tail <= 2 tol.
    bool isClosedOn(int which, float tol) const;

    std::vector<UT_Vector4> myPoints;
    GU_IsectNode *myStartNode = nullptr;
    GU_IsectNode *myEndNode = nullptr;
    int myCount = 0;
};

struct GU_NodeClaim {
    GU_IsectCurve *curve = nullptr; // null for a cleared claim
    int end = 0;
};

class GU_IsectNode {
public:
    explicit GU_IsectNode(const UT_Vector4 &p) : myPos(p) {}

    // Appends the claim and returns the new edge count.
    int addClaim(GU_IsectCurve *c, int end);
    // Clears the claim at index (the first claim of c when index < 0);
    // claims already cleared and indices out of range are ignored.
    void removeClaim(int index, GU_IsectCurve *c);
    // The first claim (old, oldEnd) becomes (replacement, newEnd); returns
    // its index or the claim count.
    int replaceClaim(GU_IsectCurve *old, GU_IsectCurve *replacement, int newEnd, int oldEnd);

    UT_Vector4 myPos;
    int myEdges = 0;
    int myJunctions = 0;
    // Cleared claims are never compacted away.
    std::vector<GU_NodeClaim> myClaims;
};

class GU_CurveNetwork {
public:
    // Budgets for one network: curves held and nodes made. Synth geometry
    // can trace any number of curves; beyond these the network refuses,
    // since held without bound they would take all the memory.
    static constexpr std::size_t theMaxCurves = 1u << 16;
    static constexpr std::size_t theMaxNodes = 1u << 17;

    // GU_IsectWarning bits of the surface queries that filled the network.
    int warnings = 0;

    GU_CurveNetwork();
    ~GU_CurveNetwork();
    GU_CurveNetwork(const GU_CurveNetwork &) = delete;
    GU_CurveNetwork &operator=(const GU_CurveNetwork &) = delete;

    void clear();
    void clearNodes();

    // Each returns 1 when the curve was taken, 0 when it was null or the
    // curve budget is spent (the curve is then dropped).
    int addCurve(std::unique_ptr<GU_IsectCurve> c);
    int addCopy(const GU_IsectCurve *c);
    // A new curve takes c's points; c is left empty with its caller.
    int adoptCurve(GU_IsectCurve &c);
    // Takes every non-null entry of from, empties from and returns the
    // count from had.
    unsigned takeCurves(std::vector<std::unique_ptr<GU_IsectCurve>> &from);
    unsigned takeCurves(GU_CurveNetwork &from) { return takeCurves(from.curves); }
    void copyCurves(const GU_CurveNetwork &o);

    // A new node at p pushed at the front of the list; null past the node
    // budget.
    GU_IsectNode *addNode(const UT_Vector4 &p);
    GU_IsectNode *findNode(const UT_Vector4 &p, const UT_Vector4 &tolerance) const;
    GU_IsectNode *findNearestNode(const UT_Vector4 &p, int which, float tolerance,
                                  const GU_IsectNode *exclude) const;
    void transform(const UT_Vector4 &offset, const UT_Vector4 &scale);

    // 1 when every node's claims agree with the curves' node pointers;
    // otherwise 0 with one line describing the first fault, written to why
    // when given, else to standard error.
    int check(std::string *why = nullptr) const;

    // Topology: merges near ends into nodes, drops tiny loops and
    // duplicates, joins chains through two-edge nodes. The passes poll the
    // interrupt when given one; a stop ends them between two steps, leaving
    // a graph whose claims and curves still agree.
    void buildTopology(const UT_Vector4 &tolerance, float tolA, float tolB,
                       int ignoreOrientation, UT_Interrupt *interrupt = nullptr);
    void attachCurves(const UT_Vector4 &tolerance, UT_Interrupt *interrupt = nullptr);
    int removeRedundantCurves(float tolA, float tolB, UT_Interrupt *interrupt = nullptr);
    int mergeCurves(int ignoreOrientation, UT_Interrupt *interrupt = nullptr);
    // Joins curves through nodes where several meet on surface which.
    int resolveJunctions(int which, float tol, UT_Interrupt *interrupt = nullptr);
    // Moves curve ends near the domain edge (uStart, uEnd, vStart, vEnd)
    // of surface which onto it; nodes keep their positions.
    void snapEnds(int which, const float domain[4], float tol);

    // Sets both signs of every curve (when both surfaces are set).
    void orientCurves(int signA, int signB);
    // Writes every curve into the trims of surface which; with a group of
    // the surface's detail, each profile made joins it as the entry
    // (surface, profile). 0, or -1 when the surface's polygon budget ran
    // out (the curves before stay) or interrupt (null: none) stopped the
    // work. The interrupt is polled before the first curve and every 256th,
    // and by the nesting of the regions' loops that decides the flag; a
    // stopped build changes neither the flag nor the trim level.
    int buildTrims(int which, int makeRegions, int direction, GB_PrimitiveGroup *group,
                   float tol, int *noRegionsFlag, UT_Interrupt *interrupt = nullptr);
    // Replaces the curves by their parts on surface which whose course on
    // the other surface lies inside (keepInside) or outside the loops.
    // The crossing searches and inside tests of all the curves share a tree
    // build's work budget: the curves past it are kept whole. 0 when some
    // were, else 1.
    int clipWithLoops(int which, const GD_TrimLoop *loops, int keepInside);
    // Trims every curve to the domain of trims, the profile detail of
    // surface which, as the domain face's clipping answers for the curve
    // laid into it as an open polygon (GD_Face::clipToDomain with tol): a
    // curve that misses the domain goes, one that leaves it keeps the part
    // inside. The polygons are deleted again. The graph's nodes are cleared,
    // since the ends they held may have moved.
    void clipToDomain(int which, GD_Detail &trims, float tol);

    void setSurfaces(GEO_Primitive *a, GEO_Primitive *b)
    {
        mySurfA = a;
        mySurfB = b;
    }
    GEO_Primitive *surface(int which) const { return which ? mySurfB : mySurfA; }
    // Curves still held (null entries skipped).
    int curveCount() const;
    const std::list<std::unique_ptr<GU_IsectNode>> &nodes() const { return myNodes; }

    // Entries may be null after removals; the network owns every curve.
    std::vector<std::unique_ptr<GU_IsectCurve>> curves;

private:
    friend class GU_IsectCurve;
    // A grid over the node positions that answers findNode for the
    // tolerance it was made with, while attachCurves runs: attaching every
    // end by a search of the whole node list grows as the square of the
    // curve count.
    class NodeIndex;
    // The slot of every curve in the array while a topology pass runs, so
    // that destroying a curve does not search the array.
    class SlotIndex;
    // Points of the curves a merge pass joins, kept as runs until the pass
    // ends: a chain joined one curve at a time otherwise copies its growing
    // points at every join.
    class PointRopes;

    // Moves node n to pos (a node sits at the mean of its ends).
    void placeNode(GU_IsectNode *n, const UT_Vector4 &pos);
    // Deletes a curve held in the array (its entry becomes null).
    void destroyCurve(GU_IsectCurve *c);
    // Removes c's claims at both of its nodes and destroys it.
    void removeCurve(GU_IsectCurve *c);
    // c1 absorbs c2 through their ends e1, e2 at a shared node; with ropes
    // the points are joined as runs that the ropes write out later.
    static void joinAt(GU_IsectCurve &c1, int e1, GU_IsectCurve &c2, int e2,
                       PointRopes *ropes = nullptr);
    // Indexes the curve slots unless an outer pass did; true when it did.
    bool openSlots();
    void closeSlots(bool opened);

    std::list<std::unique_ptr<GU_IsectNode>> myNodes; // newest first
    std::unique_ptr<NodeIndex> myIndex;
    std::unique_ptr<SlotIndex> mySlots;
    GEO_Primitive *mySurfA = nullptr;
    GEO_Primitive *mySurfB = nullptr;
};
