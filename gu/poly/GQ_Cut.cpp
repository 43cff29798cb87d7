// Plane cuts: crossing points are inserted into the edges, crossed faces are
// joined across along the cut line and every loop becomes a polygon; the
// bricker cuts by three families of parallel planes.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const float theSmallestNormal = 1.17549435e-38f;

// Unit length when the squared length is a usable normal and not exactly 1.
UT_Vector3
cutUnit(UT_Vector3 n)
{
    double l2 = n.length2();
    if (l2 > theSmallestNormal && l2 != 1.0)
        n *= float(1.0 / std::sqrt(l2));
    return n;
}

// The new point's float and vector values: (1 - t) of a's plus t of b's;
// the other attributes keep a's.
void
lerpPointValues(GU_Detail &gdp, GEO_Point *dst, const GEO_Point *a, const GEO_Point *b, float t)
{
    const GEO_PointAttribDict &dict = gdp.pointAttribs();
    if (!dst->getData().data() || !a->getData().data() || !b->getData().data())
        return;
    int off = 0;
    auto mix = [&](int o, int bytes) {
        for (int c = 0; c < bytes / 4; c++)
            dst->getData().floatAt(o)[c] =
                (1 - t) * a->getData().floatAt(o)[c] + t * b->getData().floatAt(o)[c];
    };
    for (GB_Attribute *at = dict.firstFloat(off); at; at = dict.nextFloat(off, at))
        mix(off, at->getSize());
    for (GB_Attribute *at = dict.firstVector(off); at; at = dict.nextVector(off, at))
        mix(off, at->getSize());
}

// Puts dst into every visible primitive group that holds src, other than
// the two result groups of a cut.
void
copyCutGroups(GU_Detail &gdp, GEO_Primitive *src, GEO_Primitive *dst, const GB_Group *skipA,
              const GB_Group *skipB)
{
    for (GB_Group *g = gdp.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        if (!g->isInternal() && g != skipA && g != skipB && g->contains(src))
            g->add(dst);
}

// Where the side from p to q points, as an angle about the ring axis
// (turning from the cut direction dir towards the plane's normal n): x
// along dir, y the rise of q above p across the plane. A side that rises by
// no more than the crossing test's tolerance lies in the plane and points
// exactly along dir or against it. False when q has no position or the
// side has no length.
bool
cutLineAngle(const UT_Vector3 &dir, const UT_Vector3 &n, const GQ_PointRecord *p,
             const GQ_PointRecord *q, double &angle)
{
    if (!q || !q->point)
        return false;
    const UT_Vector3 u = q->pos() - p->pos();
    double x = dot(u, dir);
    double y = float(dot(q->pos(), n)) - float(dot(p->pos(), n));
    if (std::fabs(y) <= 1e-5)
        y = 0.0;
    if (x == 0 && y == 0)
        return false;
    angle = std::atan2(y, x);
    return true;
}

// a - b turned into [0, 2 pi).
double
angleFrom(double a, double b)
{
    double t = a - b;
    return t < 0 ? t + 2 * M_PI : t;
}

// How many times the cut line enters or leaves the face at e's origin:
// 1 where it crosses the face's side there, 2 where it touches a corner
// from inside (the face on the line on both sides of the point), 0 where
// it touches from outside or runs along a side with the face on one side
// of it. The corner on e's left reaches from e, counter-clockwise about
// the ring axis, to the next side around the point, passing over bridges
// (their slits belong to the face). The line passes through the corner
// where the corner holds the cut direction (opens: the face lies on the
// line ahead of the point) or its opposite (closes: behind it) strictly
// inside. Where the corner cannot be measured the point counts once.
int
cutLineUses(const UT_Vector3 &dir, const UT_Vector3 &n, GQ_QuarterEdge *e, size_t limit)
{
    GQ_PointRecord *p = e->org();
    GQ_QuarterEdge *r = e->onext();
    for (size_t k = 0; r != e && r->isBridge() && k <= limit; k++)
        r = r->onext();
    double from = 0, to = 0;
    if (r == e || r->isBridge() || !cutLineAngle(dir, n, p, e->dest(), from) ||
        !cutLineAngle(dir, n, p, r->dest(), to))
        return 1;
    const double wide = angleFrom(to, from);
    auto inside = [&](double a) {
        double t = angleFrom(a, from);
        return t > 0 && t < wide;
    };
    return int(inside(0.0)) + int(inside(M_PI));
}

} // namespace

