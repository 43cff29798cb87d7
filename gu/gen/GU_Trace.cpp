/*
 * Turns the boundaries between dark and light pixels of an 8-bit image into polygons, and refits
 * existing polygons with straight or cubic curves. The tracer's constructor marks boundary cracks
 * as flag bits in the raster itself; trace() then walks each marked crack round, clearing marks as
 * it goes, and passes the points on to be cut, resampled, simplified and built. Coordinates stay
 * in pixels until makePolygon() centres and scales them. Exhausted memory budget, or an interrupt
 * seen while simplifying, sets a member flag that ends the scan, and polygons already built stay.
 * The scale returned by traceImage() lets addTraceTexture() map points back to the image.
 */
#include "gu/gen/GU_Trace.h"

#include <algorithm>
#include <cmath>

#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_CurveFit.h"
#include "math/UT_Raster.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

// One candidate move of the walker: the pixel offset and the new crack.
struct Move {
    // Type 0 is the crack between a pixel and its neighbour at x - 1, type 1 the crack towards y -
    // 1. Direction 0 runs towards lower coordinates and 1 towards higher ones, so {0, 0, 1, 1}
    // stays on the same pixel and follows its y - 1 side towards +x.
    signed char dx, dy, type, direction;
};

// For each state group (direction + 2 x type): the right turn, straight on
// and the left turn, tried in that order.
constexpr Move theMoves[4][3] = {
    {{-1, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 1, 1}},
    {{0, 1, 1, 1}, {0, 1, 0, 1}, {-1, 1, 1, 0}},
    {{0, 0, 0, 1}, {-1, 0, 1, 0}, {0, -1, 0, 0}},
    {{1, -1, 0, 0}, {1, 0, 1, 1}, {1, 0, 0, 1}},
};

// Bytes one traced point costs the output (point, vertex and its share of
// the polygon), counted against the memory budget.
constexpr double thePointBytes = 160.0;

// A pixel equal to the threshold is not below it: with threshold 128, 127 is dark and 128 is
// light. Marking, the starting direction and the crossing test share this rule and must keep
// agreeing.
bool below(int v, int threshold) { return v < threshold; }

// The direction of a segment as a pseudo-angle in units of 45 degrees
// (0 to 8), exact at 0, 30 and 45 degrees; -1 for a segment of no length,
// which has no direction.
float pseudoAngle(float dx, float dy)
{
    const float ax = std::fabs(dx), ay = std::fabs(dy);
    const float hi = std::max(ax, ay);
    if (!(hi > 0.0f))
        return -1.0f;
    const float r = std::min(ax, ay) / hi;
    // Two straight pieces meet at tan 30 degrees: 0.5773502 * 1.1547 gives 2/3, which is 30/45,
    // and the second piece climbs from there to 1 at a ratio of 1.
    const float f = r <= 0.5773502f
                        ? r * 1.1547006767585195f
                        : (r - 0.5773502f) * 0.7886750054852347f +
                              0.6666666666666666f;
    // Unfolds the first octant to the full circle. For (-1, -1), f is 1, then 2 - 1 = 1, 4 - 1 = 3
    // and 8 - 3 = 5, which is 225 degrees.
    float angle = ax > ay ? f : 2.0f - f;
    if (dx < 0.0f)
        angle = 4.0f - angle;
    if (dy < 0.0f)
        angle = 8.0f - angle;
    // A direction just under +x gives nearly 8 and one just over it nearly 0, so a difference of
    // two results has to be folded at 4.
    return angle;
}

} // namespace

// Moves to the first marked crack in table order and returns 1, or returns 0 with the state
// unchanged. The walker keeps light pixels on its left, so trying the right turn first joins two
// light pixels that touch only at a corner into one outline.
int GU_TraceStep::advance(const GU_Tracer &tracer)
{
    for (const Move &m : theMoves[direction + 2 * type]) {
        const int nx = x + m.dx, ny = y + m.dy;
        if (tracer.marked(nx, ny, m.type)) {
            set(nx, ny, m.type, m.direction);
            return 1;
        }
    }
    return 0;
}

