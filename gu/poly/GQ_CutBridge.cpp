// Bridges of a face divided by a plane cut. A bridge is a pair of edges
// walked there and back between a loop (the outline, or a hole) and the
// hole behind it; of the two, the one leaving the loop towards the hole is
// b, the one coming back b' (b's partner: the bridge whose sym's onext is
// b). Between them lies a slit of no width that belongs to the face.
//
// Before the face is divided, a bridge whose hole the plane crosses goes:
// the hole's loop is joined to the pieces by the new edges along the cut
// line. After the face is divided, a bridge the plane crossed while
// missing its hole still ties the hole to the piece on the wrong side: its
// end is moved to the cut edge it crosses, into the piece that holds the
// hole, and then to the first point of that piece it can reach crossing
// no side.

#include "gu/poly/GQ_Detail.h"

#include "gu/poly/GQ_BridgeWork.h"
#include "math/UT_Vector3.h"

#include <cmath>
#include <vector>

namespace {

// The bridge's pair of edges at one end: the quarter-edge that leaves the
// end point towards the hole, and the sym of the one that comes back.
struct GQ_BridgeEnd {
    GQ_QuarterEdge *out;
    GQ_QuarterEdge *back;
};

// Walks the loop behind bridge b: from lnext(b) up to the partner, the
// bridge whose sym's onext is b. A nested bridge met on the way (a hole
// joined to this one) has its own loop walked the same way up to its own
// partner, after which close(nested, partner, crossed) says where the walk
// goes on. crossed tells whether a point of that loop, nested loops left
// out, carries the crossing mark. The nesting is kept on a list of open
// bridges, not on the call stack, so a chain of many holes cannot overflow
// it. The partner of b (crossed set for b's loop), or null when the loop
// does not close within limit steps or a close gives no way on.
template <class Close>
GQ_QuarterEdge *
walkBehindBridge(GQ_QuarterEdge *b, size_t limit, bool &crossed, Close &&close)
{
    struct Open {
        GQ_QuarterEdge *bridge;
        bool crossed;
    };
    std::vector<Open> open{{b, false}};
    GQ_QuarterEdge *e = b->lnext();
    for (size_t steps = 0; steps <= limit && e; steps++) {
        Open &top = open.back();
        if (e == top.bridge)
            return nullptr;
        if (!e->isBridge()) {
            if (e->org() && (e->org()->flags & GQ_ON))
                top.crossed = true;
            e = e->lnext();
            continue;
        }
        if (e->sym()->onext() != top.bridge) {
            open.push_back({e, false});
            e = e->lnext();
            continue;
        }
        Open done = top;
        open.pop_back();
        if (open.empty()) {
            crossed = done.crossed;
            return e;
        }
        e = close(done.bridge, e, done.crossed);
    }
    return nullptr;
}

// The partner of b, walking nested bridges over.
GQ_QuarterEdge *
bridgePartner(GQ_QuarterEdge *b, size_t limit, bool &crossed)
{
    return walkBehindBridge(b, limit, crossed,
                            [](GQ_QuarterEdge *, GQ_QuarterEdge *p, bool) { return p->lnext(); });
}

// Takes the end of a bridge out of its origin's ring (it then forms rings
// of its own).
void
unseatBridge(const GQ_BridgeEnd &end)
{
    GQ_QuarterEdge::splice(end.out, end.out->oprev());
    GQ_QuarterEdge::splice(end.back, end.back->oprev());
}

// Puts the end of a bridge (out of any ring) into s's ring, between s and
// its onext: into the face on s's left, at s's origin.
void
seatBridge(const GQ_BridgeEnd &end, GQ_QuarterEdge *s)
{
    end.out->setOrg(s->org());
    end.back->setOrg(s->org());
    GQ_QuarterEdge::splice(end.back, s);
    GQ_QuarterEdge::splice(end.out, end.back);
}

// From e's origin to its destination; zero when an end has no point.
UT_Vector3
sideDirection(GQ_QuarterEdge *e)
{
    const GQ_PointRecord *o = e->org(), *d = e->dest();
    if (!o || !d || !o->point || !d->point)
        return UT_Vector3(0, 0, 0);
    return d->pos() - o->pos();
}

// The axis the rings around the face's points turn counter-clockwise
// about: a polygon's normal faces the side its vertices turn clockwise
// from, and the rings turn the other way.
UT_Vector3
ringAxis(GQ_FaceRecord *f)
{
    return -f->getNormal();
}

// The angle from a to v turning counter-clockwise about n, in [0, 2 pi).
double
turn(const UT_Vector3 &n, const UT_Vector3 &a, const UT_Vector3 &v)
{
    double x = dot(a, v), y = dot(n, cross(a, v));
    double t = std::atan2(y, x);
    return t < 0 ? t + 2 * M_PI : t;
}

// The next quarter-edge after s around s's origin, the bridge end skip
// passed over.
GQ_QuarterEdge *
nextAround(GQ_QuarterEdge *s, const GQ_BridgeEnd &skip)
{
    GQ_QuarterEdge *r = s->onext();
    for (int k = 0; k < 2 && (r == skip.out || r == skip.back); k++)
        r = r->onext();
    return r;
}

// Direction dir, leaving s's origin, lies strictly inside the angle from s
// to next, turning counter-clockwise about n (ringAxis): the corner of
// the face on s's left there.
bool
insideCorner(const UT_Vector3 &n, GQ_QuarterEdge *s, GQ_QuarterEdge *next, const UT_Vector3 &dir)
{
    UT_Vector3 a = sideDirection(s);
    if (a.length2() <= 0 || dir.length2() <= 0)
        return false;
    double wide = next == s ? 2 * M_PI : turn(n, a, sideDirection(next));
    double t = turn(n, a, dir);
    return t > 1e-9 && t < wide - 1e-9;
}

// Side e runs along the segment from p to q that it meets at an end: its
// other end lies on the segment's line, on the segment's side.
bool
runsAlong(GQ_QuarterEdge *e, const GQ_PointRecord *p, const GQ_PointRecord *q)
{
    const GQ_PointRecord *u = e->org(), *v = e->dest();
    if ((u == p && v == q) || (u == q && v == p))
        return true;
    const GQ_PointRecord *at = (u == p || v == p) ? p : q;
    const GQ_PointRecord *far = at == p ? q : p;
    const GQ_PointRecord *other = u == at ? v : u;
    UT_Vector3 s = far->pos() - at->pos(), w = other->pos() - at->pos();
    double l2 = double(s.length2()) * w.length2();
    return cross(s, w).length2() <= 1e-10 * l2 && dot(s, w) > 0;
}

} // namespace

