/*
 * Intersects rays, Bezier curves and Bezier patches and finds their nearest points by halving
 * control polygons, discarding pieces by their boxes, and solving at the leaves with Newton steps
 * or a bounded minimiser. Curve pieces are made afresh during each search, while a patch keeps its
 * children for later searches and may give up its own points once split. Leaves work in local
 * parameters from 0 to 1 and map them through a start and a length before reporting. One info
 * object is shared by a whole search, and its tightening limits prune the pieces visited later.
 * The span extractor turns B-spline points into Bezier spans and needs a successful init before
 * next, and computeImplicit builds and caches the matrices of a patch's implicit form.
 */
#include "gu/ray/GU_BezierHull.h"

#include "geo/GB_Basis.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayLeaves.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_DenseSolve.h"
#include "math/UT_MatrixF.h"
#include "math/UT_PatchProducts.h"
#include "math/UT_RootFinder.h"
#include "math/UT_VectorF.h"
#include "math/UT_IntVector.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

UT_Vector3
bhXYZ(const UT_Vector4 &p)
{
    return UT_Vector3(p.x(), p.y(), p.z());
}

// With rational unset the weight is ignored altogether. A rational point of weight 0 is divided by
// 1 instead, so its x, y and z come through unchanged and no infinity reaches the boxes.
UT_Vector3
bhDehom(const UT_Vector4 &p, int rational)
{
    float w = rational && p.w() != 0 ? p.w() : 1.0f;
    return UT_Vector3(p.x() / w, p.y() / w, p.z() / w);
}

float
bhDot(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return float(a.dot(b));
}

// The unit direction of a ray, for the closest-approach solves that work
// across the ray's line, and the factor that turns a distance along it into
// the ray's own parameter: the rays need not be of unit length. A direction
// too short to normalise gives 0 for both, so only the origin's
// neighbourhood counts.
float
bhUnitRay(const UT_Vector3 &dir, UT_Vector3 &unit)
{
    const double s = dir.length2();
    unit = dir;
    // An exactly unit direction skips the normalisation, so it is used bit for bit as given.
    if (s == 1.0)
        return 1;
    // The negated test also sends a NaN length to the zero direction.
    if (!(s > UT_VECTOR_NORMALIZE_MIN)) {
        unit = UT_Vector3(0, 0, 0);
        return 0;
    }
    // The factor is the reciprocal of the length: for a direction (0, 0, 2) it is 0.5, so a point
    // 6 units along the line has the ray parameter 3.
    return float(1.0 / unit.normalize());
}

float
bhClamp01(float x)
{
    return x > 0 ? (x < 1 ? x : 1) : 0; // NaN goes to 0
}

// Euclidean position and rates from homogeneous ones (quotient rule).
void
bhRational(const UT_Vector4 &A, const UT_Vector4 &A1, const UT_Vector4 &A2, int rational,
           UT_Vector3 &p, UT_Vector3 &d1, UT_Vector3 &d2)
{
    if (!rational) {
        p = bhXYZ(A);
        d1 = bhXYZ(A1);
        d2 = bhXYZ(A2);
        return;
    }
    // A zero weight is replaced by 1 so that the three divisions below stay finite. The order
    // matters: d1 needs p, and d2 needs both. They follow from A = w·p, whose derivative is w'·p +
    // w·p'.
    float w = A.w() != 0 ? A.w() : 1.0f;
    p = bhXYZ(A) * (1.0f / w);
    d1 = (bhXYZ(A1) - A1.w() * p) * (1.0f / w);
    d2 = (bhXYZ(A2) - 2.0f * A1.w() * d1 - A2.w() * p) * (1.0f / w);
}

// The hull box as the bounding box whose ray and line tests the hulls use.
UT_BoundingBox
bhBounds(const GU_RayBox &b)
{
    return UT_BoundingBox(b.lo[0], b.lo[1], b.lo[2], b.hi[0], b.hi[1], b.hi[2]);
}

// The first point starts the box and the rest enlarge it. With no points the box stays as its
// default constructor left it.
GU_RayBox
bhPointBox(const UT_Vector4 *pts, size_t n, int rational)
{
    GU_RayBox b;
    for (size_t i = 0; i < n; i++) {
        UT_Vector3 p = bhDehom(pts[i], rational);
        if (i == 0)
            b.initPoint(p);
        else
            b.enlarge(p);
    }
    return b;
}

// Scratch points of one evaluation: on the stack for the usual orders.
class bhBuf {
public:
    // Up to 16 points live inside the object, and a larger count goes to the heap. The pointer
    // then refers to the object's own storage, so a buffer has to be used where it was declared: a
    // copy would still point into the one it came from.
    explicit bhBuf(int n)
    {
        if (n > 16) {
            myBig.resize(static_cast<size_t>(n));
            myData = myBig.data();
        }
    }
    UT_Vector4 *data() { return myData; }
    UT_Vector4 &operator[](size_t i) { return myData[i]; }

private:
    UT_Vector4 mySmall[16];
    std::vector<UT_Vector4> myBig;
    UT_Vector4 *myData = mySmall;
};

// Halves of a homogeneous Bezier polygon at t = 1/2: left gets the first
// point of every level, right the last (in reverse).
void
bhHalve(const UT_Vector4 *pts, int n, UT_Vector4 *left, UT_Vector4 *right,
        std::vector<UT_Vector4> &work)
{
    // The input is copied to work first, so it stays intact while the averages overwrite each
    // other. For the values 0, 4, 4 the levels are 0 4 4, then 2 4, then 3: left becomes 0, 2, 3
    // and right becomes 3, 4, 4, both holding the shared middle point 3.
    work.assign(pts, pts + n);
    for (int level = 0; level < n; level++) {
        left[level] = work[0];
        right[n - 1 - level] = work[size_t(n - 1 - level)];
        for (int i = 0; i < n - 1 - level; i++)
            work[size_t(i)] = (work[size_t(i)] + work[size_t(i + 1)]) * 0.5f;
    }
}

// The points of one homogeneous Bezier polygon over its local [a, b], in
// place: de Casteljau at a keeps [a, 1] (skipped when a is within 1e-5 of
// 0), then at (b - a) / (1 - a) keeps the part before (skipped when that
// is within 1e-5 of 1).
void
bhClipPolygon(UT_Vector4 *p, int count, float a, float b)
{
    const int n = count - 1;
    if (n < 1)
        return;
    // Each pass runs upwards because p[i] needs the old p[i + 1]. For the two values 0 and 10
    // clipped to [0.25, 0.75], this step gives 2.5 and 10.
    if (std::fabs(a) >= 1e-5f)
        for (int pass = 0; pass < n; pass++)
            for (int i = 0; i < n - pass; i++)
                p[i] = (1 - a) * p[i] + a * p[i + 1];
    // The end b is re-expressed within the remaining [a, 1], so a must lie below 1. In the example
    // r is 0.5 / 0.75 = 2/3, and the last value becomes 2/3 · 10 + 1/3 · 2.5 = 7.5. The inner loop
    // runs downwards here, as p[i] needs the old p[i - 1].
    const float r = (b - a) / (1 - a);
    if (std::fabs(r - 1) >= 1e-5f)
        for (int pass = 0; pass < n; pass++)
            for (int i = n; i > pass; i--)
                p[i] = r * p[i] + (1 - r) * p[i - 1];
}

} // namespace

// ---------------------------------------------------------------------------

void
GUevalBezier(float t, const UT_Vector4 *pts, int count, UT_Vector4 &point, UT_Vector4 *d1,
             UT_Vector4 *d2)
{
    // Both derivatives are cleared before anything else, because the loop sets d1 only with two
    // points or more and d2 only with three or more. A single point or a straight segment thus
    // reports zero for what it lacks.
    UT_Vector4 zero(0, 0, 0, 0);
    if (d1)
        *d1 = zero;
    if (d2)
        *d2 = zero;
    // An empty polygon evaluates to the origin with weight 1, so a later division by the weight is
    // harmless.
    if (count <= 0) {
        point = UT_Vector4(0, 0, 0, 1);
        return;
    }
    int n = count - 1;
    if (n == 0) {
        point = pts[0];
        return;
    }
    UT_Vector4 small[16];
    std::vector<UT_Vector4> big;
    UT_Vector4 *w = small;
    if (count > 16) {
        big.assign(pts, pts + count);
        w = big.data();
    } else {
        std::copy(pts, pts + count, small);
    }
    float s = 1 - t;
    // De Casteljau's scheme in place, with the derivatives read off on the way down, just before
    // the averaging that would destroy their points. For 0, 4, 4 at t = 0.5: three points give d2
    // = 2 · 1 · (4 - 8 + 0) = -8, the next two, 2 and 4, give d1 = 2 · 2 = 4, and the point is 3.
    for (int level = n; level > 0; level--) {
        // level + 1 points remain.
        if (level == 2 && d2)
            *d2 = float(n) * float(n - 1) * (w[2] - 2.0f * w[1] + w[0]);
        if (level == 1 && d1)
            *d1 = float(n) * (w[1] - w[0]);
        for (int i = 0; i < level; i++)
            w[i] = s * w[i] + t * w[i + 1];
    }
    point = w[0];
}

// ---------------------------------------------------------------------------
// Curve hull

void
GU_CurveHull::setSize(int count, float start, float length, int rat)
{
    // A negative count is taken as 0. Points already present survive the resize and new ones
    // become (0, 0, 0, 1), so the caller still has to fill them in. The box is not touched and
    // needs computeBounds afterwards.
    count = std::max(count, 0);
    cvs.resize(size_t(count), UT_Vector4(0, 0, 0, 1));
    if (!count)
        cvs.shrink_to_fit();
    uStart = start;
    uLength = length;
    rational = rat;
}

// With positive weights a Bezier curve lies inside the convex hull of its control points, so their
// box bounds the curve without evaluating it. Call this again whenever cvs change, since every
// search here prunes by the box.
void
GU_CurveHull::computeBounds()
{
    box = bhPointBox(cvs.data(), cvs.size(), rational);
    box.expand(0.001f, 0.001f);
}

// Both halves keep the full number of points and take half of the parameter range: a hull over [2,
// 3] gives [2, 2.5] and [2.5, 3]. Neither output may be this hull, since setting up left would
// halve uLength before right's range is worked out.
void
GU_CurveHull::split(GU_CurveHull &left, GU_CurveHull &right, float margin) const
{
    int n = int(cvs.size());
    left.setSize(n, uStart, uLength * 0.5f, rational);
    right.setSize(n, uStart + uLength * 0.5f, uLength * 0.5f, rational);
    std::vector<UT_Vector4> work;
    if (n)
        bhHalve(cvs.data(), n, left.cvs.data(), right.cvs.data(), work);
    left.computeBounds();
    right.computeBounds();
    // The margin goes on after computeBounds, which rebuilds the box and would drop it. Searches
    // that accept near misses pass their tolerance here, otherwise a half could be discarded
    // although it passes within reach.
    left.box.expand(0, margin);
    right.box.expand(0, margin);
}

