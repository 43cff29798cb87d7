#include "geo/GD_TrimLoop.h"

#include <algorithm>
#include <cmath>
#include <utility>

// ---------------------------------------------------------------------------
// Ownership

GD_TrimLoop::GD_TrimLoop(GD_TrimPiece *chain)
{
    takePieces(chain);
}

GD_TrimLoop::~GD_TrimLoop()
{
    delete first;
    first = last = nullptr;
    // Siblings and children go without recursion.
    std::vector<GD_TrimLoop *> stack;
    if (next)
        stack.push_back(next);
    if (child)
        stack.push_back(child);
    next = child = nullptr;
    while (!stack.empty()) {
        GD_TrimLoop *l = stack.back();
        stack.pop_back();
        if (l->next)
            stack.push_back(l->next);
        if (l->child)
            stack.push_back(l->child);
        l->next = l->child = nullptr;
        delete l;
    }
}

void
GDdeleteLoopTree(GD_TrimLoop *tree)
{
    delete tree;
}

void
GD_TrimLoop::takePieces(GD_TrimPiece *chain)
{
    first = chain;
    last = chain;
    while (last && last->next)
        last = last->next;
    if (first) {
        start = first->u0;
        span = last->u0 + last->length - first->u0;
    } else {
        start = span = 0;
    }
    recomputeBounds();
}

void
GD_TrimLoop::recomputeBounds()
{
    if (!first) {
        bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
        return;
    }
    std::copy(first->box, first->box + 4, bounds);
    for (GD_TrimPiece *p = first->next; p; p = p->next) {
        bounds[0] = std::min(bounds[0], p->box[0]);
        bounds[1] = std::max(bounds[1], p->box[1]);
        bounds[2] = std::min(bounds[2], p->box[2]);
        bounds[3] = std::max(bounds[3], p->box[3]);
    }
}

void
GD_TrimLoop::growBounds(const float box[4])
{
    bounds[0] = std::min(bounds[0], box[0]);
    bounds[1] = std::max(bounds[1], box[1]);
    bounds[2] = std::min(bounds[2], box[2]);
    bounds[3] = std::max(bounds[3], box[3]);
}

void
GD_TrimLoop::renumberFrom(GD_TrimPiece *p, float u)
{
    for (; p; p = p->next) {
        p->u0 = u;
        u += p->length;
    }
}

GD_TrimLoop *
GD_TrimLoop::copy() const
{
    auto *c = new GD_TrimLoop;
    GD_TrimPiece **slot = &c->first;
    for (const GD_TrimPiece *p = first; p; p = p->next) {
        GD_TrimPiece *q = p->clone();
        *slot = q;
        c->last = q;
        slot = &q->next;
    }
    std::copy(bounds, bounds + 4, c->bounds);
    c->flags = flags;
    c->start = start;
    c->span = span;
    c->id = id;
    c->depth = depth;
    c->owner = owner;
    return c;
}

GD_TrimLoop *
GD_TrimLoop::copyTree() const
{
    GD_TrimLoop *root = nullptr;
    std::vector<std::pair<const GD_TrimLoop *, GD_TrimLoop **>> work{{this, &root}};
    while (!work.empty()) {
        auto item = work.back();
        work.pop_back();
        GD_TrimLoop *c = item.first->copy();
        *item.second = c;
        if (item.first->next)
            work.push_back({item.first->next, &c->next});
        if (item.first->child)
            work.push_back({item.first->child, &c->child});
    }
    return root;
}

void
GD_TrimLoop::appendSibling(GD_TrimLoop *loop)
{
    GD_TrimLoop *l = this;
    while (l->next)
        l = l->next;
    l->next = loop;
}

// ---------------------------------------------------------------------------
// Building

void
GD_TrimLoop::appendPiece(GD_TrimPiece *piece)
{
    if (!piece)
        return;
    piece->next = nullptr;
    if (!first) {
        first = last = piece;
        std::copy(piece->box, piece->box + 4, bounds);
        start = piece->u0;
        span = piece->length;
        return;
    }
    piece->u0 = last->u0 + last->length;
    last->next = piece;
    last = piece;
    bounds[0] = std::min(bounds[0], piece->box[0]);
    bounds[1] = std::max(bounds[1], piece->box[1]);
    bounds[2] = std::min(bounds[2], piece->box[2]);
    bounds[3] = std::max(bounds[3], piece->box[3]);
    span += piece->length;
}

