#include "gu/spline/GU_IsectRegion.h"

#include "gu/ray/GU_CurveNetwork.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float theSameCut = 1e-5f; // cut coordinates closer count as one
// Nested strips are bounded: each level halves or shares a cut, and a
// region this deep is far below any tolerance a trace can resolve.
constexpr int theMaxSplitDepth = 64;
// The most cut lines one region tracing searches, each a curve/surface
// search. Two curves that cross are cut round their crossing down to the
// step tolerance, about 150 cuts at a tolerance of 1e-3 and 200 at the
// finest (1e-4); three through one point about 350 at 1e-3; five curves
// across the square take some 170. A walk that needs more meets crossings
// all along its cut lines (patches that overlap, or a patch whose pieces
// shrink below the tolerance round a point, such as a cone's apex lying
// on the other patch) and would cut the whole area down to the step
// tolerance: thousands of searches, tens of thousands at the finer
// tolerances.
constexpr long theMaxCuts = 512;

// What one tracing has spent.
struct Walk {
    long cuts = 0;
};

const UT_Vector4 theNoTarget(-1, -1, -1, -1);

// (sB, tB, sA, tA) into (sA, tA, sB, tB).
UT_Vector4
aFirst(const UT_Vector4 &p)
{
    return UT_Vector4(p[2], p[3], p[0], p[1]);
}

int
traceStrip(GU_CurveNetwork &out, GU_RegionTracer &tracer, Walk &walk, const float region[4],
           std::vector<UT_Vector4> &points, float tol, float eps, float step, int direction,
           int depth)
{
    if (tracer.interrupted())
        return -1;
    if (points.empty() || depth > theMaxSplitDepth)
        return 0;
    const float sMin = region[0], sMax = region[1], tMin = region[2], tMax = region[3];
    auto onBoundary = [&](const UT_Vector4 &p) {
        return std::fabs(p[2] - sMin) < tol || std::fabs(p[2] - sMax) < tol ||
               std::fabs(p[3] - tMin) < tol || std::fabs(p[3] - tMax) < tol;
    };

    if (points.size() == 1 && onBoundary(points[0])) {
        GU_IsectCurve fwd, back;
        int a = tracer.traceCurve(fwd, region, points[0], theNoTarget, tol, 0, step, 0, 1);
        int b = tracer.traceCurve(back, region, points[0], theNoTarget, tol, 0, step, 0, -1);
        if (a == -5 || b == -5)
            return -1;
        GU_IsectCurve &kept = fwd.entries() > back.entries() ? fwd : back;
        if (kept.getLength(1) > 4 * eps)
            out.adoptCurve(kept);
        return 0;
    }
    if (points.size() == 2 && onBoundary(points[0]) && onBoundary(points[1])) {
        const std::pair<int, int> tries[] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}};
        GU_IsectCurve c;
        for (const auto &tr : tries) {
            const UT_Vector4 &from = points[std::size_t(tr.first)];
            const UT_Vector4 &to = points[std::size_t(1 - tr.first)];
            int r = tracer.traceCurve(c, region, from, to, tol, eps, step, 1, tr.second);
            if (r == -5)
                return -1;
            if (r == 0) {
                out.adoptCurve(c);
                return 0;
            }
            c.clear();
        }
        return 0;
    }

    const float sExt = sMax - sMin, tExt = tMax - tMin;
    if (sExt < eps && tExt < eps) {
        // Too small to cut: straight pieces from the first point.
        for (std::size_t i = 1; i < points.size(); i++) {
            GU_IsectCurve c;
            c.append(points[0]);
            c.append(points[i]);
            out.adoptCurve(c);
        }
        return 0;
    }
    int inT = direction == 1 ? (tExt >= eps) : !(sExt >= eps);
    const int k = inT ? 3 : 2;     // the cut coordinate of a record
    const int along = inT ? 2 : 3; // the coordinate along a cut line
    const float lo = inT ? tMin : sMin, hi = inT ? tMax : sMax;
    const float extent = hi - lo;
    std::sort(points.begin(), points.end(),
              [k](const UT_Vector4 &a, const UT_Vector4 &b) { return a[k] < b[k]; });

    float cur = lo;
    std::vector<UT_Vector4> strip;
    std::size_t i = 0;
    int result = 0;
    for (;;) {
        const bool last = i >= points.size();
        if (!last && std::fabs(points[i][k] - cur) <= theSameCut) {
            strip.push_back(points[i++]);
            continue;
        }
        // The last cut lay on the high bound: no strip remains. One of no
        // width would hand that line's crossings on twice, and the marcher
        // would join each crossing to its own copy.
        if (last && hi - cur <= theSameCut)
            break;
        float cut = last ? hi : points[i][k];
        std::vector<std::pair<UT_Vector4, bool>> onLine;
        if (cut - cur <= 0.8f * extent) {
            while (i < points.size() && std::fabs(points[i][k] - cut) <= theSameCut)
                onLine.push_back({points[i++], false});
        } else {
            cut = 0.5f * (cut + cur);
        }

        if (++walk.cuts > theMaxCuts)
            return GU_TRACE_REGION_TOO_MANY_CUTS;
        std::vector<UT_Vector4> hits;
        if (inT)
            tracer.boundaryHitsV(cut, sMin, sMax, hits, tol, eps);
        else
            tracer.boundaryHitsU(cut, tMin, tMax, hits, tol, eps);
        // A crossing near a point on the line takes that point's record.
        // A point stands for one crossing only: two curves meeting the line
        // within eps of each other near one point would otherwise both take
        // its record, and the strips would get the same point twice (and,
        // with a second point there left unmatched, three points for two
        // curves).
        std::vector<UT_Vector4> crossings;
        for (const UT_Vector4 &h : hits) {
            UT_Vector4 p = aFirst(h);
            for (auto &m : onLine)
                if (!m.second && std::fabs(m.first[along] - p[along]) <= eps) {
                    p = m.first;
                    m.second = true;
                    break;
                }
            crossings.push_back(p);
        }
        for (const auto &m : onLine)
            if (!m.second)
                crossings.push_back(m.first);

        strip.insert(strip.end(), crossings.begin(), crossings.end());
        float sub[4] = {sMin, sMax, tMin, tMax};
        sub[inT ? 2 : 0] = cur;
        sub[inT ? 3 : 1] = cut;
        result =
            traceStrip(out, tracer, walk, sub, strip, tol, eps, step, inT ? 0 : 1, depth + 1);
        if (result < 0)
            return result;
        strip = std::move(crossings);
        cur = cut;
        if (last && cut >= hi)
            break;
    }
    return result;
}

} // namespace

int
GU_RegionTracer::interrupted()
{
    return myInterrupt ? myInterrupt->opInterrupt() : 0;
}

int
GUtraceRegion(GU_CurveNetwork &out, GU_RegionTracer &tracer, const float region[4],
              std::vector<UT_Vector4> &points, float tol, float eps, float step, int direction)
{
    Walk walk;
    return traceStrip(out, tracer, walk, region, points, tol, eps, step, direction, 0);
}
