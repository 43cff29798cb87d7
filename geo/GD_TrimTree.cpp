// Loop intersection, containment and nesting.
#include "geo/GD_ClipCurve.h"
#include "geo/GD_TrimLoop.h"

#include "util/UT_Interrupt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {

bool gdHitLess(const GD_TrimHit &a, const GD_TrimHit &b)
{
    return a.t < b.t || (a.t == b.t && a.s < b.s);
}

int gdRectsMeet(const float a[4], const float b[4], float tol)
{
    return a[0] <= b[1] + tol && b[0] <= a[1] + tol && a[2] <= b[3] + tol && b[2] <= a[3] + tol;
}

// Merges near-duplicates of hits sorted by t: of two consecutive duplicates
// the one with the larger err goes (the later one on a tie). On a closed
// loop the last hit may repeat the first across the seam: of that pair the
// first goes unless the last's err is larger.
template <class Dup>
void gdMergeSortedHits(GD_TrimHitArray &hits, Dup dup)
{
    GD_TrimHitArray kept;
    for (const GD_TrimHit &h : hits) {
        if (!kept.empty() && dup(kept.back(), h)) {
            if (h.err < kept.back().err)
                kept.back() = h;
            continue;
        }
        kept.push_back(h);
    }
    if (kept.size() > 2 && dup(kept.front(), kept.back())) {
        if (!(kept.back().err > kept.front().err))
            kept.erase(kept.begin());
        else
            kept.pop_back();
    }
    hits.swap(kept);
}

// How the crossing search of two pieces whose boxes meet is charged: 0
// both straight (a polygon piece's segments are), nothing charged by the
// search; 1 two Bezier pieces, one of them curved, one split-and-solve;
// 2 a polygon piece of more than one segment against a curved one, searched
// segment by segment.
int gdCurvedKind(const GD_TrimPiece &a, const GD_TrimPiece &b)
{
    auto curved = [](const GD_TrimPiece &p) {
        return p.getKind() == GD_PIECE_BEZIER && p.numPoints() > 2;
    };
    auto longPoly = [](const GD_TrimPiece &p) {
        return p.getKind() == GD_PIECE_POLY && p.numPoints() > 2;
    };
    if (!curved(a) && !curved(b))
        return 0;
    return longPoly(a) || longPoly(b) ? 2 : 1;
}

