#include "gu/ray/GU_RaySplineLeaves.h"

#include "geo/GEO_SplineSurface.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayLeaves.h"

#include <algorithm>
#include <cmath>

namespace {

GU_RayBox
rsHullBox(const std::vector<UT_Vector4> &cvs, int rational)
{
    GU_RayBox b;
    bool first = true;
    for (const UT_Vector4 &h : cvs) {
        float w = rational && h.w() != 0 ? h.w() : 1.0f;
        UT_Vector3 p(h.x() / w, h.y() / w, h.z() / w);
        if (first)
            b.initPoint(p);
        else
            b.enlarge(p);
        first = false;
    }
    return b;
}

} // namespace

namespace {

// The bilinear patch of a quad leaf: rows (A, D) and (B, C), intervals
// from the leaf's parameter ranges.
void
rsQuadPatch(const GU_RayQuadLeaf &q, GU_PatchHull &patch)
{
    patch.setPatch(2, 2, q.myUStart, q.myUScale, q.myVStart, q.myVScale, 0);
    const UT_Vector3 *c[4] = {&q.myC[0], &q.myC[3], &q.myC[1], &q.myC[2]};
    for (int i = 0; i < 4; i++)
        patch.point(i / 2, i % 2) = UT_Vector4(c[i]->x(), c[i]->y(), c[i]->z(), 1);
    patch.computeBounds();
}

bool
rsIsCurveSpan(GU_RayLeafKind k)
{
    return k == GU_RayLeafKind::BezierCurve || k == GU_RayLeafKind::NURBCurve;
}

bool
rsIsSurfacePatch(GU_RayLeafKind k)
{
    return k == GU_RayLeafKind::BezierSurface || k == GU_RayLeafKind::NURBSurface;
}

} // namespace

// ---------------------------------------------------------------------------
// Curve spans

GU_RayBezierCurveLeaf::GU_RayBezierCurveLeaf(const GEO_Primitive *prim, int span,
                                             std::vector<UT_Vector4> cvs, float u0, float u1,
                                             int rational)
    : GU_RayCurveSpanLeaf(nullptr), mySpan(span), myCvs(std::move(cvs)), myU0(u0), myU1(u1),
      myRational(rational)
{
    myPrim = prim;
    for (const UT_Vector4 &p : myCvs)
        if (!GUrayFinite(p)) {
            setDegenerate();
            return;
        }
    if (myCvs.empty()) {
        setDegenerate();
        return;
    }
    myBox = rsHullBox(myCvs, myRational);
    myBox.expand(0.001f, 0.001f);
}

GU_CurveHull &
GU_RayBezierCurveLeaf::getHull()
{
    if (!myHull) {
        myHull = std::make_unique<GU_CurveHull>();
        myHull->setSize(int(myCvs.size()), myU0, myU1 - myU0, myRational);
        myHull->cvs = myCvs;
        myHull->box = myBox;
    }
    return *myHull;
}

int
GU_RayCurveSpanLeaf::sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    GU_CurveHull &hull = getHull();
    GU_RayBox saved = hull.box;
    for (int a = 0; a < 3; a++) {
        hull.box.lo[a] -= info.myTol;
        hull.box.hi[a] += info.myTol;
    }
    int n = hull.sendRay(org, dir, info, 4);
    hull.box = saved;
    if (n > 0)
        info.myPrim = myPrim;
    return n;
}

int
GU_RayCurveSpanLeaf::intersect(GU_RayLeaf &other, GU_RayInfo &info)
{
    GU_RayLeafKind k = other.kind();
    if (k == GU_RayLeafKind::Polyline) {
        // The polyline shoots its edges at this span; the parameters are
        // exchanged on the way back.
        GU_RayInfo tmp;
        tmp.init(1e18f, 0, GU_FIND_ALL, 0.1f, 1);
        int n = other.intersect(*this, tmp);
        if (n < 0 || info.takeRefusal(tmp))
            return -1;
        int kept = 0;
        for (const GU_RayHit &h : *tmp.hitList())
            kept += info.insertHit(h.u, h.t, 0, h.d, myPrim);
        return kept;
    }
    if (rsIsCurveSpan(k)) {
        GU_CurveHull &mine = getHull();
        GU_CurveHull &theirs = static_cast<GU_RayCurveSpanLeaf &>(other).getHull();
        int depth = mine.cvs.size() == 2 && theirs.cvs.size() == 2 ? 0 : 4;
        return mine.intersectCurve(theirs, info, depth);
    }
    if (k == GU_RayLeafKind::Quad) {
        GU_PatchHull patch;
        rsQuadPatch(static_cast<GU_RayQuadLeaf &>(other), patch);
        return getHull().intersectPatch(patch, info, 4);
    }
    if (rsIsSurfacePatch(k))
        return getHull().intersectPatch(static_cast<GU_RaySurfacePatchLeaf &>(other).getPatch(),
                                        info, 4);
    return -1;
}

