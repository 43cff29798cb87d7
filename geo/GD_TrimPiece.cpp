/*
 * Finds where trim curves cross each other or an axis-parallel line, and cuts, copies and measures
 * the pieces they are made of. Curved pieces are halved until their boxes separate or a depth
 * limit is reached, and the surviving parts go to a Newton solver whose answer must still pass a
 * distance test. Polylines hand their segments over as two-point Bezier pieces, so both kinds
 * share the same solvers. The rejection tests read the stored box, so computeBBox has to run after
 * control points change and before pieces are intersected. Hits are appended to the caller's array
 * in loop parameters, and the return value counts those added.
 */
#include "geo/GD_TrimPiece.h"
#include "geo/GD_Detail.h"
#include "geo/GD_PrimPoly.h"

#include "math/UT_DenseSolve.h"
#include "math/UT_MatrixF.h"
#include "math/UT_RootFinder.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// GD_TrimPiece

GD_TrimPiece::~GD_TrimPiece()
{
    // The chain is freed here one piece at a time: a destructor that
    // deleted its successor would recurse once per piece.
    GD_TrimPiece *p = next;
    next = nullptr;
    while (p) {
        GD_TrimPiece *n = p->next;
        // Unlinking first leaves the nested destructor no chain to walk, so the depth of recursion
        // stays at one.
        p->next = nullptr;
        delete p;
        p = n;
    }
}

void
GDdeletePieceChain(GD_TrimPiece *first)
{
    delete first;
}

// The next link is not copied, so a clone starts as a chain of one and does not share ownership of
// the original's successors.
void
GD_TrimPiece::copyInto(GD_TrimPiece &dst) const
{
    dst.u0 = u0;
    dst.length = length;
    dst.points = points;
    std::copy(box, box + 4, dst.box);
    dst.rational = rational;
    dst.mark = 0;
}

// A point found at local t before the call is at 1 - t afterwards. The box ignores point order and
// stays valid.
void
GD_TrimPiece::reverse()
{
    std::reverse(points.begin(), points.end());
}

// Points already present survive the resize, and added ones start at the origin with weight 1. The
// box is left as it was, so it is stale until computeBBox runs.
void
GD_TrimPiece::setSize(unsigned n, float start, float len, int isRational)
{
    u0 = start;
    length = len;
    rational = isRational;
    points.resize(n, UT_Vector3(0, 0, 1));
    mark = 0;
}

UT_Vector2
GD_TrimPiece::euclidean(int i) const
{
    const UT_Vector3 &p = points[size_t(i)];
    // A zero weight has no finite point, so the stored x and y are returned undivided.
    if (rational && p.z() != 0)
        return UT_Vector2(p.x() / p.z(), p.y() / p.z());
    return UT_Vector2(p.x(), p.y());
}

// The box is stored as min x, max x, min y, max y. It is taken over the control points, and with
// positive weights a Bezier curve stays inside their convex hull, so the box bounds the curve
// without evaluating it. An empty piece keeps its old box.
void
GD_TrimPiece::computeBBox()
{
    mark = 0;
    if (points.empty())
        return;
    UT_Vector2 q = euclidean(0);
    box[0] = box[1] = q.x();
    box[2] = box[3] = q.y();
    for (int i = 1; i < numPoints(); i++) {
        q = euclidean(i);
        box[0] = std::min(box[0], q.x());
        box[1] = std::max(box[1], q.x());
        box[2] = std::min(box[2], q.y());
        box[3] = std::max(box[3], q.y());
    }
}

float
GD_TrimPiece::getLength() const
{
    double sum = 0;
    for (size_t i = 1; i < points.size(); i++) {
        double dx = double(points[i].x()) - points[i - 1].x();
        double dy = double(points[i].y()) - points[i - 1].y();
        sum += std::sqrt(dx * dx + dy * dy);
    }
    return float(sum);
}

