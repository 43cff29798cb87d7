#include "math/UT_PolygonSource.h"

#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {


inline int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

inline double cross(const UT_PolygonPoint *p, int a, int b, int c)
{
    double ux = double(p[b].x) - p[a].x, uy = double(p[b].y) - p[a].y;
    double vx = double(p[c].x) - p[b].x, vy = double(p[c].y) - p[b].y;
    return ux * vy - uy * vx;
}

struct Range {
    int first, last;
    int succ(int i) const { return i == last ? first : i + 1; }
    int pred(int i) const { return i == first ? last : i - 1; }
};

// Leftmost point; among equal x the one with the largest y.
int anchorOf(const UT_PolygonPoint *p, const Range &r)
{
    int a = r.first;
    for (int i = r.first + 1; i <= r.last; ++i)
        if (p[i].x < p[a].x || (p[i].x == p[a].x && p[i].y > p[a].y))
            a = i;
    return a;
}

// Whether the inside point c, a bridge copy (it has a link), may take the
// diagonal: its copy c' is found in the range; when c and c' are the two
// ends of one bridge, c is accepted only when, seen from c and measured
// counterclockwise from the direction to the anchor, the edge at c' lies
// between c's two edges.
bool bridgeAccepts(const UT_PolygonPoint *pt, const Range &r, int c,
                   int anchor, int64_t &steps)
{
    int copy = 0;
    for (int i = r.first; i <= r.last; ++i) {
        ++steps;
        if (pt[i].index == pt[c].link) {
            copy = i;
            break;
        }
    }
    if (!copy)
        return true;
    const int after = r.succ(c), before = r.pred(c);
    const int afterCopy = r.succ(copy), beforeCopy = r.pred(copy);
    int e1, e2, e3;
    if (pt[after].link == pt[beforeCopy].index) {
        e1 = after;
        e2 = before;
        e3 = afterCopy;
    } else if (pt[before].link == pt[afterCopy].index) {
        e1 = before;
        e2 = after;
        e3 = beforeCopy;
    } else
        return true;
    const double ax = double(pt[anchor].x) - pt[c].x;
    const double ay = double(pt[anchor].y) - pt[c].y;
    const double v[3][2] = {
        {double(pt[e1].x) - pt[c].x, double(pt[e1].y) - pt[c].y},
        {double(pt[e2].x) - pt[c].x, double(pt[e2].y) - pt[c].y},
        {double(pt[e3].x) - pt[copy].x, double(pt[e3].y) - pt[copy].y}};
    if (ax == 0 && ay == 0)
        return true;
    for (const auto &e : v)
        if (e[0] == 0 && e[1] == 0)
            return true;
    const double base = std::atan2(ay, ax);
    double angle[3];
    for (int k = 0; k < 3; ++k) {
        double a = std::atan2(v[k][1], v[k][0]) - base;
        if (a < 0)
            a += 2 * M_PI;
        else if (a > 2 * M_PI)
            a -= 2 * M_PI;
        angle[k] = a;
    }
    const double lo = std::min(angle[0], angle[1]);
    const double hi = std::max(angle[0], angle[1]);
    return angle[2] > lo && angle[2] < hi;
}