void
GD_TrimLoop::lineTo(float x, float y)
{
    float ex, ey;
    if (last) {
        // The last piece's end in the plane: a rational piece keeps its
        // points as (x w, y w, w).
        const UT_Vector2 e = last->euclidean(last->numPoints() - 1);
        ex = e.x();
        ey = e.y();
    } else if (myHasPending) {
        ex = myPendingX;
        ey = myPendingY;
    } else {
        myPendingX = x;
        myPendingY = y;
        myHasPending = 1;
        return;
    }
    auto *p = new GD_TrimPolyPiece;
    p->setSize(2, 0, 1.0f, 1);
    p->points[0] = UT_Vector3(ex, ey, 1);
    p->points[1] = UT_Vector3(x, y, 1);
    p->computeBBox();
    appendPiece(p);
}

void
GD_TrimLoop::append(GD_TrimLoop *other, int snapEnd, int deleteOther, int bridge)
{
    if (!other || other == this)
        return;
    if (!other->first) {
        if (deleteOther)
            delete other;
        return;
    }
    if (first) {
        if (bridge) {
            auto *b = new GD_TrimBezierPiece;
            b->setSize(2, 0, 1.0f, 0);
            b->points[0] = last->points.back();
            b->points[1] = other->first->points.front();
            b->computeBBox();
            appendPiece(b);
        } else if (snapEnd) {
            const float was[4] = {last->box[0], last->box[1], last->box[2], last->box[3]};
            last->points.back() = other->first->points.front();
            last->computeBBox();
            // The moved end may have pulled in a side of the loop's box that
            // only the last piece reached; then the box is taken again from
            // every piece, otherwise it only grows.
            if ((was[0] <= bounds[0] && last->box[0] > was[0]) ||
                (was[1] >= bounds[1] && last->box[1] < was[1]) ||
                (was[2] <= bounds[2] && last->box[2] > was[2]) ||
                (was[3] >= bounds[3] && last->box[3] < was[3]))
                recomputeBounds();
            else
                growBounds(last->box);
        }
        // Only the moved pieces are renumbered and added to the box: this
        // loop's own chain is already gap-free, and going over it again on
        // every append made building a loop from many portions quadratic.
        const float u = last->u0 + last->length;
        last->next = other->first;
        GD_TrimPiece *moved = other->first;
        last = other->last;
        renumberFrom(moved, u);
        for (GD_TrimPiece *p = moved; p; p = p->next)
            growBounds(p->box);
        span = last->u0 + last->length - start;
    } else {
        first = other->first;
        last = other->last;
        std::copy(other->bounds, other->bounds + 4, bounds);
        start = other->start;
        span = other->span;
    }
    crossing = other->crossing;
    other->first = other->last = nullptr;
    other->span = 0;
    if (deleteOther) {
        other->detachLinks();
        delete other;
    }
}

int
GD_TrimLoop::joinAtIntersection(GD_TrimLoop *other, int deleteOther, float tol,
                                GD_TrimCrossingFinder *finder)
{
    if (!other || other == this || !first || !other->first)
        return 0;
    if (bounds[0] > other->bounds[1] + tol || other->bounds[0] > bounds[1] + tol ||
        bounds[2] > other->bounds[3] + tol || other->bounds[2] > bounds[3] + tol)
        return 0;
    GD_TrimPiece *pa = nullptr, *pb = nullptr, *prevA = nullptr;
    if (finder) {
        const GD_TrimPrefix *prefix = nullptr;
        GD_TrimHitArray *found = finder->find(*this, *other, tol, pa, prevA, pb, prefix);
        if (!found || !pa || !pb)
            return 0;
        spliceAtCrossing(pa, prevA, pb, *found, other, deleteOther, prefix);
        return 1;
    }
    GD_TrimHitArray hits;
    for (GD_TrimPiece *a = first, *pra = nullptr; a && !pa; pra = a, a = a->next) {
        for (GD_TrimPiece *b = other->first; b; b = b->next) {
            hits.clear();
            if (a->intersect(*b, hits, tol) > 0) {
                pa = a;
                pb = b;
                prevA = pra;
                break;
            }
        }
    }
    if (!pa)
        return 0;
    spliceAtCrossing(pa, prevA, pb, hits, other, deleteOther);
    return 1;
}

