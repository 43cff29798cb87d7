// Orientation of intersection curves against their two surfaces, and their
// output as trim polygons, trim regions and standalone trim loops.
#include "gu/ray/GU_CurveNetwork.h"

#include "geo/GB_Group.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimPiece.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimNURBCurve.h"
#include "math/UT_Vector3.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float theMinStep = 1e-5f; // points closer than this are one

struct UV {
    float u, v;
};

UV
uvOn(const UT_Vector4 &p, int which)
{
    return which ? UV{p[2], p[3]} : UV{p[0], p[1]};
}

float
uvDist(const UV &a, const UV &b)
{
    return std::fabs(a.u - b.u) + std::fabs(a.v - b.v);
}

const GEO_SplineSurface *
splineOf(const GEO_Primitive *p)
{
    return dynamic_cast<const GEO_SplineSurface *>(p);
}

// Every (u, v) of the curve on surface which is finite: traced synth
// surfaces can yield anything, and trims must never hold NaN.
bool
finiteOn(const std::vector<UT_Vector4> &pts, int which)
{
    for (const UT_Vector4 &p : pts) {
        UV uv = uvOn(p, which);
        if (!std::isfinite(uv.u) || !std::isfinite(uv.v))
            return false;
    }
    return true;
}

float
clampTo(float x, float lo, float hi)
{
    if (x < lo)
        x = lo;
    if (x > hi)
        x = hi;
    return x;
}

// Trim polygons written into one surface's profiles at most; synth
// geometry can trace any number of curves.
constexpr unsigned theMaxTrimPolygons = 1u << 16;

} // namespace

GU_IsectCurve::GU_IsectCurve(int which, const GD_TrimLoop *loop)
{
    if (!loop)
        return;
    for (const GD_TrimPiece *piece = loop->first; piece; piece = piece->next) {
        int n = piece->numPoints();
        // Every piece but the last repeats the next piece's first point.
        if (piece->next)
            n--;
        for (int i = 0; i < n; i++) {
            UT_Vector2 q = piece->euclidean(i);
            append(which ? UT_Vector4(0, 0, q.x(), q.y()) : UT_Vector4(q.x(), q.y(), 0, 0));
        }
    }
}

void
GU_IsectCurve::orient(const GEO_Primitive *primA, const GEO_Primitive *primB, int signA, int signB)
{
    const GEO_SplineSurface *sa = splineOf(primA), *sb = splineOf(primB);
    const std::size_t n = myPoints.size();
    if (n < 2 || !sa || !sb)
        return;
    std::size_t i0 = std::min(n / 2, n - 2);
    std::size_t i1 = i0 + 1;
    while (i1 + 1 < n && uvDist(uvOn(myPoints[i1], 1), uvOn(myPoints[i0], 1)) < 0.001f)
        i1++;
    UT_Vector4 p0 = myPoints[i0], p1 = myPoints[i1];
    float a0, a1, b0, b1;
    auto clampInto = [&](UT_Vector4 &p, const GEO_SplineSurface *s, int k) {
        s->getUDomain(a0, a1);
        s->getVDomain(b0, b1);
        p[k] = clampTo(p[k], a0, a1);
        p[k + 1] = clampTo(p[k + 1], b0, b1);
    };
    clampInto(p0, sa, 0);
    clampInto(p1, sa, 0);
    clampInto(p0, sb, 2);
    clampInto(p1, sb, 2);
    UT_Vector4 m;
    for (int k = 0; k < 4; k++)
        m[k] = (p0[k] + p1[k]) * 0.5f;
    UT_Vector3 nA, nB;
    // A normal that cannot be evaluated leaves the signs as given.
    if (sa->evaluateSmoothNormal(m[0], m[1], nA) < 0 ||
        sb->evaluateSmoothNormal(m[2], m[3], nB) < 0 || !std::isfinite(nA.length2()) ||
        !std::isfinite(nB.length2()) || nA.length2() == 0 || nB.length2() == 0) {
        mySignA = signA;
        mySignB = signB;
        return;
    }
    UT_Vector4 q0, q1;
    if (sb->evaluateSpline(p0[2], p0[3], q0) < 0 || sb->evaluateSpline(p1[2], p1[3], q1) < 0) {
        mySignA = signA;
        mySignB = signB;
        return;
    }
    UT_Vector3 t(q1[0] - q0[0], q1[1] - q0[1], q1[2] - q0[2]);
    auto cross = [](const UT_Vector3 &a, const UT_Vector3 &b) {
        return UT_Vector3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                          a.x() * b.y() - a.y() * b.x());
    };
    auto dot = [](const UT_Vector3 &a, const UT_Vector3 &b) {
        return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
    };
    mySignA = dot(cross(t, nA), nB) < 0 ? -signA : signA;
    mySignB = dot(cross(t, nB), nA) < 0 ? -signB : signB;
}