void
GQ_Detail::dropFaces(const std::vector<GQ_FaceRecord *> &faces)
{
    for (GQ_FaceRecord *f : faces) {
        if (!f)
            continue;
        if (GQ_QuarterEdge *e = f->firstEdge) {
            size_t n = 0;
            do {
                if (e->leftFace() == f)
                    e->setLeftFace(nullptr);
                e = e->lnext();
            } while (e != f->firstEdge && ++n <= 2 * myEdges.size());
        }
        // Edges of the face that the loop did not reach.
        for (auto &b : myEdges)
            if (b)
                for (int k : {1, 3})
                    if (b->q[k].face() == f)
                        b->q[k].setFace(nullptr);
        deleteFace(f);
    }
}

GQ_PointRecord *
GQ_Detail::splitEdgeAt(GQ_QuarterEdge *e, float t)
{
    if (!(t >= 1e-5f) || t >= 0.99999f || !myGdp)
        return nullptr;
    GQ_PointRecord *o = e->org();
    GQ_PointRecord *d = e->lnext()->org();
    if (!o || !d || !o->point || !d->point)
        return nullptr;
    GQ_FaceRecord *left = e->leftFace(), *right = e->rightFace();
    // The right side's own records at the two ends (the same as the left
    // side's on a linked edge).
    GQ_PointRecord *ro = e->oprev()->org();
    GQ_PointRecord *rd = e->sym()->org();
    bool linked = e->isLinked() != 0;

    auto makePoint = [&](GQ_PointRecord *a, GQ_PointRecord *b) {
        GQ_PointRecord *p = appendPoint(a);
        const UT_Vector4 &pa = a->point->getPos(), &pb = b->point->getPos();
        p->point->setPos(UT_Vector4(pa.x() + t * (pb.x() - pa.x()), pa.y() + t * (pb.y() - pa.y()),
                                    pa.z() + t * (pb.z() - pa.z()),
                                    pa.w() + t * (pb.w() - pa.w())));
        lerpPointValues(*myGdp, p->point, a->point, b->point, t);
        return p;
    };
    GQ_PointRecord *mid = makePoint(o, d);
    GQ_PointRecord *mid2 = nullptr;
    if (!linked && right && ro && ro->point)
        mid2 = makePoint(ro, d);

    GQ_QuarterEdge *e2 = splitEdge(e, mid);
    if (mid2) {
        e2->sym()->setOrg(mid2);
        mid2->firstEdge = e2->sym();
    }
    if (left && left->poly) {
        int i = findSideIndex(left, o->point, d->point);
        if (i == 0)
            left->poly->appendVertex(mid->point);
        else if (i > 0)
            left->poly->insertVertex(mid->point, unsigned(i));
    }
    if (right && right->poly && rd && ro && rd->point && ro->point) {
        GEO_Point *m = mid2 ? mid2->point : mid->point;
        int i = findSideIndex(right, rd->point, ro->point);
        if (i == 0)
            right->poly->appendVertex(m);
        else if (i > 0)
            right->poly->insertVertex(m, unsigned(i));
    }
    return mid;
}

void
GQ_Detail::snapToPlane(const UT_Vector3 &n, float d)
{
    for (auto &p : myPoints) {
        if (!p || !p->point)
            continue;
        UT_Vector4 &pos = p->point->getPos();
        float s = -(pos.x() * n.x() + pos.y() * n.y() + pos.z() * n.z() + d);
        if (s >= -1e-5f && s <= 1e-5f)
            pos = UT_Vector4(pos.x() + s * n.x(), pos.y() + s * n.y(), pos.z() + s * n.z(),
                             pos.w());
    }
}