// Clips the points to the local range [a, b] and changes nothing else: uStart, uLength and the box
// still describe the curve before the clip. A range no wider than 1e-5, a reversed one or one with
// a NaN leaves the points alone.
void
GU_CurveHull::clip(float a, float b)
{
    if (!(a - b < -1e-5f))
        return;
    bhClipPolygon(cvs.data(), int(cvs.size()), a, b);
}

// The rates are with respect to the local t from 0 to 1, not to the parameter uStart + t *
// uLength. Rates in that parameter would need a division by uLength, once for d1 and twice for d2.
void
GU_CurveHull::evaluate(float t, UT_Vector3 &p, UT_Vector3 &d1, UT_Vector3 &d2) const
{
    UT_Vector4 A, A1, A2;
    GUevalBezier(t, cvs.data(), int(cvs.size()), A, &A1, &A2);
    bhRational(A, A1, A2, rational, p, d1, d2);
}

void
GU_CurveHull::evaluateTangent(float t, UT_Vector3 &p, UT_Vector3 &d1) const
{
    UT_Vector3 d2;
    evaluate(t, p, d1, d2);
}

void
GU_CurveHull::evaluatePoint(float t, UT_Vector3 &p) const
{
    UT_Vector4 A;
    GUevalBezier(t, cvs.data(), int(cvs.size()), A, nullptr, nullptr);
    p = bhDehom(A, rational);
}

// Projects P onto the line through O. The result is a length only for a unit D, so the callers
// here pass the direction from bhUnitRay and multiply the result by its factor.
void
GUrayDistance(const UT_Vector3 &P, const UT_Vector3 &O, const UT_Vector3 &D, float *s)
{
    *s = bhDot(P - O, D);
}

// The residual is half the derivative of the squared distance from the curve point to the ray's
// line, so a root is a crossing or a locally closest or farthest approach. The caller therefore
// still has to measure the distance at the root.
void
GUrayCurveResidual(float t, float *f, float *df, void *context)
{
    const GU_RayCurveContext &c = *static_cast<const GU_RayCurveContext *>(context);
    UT_Vector3 P, D1, D2;
    c.hull->evaluate(t, P, D1, D2);
    UT_Vector3 w = P - c.org;
    // Removing the part along the ray leaves the offset across it, which is right only for a unit
    // direction. With the zero direction of a degenerate ray nothing is removed and the solve
    // measures distance to the origin point instead.
    UT_Vector3 wp = w - bhDot(w, c.dir) * c.dir;
    float dd = bhDot(c.dir, D1);
    *f = bhDot(D1, wp);
    *df = bhDot(D2, wp) + bhDot(D1, D1) - dd * dd;
}

// Returns the sum of what insertHit answered at the leaves, with depth counting the halvings still
// allowed. Both halves are searched; the shared far limit in info lets later box tests discard
// more.
int
GU_CurveHull::sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info, int depth)
{
    if (cvs.empty())
        return 0;
    // A ray from outside the box must meet it nearer than the far limit
    // (the box's own face test, which only counts hits below the limit).
    const UT_BoundingBox bounds = bhBounds(box);
    // An origin inside the box skips the ray test, since the ray then meets the box at once.
    if (!bounds.isInside(org)) {
        float t;
        if (!bounds.intersectRay(org, dir, info.myTmax, &t, nullptr))
            return 0;
    }
    if (depth > 0) {
        GU_CurveHull l, r;
        split(l, r, info.myTol);
        return l.sendRay(org, dir, info, depth - 1) + r.sendRay(org, dir, info, depth - 1);
    }
    UT_Vector3 unit;
    const float perLength = bhUnitRay(dir, unit);
    GU_RayCurveContext ctx{this, org, unit};
    float t = 0;
    if (!UTfindRootNewton(GUrayCurveResidual, &ctx, 0, 1, 0.01f, &t, 200))
        return 0;
    UT_Vector3 P;
    evaluatePoint(t, P);
    float s;
    GUrayDistance(P, org, unit, &s);
    s *= perLength;
    // The foot on the ray is moved into the query's window before the distance is taken. A curve
    // point beyond the window therefore counts only if it lies within tolerance of the window's
    // end: with myTmax 5 and a foot at 7, the distance is measured from the ray's point at 5.
    s = std::min(std::max(s, info.myTmin), info.myTmax);
    UT_Vector3 q = org + s * dir;
    float d2 = float((q - P).length2());
    // Written as a negation so that a NaN distance is refused too.
    if (!(d2 <= info.myTol * info.myTol))
        return 0;
    return info.insertHit(s, uStart + t * uLength, 0, d2, nullptr);
}

namespace {

// The two curves of a closest-pair solve, in the order of its variables. The bounds are read only
// by the distance function, to project its gradient, so they must match the lo and hi handed to
// the minimiser.
struct bhCurvePair {
    const GU_CurveHull *a; // x1
    const GU_CurveHull *b; // x2
    float lo1 = 0, hi1 = 1, lo2 = 0, hi2 = 1;
};

// With d = C1 - C2, both residuals vanish where the connecting vector is perpendicular to both
// tangents, and also where the curves meet and d is zero. The matrix holds the exact derivatives;
// the signs of its second column are negative because d shrinks as C2 advances.
int
GUcurvePairResidual(UT_VectorF &x, UT_VectorF &F, UT_MatrixF &J, void *data)
{
    const bhCurvePair &c = *static_cast<const bhCurvePair *>(data);
    UT_Vector3 C1, C1d, C1dd, C2, C2d, C2dd;
    c.a->evaluate(x(1), C1, C1d, C1dd);
    c.b->evaluate(x(2), C2, C2d, C2dd);
    UT_Vector3 d = C1 - C2;
    F(1) = bhDot(C1d, d);
    F(2) = bhDot(C2d, d);
    J(1, 1) = bhDot(C1dd, d) + bhDot(C1d, C1d);
    J(1, 2) = -bhDot(C1d, C2d);
    J(2, 1) = bhDot(C1d, C2d);
    J(2, 2) = bhDot(C2dd, d) - bhDot(C2d, C2d);
    return 1;
}

// Squared distance between a's point at x1 and b's at x2 and its gradient,
// projected at the bounds of the box.
void
GUcurvePairDistance(const UT_VectorF &x, float *value, UT_VectorF *g, void *data)
{
    const bhCurvePair &c = *static_cast<const bhCurvePair *>(data);
    UT_Vector3 PA, TA, PB, TB;
    c.a->evaluateTangent(x(1), PA, TA);
    c.b->evaluateTangent(x(2), PB, TB);
    UT_Vector3 d = PA - PB;
    *value = float(d.length2());
    if (!g)
        return;
    // The gradient follows from d = PA - PB: moving along b changes d the opposite way, hence the
    // minus sign of g2.
    float g1 = 2 * bhDot(d, TA), g2 = -2 * bhDot(d, TB);
    // At a lower bound a positive slope would drive a descent out of the box, and at an upper
    // bound a negative one would. Zeroing these parts makes a minimum on the border look
    // stationary, so the minimiser can stop there.
    if (std::fabs(x(1) - c.lo1) < 1e-5f && g1 > 0)
        g1 = 0;
    if (std::fabs(x(1) - c.hi1) < 1e-5f && g1 < 0)
        g1 = 0;
    if (std::fabs(x(2) - c.lo2) < 1e-5f && g2 > 0)
        g2 = 0;
    if (std::fabs(x(2) - c.hi2) < 1e-5f && g2 < 0)
        g2 = 0;
    (*g)(1) = g1;
    (*g)(2) = g2;
}

// The mutually closest parameters of two chords (a0 + x1·da, b0 + x2·db);
// false when parallel.
bool
bhChords(const UT_Vector3 &a0, const UT_Vector3 &da, const UT_Vector3 &b0, const UT_Vector3 &db,
         float eps, float *x1, float *x2)
{
    // The squared length of the cross product divides both results, so eps bounds that square and
    // not an angle. Chords from (0,0,0) along (2,0,0) and from (1,-1,0) along (0,4,0) give c =
    // (0,0,8) and cc = 64, hence x1 = 32/64 = 0.5 and x2 = 16/64 = 0.25, both at (1,0,0). The
    // results are not clamped, and on false they are left as they were.
    UT_Vector3 c = cross(da, db);
    float cc = float(c.length2());
    if (!(cc > eps))
        return false;
    UT_Vector3 w = b0 - a0;
    *x1 = bhDot(cross(w, db), c) / cc;
    *x2 = bhDot(cross(w, da), c) / cc;
    return true;
}

// The leaf solve between self (this curve, variable x2, whose parameter is
// uStartA + x2 * uLengthA) and other (variable x1, parameter uStartB +
// x1 * uLengthB): 0 or the result of offering the pair as a hit.
int
GUcurvePairSolve(GU_CurveHull &self, float uStartA, float uLengthA, GU_CurveHull &other,
                 float uStartB, float uLengthB, GU_RayInfo &info)
{
    // The A points belong to other and the B points to self, matching x1 and x2. Both polygons
    // must have at least one point, which intersectCurve checks before it gets here.
    UT_Vector3 A0 = bhDehom(other.cvs.front(), other.rational);
    UT_Vector3 A1 = bhDehom(other.cvs.back(), other.rational);
    UT_Vector3 B0 = bhDehom(self.cvs.front(), self.rational);
    UT_Vector3 B1 = bhDehom(self.cvs.back(), self.rational);
    float x1 = 0.5f, x2 = 0.5f;
    if (bhChords(A0, A1 - A0, B0, B1 - B0, 0, &x1, &x2)) {
        // When a polygon is bent and both chord parameters lie far outside, the chords say little
        // about the curves, so the solve starts in the middle: 7 and -9 become 0.5 and 0.5. If
        // just one is far out, clamping is enough: 7 and 0.4 become 1 and 0.4.
        if ((self.cvs.size() > 2 || other.cvs.size() > 2) && std::fabs(x1) > 5 &&
            std::fabs(x2) > 5) {
            x1 = x2 = 0.5f;
        } else {
            x1 = std::min(std::max(x1, 0.0f), 1.0f);
            x2 = std::min(std::max(x2, 0.0f), 1.0f);
        }
    } else {
        x1 = x2 = 0.5f;
    }
    if (self.cvs.size() > 2 || other.cvs.size() > 2) {
        bhCurvePair ctx{&other, &self};
        UT_VectorF x(1, 2), lo(1, 2), hi(1, 2);
        x(1) = x1;
        x(2) = x2;
        lo(1) = lo(2) = 0;
        hi(1) = hi(2) = 1;
        // Only a negative result ends the attempt. Any other outcome goes on to the distance test
        // below, which decides whether the parameters found are a hit.
        if (UTsolveNewtonSystemBounded(GUcurvePairResidual, &ctx, lo, hi, 0.001f, 3.5e-8f, x,
                                       200) < 0)
            return 0;
        x1 = x(1);
        x2 = x(2);
    }
    UT_Vector3 P, Q;
    other.evaluatePoint(x1, P);
    self.evaluatePoint(x2, Q);
    float d2 = float((P - Q).length2());
    if (!(d2 <= info.myTol * info.myTol))
        return 0;
    float t = uStartA + x2 * uLengthA;
    // A parameter outside the window is dropped here, not moved to the window's end. The window
    // applies to self's parameter; other's parameter is just reported as the hit's u.
    if (t < info.myTmin || t > info.myTmax)
        return 0;
    return info.insertHit(t, uStartB + x1 * uLengthB, 0, d2, nullptr);
}

} // namespace