// Finds where the threshold falls between the centres of the two pixels beside the crack, by
// linear interpolation, in pixel units with centres at +0.5.
void GU_TraceStep::crossing(const GU_Tracer &tracer, float *px,
                            float *py) const
{
    float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
    const int nx = type ? x : x - 1, ny = type ? y - 1 : y;
    if (nx >= 0 && ny >= 0) {
        const int t = tracer.threshold();
        const int v = tracer.pixel(x, y)[0];
        const int n = tracer.pixel(nx, ny)[0];
        // Values on opposite sides of the threshold cannot be equal, so the division below never
        // has a zero divisor.
        if (below(v, t) != below(n, t)) {
            // The offset runs from 0 at this pixel's centre to -1 at the neighbour's. With v =
            // 200, n = 0 and t = 150 it is 50 / -200 = -0.25, a quarter of the way to the
            // neighbour.
            const float d = (float(v) - float(t)) / float(n - v);
            if (type)
                fy += d;
            else
                fx += d;
        }
    }
    *px = fx;
    *py = fy;
}

// Prepares the raster in place: the border's first channel is overwritten and two bits of each
// pixel's fourth byte become crack flags, so the caller's image is changed by tracing.
GU_Tracer::GU_Tracer(GU_TraceParms *parms, GU_Detail *gdp)
    : myParms(parms), myGdp(gdp)
{
    UT_Raster *r = parms->raster;
    // Only 8-bit pixels carry the flags; anything else traces nothing.
    if (!r || r->getDepth() != 0 || !r->getRaster() || r->getXres() <= 0 ||
        r->getYres() <= 0)
        return;
    myWidth = r->getXres();
    myHeight = r->getYres();
    myPixels = reinterpret_cast<unsigned char *>(r->getRaster());
    // The longer image side becomes one unit: a 640 x 480 image spans 1 by 0.75.
    myScale = 1.0f / float(std::max(myWidth, myHeight));
    myHalfWidth = float(myWidth) * 0.5f;
    myHalfHeight = float(myHeight) * 0.5f;
    // Any border wider than the image leaves the same empty box; the
    // clamp keeps the box's arithmetic within range.
    const int b = std::max(-65536, std::min(65536, parms->borderWidth));
    // A negative width puts the box outside the image, so nothing is cut. A width over half of
    // either side leaves a box that holds no point.
    myBox[0] = b;
    myBox[1] = b;
    myBox[2] = myWidth - b;
    myBox[3] = myHeight - b;

    // The border takes the value of pixel (0, 0), so that no boundary runs
    // along the image edge and every outline closes inside the image.
    const unsigned char edge = pixel(0, 0)[0];
    const unsigned char flags = GU_TRACE_LEFT_EDGE | GU_TRACE_BELOW_EDGE;
    auto border = [&](int x, int y) {
        unsigned char *p = pixel(x, y);
        p[0] = edge;
        p[3] &= static_cast<unsigned char>(~flags);
    };
    for (int x = 0; x < myWidth; x++) {
        border(x, 0);
        border(x, myHeight - 1);
    }
    for (int y = 0; y < myHeight; y++) {
        border(0, y);
        border(myWidth - 1, y);
    }
    const int t = parms->threshold;
    // Row 0 and column 0 have no neighbour on one side and were made uniform above, so they carry
    // no marks.
    for (int y = 1; y < myHeight; y++)
        for (int x = 1; x < myWidth; x++) {
            unsigned char *p = pixel(x, y);
            // The fourth byte may hold image data with these bits already set, so they are cleared
            // before being used as marks.
            p[3] &= static_cast<unsigned char>(~flags);
            const bool v = below(p[0], t);
            if (v != below(pixel(x - 1, y)[0], t))
                p[3] |= GU_TRACE_LEFT_EDGE;
            if (v != below(pixel(x, y - 1)[0], t))
                p[3] |= GU_TRACE_BELOW_EDGE;
        }
}

