// Closing open trim loops along the domain boundary: one loop at a time by
// a path just outside the domain rectangle, or several loops of one detail
// together by a walk around the rectangle's perimeter.
#include "geo/GD_BoundaryList.h"
#include "geo/GD_Detail.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"
#include "math/UT_BoundingRect.h"
#include "math/UT_Vector2.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Hits with the domain edges

namespace {

enum GdEdge : int { GD_EDGE_LEFT = 0, GD_EDGE_BOTTOM = 1, GD_EDGE_RIGHT = 2, GD_EDGE_TOP = 3 };

} // namespace

void
GD_TrimLoop::edgeHits(int axis, float value, float tol, int edge, GD_TrimHitArray &hits,
                      int &count, int &tagged) const
{
    const float lo = bounds[axis ? 2 : 0], hi = bounds[axis ? 3 : 1];
    if (!(lo < value && value < hi))
        return;
    size_t before = hits.size();
    for (const GD_TrimPiece *p = first; p; p = p->next)
        p->intersectAxis(value, axis, hits, tol, 4);
    for (size_t i = before; i < hits.size(); i++)
        hits[i].info = edge;
    count += int(hits.size() - before);
    tagged = count;
}

int
GD_TrimLoop::boundaryHits(const float box[4], GD_TrimHitArray &hits, float tol) const
{
    hits.clear();
    int count = 0, tagged = 0;
    edgeHits(0, box[0], tol, GD_EDGE_LEFT, hits, count, tagged);
    edgeHits(1, box[2], tol, GD_EDGE_BOTTOM, hits, count, tagged);
    edgeHits(0, box[1], tol, GD_EDGE_RIGHT, hits, count, tagged);
    edgeHits(1, box[3], tol, GD_EDGE_TOP, hits, count, tagged);
    int n = sortMergeHits(hits, int(hits.size()), tol);
    hits.resize(size_t(n));
    // The hits off the rectangle's sides go in one pass: taken out one at
    // a time, each would move every hit after it.
    hits.erase(std::remove_if(hits.begin(), hits.end(),
                              [box](const GD_TrimHit &h) {
                                  const bool side = h.info == GD_EDGE_LEFT || h.info == GD_EDGE_RIGHT;
                                  const float lo = side ? box[2] : box[0];
                                  const float hi = side ? box[3] : box[1];
                                  return h.s < lo || h.s > hi;
                              }),
               hits.end());
    return int(hits.size());
}

namespace {

// The hit of an end point that lies on the outline within tol: the point
// moves to the nearest point of the rectangle's outline, and the edge it
// reached within tol is the hit's edge.
int gdEndHit(const UT_Vector2 &p, const float box[4], float tol, GD_TrimHit &hit)
{
    const UT_BoundingRect rect(UT_Vector2(box[0], box[2]), UT_Vector2(box[1], box[3]));
    if (!rect.isInside(p))
        return 0;
    float x = p.x(), y = p.y();
    int xMoved = 0, yMoved = 0;
    rect.snapToEdge(x, y, &xMoved, &yMoved);
    if (xMoved && std::fabs(x - p.x()) <= tol) {
        hit.info = x != box[0] ? GD_EDGE_RIGHT : GD_EDGE_LEFT;
        hit.s = y;
        return 1;
    }
    if (yMoved && std::fabs(y - p.y()) <= tol) {
        hit.info = y != box[2] ? GD_EDGE_TOP : GD_EDGE_BOTTOM;
        hit.s = x;
        return 1;
    }
    return 0;
}

} // namespace

int
GD_TrimLoop::startHit(const float box[4], GD_TrimHit &hit, float tol) const
{
    if (!first)
        return 0;
    hit.t = 0;
    hit.err = 0;
    return gdEndHit(first->euclidean(0), box, tol, hit);
}

int
GD_TrimLoop::endHit(const float box[4], GD_TrimHit &hit, float tol) const
{
    if (!last)
        return 0;
    hit.t = last->end();
    hit.err = 0;
    return gdEndHit(last->euclidean(last->numPoints() - 1), box, tol, hit);
}

// ---------------------------------------------------------------------------
// The path around the outside of the domain