// Writes the polygon; the new primitive, or null when it kept fewer than
// two vertices (it is then deleted again).
static GD_Primitive *
writeTrimPolygon(const std::vector<UT_Vector4> &pts, int which, bool forward, bool closed,
                 GD_Detail *trims, GB_PrimitiveGroup *group, float tol)
{
    const std::size_t n = pts.size();
    GD_PrimPoly *poly = GD_PrimPoly::build(trims, int(n), closed ? 1 : 0, 1);
    if (!poly)
        return nullptr;
    unsigned written = 0;
    UV last{0, 0}, first{0, 0};
    for (std::size_t w = 0; w < n; w++) {
        const UT_Vector4 &p = pts[forward ? w : n - 1 - w];
        UV uv = uvOn(p, which);
        bool keep = w == 0 || (!closed && w == n - 1) || uvDist(uv, last) >= theMinStep;
        if (!keep)
            continue;
        if (w == 0)
            first = uv;
        poly->getPoint(written)->setPos(UT_Vector3(uv.u, uv.v, 1));
        written++;
        last = uv;
    }
    // The last vertex of a closed ring goes when it lies away from the
    // first point, farther than the closing distance; on a ring of more
    // than two it goes too when it closes the ring, which needs no vertex
    // repeating its first one.
    if (closed && (uvDist(last, first) > 2 * tol || written > 2))
        written--;
    if (written < 2) {
        trims->deletePrimitive(poly, 1);
        return nullptr;
    }
    poly->setSize(written);
    if (group)
        group->add(poly);
    return poly;
}

void
GU_IsectCurve::makeTrimPolygon(int which, int direction, GD_Detail *trims,
                               GB_PrimitiveGroup *group, float tol)
{
    if ((which != 0 && which != 1) || !trims || myPoints.size() < 2 || !finiteOn(myPoints, which))
        return;
    writeTrimPolygon(myPoints, which, walksForward(which, direction), isClosedOn(which, tol),
                     trims, group, tol);
}

std::unique_ptr<GD_TrimLoop>
GU_IsectCurve::makeTrimRegion(int which, int direction, GD_Detail *trims,
                              GB_PrimitiveGroup *group, float tol)
{
    if ((which != 0 && which != 1) || !trims || myPoints.size() < 2 || !finiteOn(myPoints, which))
        return nullptr;
    GD_Primitive *poly = writeTrimPolygon(myPoints, which, walksForward(which, direction),
                                          isClosedOn(which, tol), trims, group, tol);
    auto *face = dynamic_cast<GD_Face *>(poly);
    if (!face)
        return nullptr;
    float box[4];
    trims->getDomainBox(box);
    float u0, u1;
    face->getParameterRange(u0, u1);
    GD_TrimRegion *region = trims->newTrimRegion(0);
    if (!region)
        return nullptr;
    region->appendCurve(poly, u0, u1);
    GD_TrimLoop *loops = region->getLoops(box, 1e-4f, 1);
    return std::unique_ptr<GD_TrimLoop>(loops ? loops->copyTree() : nullptr);
}

