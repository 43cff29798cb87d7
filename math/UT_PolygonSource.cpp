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

// Whether a comes before b in the search for a range's anchor: it lies
// further left, or as far left and higher.
inline bool moreLeft(const UT_PolygonPoint &a, const UT_PolygonPoint &b)
{
    return a.x < b.x || (a.x == b.x && a.y > b.y);
}

// Leftmost point; among equal x the one with the largest y.
int anchorOf(const UT_PolygonPoint *p, const Range &r)
{
    int a = r.first;
    for (int i = r.first + 1; i <= r.last; ++i)
        if (moreLeft(p[i], p[a]))
            a = i;
    return a;
}

// Steps of a split charged as one evaluation of the cook's budget, whose
// evaluations are sized for expressions (its 20 million fill the frame's
// 2 seconds: about 100 ns each). A step, one point visited, costs 1.1 to
// 1.6 ns in a walk along a chain: a Release build split a circle of 20,000
// points with one notch into pieces of up to 65,535 sides (234 million
// steps, nearly all of them the searches of a chain grown along the
// circle) in 0.25 to 0.36 s, and the same circle notched a quarter of the
// way round (52 billion: every search tests thousands of points against a
// chain of thousands) in 83 s. A visit of a grid's cell entry or of a cut's
// side costs more, 5 to 8 ns on a loaded machine where a chain's step
// costs 3, but a split that works through grids takes few of them: a star
// of 24,000 points into triangles is some 5.6 million steps, 35 ms there.
// The interrupt is polled once every STEPS_PER_POLL steps (about a
// millisecond).
enum { STEPS_PER_EVALUATION = 64, STEPS_PER_POLL = 1 << 20 };

// The work of one split counted as it goes: each search for an inside
// point scans the range (or its grid's cells over the chain's box) and
// tests the points near the chain against it, and a chain grown towards a
// large piece size searches once per point it takes, so one range alone
// may take n * n steps or more. Every step is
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

} // namespace

size_t UTpolygonScratchBytes(int n)
{
    return UTpolygonScratchGrowth(UT_PolygonScratch(), n);
}

namespace {

// The sizes the split's arrays grow to for a polygon of m points: a record
// per point and two per cut (at most m - 3 cuts: each keeps the points of
// both sides less two, and every side has three), a range per point, and
// the grids' orders and cells: a grid of k points takes at most 3k + 2
// entries, and the live grids are of ranges each at most half the size of
// the one before (and two), so they take at most 6m and a little per grid.
enum { MOST_GRIDS = 40 };
size_t recordsFor(size_t m) { return 3 * m + 10; }
size_t indexFor(size_t m) { return 6 * m + 16 * MOST_GRIDS; }

} // namespace