// Looks only for left cracks, which is enough because a closed outline must have vertical sides.
// Returns the scale even when nothing was traced.
float GU_Tracer::trace()
{
    GU_Poll boss(myParms->interrupt);
    if (!myPixels)
        return myScale;
    if (boss.opStart("Extracting closed shapes from image ", myHeight) &&
        myHeight >= 2) {
        // Every walk step clears a crack, so no walk is longer than the
        // cracks there are.
        const size_t most = 2 * size_t(myWidth) * size_t(myHeight) + 2;
        for (int y = 1; y < myHeight && myWithinBudget && !myInterrupted; y++) {
            if (boss.opInterrupt())
                break;
            for (int x = 1; x < myWidth && myWithinBudget && !myInterrupted; x++) {
                unsigned char *p = pixel(x, y);
                if (!(p[3] & GU_TRACE_LEFT_EDGE))
                    continue;
                GU_TraceStep start;
                // Going towards lower y keeps this pixel on the left, going towards higher y keeps
                // its neighbour there; the choice puts the light one on the left.
                start.set(x, y, 0, below(p[0], threshold()) ? 1 : 0);
                // The starting crack stays marked during the walk, since the walker can only
                // return to it and close the outline while its mark is set.
                GU_TraceStep walker = start;
                clearRaw();
                float cx, cy;
                walker.crossing(*this, &cx, &cy);
                myRawX.push_back(cx);
                myRawY.push_back(cy);
                // A lone light pixel gives five raw points: the start, the three other sides, and
                // the start again. The first point of a closed walk is thus repeated last.
                for (size_t n = 0; n < most && walker.advance(*this); n++) {
                    pixel(walker.x, walker.y)[3] &= static_cast<unsigned char>(
                        ~(walker.type ? GU_TRACE_BELOW_EDGE : GU_TRACE_LEFT_EDGE));
                    walker.crossing(*this, &cx, &cy);
                    myRawX.push_back(cx);
                    myRawY.push_back(cy);
                    if (walker == start)
                        break;
                }
                processOutline();
                // Clears the start also when the walk ended before coming back to it, so that the
                // scan moves on.
                p[3] &= static_cast<unsigned char>(~GU_TRACE_LEFT_EDGE);
            }
        }
    }
    boss.opEnd();
    if (!myWithinBudget)
        myParms->overBudget = 1;
    return myScale;
}

// A point exactly on the box's upper y side counts as outside; on the other three sides it counts
// as inside.
bool GU_Tracer::inside(float x, float y) const
{
    return x >= float(myBox[0]) && y >= float(myBox[1]) &&
           x <= float(myBox[2]) && y < float(myBox[3]);
}

// Sends the raw outline on whole and closed, or, when the border is to be deleted, as open pieces
// that lie inside the box.
void GU_Tracer::processOutline()
{
    const int n = int(myRawX.size());
    if (!myParms->deleteBorder || n < 1) {
        emitRun(myRawX.data(), myRawY.data(), n, 1);
        return;
    }
    int firstOut = -1;
    for (int i = 0; i < n && firstOut < 0; i++)
        if (!inside(myRawX[size_t(i)], myRawY[size_t(i)]))
            firstOut = i;
    if (firstOut < 0) {
        emitRun(myRawX.data(), myRawY.data(), n, 1);
        return;
    }
    // Each stretch of inside points, taken cyclically from the first
    // outside point on, becomes an open run of its own.
    std::vector<float> sx, sy;
    int covered = 0;
    int i = firstOut;
    // Starting at an outside point keeps a stretch that spans the array's end in one piece: with
    // points 2 and 3 of six outside, the run is 4, 5, 0, 1. Counting the visited points ends the
    // loop after one full turn.
    while (covered < n) {
        while (covered < n && !inside(myRawX[size_t(i)], myRawY[size_t(i)])) {
            i = (i + 1) % n;
            covered++;
        }
        if (covered >= n)
            break;
        sx.clear();
        sy.clear();
        while (covered < n && inside(myRawX[size_t(i)], myRawY[size_t(i)])) {
            sx.push_back(myRawX[size_t(i)]);
            sy.push_back(myRawY[size_t(i)]);
            i = (i + 1) % n;
            covered++;
        }
        emitRun(sx.data(), sy.data(), int(sx.size()), 0);
    }
}

// Each stage reads the buffer of the one before and fills its own, so the input is never
// overwritten while being read. A stage that leaves its buffer empty makes makePolygon() drop the
// run.
void GU_Tracer::emitRun(const float *x, const float *y, int count,
                        int closed)
{
    if (!myWithinBudget || count < 1)
        return;
    if (myParms->resample > 0) {
        resample(x, y, count, closed);
        x = myResampledX.data();
        y = myResampledY.data();
        count = int(myResampledX.size());
    }
    if (myParms->smooth) {
        simplify(x, y, count);
        // The simplified buffer is incomplete after an interrupt, so no polygon is made from it.
        if (myInterrupted)
            return;
        x = mySimpleX.data();
        y = mySimpleY.data();
        count = int(mySimpleX.size());
    }
    makePolygon(x, y, count, closed);
}