GQ_QuarterEdge *
GQ_Detail::removeCutBridge(GQ_QuarterEdge *b)
{
    size_t limit = 2 * myEdges.size() + 8;
    // A bridge whose loop holds a crossing point goes, both its edges
    // with it; the loop is then joined to the pieces along the cut line.
    auto close = [this](GQ_QuarterEdge *bridge, GQ_QuarterEdge *partner,
                        bool crossed) -> GQ_QuarterEdge * {
        GQ_QuarterEdge *next = partner->lnext();
        if (!crossed || next == bridge || next == partner)
            return next;
        const GQ_QuarterEdge *gone[4] = {bridge, bridge->sym(), partner, partner->sym()};
        auto going = [&gone](const GQ_QuarterEdge *q) {
            return q == gone[0] || q == gone[1] || q == gone[2] || q == gone[3];
        };
        for (GQ_PointRecord *p : {bridge->org(), partner->org()}) {
            if (!p || !going(p->firstEdge))
                continue;
            GQ_QuarterEdge *r = p->firstEdge->onext();
            while (r != p->firstEdge && going(r))
                r = r->onext();
            p->firstEdge = going(r) ? nullptr : r;
        }
        bridge->clearFlags(GQ_ON);
        bridge->detachBoth();
        partner->detachBoth();
        deleteEdge(bridge);
        deleteEdge(partner);
        return next;
    };
    bool crossed = false;
    GQ_QuarterEdge *partner = walkBehindBridge(b, limit, crossed, close);
    if (!partner)
        return nullptr;
    return close(b, partner, crossed);
}

