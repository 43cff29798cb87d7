// Plane cuts of polygons whose holes are joined to the outline by bridge
// edges. The bridges go before the face is divided, so that the cut sees the
// outline and the holes as loops of their own: a crossed hole becomes part
// of the pieces' outlines, and a hole the cut misses is joined again, by a
// bridge that crosses no side, to the piece that holds it.

#include "gu/poly/GQ_Detail.h"

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// 2D coordinates in the plane of a face: the two axes that drop the largest
// component of its normal.
struct CbFrame {
    int a0 = 0, a1 = 1;
    explicit CbFrame(const UT_Vector3 &n)
    {
        float ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
        if (ax >= ay && ax >= az) {
            a0 = 1;
            a1 = 2;
        } else if (ay >= az) {
            a0 = 0;
            a1 = 2;
        }
    }
    double x(const GQ_PointRecord *p) const { return p->point->getPos()(a0); }
    double y(const GQ_PointRecord *p) const { return p->point->getPos()(a1); }
};

double
cbOrient(const CbFrame &f, const GQ_PointRecord *a, const GQ_PointRecord *b,
         const GQ_PointRecord *c)
{
    return (f.x(b) - f.x(a)) * (f.y(c) - f.y(a)) - (f.y(b) - f.y(a)) * (f.x(c) - f.x(a));
}

// The closed segments a-b and c-d meet (touching counts), judged with the
// tolerance eps on the orientations.
bool
cbSegmentsMeet(const CbFrame &f, const GQ_PointRecord *a, const GQ_PointRecord *b,
               const GQ_PointRecord *c, const GQ_PointRecord *d, double eps)
{
    auto sgn = [eps](double v) { return v > eps ? 1 : (v < -eps ? -1 : 0); };
    int o1 = sgn(cbOrient(f, a, b, c)), o2 = sgn(cbOrient(f, a, b, d));
    int o3 = sgn(cbOrient(f, c, d, a)), o4 = sgn(cbOrient(f, c, d, b));
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    // A point on the other segment's line: within its extent.
    auto within = [&](const GQ_PointRecord *p, const GQ_PointRecord *q, const GQ_PointRecord *r) {
        return std::min(f.x(p), f.x(q)) - eps <= f.x(r) && f.x(r) <= std::max(f.x(p), f.x(q)) + eps &&
               std::min(f.y(p), f.y(q)) - eps <= f.y(r) && f.y(r) <= std::max(f.y(p), f.y(q)) + eps;
    };
    return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) ||
           (o3 == 0 && within(c, d, a)) || (o4 == 0 && within(c, d, b));
}

// The origins of a loop, walked by lnext from e (bounded by limit steps).
std::vector<GQ_QuarterEdge *>
cbLoop(GQ_QuarterEdge *e, size_t limit)
{
    std::vector<GQ_QuarterEdge *> out;
    GQ_QuarterEdge *q = e;
    do {
        out.push_back(q);
        q = q->lnext();
    } while (q != e && out.size() <= limit);
    return out;
}

// Even-odd test of p against the loop's sides.
bool
cbInside(const CbFrame &f, const std::vector<GQ_QuarterEdge *> &loop, const GQ_PointRecord *p)
{
    bool in = false;
    for (GQ_QuarterEdge *q : loop) {
        const GQ_PointRecord *a = q->org(), *b = q->lnext()->org();
        if (!a || !b || !a->point || !b->point)
            continue;
        double ya = f.y(a), yb = f.y(b), y = f.y(p);
        if ((ya > y) != (yb > y)) {
            double x = f.x(a) + (y - ya) * (f.x(b) - f.x(a)) / (yb - ya);
            if (f.x(p) < x)
                in = !in;
        }
    }
    return in;
}

