// The first area that several cutting curves enclose together. Curves are
// added one after another (as trim loops with their primitives); their
// crossings become the nodes of a graph, and the first closed cycle of
// that graph is the area. A network that encloses nothing can close its
// curves against the domain boundary.
#pragma once

#include <memory>
#include <vector>

#include "geo/GD_TrimLoop.h"

class GD_Primitive;
class GD_TrimRegion;

class GD_TrimCurveNetwork {
public:
    // orientation: the clockwise bit the region's loop should have.
    GD_TrimCurveNetwork(int orientation, float tol);
    ~GD_TrimCurveNetwork();
    GD_TrimCurveNetwork(const GD_TrimCurveNetwork &) = delete;
    GD_TrimCurveNetwork &operator=(const GD_TrimCurveNetwork &) = delete;

    // Takes the loop. 1 when a cycle is known afterwards, else 0 (also when
    // one was known before: later curves are only kept). The crossing
    // searches of all the curves added share one work budget (a tree
    // build's); once it is spent, curves added meet no other.
    int addCurve(GD_Primitive *prim, GD_TrimLoop *loop);
    // The enclosed area as a new closed loop (the caller owns it), or null.
    GD_TrimLoop *getResultLoop() const;
    // Fills the region with curve references for the found cycle, or from
    // the domain boundary (xmin, xmax, ymin, ymax) when there is none: 0 on
    // success, 1 when no area was found, 2 when the curves meet the
    // boundary once or more than twice.
    int buildRegion(const float box[4], GD_TrimRegion *region);

    int getState() const { return myState; }
    // What the crossing searches have spent of their shared budget.
    const GD_TrimWork &work() const { return myWork; }

private:
    struct Curve;
    struct Node;
    // One stretch of the cycle: a curve between two of its parameters, in
    // the direction of travel.
    struct Portion {
        int curve;
        float t0, t1;
    };

    float paramOn(int node, int curve) const;
    void insertNode(int curve, int node);
    int newNode(int a, int b, float ta, float tb);
    void neighbours(int node, std::vector<int> &out) const;
    int searchCycle(int start);
    // The portions of the found cycle (empty for a closed curve).
    void cyclePortions(std::vector<Portion> &out) const;
    int sharedCurve(int n, int m) const;
    // The portions' loop, joined in the direction of travel and closed with
    // a straight segment (the caller owns it), or null without portions.
    GD_TrimLoop *portionLoop(const std::vector<Portion> &portions) const;
    // clockwise: the turn of the portions' loop, or -1 to find it.
    int fillRegion(const std::vector<Portion> &portions, GD_TrimRegion *region,
                   int clockwise = -1) const;

    int myState = -1;
    std::vector<std::unique_ptr<Curve>> myCurves;
    std::vector<Node> myNodes;
    int myOrientation;
    float myTol;
    GD_TrimWork myWork;
};