// The crossings of a polygon piece and a curved piece (either first), found
// as their intersect finds them: each segment split-and-solved against the
// curved piece. Each segment's search is charged the pairs of parts it
// looks at (theCurvedPairWork for the most a search looks at): a segment
// passing near the curved piece costs little, one tangled with it much.
// False once the work is spent.
bool gdSearchSegments(const GD_TrimPiece &a, const GD_TrimPiece &b, GD_TrimHitArray &hits,
                      float tol, GD_TrimWork &work)
{
    const bool polyFirst = a.getKind() == GD_PIECE_POLY;
    const auto &poly = static_cast<const GD_TrimPolyPiece &>(polyFirst ? a : b);
    const auto &curved = static_cast<const GD_TrimBezierPiece &>(polyFirst ? b : a);
    constexpr long long stepWork = GD_TrimLoop::theCurvedPairWork / 1024;
    GD_TrimBezierPiece seg;
    for (int i = 0; i + 1 < poly.numPoints(); i++) {
        poly.segment(i, seg);
        long long steps = 0;
        if (polyFirst)
            seg.search(curved, hits, tol, 5, &steps);
        else
            curved.search(seg, hits, tol, 5, &steps);
        work.spent += 1 + steps * stepWork;
        if (work.over())
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Work

bool
GD_TrimWork::poll()
{
    myPolledAt = spent;
    if (!stopped && interrupt && interrupt->opInterrupt())
        stopped = true;
    if (stopped)
        spent = budget + 1;
    return stopped;
}

// ---------------------------------------------------------------------------
// Hits

int
GD_TrimLoop::intersectPiece(const GD_TrimPiece &piece, GD_TrimHitArray &hits, float tol) const
{
    if (!gdRectsMeet(bounds, piece.box, tol))
        return 0;
    int n = 0;
    for (const GD_TrimPiece *p = first; p; p = p->next)
        n += p->intersect(piece, hits, tol);
    return n;
}

int
GD_TrimLoop::intersectLoops(const GD_TrimLoop &other, GD_TrimHitArray &hits, float tol,
                            GD_TrimWork *work) const
{
    hits.clear();
    if (!first || !other.first || !gdRectsMeet(bounds, other.bounds, tol))
        return 0;
    for (const GD_TrimPiece *a = first; a; a = a->next)
        for (const GD_TrimPiece *b = other.first; b; b = b->next)
            if (a->boxesMeet(*b, tol)) {
                const int curved = work ? gdCurvedKind(*a, *b) : 0;
                if (curved == 2) {
                    if (!gdSearchSegments(*a, *b, hits, tol, *work)) {
                        hits.clear();
                        return 0;
                    }
                    continue;
                }
                if (curved == 1) {
                    work->spent += theCurvedPairWork;
                    if (work->over()) {
                        hits.clear();
                        return 0;
                    }
                }
                a->intersect(*b, hits, tol);
            }
    if (hits.size() < 2)
        return int(hits.size());
    std::sort(hits.begin(), hits.end(), gdHitLess);
    auto dup = [&](const GD_TrimHit &x, const GD_TrimHit &y) {
        return parameterDistance(x.t, y.t) < 0.001f && other.parameterDistance(x.s, y.s) < 0.001f;
    };
    gdMergeSortedHits(hits, dup);
    return int(hits.size());
}

long long
GD_TrimLoop::pairWork(const GD_TrimLoop &a, long long aPoints, const GD_TrimLoop &b, float tol)
{
    return 1 + (gdRectsMeet(a.bounds, b.bounds, tol) ? aPoints * b.pointCount() : 0);
}

int
GD_TrimLoop::intersectWithTree(const GD_TrimLoop *tree, GD_TrimHitArray &hits, float tol,
                               GD_TrimWork *work) const
{
    hits.clear();
    if (work && work->over())
        return 0;
    std::vector<const GD_TrimLoop *> stack;
    if (tree)
        stack.push_back(tree);
    GD_TrimHitArray h;
    const long long points = work ? pointCount() : 0;
    while (!stack.empty()) {
        const GD_TrimLoop *l = stack.back();
        stack.pop_back();
        if (work) {
            // Each loop of the tree is charged its comparisons before they
            // are made.
            work->spent += pairWork(*this, points, *l, tol);
            if (work->over()) {
                hits.clear();
                return 0;
            }
        }
        intersectLoops(*l, h, tol, work);
        if (work && work->over()) {
            hits.clear();
            return 0;
        }
        hits.insert(hits.end(), h.begin(), h.end());
        if (l->next)
            stack.push_back(l->next);
        if (l->child)
            stack.push_back(l->child);
    }
    std::sort(hits.begin(), hits.end(), gdHitLess);
    // Hits of different loops of the tree are told apart by t alone.
    gdMergeSortedHits(hits, [this](const GD_TrimHit &x, const GD_TrimHit &y) {
        return parameterDistance(x.t, y.t) < 0.001f;
    });
    return int(hits.size());
}

int
GD_TrimLoop::sortMergeHits(GD_TrimHitArray &hits, int count, float tol)
{
    if (count < 2 || size_t(count) > hits.size())
        return count;
    std::sort(hits.begin(), hits.begin() + count, gdHitLess);
    GD_TrimHitArray kept;
    for (int i = 0; i < count; i++) {
        const GD_TrimHit &h = hits[size_t(i)];
        if (!kept.empty() && std::fabs(kept.back().t - h.t) < tol &&
            std::fabs(kept.back().s - h.s) < tol) {
            if (h.err < kept.back().err)
                kept.back() = h;
            continue;
        }
        kept.push_back(h);
    }
    hits.erase(hits.begin(), hits.begin() + count);
    hits.insert(hits.begin(), kept.begin(), kept.end());
    return int(kept.size());
}

int
GD_TrimLoop::axisHits(float value, int axis, GD_TrimHitArray &hits, float tol) const
{
    const float lo = bounds[axis ? 2 : 0], hi = bounds[axis ? 3 : 1];
    if (!first || value < lo - tol || value > hi + tol)
        return 0;
    size_t before = hits.size();
    for (const GD_TrimPiece *p = first; p; p = p->next)
        p->intersectAxis(value, axis, hits, tol, 4);
    GD_TrimHitArray mine(hits.begin() + long(before), hits.end());
    hits.resize(before);
    int n = sortMergeHits(mine, int(mine.size()), tol);
    hits.insert(hits.end(), mine.begin(), mine.begin() + n);
    return n;
}

// ---------------------------------------------------------------------------
// Points and loops

int
GD_TrimLoop::isInside(const UT_Vector2 &pt, float tol, GD_TrimWork *work) const
{
    if (!first || !isClosed())
        return 0;
    if (work && work->over())
        return -1;
    const float x = pt.x(), y = pt.y();
    if (x < bounds[0] - tol || x > bounds[1] + tol || y < bounds[2] - tol || y > bounds[3] + tol)
        return 0;
    const float xy[2] = {x, y};
    int parity = 0;
    long long *spent = work ? &work->spent : nullptr;
    const long long limit = work ? work->budget : LLONG_MAX;
    for (const GD_TrimPiece *p = first; p; p = p->next) {
        if (work && (++work->spent, work->over()))
            return -1;
        if (p->box[1] < x - tol)
            continue;
        if (p->box[0] > x + tol) {
            // Wholly right of the point: the ray crosses the piece once when
            // y lies between its end heights (each end compared in its own
            // homogeneous scale).
            const UT_Vector3 &a = p->points.front(), &b = p->points.back();
            float ya = p->rational ? y * a.z() : y, yb = p->rational ? y * b.z() : y;
            if ((a.y() < ya && yb <= b.y()) || (b.y() < yb && ya <= a.y()))
                parity ^= 1;
            continue;
        }
        if (p->box[2] > y + tol || p->box[3] < y - tol)
            continue;
        if (p->getKind() == GD_PIECE_POLY) {
            const auto *poly = static_cast<const GD_TrimPolyPiece *>(p);
            GD_TrimBezierPiece seg;
            for (int i = 0; i + 1 < poly->numPoints(); i++) {
                poly->segment(i, seg);
                int c = GD_ClipCurve::countCrossings(seg, xy, tol, spent, limit);
                if (c < 0 || (work && work->over()))
                    return -1;
                parity ^= c;
            }
        } else {
            int c = GD_ClipCurve::countCrossings(*p, xy, tol, spent, limit);
            if (c < 0 || (work && work->over()))
                return -1;
            parity ^= c;
        }
    }
    return parity;
}

int
GD_TrimLoop::isInsideRobust(const UT_Vector2 &p, float tol, float eps, GD_TrimWork *work) const
{
    int a = isInside(UT_Vector2(p.x(), p.y() - eps), tol, work);
    if (a < 0)
        return -1;
    int b = isInside(p, tol, work);
    if (b < 0)
        return -1;
    if (a == b)
        return a;
    int c = isInside(UT_Vector2(p.x(), p.y() + eps), tol, work);
    if (c < 0)
        return -1;
    return a + b + c >= 2 ? 1 : 0;
}

int
GD_TrimLoop::contains(const GD_TrimLoop &other, float tol, GD_TrimWork *work) const
{
    if (!isClosed() || !first || !other.first || !gdRectsMeet(bounds, other.bounds, tol))
        return 0;
    UT_Vector2 p;
    other.evaluateAt(other.start + other.span * 0.5f, p);
    int r = isInsideRobust(p, tol, 1e-5f, work);
    for (const GD_TrimPiece *q = other.first; q && r == -1; q = q->next) {
        if (work && work->over())
            return -1;
        if (q->getLength() < 0.001f)
            continue;
        q->evaluate(0.5f, p);
        r = isInsideRobust(p, tol, 1e-5f, work);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Tree queries

namespace {

const float theGdTreeTol = 1e-4f;

template <class Test>
int gdInsideTree(const GD_TrimLoop *tree, int mode, Test test)
{
    if (mode == 1) {
        int parity = 0;
        for (const GD_TrimLoop *l = tree; l; l = l->next)
            if (test(*l) != 0)
                parity ^= 1;
        return parity;
    }
    int answer = 0;
    const GD_TrimLoop *level = tree;
    while (level) {
        const GD_TrimLoop *hit = nullptr;
        for (const GD_TrimLoop *l = level; l; l = l->next)
            if (l->isClosed() && test(*l) != 0) {
                hit = l;
                break;
            }
        if (!hit)
            break;
        answer = hit->isClockwise() ? 0 : 1;
        level = hit->child;
    }
    return answer;
}

} // namespace

int
GD_TrimLoop::isInsideTree(float x, float y, int mode) const
{
    UT_Vector2 p(x, y);
    return gdInsideTree(this, mode, [&](const GD_TrimLoop &l) { return l.isInside(p, theGdTreeTol); });
}

int
GD_TrimLoop::isInsideTreeRobust(float x, float y, int mode) const
{
    UT_Vector2 p(x, y);
    return gdInsideTree(this, mode, [&](const GD_TrimLoop &l) {
        return l.isInsideRobust(p, theGdTreeTol, 1e-5f);
    });
}

int
GD_TrimLoop::containsInTree(const GD_TrimLoop &loop, int mode) const
{
    return gdInsideTree(this, mode,
                        [&](const GD_TrimLoop &l) { return l.contains(loop, theGdTreeTol); });
}

int
GD_TrimLoop::isInsideTreeFiltered(float x, float y, const std::vector<int> &ids, int mode) const
{
    UT_Vector2 p(x, y);
    if (mode == 1)
        return isInsideTree(x, y, 1);
    size_t cursor = 0;
    int answer = 0;
    const GD_TrimLoop *level = this;
    while (level) {
        const GD_TrimLoop *hit = nullptr;
        for (const GD_TrimLoop *l = level; l; l = l->next) {
            while (cursor < ids.size() && ids[cursor] < l->id)
                cursor++;
            if (cursor >= ids.size() || ids[cursor] != l->id)
                continue;
            if (l->isClosed() && l->isInside(p, theGdTreeTol) != 0) {
                hit = l;
                break;
            }
        }
        if (!hit)
            break;
        answer = hit->isClockwise() ? 0 : 1;
        level = hit->child;
    }
    return answer;
}

// ---------------------------------------------------------------------------
// Building trees

namespace {

// The work of asking whether holder contains loop: nothing when the boxes
// are apart; else a few inside tests over holder's points for each piece
// of loop the test may try.
long long gdCost(const GD_TrimLoop &holder, const GD_TrimLoop &loop)
{
    if (!gdRectsMeet(holder.bounds, loop.bounds, 1e-4f))
        return 0;
    return 3 * holder.pointCount() * (1 + loop.pieceCount());
}

// insertIntoTree counting its work. When the comparisons it may make would
// pass the budget the loop is put at the top level without comparisons;
// else the work its containment tests do is charged, and they stop once
// the budget is spent. False when the loop was not fully placed.
bool gdInsertCounted(GD_TrimLoop *&tree, GD_TrimLoop *loop, GD_TrimWork &work)
{
    const long long budget = work.budget;
    long long need = 0;
    // The comparisons the insertion may make: those down the path and
    // those of the level it lands on, bounded by every loop of the tree
    // that the new one's box meets.
    std::vector<const GD_TrimLoop *> stack;
    for (const GD_TrimLoop *l = tree; l; l = l->next)
        stack.push_back(l);
    while (!stack.empty() && work.spent + need <= budget) {
        if (work.step())
            break;
        const GD_TrimLoop *l = stack.back();
        stack.pop_back();
        need += gdCost(*l, *loop) + gdCost(*loop, *l);
        for (const GD_TrimLoop *c = l->child; c; c = c->next)
            stack.push_back(c);
    }
    if (work.spent + need > budget) {
        work.spent = budget + 1;
        loop->next = tree;
        tree = loop;
        return false;
    }
    tree = GD_TrimLoop::insertIntoTree(tree, loop, &work);
    return !work.over();
}

} // namespace

GD_TrimLoop *
GD_TrimLoop::insertIntoTree(GD_TrimLoop *tree, GD_TrimLoop *loop, GD_TrimWork *work)
{
    if (!loop)
        return tree;
    loop->next = nullptr;
    // Undecided counts as holding; a test cut short by the spent work
    // does not.
    auto holds = [work](const GD_TrimLoop &holder, const GD_TrimLoop &l) {
        if (work && work->step())
            return false;
        int r = holder.contains(l, 1e-4f, work);
        return r != 0 && !(work && work->over());
    };
    // Descend while some loop of the level contains the new one.
    GD_TrimLoop **levelHead = &tree;
    for (;;) {
        GD_TrimLoop *holder = nullptr;
        for (GD_TrimLoop *s = *levelHead; s; s = s->next)
            if (holds(*s, *loop)) {
                holder = s;
                break;
            }
        if (!holder)
            break;
        levelHead = &holder->child;
    }
    // The new loop heads the level; the others go under it when it contains
    // them, else after it.
    GD_TrimLoop *old = *levelHead;
    *levelHead = loop;
    GD_TrimLoop *tail = loop;
    while (old) {
        GD_TrimLoop *n = old->next;
        if (holds(*loop, *old)) {
            old->next = loop->child;
            loop->child = old;
        } else {
            old->next = tail->next;
            tail->next = old;
            tail = loop; // the remaining order is reversed behind the new loop
        }
        old = n;
    }
    return tree;
}

namespace {

// Depths: the children of a counter-clockwise loop are one deeper, those
// of a clockwise loop one shallower.
void gdSetDepths(GD_TrimLoop *root)
{
    std::vector<std::pair<GD_TrimLoop *, int>> stack;
    for (GD_TrimLoop *l = root; l; l = l->next)
        stack.push_back({l, 0});
    while (!stack.empty()) {
        auto item = stack.back();
        stack.pop_back();
        GD_TrimLoop *l = item.first;
        l->depth = item.second;
        int d = l->depth + (l->isClockwise() ? -1 : 1);
        for (GD_TrimLoop *c = l->child; c; c = c->next)
            stack.push_back({c, d});
    }
}

template <class Loop, class Fn>
void gdForEachLoop(Loop *tree, Fn fn)
{
    std::vector<Loop *> stack;
    if (tree)
        stack.push_back(tree);
    while (!stack.empty()) {
        Loop *l = stack.back();
        stack.pop_back();
        fn(l);
        if (l->next)
            stack.push_back(l->next);
        if (l->child)
            stack.push_back(l->child);
    }
}

// Removes every loop that neither bounds material (counter-clockwise at
// depth 0) nor cuts a hole in it (clockwise at depth 1); its children take
// its place. Children are collapsed before their parent.
GD_TrimLoop *gdCollapse(GD_TrimLoop *list)
{
    // Post-order over the sibling lists: each list is rebuilt once all the
    // child lists of its loops are.
    struct Frame {
        GD_TrimLoop *list;
        std::vector<GD_TrimLoop *> loops;
        size_t next;
        GD_TrimLoop **out;
    };
    GD_TrimLoop *result = nullptr;
    std::vector<Frame> stack;
    auto push = [&stack](GD_TrimLoop *l, GD_TrimLoop **out) {
        Frame f{l, {}, 0, out};
        for (GD_TrimLoop *x = l; x; x = x->next)
            f.loops.push_back(x);
        stack.push_back(std::move(f));
    };
    push(list, &result);
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next < f.loops.size()) {
            GD_TrimLoop *l = f.loops[f.next++];
            if (l->child) {
                GD_TrimLoop *c = l->child;
                l->child = nullptr;
                push(c, &l->child);
            }
            continue;
        }
        // Every child list of this level is collapsed: rebuild the level.
        GD_TrimLoop *head = nullptr, **tail = &head;
        for (GD_TrimLoop *l : f.loops) {
            l->next = nullptr;
            int keep = (l->isClockwise() && l->depth == 1) || (!l->isClockwise() && l->depth == 0);
            if (keep) {
                *tail = l;
                tail = &l->next;
            } else {
                GD_TrimLoop *c = l->child;
                l->child = nullptr;
                while (c) {
                    GD_TrimLoop *n = c->next;
                    c->next = nullptr;
                    *tail = c;
                    tail = &c->next;
                    c = n;
                }
                delete l;
            }
        }
        GD_TrimLoop **out = f.out;
        stack.pop_back();
        *out = head;
    }
    return result;
}

} // namespace

long long
GD_TrimLoop::treePointCount() const
{
    long long n = 0;
    gdForEachLoop(this, [&n](const GD_TrimLoop *l) { n += l->pointCount(); });
    return n;
}

GD_TrimLoop *
GD_TrimLoop::buildTree(int noMerge, int levelOffset, int *maxLevel, int *outerClockwise,
                       UT_Interrupt *interrupt)
{
    GD_TrimLoop *list = this;
    list->makeContinuous();
    GD_TrimWork work;
    work.budget = theBuildWork;
    work.interrupt = interrupt;
    bool overBudget = false;
    if (!noMerge) {
        int nextId = 0;
        for (GD_TrimLoop *l = list; l; l = l->next)
            l->id = nextId++;
        GD_TrimLoop *prevA = nullptr;
        GD_TrimLoop *a = list;
        // Loops that cross each other over and over (synth profiles) split
        // into ever more pieces; past this many pieces, or once the piece
        // pairs compared and the containment tests of their portions pass
        // the work budget, the remaining crossings are left unresolved.
        const int maxPieces = 1 << 13;
        int pieces = 0;
        for (GD_TrimLoop *l = list; l; l = l->next)
            pieces += l->pieceCount();
        while (a) {
            GD_TrimLoop *resolved = nullptr;
            GD_TrimLoop *prevB = a, *b = a->next;
            const long long aPoints = a->pointCount();
            for (; b; prevB = b, b = b->next) {
                if (pieces >= maxPieces || work.step()) {
                    overBudget = true;
                    break;
                }
                if (!gdRectsMeet(a->bounds, b->bounds, 1e-4f))
                    continue;
                // The pair's comparisons are charged before they are made:
                // past the budget (or stopped) they are not made.
                work.spent += aPoints * b->pointCount();
                if (work.over()) {
                    overBudget = true;
                    break;
                }
                work.pieces = maxPieces - pieces;
                resolved = resolveCrossings(a, b, &work);
                if (resolved)
                    break;
            }
            if (work.over())
                overBudget = true;
            if (!resolved) {
                prevA = a;
                a = a->next;
                continue;
            }
            int id = nextId++;
            GD_TrimLoop *rl = resolved;
            while (true) {
                pieces += rl->pieceCount();
                rl->id = id;
                if (!rl->next)
                    break;
                rl = rl->next;
            }
            // R takes B's place; A and B go.
            rl->next = b->next;
            prevB->next = resolved;
            b->next = nullptr;
            delete b;
            GD_TrimLoop *after = a->next;
            if (prevA)
                prevA->next = after;
            else
                list = after;
            a->next = nullptr;
            delete a;
            a = after;
        }
    }
    if (!list) {
        if (maxLevel)
            *maxLevel = 0;
        if (outerClockwise)
            *outerClockwise = -1;
        return nullptr;
    }
    GD_TrimLoop *tree = list;
    GD_TrimLoop *rest = list->next;
    tree->next = nullptr;
    // Nesting: every loop is compared with the loops its box meets, within
    // the same work budget; loops past it stay at the top level, or at the
    // level reached when the budget runs out on the way down.
    work.restart();
    while (rest) {
        GD_TrimLoop *n = rest->next;
        rest->next = nullptr;
        if (!gdInsertCounted(tree, rest, work))
            overBudget = true;
        rest = n;
    }
    gdSetDepths(tree);
    if (maxLevel) {
        // The largest level of any loop; a tree of holes alone lies below 0.
        int m = tree->depth - tree->isClockwise();
        gdForEachLoop(tree, [&m](GD_TrimLoop *l) { m = std::max(m, l->depth - l->isClockwise()); });
        *maxLevel = m;
    }
    if (outerClockwise) {
        float best = -1;
        int cw = -1;
        for (GD_TrimLoop *l = tree; l; l = l->next) {
            float len = l->getLength();
            if (len > best) {
                best = len;
                cw = l->isClockwise();
            }
        }
        *outerClockwise = cw;
    }
    if (levelOffset)
        gdForEachLoop(tree, [levelOffset](GD_TrimLoop *l) { l->depth -= levelOffset; });
    GD_TrimLoop *result = gdCollapse(tree);
    if (result && overBudget)
        result->flags |= LOOP_UNRESOLVED;
    return result;
}

GD_TrimLoop *
GD_TrimLoop::buildTreeIf(int skip, int levelOffset, UT_Interrupt *interrupt)
{
    if (skip)
        return this;
    return buildTree(0, levelOffset, nullptr, nullptr, interrupt);
}

int
GD_TrimLoop::getMaxLevel() const
{
    GD_TrimLoop *c = copyTree();
    int m = 0;
    GD_TrimLoop *t = c->buildTree(0, 0, &m, nullptr);
    delete t;
    return m;
}

int
GD_TrimLoop::getOuterOrientation(UT_Interrupt *interrupt) const
{
    GD_TrimLoop *c = copyTree();
    int cw = -1;
    GD_TrimLoop *t = c->buildTree(0, 0, nullptr, &cw, interrupt);
    delete t;
    return cw;
}

GD_TrimLoop *
GD_TrimLoop::flatten()
{
    for (GD_TrimLoop *l = this; l; l = l->next) {
        while (l->child) {
            GD_TrimLoop *c = l->child;
            l->child = c->next;
            c->next = l->next;
            l->next = c;
        }
    }
    return this;
}

// ---------------------------------------------------------------------------
// Splitting by an axis-parallel line

void
GD_TrimLoop::splitByLine(GD_TrimLoop **low, GD_TrimLoop **high, int axis, float value)
{
    const float tol = 1e-4f;
    auto put = [&](GD_TrimLoop *l, float coord) {
        GD_TrimLoop **list = value <= coord ? high : low;
        if (!list) {
            delete l;
            return;
        }
        l->next = *list;
        *list = l;
    };
    // Sibling chains still to split. A loop goes first, then the rest of
    // its chain, then (when it was cut) its children: a cut loop's children
    // wait below the rest of its chain.
    std::vector<GD_TrimLoop *> work{this};
    while (!work.empty()) {
        GD_TrimLoop *l = work.back();
        work.pop_back();
        GD_TrimLoop *rest = l->next;
        l->next = nullptr;
        GD_TrimHitArray hits;
        const float lo = l->bounds[axis ? 2 : 0], hi = l->bounds[axis ? 3 : 1];
        if (l->first && value >= lo - tol && value <= hi + tol)
            l->axisHits(value, axis, hits, tol);
        if (!l->first || (l->isClosed() && hits.size() < 2) || (!l->isClosed() && hits.empty())) {
            // Whole: the side of the average of its start and the middles
            // of its pieces; its children stay with it.
            double sum = 0;
            int n = 0;
            if (l->first) {
                sum += l->first->euclidean(0)[axis];
                n++;
            }
            for (const GD_TrimPiece *p = l->first; p; p = p->next, n++) {
                UT_Vector2 m;
                p->evaluate(0.5f, m);
                sum += m[axis];
            }
            put(l, n ? float(sum / n) : value);
            if (rest)
                work.push_back(rest);
            continue;
        }
        std::sort(hits.begin(), hits.end(),
                  [](const GD_TrimHit &a, const GD_TrimHit &b) { return a.t < b.t; });
        std::vector<std::pair<float, float>> intervals;
        const float end = l->start + l->span;
        if (!l->isClosed()) {
            if (std::fabs(hits.back().t - end) < tol)
                hits.back().t = end;
            else {
                GD_TrimHit h;
                h.t = end;
                hits.push_back(h);
            }
            float from = l->start;
            for (const GD_TrimHit &h : hits) {
                if (h.t - from > 1e-5f)
                    intervals.push_back({from, h.t});
                from = h.t;
            }
        } else {
            float from = hits.back().t;
            for (const GD_TrimHit &h : hits) {
                intervals.push_back({from, h.t});
                from = h.t;
            }
        }
        // The intervals after a wrapped one run in order: each one's pieces
        // are searched from where the last one's were found, so a loop
        // crossing the line at each of many pieces is split in one walk.
        const GD_TrimPiece *from = l->first;
        for (const auto &iv : intervals) {
            const bool wrapped = iv.second <= iv.first;
            GD_TrimLoop *part = l->extract(iv.first, iv.second, wrapped ? nullptr : from);
            if (!part->first) {
                delete part;
                continue;
            }
            float coord;
            if (wrapped) {
                // A wrapped interval holds the loop's start.
                coord = l->first->euclidean(0)[axis];
            } else {
                const float mid = 0.5f * (iv.first + iv.second);
                UT_Vector2 m(0, 0);
                from = l->pieceAt(mid, from);
                if (from)
                    from->evaluateAt(mid, m);
                else
                    from = l->first;
                coord = m[axis];
            }
            put(part, coord);
        }
        // The cut loop goes; its children are split after the rest of its
        // chain.
        if (l->child)
            work.push_back(l->child);
        l->child = nullptr;
        delete l;
        if (rest)
            work.push_back(rest);
    }
}

GD_TrimLoop *
GD_TrimLoop::clipToSide(const float box[4], int side)
{
    // Left and bottom keep what lies above their line, right and top what
    // lies below it.
    static const int theAxis[4] = {0, 1, 0, 1};
    static const int theBound[4] = {0, 2, 1, 3};
    if (side < 0 || side > 3) {
        GDdeleteLoopTree(this);
        return nullptr;
    }
    GD_TrimLoop *low = nullptr, *high = nullptr;
    const bool keepHigh = side < 2;
    splitByLine(keepHigh ? nullptr : &low, keepHigh ? &high : nullptr, theAxis[side],
                box[theBound[side]]);
    return keepHigh ? high : low;
}