double
cbLoopArea(const CbFrame &f, const std::vector<GQ_QuarterEdge *> &loop)
{
    double a = 0;
    for (GQ_QuarterEdge *q : loop) {
        const GQ_PointRecord *u = q->org(), *v = q->lnext()->org();
        if (u && v && u->point && v->point)
            a += f.x(u) * f.y(v) - f.x(v) * f.y(u);
    }
    return 0.5 * a;
}

} // namespace

void
GQ_Detail::removeFaceBridges(GQ_FaceRecord *face,
                             std::vector<std::pair<GQ_PointRecord *, GQ_PointRecord *>> &ends,
                             std::vector<GQ_QuarterEdge *> &loops)
{
    ends.clear();
    loops.clear();
    if (!face || !face->firstEdge)
        return;
    size_t limit = 2 * myEdges.size() + 8;
    std::vector<GQ_QuarterEdge *> walk = cbLoop(face->firstEdge, limit);
    std::vector<GQ_QuarterEdge *> sides;
    std::set<unsigned> bridgeEdges;
    for (GQ_QuarterEdge *q : walk) {
        if (q->isBridge()) {
            if (bridgeEdges.insert(q->edgeIndex()).second && q->org() && q->lnext()->org())
                ends.emplace_back(q->org(), q->lnext()->org());
        } else {
            sides.push_back(q);
        }
    }
    if (sides.empty())
        return;
    for (unsigned idx : bridgeEdges) {
        GQ_QuarterEdge *b = edge(int(idx));
        if (!b)
            continue;
        // The ends keep a first edge that stays.
        for (GQ_QuarterEdge *end : {b, b->sym()}) {
            GQ_PointRecord *p = end->org();
            if (!p || !p->firstEdge || p->firstEdge->edgeIndex() != idx)
                continue;
            GQ_QuarterEdge *r = end->onext();
            size_t k = 0;
            while (r != end && bridgeEdges.count(r->edgeIndex()) && ++k < limit)
                r = r->onext();
            p->firstEdge = r != end && !bridgeEdges.count(r->edgeIndex()) ? r : nullptr;
        }
        b->detachBoth();
        deleteEdge(b);
    }
    face->firstEdge = sides.front();
    face->flags &= ~GQ_BRIDGE;
    // The loops left: the outline and every hole.
    std::set<GQ_QuarterEdge *> seen;
    for (GQ_QuarterEdge *s : sides) {
        if (seen.count(s))
            continue;
        loops.push_back(s);
        for (GQ_QuarterEdge *q : cbLoop(s, limit))
            seen.insert(q);
    }
}