GD_TrimLoop *
GD_TrimLoop::boundaryPath(const float box[4], const UT_Vector2 &startPt, float firstS,
                          int firstEdge, const UT_Vector2 &endPt, float lastS, int lastEdge,
                          float offset, const float pathBox[4], int natural)
{
    const float off[4] = {pathBox[0] - offset, pathBox[2] - offset, pathBox[1] + offset,
                          pathBox[3] + offset};
    auto *path = new GD_TrimLoop;
    float x = endPt.x(), y = endPt.y();
    auto to = [&](float nx, float ny) {
        auto *p = new GD_TrimBezierPiece;
        p->setSize(2, 0, 1.0f, 0);
        p->points[0] = UT_Vector3(x, y, 1);
        p->points[1] = UT_Vector3(nx, ny, 1);
        p->computeBBox();
        path->appendPiece(p);
        x = nx;
        y = ny;
    };
    if (lastEdge == GD_EDGE_LEFT || lastEdge == GD_EDGE_RIGHT)
        to(off[lastEdge], y);
    else
        to(x, off[lastEdge]);
    if (firstEdge != lastEdge) {
        int cw = 0;
        if (!natural) {
            if ((lastEdge + 1) % 4 == firstEdge)
                cw = 0;
            else if ((firstEdge + 1) % 4 == lastEdge)
                cw = 1;
            else if (firstEdge == 0 && lastEdge == 2)
                cw = box[0] + box[1] > firstS + lastS;
            else if (firstEdge == 2 && lastEdge == 0)
                cw = box[0] + box[1] <= firstS + lastS;
            else if (firstEdge == 1 && lastEdge == 3)
                cw = box[2] + box[3] <= firstS + lastS;
            else if (firstEdge == 3 && lastEdge == 1)
                cw = box[2] + box[3] > firstS + lastS;
        }
        int c = lastEdge;
        for (int guard = 0; c != firstEdge && guard < 4; guard++) {
            if (!cw) {
                switch (c) {
                case 0: to(x, off[1]); break;
                case 1: to(off[2], y); break;
                case 2: to(x, off[3]); break;
                default: to(off[0], y); break;
                }
                c = (c + 1) % 4;
            } else {
                switch (c) {
                case 0: to(x, off[3]); break;
                case 1: to(off[0], y); break;
                case 2: to(x, off[1]); break;
                default: to(off[2], y); break;
                }
                c = (c + 3) % 4;
            }
        }
    }
    if (firstEdge == GD_EDGE_LEFT || firstEdge == GD_EDGE_RIGHT)
        to(off[firstEdge], startPt.y());
    else
        to(startPt.x(), off[firstEdge]);
    to(startPt.x(), startPt.y());
    return path;
}

GD_TrimLoop *
GD_TrimLoop::closeAlongBoundary(const float box[4], float tol, int natural)
{
    if (isClosed() || !first)
        return this;
    GD_TrimHitArray hits;
    const int n = boundaryHits(box, hits, tol);
    UT_Vector2 sp = first->euclidean(0), ep = last->euclidean(last->numPoints() - 1);
    auto inBox = [box](const UT_Vector2 &p) {
        return p.x() >= box[0] && p.x() <= box[1] && p.y() >= box[2] && p.y() <= box[3];
    };
    const int startIn = inBox(sp), endIn = inBox(ep);
    GD_TrimHit sh, eh;
    const int s = startHit(box, sh, tol), e = endHit(box, eh, tol);
    if (s)
        hits.insert(hits.begin(), sh);
    if (e)
        hits.push_back(eh);
    const int total = n + s + e;
    if (total <= 1)
        return this;
    const int firstI = startIn && !s ? 1 : 0;
    const int lastI = endIn && !e ? total - 2 : total - 1;
    // The open loop's own orientation, from its area with the closing term.
    setClockwiseFromArea();
    const int openCw = isClockwise();
    if (lastI - firstI <= 0)
        return nullptr;
    float pathBox[4] = {box[0], box[1], box[2], box[3]};
    if (lastI - firstI > 1) {
        pathBox[0] = std::min(pathBox[0], bounds[0]);
        pathBox[1] = std::max(pathBox[1], bounds[1]);
        pathBox[2] = std::min(pathBox[2], bounds[2]);
        pathBox[3] = std::max(pathBox[3], bounds[3]);
    }
    const GD_TrimHit &hf = hits[size_t(firstI)], &hl = hits[size_t(lastI)];
    GD_TrimLoop *portion = extract(hf.t, hl.t);
    if (!portion || !portion->first) {
        delete portion;
        return nullptr;
    }
    UT_Vector2 ps = portion->first->euclidean(0);
    UT_Vector2 pe = portion->last->euclidean(portion->last->numPoints() - 1);
    GD_TrimLoop *path =
        boundaryPath(box, ps, hf.s, hf.info, pe, hl.s, hl.info, 10 * tol, pathBox, natural);
    portion->append(path, 0, 1, 0);
    portion->close(0);
    if (!natural && portion->isClockwise() != openCw)
        portion->reverseTree();
    return portion;
}