void
GD_TrimLoop::spliceAtCrossing(GD_TrimPiece *pa, GD_TrimPiece *prevA, GD_TrimPiece *pb,
                              GD_TrimHitArray &hits, GD_TrimLoop *other, int deleteOther,
                              const GD_TrimPrefix *prefix)
{
    std::sort(hits.begin(), hits.end(), [](const GD_TrimHit &x, const GD_TrimHit &y) {
        return x.t < y.t || (x.t == y.t && x.s < y.s);
    });
    GD_TrimPiece *head = pa->extract(pa->u0, hits[0].t);
    GD_TrimPiece *tail = pb->extract(hits[0].s, pb->end());
    GD_TrimPiece *after = pb->next;
    pb->next = nullptr;
    // The chain: this loop's pieces before pa, head, tail, the other's
    // pieces after pb.
    GD_TrimPiece *chainEnd = prevA;
    auto link = [&](GD_TrimPiece *p) {
        if (!p)
            return;
        if (chainEnd)
            chainEnd->next = p;
        else
            first = p;
        chainEnd = p;
        while (chainEnd->next)
            chainEnd = chainEnd->next;
    };
    if (prevA)
        prevA->next = nullptr;
    else
        first = nullptr;
    link(head);
    link(tail);
    link(after);
    delete pa; // with everything that followed it in this loop
    delete other->first; // up to and including pb
    other->first = other->last = nullptr;
    last = chainEnd;
    // With the prefix's box and numbering known (prevA and what comes before
    // it), only the pieces after prevA are walked: the same steps in the
    // same order as a walk from the first piece.
    const bool fromPrev = prevA && prefix;
    float u = fromPrev && prefix->numbered ? prevA->u0 + prevA->length : start;
    for (GD_TrimPiece *p = fromPrev && prefix->numbered ? prevA->next : first; p; p = p->next) {
        p->u0 = u;
        u += p->length;
    }
    span = u - start;
    if (fromPrev) {
        std::copy(prefix->bounds, prefix->bounds + 4, bounds);
        for (const GD_TrimPiece *p = prevA->next; p; p = p->next) {
            bounds[0] = std::min(bounds[0], p->box[0]);
            bounds[1] = std::max(bounds[1], p->box[1]);
            bounds[2] = std::min(bounds[2], p->box[2]);
            bounds[3] = std::max(bounds[3], p->box[3]);
        }
    } else {
        recomputeBounds();
    }
    if (deleteOther) {
        other->detachLinks();
        delete other;
    }
}

double
GD_TrimLoop::areaSum() const
{
    double sum = 0;
    int have = 0;
    double fx = 0, fy = 0, px = 0, py = 0;
    for (const GD_TrimPiece *p = first; p; p = p->next) {
        for (int i = 0; i < p->numPoints(); i++) {
            UT_Vector2 q = p->euclidean(i);
            if (have)
                sum += (py + q.y()) * (double(q.x()) - px);
            else
                fx = q.x(), fy = q.y(), have = 1;
            px = q.x();
            py = q.y();
        }
    }
    if (have && !isClosed())
        sum += (py + fy) * (fx - px);
    return sum;
}

void
GD_TrimLoop::setClockwiseFromArea()
{
    if (areaSum() >= 0)
        flags |= LOOP_CLOCKWISE;
    else
        flags &= ~unsigned(LOOP_CLOCKWISE);
}

void
GD_TrimLoop::close(int addSegment)
{
    if (isClosed())
        return;
    if (addSegment && first) {
        UT_Vector2 a = last->euclidean(last->numPoints() - 1);
        UT_Vector2 b = first->euclidean(0);
        auto *s = new GD_TrimBezierPiece;
        s->setSize(2, start + span, 1.0f, 0);
        s->points[0] = UT_Vector3(a.x(), a.y(), last->points.back().z());
        s->points[1] = UT_Vector3(b.x(), b.y(), first->points.front().z());
        s->computeBBox();
        appendPiece(s);
    }
    setClockwiseFromArea();
    flags |= LOOP_CLOSED;
}