std::unique_ptr<std::vector<GQ_FaceRecord *>>
GQ_Detail::splitCrossingEdges(const UT_Vector3 &n, float d, int classify, GB_PrimitiveGroup *above,
                              GB_PrimitiveGroup *below)
{
    auto list = std::make_unique<std::vector<GQ_FaceRecord *>>();
    list->reserve(10);
    GU_Poll intr(myInterrupt);
    if (!intr.opStart("Splitting Edges")) {
        intr.opEnd();
        return list;
    }
    for (auto &p : myPoints)
        if (p)
            p->flags &= ~GQ_ON;
    bool interrupted = false;
    size_t count = myEdges.size();
    for (size_t i = 0; i < count; i++) {
        if ((i & 255) == 0 && intr.opInterrupt()) {
            interrupted = true;
            break;
        }
        GQ_QuarterEdge *e = edge(int(i));
        float t = 0;
        if (!e || e->planeParam(n, d, t, 0) != 1)
            continue;
        if (e->isBridge()) {
            e->clearFlags(GQ_ON);
            if (!(e->rot()->onext()->rotInv()->flags() & GQ_ON))
                e->addFlags(GQ_ON);
            continue;
        }
        GQ_PointRecord *cp;
        if (std::fabs(t) <= 1e-5f)
            cp = e->org();
        else if (std::fabs(t - 1) <= 1e-5f)
            cp = e->lnext()->org();
        else
            cp = splitEdgeAt(e, t);
        if (cp) {
            cp->flags |= GQ_ON;
            if (cp->firstEdge && cp->firstEdge->onext()->org())
                cp->firstEdge->onext()->org()->flags |= GQ_ON;
        }
        if (GQ_FaceRecord *l = e->leftFace())
            l->flags |= GQ_ON;
        if (GQ_FaceRecord *r = e->rightFace())
            r->flags |= GQ_ON;
    }
    for (auto &fp : myFaces) {
        GQ_FaceRecord *f = fp.get();
        if (!f)
            continue;
        if (f->flags & GQ_ON) {
            if (!interrupted)
                list->push_back(f);
            f->flags &= ~GQ_ON;
        } else if (classify) {
            GB_PrimitiveGroup *g = below;
            if (f->firstEdge) {
                double s = 0;
                GQ_QuarterEdge *q = f->firstEdge;
                size_t k = 0;
                do {
                    if (q->org() && q->org()->point)
                        s += dot(q->org()->pos(), n) + d;
                    q = q->lnext();
                } while (q != f->firstEdge && ++k <= 2 * myEdges.size());
                if (s > 1e-5)
                    g = above;
            }
            if (g)
                g->add(f->poly);
        }
    }
    intr.opEnd();
    if (interrupted)
        return nullptr;
    return list;
}