void
GQ_Detail::reconnectBridges(std::vector<GQ_QuarterEdge *> &list)
{
    size_t limit = 2 * myEdges.size() + 8;
    GQ_BridgeWork work = {myInterrupt, UTcookingBudget(myInterrupt)};
    std::vector<GQ_QuarterEdge *> moved;
    for (GQ_QuarterEdge *q : list) {
        if (!q->isBridge() || !(q->flags() & GQ_ON))
            continue;
        q->clearFlags(GQ_ON);
        bool crossed = false;
        GQ_QuarterEdge *p = bridgePartner(q, limit, crossed);
        if (!p)
            continue;
        // b leaves the piece the cut reached; the loop behind it, the
        // hole, holds no crossing point (else its bridge went before).
        GQ_QuarterEdge *b = q;
        if (crossed) {
            b = p;
            p = q;
            bool back = false;
            if (!bridgePartner(b, limit, back) || back)
                continue;
        }
        for (GQ_QuarterEdge *e : {b, b->sym(), p, p->sym()})
            e->clearFlags(GQ_ON);
        GQ_BridgeEnd end = {b, p->sym()};
        GQ_PointRecord *from = b->org(), *hole = p->org();
        if (!from || !hole || !from->point || !hole->point || !from->firstEdge ||
            !b->leftFace())
            continue;
        const UT_Vector3 n = ringAxis(b->leftFace());
        GQ_QuarterEdge *rest = p->lnext();
        if (from->flags & GQ_ON) {
            // The end lies on the cut line: the bridge crosses no new edge,
            // but the end belongs in the corner of the piece that holds
            // the hole, between the cut edge and the side the bridge faces.
            GQ_QuarterEdge *corner = nullptr;
            if (from->firstEdge == end.out || from->firstEdge == end.back)
                from->firstEdge = rest;
            unseatBridge(end);
            GQ_QuarterEdge *s = from->firstEdge;
            size_t k = 0;
            do {
                if (s->leftFace() == b->leftFace() &&
                    insideCorner(n, s, s->onext(), hole->pos() - from->pos()))
                    corner = s;
                s = s->onext();
            } while (!corner && s != from->firstEdge && ++k <= limit);
            seatBridge(end, corner ? corner : rest);
            continue;
        }
        // The cut edge the bridge crosses bounds the piece the bridge
        // leaves; the hole lies in the piece on the edge's other side.
        GQ_QuarterEdge *cut = nullptr;
        GQ_QuarterEdge *t = rest;
        for (size_t k = 0; t != b && k <= limit && !cut; k++, t = t->lnext())
            if (!t->isBridge() && (t->flags() & GQ_ON) && t->crossesSegment(from, hole))
                cut = t;
        // No cut edge meets the bridge (the plane only grazed it within
        // the tolerances): the bridge stays, its hole with it.
        if (!cut)
            continue;
        if (from->firstEdge == end.out || from->firstEdge == end.back)
            from->firstEdge = rest;
        unseatBridge(end);
        seatBridge(end, cut->oprev());
        moved.push_back(b);
    }

    // Every moved bridge takes the first point of its piece it reaches
    // crossing no side of the piece (the hole's own sides among them).
    for (GQ_QuarterEdge *b : moved) {
        bool crossed = false;
        GQ_QuarterEdge *p = bridgePartner(b, limit, crossed);
        if (!p || !b->leftFace())
            continue;
        GQ_BridgeEnd end = {b, p->sym()};
        GQ_PointRecord *hole = p->org();
        const UT_Vector3 n = ringAxis(b->leftFace());
        GQ_QuarterEdge *start = p->lnext();
        GQ_QuarterEdge *pick = nullptr;
        size_t k = 0;
        for (GQ_QuarterEdge *s = start; s != b && k <= limit && !pick; s = s->lnext(), k++) {
            GQ_PointRecord *c = s->org();
            if (!c || !c->point || c == hole)
                continue;
            // The bridge must enter the piece's corner at the candidate.
            if (!insideCorner(n, s, nextAround(s, end), hole->pos() - c->pos()))
                continue;
            bool clear = true;
            GQ_QuarterEdge *side = b;
            size_t j = 0;
            do {
                if (!work.count(1)) {
                    // Stopped: the bridge stays where it is, in the piece
                    // that holds its hole.
                    list.clear();
                    return;
                }
                GQ_PointRecord *u = side->org(), *v = side->dest();
                if (side != b && side != p && u && v) {
                    // A side that meets the segment at an end crosses it
                    // only by running along it.
                    if (u == hole || v == hole || u == c || v == c)
                        clear = !runsAlong(side, hole, c);
                    else
                        clear = !side->crossesSegment(hole, c);
                }
                side = side->lnext();
            } while (clear && side != b && ++j <= limit);
            if (clear)
                pick = s;
        }
        // With no clear candidate the bridge stays where the move left it:
        // in the piece that holds its hole, so the piece's loop still
        // closes through the hole and no loop is left without a face; the
        // bridge then draws over a side of the piece, where a bridge ending
        // elsewhere would lose the hole or break the loop.
        if (!pick || pick == start)
            continue;
        GQ_PointRecord *old = b->org();
        old->firstEdge = start;
        unseatBridge(end);
        seatBridge(end, pick);
    }
    list.swap(moved);
}