// Whether c lies inside the closed polygon made of the points from p
// forward to q and the edge from q back to p, by the crossings of a ray
// from c towards smaller x. 0: outside or not decided (skipped), 1: inside.
// Adds the points it visits to steps.
int insideWedge(const UT_PolygonPoint *pt, const Range &r, int p, int q,
                int c, int64_t &steps)
{
    const double cx = pt[c].x, cy = pt[c].y;
    // The side of the last vertex before p (going backwards from q) that
    // lies off the ray's line.
    int prevSide = 0;
    {
        int v = q, back = 0;
        while (double(pt[v].y) == cy) {
            ++steps;
            if (v == p || ++back >= 1000)
                return 0;
            v = r.pred(v);
        }
        if (v == p && double(pt[v].y) == cy)
            return 0;
        prevSide = double(pt[v].y) > cy ? 1 : -1;
    }
    int crossings = 0;
    for (int v = p;; v = r.succ(v)) {
        ++steps;
        const int w = v == q ? p : r.succ(v);
        const double dv = double(pt[v].y) - cy, dw = double(pt[w].y) - cy;
        const double xv = pt[v].x, xw = pt[w].x;
        if (dv == 0) {
            if (xv == cx)
                return 0;
            if (dw == 0) {
                if ((cx > xv && cx < xw) || (cx > xw && cx < xv))
                    return 1;
            } else if ((dw > 0 ? 1 : -1) != prevSide && xv < cx)
                ++crossings;
        } else {
            prevSide = dv > 0 ? 1 : -1;
            if ((dv > 0) != (dw > 0) && dw != 0) {
                if (xv > cx && xw > cx) {
                } else if (xv < cx && xw < cx)
                    ++crossings;
                else if (xv - (xw - xv) * dv / (dw - dv) < cx)
                    ++crossings;
            }
        }
        if (v == q)
            break;
    }
    return crossings & 1;
}

// Steps of a split charged as one evaluation of the cook's budget, whose
// evaluations are sized for expressions (its 20 million fill the frame's
// 2 seconds: about 100 ns each). A step, one point visited, costs 1.1 to
// 1.6 ns: a Release build split a circle of 20,000 points with one notch
// into pieces of up to 65,535 sides (234 million steps) in 0.25 to 0.36 s,
// a 12,800-point star into triangles (167 million) in 0.18 to 0.24 s, and
// the same circle notched a quarter of the way round (52 billion: every
// search tests thousands of points against a chain of thousands) in 83 s.
// The interrupt is polled once every STEPS_PER_POLL steps (about a
// millisecond).
enum { STEPS_PER_EVALUATION = 64, STEPS_PER_POLL = 1 << 20 };

// The work of one split counted as it goes: each search for an inside
// point scans the range and tests the points near the chain against it,
// and a chain grown towards a large piece size searches once per point it
// takes, so one range alone may take n * n steps or more. Every step is
// counted against the cook's budget at its cost (the steps short of a
// whole evaluation are carried to the next count, and what is left at the
// end is charged as one).
struct SplitWork {
    UT_FrameBudget *budget;
    UT_Interrupt *interrupt;
    int64_t steps = 0;     // counted but not charged yet
    int64_t sincePoll = 0; // counted since the interrupt was polled
    // Counts n steps; false when the split is to stop.
    bool count(int64_t n)
    {
        if (budget) {
            steps += n;
            if (steps >= STEPS_PER_EVALUATION) {
                budget->charge(steps / STEPS_PER_EVALUATION);
                steps %= STEPS_PER_EVALUATION;
            }
        }
        sincePoll += n;
        if (sincePoll < STEPS_PER_POLL)
            return true;
        sincePoll = 0;
        return !interrupt || !interrupt->opInterrupt();
    }
    void finish()
    {
        if (budget && steps > 0)
            budget->charge(1);
        steps = 0;
    }
};

// Searches the points outside the chain p..q for one inside the region the
// chain closes. Returns the inside point of smallest x (the last met among
// equal x), or 0 when there is none; -1 when the work's poll stopped the
// split.
int findInside(const UT_PolygonPoint *pt, const Range &r, int p, int q,
               int anchor, SplitWork &work)
{
    int64_t steps = 1;
    double x0 = pt[p].x, x1 = x0, y0 = pt[p].y, y1 = y0;
    for (int v = p; v != q;) {
        ++steps;
        v = r.succ(v);
        x0 = std::min(x0, double(pt[v].x));
        x1 = std::max(x1, double(pt[v].x));
        y0 = std::min(y0, double(pt[v].y));
        y1 = std::max(y1, double(pt[v].y));
    }
    if (y0 == y1)
        return work.count(steps) ? 0 : -1;
    int found = 0;
    for (int c = r.succ(q); c != p; c = r.succ(c)) {
        if (steps >= 4096) {
            if (!work.count(steps))
                return -1;
            steps = 0;
        }
        ++steps;
        const double x = pt[c].x, y = pt[c].y;
        if (x < x0 || x > x1 || y < y0 || y > y1)
            continue;
        if (!insideWedge(pt, r, p, q, c, steps))
            continue;
        if (pt[c].link && !bridgeAccepts(pt, r, c, anchor, steps))
            continue;
        found = c;
        x1 = x;
    }
    return work.count(steps) ? found : -1;
}