void
GQ_Detail::splitFaceAlongPlane(GQ_FaceRecord *face, const UT_Vector3 &n)
{
    if (!face->firstEdge)
        return;
    UT_Vector3 dir = cutUnit(cross(face->getNormal(), n));
    const size_t limit = 2 * myEdges.size() + 8;
    // Without a cut direction (the face parallel to the plane) the corners
    // cannot be measured and every crossing point counts once.
    const bool measured = dir.length2() > 0.5f;
    struct Crossing {
        GQ_PointRecord *p;
        GQ_QuarterEdge *e;
        float key, key2;
    };
    // The crossing points of every loop of the face: the bridges still
    // join the holes to the outline. A point enters the list once for each
    // time the cut line enters or leaves the face there (cutLineUses): a
    // corner touched from inside twice, the line leaving the face first and
    // entering it again; a corner touched from outside, and the ends of a
    // side lying in the plane with the face on one side of it, not at all.
    // Counting every point once would pair a touching point with a point
    // beyond it and leave pieces undivided.
    std::vector<Crossing> recs;
    // The crossed bridges by id: those of crossed holes go in the walk
    // below, and the loops they leave are no longer one.
    std::vector<unsigned> crossedBridges;
    // The side leaving the face's lowest point (by x, then y, then z): a
    // point of the outline, as no hole reaches past the outline.
    GQ_QuarterEdge *outline = nullptr;
    auto lower = [](const UT_Vector3 &a, const UT_Vector3 &b) {
        return a.x() != b.x() ? a.x() < b.x() : a.y() != b.y() ? a.y() < b.y() : a.z() < b.z();
    };
    GQ_QuarterEdge *e = face->firstEdge;
    size_t k = 0;
    do {
        GQ_PointRecord *o = e->org();
        if (e->isBridge() && (e->flags() & GQ_ON))
            crossedBridges.push_back(e->id());
        if (!e->isBridge() && o && o->point && (!outline || lower(o->pos(), outline->org()->pos())))
            outline = e;
        if (!e->isBridge() && o && o->point && (o->flags & GQ_ON)) {
            GQ_PointRecord *dst = e->lnext()->org();
            float key2 = dst && dst->point ? float(dot(dst->pos(), n)) : 0.0f;
            const int uses = measured ? cutLineUses(dir, n, e, limit) : 1;
            for (int u = 0; u < uses; u++)
                recs.push_back({o, e, float(dot(dir, o->pos())), key2});
        }
        e = e->lnext();
    } while (e != face->firstEdge && ++k <= limit);

    std::vector<GQ_QuarterEdge *> bridges;
    if ((face->flags & GQ_BRIDGE) && outline) {
        // The walk starts on the outline, so that the loop behind each
        // bridge it meets is the hole the bridge leads to: from a hole, the
        // outline would stand behind that hole's bridge, and a cut across
        // the outline would take away the bridge of a hole it misses.
        face->firstEdge = outline;
        const size_t steps = size_t(face->poly ? face->poly->getVertexCount() : 0) + 10;
        e = outline;
        k = 0;
        do {
            e = e->isBridge() ? removeCutBridge(e) : e->lnext();
        } while (e && e != outline && ++k < steps);
        for (unsigned id : crossedBridges) {
            GQ_QuarterEdge *q = edge(int(id >> 2));
            if (q && (q[id & 3].flags() & (GQ_BRIDGE | GQ_ON)) == (GQ_BRIDGE | GQ_ON))
                bridges.push_back(q + (id & 3));
        }
    }

    std::stable_sort(recs.begin(), recs.end(), [](const Crossing &a, const Crossing &b) {
        if (a.key != b.key)
            return a.key < b.key;
        return a.key2 > b.key2;
    });
    // The quarter-edge of a's corner after which (around a's point) the cut
    // edge towards b goes: a's own side, or, at a corner touched from
    // inside, the cut edge made there before when that one comes first
    // counter-clockwise from the side.
    auto seat = [&](const Crossing &a, const Crossing &b) {
        GQ_QuarterEdge *at = a.e;
        double from = 0, towards = 0, other = 0;
        if (!measured || !cutLineAngle(dir, n, a.p, a.e->dest(), from) ||
            !cutLineAngle(dir, n, a.p, b.p, towards))
            return at;
        for (size_t j = 0; j <= limit; j++) {
            GQ_QuarterEdge *next = at->onext();
            if (next == a.e || next->isBridge() || !(next->flags() & GQ_ON) ||
                !cutLineAngle(dir, n, a.p, next->dest(), other) ||
                !(angleFrom(other, from) < angleFrom(towards, from)))
                break;
            at = next;
        }
        return at;
    };
    for (size_t i = 0; i + 1 < recs.size(); i += 2) {
        Crossing &a = recs[i], &b = recs[i + 1];
        if (b.e == a.e->lnext() || b.e == a.e->lprev() || a.p == b.p)
            continue;
        GQ_QuarterEdge *c = appendEdge();
        c->connect(seat(a, b)->lprev(), seat(b, a));
        c->setOrg(a.p);
        c->sym()->setOrg(b.p);
        c->addFlags(GQ_ON);
        c->sym()->addFlags(GQ_ON);
    }
    reconnectBridges(bridges);
}

