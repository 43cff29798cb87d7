#include "gu/GU_PrimSplineSurface.h"

#include "geo/GB_Group.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_Detail.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/cache/GU_DisplayCache.h"
#include "gu/ray/GU_CurveNetwork.h"
#include "gu/GU_Poll.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayIntersect.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_Vector4.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// The hull seen by the surface cache

namespace {

// The spline surface behind a hull, or null for other hulls (which the
// cache sees bilinear between their vertices).
const GEO_SplineSurface *guSpline(const GEO_Hull *h)
{
    const auto *s = dynamic_cast<const GEO_SplineSurface *>(h);
    return s && !s->isDegenerate() ? s : nullptr;
}

} // namespace

GU_SplineCacheSurface::GU_SplineCacheSurface(const GEO_Hull *hull)
    : myHull(hull), myTrim(nullptr, GDdeleteLoopTree)
{
}

GU_SplineCacheSurface::~GU_SplineCacheSurface() {}

const GD_TrimLoop *
GU_SplineCacheSurface::getTrimLoops(UT_Interrupt *interrupt) const
{
    myTrim.reset();
    const GEO_SplineSurface *s = dynamic_cast<const GEO_SplineSurface *>(myHull);
    if (!s || !s->hasProfiles())
        return nullptr;
    // Building the tree refreshes the regions' cached loops, which belong to
    // the profile container; the surface itself is not changed.
    auto *profiles = const_cast<GEO_Profiles *>(s->getProfiles());
    myTrim.reset(profiles->buildLoopTree(0, interrupt));
    return myTrim.get();
}

void
GU_SplineCacheSurface::getValidInterval(int dir, int &first, int &last) const
{
    if (const GEO_SplineSurface *s = guSpline(myHull)) {
        if (dir == 0)
            s->getUIndexRange(first, last);
        else
            s->getVIndexRange(first, last);
        return;
    }
    first = 0;
    if (!myHull || !myHull->getNumRows() || !myHull->getNumCols()) {
        last = 0;
        return;
    }
    if (dir == 0)
        last = int(myHull->getNumCols()) - 1 + myHull->isWrappedU();
    else
        last = int(myHull->getNumRows()) - 1 + myHull->isWrappedV();
}

float
GU_SplineCacheSurface::getBreakpoint(int dir, int index) const
{
    if (const GEO_SplineSurface *s = guSpline(myHull)) {
        const GB_Basis *b = dir == 0 ? s->getUBasis() : s->getVBasis();
        if (index >= 0 && index < b->getLength())
            return b->getKnot(index);
    }
    return float(index);
}

int
GU_SplineCacheSurface::getBreakpointIndex(int dir, int index) const
{
    const GEO_SplineSurface *s = guSpline(myHull);
    if (!s)
        return GU_CacheSurface::getBreakpointIndex(dir, index);
    const GB_Basis *b = dir == 0 ? s->getUBasis() : s->getVBasis();
    int first, last;
    b->getValidInterval(first, last);
    int stop = index;
    return std::max(0, b->countKnotSteps(stop, first, index));
}

int
GU_SplineCacheSurface::isWrapped(int dir) const
{
    if (!myHull)
        return 0;
    return dir == 0 ? myHull->isWrappedU() : myHull->isWrappedV();
}

int
GU_SplineCacheSurface::evaluate(float u, float v, UT_Vector4 &pos) const
{
    if (!myHull)
        return -1;
    if (const GEO_SplineSurface *s = guSpline(myHull))
        return s->evaluateSpline(u, v, pos);
    return myHull->evaluate(u, v, pos, 0, 0);
}

int
GU_SplineCacheSurface::evaluateNormal(float u, float v, UT_Vector3 &nml) const
{
    if (!myHull)
        return -1;
    if (const GEO_SplineSurface *s = guSpline(myHull)) {
        if (s->evaluateSmoothNormal(u, v, nml) < 0) {
            nml.assign(0, 0, 0);
            return -1;
        }
        return 0;
    }
    float uu, vv;
    myHull->realToUnitDomain(u, v, uu, vv);
    if (myHull->evaluateNormal(nml, uu, vv) < 0) {
        nml.assign(0, 0, 0);
        return -1;
    }
    return 0;
}

