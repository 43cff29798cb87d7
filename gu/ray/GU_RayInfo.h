// The query and hit record of the ray tree (GU_RayInfo), its distance
// record (GU_RayMinInfo) and the collection of intersection curves that
// surface-against-surface leaves deposit (GU_CurveNetwork).
#pragma once

#include "gu/ray/GU_CurveNetwork.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <cstdint>
#include <memory>
#include <vector>

class GD_TrimLoop;
class GEO_Primitive;
class GU_PatchHull;
class GU_RayLeaf;
class UT_Interrupt;

// Search modes of a ray query.
enum GU_RayFindType { GU_FIND_NEAREST = 0, GU_FIND_FARTHEST = 1, GU_FIND_ALL = 2 };
static_assert(GU_FIND_ALL == 2, "mode 2 keeps every hit");

// What the surface intersections could not resolve: more boundary points
// than they trace, patches that meet without crossing a boundary, or
// patches that touch (or lie on one another) where they meet.
enum GU_IsectWarning : int {
    GU_ISECT_WARN_TOO_MANY_POINTS = 1,
    GU_ISECT_WARN_CLOSED_LOOP = 2,
    GU_ISECT_WARN_TOUCHING = 4,
};
static_assert(GU_ISECT_WARN_CLOSED_LOOP == 2 && GU_ISECT_WARN_TOUCHING == 4, "warning bits");

// One hit of an every-hit query.
struct GU_RayHit {
    float t, u, v, d;
};

// Intersection curves deposited by queries are those of the curve network.
using GU_NetworkCurve = GU_IsectCurve;

class GU_RayInfo {
public:
    GU_RayInfo() {}
    GU_RayInfo(const GU_RayInfo &) = delete;
    GU_RayInfo &operator=(const GU_RayInfo &) = delete;

    // Sets the range, mode, tolerance and flags and clears the hit.
    void init(float tmaxIn = 1e18f, float tminIn = 0, int modeIn = GU_FIND_NEAREST,
              float tol = 0.1f, int ignoreTrimsIn = 1, int segment = 0);
    // Mode 2 keeps a list of every hit; other modes drop it.
    void setFindType(int mode);
    int findType() const { return myMode; }
    // Offers a hit: 1 when recorded, 0 when rejected (outside [tmin, tmax],
    // or the same hit as the recorded one within the hit tolerance and not
    // better, or, when trims count, outside the trim loops of the spline
    // surface prim at its parameters u, v, or a new entry of the hit list
    // that the memory budget refuses: see myHitsRefused). Nearest mode
    // lowers tmax to t + hit tolerance, farthest mode raises tmin to t -
    // hit tolerance.
    int insertHit(float t, float u, float v, float d, const GEO_Primitive *prim);
    // Carries a refusal of inner, a record a leaf gathered hits in for this
    // query, over: true when inner's hit list was refused.
    bool takeRefusal(const GU_RayInfo &inner)
    {
        if (inner.myHitsRefused)
            myHitsRefused = 1;
        return inner.myHitsRefused != 0;
    }
    // Whether (u, v) lies in the kept part of a spline surface's domain
    // (true for an untrimmed surface). The surface's loop tree is built on
    // the first hit offered on it, polling myInterrupt, and kept for the
    // rest of this query: later hits on the same surface test against it,
    // a hit on another surface builds that one's in its place.
    bool insideTrims(const GEO_Primitive &prim, float u, float v);
    // Takes the curves over (the network made on first use).
    void addCurves(std::vector<std::unique_ptr<GU_NetworkCurve>> &curves);
    void addCurves(GU_CurveNetwork &network) { addCurves(network.curves); }
    // Resets the record for the next cast of a walk along one ray: tmin
    // just past t (at least the next float above it), tmax back to far,
    // no hit.
    void advancePast(float t, float far);

    // Hits of mode 2, in the order recorded.
    const std::vector<GU_RayHit> *hitList() const { return myHitList.get(); }
    std::vector<GU_RayHit> *hitList() { return myHitList.get(); }
    GU_CurveNetwork *curves() const { return myCurves.get(); }