GD_TrimLoop *
GD_TrimLoop::closeLoopsAlongBoundary(GD_TrimLoop *loops, const float box[4], float tol,
                                     int natural)
{
    GD_TrimLoop *c = loops->closeAlongBoundary(box, tol, natural);
    if (c && c != loops) {
        delete loops;
        loops = c;
    }
    if (!loops->isClosed())
        loops->close(1);
    return loops;
}

// ---------------------------------------------------------------------------
// Several open loops closed together

namespace {

// The walk's counter over the boundary elements: an end not yet used
// counts +1, a start not yet used -1, a corner or a used element 0. A walk
// segment that sets out with the counter at 0 takes the first start at
// which the counter would fall below 0 (a start met while the counter is
// above 0 only lowers it), so that start is the first element where the
// running sum of these weights reaches -1. A tree of range sums and least
// prefix sums finds it without stepping over the elements between, which
// later segments and later loops would otherwise walk again and again.
class GdWalkCounter {
public:
    explicit GdWalkCounter(const std::vector<GD_BoundaryElement> &el) : myCount(int(el.size()))
    {
        while (mySize < myCount)
            mySize *= 2;
        mySum.assign(size_t(2 * mySize), 0);
        myMin.assign(size_t(2 * mySize), 0);
        for (int i = 0; i < myCount; i++) {
            const GD_BoundaryElement &e = el[size_t(i)];
            const int w = e.used || !e.owner ? 0 : e.isEnd ? 1 : -1;
            mySum[size_t(mySize + i)] = myMin[size_t(mySize + i)] = w;
        }
        for (int n = mySize; n-- > 1;)
            pull(n);
    }

    // The element no longer counts (it is used).
    void clear(int i)
    {
        int n = mySize + i;
        mySum[size_t(n)] = myMin[size_t(n)] = 0;
        for (n /= 2; n >= 1; n /= 2)
            pull(n);
    }

    // The first element of the cyclic range [from, to) where the running
    // sum from `from` reaches -1, or -1 when there is none.
    int findTake(int from, int to) const
    {
        int run = 0;
        if (from < to)
            return find(1, 0, mySize, from, to, run);
        int at = find(1, 0, mySize, from, myCount, run);
        return at >= 0 ? at : find(1, 0, mySize, 0, to, run);
    }

private:
    void pull(int n)
    {
        const size_t l = size_t(2 * n), r = l + 1;
        mySum[size_t(n)] = mySum[l] + mySum[r];
        myMin[size_t(n)] = std::min(myMin[l], mySum[l] + myMin[r]);
    }

    int find(int n, int lo, int hi, int from, int to, int &run) const
    {
        if (to <= lo || hi <= from)
            return -1;
        if (from <= lo && hi <= to && run + myMin[size_t(n)] > -1) {
            run += mySum[size_t(n)];
            return -1;
        }
        if (hi - lo == 1)
            return lo;
        const int mid = (lo + hi) / 2;
        const int at = find(2 * n, lo, mid, from, to, run);
        return at >= 0 ? at : find(2 * n + 1, mid, hi, from, to, run);
    }

    int myCount;
    int mySize = 1;
    std::vector<int> mySum, myMin;
};

} // namespace

