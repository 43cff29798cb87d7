/*
 * Turns a closed polygon into rows of sorted integer crossing columns and answers inside queries
 * by parity. The constructor makes one GU_ScanEdge per side, then sweeps the rows in rising y with
 * a list of active sides, storing where they cut each row. isInside() only reads those rows. An
 * early return in the constructor leaves the range at 1 to 0, which isEmpty() reports and
 * isInside() answers with 0.
 */
#include "gu/select/GU_EdgeTable2D.h"

#include "gu/GU_TrimTessellate.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Halves go up for both signs: 2.5 gives 3 and -2.5 gives -2. isInside() rounds the point's x the
// same way, so columns compare like with like.
int
roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

GU_EdgeTable2D::GU_EdgeTable2D(const std::vector<UT_Vector2> &points)
    : myLowest(1), myHighest(0)
{
    size_t n = points.size();
    if (n < 3)
        return;
    std::vector<GU_ScanEdge> edges;
    edges.reserve(n);
    long long lowest = LLONG_MAX, highest = LLONG_MIN;
    for (size_t i = 0; i < n; i++) {
        // At i = 0 the previous point is the last one, which adds the closing side.
        const UT_Vector2 &p = points[i ? i - 1 : n - 1];
        const UT_Vector2 &q = points[i];
        // Crossing columns lie between the ends' x, so bounding x as well
        // as y keeps every rounded row and column within an int.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(q.x()) ||
            !std::isfinite(q.y()) || std::fabs(p.y()) > 1e9f || std::fabs(q.y()) > 1e9f ||
            std::fabs(p.x()) > 1e9f || std::fabs(q.x()) > 1e9f)
            return;
        GU_ScanEdge e;
        const float pq[2][2] = {{p.x(), p.y()}, {q.x(), q.y()}};
        e.set(pq[0], pq[1]);
        lowest = std::min<long long>(lowest, e.firstLine);
        highest = std::max<long long>(highest, e.lastLine);
        edges.push_back(e);
    }
    if (highest - lowest + 1 > theMaxRows)
        return;
    myLowest = int(lowest);
    myHighest = int(highest);
    myRows.resize(size_t(myHighest - myLowest + 1));

    std::stable_sort(edges.begin(), edges.end(),
                     [](const GU_ScanEdge &l, const GU_ScanEdge &r) {
                         return l.firstLine < r.firstLine;
                     });
    std::vector<const GU_ScanEdge *> active;
    std::vector<double> xs;
    size_t taken = 0;
    double y = myLowest + 0.5;
    for (size_t r = 0; r < myRows.size(); r++, y += 1.0) {
        // Taking yMin < y here and keeping yMax >= y below makes a side half-open: where one side
        // ends at 2.5 and the next starts there, only the first counts at y = 2.5.
        while (taken < edges.size() && edges[taken].yMin < y)
            active.push_back(&edges[taken++]);
        xs.clear();
        size_t keep = 0;
        for (const GU_ScanEdge *e : active) {
            if (e->yMax < y)
                continue;
            active[keep++] = e;
            // A horizontal side (invDy 0) lies below y here, as yMax >= y >
            // yMin cannot hold for it.
            if (xs.size() < size_t(theMaxCrossings))
                xs.push_back(-(double(e->dx) * y + e->constant) * e->invDy);
        }
        active.resize(keep);
        if (xs.empty())
            continue;
        std::sort(xs.begin(), xs.end());
        std::vector<int> &row = myRows[r];
        row.reserve(xs.size());
        for (double x : xs)
            row.push_back(roundHalfUp(x));
    }
}

int
GU_EdgeTable2D::isInside(const UT_Vector2 &p) const
{
    if (isEmpty() || !std::isfinite(p.x()) || !std::isfinite(p.y()))
        return 0;
    double fy = std::floor(double(p.y()) + 0.5);
    // The range is checked in double because converting an oversized value to int is undefined.
    if (fy < myLowest || fy > myHighest)
        return 0;
    const std::vector<int> &row = myRows[size_t(int(fy) - myLowest)];
    if (row.empty())
        return 0;
    double x = std::floor(double(p.x()) + 0.5);
    int inside = 0;
    // With crossings {2, 6}, x = 4 passes 6, flips to 1 and stops at 2, so it is inside. So is x =
    // 6, while x = 2 passes both and gets 0.
    for (size_t i = row.size(); i-- > 0;) {
        if (row[i] < x)
            return inside;
        inside ^= 1;
    }
    return 0;
}