    const GEO_Primitive *myPrim = nullptr;
    UT_Vector3 myNml = UT_Vector3(0, 0, 0);
    float myTmin = 0;
    float myTmax = 0;
    float myT = 0;
    float myU = 0, myV = 0;
    float myD = 1e18f;
    float myTol = 0;
    float myHitTol = 0.01f;
    float myStepTol = 0.01f;     // step of the patch searches
    int myStepsPerUnit = 100;    // steps per unit of surface parameter
    int myIgnoreTrims = 1;
    int mySegment = 0;           // the ray is a segment
    int myHasHit = 0;
    int myHitLimit = 0;          // 0 unlimited
    // Set (with the budget's error) when the hit list could not grow
    // within the memory budget: the list lacks hits, and a query that
    // answers with it fails instead (the tree intersections return -1).
    int myHitsRefused = 0;
    // Marching steps the surface intersections of this query may still
    // take; a trace that runs out reports an interruption.
    long long myMarchBudget = 1 << 22;
    // Warnings of the surface intersections (GU_IsectWarning bits).
    int myIsectWarnings = 0;
    // The interrupt the query polls (null: it does not poll); init keeps
    // it. A cook sets its context's.
    UT_Interrupt *myInterrupt = nullptr;
    // The last spline-surface leaf and patch node that reported a hit, and
    // whether both are valid (a warm start for the next nearby ray). They
    // belong to the tree whose identity is myLastTree: a tree handed a
    // record last used on another tree, or on itself before a rebuild,
    // clears them before its leaves see it, so a node is only ever entered
    // through the tree that holds it.
    const GU_RayLeaf *myLastLeaf = nullptr;
    GU_PatchHull *myLastPatch = nullptr;
    int myLastValid = 0;
    uint64_t myLastTree = 0;

private:
    // Whether the hit list has room for one more hit, growing it within
    // the memory budget; a refusal sets myHitsRefused and adds the error.
    bool hitListMayGrow();

    struct TrimTreeDelete {
        void operator()(GD_TrimLoop *tree) const;
    };

    std::unique_ptr<std::vector<GU_RayHit>> myHitList;
    // The loop tree of the last trimmed surface a hit was offered on (null
    // when its profiles make no loops), and that surface and profiles.
    std::unique_ptr<GD_TrimLoop, TrimTreeDelete> myTrimTree;
    const GEO_Primitive *myTrimPrim = nullptr;
    const void *myTrimProfiles = nullptr;
    std::unique_ptr<GU_CurveNetwork> myCurves;
    int myMode = GU_FIND_NEAREST;
};

// The closest-point and closest-pair record. Distances are squared.
struct GU_RayMinInfo {
    float stop = 0;    // the search may end once best falls below it
    float best = 1e18f; // in: the search radius squared; lowered by leaves
    float d2 = 0;      // distance of the reported pair
    float u1 = 0, v1 = 0; // on the asking side
    float u2 = 0, v2 = 0; // on the other side (pairs only)
    int refine = 0;
    const GEO_Primitive *prim1 = nullptr; // primitive of the reported point
    const GEO_Primitive *prim2 = nullptr;
    // The interrupt the search polls (null: it does not poll); init keeps
    // it.
    UT_Interrupt *interrupt = nullptr;
    // The pairs of patch pieces a refining pair search may still minimise
    // (negative: no bound); once none is left the pieces it reaches offer
    // nothing.
    long long minimisations = -1;

    void init(float radius2, float stopAt = 0)
    {
        UT_Interrupt *keep = interrupt;
        *this = GU_RayMinInfo();
        best = radius2;
        stop = stopAt;
        interrupt = keep;
    }
    // Lowers the bound to d2 when d2 is strictly below it: 1, else 0.
    int improve(float d2)
    {
        if (!(d2 < best))
            return 0;
        best = d2;
        return 1;
    }
    // Records the found pair: its distance and the parameters of both sides.
    void setFound(float dist2, float u, float v, float otherU, float otherV)
    {
        d2 = dist2;
        u1 = u;
        v1 = v;
        u2 = otherU;
        v2 = otherV;
    }
    // Exchanges the two sides.
    void swapSides();
};