int
GD_TrimPiece::collapseIfStraight()
{
    int n = numPoints();
    if (n <= 2)
        return 1;
    UT_Vector2 p0 = euclidean(0), pn = euclidean(n - 1);
    float dx = pn.x() - p0.x(), dy = pn.y() - p0.y();
    for (int i = 1; i < n - 1; i++) {
        UT_Vector2 q = euclidean(i);
        // This is the chord length times the point's distance from the chord line, so the
        // permitted distance depends on the chord. On a chord of length 0.1 a point may sit 1e-4
        // away, on one of length 10 just 1e-6.
        float c = dx * (q.y() - p0.y()) - dy * (q.x() - p0.x());
        if (c < -1e-5f || c > 1e-5f)
            return 0;
    }
    // The end point must be saved before the resize drops it. The stored triple is kept, weight
    // included.
    UT_Vector3 last = points.back();
    points.resize(2);
    points[1] = last;
    mark = 0;
    return 1;
}

// Boxes that merely touch, or lie up to tol apart in x and y, count as meeting.
int
GD_TrimPiece::boxesMeet(const GD_TrimPiece &o, float tol) const
{
    return box[0] <= o.box[1] + tol && o.box[0] <= box[1] + tol && box[2] <= o.box[3] + tol &&
           o.box[2] <= box[3] + tol;
}

// ---------------------------------------------------------------------------
// GD_TrimBezierPiece: evaluation and splitting

GD_TrimPiece *
GD_TrimBezierPiece::clone() const
{
    auto *p = new GD_TrimBezierPiece;
    copyInto(*p);
    return p;
}

namespace {

// The de Casteljau table of a piece at t: row r holds n - r points.
struct GdCasteljau {
    UT_Vector3 row[GD_TrimPiece::theMaxPoints][GD_TrimPiece::theMaxPoints];
    int n = 0;