int
GU_SplineCacheSurface::getAttributeSize(int attribClass) const
{
    const GEO_Detail *gdp = myHull ? myHull->getDetail() : nullptr;
    if (!gdp)
        return 0;
    if (attribClass == 1)
        return gdp->vertexAttribs().getDataSize();
    return attribClass == 0 ? gdp->pointAttribs().getDataSize() : 0;
}

int
GU_SplineCacheSurface::evaluateWithAttributes(float u, float v, UT_Vector4 &pos,
                                              GB_AttributeData &values,
                                              const GB_AttribOffsetList &list) const
{
    if (!myHull)
        return -1;
    if (const GEO_SplineSurface *s = guSpline(myHull))
        return s->evaluateSplineWithAttributes(u, v, pos, values, list);
    return myHull->evaluateWithAttributes(u, v, pos, values, list, 0, 0);
}

namespace {

// What the lattice and isoparm evaluations of a spline surface share: the
// valid knot index ranges, the divisions inside a span and the cache's
// sample counts in U and V.
struct GU_SplineLattice {
    int fu = 0, lu = 0, fv = 0, lv = 0;
    unsigned div = 0;
    int nu = 0, nv = 0, openU = 1, openV = 1;
};

bool
latticeOf(const GU_CacheSurface &c, const GEO_SplineSurface &s, int steps, GU_SplineLattice &l)
{
    if (steps < 1)
        return false;
    s.getUIndexRange(l.fu, l.lu);
    s.getVIndexRange(l.fv, l.lv);
    l.div = unsigned(steps - 1);
    l.openU = c.isWrapped(0) ? 0 : 1;
    l.openV = c.isWrapped(1) ? 0 : 1;
    std::vector<float> b;
    c.getBreakpointValues(0, b);
    l.nu = b.empty() ? 0 : int(b.size() - 1) * steps + l.openU;
    c.getBreakpointValues(1, b);
    l.nv = b.empty() ? 0 : int(b.size() - 1) * steps + l.openV;
    return l.nu > 0 && l.nv > 0;
}

} // namespace

void
GU_SplineCacheSurface::evaluateLattice(int steps, UT_Vector4 *out, GB_AttributeData *values,
                                       const GB_AttribOffsetList &list) const
{
    const GEO_SplineSurface *s = guSpline(myHull);
    GU_SplineLattice l;
    if (!s || !latticeOf(*this, *s, steps, l)) {
        GU_CacheSurface::evaluateLattice(steps, out, values, list);
        return;
    }
    int spansV = -1;
    int rows = values ? s->evaluateBreakpointMesh(l.fu, l.lu, l.fv, l.lv, l.div, l.div, out,
                                                  values, list, spansV)
                      : s->evaluateBreakpointMesh(l.fu, l.lu, l.fv, l.lv, l.div, l.div, out,
                                                  spansV);
    // A lattice laid out otherwise than the cache counts (knots the two
    // countings part on) is sampled one by one instead.
    if (rows != l.nu || spansV * steps + l.openV != l.nv)
        GU_CacheSurface::evaluateLattice(steps, out, values, list);
}

void
GU_SplineCacheSurface::evaluateIsoparms(int steps, UT_Vector4 *out, GB_AttributeData *values,
                                        const GB_AttribOffsetList &list) const
{
    const GEO_SplineSurface *s = guSpline(myHull);
    GU_SplineLattice l;
    if (!s || !latticeOf(*this, *s, steps, l)) {
        GU_CacheSurface::evaluateIsoparms(steps, out, values, list);
        return;
    }
    // The lines along V at every U breakpoint, then those along U after
    // them.
    int spansV = -1, spansU = -1;
    int linesU = values ? s->evaluateVIsoparms(l.fu, l.lu, l.fv, l.lv, l.div, out, values, list,
                                               spansV)
                        : s->evaluateVIsoparms(l.fu, l.lu, l.fv, l.lv, l.div, out, spansV);
    const int wantLinesU = (l.nu - l.openU) / steps;
    const size_t second = size_t(wantLinesU + l.openU) * size_t(l.nv);
    int linesV = -1;
    if (linesU == wantLinesU && spansV * steps + l.openV == l.nv)
        linesV = values ? s->evaluateUIsoparms(l.fu, l.lu, l.fv, l.lv, l.div, out + second,
                                               values + second, list, spansU)
                        : s->evaluateUIsoparms(l.fu, l.lu, l.fv, l.lv, l.div, out + second,
                                               spansU);
    // Isoparms laid out otherwise than the cache counts are sampled one by
    // one instead.
    if (linesV != (l.nv - l.openV) / steps || spansU * steps + l.openU != l.nu)
        GU_CacheSurface::evaluateIsoparms(steps, out, values, list);
}