void
GD_TrimLoop::setOrientation()
{
    if (isClosed())
        setClockwiseFromArea();
}

void
GD_TrimLoop::reverse()
{
    GD_TrimPiece *prev = nullptr, *p = first;
    while (p) {
        GD_TrimPiece *n = p->next;
        p->reverse();
        p->next = prev;
        prev = p;
        p = n;
    }
    last = first;
    first = prev;
    renumberFrom(first, start);
    if (isClosed())
        flags ^= LOOP_CLOCKWISE;
}

void
GD_TrimLoop::reverseTree()
{
    std::vector<GD_TrimLoop *> stack{this};
    while (!stack.empty()) {
        GD_TrimLoop *l = stack.back();
        stack.pop_back();
        l->reverse();
        if (l->next)
            stack.push_back(l->next);
        if (l->child)
            stack.push_back(l->child);
    }
}

namespace {

// The first point of b takes a's last point (Euclidean positions; each
// piece keeps its own weight).
void gdJoinPieces(GD_TrimPiece &a, GD_TrimPiece &b)
{
    UT_Vector3 &ae = a.points.back();
    UT_Vector3 &bs = b.points.front();
    if (!a.rational && !b.rational) {
        bs = ae;
    } else {
        float bw = b.rational ? bs.z() : 1.0f;
        float bx = bw != 0 ? bs.x() / bw : bs.x(), by = bw != 0 ? bs.y() / bw : bs.y();
        if (b.rational)
            bs = UT_Vector3(bx * bw, by * bw, bw);
        float aw = a.rational ? ae.z() : 1.0f;
        ae = a.rational ? UT_Vector3(bx * aw, by * aw, aw) : UT_Vector3(bx, by, ae.z());
    }
    a.computeBBox();
    b.computeBBox();
}

} // namespace

void
GD_TrimLoop::makeContinuous()
{
    std::vector<GD_TrimLoop *> stack{this};
    while (!stack.empty()) {
        GD_TrimLoop *l = stack.back();
        stack.pop_back();
        for (GD_TrimPiece *p = l->first; p && p->next; p = p->next)
            if (!p->points.empty() && !p->next->points.empty())
                gdJoinPieces(*p, *p->next);
        // A closed loop joins its last piece to its first; a loop of one
        // piece is joined to itself.
        if (l->isClosed() && l->first && !l->last->points.empty() && !l->first->points.empty())
            gdJoinPieces(*l->last, *l->first);
        l->recomputeBounds();
        if (l->next)
            stack.push_back(l->next);
        if (l->child)
            stack.push_back(l->child);
    }
}

GD_TrimLoop *
GD_TrimLoop::removeShortPieces(GD_TrimLoop *list, float minLength)
{
    GD_TrimLoop *head = list, *prevLoop = nullptr;
    GD_TrimLoop *l = list;
    while (l) {
        GD_TrimPiece *prev = nullptr;
        GD_TrimPiece *p = l->first;
        while (p) {
            GD_TrimPiece *n = p->next;
            if (p->length < minLength) {
                if (prev) {
                    UT_Vector2 e = p->euclidean(p->numPoints() - 1);
                    float w = prev->rational ? prev->points.back().z() : 1.0f;
                    prev->points.back() =
                        prev->rational ? UT_Vector3(e.x() * w, e.y() * w, w)
                                       : UT_Vector3(e.x(), e.y(), prev->points.back().z());
                    prev->length += p->length;
                    prev->computeBBox();
                    prev->next = n;
                } else if (n) {
                    UT_Vector2 s = p->euclidean(0);
                    float w = n->rational ? n->points.front().z() : 1.0f;
                    n->points.front() = n->rational
                                            ? UT_Vector3(s.x() * w, s.y() * w, w)
                                            : UT_Vector3(s.x(), s.y(), n->points.front().z());
                    n->length += n->u0 - p->u0;
                    n->u0 = p->u0;
                    n->computeBBox();
                    l->first = n;
                } else {
                    l->first = nullptr;
                }
                if (l->last == p)
                    l->last = prev;
                p->next = nullptr;
                delete p;
            } else {
                prev = p;
            }
            p = n;
        }
        if (!l->first)
            l->last = nullptr;
        else {
            l->last = l->first;
            while (l->last->next)
                l->last = l->last->next;
            l->span = l->last->end() - l->first->u0;
            l->start = l->first->u0;
            l->recomputeBounds();
        }
        GD_TrimLoop *nextLoop = l->next;
        if (!l->first || l->span < minLength) {
            if (prevLoop)
                prevLoop->next = nextLoop;
            else
                head = nextLoop;
            l->next = nullptr;
            delete l;
        } else {
            prevLoop = l;
        }
        l = nextLoop;
    }
    return head;
}