GD_TrimLoop *
GD_Detail::getTrimLoops(const float box[4], float tol, long long *searchWork)
{
    GD_TrimLoop *closed = nullptr;
    std::vector<GD_TrimLoop *> open;
    // The regions' loops together have at most the pieces one region may
    // have: a region that would take them past it makes no loop. Their
    // crossing searches share one work budget, as one region's do: regions
    // of curves whose spans all meet would otherwise each spend a whole
    // budget.
    size_t pieces = 0;
    long long ownWork = 0;
    if (!searchWork)
        searchWork = &ownWork;
    for (size_t i = myRegions.size(); i-- > 0;) {
        GD_TrimRegion *r = myRegions[i].get();
        pieces += std::min(r->pieceBound(), GD_TrimRegion::theMaxPieces);
        if (pieces > GD_TrimRegion::theMaxPieces)
            break;
        GD_TrimLoop *l = r->getLoops(box, tol, 0, searchWork);
        if (!l)
            continue;
        GD_TrimLoop *c = l->copyTree();
        if (c->isClosed()) {
            c->appendSibling(closed);
            closed = c;
        } else {
            open.push_back(c);
        }
    }
    // Gathered from the last region to the first: turned, they are in
    // region order.
    std::reverse(open.begin(), open.end());
    // The last loop of the answer, so that appending a loop does not walk
    // every loop before it.
    GD_TrimLoop *tail = closed;
    while (tail && tail->next)
        tail = tail->next;
    auto appendClosed = [&closed, &tail](GD_TrimLoop *l) {
        if (!l)
            return;
        if (tail)
            tail->next = l;
        else
            closed = l;
        for (tail = l; tail->next;)
            tail = tail->next;
    };
    if (open.empty())
        return closed;
    if (open.size() == 1) {
        appendClosed(GD_TrimLoop::closeLoopsAlongBoundary(open[0], box, tol, 1));
        return closed;
    }
    GD_BoundaryList list(box, tol);
    // An open loop with an end off the boundary has no place on the
    // perimeter: it takes no part in the walk and goes with the other open
    // loops at the end.
    list.addLoopEnds(open);
    auto &el = list.myElems;
    const int count = int(el.size());
    GdWalkCounter counter(el);
    // The corners, the only elements a walk never marks used: each walk
    // segment draws to those it passes.
    std::vector<int> corners;
    for (int i = 0; i < count; i++)
        if (!el[size_t(i)].owner)
            corners.push_back(i);
    auto use = [&](int i) {
        el[size_t(i)].used = 1;
        counter.clear(i);
    };
    // Used marks are never cleared, so the first free start only moves on.
    int firstFree = 0;
    for (;;) {
        while (firstFree < count && (el[size_t(firstFree)].used || !el[size_t(firstFree)].owner ||
                                     el[size_t(firstFree)].isEnd))
            firstFree++;
        if (firstFree >= count)
            break;
        const int startI = firstFree;
        auto *traced = new GD_TrimLoop;
        // Each segment takes a start with the counter at 0: it draws to the
        // start, appends its loop and jumps to the loop's end, which brings
        // the counter back to 0; then the visit goes on after that end up
        // to the next start it takes, passing the corners between, until it
        // comes back to the first start.
        for (int take = startI;;) {
            GD_BoundaryElement &s = el[size_t(take)];
            use(take);
            traced->lineTo(s.x, s.y);
            traced->append(s.owner->copy(), 0, 1, 0);
            const int end = s.partner;
            if (el[size_t(end)].used)
                break;
            use(end);
            traced->lineTo(el[size_t(end)].x, el[size_t(end)].y);
            const int from = (end + 1) % count;
            if (from == startI)
                break;
            const int next = counter.findTake(from, startI);
            const int stop = next >= 0 ? next : startI;
            // The corners of [from, stop), in the order the walk meets them.
            const int reach = (stop - from + count) % count;
            // The corners are in index order: those at or after `from`
            // come first, then those before it (past the wrap).
            for (int pass = 0; pass < 2; pass++)
                for (int c : corners)
                    if ((pass == 0) == (c >= from) && (c - from + count) % count < reach)
                        traced->lineTo(el[size_t(c)].x, el[size_t(c)].y);
            if (next < 0)
                break;
            take = next;
        }
        traced->close(1);
        traced->setOrientation();
        appendClosed(traced);
    }
    for (GD_TrimLoop *l : open)
        delete l;
    return closed;
}