int
GU_SplineCacheSurface::getVertexSpans(int r, int c, int &firstU, int &lastU, int &firstV,
                                      int &lastV) const
{
    if (!myHull || r < 0 || c < 0 || unsigned(r) >= myHull->getNumRows() ||
        unsigned(c) >= myHull->getNumCols())
        return -1;
    // A spline vertex moves the knot spans its basis functions cover.
    if (const GEO_SplineSurface *s = guSpline(myHull))
        return s->getVertexKnotRange(r, c, firstU, lastU, firstV, lastV);
    // Bilinear between vertices: vertex c moves the spans on either side
    // of breakpoint c. On a wrapped direction vertex 0 also closes the
    // last span, which takes the whole direction.
    auto range = [](int i, int last, int wrapped, int &lo, int &hi) {
        lo = std::max(0, i - 1);
        hi = std::min(last, i + 1);
        if (wrapped && i == 0) {
            lo = 0;
            hi = last;
        }
    };
    int f, lu, lv;
    getValidInterval(0, f, lu);
    getValidInterval(1, f, lv);
    range(c, lu, myHull->isWrappedU(), firstU, lastU);
    range(r, lv, myHull->isWrappedV(), firstV, lastV);
    return 0;
}

// ---------------------------------------------------------------------------

GU_SplineSurface::GU_SplineSurface(GEO_Hull *surface)
    : mySurface(surface), myCacheSurface(surface)
{
}

GU_SplineSurface::~GU_SplineSurface() {}

int
GU_SplineSurface::buildGrid(GEO_Hull *surface, int rows, int cols, int surfaceType, int wrapU,
                            int wrapV, int appendPoints, UT_Interrupt *interrupt)
{
    if (!surface || rows < 0 || cols < 0 || surface->setSize(rows, cols) < 0)
        return -1;
    // The grid's own flags: a surface's wrap and open reshape its bases, and
    // a surface made again in place (a rebuild into the elements of the
    // last cook) still holds the bases of its last shape, whose wrap would
    // add lines to the new grid.
    GUsetGridWraps(surface, wrapU, wrapV);
    surface->setConnectivity(surfaceType);
    if (!appendPoints)
        return 0;

    GEO_Detail *gdp = surface->getDetail();
    GU_Poll intr(interrupt);
    unsigned nr = surface->getNumRows(), nc = surface->getNumCols();
    // The operation's size: one step per 256 vertices.
    int started = intr.opStart("Building Surface", int((unsigned long long)nr * nc / 256));
    unsigned firstPoint = gdp->numPoints();
    bool stopped = !started;
    unsigned char counter = 0;
    for (unsigned r = 0; r < nr && !stopped; r++) {
        for (unsigned c = 0; c < nc; c++) {
            GEO_Point *pt = gdp->appendPoint();
            if (!pt) {
                stopped = true;
                break;
            }
            (*surface)(r, c).setPt(pt);
            if (counter++ == 0 && intr.opInterrupt()) {
                stopped = true;
                break;
            }
        }
    }
    intr.opEnd();
    if (!stopped)
        return 0;
    // An unfinished grid would be a surface folded onto one point: take the
    // points back off and report the failure so the builder drops the
    // surface.
    for (unsigned r = 0; r < nr; r++)
        for (unsigned c = 0; c < nc; c++)
            (*surface)(r, c).setPt(nullptr);
    while (gdp->numPoints() > firstPoint)
        gdp->deletePoint(gdp->numPoints() - 1, 0);
    return -1;
}

GEO_Primitive *
GU_SplineSurface::getPrimitive()
{
    return mySurface;
}