// Hits are recorded along this curve's parameter, so swapping the two curves changes what the
// window in info limits. Each level makes four pairs, so a depth of 3 leads to at most 64 leaf
// solves.
int
GU_CurveHull::intersectCurve(GU_CurveHull &other, GU_RayInfo &info, int depth)
{
    if (cvs.empty() || other.cvs.empty() || !box.overlaps(other.box))
        return 0;
    if (depth <= 0)
        return GUcurvePairSolve(*this, uStart, uLength, other, other.uStart, other.uLength, info);
    GU_CurveHull l, r, ol, orr;
    // Each side is widened by half the tolerance, so together the boxes reach across a gap of the
    // full tolerance and near misses get to the leaf test.
    split(l, r, info.myTol * 0.5f);
    other.split(ol, orr, info.myTol * 0.5f);
    // One after the other, so that the hits come in this order whatever
    // order a compiler would give the terms of a sum.
    int hits = l.intersectCurve(ol, info, depth - 1);
    hits += r.intersectCurve(ol, info, depth - 1);
    hits += l.intersectCurve(orr, info, depth - 1);
    hits += r.intersectCurve(orr, info, depth - 1);
    return hits;
}

// The connecting vector d = S(x2, x3) - C(x1) perpendicular to the
// patch's two tangents and to the curve's: zero at a crossing and at a
// locally closest pair, so that a curve passing within the tolerance of
// the patch is found as well.
int
GUcurvePatchResidual(UT_VectorF &x, UT_VectorF &F, UT_MatrixF &J, void *data)
{
    // The variables are x1 on the curve, x2 across the patch's columns and x3 across its rows,
    // each from 0 to 1.
    const GU_CurvePatchContext &c = *static_cast<const GU_CurvePatchContext *>(data);
    UT_Vector3 C, Cd, Cdd, S, Ss, St, Sst, Sss, Stt;
    c.curve->evaluate(x(1), C, Cd, Cdd);
    c.patch->evaluatePartials(x(2), x(3), S, Ss, St, Sst, Sss, Stt);
    const UT_Vector3 d = S - C;
    const float ss = bhDot(Ss, Ss), st = bhDot(Ss, St), tt = bhDot(St, St);
    const float cs = bhDot(Cd, Ss), ct = bhDot(Cd, St);
    F(1) = bhDot(Ss, d);
    F(2) = bhDot(St, d);
    F(3) = bhDot(Cd, d);
    // The first column is the derivative along the curve. Since d = S - C falls as C advances, the
    // patch rows get -cs and -ct there, while the curve's row carries them with a plus sign in the
    // other two columns.
    J(1, 1) = -cs;
    J(1, 2) = bhDot(Sss, d) + ss;
    J(1, 3) = bhDot(Sst, d) + st;
    J(2, 1) = -ct;
    J(2, 2) = bhDot(Sst, d) + st;
    J(2, 3) = bhDot(Stt, d) + tt;
    J(3, 1) = bhDot(Cdd, d) - bhDot(Cd, Cd);
    J(3, 2) = cs;
    J(3, 3) = ct;
    return 1;
}

namespace {

int
bhCurveSurfLeaf(GU_CurveHull &curve, GU_PatchHull &patch, GU_RayInfo &info,
                const GEO_Primitive *surface)
{
    // A patch that has been split may have released its points while rows and cols keep their
    // values, so the point matrix itself is tested.
    if (patch.points.empty())
        return 0;
    GU_CurvePatchContext ctx{&curve, &patch};
    UT_VectorF x(1, 3), lo(1, 3), hi(1, 3);
    for (int i = 1; i <= 3; i++) {
        lo(i) = 0;
        hi(i) = 1;
    }
    // The start: where the span's chord meets the patch's corner quad.
    const UT_Vector3 c0 = bhDehom(curve.cvs.front(), curve.rational);
    const UT_Vector3 c1 = bhDehom(curve.cvs.back(), curve.rational);
    float t0, s0, r0;
    // The chord serves as the ray's direction unnormalised, so the t returned is already a
    // fraction of the chord and can start x1 directly.
    patch.rayStart(c0, c1 - c0, &t0, &s0, &r0);
    x(1) = t0;
    x(2) = s0;
    x(3) = r0;
    if (UTsolveNewtonSystemBounded(GUcurvePatchResidual, &ctx, lo, hi, 0.001f, 3.5e-8f, x, 200) <
        0)
        return 0;
    // A crossing past the query's window is measured from the window's
    // end on the curve.
    float t = curve.uStart + bhClamp01(x(1)) * curve.uLength;
    t = std::min(std::max(t, info.myTmin), info.myTmax);
    // The local parameter is worked out again from the limited t, so the distance is measured at
    // the point that is reported. For a span from 1 with length 2, a root at 0.75 is t = 2.5; a
    // window ending at 2 moves it to 2, which is 0.5 locally. The overlap test in bhCurveSurf
    // keeps this within the span.
    const float x1 = curve.uLength != 0 ? (t - curve.uStart) / curve.uLength : 0.0f;
    const float s = bhClamp01(x(2)), r = bhClamp01(x(3));
    UT_Vector3 C, S;
    curve.evaluatePoint(x1, C);
    patch.evaluate(s, r, S);
    float d2 = float((C - S).length2());
    if (!(d2 <= info.myTol * info.myTol))
        return 0;
    return info.insertHit(t, patch.uStart + s * patch.uLength, patch.vStart + r * patch.vLength,
                          d2, surface);
}

// Subdivision of both sides by their boxes down to depth, then a
// three-variable Newton solve per leaf pair.
int
bhCurveSurf(GU_CurveHull &curve, GU_PatchHull &patch, GU_RayInfo &info, int depth, int level,
            const GEO_Primitive *surface)
{
    if (!curve.box.overlaps(patch.box))
        return 0;
    // A span wholly outside the query's window has nothing to offer.
    if (std::max(curve.uStart, info.myTmin) > std::min(curve.uStart + curve.uLength, info.myTmax))
        return 0;
    // At depth 0 a node is solved here if it still has points. A node that released them can
    // answer only through its children, so the search goes further down the patch alone.
    if (depth <= 0 && (!patch.hasChildren() || !patch.points.empty()))
        return bhCurveSurfLeaf(curve, patch, info, surface);
    // Children made here keep their parent's points, so that later
    // searches can still solve against the parent.
    if (!patch.hasChildren() && (level <= 0 || !patch.makeChildren(false)))
        return bhCurveSurfLeaf(curve, patch, info, surface);
    int n = 0;
    if (depth > 0) {
        GU_CurveHull l, r;
        curve.split(l, r, info.myTol);
        // By the layout that split gives the children, this order goes round the patch: low u high
        // v, low u low v, high u low v, high u high v. It also fixes the order in which hits are
        // offered.
        const int theOrder[4] = {0, 1, 3, 2};
        for (GU_CurveHull *half : {&l, &r})
            for (int k : theOrder)
                n += bhCurveSurf(*half, *patch.children[k], info, depth - 1, level - 1, surface);
    } else {
        for (auto &c : patch.children)
            n += bhCurveSurf(curve, *c, info, 0, level - 1, surface);
    }
    return n;
}

} // namespace

int
GU_CurveHull::intersectPatch(GU_PatchHull &patch, GU_RayInfo &info, int depth,
                             const GEO_Primitive *surface)
{
    // The leaf solve reads the first and last point of the curve, so an empty one must be turned
    // away here.
    if (cvs.empty())
        return 0;
    return bhCurveSurf(*this, patch, info, depth, GU_HULL_MAX_LEVEL, surface);
}

namespace {

struct bhCurvePoint {
    const GU_CurveHull *hull;
    UT_Vector3 p;
};

// Half the derivative of the squared distance from c.p to the curve, with its own derivative for
// the Newton step. It vanishes where the tangent is perpendicular to the line to the point.
void
GUcurvePointResidual(float t, float *f, float *df, void *data)
{
    const bhCurvePoint &c = *static_cast<const bhCurvePoint *>(data);
    UT_Vector3 C, D1, D2;
    c.hull->evaluate(t, C, D1, D2);
    UT_Vector3 w = C - c.p;
    *f = bhDot(D1, w);
    *df = bhDot(D2, w) + bhDot(D1, D1);
}

} // namespace

int
GU_CurveHull::nearestPoint(const UT_Vector3 &p, GU_RayMinInfo &m, int depth)
{
    // The box distance is a lower bound for the whole piece, so a box no nearer than the best
    // answer so far cannot improve it. The negated test also discards a NaN.
    if (cvs.empty() || !(box.distance2(p) < m.best))
        return 0;
    if (depth > 0) {
        GU_CurveHull l, r;
        split(l, r, 0);
        // The two searches are separate statements because a single a || b expression would skip
        // the right half as soon as the left one succeeded. An answer from the left lowers m.best
        // and so prunes the right.
        int a = l.nearestPoint(p, m, depth - 1);
        int b = r.nearestPoint(p, m, depth - 1);
        return a || b;
    }
    bhCurvePoint ctx{this, p};
    float t = 0;
    if (!UTfindRootNewton(GUcurvePointResidual, &ctx, 0, 1, 0.01f, &t, 200))
        return 0;
    UT_Vector3 C;
    evaluatePoint(t, C);
    float d2 = float((C - p).length2());
    if (!m.improve(d2))
        return 0;
    m.setFound(d2, uStart + t * uLength, 0, 0, 0);
    return 1;
}