    // Row 0 is the input and each later row blends neighbours of the row above. The last row holds
    // the point at t, the first entries of the rows are the control points of the part before t,
    // and the last entries those of the part after it.
    void run(const std::vector<UT_Vector3> &pts, float t)
    {
        n = int(std::min(pts.size(), size_t(GD_TrimPiece::theMaxPoints)));
        for (int i = 0; i < n; i++)
            row[0][i] = pts[size_t(i)];
        float s = 1 - t;
        for (int r = 1; r < n; r++)
            for (int i = 0; i < n - r; i++) {
                const UT_Vector3 &a = row[r - 1][i], &b = row[r - 1][i + 1];
                row[r][i] = UT_Vector3(s * a.x() + t * b.x(), s * a.y() + t * b.y(),
                                       s * a.z() + t * b.z());
            }
    }
};

UT_Vector3 gdSub(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

} // namespace

// Works on the homogeneous curve first and projects at the end. The rates are with respect to
// local t, not the loop parameter. Two points are handled apart because the second difference
// below needs three.
void
GD_TrimBezierPiece::evaluateRates(float t, UT_Vector2 &p, UT_Vector2 &d1, UT_Vector2 &d2) const
{
    int n = numPoints();
    if (n == 0) {
        p = d1 = d2 = UT_Vector2(0, 0);
        return;
    }
    UT_Vector3 P, D1(0, 0, 0), D2(0, 0, 0);
    if (n == 1) {
        P = points[0];
    } else if (n == 2) {
        const UT_Vector3 &a = points[0], &b = points[1];
        P = UT_Vector3(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                       a.z() + (b.z() - a.z()) * t);
        D1 = gdSub(b, a);
    } else {
        GdCasteljau c;
        c.run(points, t);
        // The table holds at most theMaxPoints points; read only what it ran.
        int d = c.n - 1;
        P = c.row[d][0];
        // For degree d the first derivative is d times the difference in the row of two points,
        // and the second is d(d - 1) times the second difference in the row of three. With x
        // values 0, 1, 0 at t = 0.5 these rows are 0.5, 0.5 and 0, 1, 0, giving rates 0 and -4, as
        // for x = 2t(1 - t).
        UT_Vector3 e = gdSub(c.row[d - 1][1], c.row[d - 1][0]);
        D1 = UT_Vector3(e.x() * d, e.y() * d, e.z() * d);
        const UT_Vector3 &c0 = c.row[d - 2][0], &c1 = c.row[d - 2][1], &c2 = c.row[d - 2][2];
        float k = float(d * (d - 1));
        D2 = UT_Vector3(k * (c0.x() - 2 * c1.x() + c2.x()), k * (c0.y() - 2 * c1.y() + c2.y()),
                        k * (c0.z() - 2 * c1.z() + c2.z()));
    }
    if (rational && P.z() != 0) {
        // Quotient rule: differentiating P = pW gives P' = p'W + pW' and P'' = p''W + 2p'W' +
        // pW'', solved here for p' and p''. The second rate uses the first, so the order matters.
        float W = P.z(), W1 = D1.z(), W2 = D2.z();
        float px = P.x() / W, py = P.y() / W;
        float d1x = (D1.x() - px * W1) / W, d1y = (D1.y() - py * W1) / W;
        float d2x = (D2.x() - 2 * d1x * W1 - px * W2) / W;
        float d2y = (D2.y() - 2 * d1y * W1 - py * W2) / W;
        p = UT_Vector2(px, py);
        d1 = UT_Vector2(d1x, d1y);
        d2 = UT_Vector2(d2x, d2y);
    } else {
        p = UT_Vector2(P.x(), P.y());
        d1 = UT_Vector2(D1.x(), D1.y());
        d2 = UT_Vector2(D2.x(), D2.y());
    }
}

void
GD_TrimBezierPiece::evaluate(float t, UT_Vector2 &p) const
{
    UT_Vector2 d1, d2;
    evaluateRates(t, p, d1, d2);
}

int
GD_TrimBezierPiece::split(GD_TrimBezierPiece *left, GD_TrimBezierPiece *right, float u,
                          float pad) const
{
    if (!left && !right)
        return 1;
    int n = numPoints();
    if (n > theMaxPoints)
        return 0; // more points than the construction table holds
    // Another output piece must already have the same point count; splitHalf sizes its outputs
    // beforehand for this reason.
    if ((left && left != this && left->numPoints() != n) ||
        (right && right != this && right->numPoints() != n))
        return 0;
    // A parameter outside the piece is moved to the nearer end, which leaves one part with zero
    // length.
    u = std::min(std::max(u, u0), u0 + length);
    float t = length != 0 ? (u - u0) / length : 0;
    GdCasteljau c;
    c.run(points, t);
    // Either output may be this piece, so the range and flag are saved before anything is written.
    // The points are safe to overwrite because the table holds its own copy.
    float start = u0, len = length;
    int rat = rational;
    if (left) {
        left->points.resize(size_t(n));
        for (int r = 0; r < n; r++)
            left->points[size_t(r)] = c.row[r][0];
        left->rational = rat;
        left->u0 = start;
        left->length = u - start;
        left->computeBBox();
        left->box[0] -= pad, left->box[1] += pad, left->box[2] -= pad, left->box[3] += pad;
    }
    if (right) {
        right->points.resize(size_t(n));
        // Walks the last entries of the rows from the bottom up. For three points that is row 2
        // entry 0, row 1 entry 1, row 0 entry 2, so the part begins at the split point and ends at
        // the old end point.
        for (int r = 0; r < n; r++)
            right->points[size_t(r)] = c.row[n - 1 - r][r];
        right->rational = rat;
        right->u0 = u;
        right->length = len - (u - start);
        right->computeBBox();
        right->box[0] -= pad, right->box[1] += pad, right->box[2] -= pad, right->box[3] += pad;
    }
    return 1;
}

int
GD_TrimBezierPiece::splitHalf(GD_TrimBezierPiece *left, GD_TrimBezierPiece *right,
                              float pad) const
{
    if (left && left != this)
        left->points.resize(points.size());
    if (right && right != this)
        right->points.resize(points.size());
    float mid = u0 + length * 0.5f;
    int r = split(left, right, mid, pad);
    // Both halves are exactly half as long, whatever rounding did to mid.
    float half = length * 0.5f, start = u0;
    if (left)
        left->u0 = start, left->length = half;
    if (right)
        right->u0 = start + half, right->length = half;
    return r;
}

GD_TrimPiece *
GD_TrimBezierPiece::extract(float ua, float ub) const
{
    float lo = u0, hi = u0 + length;
    ua = std::min(std::max(ua, lo), hi);
    ub = std::min(std::max(ub, lo), hi);
    // Written as a negated comparison so that a NaN bound is refused too.
    if (!(ua < ub - 1e-5f))
        return nullptr;
    // Both cuts work in place on the copy, which the caller then owns. For a piece over 2 to 4 and
    // the range 2.5 to 3.5, the first cut at t = 0.75 leaves 2 to 3.5, and the second at t = 1/3
    // of that leaves 2.5 to 3.5. An end within 1e-5 of the piece's own end is not cut.
    auto *c = static_cast<GD_TrimBezierPiece *>(clone());
    if (std::fabs(ub - hi) >= 1e-5f)
        c->split(c, nullptr, ub, 1e-4f);
    if (std::fabs(ua - lo) >= 1e-5f)
        c->split(nullptr, c, ua, 1e-4f);
    return c;
}

// ---------------------------------------------------------------------------
// GD_TrimBezierPiece: hits

namespace {

struct GdAxisFn {
    const GD_TrimBezierPiece *piece;
    float c;
    int axis;
};

// Adapts a piece to the root finder: the value is the signed offset from the line, the slope its
// rate in local t.
void gdAxisEval(float x, float *f, float *df, void *data)
{
    auto *a = static_cast<GdAxisFn *>(data);
    UT_Vector2 p, d1, d2;
    a->piece->evaluateRates(x, p, d1, d2);
    *f = p[a->axis] - a->c;
    *df = d1[a->axis];
}

} // namespace

// Adds at most one hit, so a curve that crosses the line several times has to be divided first, as
// intersectAxis does.
int
GD_TrimBezierPiece::singleAxisHit(float c, int axis, GD_TrimHitArray &hits, float tol) const
{
    int n = numPoints();
    if (n == 0)
        return 0;
    float lambda = 0.5f;
    UT_Vector2 f0 = euclidean(0), f1 = euclidean(n - 1);
    float a0 = f0[axis], a1 = f1[axis];
    // For two points this interpolation gives the parameter directly. A segment from (1, 10) to
    // (5, 20) over loop range 2 to 3, cut at x = 2, gives lambda 0.25, hence t = 2.25 and s =
    // 12.5. A segment parallel to the line keeps its midpoint.
    if (a0 != a1 && ((c >= a0 && c <= a1) || (c >= a1 && c <= a0)))
        lambda = (c - a0) / (a1 - a0);
    if (n > 2) {
        GdAxisFn fn{this, c, axis};
        float root;
        if (!UTfindRootNewton(gdAxisEval, &fn, 0, 1, 1e-4f, &root, 200))
            return 0;
        lambda = root;
    }
    UT_Vector2 p;
    evaluate(lambda, p);
    // The solver's answer is checked against the curve itself, so a parameter that misses the line
    // by more than tol adds nothing.
    float e = p[axis] - c;
    if (std::fabs(e) > tol)
        return 0;
    GD_TrimHit h;
    h.t = u0 + lambda * length;
    h.s = p[1 - axis];
    h.err = e * e;
    hits.push_back(h);
    return 1;
}

int
GD_TrimBezierPiece::intersectAxis(float c, int axis, GD_TrimHitArray &hits, float tol,
                                  int depth) const
{
    const float lo = box[axis == 0 ? 0 : 2], hi = box[axis == 0 ? 1 : 3];
    if (lo > c + tol || hi < c - tol)
        return 0;
    // Two-point pieces are straight and gain nothing from halving. A crossing at a split point can
    // be reported by both halves, and duplicates are not merged here.
    if (depth > 0 && numPoints() > 2) {
        GD_TrimBezierPiece l, r;
        splitHalf(&l, &r, tol * 0.5f);
        return l.intersectAxis(c, axis, hits, tol, depth - 1) +
               r.intersectAxis(c, axis, hits, tol, depth - 1);
    }
    return singleAxisHit(c, axis, hits, tol);
}

namespace {

struct GdPairDistance {
    const GD_TrimBezierPiece *a; // x(1)
    const GD_TrimBezierPiece *b; // x(2)
};

// Half the gradient of |a(x1) - b(x2)|^2 and its Jacobian.
int gdPairResidual(UT_VectorF &x, UT_VectorF &F, UT_MatrixF &J, void *data)
{
    const GdPairDistance &c = *static_cast<const GdPairDistance *>(data);
    UT_Vector2 pa, da, dda, pb, db, ddb;
    c.a->evaluateRates(x(1), pa, da, dda);
    c.b->evaluateRates(x(2), pb, db, ddb);
    const float dx = pa.x() - pb.x(), dy = pa.y() - pb.y();
    auto dot = [](const UT_Vector2 &u, float vx, float vy) { return u.x() * vx + u.y() * vy; };
    const float ab = da.x() * db.x() + da.y() * db.y();
    F(1) = dot(da, dx, dy);
    // This is the gradient component for x(2) with its sign turned, which does not move its zeros.
    // The second row of J follows the same sign, hence +ab and the minus before |db|^2.
    F(2) = dot(db, dx, dy);
    J(1, 1) = dot(dda, dx, dy) + dot(da, da.x(), da.y());
    J(1, 2) = -ab;
    J(2, 1) = ab;
    J(2, 2) = dot(ddb, dx, dy) - dot(db, db.x(), db.y());
    return 1;
}

} // namespace

// Both curves are first replaced by their chords, whose crossing is the answer for two straight
// pieces and the starting guess for the rest.
int
GD_TrimBezierPiece::pairSolve(const GD_TrimBezierPiece &b, GD_TrimHitArray &hits,
                              float tol) const
{
    const GD_TrimBezierPiece &a = *this;
    if (a.numPoints() < 2 || b.numPoints() < 2)
        return 0;
    UT_Vector2 a0 = a.euclidean(0), a1 = a.euclidean(a.numPoints() - 1);
    UT_Vector2 b0 = b.euclidean(0), b1 = b.euclidean(b.numPoints() - 1);
    double rx = double(a1.x()) - a0.x(), ry = double(a1.y()) - a0.y();
    double sx = double(b1.x()) - b0.x(), sy = double(b1.y()) - b0.y();
    double cross = rx * sy - ry * sx;
    double al = 0.5, be = 0.5;
    // Solves a0 + al r = b0 + be s with cross products. For a from (0, 0) to (2, 0) and b from (1,
    // -1) to (1, 3), cross is 8, al is 4/8 = 0.5 and be is 2/8 = 0.25. Parallel chords keep the
    // midpoints.
    if (cross != 0) {
        double qx = double(b0.x()) - a0.x(), qy = double(b0.y()) - a0.y();
        al = (qx * sy - qy * sx) / cross;
        be = (qx * ry - qy * rx) / cross;
    }
    auto clamp01 = [](double v) { return v < 0 ? 0.0 : v > 1 ? 1.0 : v; };
    if (a.numPoints() == 2 && b.numPoints() == 2) {
        // With nearly parallel segments the quotients are unreliable, so a crossing outside either
        // one is dropped. Otherwise the values are clamped, and the distance test below still
        // accepts ends that come within tol.
        if (std::fabs(cross) <= 3e-8 && (al < 0 || al > 1 || be < 0 || be > 1))
            return 0;
        al = clamp01(al);
        be = clamp01(be);
    } else {
        // A chord crossing far off both pieces says little about the curves, so the search starts
        // in the middle. With al = 7 and be = -6 both become 0.5; with al = 7 and be = 0.3 they
        // are clamped to 1 and 0.3.
        if (std::fabs(al) > 5 && std::fabs(be) > 5)
            al = be = 0.5;
        al = clamp01(al);
        be = clamp01(be);
        // Newton's method on the gradient of |a(al) - b(be)|^2, kept on
        // the two pieces: the nearest points, whether the pieces cross or
        // only come close.
        GdPairDistance pair{&a, &b};
        UT_VectorF x(1, 2), lo(1, 2), hi(1, 2);
        x(1) = float(al);
        x(2) = float(be);
        lo(1) = lo(2) = 0;
        hi(1) = hi(2) = 1;
        if (UTsolveNewtonSystemBounded(gdPairResidual, &pair, lo, hi, 0.001f, 3.5e-8f, x, 200) <
            0)
            return 0;
        al = x(1);
        be = x(2);
    }
    UT_Vector2 pa, pb;
    a.evaluate(float(al), pa);
    b.evaluate(float(be), pb);
    float dx = pa.x() - pb.x(), dy = pa.y() - pb.y();
    float d2 = dx * dx + dy * dy;
    // The final test for straight and curved pairs alike. The negated form also refuses a NaN
    // distance.
    if (!(d2 <= tol * tol))
        return 0;
    GD_TrimHit h;
    h.t = a.u0 + float(al) * a.length;
    h.s = b.u0 + float(be) * b.length;
    h.err = d2;
    hits.push_back(h);
    return 1;
}

int
GD_TrimBezierPiece::search(const GD_TrimBezierPiece &b, GD_TrimHitArray &hits, float tol,
                           int depth, long long *steps) const
{
    if (steps)
        ++*steps;
    if (!boxesMeet(b, tol))
        return 0;
    float ext = std::max(std::max(box[1] - box[0], box[3] - box[2]),
                         std::max(b.box[1] - b.box[0], b.box[3] - b.box[2]));
    // Both pieces are halved together, so each level makes up to four pairs, and five levels up to
    // 1024 at the bottom. Halving stops early once neither box is larger than tol.
    if (depth > 0 && ext > tol) {
        GD_TrimBezierPiece al, ar, bl, br;
        splitHalf(&al, &ar, 1e-4f);
        b.splitHalf(&bl, &br, 1e-4f);
        return al.search(bl, hits, tol, depth - 1, steps) +
               al.search(br, hits, tol, depth - 1, steps) +
               ar.search(bl, hits, tol, depth - 1, steps) +
               ar.search(br, hits, tol, depth - 1, steps);
    }
    return pairSolve(b, hits, tol);
}

int
GD_TrimBezierPiece::intersect(const GD_TrimPiece &other, GD_TrimHitArray &hits,
                              float tol) const
{
    if (other.getKind() == GD_PIECE_POLY) {
        const auto &poly = static_cast<const GD_TrimPolyPiece &>(other);
        int sum = 0;
        GD_TrimBezierPiece seg;
        // Segments carry their own loop range, so s comes out in the polyline's parameters without
        // conversion. One seg is reused, as segment overwrites it completely.
        for (int i = 0; i + 1 < poly.numPoints(); i++) {
            poly.segment(i, seg);
            sum += intersect(seg, hits, tol);
        }
        return sum;
    }
    if (other.getKind() != GD_PIECE_BEZIER)
        return 0;
    const auto &b = static_cast<const GD_TrimBezierPiece &>(other);
    // Straight pairs skip the subdivision; the box test here replaces the one search would make.
    if (numPoints() == 2 && b.numPoints() == 2) {
        if (!boxesMeet(b, tol))
            return 0;
        return pairSolve(b, hits, tol);
    }
    return search(b, hits, tol, 5);
}

// ---------------------------------------------------------------------------
// GD_TrimPolyPiece

GD_TrimPiece *
GD_TrimPolyPiece::clone() const
{
    auto *p = new GD_TrimPolyPiece;
    copyInto(*p);
    return p;
}

void
GD_TrimPolyPiece::segment(int i, GD_TrimBezierPiece &seg) const
{
    int n = numPoints();
    // Segments share the loop range equally, whatever their lengths in the plane. Five points over
    // 2 to 4 give h = 0.5, and segment 3 covers 3.5 to 4.
    float h = n > 1 ? length / float(n - 1) : length;
    seg.setSize(2, u0 + float(i) * h, h, rational);
    seg.points[0] = points[size_t(i)];
    seg.points[1] = points[size_t(i) + 1];
    seg.computeBBox();
}

void
GD_TrimPolyPiece::evaluateRates(float t, UT_Vector2 &p, UT_Vector2 &d1, UT_Vector2 &d2) const
{
    int n = numPoints();
    d2 = UT_Vector2(0, 0);
    if (n == 0) {
        p = d1 = UT_Vector2(0, 0);
        return;
    }
    if (n == 1) {
        p = UT_Vector2(points[0].x(), points[0].y());
        d1 = UT_Vector2(0, 0);
        return;
    }
    float s = t * float(n - 1);
    if (!std::isfinite(s))
        s = 0; // a non-finite parameter reads the start
    // The clamp happens in float because converting an out-of-range float to int is undefined.
    // With five points, t = 1 gives s = 4, i = 3 and f = 1, the last point. A t outside 0 to 1
    // extends the first or last segment.
    int i = int(std::min(std::max(s, 0.0f), float(n - 2)));
    float f = s - float(i);
    const UT_Vector3 &a = points[size_t(i)], &b = points[size_t(i) + 1];
    p = UT_Vector2(a.x() + (b.x() - a.x()) * f, a.y() + (b.y() - a.y()) * f);
    d1 = UT_Vector2(b.x() - a.x(), b.y() - a.y());
}

void
GD_TrimPolyPiece::evaluate(float t, UT_Vector2 &p) const
{
    UT_Vector2 d1, d2;
    evaluateRates(t, p, d1, d2);
}

GD_TrimPiece *
GD_TrimPolyPiece::extract(float ua, float ub) const
{
    float lo = u0, hi = u0 + length;
    ua = std::min(std::max(ua, lo), hi);
    ub = std::min(std::max(ub, lo), hi);
    int n = numPoints();
    if (!(ua < ub - 1e-5f) || n < 2)
        return nullptr;
    float h = length / float(n - 1);
    // h is divided by below and the quotient cast to int, so a zero, negative or non-finite step
    // is refused here.
    if (!(h > 0) || !std::isfinite(h))
        return nullptr;
    auto clampSeg = [n](int i) { return i < 0 ? 0 : i > n - 2 ? n - 2 : i; };
    // The clamp matters at the far end: with five points over 0 to 2, ub = 2 gives index 4, which
    // becomes segment 3 at fraction 1.
    int ia = clampSeg(int(std::floor((ua - u0) / h)));
    int ib = clampSeg(int(std::floor((ub - u0) / h)));
    auto lerp = [this](int i, float f) {
        const UT_Vector3 &a = points[size_t(i)], &b = points[size_t(i) + 1];
        return UT_Vector3(a.x() + (b.x() - a.x()) * f, a.y() + (b.y() - a.y()) * f,
                          a.z() + (b.z() - a.z()) * f);
    };
    auto *p = new GD_TrimPolyPiece;
    p->setSize(0, ua, ub - ua, 0);
    p->points.reserve(size_t(ib - ia + 2));
    // The result is a cut point, the original points between, and another cut point. On five
    // points over 0 to 2, the range 0.25 to 1.25 gives ia = 0 and ib = 2, so it holds the middle
    // of segment 0, points 1 and 2, and the middle of segment 2.
    p->points.push_back(lerp(ia, (ua - u0 - float(ia) * h) / h));
    for (int i = ia + 1; i <= ib; i++)
        p->points.push_back(points[size_t(i)]);
    p->points.push_back(lerp(ib, (ub - u0 - float(ib) * h) / h));
    p->computeBBox();
    return p;
}

int
GD_TrimPolyPiece::intersect(const GD_TrimPiece &other, GD_TrimHitArray &hits, float tol) const
{
    int sum = 0;
    GD_TrimBezierPiece seg;
    for (int i = 0; i + 1 < numPoints(); i++) {
        segment(i, seg);
        // If the other piece is a polyline too, this call walks its segments in turn, so the
        // segments are tested pairwise. t stays on this polyline and s on the other.
        sum += seg.intersect(other, hits, tol);
    }
    return sum;
}

// The depth argument goes unused because straight segments need no halving. The whole box is
// tested first, then the box of each segment.
int
GD_TrimPolyPiece::intersectAxis(float c, int axis, GD_TrimHitArray &hits, float tol, int) const
{
    const float lo = box[axis == 0 ? 0 : 2], hi = box[axis == 0 ? 1 : 3];
    if (lo > c + tol || hi < c - tol)
        return 0;
    int sum = 0;
    GD_TrimBezierPiece seg;
    for (int i = 0; i + 1 < numPoints(); i++) {
        segment(i, seg);
        const float slo = seg.box[axis == 0 ? 0 : 2], shi = seg.box[axis == 0 ? 1 : 3];
        if (slo > c + tol || shi < c - tol)
            continue;
        sum += seg.singleAxisHit(c, axis, hits, tol);
    }
    return sum;
}

GD_Primitive *
GD_TrimPolyPiece::makePrimitive(GD_Detail *d) const
{
    int n = numPoints();
    GD_PrimPoly *poly = GD_PrimPoly::build(d, n, 0, 1);
    if (!poly)
        return nullptr;
    // Passes on the stored triples as they are, without dividing by the third component.
    for (int i = 0; i < n; i++)
        poly->getPoint(unsigned(i))->setPos(points[size_t(i)]);
    return poly;
}