bool sameSideInY(const UT_PolygonPoint *p, int a, int b, int ref)
{
    return (double(p[a].y) - p[ref].y) * (double(p[b].y) - p[ref].y) >= 0;
}

bool turnOk(const UT_PolygonPoint *p, int a, int b, int c, int orient)
{
    return sign(cross(p, a, b, c)) * orient >= 0;
}

} // namespace

size_t UTpolygonScratchBytes(int n)
{
    return UTpolygonScratchGrowth(UT_PolygonScratch(), n);
}

size_t UTpolygonScratchGrowth(const UT_PolygonScratch &w, int n)
{
    const size_t m = size_t(std::max(n, 0));
    auto lack = [](size_t most, size_t have) { return most > have ? most - have : 0; };
    return lack(3 * m + 10, w.points.capacity()) * sizeof(UT_PolygonPoint) +
           lack(m + 3, w.rewrite.capacity()) * sizeof(UT_PolygonPoint) +
           lack(m + 5, w.stack.capacity()) * sizeof(int) +
           lack(m, w.cells.capacity()) * sizeof(UT_PolygonCell);
}

UT_PolygonPoint *UTloadPolygonPoints(UT_PolygonSource &s)
{
    s.prepare();
    int n = s.pointCount();
    if (n < 0)
        n = 0;
    UT_PolygonScratch &w = s.scratch();
    // Grown to the sizes named, not beyond (UTpolygonScratchBytes).
    size_t need = size_t(3) * size_t(n) + 10;
    if (w.points.size() < need) {
        w.points.reserve(need);
        w.points.resize(need);
    }
    if (w.stack.size() < size_t(n) + 5) {
        w.stack.reserve(size_t(n) + 5);
        w.stack.resize(size_t(n) + 5);
    }
    for (int i = 0; i < n; ++i) {
        UT_PolygonPoint &rec = w.points[size_t(i) + 1];
        float x = 0, y = 0;
        s.getPoint(i, &x, &y);
        rec.x = x;
        rec.y = y;
        rec.link = 0;
        rec.index = i + 1;
    }
    w.count = n;
    s.points = w.points.data();
    return s.points;
}

namespace {

int rangeConcave(const UT_PolygonPoint *p, int first, int last)
{
    if (last - first < 2)
        return 0;
    Range r = {first, last};
    int a = anchorOf(p, r);
    int orient = 0;
    int cur = a;
    do {
        int t = sign(cross(p, r.pred(cur), cur, r.succ(cur)));
        if (t) {
            if (!orient)
                orient = t;
            else if (t != orient)
                return 1;
        }
        cur = r.succ(cur);
    } while (cur != a);
    return 0;
}

} // namespace

int UTorientation(const UT_PolygonSource &s, int a, int b, int c)
{
    return sign(cross(s.points, a, b, c));
}

int UTisPolygonRangeConcave(const UT_PolygonSource &s, int first, int last)
{
    return rangeConcave(s.points, first, last);
}

int UTpolygonNeedsConvexing(UT_PolygonSource &s)
{
    if (s.pointCount() < 4)
        return 0;
    if (!s.points)
        UTloadPolygonPoints(s);
    return rangeConcave(s.points, 1, s.scratch().count);
}