// boxTested says that the caller has already compared the boxes. It also tells the outermost call
// from the recursive ones, so that the refinement after the search runs once and not at every
// level.
int
GU_CurveHull::nearestPair(GU_CurveHull &other, GU_RayMinInfo &m, int depth, int boxTested)
{
    if (cvs.empty() || other.cvs.empty())
        return 0;
    if (!boxTested && !(box.distance2(other.box) < m.best))
        return 0;
    if (depth > 0) {
        GU_CurveHull A[2], B[2];
        split(A[0], A[1], 0);
        other.split(B[0], B[1], 0);
        struct Pair {
            GU_CurveHull *a, *b;
            float d;
        } pairs[4] = {{&A[0], &B[0], 0}, {&A[1], &B[0], 0}, {&A[0], &B[1], 0}, {&A[1], &B[1], 0}};
        for (Pair &q : pairs)
            q.d = q.a->box.distance2(q.b->box);
        // An insertion sort by box distance: trying the nearest pair first lowers m.best early.
        // The strict comparison keeps equal pairs in table order, which makes the answer
        // repeatable.
        for (int i = 1; i < 4; i++)
            for (int j = i; j > 0 && pairs[j].d < pairs[j - 1].d; j--)
                std::swap(pairs[j], pairs[j - 1]);
        int result = 0;
        for (Pair &q : pairs) {
            // The pairs are sorted, so once one is no nearer than the best, none of the later ones
            // can be.
            if (!(q.d < m.best))
                break;
            result |= q.a->nearestPair(*q.b, m, depth - 1, 1);
        }
        // When the leaves did not minimise, their answer rests on chords, so the outermost call
        // polishes the winner once. The lengths are tested first because the next line divides by
        // them.
        if (result && !m.refine && !boxTested && uLength != 0 && other.uLength != 0) {
            float x1 = (m.u1 - uStart) / uLength, x2 = (m.u2 - other.uStart) / other.uLength;
            bhCurvePair ctx{this, &other};
            // The polish looks within a sixteenth of each curve around the answer, cut off at the
            // ends. For a curve from 2 with length 1 and an answer at 2.3, the local value is 0.3
            // and the window runs from 0.2375 to 0.3625.
            ctx.lo1 = std::max(x1 - 0.0625f, 0.0f);
            ctx.hi1 = std::min(x1 + 0.0625f, 1.0f);
            ctx.lo2 = std::max(x2 - 0.0625f, 0.0f);
            ctx.hi2 = std::min(x2 + 0.0625f, 1.0f);
            if (ctx.lo1 <= ctx.hi1 && ctx.lo2 <= ctx.hi2) {
                UT_VectorF x(1, 2), lo(1, 2), hi(1, 2);
                x(1) = std::min(std::max(x1, ctx.lo1), ctx.hi1);
                x(2) = std::min(std::max(x2, ctx.lo2), ctx.hi2);
                lo(1) = ctx.lo1;
                lo(2) = ctx.lo2;
                hi(1) = ctx.hi1;
                hi(2) = ctx.hi2;
                UT_BoxMinimiser(GUcurvePairDistance, &ctx).minimise(x, lo, hi, 1e-5f, 200);
                // The refined pair replaces the chords' one with its own
                // distance, so that the parameters evaluate to the distance
                // reported.
                UT_Vector3 P, Q;
                evaluatePoint(x(1), P);
                other.evaluatePoint(x(2), Q);
                const float d2 = float((P - Q).length2());
                // The minimiser's own result is not consulted: the distance is measured again and
                // replaces the old one only if it is no larger, so the polish cannot worsen the
                // answer.
                if (d2 <= m.d2) {
                    m.d2 = m.best = d2;
                    m.u1 = uStart + x(1) * uLength;
                    m.u2 = other.uStart + x(2) * other.uLength;
                }
            }
        }
        return result;
    }
    UT_Vector3 A0 = bhDehom(cvs.front(), rational), A1 = bhDehom(cvs.back(), rational);
    UT_Vector3 B0 = bhDehom(other.cvs.front(), other.rational);
    UT_Vector3 B1 = bhDehom(other.cvs.back(), other.rational);
    float x1 = 0.5f, x2 = 0.5f;
    // Parallel chords leave both parameters at 0.5. Otherwise they are held just inside the ends,
    // and serve as the answer when m.refine is off or as the start of the minimisation when it is
    // on.
    if (bhChords(A0, A1 - A0, B0, B1 - B0, 3e-8f, &x1, &x2)) {
        x1 = std::min(std::max(x1, 0.00001f), 0.99999f);
        x2 = std::min(std::max(x2, 0.00001f), 0.99999f);
    }
    if (m.refine) {
        bhCurvePair ctx{this, &other};
        UT_VectorF x(1, 2), lo(1, 2), hi(1, 2);
        x(1) = x1;
        x(2) = x2;
        lo(1) = lo(2) = 0;
        hi(1) = hi(2) = 1;
        if (!UT_BoxMinimiser(GUcurvePairDistance, &ctx).minimise(x, lo, hi, 1e-5f, 200))
            return 0;
        x1 = x(1);
        x2 = x(2);
    }
    UT_Vector3 P, Q;
    evaluatePoint(x1, P);
    other.evaluatePoint(x2, Q);
    // The distance is taken between points on the curves and not on the chords, so the reported
    // parameters really evaluate to it.
    float d2 = float((P - Q).length2());
    if (!m.improve(d2))
        return 0;
    m.setFound(d2, uStart + x1 * uLength, 0, other.uStart + x2 * other.uLength, 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Patch hull

GU_PatchHull::GU_PatchHull() {}

GU_PatchHull::~GU_PatchHull() {}

// Sizes the point matrix as rows along v by columns along u. New points have to be filled in by
// the caller, followed by computeBounds.
void
GU_PatchHull::setPatch(int c, int r, float us, float ul, float vs, float vl, int rat)
{
    cols = std::max(c, 0);
    rows = std::max(r, 0);
    points.reshape(rows, cols);
    // If either dimension is 0 both are set to 0, so the tests on rows and cols elsewhere agree
    // with the empty matrix.
    if (points.empty())
        rows = cols = 0;
    uStart = us;
    uLength = ul;
    vStart = vs;
    vLength = vl;
    rational = rat;
    // The cached implicit form belongs to the former points, so computeImplicit must build it
    // again.
    implicitReady = 0;
}

// Starts from a fresh box, so extents of earlier points do not linger, and drops the cached
// implicit form as well. Unlike the curve's box this one gets no margin, so boxHit adds the
// tolerance for each query.
void
GU_PatchHull::computeBounds()
{
    implicitReady = 0;
    box = GU_RayBox();
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            UT_Vector3 p = bhDehom(points(r, c), 1);
            if (!r && !c)
                box.initPoint(p);
            else
                box.enlarge(p);
        }
}

// Mind the parameter order: the third output is the high-u, low-v quarter and the fourth the
// high-u, high-v one, which is why makeChildren passes children[3] before children[2]. For a patch
// over [0, 1] both ways, c0 covers u 0 to 0.5 and v 0.5 to 1.
void
GU_PatchHull::split(GU_PatchHull &c0, GU_PatchHull &c1, GU_PatchHull &c3, GU_PatchHull &c2) const
{
    if (!rows || !cols)
        return;
    float hu = uLength * 0.5f, hv = vLength * 0.5f;
    c0.setPatch(cols, rows, uStart, hu, vStart + hv, hv, rational);
    c1.setPatch(cols, rows, uStart, hu, vStart, hv, rational);
    c2.setPatch(cols, rows, uStart + hu, hu, vStart + hv, hv, rational);
    c3.setPatch(cols, rows, uStart + hu, hu, vStart, hv, rational);
    // Rows at u = 1/2 into a low-u and a high-u matrix, then each column of
    // those at v = 1/2.
    bhBuf lowU(rows * cols), highU(rows * cols);
    std::vector<UT_Vector4> work;
    bhBuf col(rows), lo(rows), hi(rows);
    bhBuf rowL(cols), rowR(cols);
    for (int r = 0; r < rows; r++) {
        bhHalve(&points(r, 0), cols, rowL.data(), rowR.data(), work);
        for (int c = 0; c < cols; c++) {
            lowU[size_t(r) * size_t(cols) + size_t(c)] = rowL[size_t(c)];
            highU[size_t(r) * size_t(cols) + size_t(c)] = rowR[size_t(c)];
        }
    }
    // Halving a column puts its low-v points in lo and its high-v points in hi. The low-u half
    // feeds c1 and c0, the high-u half c3 and c2, in keeping with the ranges set above.
    for (int half = 0; half < 2; half++) {
        bhBuf &src = half ? highU : lowU;
        GU_PatchHull &lowV = half ? c3 : c1, &highV = half ? c2 : c0;
        for (int c = 0; c < cols; c++) {
            for (int r = 0; r < rows; r++)
                col[size_t(r)] = src[size_t(r) * size_t(cols) + size_t(c)];
            bhHalve(col.data(), rows, lo.data(), hi.data(), work);
            for (int r = 0; r < rows; r++) {
                lowV.points(r, c) = lo[size_t(r)];
                highV.points(r, c) = hi[size_t(r)];
            }
        }
    }
    // The boxes come last, since they are built from the points just written.
    c0.computeBounds();
    c1.computeBounds();
    c2.computeBounds();
    c3.computeBounds();
}

// Returns true if the node has children afterwards. Children already there are kept, and release
// is then not looked at, so a node split earlier without release keeps its points.
bool
GU_PatchHull::makeChildren(bool release)
{
    if (hasChildren())
        return true;
    if (!rows || !cols)
        return false;
    // The allowance is shared by the whole tree and each split takes 4 from it. With 10 left two
    // splits succeed, and the third is refused with 2 left over; a refused node is unchanged and
    // can still be solved as a leaf.
    long long *b = budget();
    if (*b < 4)
        return false;
    *b -= 4;
    for (auto &c : children) {
        c = std::make_unique<GU_PatchHull>();
        // The child draws on the same counter as its parent, so the counter must outlive the
        // children.
        c->myRootBudget = b;
    }
    split(*children[0], *children[1], *children[3], *children[2]);
    // The points may go only after split has read them. The sizes rows and cols stay as they were,
    // so code that may meet such a node has to test points.empty().
    if (release)
        points.resize(0, 0);
    return true;
}

// Collapses each row at s into one point and then evaluates the resulting column at t, so s runs
// along u and t along v. The weight is divided out at the very end, as the steps before it must
// work on homogeneous points.
void
GU_PatchHull::evaluate(float s, float t, UT_Vector3 &p) const
{
    UT_Vector3 S, Ss, St, Sst, Sss, Stt;
    if (!rows || !cols) {
        p = UT_Vector3(0, 0, 0);
        return;
    }
    bhBuf col(rows);
    for (int r = 0; r < rows; r++)
        GUevalBezier(s, &points(r, 0), cols, col[size_t(r)], nullptr, nullptr);
    UT_Vector4 A;
    GUevalBezier(t, col.data(), rows, A, nullptr, nullptr);
    p = bhDehom(A, rational);
}

void
GU_PatchHull::evaluatePartials(float s, float t, UT_Vector3 &S, UT_Vector3 &Ss, UT_Vector3 &St,
                               UT_Vector3 &Sst, UT_Vector3 &Sss, UT_Vector3 &Stt) const
{
    if (!rows || !cols) {
        S = Ss = St = Sst = Sss = Stt = UT_Vector3(0, 0, 0);
        return;
    }
    bhBuf p0(rows), p1(rows), p2(rows);
    // The pass along s yields value, first and second s-rate per row. Running each of these along
    // t then supplies the other partials, and the mixed one is the t-rate of the first s-rates.
    for (int r = 0; r < rows; r++)
        GUevalBezier(s, &points(r, 0), cols, p0[size_t(r)], &p1[size_t(r)], &p2[size_t(r)]);
    UT_Vector4 A, At, Att, As, Ast, Ass;
    GUevalBezier(t, p0.data(), rows, A, &At, &Att);
    GUevalBezier(t, p1.data(), rows, As, &Ast, nullptr);
    GUevalBezier(t, p2.data(), rows, Ass, nullptr, nullptr);
    if (!rational) {
        S = bhXYZ(A);
        Ss = bhXYZ(As);
        St = bhXYZ(At);
        Sst = bhXYZ(Ast);
        Sss = bhXYZ(Ass);
        Stt = bhXYZ(Att);
        return;
    }
    float w = A.w() != 0 ? A.w() : 1.0f, inv = 1.0f / w;
    // Quotient rule for A = w·S. S comes first, then the first partials that use it, and then the
    // second partials that use both. A mixed derivative, for example, is As,t = w·Sst + ws·St +
    // wt·Ss + wst·S, solved for Sst.
    S = bhXYZ(A) * inv;
    Ss = (bhXYZ(As) - As.w() * S) * inv;
    St = (bhXYZ(At) - At.w() * S) * inv;
    Sst = (bhXYZ(Ast) - Ast.w() * S - As.w() * St - At.w() * Ss) * inv;
    Sss = (bhXYZ(Ass) - 2.0f * As.w() * Ss - Ass.w() * S) * inv;
    Stt = (bhXYZ(Att) - 2.0f * At.w() * St - Att.w() * S) * inv;
}

// Like the evaluations above but without dividing by the weight, so P and its two rates stay
// homogeneous. An empty patch gives the origin with weight 1 and zero rates.
void
GU_PatchHull::evaluateHomogeneous(float s, float t, UT_Vector4 &P, UT_Vector4 &Ps,
                                  UT_Vector4 &Pt) const
{
    if (!rows || !cols) {
        P = UT_Vector4(0, 0, 0, 1);
        Ps = Pt = UT_Vector4(0, 0, 0, 0);
        return;
    }
    bhBuf p0(rows), p1(rows);
    for (int r = 0; r < rows; r++)
        GUevalBezier(s, &points(r, 0), cols, p0[size_t(r)], &p1[size_t(r)], nullptr);
    GUevalBezier(t, p0.data(), rows, P, &Pt, nullptr);
    GUevalBezier(t, p1.data(), rows, Ps, nullptr, nullptr);
}

// Fixing s leaves a curve that runs along v, so it has one point per row and takes the patch's v
// range. Its box is ready for a search on return.
void
GU_PatchHull::isoCurveU(GU_CurveHull &curve, float s) const
{
    curve.setSize(rows, vStart, vLength, rational);
    for (int r = 0; r < rows; r++)
        GUevalBezier(s, &points(r, 0), cols, curve.cvs[size_t(r)], nullptr, nullptr);
    curve.computeBounds();
}

// Fixing t leaves a curve along u. The columns are copied out first because the evaluator needs
// its points side by side in memory.
void
GU_PatchHull::isoCurveV(GU_CurveHull &curve, float t) const
{
    curve.setSize(cols, uStart, uLength, rational);
    bhBuf col(rows);
    for (int c = 0; c < cols; c++) {
        for (int r = 0; r < rows; r++)
            col[size_t(r)] = points(r, c);
        GUevalBezier(t, col.data(), rows, curve.cvs[size_t(c)], nullptr, nullptr);
    }
    curve.computeBounds();
}

// Only the points change. The u and v ranges and the box stay as they were, as does a cached
// implicit form, until the caller updates them; computeBounds takes care of the last two.
void
GU_PatchHull::clipU(float a, float b)
{
    if (!(a < b - 1e-5f))
        return;
    // A row runs along u.
    for (int r = 0; r < rows; r++)
        bhClipPolygon(&points(r, 0), cols, a, b);
}

void
GU_PatchHull::clipV(float a, float b)
{
    if (!(a < b - 1e-5f))
        return;
    // A column's points are not adjacent in the matrix, so each column is gathered, clipped and
    // written back.
    bhBuf col(rows);
    for (int c = 0; c < cols; c++) {
        for (int r = 0; r < rows; r++)
            col[size_t(r)] = points(r, c);
        bhClipPolygon(col.data(), rows, a, b);
        for (int r = 0; r < rows; r++)
            points(r, c) = col[size_t(r)];
    }
}

// Orders the four children by rising key with an insertion sort, equal keys staying in the order
// 2, 0, 1, 3. The caller must have made the children and set their keys. Keys are stored in the
// nodes, so two searches cannot use one tree at the same time.
void
GU_PatchHull::sortChildren(GU_PatchHull *order[4]) const
{
    int n = 0;
    auto place = [&](GU_PatchHull *c) {
        int i = n++;
        while (i > 0 && order[i - 1]->key > c->key) {
            order[i] = order[i - 1];
            i--;
        }
        order[i] = c;
    };
    place(children[2].get());
    place(children[0].get());
    place(children[1].get());
    place(children[3].get());
}

// Tests a copy of the box widened by tol, so the stored box stays tight for other queries. An
// origin inside counts as entering at distance 0, which sorts that child first.
int
GU_PatchHull::boxHit(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
                     float *t) const
{
    GU_RayBox b = box;
    b.expand(0, tol);
    if (b.contains(org)) {
        *t = 0;
        return 1;
    }
    return bhBounds(b).intersectRay(org, dir, tmax, t, nullptr) ? 1 : 0;
}

namespace {

void
bhCorners(const GU_PatchHull &h, UT_Vector3 q[4], UT_Vector3 &n)
{
    const int r = h.rows - 1, c = h.cols - 1;
    // The corners go round the quad: low u low v, high u low v, high u high v, low u high v. The
    // sums below and the intersection with the quad rely on this order.
    q[0] = bhDehom(h.points(0, 0), h.rational);
    q[1] = bhDehom(h.points(0, c), h.rational);
    q[2] = bhDehom(h.points(r, c), h.rational);
    q[3] = bhDehom(h.points(r, 0), h.rational);
    n = UT_Vector3(0, 0, 0);
    for (int i = 0; i < 4; i++) {
        const UT_Vector3 &a = q[i], &b = q[(i + 1) & 3];
        // Newell's sums give a usable normal even if the corners are not in one plane or two of
        // them coincide. The unit square in the xy plane sums to (0, 0, 2), which is scaled to (0,
        // 0, 1).
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    float l2 = float(n.length2());
    // A quad with practically no area keeps its tiny or zero normal, as scaling it would divide by
    // almost nothing.
    if (l2 > 1.17549435e-38f && l2 != 1.0f)
        n *= 1.0f / std::sqrt(l2);
}

// The direction d must be of unit length, or zero for a degenerate ray, because the residual
// projects along it without dividing.
struct bhRayPatch {
    const GU_PatchHull *h;
    UT_Vector3 o, d;
};

// The vector r is the part of the offset across the ray, and the residuals are half the gradient
// of its squared length. The matrix is therefore symmetric, and the sd and td terms take out
// motion along the ray, which does not change the distance.
int
bhRayPatchResidual(UT_VectorF &x, UT_VectorF &F, UT_MatrixF &J, void *data)
{
    const bhRayPatch &c = *static_cast<const bhRayPatch *>(data);
    UT_Vector3 S, Ss, St, Sst, Sss, Stt;
    c.h->evaluatePartials(x(1), x(2), S, Ss, St, Sst, Sss, Stt);
    UT_Vector3 w = S - c.o;
    UT_Vector3 r = w - bhDot(w, c.d) * c.d;
    float sd = bhDot(Ss, c.d), td = bhDot(St, c.d);
    F(1) = bhDot(r, Ss);
    F(2) = bhDot(r, St);
    J(1, 1) = bhDot(Ss, Ss) + bhDot(r, Sss) - sd * sd;
    J(1, 2) = J(2, 1) = bhDot(Ss, St) + bhDot(r, Sst) - sd * td;
    J(2, 2) = bhDot(St, St) + bhDot(r, Stt) - td * td;
    return 1;
}

struct bhPointPatch {
    const GU_PatchHull *h;
    UT_Vector3 p;
};

// Half the gradient of the squared distance from p to the patch, with the matching symmetric
// matrix. Unlike the ray version nothing is projected out.
int
bhPointPatchResidual(UT_VectorF &x, UT_VectorF &F, UT_MatrixF &J, void *data)
{
    const bhPointPatch &c = *static_cast<const bhPointPatch *>(data);
    UT_Vector3 S, Ss, St, Sst, Sss, Stt;
    c.h->evaluatePartials(x(1), x(2), S, Ss, St, Sst, Sss, Stt);
    UT_Vector3 w = S - c.p;
    F(1) = bhDot(w, Ss);
    F(2) = bhDot(w, St);
    J(1, 1) = bhDot(Ss, Ss) + bhDot(w, Sss);
    J(1, 2) = J(2, 1) = bhDot(Ss, St) + bhDot(w, Sst);
    J(2, 2) = bhDot(St, St) + bhDot(w, Stt);
    return 1;
}

void
bhPointPatchDistance(const UT_VectorF &x, float *value, UT_VectorF *g, void *data)
{
    const bhPointPatch &c = *static_cast<const bhPointPatch *>(data);
    UT_Vector3 S, Ss, St, Sst, Sss, Stt;
    c.h->evaluatePartials(x(1), x(2), S, Ss, St, Sst, Sss, Stt);
    UT_Vector3 w = S - c.p;
    *value = float(w.length2());
    if (!g)
        return;
    // Slopes that point out of the unit square are cleared at its borders, so a minimum on an edge
    // counts as settled. The borders are fixed at 0 and 1, and the caller must minimise over that
    // range.
    float gr[2] = {2 * bhDot(w, Ss), 2 * bhDot(w, St)};
    for (int i = 0; i < 2; i++) {
        if (x(i + 1) < 1e-5f && gr[i] > 0)
            gr[i] = 0;
        if (x(i + 1) > 1 - 1e-5f && gr[i] < 0)
            gr[i] = 0;
        (*g)(i + 1) = gr[i];
    }
}

} // namespace

// Guesses a start from the quad of the four corners, with 0.5 for a patch without rows or columns.
// The node must still have its points. The clamped t makes sense for a chord whose length is the
// direction's; sendRay ignores it and uses s and r.
void
GU_PatchHull::rayStart(const UT_Vector3 &org, const UT_Vector3 &dir, float *t, float *s,
                       float *r) const
{
    *t = *s = *r = 0.5f;
    if (!rows || !cols)
        return;
    UT_Vector3 q[4], n;
    bhCorners(*this, q, n);
    float tt = 0.5f, ss = 0.5f, rr = 0.5f, miss = 0;
    GUrayIntersectQuad(org, dir, q[0], q[1], q[2], q[3], n, tt, ss, rr, miss);
    *t = bhClamp01(tt);
    *s = bhClamp01(ss);
    *r = bhClamp01(rr);
}

// Returns 1 if a hit was accepted anywhere below this node and 0 otherwise, not a count. The level
// bounds how far new children are made; children that exist are followed whatever the level.
int
GU_PatchHull::sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info, int level,
                      int boxTested)
{
    float entry;
    if (!boxTested && !boxHit(org, dir, info.myTmax, info.myTol, &entry))
        return 0;
    float size = 0;
    for (int a = 0; a < 3; a++)
        size = std::max(size, box.hi[a] - box.lo[a]);
    // A childless node is split while levels remain, unless its box is already smaller than the
    // tolerance, where smaller pieces would hardly change the answer.
    if (hasChildren() || (level != 0 && size >= info.myTol && !points.empty())) {
        // Nodes below the top level give up their points once split, which saves memory, while a
        // node reached at GU_HULL_MAX_LEVEL keeps them. If the split is refused, a node that has
        // points falls through to the solve below.
        if (!makeChildren(level < GU_HULL_MAX_LEVEL)) {
            if (points.empty())
                return 0;
        } else {
            for (auto &c : children) {
                float k;
                // A missed child gets a key beyond the far limit, so it sorts after the ones that
                // were hit and fails the test in the loop.
                c->key = c->boxHit(org, dir, info.myTmax, info.myTol, &k) ? k
                                                                           : info.myTmax + 1.0f;
            }
            GU_PatchHull *order[4];
            sortChildren(order);
            int result = 0;
            bool nearest = info.findType() == GU_FIND_NEAREST;
            // Children of a node reached at level 0 (a warm start on a node
            // that a finer query split since) are solved at level 0 too: a
            // negative level would split on the tolerance alone, and a
            // tolerance of 0 would then split one ray's path until the
            // node budget runs out.
            for (int i = 0; i < 4; i++) {
                // A nearest search takes the children in rising entry distance, the other kinds in
                // falling distance. The far limit is read again for every child, so a hit in one
                // can rule out the next.
                GU_PatchHull *c = order[nearest ? i : 3 - i];
                if (c->key < info.myTmax)
                    result |= c->sendRay(org, dir, info, level > 0 ? level - 1 : 0, 1);
            }
            return result;
        }
    }
    if (points.empty())
        return 0;
    float t0, s0, r0;
    rayStart(org, dir, &t0, &s0, &r0);
    UT_Vector3 unit;
    const float perLength = bhUnitRay(dir, unit);
    bhRayPatch ctx{this, org, unit};
    UT_VectorF x(1, 2), lo(1, 2), hi(1, 2);
    x(1) = s0;
    x(2) = r0;
    lo(1) = lo(2) = 0;
    hi(1) = hi(2) = 1;
    if (UTsolveNewtonSystemBounded(bhRayPatchResidual, &ctx, lo, hi, 0.01f, 3.5e-8f, x, 200) < 0)
        return 0;
    float s = bhClamp01(x(1)), t = bhClamp01(x(2));
    UT_Vector3 P;
    evaluate(s, t, P);
    // The distance along the unit ray, as a parameter of the ray given.
    float tr;
    GUrayDistance(P, org, unit, &tr);
    tr *= perLength;
    UT_Vector3 d = P - (org + tr * dir);
    float d2 = float(d.length2());
    if (!(d2 <= info.myTol * info.myTol))
        return 0;
    // The node is remembered in info only for an accepted hit, so a refused candidate does not
    // replace the patch of an earlier one.
    if (!info.insertHit(tr, uStart + s * uLength, vStart + t * vLength, d2, info.myPrim))
        return 0;
    info.myLastPatch = this;
    return 1;
}

int
GU_PatchHull::sendRaySegment(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    // The entry and exit distances of the ray's whole line through the
    // hull's box: the parameters at which it crosses the box's faces.
    float enter, exit;
    if (!bhBounds(box).intersectLine(org, dir, enter, exit))
        return 0;
    // The stretch inside the box is widened by the tolerance and cut to lie between 0 and the far
    // limit. With entry 3, exit 5, tolerance 0.01 and limit 4 it runs from 2.99 to 4.
    float t0 = std::max(enter - info.myTol, 0.0f);
    float t1 = std::min(exit + info.myTol, info.myTmax);
    if (!(t0 <= t1))
        return 0;
    GU_CurveHull seg;
    // The segment's range is the ray's own range, so the parameters found along it are ray
    // parameters and need no conversion.
    seg.setSize(2, t0, t1 - t0, 0);
    UT_Vector3 a = org + t0 * dir, b = org + t1 * dir;
    seg.cvs[0] = UT_Vector4(a.x(), a.y(), a.z(), 1);
    seg.cvs[1] = UT_Vector4(b.x(), b.y(), b.z(), 1);
    seg.computeBounds();
    float smin = info.myTmin, smax = info.myTmax;
    // The segment never reaches below the caller's own near limit: a hit
    // there lies outside the query's distances.
    info.myTmin = std::max(smin, t0);
    info.myTmax = t1;
    // The crossings come from the patch's implicit form (the subdivision
    // answers when it cannot); the hits are the surface's, at its own
    // parameters: its trims apply.
    int n = seg.intersectPatchImplicit(*this, info, info.myPrim);
    // The limits go back to the caller's, except the bound an accepted hit
    // set: a nearest hit lowered tmax, a farthest hit raised tmin. Putting
    // those back would let the next patch's hit replace it by a farther
    // (nearest) or a nearer (farthest) one.
    const int kept = n > 0 ? info.findType() : -1;
    // A nearest search that found a hit, say at 3.2 with an incoming far limit of 100, keeps the
    // lowered far limit and gets back just its near one. With no hit both limits are restored.
    if (kept != GU_FIND_NEAREST)
        info.myTmax = smax;
    if (kept != GU_FIND_FARTHEST)
        info.myTmin = smin;
    return n;
}

void
GU_PatchHull::pointStart(const UT_Vector3 &p, float *s, float *t) const
{
    *s = *t = 0.5f;
    if (!rows || !cols)
        return;
    UT_Vector3 q[4], n;
    bhCorners(*this, q, n);
    float tt = 0, ss = 0.5f, rr = 0.5f, miss = 0;
    // Shoots from p along the quad's own normal, so the start is roughly the foot of the
    // perpendicular on the patch.
    GUrayIntersectQuad(p, n, q[0], q[1], q[2], q[3], n, tt, ss, rr, miss);
    *s = bhClamp01(ss);
    *t = bhClamp01(rr);
}

int
GU_PatchHull::nearestPoint(const UT_Vector3 &p, GU_RayMinInfo &m, int level, int boxTested)
{
    if (!boxTested && !(box.distance2(p) < m.best))
        return 0;
    if (hasChildren() || (level != 0 && !points.empty())) {
        if (makeChildren(level < GU_HULL_MAX_LEVEL)) {
            for (auto &c : children)
                c->key = c->box.distance2(p);
            GU_PatchHull *order[4];
            sortChildren(order);
            int result = 0;
            for (GU_PatchHull *c : order) {
                // The children come in rising distance, so the first one too far away ends the
                // loop. It also ends once the best answer is below m.stop, where looking further
                // is not worth the work.
                if (!(c->key <= m.best) || m.best < m.stop)
                    break;
                result |= c->nearestPoint(p, m, level > 0 ? level - 1 : 0, 1);
            }
            return result;
        }
    }
    if (points.empty())
        return 0;
    float s0, t0;
    pointStart(p, &s0, &t0);
    bhPointPatch ctx{this, p};
    UT_VectorF x(1, 2), lo(1, 2), hi(1, 2);
    x(1) = s0;
    x(2) = t0;
    lo(1) = lo(2) = 0;
    hi(1) = hi(2) = 1;
    int solved =
        UTsolveNewtonSystemBounded(bhPointPatchResidual, &ctx, lo, hi, 0.01f, 3.5e-8f, x, 200);
    if (solved < 0)
        return 0;
    // A nearest point on the node's border is no root of the gradient:
    // Newton stops there unconverged or clamped, and the bounded minimiser
    // settles it along the border. Newton's point alone would be farther
    // from p than the border's nearest, or no answer at all.
    auto onBound = [](float a) { return !(a > 1e-6f && a < 1 - 1e-6f); };
    // The lambda's negated form treats a NaN as lying on the border too. The parameters are then
    // clamped, which turns a NaN into 0, and the minimiser starts from a point inside its box.
    if (!solved || onBound(x(1)) || onBound(x(2))) {
        x(1) = bhClamp01(x(1));
        x(2) = bhClamp01(x(2));
        UT_BoxMinimiser(bhPointPatchDistance, &ctx).minimise(x, lo, hi, 1e-7f, 200);
    }
    float s = bhClamp01(x(1)), t = bhClamp01(x(2));
    UT_Vector3 S;
    evaluate(s, t, S);
    float d2 = float((S - p).length2());
    if (!m.improve(d2))
        return 0;
    m.setFound(d2, uStart + s * uLength, vStart + t * vLength, 0, 0);
    return 1;
}

namespace {

struct bhPatchPair {
    const GU_PatchHull *a, *b;
};

void
bhPatchPairDistance(const UT_VectorF &x, float *value, UT_VectorF *g, void *data)
{
    const bhPatchPair &c = *static_cast<const bhPatchPair *>(data);
    UT_Vector3 A, As, At, B, Bs, Bt, t0, t1, t2;
    c.a->evaluatePartials(x(1), x(2), A, As, At, t0, t1, t2);
    c.b->evaluatePartials(x(3), x(4), B, Bs, Bt, t0, t1, t2);
    UT_Vector3 d = A - B;
    *value = float(d.length2());
    if (!g)
        return;
    // The partials of b enter with a minus sign because d = A - B. The unused second partials go
    // to t0, t1 and t2 in the calls above.
    float gr[4] = {2 * bhDot(d, As), 2 * bhDot(d, At), -2 * bhDot(d, Bs), -2 * bhDot(d, Bt)};
    for (int i = 0; i < 4; i++) {
        float xi = x(i + 1);
        if (xi < 1e-5f && gr[i] > 0)
            gr[i] = 0;
        if (xi > 1 - 1e-5f && gr[i] < 0)
            gr[i] = 0;
        (*g)(i + 1) = gr[i];
    }
}

int
bhPatchLeafPair(GU_PatchHull &a, GU_PatchHull &b, GU_RayMinInfo &m)
{
    UT_VectorF x(1, 4), lo(1, 4), hi(1, 4);
    for (int i = 1; i <= 4; i++) {
        x(i) = 0.5f;
        lo(i) = 0;
        hi(i) = 1;
    }
    // Without refinement the distance between the two middles is the answer, an upper bound that
    // deeper levels tighten. With it, m.minimisations is an allowance for the whole search: 0
    // refuses the pair, a positive value counts down, and a negative one sets no limit.
    if (m.refine) {
        if (m.minimisations == 0)
            return 0;
        if (m.minimisations > 0)
            m.minimisations--;
        bhPatchPair ctx{&a, &b};
        if (!UT_BoxMinimiser(bhPatchPairDistance, &ctx).minimise(x, lo, hi, 1e-5f, 200))
            return 0;
    }
    UT_Vector3 A, B;
    a.evaluate(x(1), x(2), A);
    b.evaluate(x(3), x(4), B);
    float d2 = float((A - B).length2());
    if (!m.improve(d2))
        return 0;
    m.setFound(d2, a.uStart + x(1) * a.uLength, a.vStart + x(2) * a.vLength,
               b.uStart + x(3) * b.uLength, b.vStart + x(4) * b.vLength);
    return 1;
}

// The leaf pair with a B whose points were released: its children answer.
int
bhPatchLeafDescend(GU_PatchHull &a, GU_PatchHull &b, GU_RayMinInfo &m)
{
    if (!b.points.empty())
        return bhPatchLeafPair(a, b, m);
    if (!b.hasChildren())
        return 0;
    for (auto &c : b.children)
        c->key = a.box.distance2(c->box);
    GU_PatchHull *order[4];
    b.sortChildren(order);
    int result = 0;
    for (GU_PatchHull *c : order) {
        if (!(c->key < m.best) || m.best < m.stop)
            break;
        result |= bhPatchLeafDescend(a, *c, m);
    }
    return result;
}

} // namespace

// Returns 1 if a closer pair was found, 0 if not, and -1 once the user interrupts. The -1 is
// tested before every merge into result, as or-ing it in would lose the difference between a find
// and a stop.
int
GU_PatchHull::nearestPair(GU_PatchHull &other, GU_RayMinInfo &m, int level, int boxTested)
{
    if (UT_Interrupt *intr = m.interrupt)
        if (intr->opInterrupt())
            return -1;
    if (!boxTested && !(box.distance2(other.box) < m.best))
        return 0;
    bool release = level < GU_HULL_MAX_LEVEL;
    // A childless node at level 0, or one that cannot be split, is compared as a leaf. Only b can
    // then be followed further down, through bhPatchLeafDescend.
    if ((!hasChildren() && level <= 0) || !makeChildren(release))
        return points.empty() ? 0 : bhPatchLeafDescend(*this, other, m);
    if (!other.makeChildren(release)) {
        // other cannot be split: this side's children meet it whole.
        int result = 0;
        for (auto &a : children) {
            if (!(a->box.distance2(other.box) < m.best))
                continue;
            int r = a->nearestPair(other, m, level > 0 ? level - 1 : 0, 1);
            if (r < 0)
                return -1;
            result |= r;
        }
        return result;
    }
    for (auto &a : children)
        a->key = a->box.distance2(other.box);
    GU_PatchHull *orderA[4];
    sortChildren(orderA);
    int result = 0;
    for (GU_PatchHull *a : orderA) {
        if (a->key > m.best || m.best < m.stop)
            break;
        // The keys of the other side are distances to the current a, so they are set and sorted
        // anew for each a. The recursion overwrites keys one generation further down, which leaves
        // both loops' orders intact.
        for (auto &b : other.children)
            b->key = b->box.distance2(a->box);
        GU_PatchHull *orderB[4];
        other.sortChildren(orderB);
        for (GU_PatchHull *b : orderB) {
            if (b->key > m.best || m.best <= m.stop)
                break;
            int r = a->nearestPair(*b, m, level > 0 ? level - 1 : 0, 1);
            if (r < 0)
                return -1;
            result |= r;
        }
    }
    return result;
}

// Looks for a point nearer than maxDistance, and leaves the three outputs untouched if there is
// none. Starting at GU_HULL_MAX_LEVEL lets this node keep its points when it is split. The result
// is the squared distance.
int
GU_PatchHull::closestPoint(const UT_Vector3 &p, float *u, float *v, float *distance2,
                           float maxDistance)
{
    GU_RayMinInfo m;
    m.init(maxDistance * maxDistance, 1e-14f);
    m.refine = 1;
    if (!nearestPoint(p, m, GU_HULL_MAX_LEVEL, 0))
        return 0;
    *u = m.u1;
    *v = m.v1;
    *distance2 = m.d2;
    return 1;
}

// ---------------------------------------------------------------------------
// Span extraction

UT_Vector4
GU_SpanExtractor::read(int i, int j)
{
    // The double remainder wraps negative columns as well: with 5 columns, -1 reads 4 and 6 reads
    // 1. In pass 0 the points are multiplied by their weights; a later pass takes them as
    // homogeneous already, since multiplying again would square the weights.
    UT_Vector4 p = source(i, ((j % myCount) + myCount) % myCount);
    if (myPass == 0)
        p = UT_Vector4(p.x() * p.w(), p.y() * p.w(), p.z() * p.w(), p.w());
    return p;
}

void
GU_SpanExtractor::insertKnots(int at, float u, int count)
{
    myKnots.insert(myKnots.begin() + at + 1, size_t(count), u);
}

// Checks the basis, counts the spans and loads the carry with the first span's points. It returns
// 0 for a basis it cannot cut, and next may be called only after a 1.
int
GU_SpanExtractor::init(const GB_Basis &basis, int pass)
{
    mySpans = 0;
    myPass = pass;
    myOrder = basis.getOrder();
    myDegree = myOrder - 1;
    myKnots = basis.knots();
    // This is the index of the knot that ends the domain. A cubic on 0 0 0 0 1 2 2 2 2 has 9
    // knots, so it is 5, and the domain runs from knot 3 to knot 5, from 0 to 2.
    myEnd = int(myKnots.size()) - myOrder;
    myCount = source.along();
    int lines = source.size();
    // The carry is lines + 1 rows (or points) of a point matrix: more
    // than a matrix makes are refused as a basis is.
    if (myOrder < 2 || myDegree > GU_HULL_MAX_DEGREE || myCount < 1 || lines < 1 ||
        lines >= GU_ROWMATRIX_MAX_INDEX || myEnd <= myDegree)
        return 0;
    // Knots must be finite and must not fall, otherwise the ratios of knot differences below would
    // mean nothing.
    for (size_t i = 0; i < myKnots.size(); i++)
        if (!std::isfinite(myKnots[i]) || (i && myKnots[i] < myKnots[i - 1]))
            return 0;
    basis.getMultiplicities(myMult);
    if (myMult.empty())
        return 0;
    // A clamped end repeats its knot order times. Taking one off brings that down to the degree,
    // the largest multiplicity the span check below allows.
    myMult.back()--;
    // The carry buffer: (lines + 1) × (order + 1) in the output's
    // orientation.
    myCarryView.transposed = pass;
    if (pass)
        myCarry.reshape(myOrder + 1, lines + 1);
    else
        myCarry.reshape(lines + 1, myOrder + 1);
    myCarryView.matrix = &myCarry;

    // Advances myA to the last copy of the knot where the domain starts and myG to the next
    // distinct knot. For the multiplicities 4, 1, 4 this gives myA = 3 and myG = 1.
    myG = 0;
    myA = -1;
    while (myA < myDegree) {
        if (myG >= int(myMult.size()))
            return 0;
        myA += myMult[size_t(myG++)];
    }
    // Every span end must be a knot of multiplicity 1 .. degree; a larger
    // one would need more points than a span holds.
    {
        // A dry run over copies of the two positions: it only counts the spans and refuses bad
        // multiplicities, so the walk done by next starts from the beginning.
        int a = myA, g = myG;
        for (;;) {
            if (g >= int(myMult.size()))
                return 0;
            int m = myMult[size_t(g++)];
            if (m < 1 || m > myDegree)
                return 0;
            mySpans++;
            if (a + m >= myEnd)
                break;
            a += m;
        }
        if (mySpans > (1 << 24))
            return 0;
    }
    int p = myDegree;
    int m = myG == 1 ? myMult[0] - 1 : myMult[size_t(myG - 1)];
    int d = p - m;
    // A first knot repeated beyond the order makes the leading points irrelevant, so reading
    // starts that many columns later and no knot has to be inserted.
    if (d < 0) {
        myS = -d;
        for (int j = 0; j <= p; j++, myS++)
            for (int i = 0; i < lines; i++)
                myCarryView(i, j) = read(i, myS);
        myE = 0;
        return 1;
    }
    myS = 0;
    for (int j = 0; j <= d; j++, myS++)
        for (int i = 0; i < lines; i++)
            myCarryView(i, j) = read(i, myS);
    float u = myKnots[size_t(myA)];
    // An unclamped start is cut by inserting its knot until it has the full multiplicity. A cubic
    // on the knots 0, 1, .., 7 has d = 2, and its first Bezier point becomes (P0 + 4·P1 + P2) / 6.
    for (int r = 1; r <= d; r++)
        for (int j = 0; j <= d - r; j++) {
            float lo = myKnots[size_t(myA - p + r + j)], hi = myKnots[size_t(myA + 1 + j)];
            float alpha = hi > lo ? (u - lo) / (hi - lo) : 0;
            for (int i = 0; i < lines; i++)
                myCarryView(i, j) =
                    (1 - alpha) * myCarryView(i, j) + alpha * myCarryView(i, j + 1);
        }
    if (d > 0)
        insertKnots(myA, u, d);
    // The columns after the cut are read only now: the insertion loop works on the first d + 1 and
    // must not alter the rest.
    for (int j = d + 1; j <= p; j++, myS++)
        for (int i = 0; i < lines; i++)
            myCarryView(i, j) = read(i, myS);
    // Counts the knots inserted so far. myA refers to the original knot vector, so myA + myE finds
    // the same knot in the one that has grown.
    myE = d;
    return 1;
}

namespace {

// The extractor's grids seen as (line, column) entries. A row grid holds
// line i in the matrix's row i; a column grid holds it in entry i of each
// row, those rows looked up once per span.
struct bhRowGrid {
    GU_PointMatrix *m;
    UT_Vector4 &operator()(int i, int j) const { return (*m)(i, j); }
};

struct bhColumnGrid {
    UT_Vector4 *const *rows;
    UT_Vector4 &operator()(int i, int j) const { return rows[j][i]; }
};

// Column c of every line of the source: the matrix's column c, or its
// row c when the source is transposed.
struct bhRowSource {
    GU_PointMatrix *m;
    struct Column {
        GU_PointMatrix *m;
        int c;
        const UT_Vector4 &operator()(int i) const { return (*m)(i, c); }
    };
    Column column(int c) const { return Column{m, c}; }
};

struct bhColumnSource {
    GU_PointMatrix *m;
    struct Column {
        const UT_Vector4 *row;
        const UT_Vector4 &operator()(int i) const { return row[i]; }
    };
    // The column is walked through a plain pointer, so a matrix row must lie contiguously in
    // memory.
    Column column(int c) const { return Column{&(*m)(c, 0)}; }
};

// One span's step of the extractor over every line: the span's points out
// of the carry, the carry shifted and cut at the span's end u (knots from
// index at - p), then unless last the next source columns read in from
// column *next on (wrapping at count, made homogeneous when asked).
template <typename Grid, typename Out, typename Source>
void
bhSpanStep(const Grid &carry, const Out &ov, const Source &source, int lines, int p, int m,
           const float *knots, int at, float u, bool last, int *next, int count, int homogenise)
{
    // The first m + 1 points of the span are ready in the carry. For a cubic span ending at a
    // simple knot these are two, and the insertion below supplies the other two.
    for (int j = 0; j <= m; j++)
        for (int i = 0; i < lines; i++)
            ov(i, j) = carry(i, j);
    const int d = p - m;
    for (int j = 0; j <= d; j++)
        for (int i = 0; i < lines; i++)
            carry(i, j) = carry(i, m + j);
    // Each round inserts the end knot once more, and the first carry point after round r is the
    // span's point m + r. The last of them is the joint, which stays in place as the next span's
    // first point. The test on hi and lo avoids dividing by zero at repeated knots.
    for (int r = 1; r <= d; r++) {
        for (int j = 0; j <= d - r; j++) {
            float lo = knots[at - p + r + j];
            float hi = knots[at + 1 + j];
            float alpha = hi > lo ? (u - lo) / (hi - lo) : 0;
            for (int i = 0; i < lines; i++)
                carry(i, j) = (1 - alpha) * carry(i, j) + alpha * carry(i, j + 1);
        }
        for (int i = 0; i < lines; i++)
            ov(i, m + r) = carry(i, 0);
    }
    if (last)
        return;
    // A knot of multiplicity m brings in m new columns, so the carry is back to p + 1 points for
    // the next span.
    for (int j = p - m + 1; j <= p; j++, (*next)++) {
        const auto col = source.column(((*next % count) + count) % count);
        for (int i = 0; i < lines; i++) {
            UT_Vector4 q = col(i);
            if (homogenise)
                q = UT_Vector4(q.x() * q.w(), q.y() * q.w(), q.z() * q.w(), q.w());
            carry(i, j) = q;
        }
    }
}

} // namespace

// Writes one span's homogeneous Bezier points and its parameter range, returning 1 with the last
// span and 0 while more follow. In pass 0 each line is a row of out; otherwise out is transposed.
int
GU_SpanExtractor::next(GU_PointMatrix &out, float *start, float *end)
{
    int lines = source.size(), p = myDegree;
    if (myPass) {
        if (out.rows() != myOrder || out.cols() != lines)
            out.reshape(myOrder, lines);
    } else if (out.rows() != lines || out.cols() != myOrder) {
        out.reshape(lines, myOrder);
    }
    *start = myKnots[size_t(myA + myE)];
    // A call after the last span reports a range of zero length and returns 1 without writing any
    // points.
    if (myG >= int(myMult.size())) {
        *end = *start;
        return 1;
    }
    int m = myMult[size_t(myG++)];
    int b = myA + m;
    bool last = b >= myEnd;
    // The last knot's multiplicity can run past the domain's end, as with 4 + 3 = 7 against an end
    // of 5, so the index is held at the end.
    if (last)
        b = myEnd;
    myA = b;
    float u = myKnots[size_t(b + myE)];
    *end = u;
    // This pointer is good only until insertKnots, which may move the vector. The insertion below
    // therefore has to come after the step.
    const float *knots = myKnots.data();
    const int homogenise = myPass == 0;
    auto step = [&](const auto &carry, const auto &ov) {
        if (source.transposed)
            bhSpanStep(carry, ov, bhColumnSource{source.matrix}, lines, p, m, knots, b + myE, u,
                       last, &myS, myCount, homogenise);
        else
            bhSpanStep(carry, ov, bhRowSource{source.matrix}, lines, p, m, knots, b + myE, u,
                       last, &myS, myCount, homogenise);
    };
    if (myPass) {
        // The transposed carry and output have order + 1 and order rows.
        UT_Vector4 *carryRows[GU_HULL_MAX_DEGREE + 2], *outRows[GU_HULL_MAX_DEGREE + 1];
        for (int j = 0; j <= p + 1; j++)
            carryRows[j] = &myCarry(j, 0);
        for (int j = 0; j <= p; j++)
            outRows[j] = &out(j, 0);
        step(bhColumnGrid{carryRows}, bhColumnGrid{outRows});
    } else {
        step(bhRowGrid{&myCarry}, bhRowGrid{&out});
    }
    if (last)
        return 1;
    int d = p - m;
    if (d > 0) {
        // The cut gave the end knot its full multiplicity, and the stored knots have to say so,
        // because the next span takes its ratios from them.
        insertKnots(b + myE, u, d);
        myE += d;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Implicit form

namespace {

// The largest sum of absolute values over a row, for a matrix indexed from 1.
float
bhInfNorm(const UT_MatrixF &a, int rows, int cols)
{
    float best = 0;
    for (int i = 1; i <= rows; i++) {
        float sum = 0;
        for (int j = 1; j <= cols; j++)
            sum += std::fabs(a(i, j));
        best = std::max(best, sum);
    }
    return best;
}

// C(d, k), d and k = 0..10.
constexpr int theBinomialSize = GU_HULL_MAX_IMPLICIT_DEGREE + 1;
// Entries not listed are zero, so a k above d gives 0 without a test of its own.
constexpr float theBinomials[theBinomialSize][theBinomialSize] = {
    {1},
    {1, 1},
    {1, 2, 1},
    {1, 3, 3, 1},
    {1, 4, 6, 4, 1},
    {1, 5, 10, 10, 5, 1},
    {1, 6, 15, 20, 15, 6, 1},
    {1, 7, 21, 35, 35, 21, 7, 1},
    {1, 8, 28, 56, 70, 56, 28, 8, 1},
    {1, 9, 36, 84, 126, 126, 84, 36, 9, 1},
    {1, 10, 45, 120, 210, 252, 210, 120, 45, 10, 1},
};

} // namespace

float
GUhullBinomial(int d, int k)
{
    if (d < 0 || k < 0 || d >= theBinomialSize || k >= theBinomialSize)
        return 0;
    return theBinomials[d][k];
}

// The factors turn Bernstein coefficients into those of plain products of powers of t and 1 - t.
// In a patch of 3 rows and 4 columns the point at row 1, column 1 is multiplied by 2 · 3 = 6. The
// output is indexed from 1.
void
GU_PatchHull::scaledCoefficients(UT_MatrixF &out, int component) const
{
    const int m = rows - 1, n = cols - 1;
    out.init(1, m + 1, 1, n + 1);
    for (int i = 0; i <= m; i++)
        for (int j = 0; j <= n; j++)
            out(i + 1, j + 1) = GUhullBinomial(m, i) * GUhullBinomial(n, j) *
                                points(i, j)[component];
}

int
GU_PatchHull::computeImplicit()
{
    // The outcome is cached, a failure included, and the flag is raised before the work starts. A
    // patch without a usable form is thus not tried again until setPatch or computeBounds clears
    // the flag.
    if (implicitReady)
        return implicitValid;
    implicitReady = 1;
    implicitValid = 0;
    fullRank = 0;
    for (auto &m : implicit)
        m.reset();
    const int m = rows - 1, n = cols - 1;
    if (m < 1 || n < 1 || m > GU_HULL_MAX_IMPLICIT_DEGREE || n > GU_HULL_MAX_IMPLICIT_DEGREE)
        return 0;
    // Scaled coefficients C(m, i)·C(n, j)·P[i][j] of each component.
    UT_MatrixF B[4];
    for (int k = 0; k < 4; k++)
        scaledCoefficients(B[k], k);
    // The size is twice the product of the degrees, so a bicubic patch gives matrices of 18 by 18.
    const int N = 2 * m * n;
    UT_MatrixF M[4];
    // The first three matrices each put the weight in place of one coordinate, x, y and z in turn,
    // and the fourth uses the coordinates alone. The argument order is part of the form and must
    // not be rearranged.
    UTpatchProductMatrix(M[0], B[3], B[1], B[2]);
    UTpatchProductMatrix(M[1], B[0], B[3], B[2]);
    UTpatchProductMatrix(M[2], B[0], B[1], B[3]);
    UTpatchProductMatrix(M[3], B[0], B[2], B[1]);
    // The intersections that use the form draw their eigenvalue start
    // vectors from the process-wide generator: it restarts from seed 1 each
    // time a form is made, so their answers repeat from run to run.
    UTsrand48(1);
    // Rank by rows over [M_X | M_Y | M_Z | M_W], and by columns over the
    // transposed matrices side by side.
    UT_MatrixF wide(1, N, 1, 4 * N), tall(1, N, 1, 4 * N);
    for (int k = 0; k < 4; k++)
        for (int i = 1; i <= N; i++)
            for (int j = 1; j <= N; j++) {
                float x = M[k](i, j);
                if (!std::isfinite(x))
                    return 0;
                wide(i, k * N + j) = x;
                tall(j, k * N + i) = x;
            }
    float norm = bhInfNorm(wide, N, 4 * N);
    if (!(norm > 0))
        return 0;
    // The threshold scales with the matrix, so the rank found does not depend on the size of the
    // model.
    float tol = 1e-6f * norm;
    UT_IntVector rowOrder(1, N), colOrder(1, N);
    int r1 = UTeliminateFull(wide, rowOrder, tol);
    int r2 = UTeliminateFull(tall, colOrder, tol);
    // The two eliminations may disagree by rounding, so the smaller rank is taken, but at least 1.
    int r = std::max(std::min(r1, r2), 1);
    fullRank = r == N;
    float scale = 0;
    for (int k = 0; k < 4; k++) {
        implicit[k] = std::make_unique<UT_MatrixF>(1, r, 1, r);
        UT_MatrixF &out = *implicit[k];
        // At full rank the matrices are used as they are. Otherwise the same r rows and r columns
        // are picked from all four, so that they still belong together: with N = 18 and rank 16
        // each becomes 16 by 16.
        for (int i = 1; i <= r; i++)
            for (int j = 1; j <= r; j++)
                out(i, j) = fullRank ? M[k](i, j)
                                     : M[k](rowOrder(i), colOrder(j));
        scale = std::max(scale, bhInfNorm(out, r, r));
    }
    // If the values vanish or overflow, the matrices already made are dropped, so no form remains
    // that is marked invalid yet looks present.
    if (!(scale > 0) || !std::isfinite(scale)) {
        for (auto &k : implicit)
            k.reset();
        return 0;
    }
    // One common factor for all four keeps their proportions, and with them the surface they
    // describe. It brings the largest norm to r: with r = 2 and a norm of 8 it is 0.25.
    float f = float(r) / scale;
    for (auto &k : implicit)
        for (int i = 1; i <= r; i++)
            for (int j = 1; j <= r; j++)
                (*k)(i, j) *= f;
    implicitValid = 1;
    return 1;
}