GQ_QuarterEdge *
GQ_Detail::bridgeHole(GQ_FaceRecord *piece, GQ_QuarterEdge *hole,
                      const std::vector<GQ_QuarterEdge *> &others,
                      const std::vector<std::pair<GQ_PointRecord *, GQ_PointRecord *>> &preferred)
{
    if (!piece || !piece->firstEdge || !hole)
        return nullptr;
    size_t limit = 2 * myEdges.size() + 8;
    CbFrame frame(piece->getNormal());
    std::vector<GQ_QuarterEdge *> outer = cbLoop(piece->firstEdge, limit);
    std::vector<GQ_QuarterEdge *> inner = cbLoop(hole, limit);
    // The sides a bridge must not meet: the piece's, the hole's and those
    // of the holes still waiting.
    std::vector<GQ_QuarterEdge *> sides(outer);
    sides.insert(sides.end(), inner.begin(), inner.end());
    for (GQ_QuarterEdge *o : others)
        if (o != hole)
            for (GQ_QuarterEdge *q : cbLoop(o, limit))
                sides.push_back(q);
    double size = 0;
    for (GQ_QuarterEdge *q : outer)
        if (q->org() && q->org()->point)
            size = std::max({size, std::fabs(frame.x(q->org())), std::fabs(frame.y(q->org()))});
    double eps = 1e-9 * std::max(size * size, 1e-12);

    // Points of the piece used twice already end a bridge: not again.
    std::unordered_map<const GQ_PointRecord *, int> uses;
    for (GQ_QuarterEdge *q : outer)
        uses[q->org()]++;
    std::vector<GQ_QuarterEdge *> from;
    for (GQ_QuarterEdge *q : outer)
        if (uses[q->org()] == 1 && q->org() && q->org()->point)
            from.push_back(q);
    struct Pair {
        double d2;
        GQ_QuarterEdge *p, *h;
    };
    // The closest 256 pairs (the bridge the face had before the cut
    // first), kept in a bounded heap: memory stays small for any sizes.
    auto before = [](const Pair &a, const Pair &b) {
        if (a.d2 != b.d2)
            return a.d2 < b.d2;
        if (a.p != b.p)
            return a.p->id() < b.p->id();
        return a.h->id() < b.h->id();
    };
    const size_t keep = 256;
    std::vector<Pair> pairs;
    for (GQ_QuarterEdge *p : from)
        for (GQ_QuarterEdge *h : inner) {
            if (!h->org() || !h->org()->point)
                continue;
            double dx = frame.x(p->org()) - frame.x(h->org());
            double dy = frame.y(p->org()) - frame.y(h->org());
            double d2 = dx * dx + dy * dy;
            for (const auto &e : preferred)
                if ((e.first == p->org() && e.second == h->org()) ||
                    (e.second == p->org() && e.first == h->org()))
                    d2 = -1;
            Pair c{d2, p, h};
            if (pairs.size() < keep) {
                pairs.push_back(c);
                std::push_heap(pairs.begin(), pairs.end(), before);
            } else if (before(c, pairs.front())) {
                std::pop_heap(pairs.begin(), pairs.end(), before);
                pairs.back() = c;
                std::push_heap(pairs.begin(), pairs.end(), before);
            }
        }
    if (pairs.empty())
        return nullptr;
    std::sort_heap(pairs.begin(), pairs.end(), before);
    auto clear = [&](const Pair &c) {
        GQ_PointRecord *P = c.p->org(), *H = c.h->org();
        for (GQ_QuarterEdge *s : sides) {
            GQ_PointRecord *u = s->org(), *v = s->lnext()->org();
            if (!u || !v || !u->point || !v->point)
                continue;
            bool atP = u == P || v == P, atH = u == H || v == H;
            if (atP && atH)
                return false; // the bridge would run along a side
            if (atP || atH) {
                // A side from an end may only meet the bridge there: not
                // run along it.
                GQ_PointRecord *end = atP ? P : H, *other = u == end ? v : u;
                GQ_PointRecord *far = atP ? H : P;
                double o = cbOrient(frame, end, far, other);
                double along = (frame.x(far) - frame.x(end)) * (frame.x(other) - frame.x(end)) +
                               (frame.y(far) - frame.y(end)) * (frame.y(other) - frame.y(end));
                if (std::fabs(o) <= eps && along > 0)
                    return false;
                continue;
            }
            if (cbSegmentsMeet(frame, P, H, u, v, eps))
                return false;
        }
        return true;
    };
    // The closest few pairs are tried: the work stays bounded by the
    // piece's and the hole's sizes.
    const Pair *pick = nullptr;
    for (size_t k = 0; k < pairs.size(); k++)
        if (clear(pairs[k])) {
            pick = &pairs[k];
            break;
        }
    // Without a clear pair the closest one still keeps the hole.
    if (!pick)
        pick = &pairs.front();

    GQ_QuarterEdge *b = appendEdge();
    b->connect(pick->p->lprev(), pick->h);
    b->setOrg(pick->p->org());
    b->sym()->setOrg(pick->h->org());
    b->addFlags(GQ_BRIDGE);
    b->sym()->addFlags(GQ_BRIDGE);
    b->setLeftFace(piece);
    b->setRightFace(piece);
    for (GQ_QuarterEdge *q : inner)
        q->setLeftFace(piece);
    piece->flags |= GQ_BRIDGE;
    if (piece->poly) {
        piece->poly->setSize(0);
        for (GQ_QuarterEdge *q : cbLoop(piece->firstEdge, limit))
            if (q->org() && q->org()->point)
                piece->poly->appendVertex(q->org()->point);
    }
    return b;
}