namespace {

// How far, in float steps of the largest coordinate near it, rounding may
// have moved a point: a coordinate computed in floats and rounded once is
// within half a step; sines, scales and transforms in floats add a few.
const double theRoundingSteps = 8;

inline double magnitude(const UT_PolygonPoint &p)
{
    return std::max(std::fabs(double(p.x)), std::fabs(double(p.y)));
}

inline bool samePoint(const UT_PolygonPoint &a, const UT_PolygonPoint &b)
{
    return a.x == b.x && a.y == b.y;
}

// The walk over an outline's distinct points (a point equal to the one
// before it is left out), from a point that differs from the one before
// it, so that the last point met differs from the first.
struct DistinctWalk {
    const UT_PolygonPoint *p;
    Range r;
    int start = 0;
    // The first distinct point; false when all points are one.
    bool begin()
    {
        for (int i = r.first; i <= r.last; ++i)
            if (!samePoint(p[i], p[r.pred(i)])) {
                start = i;
                return true;
            }
        return false;
    }
    // Calls turn(a, b, c) for every three distinct points in a row, round
    // the outline; false when one of them answers false or there are fewer
    // than three.
    template <typename Turn>
    bool forEachTurn(Turn turn) const
    {
        int k0 = start, k1 = 0, a = 0, b = start, kept = 1;
        for (int i = r.succ(start); i != start; i = r.succ(i)) {
            if (samePoint(p[i], p[b]))
                continue;
            if (kept == 1)
                k1 = i;
            else if (!turn(a, b, i))
                return false;
            a = b;
            b = i;
            ++kept;
        }
        return kept >= 3 && turn(a, b, k0) && turn(b, k0, k1);
    }
};

} // namespace

int UTisPolygonRangeConvexWithinRounding(UT_PolygonSource &s, int first, int last)
{
    const UT_PolygonPoint *p = s.points;
    UT_PolygonScratch &w = s.scratch();
    if (!p || last - first < 2 || first < 1 || size_t(last) >= w.points.size() ||
        w.stack.size() < size_t(last - first) + 3)
        return 0;
    DistinctWalk walk = {p, {first, last}};
    if (!walk.begin())
        return 0;
    // The outline's turn is that of its area.
    double area = 0;
    for (int i = first; i <= last; ++i) {
        const UT_PolygonPoint &a = p[i], &b = p[walk.r.succ(i)];
        if (!std::isfinite(a.x) || !std::isfinite(a.y))
            return 0;
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (!std::isfinite(area) || area == 0)
        return 0;
    const int orient = area > 0 ? 1 : -1;
    const double step = theRoundingSteps * double(FLT_EPSILON);

    // Each turn against the outline's: the middle point lies within the
    // rounding of the line through its neighbours. A turn straight back
    // is no rounding.
    const bool local = walk.forEachTurn([&](int a, int b, int c) {
        const double ux = double(p[b].x) - p[a].x, uy = double(p[b].y) - p[a].y;
        const double vx = double(p[c].x) - p[b].x, vy = double(p[c].y) - p[b].y;
        const double turn = ux * vy - uy * vx, ahead = ux * vx + uy * vy;
        if (turn == 0)
            return ahead > 0;
        if ((turn > 0 ? 1 : -1) == orient)
            return true;
        const double near =
            step * std::max(magnitude(p[a]), std::max(magnitude(p[b]), magnitude(p[c])));
        return ahead > 0 && std::fabs(turn) <= near * std::hypot(ux + vx, uy + vy);
    });
    if (!local)
        return 0;

    // The hull: the points in the outline's order from its leftmost one
    // (a corner of the hull) and back to it, each taken when it turns the
    // outline's way from the last two taken, after the taken points it
    // does not turn from are dropped. In the stack.
    const Range r = walk.r;
    const int anchor = anchorOf(p, r);
    const int count = last - first + 1;
    int *hull = w.stack.data();
    int top = 0;
    hull[top++] = anchor;
    for (int k = 1, v = r.succ(anchor); k <= count; ++k, v = r.succ(v)) {
        if (samePoint(p[v], p[hull[top - 1]]))
            continue;
        while (top >= 2 && orient * cross(p, hull[top - 2], hull[top - 1], v) <= 0)
            --top;
        hull[top++] = v;
    }
    // Back at the anchor (or a copy of it), with a corner there too.
    if (top < 4 || !samePoint(p[hull[top - 1]], p[anchor]) ||
        orient * cross(p, hull[top - 2], anchor, hull[1]) <= 0)
        return 0;
    // The hull turns once around: its edges cross the direction of +x once
    // (counterclockwise ones less clockwise ones).
    auto lower = [](double x, double y) { return y < 0 || (y == 0 && x < 0); };
    int crossings = 0;
    for (int k = 0; k + 1 < top; ++k) {
        const int a = hull[k], b = hull[k + 1], c = hull[k + 2 < top ? k + 2 : 1];
        const double ux = double(p[b].x) - p[a].x, uy = double(p[b].y) - p[a].y;
        const double vx = double(p[c].x) - p[b].x, vy = double(p[c].y) - p[b].y;
        if (orient > 0 && lower(ux, uy) && !lower(vx, vy))
            ++crossings;
        else if (orient < 0 && !lower(ux, uy) && lower(vx, vy))
            --crossings;
    }
    if (crossings != orient)
        return 0;
    // Every point of the outline, in order, lies within rounding of the
    // hull's edge whose ends it lies between.
    int edge = 0;
    for (int k = 0, v = anchor; k < count; ++k, v = r.succ(v)) {
        if (edge + 2 < top && v == hull[edge + 1])
            ++edge;
        const UT_PolygonPoint &a = p[hull[edge]], &b = p[hull[edge + 1]];
        const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
        const double dx = double(p[v].x) - a.x, dy = double(p[v].y) - a.y;
        const double length = std::hypot(ex, ey);
        if (!(length > 0)) // the outline came back to its leftmost point
            return 0;
        const double near =
            step * std::max(magnitude(p[v]), std::max(magnitude(a), magnitude(b))) * length;
        const double along = ex * dx + ey * dy;
        if (std::fabs(ex * dy - ey * dx) > near || along < -near ||
            along > length * length + near)
            return 0;
    }
    return 1;
}

namespace {

// Within 1e-8 in x and in y: a coincident copy.
inline bool coincident(const UT_PolygonPoint &a, const UT_PolygonPoint &b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    return dx > -1e-8 && dx < 1e-8 && dy > -1e-8 && dy < 1e-8;
}

// The cell of a coordinate: cells 1e-8 wide, so that coincident copies
// lie in the same or neighbouring cells. From 1e6 on two floats within
// 1e-8 are equal, and the cell is the value itself, spaced so that no
// neighbour of one such cell is another's.
inline long long cellOf(float v)
{
    if (std::fabs(v) < 1e6f)
        return (long long)std::floor(double(v) / 1e-8);
    int32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return (1LL << 60) + 4LL * bits;
}

inline bool cellBefore(const UT_PolygonCell &a, const UT_PolygonCell &b)
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.index < b.index;
}

} // namespace