int
GQ_Detail::rebuildFaceLoops(GQ_QuarterEdge *f, unsigned mark, const GB_PrimitiveGroup *skipA,
                            const GB_PrimitiveGroup *skipB, std::vector<GQ_FaceRecord *> &pieces)
{
    GQ_FaceRecord *face = f->leftFace();
    if (!face || !face->poly)
        return 1;
    GEO_PrimPoly *oldPoly = face->poly;
    // Taken before the polygon is emptied: every piece lies in its plane.
    const UT_Vector3 normal = face->getNormal();
    std::vector<GQ_QuarterEdge *> work{f};
    for (size_t w = 0; w < work.size(); w++) {
        GQ_QuarterEdge *entry = work[w];
        GQ_FaceRecord *lf;
        if (w == 0) {
            lf = face;
            oldPoly->setSize(0);
            lf->flags &= ~GQ_BRIDGE;
        } else {
            // A loop that an earlier walk already took.
            if (!(entry->flags() & mark))
                continue;
            GEO_PrimPoly *np = GU_PrimPoly::build(myGdp, 0, 0, 0);
            if (!np)
                return 0;
            np->getData().copy(oldPoly->getData(), myGdp->primitiveAttribs().getDataSize());
            copyCutGroups(*myGdp, oldPoly, np, skipA, skipB);
            lf = appendFace(np);
            lf->firstEdge = entry;
            lf->normal = normal;
            lf->hasNormal = true;
        }
        GQ_QuarterEdge *q = entry;
        size_t k = 0;
        do {
            q->setLeftFace(lf);
            q->clearFlags(mark);
            if (q->org() && q->org()->point)
                lf->poly->appendVertex(q->org()->point);
            if (q->isBridge()) {
                // The slit between a bridge and its partner is the piece's.
                q->setRightFace(lf);
                lf->flags |= GQ_BRIDGE;
            }
            if (q->sym()->flags() & mark)
                work.push_back(q->sym());
            q = q->lnext();
        } while (q != entry && ++k <= 2 * myEdges.size());
        pieces.push_back(lf);
    }
    return 1;
}

void
GQ_Detail::rebuildCutFaces(GQ_QuarterEdge *f, const UT_Vector3 &n, float d, int classify,
                           GB_PrimitiveGroup *above, GB_PrimitiveGroup *below)
{
    std::vector<GQ_FaceRecord *> pieces;
    rebuildFaceLoops(f, GQ_ON, above, below, pieces);
    if (!classify)
        return;
    for (GQ_FaceRecord *lf : pieces) {
        GB_PrimitiveGroup *g = lf->planeSide(n, d) == 1 ? above : below;
        if (g)
            g->add(lf->poly);
    }
}

void
GQ_Detail::cutFace(GQ_FaceRecord *face, const UT_Vector3 &n, float d, int classify,
                   GB_PrimitiveGroup *above, GB_PrimitiveGroup *below)
{
    splitFaceAlongPlane(face, n);
    if (face->firstEdge)
        rebuildCutFaces(face->firstEdge, n, d, classify, above, below);
}

int
GQ_Detail::cutByPlane(UT_Vector3 n, float d, int normalise, int classify, GB_PrimitiveGroup *above,
                      GB_PrimitiveGroup *below)
{
    GU_Poll intr(myInterrupt);
    if (!intr.opStart("Creasing Primitives")) {
        intr.opEnd();
        return 1;
    }
    if (normalise)
        n = cutUnit(n);
    snapToPlane(n, d);
    auto list = splitCrossingEdges(n, d, classify, above, below);
    int result = list ? 1 : 0;
    if (list) {
        for (size_t i = 0; i < list->size(); i++) {
            if ((i & 255) == 0 && intr.opInterrupt()) {
                result = 0;
                break;
            }
            cutFace((*list)[i], n, d, classify, above, below);
        }
    }
    intr.opEnd();
    return result;
}

void
GQ_Detail::clipByPlane(UT_Vector3 n, float d, int normalise)
{
    if (!myGdp)
        return;
    if (normalise)
        n = cutUnit(n);
    GB_PrimitiveGroupList &groups = myGdp->primitiveGroups();
    GB_PrimitiveGroup *above = groups.newWorkingGroup("_abovePlane", 1);
    GB_PrimitiveGroup *below = groups.newWorkingGroup("_belowPlane", 1);
    if (above && below && cutByPlane(n, d, 0, 1, above, below)) {
        for (unsigned i = 0; i < myGdp->numPrimitives(); i++)
            if (myGdp->primitive(i)->getTypeId() != GEOPRIMPOLY)
                above->add(myGdp->primitive(i));
        std::vector<GQ_FaceRecord *> doomed;
        for (auto &f : myFaces)
            if (f && below->contains(f->poly))
                doomed.push_back(f.get());
        dropFaces(doomed);
        myGdp->deletePrimitives(*below, 0);
    }
    // By pointer: a group of the geometry may bear either name.
    groups.destroyGroup(above);
    groups.destroyGroup(below);
}