GEO_Primitive *
GU_SplineSurface::convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints)
{
    if (!mySurface)
        return nullptr;
    unsigned type = mySurface->getTypeId();
    if (!(unsigned(parms.toType) & type)) {
        GEO_Primitive *made = convertNew(parms);
        if (!made)
            return nullptr;
        if (usedPoints)
            mySurface->addPointRefToGroup(*usedPoints);
        if (GB_PrimitiveGroup *del = parms.getDeletePrimGroup(nullptr))
            del->add(mySurface);
        else
            mySurface->getDetail()->deletePrimitive(mySurface, usedPoints ? 0 : 1);
        return made;
    }
    mySurface->setConnectivity(parms.surfaceType);
    raiseOrderU(parms.orderU);
    raiseOrderV(parms.orderV);
    return mySurface;
}

GEO_Primitive *
GU_SplineSurface::convertNew(GU_ConvertParms &parms)
{
    if (!mySurface)
        return nullptr;
    // Other types are sampled into meshes and polygons.
    if (!(unsigned(parms.toType) & mySurface->getTypeId()))
        return convertToPolygons(parms);
    // The own type: a copy with new points, then the requested connectivity,
    // orders and groups.
    GEO_Primitive *made = mySurface->copy(0);
    if (!made)
        return nullptr;
    return GUfinishSurfaceConversion(*mySurface, made, parms);
}

// -- Order raising (the NURB and Bezier surfaces' own elevation) --

int
GU_SplineSurface::raiseOrder(GEO_Hull *s, int alongU, int order)
{
    GEO_Detail *gdp = s ? s->getDetail() : nullptr;
    if (!gdp || order < 2 || order > GB_Basis::theMaxOrder)
        return -1;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = GU_Curve::carriedAttributes(*gdp, vl, pl);
    if (auto *n = dynamic_cast<GEO_PrimNURBMesh *>(s)) {
        if (order <= (alongU ? n->getUOrder() : n->getVOrder()))
            return -1;
        if (list)
            return alongU ? n->elevateUOrder(order, *list) : n->elevateVOrder(order, *list);
        return alongU ? n->elevateUOrder(order) : n->elevateVOrder(order);
    }
    if (auto *b = dynamic_cast<GEO_PrimBezierMesh *>(s)) {
        if (order <= (alongU ? b->getUOrder() : b->getVOrder()))
            return -1;
        if (list)
            return alongU ? b->elevateUOrder(order, *list) : b->elevateVOrder(order, *list);
        return alongU ? b->elevateUOrder(order) : b->elevateVOrder(order);
    }
    return -1;
}


GEO_Curve *
GU_SplineSurface::makeUCurve(int, GU_Detail *)
{
    return nullptr;
}

GEO_Curve *
GU_SplineSurface::makeVCurve(int, GU_Detail *)
{
    return nullptr;
}

GEO_Primitive *
GU_SplineSurface::convertBasis(unsigned, int, int, int, int, int, int)
{
    return nullptr;
}

GU_SplineSurface *
GU_SplineSurface::cutU(float, float, int *, int *, int)
{
    return nullptr;
}

GU_SplineSurface *
GU_SplineSurface::cutV(float, float, int *, int *, int)
{
    return nullptr;
}

void
GU_SplineSurface::openAtU(float)
{
}

void
GU_SplineSurface::openAtV(float)
{
}

int
GU_SplineSurface::raiseOrderU(int order)
{
    return raiseOrder(mySurface, 1, order);
}

int
GU_SplineSurface::raiseOrderV(int order)
{
    return raiseOrder(mySurface, 0, order);
}
// -- end of order raising --

int
GU_SplineSurface::intersectRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
                               float *dist, UT_Vector3 *pos, UT_Vector3 *nml, int accurate,
                               float *u, float *v, int option)
{
    if (!mySurface)
        return 0;
    // The quick answer: where the ray enters the surface's bounding box,
    // with the box face's normal.
    if (!accurate)
        return boxPick(*mySurface, org, dir, tmax, dist, pos, nml);
    // option says whether the trims are ignored (nonzero) or cut hits away;
    // accurate above 1 intersects the ray as a line segment with the
    // patches instead of subdividing them down to it.
    GU_RayInfo info;
    info.init(tmax, 0, GU_FIND_NEAREST, tol, option, accurate > 1 ? 1 : 0);
    if (rayQuery(org, dir, info) <= 0 || !info.myHasHit)
        return 0;
    if (dist)
        *dist = info.myT;
    const GEO_SplineSurface *s = guSpline(mySurface);
    if (pos || nml) {
        UT_Vector4 p(0, 0, 0, 1), su(0, 0, 0, 0), sv(0, 0, 0, 0);
        if (s) {
            s->evaluateSpline(info.myU, info.myV, p);
            s->evaluateSpline(info.myU, info.myV, su, 1, 0);
            s->evaluateSpline(info.myU, info.myV, sv, 0, 1);
        } else {
            p = UT_Vector4(org.x() + info.myT * dir.x(), org.y() + info.myT * dir.y(),
                           org.z() + info.myT * dir.z(), 1);
        }
        if (pos)
            *pos = UT_Vector3(p.x(), p.y(), p.z());
        if (nml)
            *nml = cross(UT_Vector3(su.x(), su.y(), su.z()), UT_Vector3(sv.x(), sv.y(), sv.z()));
    }
    if (u)
        *u = info.myU;
    if (v)
        *v = info.myV;
    return 1;
}