std::unique_ptr<GD_TrimLoop>
GU_IsectCurve::makeTrimLoop(int which, int direction, int lengthSurface, float tol) const
{
    const std::size_t n = myPoints.size();
    if ((which != 0 && which != 1) || n < 2 || !finiteOn(myPoints, which))
        return nullptr;
    const float length = getLength(lengthSurface ? 1 : 0);
    if (!std::isfinite(length) || !(length > 0))
        return nullptr;
    const bool closed = isClosedOn(which, tol);
    const bool forward = walksForward(which, direction);
    auto piece = std::make_unique<GD_TrimPolyPiece>();
    UV last{0, 0}, first{0, 0};
    for (std::size_t w = 0; w < n; w++) {
        UV uv = uvOn(myPoints[forward ? w : n - 1 - w], which);
        if (w > 0 && uvDist(uv, last) < theMinStep)
            continue;
        if (w == 0)
            first = uv;
        piece->appendPoint(uv.u, uv.v);
        last = uv;
    }
    if (piece->numPoints() < 2)
        return nullptr;
    if (closed)
        piece->appendPoint(first.u, first.v);
    // Loops made of one curve for either surface share one parameter
    // length.
    piece->u0 = 0;
    piece->length = length;
    piece->computeBBox();
    auto loop = std::make_unique<GD_TrimLoop>(piece.release());
    if (closed)
        loop->close(0);
    return loop;
}

void
GU_CurveNetwork::orientCurves(int signA, int signB)
{
    if (!mySurfA || !mySurfB)
        return;
    for (auto &c : curves)
        if (c)
            c->orient(mySurfA, mySurfB, signA, signB);
}

int
GU_CurveNetwork::buildTrims(int which, int makeRegions, int direction, GB_PrimitiveGroup *group,
                            float tol, int *noRegionsFlag, UT_Interrupt *interrupt)
{
    auto *surf = dynamic_cast<GEO_SplineSurface *>(surface(which));
    if ((which != 0 && which != 1) || !surf)
        return 0;
    GD_Detail *trims = surf->profiles(1);
    if (!trims)
        return 0;
    int status = 0;
    // The profiles made here join the group as entries (surface, profile):
    // the group belongs to the surface's detail, the profiles to its trims.
    const unsigned before = trims->numPrimitives();
    std::unique_ptr<GD_TrimLoop> chain;
    const GU_Poll poll(interrupt);
    unsigned char tick = 0;
    for (auto &c : curves) {
        if (tick++ == 0 && poll.opInterrupt()) {
            status = -1;
            break;
        }
        if (!c)
            continue;
        if (trims->numPrimitives() >= theMaxTrimPolygons) {
            status = -1;
            break;
        }
        if (!makeRegions) {
            c->makeTrimPolygon(which, direction, trims, nullptr, tol);
            continue;
        }
        std::unique_ptr<GD_TrimLoop> tree = c->makeTrimRegion(which, direction, trims, nullptr, tol);
        if (!tree)
            continue;
        GD_TrimLoop *tail = tree.get();
        while (tail->next)
            tail = tail->next;
        tail->next = chain.release();
        chain = std::move(tree);
    }
    for (unsigned k = before; group && k < trims->numPrimitives(); k++)
        group->addEntry(surf, trims->primitive(k));
    // The regions' orientation comes from nesting their loops, which can
    // take long for many curves: it polls the same interrupt, and a stop
    // leaves the flag and the level as they were.
    if (chain && noRegionsFlag && !poll.stopped() &&
        chain->getOuterOrientation(interrupt) == 0 && !poll.stopped()) {
        if (*noRegionsFlag)
            *noRegionsFlag = 0;
        else
            trims->setTrimLevel(trims->getTrimLevel() + 1);
    }
    return poll.stopped() ? -1 : status;
}