size_t UTpolygonScratchGrowth(const UT_PolygonScratch &w, int n)
{
    const size_t m = size_t(std::max(n, 0));
    auto lack = [](size_t most, size_t have) { return most > have ? most - have : 0; };
    return lack(recordsFor(m), w.points.capacity()) * sizeof(UT_PolygonPoint) +
           lack(m + 5, w.stack.capacity()) * sizeof(int) +
           lack(recordsFor(m), w.links.capacity()) * sizeof(UT_PolygonLink) +
           lack(m + 5, w.ranges.capacity()) * sizeof(UT_PolygonRange) +
           (n >= w.gridFrom ? lack(indexFor(m), w.index.capacity()) * sizeof(int) +
                                  lack(MOST_GRIDS, w.grids.capacity()) * sizeof(UT_PolygonGrid)
                            : 0) +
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

inline bool samePoint(const UT_PolygonPoint &a, const UT_PolygonPoint &b)
{
    return a.x == b.x && a.y == b.y;
}

// Whether the cyclic outline of count points from v0 (each next one given
// by succ) turns both ways. The turn at a point is measured between its
// nearest neighbours that differ from it: an exact repeat of a point in a
// row makes no turn of its own and hides none, so a reflex corner whose
// point is doubled still counts. Which turn comes first does not change
// the answer. Adds the points it visits to steps.
template <typename Succ>
int turnsBothWays(const UT_PolygonPoint *p, int v0, int count, Succ succ, int64_t &steps)
{
    // The walk starts at a point that differs from the one before it.
    int start = 0;
    for (int k = 0, v = v0; k < count; ++k) {
        const int w = succ(v);
        if (!samePoint(p[v], p[w])) {
            start = w;
            break;
        }
        v = w;
    }
    steps += count;
    if (!start)
        return 0;
    int orient = 0;
    auto opposite = [p, &orient](int a, int b, int c) {
        const int t = sign(cross(p, a, b, c));
        if (!t)
            return false;
        if (!orient)
            orient = t;
        return t != orient;
    };
    // a, b: the last two distinct points kept; second: the one after start.
    int a = 0, b = start, second = 0, kept = 1;
    for (int k = 1, v = succ(start); k < count; ++k, v = succ(v)) {
        if (samePoint(p[v], p[b]))
            continue;
        if (kept == 1)
            second = v;
        else if (opposite(a, b, v))
            return 1;
        a = b;
        b = v;
        ++kept;
    }
    steps += count;
    return kept >= 3 && (opposite(a, b, start) || opposite(b, start, second)) ? 1 : 0;
}

int rangeConcave(const UT_PolygonPoint *p, int first, int last)
{
    if (last - first < 2)
        return 0;
    const Range r = {first, last};
    int64_t steps = 0;
    return turnsBothWays(p, first, last - first + 1, [&r](int i) { return r.succ(i); }, steps);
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

namespace {

// The links of UTlinkCoincidentPoints, the cell entries visited counted
// to work when given; false when its poll stopped them (the links made so
// far are kept).
bool linkCoincident(UT_PolygonScratch &w, int n, SplitWork *work)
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
    if (work && !work->count(int64_t(cells.size()) * 8))
        return false;
    // Point by point, as a walk over all later points makes the links: the
    // first later copy in any of the nine cells around the point. The
    // point's own cell is searched first: its next point is nearly always
    // a copy, and it bounds the search of the other eight. A neighbouring
    // cell's points are then visited only up to the next point of the
    // own cell, so that each of them is passed over at most once for each
    // cell around it (and the last point of that cell), however many of
    // them lie near the point without being copies of it.
    static const int theOrder[9][2] = {{0, 0},  {-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                       {0, 1},  {1, -1},  {1, 0},  {1, 1}};
    int64_t steps = 0;
    for (int i = 1; i <= n; ++i) {
        UT_PolygonPoint &pi = w.points[size_t(i)];
        if (pi.link || !std::isfinite(pi.x) || !std::isfinite(pi.y))
            continue;
        const long long cx = cellOf(pi.x), cy = cellOf(pi.y);
        int best = 0;
        for (const auto &d : theOrder) {
            const long long gx = cx + d[0], gy = cy + d[1];
            // The cell's points after i, in order, up to the best so far.
            auto it = std::upper_bound(cells.begin(), cells.end(),
                                       UT_PolygonCell{gx, gy, i}, cellBefore);
            steps += 16;
            for (; it != cells.end() && it->x == gx && it->y == gy; ++it) {
                ++steps;
                if (best && it->index >= best)
                    break;
                if (coincident(pi, w.points[size_t(it->index)])) {
                    best = it->index;
                    break;
                }
            }
        }
        if (work && steps >= 4096) {
            if (!work->count(steps))
                return false;
            steps = 0;
        }
        if (best) {
            UT_PolygonPoint &pj = w.points[size_t(best)];
            pj.link = pi.index;
            pi.link = pj.index;
        }
    }
    return !work || work->count(steps);
}

} // namespace

void UTlinkCoincidentPoints(UT_PolygonScratch &w, int n)
{
    linkCoincident(w, n, nullptr);
}

namespace {

// Leftmost order: x up, then y down, then index up (the first point of
// the range among exact equals).
inline bool leftOf(const UT_PolygonPoint &a, const UT_PolygonPoint &b)
{
    if (a.x != b.x || a.y != b.y)
        return moreLeft(a, b);
    return a.index < b.index;
}

bool sameSideInY(const UT_PolygonPoint *p, int a, int b, int ref)
{
    return (double(p[a].y) - p[ref].y) * (double(p[b].y) - p[ref].y) >= 0;
}

bool turnOk(const UT_PolygonPoint *p, int a, int b, int c, int orient)
{
    return sign(cross(p, a, b, c)) * orient >= 0;
}

// The split of one polygon. Its ranges are cyclic lists over the point
// array, each in the order of its points' indices (a range is always a
// subsequence of the outline: cutting keeps the order on both sides), so
// a range's first point is its point of the smallest index and a position
// compares as its index. Cutting a piece off relinks the two ends of the
// diagonal and gives the side with fewer points copies of them; that side
// is found by walking both sides at once, so a cut costs the smaller
// side's points. Each range counts its turns of each sign, so whether it
// turns both ways is known without a walk. A large range is searched
// through a grid (its leftmost point, the points inside a chain's box, a
// bridge point's copy); the grid stays with the larger side of each cut and
// the smaller side gets one of its own when it is split in turn. An outline
// with a coordinate that is not finite is walked throughout: its points do
// not sort.
class Splitter {
public:
    Splitter(UT_PolygonSource &s, UT_PolygonScratch &w, int n, int maxSides,
             UT_Interrupt *intr, SplitWork &work)
        : mySource(s), myW(w), myN(n), myMaxSides(maxSides), myIntr(intr), myWork(work)
    {
    }
    void run();

private:
    int next(int v) const { return myLn[v].next; }
    int prev(int v) const { return myLn[v].prev; }
    bool same(int a, int b) const { return samePoint(myPt[a], myPt[b]); }
    // What a point adds to its range's counts: the turn between its two
    // neighbours, and whether the next point repeats it.
    struct Mark {
        int turn;
        bool repeat;
    };
    Mark markAt(int v) const
    {
        return {sign(cross(myPt, prev(v), v, next(v))), same(v, next(v))};
    }
    void countMark(UT_PolygonRange &r, Mark m, int d) const
    {
        if (m.turn > 0)
            r.positive += d;
        else if (m.turn < 0)
            r.negative += d;
        if (m.repeat)
            r.repeats += d;
    }
    // Whether the range turns both ways. A turn between two neighbours is
    // also the turn between the nearest distinct ones, so the counts answer
    // for a range without repeats and when they hold both signs.
    int concave(const UT_PolygonRange &r, int64_t &steps) const
    {
        if (r.positive && r.negative)
            return 1;
        if (!r.repeats)
            return 0;
        return turnsBothWays(myPt, r.first, r.count, [this](int v) { return next(v); }, steps);
    }
    // The nearest point before (after) b that differs from it, walking no
    // further than stop: the chain's turns are taken past exact repeats, as
    // the ranges' are. Adds the repeats passed to steps.
    int before(int b, int stop, int64_t &steps) const
    {
        int a = prev(b);
        for (; same(a, b) && a != stop; ++steps)
            a = prev(a);
        return a;
    }
    int after(int b, int stop, int64_t &steps) const
    {
        int c = next(b);
        for (; same(c, b) && c != stop; ++steps)
            c = next(c);
        return c;
    }
    // Whether node c of the top range lies on the chain p..q.
    static bool onChain(const UT_PolygonPoint *pt, int p, int q, int c)
    {
        const int ip = pt[p].index, iq = pt[q].index, ic = pt[c].index;
        return ip <= iq ? (ic >= ip && ic <= iq) : (ic >= ip || ic <= iq);
    }

    int emit(const UT_PolygonRange &r);
    UT_PolygonGrid *gridOfTop();
    bool buildGrid();
    int anchorOf(const UT_PolygonRange &r, UT_PolygonGrid *g, int64_t &steps);
    int findCopy(const UT_PolygonRange &r, UT_PolygonGrid *g, int c, int64_t &steps) const;
    bool bridgeAccepts(const UT_PolygonRange &r, UT_PolygonGrid *g, int c, int anchor,
                       int64_t &steps) const;
    int insideWedge(int p, int q, int c, int64_t &steps) const;
    bool takeCandidate(const UT_PolygonRange &r, UT_PolygonGrid *g, int p, int q, int c,
                       int anchor, int64_t &steps) const;
    int findInside(const UT_PolygonRange &r, UT_PolygonGrid *g, int p, int q, int anchor);
    int chooseDiagonal(UT_PolygonGrid *g, int &da, int &db);
    void removeAnchor(int anchor);
    bool cut(int a, int b);
    void cutSides(int a, int b, int a2, int b2, bool pieceSmaller, UT_PolygonRange &small,
                  UT_PolygonRange &large);

    int cellX(const UT_PolygonGrid &g, double x) const
    {
        const double v = (x - g.x0) * g.sx;
        return v <= 0 ? 0 : (v >= g.columns ? g.columns - 1 : int(v));
    }
    int cellY(const UT_PolygonGrid &g, double y) const
    {
        const double v = (y - g.y0) * g.sy;
        return v <= 0 ? 0 : (v >= g.rows ? g.rows - 1 : int(v));
    }

    UT_PolygonSource &mySource;
    UT_PolygonScratch &myW;
    const int myN, myMaxSides;
    UT_Interrupt *myIntr;
    SplitWork &myWork;
    UT_PolygonPoint *myPt = nullptr;
    UT_PolygonLink *myLn = nullptr;
    int myTop = 0;
    int myFree = 0;    // the next free record, for the copies of diagonal ends
    int myNextTag = 1; // the tag of the next range made
    bool myFinite = true;
};

// Emits the range as one piece and pops it. Returns 1 when interrupted.
int Splitter::emit(const UT_PolygonRange &r)
{
    --myTop;
    const int f = r.first;
    if (myMaxSides == 3 && r.count == 3 && cross(myPt, f, next(f), next(next(f))) == 0)
        return 0;
    mySource.beginPolygon(r.count, myTop == 0 ? 1 : 0);
    int emitted = 0;
    for (int v = f; emitted < r.count; v = next(v)) {
        if (emitted > 0 && (emitted & 255) == 0 && myIntr && myIntr->opInterrupt()) {
            mySource.endPolygon();
            return 1;
        }
        mySource.addVertex(myPt[v].index - 1);
        ++emitted;
    }
    mySource.endPolygon();
    return myWork.count(r.count) ? 0 : 1;
}

// The grid of the top range, made when the range is large enough and has
// none; null when it is walked instead.
UT_PolygonGrid *Splitter::gridOfTop()
{
    std::vector<UT_PolygonGrid> &grids = myW.grids;
    // A grid whose owner has been emitted or dropped is given back; the
    // live ones are owned from the bottom of the stack up, oldest first.
    while (!grids.empty()) {
        const UT_PolygonGrid &g = grids.back();
        if (g.level <= myTop && myW.ranges[size_t(g.level)].tag == g.tag)
            break;
        grids.pop_back();
    }
    const UT_PolygonRange &r = myW.ranges[size_t(myTop)];
    if (!grids.empty() && grids.back().tag == r.tag) {
        // Made again over the points left once half of them are gone, so
        // that the searches do not wade through the points cut away.
        if (r.count >= myW.gridFrom && 2 * r.count < grids.back().count) {
            grids.pop_back();
            return buildGrid() ? &grids.back() : nullptr;
        }
        return &grids.back();
    }
    if (!myFinite || r.count < myW.gridFrom || !buildGrid())
        return nullptr;
    return &grids.back();
}

bool Splitter::buildGrid()
{
    std::vector<UT_PolygonGrid> &grids = myW.grids;
    const UT_PolygonRange &r = myW.ranges[size_t(myTop)];
    if (grids.size() >= grids.capacity())
        return false;
    UT_PolygonGrid g = {};
    g.tag = r.tag;
    g.level = myTop;
    g.base = grids.empty() ? 0 : grids.back().base + int(grids.back().size());
    g.count = r.count;
    const int cells = std::max(1, r.count / 2);
    g.columns = 1;
    g.rows = 1;
    double x0 = myPt[r.first].x, x1 = x0, y0 = myPt[r.first].y, y1 = y0;
    int v = r.first;
    for (int k = 0; k < r.count; ++k, v = next(v)) {
        x0 = std::min(x0, double(myPt[v].x));
        x1 = std::max(x1, double(myPt[v].x));
        y0 = std::min(y0, double(myPt[v].y));
        y1 = std::max(y1, double(myPt[v].y));
    }
    const double w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
        double c = std::sqrt(double(cells) * (w / h));
        if (!(c >= 1))
            c = 1;
        if (c > cells)
            c = cells;
        g.columns = int(c);
        g.rows = std::max(1, cells / g.columns);
    } else if (w > 0)
        g.columns = cells;
    else if (h > 0)
        g.rows = cells;
    if (size_t(g.base) + g.size() > myW.index.size())
        return false;
    g.x0 = x0;
    g.y0 = y0;
    g.sx = w > 0 ? g.columns / w : 0;
    g.sy = h > 0 ? g.rows / h : 0;
    int *order = myW.index.data() + g.base;
    int *entries = order + g.count;
    const int ncells = g.columns * g.rows;
    int *begin = entries + g.count;
    int *end = begin + ncells;
    v = r.first;
    for (int k = 0; k < r.count; ++k, v = next(v))
        order[k] = v;
    const UT_PolygonPoint *pt = myPt;
    std::sort(order, order + g.count,
              [pt](int a, int b) { return leftOf(pt[a], pt[b]); });
    std::fill(end, end + ncells, 0);
    for (int k = 0; k < g.count; ++k) {
        const int c = order[k];
        ++end[cellY(g, myPt[c].y) * g.columns + cellX(g, myPt[c].x)];
    }
    int at = 0;
    for (int c = 0; c < ncells; ++c) {
        begin[c] = at;
        at += end[c];
        end[c] = begin[c];
    }
    for (int k = 0; k < g.count; ++k) {
        const int c = order[k];
        entries[end[cellY(g, myPt[c].y) * g.columns + cellX(g, myPt[c].x)]++] = c;
    }
    g.cursor = 0;
    grids.push_back(g);
    // Sorting and filing the points, counted as a few visits each.
    return myWork.count(int64_t(g.count) * 8);
}

// Leftmost point of the range; among equal x the one with the largest y,
// and among equal points the first of the range.
int Splitter::anchorOf(const UT_PolygonRange &r, UT_PolygonGrid *g, int64_t &steps)
{
    if (g) {
        const int *order = myW.index.data() + g->base;
        while (myLn[order[g->cursor]].tag != r.tag) {
            ++g->cursor;
            ++steps;
        }
        return order[g->cursor];
    }
    int a = r.first;
    int v = next(a);
    for (int k = 1; k < r.count; ++k, v = next(v)) {
        if (moreLeft(myPt[v], myPt[a]))
            a = v;
    }
    steps += r.count;
    return a;
}

// The point of the range whose index is c's link, 0 when there is none.
int Splitter::findCopy(const UT_PolygonRange &r, UT_PolygonGrid *g, int c,
                       int64_t &steps) const
{
    const int link = myPt[c].link;
    if (g) {
        // The copy's record is the loaded point of that index (records
        // 1..n are never moved); its place in the leftmost order.
        const int *order = myW.index.data() + g->base;
        const UT_PolygonPoint *pt = myPt;
        const UT_PolygonPoint &key = myPt[link];
        const int *at = std::lower_bound(order, order + g->count, 0,
                                         [pt, &key](int a, int) { return leftOf(pt[a], key); });
        steps += 16;
        if (at != order + g->count && myPt[*at].index == link && myLn[*at].tag == r.tag)
            return *at;
        return 0;
    }
    int v = r.first;
    for (int k = 0; k < r.count; ++k, v = next(v)) {
        ++steps;
        if (myPt[v].index == link)
            return v;
    }
    return 0;
}

// Whether the inside point c, a bridge copy (it has a link), may take the
// diagonal: its copy c' is found in the range; when c and c' are the two
// ends of one bridge, c is accepted only when, seen from c and measured
// counterclockwise from the direction to the anchor, the edge at c' lies
// between c's two edges.
bool Splitter::bridgeAccepts(const UT_PolygonRange &r, UT_PolygonGrid *g, int c, int anchor,
                             int64_t &steps) const
{
    const UT_PolygonPoint *pt = myPt;
    const int copy = findCopy(r, g, c, steps);
    if (!copy)
        return true;
    const int after = next(c), before = prev(c);
    const int afterCopy = next(copy), beforeCopy = prev(copy);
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
int Splitter::insideWedge(int p, int q, int c, int64_t &steps) const
{
    const UT_PolygonPoint *pt = myPt;
    const double cx = pt[c].x, cy = pt[c].y;
    // The side of the last vertex before p (going backwards from q) that
    // lies off the ray's line; a walk that reaches p, or has taken 1000
    // steps, skips c.
    int prevSide = 0;
    {
        int v = q, back = 0;
        while (double(pt[v].y) == cy) {
            ++steps;
            if (v == p || back++ >= 1000)
                return 0;
            v = prev(v);
        }
        prevSide = double(pt[v].y) > cy ? 1 : -1;
    }
    int crossings = 0;
    for (int v = p;; v = next(v)) {
        ++steps;
        const int w = v == q ? p : next(v);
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

// Whether c, a point of the range off the chain p..q and in its box, is
// inside the region the chain closes and may take the diagonal.
bool Splitter::takeCandidate(const UT_PolygonRange &r, UT_PolygonGrid *g, int p, int q,
                             int c, int anchor, int64_t &steps) const
{
    if (!insideWedge(p, q, c, steps))
        return false;
    return !myPt[c].link || bridgeAccepts(r, g, c, anchor, steps);
}

// Searches the points outside the chain p..q for one inside the region the
// chain closes. Returns the inside point of smallest x (the last met among
// equal x, walking from q's successor to p's predecessor), or 0 when there
// is none; -1 when the work's poll stopped the split.
int Splitter::findInside(const UT_PolygonRange &r, UT_PolygonGrid *g, int p, int q,
                         int anchor)
{
    const UT_PolygonPoint *pt = myPt;
    int64_t steps = 1, chainLength = 1;
    double x0 = pt[p].x, x1 = x0, y0 = pt[p].y, y1 = y0;
    for (int v = p; v != q;) {
        ++steps;
        ++chainLength;
        v = next(v);
        x0 = std::min(x0, double(pt[v].x));
        x1 = std::max(x1, double(pt[v].x));
        y0 = std::min(y0, double(pt[v].y));
        y1 = std::max(y1, double(pt[v].y));
    }
    if (y0 == y1)
        return myWork.count(steps) ? 0 : -1;
    int found = 0;
    if (!g) {
        for (int c = next(q); c != p; c = next(c)) {
            if (steps >= 4096) {
                if (!myWork.count(steps))
                    return -1;
                steps = 0;
            }
            ++steps;
            const double x = pt[c].x, y = pt[c].y;
            if (x < x0 || x > x1 || y < y0 || y > y1)
                continue;
            if (!takeCandidate(r, g, p, q, c, anchor, steps))
                continue;
            found = c;
            x1 = x;
        }
        return myWork.count(steps) ? found : -1;
    }
    // The cells over the box, column by column from the left: the answer
    // is the inside point of smallest x, and among equal x the one the walk
    // from q's successor meets last (the largest place in that walk).
    const int iq = pt[q].index;
    auto walkPlace = [iq, this](int c) {
        const int ic = myPt[c].index;
        return ic > iq ? ic : ic + myN + 1;
    };
    int *entries = myW.index.data() + g->base + g->count;
    int *begin = entries + g->count;
    int *end = begin + g->columns * g->rows;
    const int cy0 = cellY(*g, y0), cy1 = cellY(*g, y1);
    const int rows = cy1 - cy0 + 1;
    // Each row's extent in x that the edges of the chain's region (the
    // chain and the edge from q back to p) reach within it: a point to the
    // left of every edge at its height crosses none, and one to the right
    // of all of them crosses each, an even count, so neither is inside and
    // neither is tested against the chain. A chain closed by a long
    // diagonal has a box that takes in whole arcs of the outline near the
    // diagonal's ends, and tested every point of them at every step of its
    // growth; the rows leave out nearly all of them. The extents are made
    // once the points tested have cost about what making them costs (the
    // rows each edge crosses), so that a search that finds its point soon
    // makes none. They are widened by a few millionths of the edge's
    // coordinates, far more than the rounding of the crossings the inside
    // test computes and of the floats they are held in: in the stack, which
    // the split does not otherwise use (a row is at most one cell, and the
    // cells at most half the points).
    int *extents = myW.stack.data();
    auto setFloat = [](int *at, float v) { std::memcpy(at, &v, sizeof(v)); };
    auto getFloat = [](const int *at) {
        float v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    };
    // What making the extents costs: the rows, and the rows each edge
    // crosses (counted once the points tested cost the rows' count, which
    // it is at least; -1 before). A box of few rows is searched whole.
    const bool bandable = g->sy > 0 && rows >= 8 && myW.stack.size() >= 2 * size_t(rows);
    int64_t crossed = -1;
    auto countCrossed = [&]() {
        auto rowsOf = [&](int v, int w) {
            const double yv = pt[v].y, yw = pt[w].y;
            return int64_t(cellY(*g, std::max(yv, yw)) - cellY(*g, std::min(yv, yw)) + 1);
        };
        crossed = rowsOf(q, p) + rows;
        for (int v = p; v != q; v = next(v))
            crossed += rowsOf(v, next(v));
        steps += chainLength;
    };
    bool banded = false;
    int64_t tested = 0;
    auto makeExtents = [&]() {
        for (int k = 0; k < rows; ++k) {
            setFloat(extents + 2 * k, HUGE_VALF);
            setFloat(extents + 2 * k + 1, -HUGE_VALF);
        }
        auto widen = [&](int row, double lo, double hi) {
            const float flo = float(lo), fhi = float(hi);
            int *e = extents + 2 * (row - cy0);
            if (flo < getFloat(e))
                setFloat(e, flo);
            if (fhi > getFloat(e + 1))
                setFloat(e + 1, fhi);
        };
        auto edge = [&](int v, int w) {
            const double xv = pt[v].x, yv = pt[v].y, xw = pt[w].x, yw = pt[w].y;
            const double xlo = std::min(xv, xw), xhi = std::max(xv, xw);
            const double margin = 4e-6 * std::max(std::fabs(xv), std::fabs(xw)) + 1e-37;
            const double ymin = std::min(yv, yw), ymax = std::max(yv, yw);
            const int ra = std::max(cy0, cellY(*g, ymin));
            const int rb = std::min(cy1, cellY(*g, ymax));
            if (ra == rb) {
                widen(ra, xlo - margin, xhi + margin);
                return;
            }
            // The edge's x over each row it crosses, the row taken a
            // twentieth wider either way than its cells.
            const double along = 1 / (yw - yv), height = 1 / g->sy;
            for (int row = ra; row <= rb; ++row) {
                const double ylo = g->y0 + (double(row) - 0.05) * height;
                const double yhi = g->y0 + (double(row) + 1.05) * height;
                const double ta = (std::max(ylo, ymin) - yv) * along;
                const double tb = (std::min(yhi, ymax) - yv) * along;
                const double xa = xv + (xw - xv) * ta, xb = xv + (xw - xv) * tb;
                widen(row, std::max(xlo, std::min(xa, xb)) - margin,
                      std::min(xhi, std::max(xa, xb)) + margin);
            }
        };
        for (int v = p; v != q; v = next(v))
            edge(v, next(v));
        edge(q, p);
        steps += crossed;
        banded = true;
    };
    int cx1 = cellX(*g, x1);
    for (int cx = cellX(*g, x0); cx <= cx1; ++cx)
        for (int cy = cy0; cy <= cy1; ++cy) {
            const int cell = cy * g->columns + cx;
            // Counted as it goes within the cell: a cell may hold most of
            // the range, each of its points tested against the whole chain.
            for (int k = begin[cell]; k < end[cell];) {
                if (steps >= 4096) {
                    if (!myWork.count(steps))
                        return -1;
                    steps = 0;
                }
                ++steps;
                const int c = entries[k];
                if (myLn[c].tag != r.tag) {
                    // Gone from the range: dropped from the cell.
                    entries[k] = entries[--end[cell]];
                    continue;
                }
                ++k;
                const double x = pt[c].x, y = pt[c].y;
                if (x < x0 || x > x1 || y < y0 || y > y1 || onChain(pt, p, q, c))
                    continue;
                if (found && x == x1 && walkPlace(c) < walkPlace(found))
                    continue;
                if (!banded && bandable && tested * chainLength > rows) {
                    if (crossed < 0)
                        countCrossed();
                    if (tested * chainLength > crossed)
                        makeExtents();
                }
                if (banded) {
                    const int *e = extents + 2 * (cy - cy0);
                    if (x < double(getFloat(e)) || x > double(getFloat(e + 1)))
                        continue;
                }
                ++tested;
                if (!takeCandidate(r, g, p, q, c, anchor, steps))
                    continue;
                found = c;
                x1 = x;
            }
            if (found)
                cx1 = std::min(cx1, cellX(*g, x1));
        }
    return myWork.count(steps) ? found : -1;
}

// Takes the collinear anchor out of the top range.
void Splitter::removeAnchor(int anchor)
{
    UT_PolygonRange &r = myW.ranges[size_t(myTop)];
    const int p = prev(anchor), n = next(anchor);
    countMark(r, markAt(p), -1);
    countMark(r, markAt(anchor), -1);
    countMark(r, markAt(n), -1);
    myLn[p].next = n;
    myLn[n].prev = p;
    myLn[anchor].tag = 0;
    countMark(r, markAt(p), 1);
    countMark(r, markAt(n), 1);
    if (r.first == anchor)
        r.first = n;
    --r.count;
}

// Finds the diagonal that cuts a convex piece off the top range. Returns 0
// when the anchor was collinear with its neighbours and has been removed,
// -1 when the work's poll stopped the split.
int Splitter::chooseDiagonal(UT_PolygonGrid *g, int &da, int &db)
{
    const UT_PolygonPoint *pt = myPt;
    const UT_PolygonRange r = myW.ranges[size_t(myTop)];
    const int len = r.count - 1;
    int64_t steps = 0;
    const int anchor = anchorOf(r, g, steps);
    if (!myWork.count(steps))
        return -1;
    int P = prev(anchor), N = next(anchor);
    const int orient = sign(cross(pt, P, anchor, N));
    if (!orient) {
        removeAnchor(anchor);
        return 0;
    }

    // A convex chain grown around the anchor, closed by the diagonal from
    // its next end N to its prev end P: on the next side first while that
    // side succeeds, then on the prev side until it fails. A step whose
    // region takes in another point of the range is undone.
    enum Step { NONE, NEXT, PREV };
    const int fullLimit = (len + 1 < myMaxSides) ? len + 1 : myMaxSides;
    int limit = fullLimit;
    int chain = 3;
    int side = NEXT;
    Step last = NONE;
    int undoTo = 0;
    int inside = 0;
    bool search = true;
    for (;;) {
        if (search) {
            const int c = findInside(r, g, P, N, anchor);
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
        // Each turn is taken at a point of the chain between its nearest
        // neighbours along the chain that differ from it.
        int64_t walked = 0;
        if (side == NEXT) {
            const int nn = next(N);
            int n0 = N; // the point before nn that differs from it
            for (; same(n0, nn) && n0 != P; ++walked)
                n0 = prev(n0);
            const int p1 = after(P, nn, walked);
            const bool ok = nn != P && turnOk(pt, before(N, P, walked), N, nn, orient) &&
                            sign(cross(pt, n0, nn, P)) * orient >= 0 &&
                            sign(cross(pt, nn, P, p1)) * orient >= 0 &&
                            sign(cross(pt, P, p1, after(p1, nn, walked))) * orient >= 0 &&
                            sameSideInY(pt, N, nn, P);
            if (walked && !myWork.count(walked))
                return -1;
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
            const int np = prev(P);
            const int n1 = before(N, np, walked);
            int p0 = P; // the point after np that differs from it
            for (; same(p0, np) && p0 != N; ++walked)
                p0 = next(p0);
            const bool ok = np != N && turnOk(pt, before(n1, np, walked), n1, N, orient) &&
                            turnOk(pt, n1, N, np, orient) &&
                            sign(cross(pt, N, np, p0)) * orient >= 0 &&
                            sign(cross(pt, np, P, after(P, N, walked))) * orient >= 0 &&
                            sameSideInY(pt, P, np, N);
            if (walked && !myWork.count(walked))
                return -1;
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
        for (int v = next(P); v != N; v = next(v)) {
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
    if (pt[da].index > pt[db].index)
        std::swap(da, db);
    return 1;
}

// Cuts the top range along the diagonal a, b (a before b): the piece a..b
// stays in its place and the rest (b..last, first..a) is pushed to be
// split next. Both ends belong to both sides: the side with fewer points
// takes copies of them, so that the larger side keeps its records (and its
// grid). False when the arrays have no room (never for a simple count of
// cuts; kept as a bound).
bool Splitter::cut(int a, int b)
{
    const UT_PolygonRange r = myW.ranges[size_t(myTop)];
    // Both sides walked at once until one ends: the piece's inner points
    // run from a's successor to b's predecessor, the rest's from b's
    // successor to a's predecessor.
    int u = next(a), w = next(b), inner = 0;
    bool pieceSmaller;
    for (;;) {
        if (u == b) {
            pieceSmaller = true;
            break;
        }
        if (w == a) {
            pieceSmaller = false;
            break;
        }
        u = next(u);
        w = next(w);
        ++inner;
    }
    const int pieceCount = pieceSmaller ? inner + 2 : r.count - inner;
    const int restCount = r.count + 2 - pieceCount;
    if (myFree + 2 > int(myW.points.size()))
        return false;
    const int a2 = myFree++, b2 = myFree++;
    myPt[a2] = myPt[a];
    myPt[b2] = myPt[b];
    const Mark ma = markAt(a), mb = markAt(b);
    const int tag = myNextTag++;
    myLn[a2].tag = tag;
    myLn[b2].tag = tag;
    UT_PolygonRange small = {0, pieceSmaller ? pieceCount : restCount, tag, 0, 0, 0};
    UT_PolygonRange large = {0, pieceSmaller ? restCount : pieceCount, r.tag, r.positive,
                             r.negative, r.repeats};
    countMark(large, ma, -1);
    countMark(large, mb, -1);
    int64_t steps = 2;
    if (inner == 0) {
        // A side of no inner points (the diagonal is an edge): the two
        // copies alone, the other side the range as it was.
        myLn[a2] = {b2, b2, tag};
        myLn[b2] = {a2, a2, tag};
        countMark(large, ma, 1);
        countMark(large, mb, 1);
    } else {
        cutSides(a, b, a2, b2, pieceSmaller, small, large);
        steps += small.count;
    }
    UT_PolygonRange piece = pieceSmaller ? small : large;
    UT_PolygonRange rest = pieceSmaller ? large : small;
    piece.first = pieceSmaller ? a2 : a;
    // The rest's first point is the range's, or a's copy when that was a.
    rest.first = r.first == a ? (pieceSmaller ? a : a2) : r.first;
    myW.ranges[size_t(myTop)] = piece;
    myW.ranges[size_t(myTop) + 1] = rest;
    ++myTop;
    // The grid follows the larger side.
    std::vector<UT_PolygonGrid> &grids = myW.grids;
    if (pieceSmaller && !grids.empty() && grids.back().tag == r.tag)
        grids.back().level = myTop;
    return myWork.count(steps);
}

// Relinks the two sides of a cut along a, b: the small side's ends are the
// copies a2 of a and b2 of b. Moves the turns of the small side's points
// from large to small and counts the turns at the diagonal's ends anew.
void Splitter::cutSides(int a, int b, int a2, int b2, bool pieceSmaller,
                        UT_PolygonRange &small, UT_PolygonRange &large)
{
    const int tag = small.tag;
    // The small side runs from p to q; p2 and q2 are its copies of them.
    const int p = pieceSmaller ? a : b, q = pieceSmaller ? b : a;
    const int p2 = pieceSmaller ? a2 : b2, q2 = pieceSmaller ? b2 : a2;
    const int from = next(p), to = prev(q); // the small side's inner points
    myLn[p2] = {from, q2, tag};
    myLn[q2] = {p2, to, tag};
    myLn[from].prev = p2;
    myLn[to].next = q2;
    myLn[p].next = q;
    myLn[q].prev = p;
    for (int v = from;; v = next(v)) {
        myLn[v].tag = tag;
        const Mark m = markAt(v);
        countMark(small, m, 1);
        countMark(large, m, -1);
        if (v == to)
            break;
    }
    countMark(small, markAt(a2), 1);
    countMark(small, markAt(b2), 1);
    countMark(large, markAt(a), 1);
    countMark(large, markAt(b), 1);
}

void Splitter::run()
{
    UT_PolygonScratch &w = myW;
    const int n = myN;
    myPt = w.points.data();
    myLn = w.links.data();
    for (int i = 1; i <= n; ++i) {
        myLn[i] = {i == n ? 1 : i + 1, i == 1 ? n : i - 1, 1};
        if (!std::isfinite(myPt[i].x) || !std::isfinite(myPt[i].y))
            myFinite = false;
    }
    UT_PolygonRange whole = {1, n, 1, 0, 0, 0};
    for (int i = 1; i <= n; ++i)
        countMark(whole, markAt(i), 1);
    w.ranges[1] = whole;
    w.ranges[0] = {0, 0, 0, 0, 0, 0};
    w.grids.clear();
    myTop = 1;
    myFree = n + 1;
    myNextTag = 2;
    if (!myWork.count(2 * int64_t(n)))
        return;
    while (myTop > 0 && myTop < n) {
        const UT_PolygonRange r = w.ranges[size_t(myTop)];
        const int len = r.count - 1;
        if (!myWork.count(1) || (myIntr && myIntr->opInterrupt()))
            break;
        if (len < 2) {
            --myTop;
            continue;
        }
        int64_t steps = 0;
        const bool whole = len == 2 || (len < myMaxSides && !concave(r, steps));
        if (steps && !myWork.count(steps))
            break;
        if (whole) {
            if (emit(r))
                break;
            continue;
        }
        UT_PolygonGrid *g = gridOfTop();
        int a = 0, b = 0;
        const int chosen = chooseDiagonal(g, a, b);
        if (chosen < 0)
            break;
        if (!chosen)
            continue;
        if (!cut(a, b))
            break;
    }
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

    // Grown to the sizes named, not beyond (UTpolygonScratchBytes).
    auto grow = [](auto &v, size_t size) {
        if (v.size() < size) {
            v.reserve(size);
            v.resize(size);
        }
    };
    grow(w.links, recordsFor(size_t(n)));
    grow(w.ranges, size_t(n) + 5);
    // A polygon too small for a grid is walked: no grid arrays.
    if (n >= w.gridFrom) {
        grow(w.index, indexFor(size_t(n)));
        if (w.grids.capacity() < MOST_GRIDS)
            w.grids.reserve(MOST_GRIDS);
    }

    if (intr && !intr->opStart("Convexing polygons")) {
        intr->opEnd();
        return;
    }
    // Each range's points and each search's are counted against the budget
    // of the cook the interrupt is polled for, whose next poll then stops a
    // split that would pass it. Every range polls the interrupt.
    SplitWork work = {UTcookingBudget(intr), intr};
    if (linkCoincident(w, n, &work)) {
        Splitter split(s, w, n, maxSides, intr, work);
        split.run();
    }
    work.finish();
    if (intr)
        intr->opEnd();
}