int
GU_SplineSurface::sendAccurateRay(GU_RayIntersect *ri, const UT_Vector3 &org,
                                  const UT_Vector3 &dir, GU_RayInfo &info)
{
    GU_RayTree *tree = GUrayTree(ri);
    if (!tree)
        return 0;
    // A tight tolerance first keeps a grazing pass from winning over the
    // true crossing; the caller's own catches what that misses.
    const float tight = 0.003f;
    int n;
    if (info.myTol > tight) {
        float tol = info.myTol;
        info.myTol = tight;
        n = tree->sendRay(org, dir, info);
        info.myTol = tol;
        if (n >= 0 && (n == 0 || !info.myHasHit))
            n = tree->sendRay(org, dir, info);
    } else {
        n = tree->sendRay(org, dir, info);
    }
    return n < 0 ? 0 : n;
}

int
GU_SplineSurface::rayQuery(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    int created = 0;
    GU_RayIntersect *ri = getRayIntersector(&created);
    std::unique_ptr<GU_RayIntersect> owned(created ? ri : nullptr);
    return sendAccurateRay(ri, org, dir, info);
}

namespace {

// Runs the tree of a against the tree of b with the record; trees made for
// the call are deleted on return.
int
guSurfaceTreeQuery(GU_Primitive &a, GU_Primitive &b, GU_RayInfo &info)
{
    int createdA = 0, createdB = 0;
    GU_RayIntersect *ra = a.getRayIntersector(&createdA);
    std::unique_ptr<GU_RayIntersect> ownedA(createdA ? ra : nullptr);
    GU_RayIntersect *rb = b.getRayIntersector(&createdB);
    std::unique_ptr<GU_RayIntersect> ownedB(createdB ? rb : nullptr);
    GU_RayTree *ta = GUrayTree(ra), *tb = GUrayTree(rb);
    if (!ta || !tb)
        return 0;
    // A tree whose build failed is empty: the query fails with its error
    // instead of answering "no intersection".
    if (ta->reportFailure() || tb->reportFailure())
        return -1;
    return ta->intersect(*tb, info);
}

} // namespace

int
GU_SplineSurface::intersectSurface(GU_Primitive *other, GU_CurveNetwork &curves, float tol,
                                   float step, int maxIter, int refine, UT_Interrupt *interrupt)
{
    GU_RayInfo info;
    info.init(1.0f, 0, GU_FIND_ALL, tol);
    info.myInterrupt = interrupt;
    if (!other || other == this || !mySurface)
        return 0;
    info.myStepTol = std::max(std::isfinite(step) ? step : 0.0f, 0.0001f);
    // The march's steps per unit of surface parameter: the caller's, at
    // least one.
    info.myStepsPerUnit = std::max(maxIter, 1);
    GEO_Primitive *mine = mySurface;
    GEO_Primitive *theirs = other->getPrimitive();
    // The curves found belong to this surface and the other one.
    curves.setSurfaces(mine, theirs);
    int r = guSurfaceTreeQuery(*this, *other, info);
    curves.warnings |= info.myIsectWarnings;
    if (r < 0)
        return r;
    // The query keeps no hits of its own: its answer is the curves found.
    r = 0;
    if (GU_CurveNetwork *found = info.curves()) {
        r = int(found->curves.size());
        for (auto &c : found->curves) {
            if (!c)
                continue;
            c->prims[0] = mine;
            c->prims[1] = theirs;
        }
        // Which side of each surface every curve keeps, from the normals at
        // its middle.
        found->setSurfaces(mine, theirs);
        found->orientCurves(1, 1);
        found->setSurfaces(nullptr, nullptr);
        curves.takeCurves(*found);
        // Asked to refine, the set's pieces are joined into its graph: ends
        // within 0.5 in this surface's parameters and within half the 2D
        // tolerance in the other's share a node, and pieces join whichever
        // way they run.
        if (refine) {
            const float t2 = info.myStepTol;
            curves.buildTopology(UT_Vector4(0.5f, 0.5f, t2 / 2, t2 / 2), t2, t2, 1, interrupt);
        }
    }
    return r;
}