// ---------------------------------------------------------------------------
// Queries

int
GD_TrimLoop::startPoint(UT_Vector2 &p) const
{
    if (!first)
        return 0;
    p = UT_Vector2(first->points.front().x(), first->points.front().y());
    return 1;
}

int
GD_TrimLoop::endPoint(UT_Vector2 &p) const
{
    if (!last)
        return 0;
    p = UT_Vector2(last->points.back().x(), last->points.back().y());
    return 1;
}

float
GD_TrimLoop::getLength() const
{
    float sum = 0;
    for (const GD_TrimPiece *p = first; p; p = p->next)
        sum += p->getLength();
    return sum;
}

int
GD_TrimLoop::pieceCount() const
{
    int n = 0;
    for (const GD_TrimPiece *p = first; p; p = p->next)
        n++;
    return n;
}

long long
GD_TrimLoop::pointCount() const
{
    long long n = 0;
    for (const GD_TrimPiece *p = first; p; p = p->next)
        n += p->numPoints();
    return n;
}

float
GD_TrimLoop::parameterDistance(float a, float b) const
{
    float d = std::fabs(a - b);
    if (isClosed())
        d = std::min(d, span - d);
    return d;
}

const GD_TrimPiece *
GD_TrimLoop::pieceAt(float u, const GD_TrimPiece *from) const
{
    if (!first || u < start - 1e-5f || u > start + span + 1e-5f)
        return nullptr;
    for (const GD_TrimPiece *p = from ? from : first; p; p = p->next)
        if (p->end() + 1e-5f >= u)
            return p;
    return last;
}

int
GD_TrimLoop::evaluateAt(float u, UT_Vector2 &p) const
{
    const GD_TrimPiece *piece = pieceAt(u);
    if (!piece)
        return 0;
    piece->evaluateAt(u, p);
    return 1;
}

int
GD_TrimLoop::evaluateTangentAt(float u, UT_Vector2 &p, UT_Vector2 &d) const
{
    const GD_TrimPiece *piece = pieceAt(u);
    if (!piece)
        return 0;
    piece->evaluateRatesAt(u, p, d);
    return 1;
}

int
GD_TrimLoop::isClosedWithin(float tol) const
{
    if (!first)
        return 0;
    const UT_Vector3 &a = last->points.back(), &b = first->points.front();
    float dx = a.x() - b.x(), dy = a.y() - b.y(), dw = a.z() - b.z();
    return dx * dx + dy * dy + dw * dw <= tol;
}

GD_TrimLoop *
GD_TrimLoop::extract(float ta, float tb, const GD_TrimPiece *from) const
{
    auto *out = new GD_TrimLoop;
    out->source = this;
    if (!first)
        return out;
    float lo = start, hi = start + span;
    ta = std::min(std::max(ta, lo), hi);
    tb = std::min(std::max(tb, lo), hi);
    float len = isClosed() ? (tb > ta ? tb - ta : span - (ta - tb)) : std::fabs(tb - ta);
    // The pieces run in order of their parameters: a range's search ends
    // at the first piece past it.
    auto addRange = [&](const GD_TrimPiece *p, float a, float b) {
        for (; p && p->u0 < b; p = p->next) {
            if (p->end() <= a)
                continue;
            if (GD_TrimPiece *q = p->extract(a, b))
                out->appendPiece(q);
        }
    };
    if (!(ta < tb))
        from = nullptr;
    if (len > 1e-5f) {
        if (ta < tb) {
            addRange(from ? from : first, ta, tb);
        } else if (isClosed()) {
            addRange(first, ta, hi);
            addRange(first, lo, tb);
        }
    }
    if (!out->first) {
        UT_Vector2 a(0, 0), b(0, 0);
        if (const GD_TrimPiece *pa = pieceAt(ta, from))
            pa->evaluateAt(ta, a);
        if (const GD_TrimPiece *pb = pieceAt(tb, from))
            pb->evaluateAt(tb, b);
        auto *s = new GD_TrimBezierPiece;
        s->setSize(2, ta, 0, 0);
        s->points[0] = UT_Vector3(a.x(), a.y(), 1);
        s->points[1] = UT_Vector3(b.x(), b.y(), 1);
        s->computeBBox();
        out->appendPiece(s);
    } else {
        // The parameters run from ta, also across the wrap.
        out->start = ta;
        out->renumberFrom(out->first, ta);
        out->span = out->last->end() - ta;
    }
    return out;
}