int
GU_RayCurveSpanLeaf::minDistance(GU_RayLeaf &other, GU_RayMinInfo &m)
{
    GU_RayLeafKind k = other.kind();
    if (k == GU_RayLeafKind::Polyline) {
        // Each edge of the run as a straight span of its own, its
        // parameter the vertex index plus the fraction along the edge.
        const auto &run = static_cast<const GU_RayPolylineLeaf &>(other);
        const std::vector<UT_Vector3> &pts = run.points();
        GU_CurveHull &mine = getHull();
        GU_CurveHull edge;
        int found = 0;
        for (size_t e = 0; e + 1 < pts.size(); e++) {
            edge.setSize(2, float(run.startVertex()) + float(e), 1, 0);
            edge.cvs[0] = UT_Vector4(pts[e].x(), pts[e].y(), pts[e].z(), 1);
            edge.cvs[1] = UT_Vector4(pts[e + 1].x(), pts[e + 1].y(), pts[e + 1].z(), 1);
            edge.computeBounds();
            if (mine.nearestPair(edge, m, 4)) {
                m.prim1 = myPrim;
                m.prim2 = run.prim();
                found = 1;
            }
        }
        return found;
    }
    if (rsIsCurveSpan(k))
        return getHull().nearestPair(static_cast<GU_RayCurveSpanLeaf &>(other).getHull(), m, 4);
    return 0;
}

int
GU_RayCurveSpanLeaf::minDistance(const UT_Vector3 &p, GU_RayMinInfo &m)
{
    return getHull().nearestPoint(p, m, 4);
}

// ---------------------------------------------------------------------------
// Surface patches

int
GU_RaySurfacePatchLeaf::sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    GU_PatchHull &patch = getPatch();
    if (info.myLastValid && info.myLastLeaf != this)
        info.myLastValid = 0;
    const GEO_Primitive *saved = info.myPrim;
    info.myPrim = myPrim;
    int n = 0;
    if (info.mySegment) {
        // After a segment hit the record's node is one of this patch's or
        // none: a node another leaf left must not be taken for this leaf's
        // on the next ray. A miss leaves the record's warm start as it was.
        GU_PatchHull *prior = info.myLastPatch;
        info.myLastPatch = nullptr;
        n = patch.sendRaySegment(org, dir, info);
        if (n <= 0)
            info.myLastPatch = prior;
    } else {
        // A nearby ray often hits the node that the last one hit (the
        // record's node is this leaf's: its last leaf is this one, and the
        // tree cleared a record that came from another tree). Its hit bounds
        // the search over the whole patch, which then passes over every
        // node beyond it: the node's crossing need not be the patch's
        // nearest (or farthest) one. An every-hit query searches the whole
        // patch alone: the node would report its crossings twice.
        if (info.myLastValid && info.myLastPatch && info.findType() != GU_FIND_ALL)
            n = info.myLastPatch->sendRay(org, dir, info, 0, 0);
        // One hit kept by either search counts once, as from one search.
        n = std::max(n, patch.sendRay(org, dir, info, GU_HULL_MAX_LEVEL, 0));
    }
    if (n <= 0) {
        info.myPrim = saved;
        return 0;
    }
    if (!info.myPrim)
        info.myPrim = myPrim;
    info.myLastLeaf = this;
    info.myLastValid = 1;
    // The patch records the hit in the surface's own knot domain: the
    // surface's normal there is the hit's.
    if (const auto *surf = dynamic_cast<const GEO_SplineSurface *>(myPrim)) {
        UT_Vector3 nml;
        if (surf->evaluateSmoothNormal(info.myU, info.myV, nml) >= 0)
            info.myNml = nml;
    }
    return n;
}

int
GU_RaySurfacePatchLeaf::intersect(GU_RayLeaf &other, GU_RayInfo &info)
{
    GU_RayLeafKind k = other.kind();
    if (k == GU_RayLeafKind::Quad) {
        GU_PatchHull patch;
        rsQuadPatch(static_cast<GU_RayQuadLeaf &>(other), patch);
        return getPatch().intersectPatch(patch, info);
    }
    if (rsIsSurfacePatch(k))
        return getPatch().intersectPatch(static_cast<GU_RaySurfacePatchLeaf &>(other).getPatch(),
                                         info);
    // Curves meet surfaces from the curve side.
    return -1;
}

int
GU_RaySurfacePatchLeaf::minDistance(GU_RayLeaf &other, GU_RayMinInfo &m)
{
    GU_RayLeafKind k = other.kind();
    if (k == GU_RayLeafKind::Polyline || rsIsCurveSpan(k)) {
        m.swapSides();
        int r = other.minDistance(*this, m);
        m.swapSides();
        return r;
    }
    if (k == GU_RayLeafKind::Quad) {
        GU_PatchHull patch;
        rsQuadPatch(static_cast<GU_RayQuadLeaf &>(other), patch);
        return getPatch().nearestPair(patch, m, 4);
    }
    if (rsIsSurfacePatch(k))
        return getPatch().nearestPair(static_cast<GU_RaySurfacePatchLeaf &>(other).getPatch(), m,
                                      4);
    return 0;
}

int
GU_RaySurfacePatchLeaf::minDistance(const UT_Vector3 &p, GU_RayMinInfo &m)
{
    return getPatch().nearestPoint(p, m, 4);
}