int
GU_CurveNetwork::clipWithLoops(int which, const GD_TrimLoop *loops, int keepInside)
{
    if (!loops || (which != 0 && which != 1))
        return 1;
    const int other = 1 - which;
    clearNodes();
    // Each curve as a loop on the other surface (to cut against the
    // loops) and on its own (the part kept), both over one parameter
    // range.
    std::vector<std::unique_ptr<GD_TrimLoop>> onOther, onWhich;
    for (auto &c : curves) {
        if (!c)
            continue;
        if (other)
            c->mySignB = c->mySignA;
        else
            c->mySignA = c->mySignB;
        std::unique_ptr<GD_TrimLoop> lo = c->makeTrimLoop(other, 1, which, 0.001f);
        std::unique_ptr<GD_TrimLoop> lw = c->makeTrimLoop(which, 1, which, 0.001f);
        if (lo && lw) {
            onOther.push_back(std::move(lo));
            onWhich.push_back(std::move(lw));
        }
        c.reset();
    }
    curves.clear();

    // The crossing searches and inside tests of all the curves share a tree
    // build's work budget: a tree whose pieces all meet long curves would
    // otherwise cost the product of the curves' points and the tree's, and
    // an inside test over the whole tree for each of the many parts. Each
    // inside test is charged the tree's control points.
    GD_TrimWork work;
    work.budget = GD_TrimLoop::theBuildWork;
    const long long treePoints = loops->treePointCount();
    int allClipped = 1;
    std::vector<std::unique_ptr<GU_IsectCurve>> kept;
    for (std::size_t i = 0; i < onOther.size(); i++) {
        const GD_TrimLoop &lo = *onOther[i];
        GD_TrimHitArray hits;
        lo.intersectWithTree(loops, hits, 1e-4f, &work);
        float s, e;
        lo.getParameterRange(s, e);
        std::vector<float> cuts = {s};
        for (const GD_TrimHit &h : hits)
            if (h.t > s && h.t < e)
                cuts.push_back(h.t);
        cuts.push_back(e);
        std::sort(cuts.begin(), cuts.end());
        kept.clear();
        bool afforded = !work.over();
        for (std::size_t k = 0; afforded && k + 1 < cuts.size(); k++) {
            float a = cuts[k], b = cuts[k + 1];
            if (b - a <= 0)
                continue;
            UT_Vector2 mid;
            if (!lo.evaluateAt(0.5f * (a + b), mid))
                continue;
            work.spent += treePoints;
            if (work.over()) {
                afforded = false;
                break;
            }
            bool inside = loops->isInsideTree(mid.x(), mid.y(), 0) != 0;
            if (inside != (keepInside != 0))
                continue;
            std::unique_ptr<GD_TrimLoop> part(onWhich[i]->extract(a, b));
            if (!part || !part->hasPieces())
                continue;
            auto c = std::make_unique<GU_IsectCurve>(which, part.get());
            if (c->entries() >= 2)
                kept.push_back(std::move(c));
        }
        if (!afforded) {
            // Past the budget the curve is kept whole, as if no loop
            // crossed it.
            allClipped = 0;
            kept.clear();
            std::unique_ptr<GD_TrimLoop> whole(onWhich[i]->extract(s, e));
            if (whole && whole->hasPieces()) {
                auto c = std::make_unique<GU_IsectCurve>(which, whole.get());
                if (c->entries() >= 2)
                    kept.push_back(std::move(c));
            }
        }
        for (auto &c : kept)
            addCurve(std::move(c));
    }
    return allClipped;
}

void
GU_IsectCurve::keepRange(float a, float b)
{
    const int n = int(myPoints.size());
    if (n < 2)
        return;
    const float last = float(n - 1);
    a = std::min(std::max(a, 0.0f), last);
    b = std::min(std::max(b, a), last);
    auto at = [&](float t) {
        const int i = std::min(int(std::floor(t)), n - 2);
        const float f = t - float(i);
        return (1 - f) * myPoints[size_t(i)] + f * myPoints[size_t(i) + 1];
    };
    std::vector<UT_Vector4> kept;
    kept.reserve(size_t(std::ceil(b) - std::floor(a)) + 2);
    kept.push_back(at(a));
    for (int i = int(std::floor(a)) + 1; float(i) < b; i++)
        kept.push_back(myPoints[size_t(i)]);
    kept.push_back(at(b));
    myPoints.swap(kept);
    myCount = int(myPoints.size());
}