int
GD_TrimLoop::sample(int n, std::vector<UT_Vector3> &out, int perPiece) const
{
    out.clear();
    // Per piece, n = 0 still gives one point a piece and the end; spread
    // over the whole loop, n = 0 would divide the span by zero.
    if (!first || n < 0 || (n == 0 && !perPiece))
        return 0;
    UT_Vector2 p;
    if (!perPiece) {
        out.reserve(size_t(n) + 1);
        for (int i = 0; i <= n; i++) {
            float u = i == n ? start + span : start + float(i) * span / float(n);
            evaluateAt(u, p);
            out.push_back(UT_Vector3(p.x(), p.y(), 0));
        }
        return int(out.size());
    }
    int m = n / pieceCount() + 1;
    for (const GD_TrimPiece *q = first; q; q = q->next)
        for (int j = 0; j < m; j++) {
            q->evaluate(float(j) / float(m), p);
            out.push_back(UT_Vector3(p.x(), p.y(), 0));
        }
    last->evaluate(1.0f, p);
    out.push_back(UT_Vector3(p.x(), p.y(), 0));
    return int(out.size());
}

// ---------------------------------------------------------------------------
// Walker

int
GD_TrimLoop::beginWalk(float step, float minDist, float maxDist, float &x, float &y)
{
    if (!first)
        return 0;
    myWalkPiece = first;
    myWalkT = 0;
    myWalkStep = step > 0 ? step : 0.1f;
    float mn = std::max(minDist, 1e-5f);
    float mx = std::max(maxDist, mn + 1e-5f);
    myWalkMin2 = mn * mn;
    myWalkMax2 = mx * mx;
    UT_Vector2 p = first->euclidean(0);
    x = myLastX = p.x();
    y = myLastY = p.y();
    return 1;
}