// Places points at equal arc lengths along the run, in pixel units, while lengths are measured in
// scaled units. An empty result means that the run was refused.
void GU_Tracer::resample(const float *x, const float *y, int count,
                         int closed)
{
    myResampledX.clear();
    myResampledY.clear();
    const int segments = closed ? count : count - 1;
    std::vector<double> lengths(size_t(std::max(segments, 0)));
    double total = 0.0;
    for (int i = 0; i < segments; i++) {
        const int j = (i + 1) % count;
        const double dx = double(x[j] - x[i]) * myScale;
        const double dy = double(y[j] - y[i]) * myScale;
        lengths[size_t(i)] = std::sqrt(dx * dx + dy * dy);
        total += lengths[size_t(i)];
    }
    const double step = myParms->step;
    // The step multiplies the mean segment length: 100 points over a length of 1 with step 2 are
    // spaced 0.02 apart, giving about 50 points. A step that would give over a million points is
    // replaced by a millionth of the length.
    double spacing = total / count * step;
    if (double(count) / step > 1000000.0)
        spacing = total / count * count * 1e-6;
    // A non-finite spacing (a step of NaN or infinity) is no spacing.
    if (!std::isfinite(spacing) || std::fabs(spacing) < 1e-5 ||
        spacing < 0.0 || total <= 4.0 * spacing)
        return;
    myResampledX.push_back(x[0]);
    myResampledY.push_back(y[0]);
    double start = 0.0;  // arc length at the start of segment i
    int i = 0;
    for (long k = 1;; k++) {
        // Multiplying instead of adding up keeps rounding errors from growing along the run.
        const double at = double(k) * spacing;
        if (at >= total)
            break;
        // Passes over segments of no length too; the limit on i keeps rounding from running past
        // the last segment.
        while (i < segments - 1 && start + lengths[size_t(i)] <= at) {
            start += lengths[size_t(i)];
            i++;
        }
        const int j = (i + 1) % count;
        const double len = lengths[size_t(i)];
        const double u = len > 0.0 ? (at - start) / len : 0.0;
        myResampledX.push_back(float(x[i] + (x[j] - x[i]) * u));
        myResampledY.push_back(float(y[i] + (y[j] - y[i]) * u));
    }
}

// Compares the segment before point k with the one after point k + 1, so a turn spread over the
// short segment between them is still seen, and marks both its ends. The corner limit is in units
// of 45 degrees, so 2 is a right angle.
void GU_Tracer::findCorners(int count, const float *x, const float *y,
                            std::vector<char> &corners) const
{
    corners.assign(size_t(std::max(count, 0)), 0);
    auto at = [count](int i) { return i >= count ? 0 : i; };
    for (int k = 1; k < count; k++) {
        // For the last k both b0 and b1 wrap to 0 and the segment has no length, so point 0 is
        // never marked.
        const int a0 = k - 1, a1 = k, b0 = at(k + 1), b1 = at(k + 2);
        const float a = pseudoAngle(x[a1] - x[a0], y[a1] - y[a0]);
        const float b = pseudoAngle(x[b1] - x[b0], y[b1] - y[b0]);
        // A closed run repeats its first point last: the segment between
        // the two copies has no direction and marks no corner.
        if (a < 0.0f || b < 0.0f)
            continue;
        // Directions 0.5 and 7.5 differ by 7, which folds to 1, or 45 degrees.
        float d = std::fabs(a - b);
        if (d > 4.0f)
            d = 8.0f - d;
        if (d > myParms->corner) {
            corners[size_t(k)] = 1;
            corners[size_t(at(k + 1))] = 1;
        }
    }
}