int
GU_SplineSurface::countIntersections(GU_Primitive *other, float tol, int limit)
{
    if (other == this)
        return 1;
    if (!other || !mySurface)
        return 0;
    GU_RayInfo info;
    // Counted by the leaves, which report their crossings as the answer.
    // An every-hit query would answer with its hit list instead, which
    // surface pairs leave empty: the count would always be 0.
    info.init(1.0f, 0, GU_FIND_NEAREST, tol);
    info.myHitLimit = std::max(limit, 0) + 1;
    int r = guSurfaceTreeQuery(*this, *other, info);
    if (r < 0)
        return 0;
    if (limit && r)
        r--;
    return r;
}

// ---------------------------------------------------------------------------
// Normals

void
GU_SplineSurface::addNewellEdge(const GEO_Point &pa, const GEO_Point &pb, UT_Vector3 &sum)
{
    const UT_Vector4 &a = pa.getPos(), &b = pb.getPos();
    sum.x() += (a.z() + b.z()) * (b.y() - a.y());
    sum.y() += (b.z() - a.z()) * (b.x() + a.x());
    sum.z() += (a.y() + b.y()) * (b.x() - a.x());
}

void
GU_SplineSurface::addQuadNormal(GEO_Point *p0, GEO_Point *p1, GEO_Point *p2, GEO_Point *p3,
                                int offset)
{
    if (!p0 || !p1 || !p2 || !p3)
        return;
    UT_Vector3 sum(0, 0, 0);
    addNewellEdge(*p0, *p1, sum);
    addNewellEdge(*p1, *p2, sum);
    addNewellEdge(*p2, *p3, sum);
    addNewellEdge(*p3, *p0, sum);
    float l2 = sum.x() * sum.x() + sum.y() * sum.y() + sum.z() * sum.z();
    if (l2 >= std::numeric_limits<float>::min() && l2 != 1.0f) {
        float s = 1.0f / std::sqrt(l2);
        sum = UT_Vector3(sum.x() * s, sum.y() * s, sum.z() * s);
    }
    GEO_Point *pts[4] = {p0, p1, p2, p3};
    GU_Primitive::addToPointSums(pts, 4, offset, sum);
}

void
GU_SplineSurface::accumulateNormal(int offset)
{
    if (!mySurface || offset < 0)
        return;
    unsigned R = mySurface->getNumRows(), C = mySurface->getNumCols();
    if (R < 2 || C < 2)
        return;
    unsigned quadsU = mySurface->isWrappedU() ? C : C - 1;
    unsigned quadsV = mySurface->isWrappedV() ? R : R - 1;
    GEO_Hull &h = *mySurface;
    for (unsigned r = 0; r < quadsV; r++) {
        unsigned r1 = (r + 1) % R;
        for (unsigned c = 0; c < quadsU; c++) {
            unsigned c1 = (c + 1) % C;
            addQuadNormal(h(r, c).getPt(), h(r, c1).getPt(), h(r1, c1).getPt(),
                          h(r1, c).getPt(), offset);
        }
    }
}

void
GUaddQuadNormal(const float *p0, const float *p1, const float *p2, const float *p3, float *n0,
                float *n1, float *n2, float *n3)
{
    const float *p[4] = {p0, p1, p2, p3};
    float s[3] = {0, 0, 0};
    for (int i = 0; i < 4; i++) {
        const float *a = p[i], *b = p[(i + 1) & 3];
        s[0] += (a[2] + b[2]) * (b[1] - a[1]);
        s[1] += (b[2] - a[2]) * (b[0] + a[0]);
        s[2] += (a[1] + b[1]) * (b[0] - a[0]);
    }
    float *n[4] = {n0, n1, n2, n3};
    for (float *acc : n)
        for (int k = 0; k < 3; k++)
            acc[k] += s[k];
}