void
GQ_Detail::cutBridgedFace(GQ_FaceRecord *face, const UT_Vector3 &n, float d, int classify,
                          GB_PrimitiveGroup *above, GB_PrimitiveGroup *below)
{
    std::vector<std::pair<GQ_PointRecord *, GQ_PointRecord *>> ends;
    std::vector<GQ_QuarterEdge *> loops;
    removeFaceBridges(face, ends, loops);
    if (loops.empty())
        return;
    size_t limit = 2 * myEdges.size() + 8;
    CbFrame frame(face->getNormal());
    // The outline: the loop of the largest area.
    GQ_QuarterEdge *outline = loops.front();
    double best = -1;
    for (GQ_QuarterEdge *l : loops) {
        double a = std::fabs(cbLoopArea(frame, cbLoop(l, limit)));
        if (a > best) {
            best = a;
            outline = l;
        }
    }
    face->firstEdge = outline;
    size_t before = myEdges.size();
    splitFaceAlongPlane(face, n, &loops);
    // The walk starts on a cut edge when there is one, so that every piece
    // the cut made is reached; loops it does not reach lose their face.
    GQ_QuarterEdge *start = outline;
    for (size_t i = before; i < myEdges.size(); i++)
        if (GQ_QuarterEdge *c = edge(int(i)))
            if ((c->flags() & GQ_ON) && c->leftFace() == face) {
                start = c;
                break;
            }
    std::set<GQ_QuarterEdge *> startLoop;
    for (GQ_QuarterEdge *q : cbLoop(start, limit))
        startLoop.insert(q);
    for (GQ_QuarterEdge *l : loops)
        if (!startLoop.count(l))
            for (GQ_QuarterEdge *q : cbLoop(l, limit))
                q->setLeftFace(nullptr);
    start->setLeftFace(face);
    face->firstEdge = start;
    std::vector<GQ_FaceRecord *> pieces;
    rebuildCutFaces(start, n, d, 0, nullptr, nullptr, &pieces);

    // Holes the cut did not reach join the piece around them.
    std::vector<GQ_QuarterEdge *> waiting;
    std::set<GQ_QuarterEdge *> taken;
    for (GQ_QuarterEdge *l : loops)
        if (!l->leftFace() && !taken.count(l)) {
            waiting.push_back(l);
            for (GQ_QuarterEdge *q : cbLoop(l, limit))
                taken.insert(q);
        }
    for (size_t w = 0; w < waiting.size(); w++) {
        GQ_QuarterEdge *hole = waiting[w];
        // A point of the hole off the plane decides which piece holds it.
        GQ_PointRecord *probe = nullptr;
        for (GQ_QuarterEdge *q : cbLoop(hole, limit)) {
            GQ_PointRecord *p = q->org();
            if (p && p->point && (!probe || ((probe->flags & GQ_ON) && !(p->flags & GQ_ON))))
                probe = p;
        }
        GQ_FaceRecord *home = nullptr;
        for (GQ_FaceRecord *pc : pieces)
            if (probe && pc->firstEdge && cbInside(frame, cbLoop(pc->firstEdge, limit), probe)) {
                home = pc;
                break;
            }
        if (!home && !pieces.empty())
            home = pieces.front();
        std::vector<GQ_QuarterEdge *> rest(waiting.begin() + long(w) + 1, waiting.end());
        bridgeHole(home, hole, rest, ends);
    }
    if (classify)
        for (GQ_FaceRecord *pc : pieces) {
            GB_PrimitiveGroup *g = pc->planeSide(n, d) == 1 ? above : below;
            if (g && pc->poly)
                g->add(pc->poly);
        }
}