// Returns the index lying the given steps ahead if a straight chord may replace the points
// between, otherwise -1. Corners may end a chord but not lie within it. A result of 0 means the
// step went past the last point.
int GU_Tracer::reach(int from, int steps, const char *corners, int count,
                     const float *x, const float *y) const
{
    int j = from;
    for (int m = 1; m <= steps; m++) {
        j++;
        if (m < steps) {
            if (j >= count - 1 || corners[j])
                return -1;
        } else if (j >= count) {
            j = 0;
        }
    }
    // Neighbouring points have nothing between them to test, so a single step is accepted even
    // when it has no length.
    if (steps == 1)
        return j;
    const float cx = x[j] - x[from], cy = y[j] - y[from];
    const float len = std::sqrt(cx * cx + cy * cy);
    if (!(len > 1e-5f))
        return -1;
    const float tolerance = 1.5f * myScale;
    const int last = j == 0 ? count - 1 : j - 1;
    for (int k = from + 1; k <= last; k++) {
        // The cross product over the chord length is the distance from the chord: for a chord from
        // (0, 0) to (4, 0), point (2, 1) gives 4 / 4 = 1.
        const float d =
            std::fabs((x[k] - x[from]) * cy - (y[k] - y[from]) * cx) / len;
        if (d > tolerance)
            return -1;
    }
    return j;
}

// Greedy: from each kept point it takes the longest chord that reach() allows, stopping at
// corners, which are therefore kept. A single step succeeds up to the last point, so each pass
// advances and the loop ends.
void GU_Tracer::simplify(const float *x, const float *y, int count)
{
    mySimpleX.clear();
    mySimpleY.clear();
    if (count < 1)
        return;
    std::vector<char> corners;
    findCorners(count, x, y, corners);
    mySimpleX.push_back(x[0]);
    mySimpleY.push_back(y[0]);
    const GU_Poll boss(myParms->interrupt);
    int i = 0;
    for (;;) {
        int last = -1, next = -1;
        for (int s = 1;; s++) {
            // Each test costs about s point visits, so polling follows the work done. The total
            // carries over between runs, so many short outlines are polled as well.
            mySimplifyWork += s;
            if (mySimplifyWork >= 65536.0) {
                mySimplifyWork = 0.0;
                if (boss.opInterrupt()) {
                    myInterrupted = true;
                    return;
                }
            }
            const int j = reach(i, s, corners.data(), count, x, y);
            if (j == 0)
                break;
            if (j < 0 || corners[size_t(j)]) {
                next = j < 0 ? last : j;
                break;
            }
            last = j;
        }
        if (next <= i)
            break;
        mySimpleX.push_back(x[next]);
        mySimpleY.push_back(y[next]);
        i = next;
    }
}

void GU_Tracer::makePolygon(const float *x, const float *y, int count,
                            int closed)
{
    if (count < (closed ? 3 : 2))
        return;
    // Counts the points already in the detail along with the new ones, before anything is built.
    const double bytes = double(myGdp->numPoints() + unsigned(count)) *
                         thePointBytes;
    if (!UT_MemoryBudget::allows(bytes)) {
        myWithinBudget = false;
        return;
    }
    GEO_PrimPoly *poly = GU_PrimPoly::build(myGdp, count, closed ? 0 : 1, 1);
    if (!poly)
        return;
    for (int i = 0; i < count; i++)
        poly->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4((x[i] - myHalfWidth) * myScale,
                       (y[i] - myHalfHeight) * myScale, 0.0f, 1.0f));
}

float GU_Detail::traceImage(GU_TraceParms *parms)
{
    if (!parms)
        return 0.0f;
    parms->overBudget = 0;
    GU_Tracer tracer(parms, this);
    return tracer.trace();
}