int
GD_TrimLoop::nextPoint(float &x, float &y)
{
    // The step halves at most this many times before a point is emitted
    // anyway: a degenerate rational piece could otherwise refuse every step.
    const int maxHalvings = 24;
    // Nor does a step go below this part of a piece's (normalised)
    // parameter, the step asked for included: near 1 a smaller step barely
    // moves a float parameter, or does not move it at all, and on a piece
    // too fast for any step the walk would emit the same point for ever.
    // There a point farther than the maximum is emitted instead. Every step
    // taken advances at least this much, so the walk over any piece ends
    // after at most 2^20 points.
    const float minStep = 1.0f / float(1 << 20);
    // A halved step is kept for the rest of the call. Once halved, a step
    // short of the minimum distance is followed by one that reaches the
    // point found too far and halves again, so a call takes about as many
    // short steps as halvings; but on a hostile piece (a rate of change
    // enormous at one parameter and nil around it) the float sums of the
    // kept step can slip past that point and creep on over the rest of the
    // piece at a millionth of its parameter a step. Once halved, a call
    // therefore takes at most this many steps short of the minimum on a
    // piece before it emits where it stands: a point costs at most the
    // steps of the full step before the first halving, maxHalvings and
    // maxShortSteps evaluations, whatever the piece.
    const int maxShortSteps = 64;
    while (myWalkPiece) {
        GD_TrimPiece *p = myWalkPiece;
        if (p->numPoints() > 2 && myWalkT < 1 - 1e-5f) {
            float step = std::max(myWalkStep, minStep);
            int halvings = 0, shortSteps = 0;
            for (;;) {
                float t = std::min(myWalkT + step, 1.0f);
                UT_Vector2 q;
                p->evaluate(t, q);
                float dx = q.x() - myLastX, dy = q.y() - myLastY;
                float d2 = dx * dx + dy * dy;
                if (d2 > myWalkMax2 && halvings < maxHalvings && step * 0.5f >= minStep &&
                    std::isfinite(d2)) {
                    // Too far: back to the previous parameter with half
                    // the step, which stays halved until a point is emitted.
                    step *= 0.5f;
                    halvings++;
                    continue;
                }
                myWalkT = t;
                if (t >= 1 - 1e-5f)
                    break;
                if (halvings > 0 && d2 < myWalkMin2)
                    shortSteps++;
                if (d2 >= myWalkMin2 || halvings >= maxHalvings || shortSteps >= maxShortSteps ||
                    !std::isfinite(d2)) {
                    x = myLastX = q.x();
                    y = myLastY = q.y();
                    return 1;
                }
                // Too near: on from here with the step as it now is.
            }
        }
        // The end of the piece.
        UT_Vector2 e = p->euclidean(p->numPoints() - 1);
        float dx = e.x() - myLastX, dy = e.y() - myLastY;
        GD_TrimPiece *n = p->next;
        int emit = dx * dx + dy * dy >= myWalkMin2 || !n;
        if (!emit && n && p->numPoints() >= 2 && n->numPoints() >= 2) {
            UT_Vector2 a = p->euclidean(p->numPoints() - 2), b = n->euclidean(1);
            UT_Vector2 s = n->euclidean(0);
            float ux = e.x() - a.x(), uy = e.y() - a.y();
            float vx = b.x() - s.x(), vy = b.y() - s.y();
            float lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
            float dot = lu > 0 && lv > 0 ? (ux * vx + uy * vy) / (lu * lv) : 1;
            if (dot <= 0.9f)
                emit = 1;
        }
        myWalkPiece = n;
        myWalkT = 0;
        if (emit) {
            x = myLastX = e.x();
            y = myLastY = e.y();
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Numbering and export

int
GD_TrimLoop::numberTree(int firstId)
{
    std::vector<GD_TrimLoop *> stack{this};
    while (!stack.empty()) {
        GD_TrimLoop *l = stack.back();
        stack.pop_back();
        l->id = firstId++;
        if (l->next)
            stack.push_back(l->next);
        if (l->child)
            stack.push_back(l->child);
    }
    return firstId;
}

int
GD_TrimLoop::exportCurves(std::vector<int> &curvesPerLoop, std::vector<int> &orders,
                          std::vector<int> &pointCounts, std::vector<float> &knots,
                          std::vector<float> &starts, std::vector<float> &ends,
                          std::vector<float> &xs, std::vector<float> &ys,
                          std::vector<float> &ws) const
{
    std::vector<const GD_TrimLoop *> stack{this};
    while (!stack.empty()) {
        const GD_TrimLoop *l = stack.back();
        stack.pop_back();
        if (l->next)
            stack.push_back(l->next);
        if (l->child)
            stack.push_back(l->child);
        if (!l->first)
            continue;
        curvesPerLoop.push_back(0);
        const GD_TrimPiece *p = l->first;
        while (p) {
            int n = p->numPoints();
            float u = p->u0;
            for (int k = 0; k < n; k++)
                knots.push_back(u);
            xs.push_back(p->points[0].x());
            ys.push_back(p->points[0].y());
            ws.push_back(p->points[0].z());
            int pieces = 0;
            float runStart = u;
            for (; p && p->numPoints() == n; p = p->next, pieces++) {
                for (int k = 1; k < n; k++) {
                    xs.push_back(p->points[size_t(k)].x());
                    ys.push_back(p->points[size_t(k)].y());
                    ws.push_back(p->points[size_t(k)].z());
                }
                u += p->length;
                for (int k = 0; k < n - 1; k++)
                    knots.push_back(u);
            }
            pointCounts.push_back((n - 1) * pieces + 1);
            orders.push_back(n);
            knots.push_back(u);
            starts.push_back(runStart);
            ends.push_back(u);
            curvesPerLoop.back()++;
        }
    }
    return int(curvesPerLoop.size());
}