void UTlinkCoincidentPoints(UT_PolygonScratch &w, int n)
{
    // The points sorted by cell, each cell's points in their order; a
    // point that is not finite is never within 1e-8 of another.
    std::vector<UT_PolygonCell> &cells = w.cells;
    cells.clear();
    cells.reserve(size_t(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) {
        const UT_PolygonPoint &p = w.points[size_t(i)];
        if (std::isfinite(p.x) && std::isfinite(p.y))
            cells.push_back({cellOf(p.x), cellOf(p.y), i});
    }
    std::sort(cells.begin(), cells.end(), cellBefore);
    // Point by point, as a walk over all later points makes the links: the
    // first later copy in any of the nine cells around the point.
    for (int i = 1; i <= n; ++i) {
        UT_PolygonPoint &pi = w.points[size_t(i)];
        if (pi.link || !std::isfinite(pi.x) || !std::isfinite(pi.y))
            continue;
        const long long cx = cellOf(pi.x), cy = cellOf(pi.y);
        int best = 0;
        for (long long gx = cx - 1; gx <= cx + 1; ++gx)
            for (long long gy = cy - 1; gy <= cy + 1; ++gy) {
                // The cell's points after i, in order, up to the best so far.
                auto it = std::upper_bound(cells.begin(), cells.end(),
                                           UT_PolygonCell{gx, gy, i}, cellBefore);
                for (; it != cells.end() && it->x == gx && it->y == gy; ++it) {
                    if (best && it->index >= best)
                        break;
                    if (coincident(pi, w.points[size_t(it->index)])) {
                        best = it->index;
                        break;
                    }
                }
            }
        if (best) {
            UT_PolygonPoint &pj = w.points[size_t(best)];
            pj.link = pi.index;
            pi.link = pj.index;
        }
    }
}

namespace {

// Emits first..last as one piece and pops it. Returns 1 when interrupted.
int emitRange(UT_PolygonSource &s, UT_Interrupt *intr, int &top, int first,
              int last, int maxSides)
{
    const UT_PolygonPoint *pt = s.points;
    --top;
    if (maxSides == 3 && last - first == 2 &&
        cross(pt, first, first + 1, first + 2) == 0)
        return 0;
    s.beginPolygon(last - first + 1, top == 0 ? 1 : 0);
    int emitted = 0;
    for (int i = first; i <= last; ++i) {
        if (emitted > 0 && (emitted & 255) == 0 && intr &&
            intr->opInterrupt()) {
            s.endPolygon();
            return 1;
        }
        s.addVertex(pt[i].index - 1);
        ++emitted;
    }
    s.endPolygon();
    return 0;
}

// Finds the diagonal that cuts a convex piece off the range. Returns 0 when
// the anchor was collinear with its neighbours and has been removed, -1
// when the work's poll stopped the split.
int chooseDiagonal(UT_PolygonScratch &w, Range &r, int maxSides, int &da,
                   int &db, int &top, SplitWork &work)
{
    UT_PolygonPoint *pt = w.points.data();
    int len = r.last - r.first;
    int anchor = anchorOf(pt, r);
    int P = r.pred(anchor), N = r.succ(anchor);
    int orient = sign(cross(pt, P, anchor, N));
    if (!orient) {
        for (int i = anchor; i < r.last; ++i)
            pt[i] = pt[i + 1];
        --w.stack[size_t(top)];
        return 0;
    }

    // A convex chain grown around the anchor, closed by the diagonal from
    // its next end N to its prev end P: on the next side first while that
    // side succeeds, then on the prev side until it fails. A step whose
    // region takes in another point of the range is undone.
    enum Step { NONE, NEXT, PREV };
    const int fullLimit = (len + 1 < maxSides) ? len + 1 : maxSides;
    int limit = fullLimit;
    int chain = 3;
    int side = NEXT;
    Step last = NONE;
    int undoTo = 0;
    int inside = 0;
    bool search = true;
    for (;;) {
        if (search) {
            const int c = findInside(pt, r, P, N, anchor, work);
            if (c < 0)
                return -1;
            if (c) {
                if (last == NONE) {
                    inside = c;
                    break;
                }
                if (last == PREV) {
                    P = undoTo;
                    --chain;
                    break;
                }
                N = undoTo;
                --chain;
                last = NONE;
                side = PREV;
            }
        }
        search = true;
        if (chain >= limit)
            break;
        if (side == NEXT) {
            const int nn = r.succ(N);
            const bool ok = nn != P && turnOk(pt, r.pred(N), N, nn, orient) &&
                            sign(cross(pt, N, nn, P)) * orient >= 0 &&
                            sign(cross(pt, nn, P, r.succ(P))) * orient >= 0 &&
                            sign(cross(pt, P, r.succ(P), r.succ(r.succ(P)))) * orient >= 0 &&
                            sameSideInY(pt, N, nn, P);
            if (!ok) {
                side = PREV;
                if (limit > len - 1)
                    --limit;
                search = false;
                continue;
            }
            undoTo = N;
            N = nn;
            last = NEXT;
        } else {
            const int np = r.pred(P);
            const bool ok = np != N &&
                            turnOk(pt, r.pred(r.pred(N)), r.pred(N), N, orient) &&
                            turnOk(pt, r.pred(N), N, np, orient) &&
                            sign(cross(pt, N, np, P)) * orient >= 0 &&
                            sign(cross(pt, np, P, r.succ(P))) * orient >= 0 &&
                            sameSideInY(pt, P, np, N);
            if (!ok)
                break;
            undoTo = P;
            P = np;
            last = PREV;
        }
        ++chain;
    }
    if (!inside) {
        da = P;
        db = N;
    } else {
        // Join the inside point to the nearest point strictly inside the
        // chain; with no growth that is the anchor.
        double best = -1;
        int nearest = anchor;
        for (int v = r.succ(P); v != N; v = r.succ(v)) {
            double dx = double(pt[v].x) - pt[inside].x;
            double dy = double(pt[v].y) - pt[inside].y;
            double d2 = dx * dx + dy * dy;
            if (best < 0 || d2 < best) {
                best = d2;
                nearest = v;
            }
        }
        da = inside;
        db = nearest;
    }
    if (da > db) {
        int t = da;
        da = db;
        db = t;
    }
    return 1;
}

} // namespace

void UTconvexPolygon(UT_PolygonSource &s, int maxSides,
                     UT_Interrupt *interrupt)
{
    UT_Interrupt *intr = interrupt;
    int n = s.pointCount();
    if (n < 4)
        return;
    if (maxSides < 3)
        maxSides = 3;
    if (!s.points)
        UTloadPolygonPoints(s);
    UT_PolygonScratch &w = s.scratch();
    n = w.count;
    if (n < 4)
        return;
    if (n < maxSides && !rangeConcave(w.points.data(), 1, n))
        return;

    UTlinkCoincidentPoints(w, n);

    w.stack[0] = 0;
    w.stack[1] = n;
    int top = 1;
    if (intr && !intr->opStart("Convexing polygons")) {
        intr->opEnd();
        return;
    }
    std::vector<UT_PolygonPoint> &tmp = w.rewrite;
    // A range never grows past the polygon: a rewrite holds n + 3 records.
    tmp.reserve(size_t(n) + 3);
    // Testing a range and cutting a piece off it scan all of its points,
    // so a split takes about n * n / 2 steps or more: each range's points
    // (and each search's, in chooseDiagonal) are counted against the budget
    // of the cook the interrupt is polled for, whose next poll then stops a
    // split that would pass it. Every range polls the interrupt.
    SplitWork work = {UTcookingBudget(intr), intr};
    while (top > 0 && top < n) {
        Range r = {w.stack[size_t(top) - 1] + 1, w.stack[size_t(top)]};
        int len = r.last - r.first;
        if (!work.count(len + 1) || (intr && intr->opInterrupt()))
            break;
        if (len < 2) {
            --top;
            continue;
        }
        if (len == 2 ||
            (len < maxSides && !rangeConcave(w.points.data(), r.first, r.last))) {
            if (emitRange(s, intr, top, r.first, r.last, maxSides))
                break;
            continue;
        }
        int a = 0, b = 0;
        const int chosen = chooseDiagonal(w, r, maxSides, a, b, top, work);
        if (chosen < 0)
            break;
        if (!chosen)
            continue;
        // Rewrite the range as the piece a..b followed by the rest
        // first..a, b..last; both diagonal ends appear twice.
        size_t need = size_t(r.last) + 3;
        if (w.points.size() < need) {
            w.points.resize(need);
            s.points = w.points.data();
        }
        tmp.clear();
        for (int i = a; i <= b; ++i)
            tmp.push_back(w.points[size_t(i)]);
        for (int i = r.first; i <= a; ++i)
            tmp.push_back(w.points[size_t(i)]);
        for (int i = b; i <= r.last; ++i)
            tmp.push_back(w.points[size_t(i)]);
        for (size_t k = 0; k < tmp.size(); ++k)
            w.points[size_t(r.first) + k] = tmp[k];
        if (size_t(top) + 2 > w.stack.size())
            w.stack.resize(size_t(top) + 2);
        w.stack[size_t(top)] = r.first + (b - a);
        w.stack[size_t(++top)] = r.last + 2;
    }
    work.finish();
    if (intr)
        intr->opEnd();
}