// Fits each polygon in the plane of its two main axes and lifts the result back to its own plane.
// An interrupt ends the loop, but curves finished by then are still merged.
void GU_Detail::fitTracedPolygons(const GU_Detail &src, float tolerance,
                                const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    std::vector<const GEO_Face *> polys;
    const GB_ElementList &prims = src.primitiveList();
    for (GB_Element *e = prims.head(group); e; e = prims.next(e, group)) {
        const auto *p = static_cast<const GEO_Primitive *>(e);
        if (p->getTypeId() == GEOPRIMPOLY)
            polys.push_back(static_cast<const GEO_Face *>(p));
    }
    GU_Poll boss(interrupt);
    if (!boss.opStart("Fitting Data", int(polys.size()))) {
        boss.opEnd();
        return;
    }
    // Results are collected apart, so the polygons being read do not change during the loop, even
    // if the source is this detail.
    GU_Detail work;
    std::vector<float> xy;
    UT_CurveFit fitter;
    for (const GEO_Face *poly : polys) {
        if (boss.opInterrupt())
            break;
        const int n = poly->getVertexCount();
        if (n < 1)
            continue;
        const UT_Vector3 normal = poly->computeNormal();
        const float nn[3] = {normal.x(), normal.y(), normal.z()};
        if (std::fabs(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]) < 1e-5f)
            continue;
        // The dropped axis is the normal's largest component (ties go to
        // the later axis); the other two are the fitting plane's.
        int drop = 0;
        for (int a = 1; a < 3; a++)
            if (std::fabs(nn[a]) >= std::fabs(nn[drop]))
                drop = a;
        // The largest normal component is dropped because the lift divides by it.
        const int ua = drop == 0 ? 1 : 0, va = drop == 2 ? 1 : 2;
        const int closed = poly->isClosed() ? 1 : 0;
        const UT_Vector4 &first = poly->getVertex(0).getPos();
        const float d = -(nn[0] * first.x() + nn[1] * first.y() +
                          nn[2] * first.z());
        // Closed polygons repeat their first vertex in the extra slot; open ones leave it out of
        // the count.
        xy.assign(size_t(n + 1) * 2, 0.0f);
        for (int i = 0; i <= n; i++) {
            if (i == n && !closed)
                break;
            const UT_Vector4 &q = poly->getVertex(unsigned(i % n)).getPos();
            xy[size_t(2 * i)] = q(ua);
            xy[size_t(2 * i + 1)] = q(va);
        }
        const int count = closed ? n + 1 : n;
        const int segs = fitter.fitCurve(xy.data(), count, closed, tolerance, interrupt);
        if (segs < 1 || !fitter.segments)
            continue;
        bool cubic = false;
        std::vector<UT_Vector2> controls;
        // One cubic segment is enough to make the whole result a Bezier curve.
        for (UT_CurveFitSegment *s = fitter.segments; s; s = s->next)
            cubic = cubic || s->kind == 0;
        // Each segment omits its end, which is the next one's start. Two cubic segments give 6
        // controls when closed and 7 when open, with the last taken from the polygon's end.
        for (UT_CurveFitSegment *s = fitter.segments; s; s = s->next) {
            controls.push_back(s->p0);
            if (cubic) {
                controls.push_back(s->p1);
                controls.push_back(s->p2);
            }
        }
        if (!closed)
            controls.push_back(UT_Vector2(xy[size_t(2 * (n - 1))],
                                          xy[size_t(2 * (n - 1) + 1)]));
        GEO_Primitive *made = nullptr;
        if (cubic)
            made = GU_PrimBezierCurve::build(&work, int(controls.size()), 4,
                                             closed, 1);
        else
            made = GU_PrimPoly::build(&work, int(controls.size()),
                                      closed ? 0 : 1, 1);
        if (!made)
            continue;
        for (size_t i = 0; i < controls.size(); i++) {
            float c[3];
            c[ua] = controls[i].x();
            c[va] = controls[i].y();
            // Solves the plane equation for the dropped axis: with normal (0, 0, 1) and a first
            // vertex at z = 3, d is -3 and each control gets z = 3.
            c[drop] = -(c[ua] * nn[ua] + c[va] * nn[va] + d) / nn[drop];
            made->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(c[0], c[1], c[2], 1.0f));
        }
    }
    boss.opEnd();
    merge(work);
}

// Inverts the placement done by makePolygon(), for every point in the detail. For 640 x 480 and
// scale 1/640, sv is 0.75, so y = 0.375 gives v = 1.
void GU_Detail::addTraceTexture(float width, float height, float scale)
{
    const int offset = addTextureAttribute(GEO_POINT_DICT, 0);
    if (offset < 0)
        return;
    const float su = width * scale, sv = height * scale;
    for (unsigned i = 0; i < numPoints(); i++) {
        GEO_Point *p = point(i);
        GB_AttributeData &data = p->getData();
        float *uv = data.data() ? data.floatAt(offset) : nullptr;
        if (!uv)
            continue;
        const UT_Vector4 &q = p->getPos();
        uv[0] = q.x() / su + 0.5f;
        uv[1] = q.y() / sv + 0.5f;
        uv[2] = 0.0f;
    }
}