void
GU_CurveNetwork::clipToDomain(int which, GD_Detail &trims, float tol)
{
    if (which != 0 && which != 1)
        return;
    clearNodes();
    for (auto &c : curves) {
        if (!c || c->myPoints.size() < 2 || !finiteOn(c->myPoints, which))
            continue;
        const std::vector<UT_Vector4> &pts = c->myPoints;
        GD_PrimPoly *poly = GD_PrimPoly::build(&trims, int(pts.size()), 0, 1);
        if (!poly)
            continue;
        for (size_t i = 0; i < pts.size(); i++) {
            const UV uv = uvOn(pts[i], which);
            poly->getPoint(unsigned(i))->setPos(UT_Vector3(uv.u, uv.v, 1));
        }
        float u0, u1;
        const int kept = poly->clipToDomain(u0, u1, tol);
        trims.deletePrimitive(poly, 1);
        if (kept == 0)
            c.reset();
        else if (kept == 1)
            c->keepRange(u0, u1);
    }
}

GEO_Primitive *
GU_IsectCurve::buildCurves(GU_Detail *gdp, int which, const GEO_Primitive *primA,
                           const GEO_Primitive *primB, float tol, GEO_Primitive **onA,
                           GEO_Primitive **uvA, GEO_Primitive **onB, GEO_Primitive **uvB) const
{
    GEO_Primitive **places[4] = {onA, uvA, onB, uvB};
    for (GEO_Primitive **p : places)
        if (p)
            *p = nullptr;
    const GEO_SplineSurface *sa = splineOf(primA), *sb = splineOf(primB);
    const GEO_SplineSurface *sw = which ? sb : sa;
    if (!gdp || (which != 0 && which != 1) || !sa || !sb || myPoints.size() < 2)
        return nullptr;

    // One row per used point: the position on surface which, on A, on B,
    // and the clamped parameters.
    struct Row {
        UT_Vector4 pos, posA, posB, par;
    };
    std::vector<Row> rows;
    auto clampUV = [](const GEO_SplineSurface *s, float &u, float &v) {
        float a0, a1, b0, b1;
        s->getUDomain(a0, a1);
        s->getVDomain(b0, b1);
        u = clampTo(u, a0, a1);
        v = clampTo(v, b0, b1);
    };
    for (std::size_t i = 0; i < myPoints.size(); i++) {
        UT_Vector4 q = myPoints[i];
        clampUV(sa, q[0], q[1]);
        clampUV(sb, q[2], q[3]);
        Row r;
        r.par = q;
        const int k = which ? 2 : 0;
        if (sw->evaluateSpline(q[k], q[k + 1], r.pos) < 0)
            continue;
        const bool tail = i + 1 == myPoints.size();
        if (!rows.empty() && !tail) {
            const UT_Vector4 &l = rows.back().pos;
            if (std::fabs(r.pos[0] - l[0]) + std::fabs(r.pos[1] - l[1]) +
                    std::fabs(r.pos[2] - l[2]) <
                3 * tol)
                continue;
        }
        if (sa->evaluateSpline(q[0], q[1], r.posA) < 0 || sb->evaluateSpline(q[2], q[3], r.posB) < 0)
            continue;
        rows.push_back(r);
    }
    if (rows.size() < 2)
        return nullptr;
    const int n = int(rows.size());
    GEO_Primitive *made[5] = {};
    for (int c = 0; c < 5; c++) {
        GU_PrimNURBCurve *curve = GU_PrimNURBCurve::build(gdp, n, 2, 0, 1, 1);
        if (!curve) {
            for (GEO_Primitive *m : made)
                if (m)
                    gdp->deletePrimitive(m, 1);
            return nullptr;
        }
        made[c] = curve;
        for (int i = 0; i < n; i++) {
            const Row &r = rows[std::size_t(i)];
            UT_Vector4 p;
            switch (c) {
            case 0: p = UT_Vector4(r.pos[0], r.pos[1], r.pos[2], 1); break;
            case 1: p = UT_Vector4(r.posA[0], r.posA[1], r.posA[2], 1); break;
            case 2: p = UT_Vector4(r.par[0], r.par[1], 0, 1); break;
            case 3: p = UT_Vector4(r.posB[0], r.posB[1], r.posB[2], 1); break;
            default: p = UT_Vector4(r.par[2], r.par[3], 0, 1); break;
            }
            curve->getVertex(unsigned(i)).getPt()->setPos(p);
        }
    }
    for (int c = 0; c < 4; c++)
        if (places[c])
            *places[c] = made[c + 1];
    return made[0];
}