namespace {

// The normal of the cutting planes of one axis' family, turned by angle
// degrees.
UT_Vector3
brickNormal(float angle, int axis)
{
    double c = std::cos(double(angle) / 180.0 * 3.14159265358979323846);
    double s = std::sqrt(std::max(0.0, 1 - c * c));
    return axis == 0   ? UT_Vector3(float(c), float(s), 0)
           : axis == 1 ? UT_Vector3(float(s), float(c), 0)
                       : UT_Vector3(0, float(s), float(c));
}

} // namespace

double
GQ_Detail::estimateBrickPieces(const GU_Detail &gdp, const GB_PrimitiveGroup *group, float sx,
                               float sy, float sz, float ax, float ay, float az)
{
    const float size[3] = {sx, sy, sz}, angle[3] = {ax, ay, az};
    UT_Vector3 nrm[3];
    for (int a = 0; a < 3; a++) {
        if (!(size[a] > 0))
            return 0;
        nrm[a] = brickNormal(angle[a], a);
    }
    double pieces = 0;
    for (unsigned i = 0; i < gdp.numPrimitives(); i++) {
        const GEO_Primitive *p = gdp.primitive(i);
        if (p->getTypeId() != GEOPRIMPOLY || (group && !group->contains(p)) ||
            !p->getVertexCount())
            continue;
        // A polygon is cut by the planes of each family that cross the
        // range its vertices span along the family's normal.
        double product = 1;
        for (int a = 0; a < 3; a++) {
            double lo = 0, hi = 0;
            for (int k = 0; k < p->getVertexCount(); k++) {
                const UT_Vector4 &q = p->getVertex(unsigned(k)).getPos();
                const double v = double(nrm[a].x()) * q.x() + double(nrm[a].y()) * q.y() +
                                 double(nrm[a].z()) * q.z();
                lo = k ? std::min(lo, v) : v;
                hi = k ? std::max(hi, v) : v;
            }
            product *= std::floor((hi - lo) / size[a]) + 2;
        }
        pieces += std::isfinite(product) ? product : 1e300;
    }
    return pieces;
}

int
GQ_Detail::bricker(float sx, float sy, float sz, float ox, float oy, float oz, float ax, float ay,
                   float az)
{
    if (!myGdp || !(sx > 0) || !(sy > 0) || !(sz > 0))
        return 0;
    UT_BoundingBox box;
    if (!myGdp->getBBox(&box))
        return 0;
    float ex = box.xmax - box.xmin, ey = box.ymax - box.ymin, ez = box.zmax - box.zmin;
    // The number of planes is bounded before any cut is made.
    auto planes = [](float extent, float size, float offset) -> double {
        if (size > extent)
            return 0;
        return std::max(0.0, std::ceil((double(extent) - size - offset) / size));
    };
    double total = planes(ex, sx, ox) + planes(ey, sy, oy) + planes(ez, sz, oz);
    if (!(total <= theMaxBrickPlanes))
        return -1;
    auto family = [&](float angle, float size, float offset, float lo, float extent, int axis) {
        if (size > extent)
            return;
        const UT_Vector3 nrm = brickNormal(angle, axis);
        double first = double(lo) + size + offset;
        for (int k = 0; k <= theMaxBrickPlanes; k++) {
            double v = first + double(k) * size;
            if (!(v < double(lo) + extent))
                break;
            cutByPlane(nrm, -float(v), 0, 0, nullptr, nullptr);
        }
    };
    family(ax, sx, ox, box.xmin, ex, 0);
    family(ay, sy, oy, box.ymin, ey, 1);
    family(az, sz, oz, box.zmin, ez, 2);
    return 0;
}