// ---------------------------------------------------------------------------
// Caches

unsigned
GU_SplineSurface::displayCacheFlags() const
{
    return myDisplayCache ? myDisplayCache->flags() : 0;
}

unsigned
GU_SplineSurface::rayCacheFlags() const
{
    return myRayCache ? myRayCache->flags() : 0;
}

GU_DisplayCache *
GU_SplineSurface::getDisplayCache()
{
    return myDisplayCache && myDisplayCache->isValid() ? myDisplayCache.get() : nullptr;
}

int
GU_SplineSurface::buildDisplayCache(GU_CacheRequest &request)
{
    if (!mySurface)
        return 0;
    if (!myDisplayCache) {
        myDisplayCache.reset(new (std::nothrow) GU_SurfaceCache());
        if (!myDisplayCache)
            return 0;
    }
    request.primitive = mySurface;
    if (auto *gdp = dynamic_cast<GU_Detail *>(mySurface->getDetail()))
        gdp->flagPrimitiveCaches();
    return myDisplayCache->update(myCacheSurface, request);
}

GU_RayIntersect *
GU_SplineSurface::getRayCache()
{
    return myRayCache && myRayCache->isValid() ? myRayCache->tree() : nullptr;
}

int
GU_SplineSurface::buildRayCache()
{
    if (!mySurface)
        return 0;
    if (!myRayCache) {
        myRayCache.reset(new (std::nothrow) GU_RayCache());
        if (!myRayCache)
            return 0;
    }
    if (auto *gdp = dynamic_cast<GU_Detail *>(mySurface->getDetail()))
        gdp->flagPrimitiveCaches();
    if (!myRayCache->isValid())
        myRayCache->build(mySurface, 0);
    return 0;
}

GU_RayIntersect *
GU_SplineSurface::getRayIntersector(int *mustDelete)
{
    return cachedRayIntersector(
        mySurface ? dynamic_cast<GU_Detail *>(mySurface->getDetail()) : nullptr, mustDelete);
}

void
GU_SplineSurface::freeCaches()
{
    myDisplayCache.reset();
    myRayCache.reset();
}

void
GU_SplineSurface::notifyTranslate(int mask, const UT_Vector3 &delta)
{
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
    if ((mask & GU_CACHE_DISPLAY) && myDisplayCache)
        myDisplayCache->recordTranslate(delta);
}

void
GU_SplineSurface::notifyTransform(int mask, const UT_Matrix4 &m, int flag)
{
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
    if ((mask & GU_CACHE_DISPLAY) && myDisplayCache)
        myDisplayCache->recordTransform(m, flag);
}

void
GU_SplineSurface::widenChangedRegion(unsigned r, unsigned c)
{
    if (!myDisplayCache)
        return;
    int u0, u1, v0, v1;
    if (myCacheSurface.getVertexSpans(int(r), int(c), u0, u1, v0, v1) == 0)
        myDisplayCache->markRegionChanged(u0, u1, v0, v1);
}

void
GU_SplineSurface::notifyPointGroup(int mask, const GB_PointGroup *points)
{
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
    if (!(mask & GU_CACHE_DISPLAY) || !myDisplayCache || !points || !mySurface)
        return;
    GEO_Hull &h = *mySurface;
    for (unsigned r = 0; r < h.getNumRows(); r++)
        for (unsigned c = 0; c < h.getNumCols(); c++)
            if (points->contains(h(r, c).getPt()))
                widenChangedRegion(r, c);
}

void
GU_SplineSurface::notifyPoint(int mask, const GEO_Point *point)
{
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
    if (!(mask & GU_CACHE_DISPLAY) || !myDisplayCache || !point || !mySurface)
        return;
    GEO_Hull &h = *mySurface;
    for (unsigned r = 0; r < h.getNumRows(); r++)
        for (unsigned c = 0; c < h.getNumCols(); c++)
            if (h(r, c).getPt() == point) {
                widenChangedRegion(r, c);
                return;
            }
}

void
GU_SplineSurface::notify(int mask)
{
    if ((mask & GU_CACHE_DISPLAY) && myDisplayCache)
        myDisplayCache->markDirty();
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
}
