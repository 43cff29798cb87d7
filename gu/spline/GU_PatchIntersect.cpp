// Intersection curves of two Bezier patches: the points where the curves
// cross the patches' boundaries, the march that follows a curve from one
// such point to another, and the driver that hands the traced curves to the
// query record.
#include "gu/ray/GU_BezierHull.h"
#include "gu/ray/GU_CurveNetwork.h"
#include "gu/spline/GU_IsectRegion.h"
#include "gu/ray/GU_RayInfo.h"
#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The most boundary points a pair of patches is traced with.
constexpr size_t piMaxBoundaryPoints = 50;

float
piL1(const UT_Vector4 &a, const UT_Vector4 &b)
{
    return std::fabs(a[2] - b[2]) + std::fabs(a[3] - b[3]);
}

bool
piInRegion(float s, float t, const float region[4], float grow)
{
    return s >= region[0] - grow && s <= region[1] + grow && t >= region[2] - grow &&
           t <= region[3] + grow;
}

UT_Vector3
piXYZ(const UT_Vector4 &p)
{
    return UT_Vector3(p.x(), p.y(), p.z());
}

// The point and partials of a surface from its homogeneous point and
// partials (the quotient rule); a zero weight is read as 1.
void
piEuclidean(const UT_Vector4 &P, const UT_Vector4 &Ps, const UT_Vector4 &Pt, UT_Vector3 &X,
            UT_Vector3 &Xs, UT_Vector3 &Xt)
{
    const float inv = 1.0f / (P.w() != 0 ? P.w() : 1.0f);
    X = piXYZ(P) * inv;
    Xs = (piXYZ(Ps) - Ps.w() * X) * inv;
    Xt = (piXYZ(Pt) - Pt.w() * X) * inv;
}

// Direction of the intersection curve in B's parameters where the pencil
// gives none: the space tangent nB × nA written in B's partials, solved in
// the two coordinates other than the largest component of nB, of length
// |step|. P, Ps, Pt are B's homogeneous point and partials at p. Zero
// where the normals are parallel or the partials give no solution.
void
piSurfaceDirection(const GU_PatchHull &A, const UT_Vector4 &p, const UT_Vector4 &P,
                   const UT_Vector4 &Ps, const UT_Vector4 &Pt, float step, float *ds,
                   float *dt)
{
    *ds = *dt = 0;
    UT_Vector3 Bx, Bs, Bt, Ax, As, At;
    piEuclidean(P, Ps, Pt, Bx, Bs, Bt);
    UT_Vector4 a, as, at;
    A.evaluateHomogeneous(p[0], p[1], a, as, at);
    piEuclidean(a, as, at, Ax, As, At);
    UT_Vector3 nB = cross(Bs, Bt), nA = cross(As, At);
    nB.normalize();
    nA.normalize();
    UT_Vector3 T = cross(nB, nA);
    T.normalize();
    int big = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(nB[k]) > std::fabs(nB[big]))
            big = k;
    const int i = (big + 1) % 3, j = (big + 2) % 3;
    const float det = Bs[i] * Bt[j] - Bs[j] * Bt[i];
    // A zero determinant (B's partials parallel in those coordinates)
    // leaves no direction.
    if (!(std::fabs(det) > 0))
        return;
    float u = (T[i] * Bt[j] - T[j] * Bt[i]) / det;
    float v = (Bs[i] * T[j] - Bs[j] * T[i]) / det;
    const float len2 = u * u + v * v;
    if (!std::isfinite(len2))
        return;
    if (len2 > FLT_MIN && len2 != 1) {
        const float len = std::sqrt(len2);
        u /= len;
        v /= len;
    }
    *ds = u * step;
    *dt = v * step;
}

// The record of a hit on a curve of P at (param) mapped to local (s, t,
// s_other, t_other).
struct piHit {
    float t, u, v, d2;
};

void
piBoundaryHits(GU_PatchHull &P, GU_PatchHull &Q, int alongT, float fixed, float lo, float hi,
               std::vector<UT_Vector4> &points, float tolerance, float mergeTolerance,
               int implicitForm)
{
    GU_CurveHull curve;
    if (alongT)
        P.isoCurveU(curve, fixed);
    else
        P.isoCurveV(curve, fixed);
    if (curve.cvs.empty())
        return;
    const float start = alongT ? P.vStart : P.uStart;
    const float length = alongT ? P.vLength : P.uLength;
    GU_RayInfo rec;
    rec.init(hi * length + start, lo * length + start, GU_FIND_ALL, tolerance);
    rec.myHitTol = mergeTolerance;
    if (implicitForm)
        curve.intersectPatchImplicit(Q, rec);
    else
        curve.intersectPatch(Q, rec, 4);
    const std::vector<GU_RayHit> *list = rec.hitList();
    if (!list || list->empty())
        return;
    std::vector<piHit> hits;
    hits.reserve(list->size());
    for (const GU_RayHit &h : *list)
        hits.push_back({h.t, h.u, h.v, h.d});
    std::stable_sort(hits.begin(), hits.end(), [](const piHit &a, const piHit &b) {
        return a.t < b.t - 1e-5f;
    });
    auto record = [&](const piHit &h) {
        float c = length != 0 ? (h.t - start) / length : 0;
        float qs = Q.uLength != 0 ? (h.u - Q.uStart) / Q.uLength : 0;
        float qt = Q.vLength != 0 ? (h.v - Q.vStart) / Q.vLength : 0;
        return alongT ? UT_Vector4(fixed, c, qs, qt) : UT_Vector4(c, fixed, qs, qt);
    };
    // A hit that merges with the one before overwrites that one's record.
    // The first hit of this curve has none to merge with, so it is always
    // appended: with a merge tolerance of 0 or below a hit at the curve's
    // start does not lie past the merge window, and the record before it
    // is another curve's, or there is none.
    const size_t first = points.size();
    float prev = start - 3 * mergeTolerance, lastD2 = 1.0f;
    for (const piHit &h : hits) {
        if (points.size() == first || h.t > prev + mergeTolerance) {
            points.push_back(record(h));
            prev = h.t;
            lastD2 = h.d2;
        } else if (h.d2 < lastD2) {
            points.back() = record(h);
            prev = h.t;
            lastD2 = h.d2;
        }
    }
}

UT_Vector4
piSwapSides(const UT_Vector4 &p)
{
    return UT_Vector4(p[2], p[3], p[0], p[1]);
}

// Whether A and B cross at p = (sA, tA, sB, tB): both have a normal there
// and the normals differ by more than a hundredth of a radian. Where they
// are parallel the patches touch, or one lies on the other: a point within
// the tolerance of both may then lie anywhere within a hundred tolerances
// along them, so it places no curve, and the march finds no direction out
// of it. Where a patch has no normal (its partials are parallel: a
// collapsed edge, or a patch shrunk to a curve) the point does not fix
// where a curve runs on it either.
bool
piCrosses(const GU_PatchHull &A, const GU_PatchHull &B, const UT_Vector4 &p)
{
    UT_Vector3 S, As, At, Bs, Bt, x1, x2, x3;
    A.evaluatePartials(p[0], p[1], S, As, At, x1, x2, x3);
    B.evaluatePartials(p[2], p[3], S, Bs, Bt, x1, x2, x3);
    const UT_Vector3 nA = cross(As, At), nB = cross(Bs, Bt);
    const double a2 = nA.length2(), b2 = nB.length2();
    const double sin2 = 1e-4; // of the smallest angle that counts
    if (!(a2 > sin2 * As.length2() * At.length2()) || !(b2 > sin2 * Bs.length2() * Bt.length2()))
        return false;
    return cross(nA, nB).length2() > sin2 * a2 * b2;
}

// Drops the points of a list, from first on, where the patches touch
// instead of crossing; alongB: the points are (sB, tB, sA, tA). Whether
// any was dropped.
bool
piDropTouching(const GU_PatchHull &A, const GU_PatchHull &B, std::vector<UT_Vector4> &points,
               size_t first, bool alongB)
{
    const size_t before = points.size();
    points.erase(std::remove_if(points.begin() + std::ptrdiff_t(first), points.end(),
                                [&](const UT_Vector4 &p) {
                                    return !piCrosses(A, B, alongB ? piSwapSides(p) : p);
                                }),
                 points.end());
    return points.size() != before;
}

} // namespace

namespace {

// Moves a point of B back onto the intersection along B's line of constant
// `fixed` (alongT: the line of constant s, x its t; else the line of
// constant t, x its s). The line is clipped to the interval centred on x
// with half-width max(x, 1 - x), so that x sits at its middle, and the
// root of its matrix polynomial against A nearest that middle is taken.
int
piCorrect(GU_PatchHull &A, GU_PatchHull &B, int alongT, float fixed, float x, float *out,
          float *sA, float *tA, float tolerance, int maxIterations)
{
    *sA = *tA = -1;
    if (!std::isfinite(x) || !std::isfinite(fixed))
        return -1;
    GU_CurveHull line;
    if (alongT)
        B.isoCurveU(line, fixed);
    else
        B.isoCurveV(line, fixed);
    if (line.cvs.empty())
        return -1;
    const float lo = x < 0.5f ? 2 * x - 1 : 0, hi = x < 0.5f ? 1 : 2 * x;
    line.clip(lo, hi);
    float tau = 0.5f;
    if (A.solveOnCurve(line, &tau, sA, tA, tolerance, maxIterations) != 0)
        return -4;
    *out = lo + tau * (hi - lo);
    return std::isfinite(*out) ? 0 : -1;
}

} // namespace

int
GU_PatchHull::correctT(GU_PatchHull &B, float s, float t, float *tOut, float *sA, float *tA,
                       float tolerance, int maxIterations)
{
    return piCorrect(*this, B, 1, s, t, tOut, sA, tA, tolerance, maxIterations);
}

int
GU_PatchHull::correctS(GU_PatchHull &B, float s, float t, float *sOut, float *sA, float *tA,
                       float tolerance, int maxIterations)
{
    return piCorrect(*this, B, 0, t, s, sOut, sA, tA, tolerance, maxIterations);
}

int
GU_PatchHull::pencilTangent(const UT_Vector4 &P, const UT_Vector4 &Ps, const UT_Vector4 &Pt,
                            float step, float *ds, float *dt) const
{
    *ds = *dt = 0;
    if (!implicitValid)
        return -1;
    const UT_MatrixF *M[4] = {implicitMatrix(0), implicitMatrix(1), implicitMatrix(2),
                              implicitMatrix(3)};
    for (const UT_MatrixF *m : M)
        if (!m)
            return -1;
    const int N = M[0]->getRowHigh() - M[0]->getRowLow() + 1;
    if (N < 1)
        return -1;
    UT_MatrixF m(1, N, 1, N), ms(1, N, 1, N), mt(1, N, 1, N);
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++) {
            float e[4];
            for (int k = 0; k < 4; k++)
                e[k] = (*M[k])(i, j);
            m(i, j) = P.x() * e[0] + P.y() * e[1] + P.z() * e[2] + P.w() * e[3];
            ms(i, j) = Ps.x() * e[0] + Ps.y() * e[1] + Ps.z() * e[2] + Ps.w() * e[3];
            mt(i, j) = Pt.x() * e[0] + Pt.y() * e[1] + Pt.z() * e[2] + Pt.w() * e[3];
        }
    UT_IntVector rowOrder(1, N), colOrder(1, N);
    float sign = 1, f = 0, fs = 0, ft = 0;
    UTeliminateWithPerturbation(m, ms, mt, rowOrder, colOrder, &sign);
    UTdeterminantWithPerturbation(m, ms, mt, rowOrder, colOrder, sign, &f, &fs, &ft);
    // The zero set of f runs along (-f_t, f_s); dividing by the sum of
    // magnitudes first keeps tiny partials from vanishing when squared.
    float u = -ft, v = fs;
    const float sum = std::fabs(u) + std::fabs(v);
    if (sum > FLT_MIN) {
        u /= sum;
        v /= sum;
    }
    const float len2 = u * u + v * v;
    if (len2 > FLT_MIN && len2 != 1) {
        const float len = std::sqrt(len2);
        u /= len;
        v /= len;
    }
    if (!std::isfinite(u) || !std::isfinite(v))
        u = v = 0;
    *ds = u * step;
    *dt = v * step;
    // No gradient: the last pivot does not change to first order, two
    // pivots vanish (the pencil drops rank by two), or the direction
    // collapsed.
    const int rN = rowOrder(N), cN = colOrder(N);
    if (std::fabs(ms(rN, cN)) < 1e-5f && std::fabs(mt(rN, cN)) < 1e-5f)
        return 1;
    if (N > 1 && std::fabs(m(rowOrder(N - 1), colOrder(N - 1))) < 1e-10f)
        return 1;
    if (std::fabs(*ds) + std::fabs(*dt) < 0.01f * std::fabs(step))
        return 1;
    return 0;
}

void
GU_PatchHull::boundaryHitsU(GU_PatchHull &other, float s, float lo, float hi,
                            std::vector<UT_Vector4> &points, float tolerance,
                            float mergeTolerance, int implicitForm)
{
    piBoundaryHits(*this, other, 1, s, lo, hi, points, tolerance, mergeTolerance, implicitForm);
}

void
GU_PatchHull::boundaryHitsV(GU_PatchHull &other, float t, float lo, float hi,
                            std::vector<UT_Vector4> &points, float tolerance,
                            float mergeTolerance, int implicitForm)
{
    piBoundaryHits(*this, other, 0, t, lo, hi, points, tolerance, mergeTolerance, implicitForm);
}

void
GU_PatchHull::boundaryHits(GU_PatchHull &other, std::vector<UT_Vector4> &points, float tolerance,
                           float mergeTolerance)
{
    for (int i = 0; i < 2; i++)
        boundaryHitsU(other, float(i), 0, 1, points, tolerance, mergeTolerance, 1);
    for (int i = 0; i < 2; i++)
        boundaryHitsV(other, float(i), 0, 1, points, tolerance, mergeTolerance, 1);
}

int
GU_PatchHull::traceCurve(GU_IsectCurve &curve, GU_PatchHull &B, const float region[4],
                         const UT_Vector4 &start, const UT_Vector4 &target, float tol,
                         float regionTol, float stepLength, int branch, int direction,
                         GU_RayInfo &info)
{
    GU_PatchHull &A = *this;
    const float step = stepLength * float(direction < 0 ? -1 : 1);
    const float astep = std::fabs(step);
    if (!(astep > 0) || !std::isfinite(astep))
        return -1;
    const bool hasTarget =
        !(target[0] == -1 && target[1] == -1 && target[2] == -1 && target[3] == -1);
    // L1 distance in B's parameters within which the target counts as
    // reached.
    const float closeness = 2 * (tol + astep);
    auto toTarget = [&](const UT_Vector4 &p) { return hasTarget ? piL1(p, target) : 1e30f; };
    A.computeImplicit();

    UT_Vector4 cur = start;
    curve.append(start);
    auto finish = [&]() {
        if (toTarget(cur) < closeness) {
            curve.append(target);
            return 0;
        }
        return -1;
    };
    UT_Vector4 P, Ps, Pt;
    B.evaluateHomogeneous(cur[2], cur[3], P, Ps, Pt);
    if (toTarget(start) <= closeness)
        return finish();

    // A curve inside the region is at most a few times the region's
    // perimeter long; more steps than that mean the march is going round.
    const float extent = (region[1] - region[0]) + (region[3] - region[2]) + 4 * regionTol;
    if (!std::isfinite(extent))
        return -1;
    const long long maxSteps = 64 + (long long)(std::min(8 * extent / astep, 1e7f));
    float prevS = 0, prevT = 0, travelled = 0;
    long long steps = 0;
    for (;;) {
        if ((curve.entries() & 1023) == 0)
            if (UT_Interrupt *intr = info.myInterrupt)
                if (intr->opInterrupt())
                    return -5;
        if (info.myMarchBudget <= 0)
            return -5;
        if (steps >= maxSteps)
            return -1;

        // Along the zero set of the pencil's determinant, or, where it has
        // no gradient, along the surfaces' common tangent.
        float ds = 0, dt = 0;
        if (A.pencilTangent(P, Ps, Pt, step, &ds, &dt) != 0) {
            piSurfaceDirection(A, cur, P, Ps, Pt, step, &ds, &dt);
            if (std::fabs(ds) + std::fabs(dt) < 0.5f * astep) {
                // Without a target there is nothing to trace back from.
                if (!branch || !hasTarget)
                    return -2;
                // The rest is traced backwards, from the target to here.
                GU_IsectCurve back;
                int r = -1;
                for (int dir : {1, -1}) {
                    back.clear();
                    r = A.traceCurve(back, B, region, target, cur, 2 * tol, 2 * regionTol,
                                     0.5f * stepLength, 0, dir, info);
                    if (r == 0 || r == -5)
                        break;
                }
                curve.appendReversed(back);
                return r;
            }
        }
        if (steps > 0 && ds * prevS + dt * prevT < 0) {
            ds = -ds;
            dt = -dt;
        }
        prevS = ds;
        prevT = dt;

        UT_Vector4 pred = cur;
        pred[2] += ds;
        pred[3] += dt;
        cur = pred;
        if (toTarget(cur) < closeness)
            return finish();
        if (!piInRegion(cur[2], cur[3], region, regionTol))
            return finish();

        // Back onto the curve across the direction of travel: along B's
        // line of constant s when the step ran mostly in s, else along its
        // line of constant t; the other line only when the step leans
        // towards it.
        const bool alongT = std::fabs(dt) < std::fabs(ds);
        float sA = -1, tA = -1, moved = 0;
        auto correct = [&](bool inT) {
            const int k = inT ? 3 : 2;
            const int r = inT ? A.correctT(B, pred[2], pred[3], &moved, &sA, &tA, 1e-4f, 100)
                              : A.correctS(B, pred[2], pred[3], &moved, &sA, &tA, 1e-4f, 100);
            if (r != 0 || !(std::fabs(moved - pred[k]) <= 5 * astep))
                return false;
            cur[k] = moved;
            return true;
        };
        bool ok = correct(alongT);
        if (!ok && (alongT ? dt / ds : ds / dt) > 0.001f) {
            cur = pred;
            ok = correct(!alongT);
        }
        if (!piInRegion(cur[2], cur[3], region, regionTol)) {
            cur = pred;
            return finish();
        }

        // A's parameters: those the corrector read off, when they hold;
        // else A's point nearest B's; else the crossing of B's line
        // through the prediction with A.
        bool placed = false;
        if (ok) {
            B.evaluateHomogeneous(cur[2], cur[3], P, Ps, Pt);
            const UT_Vector3 Q = piXYZ(P) * (1.0f / (P.w() != 0 ? P.w() : 1.0f));
            if (sA >= 0 && sA <= 1 && tA >= 0 && tA <= 1) {
                UT_Vector3 X;
                A.evaluate(sA, tA, X);
                placed = (X - Q).length() <= tol;
            }
            if (!placed) {
                GU_RayMinInfo m;
                m.init(16 * tol * tol, 1e-14f);
                m.refine = 1;
                if (A.nearestPoint(Q, m, GU_HULL_MAX_LEVEL) > 0) {
                    sA = A.uLength != 0 ? (m.u1 - A.uStart) / A.uLength : 0;
                    tA = A.vLength != 0 ? (m.v1 - A.vStart) / A.vLength : 0;
                    placed = true;
                }
            }
            if (placed) {
                cur[0] = sA;
                cur[1] = tA;
            }
        }
        if (!placed) {
            cur = pred;
            std::vector<UT_Vector4> hits;
            if (alongT)
                B.boundaryHitsU(A, pred[2], 0, 1, hits, tol, 0.01f, 0);
            else
                B.boundaryHitsV(A, pred[3], 0, 1, hits, tol, 0.01f, 0);
            float best = 1e15f;
            const UT_Vector4 *nearest = nullptr;
            for (const UT_Vector4 &h : hits) {
                const float d = std::fabs(h[0] - pred[2]) + std::fabs(h[1] - pred[3]);
                if (d < best) {
                    best = d;
                    nearest = &h;
                }
            }
            if (!nearest || best > 5 * astep)
                return finish();
            cur = piSwapSides(*nearest);
            B.evaluateHomogeneous(cur[2], cur[3], P, Ps, Pt);
        }

        curve.append(cur);
        steps++;
        info.myMarchBudget--;
        travelled += std::fabs(ds) + std::fabs(dt);
        if (toTarget(cur) <= closeness)
            return finish();
        // Back at the start after going round: a closed loop. Without a
        // target the loop is the whole curve and the march ends there
        // instead of going round for ever; with one, a loop that came
        // back without meeting it never will, so the target was not
        // reached.
        if (travelled > 4 * closeness && piL1(cur, start) < closeness) {
            if (hasTarget)
                return -1;
            curve.append(start);
            return 0;
        }
    }
}

namespace {

// The marcher and iso-line crossings of one patch pair, as the region
// tracing asks for them: A is the patch whose implicit form is used, B the
// patch whose domain is cut.
class piPairTracer : public GU_RegionTracer {
public:
    piPairTracer(GU_PatchHull &a, GU_PatchHull &b, GU_RayInfo &info)
        : GU_RegionTracer(info.myInterrupt), A(a), B(b), myInfo(info)
    {
    }

    int traceCurve(GU_IsectCurve &curve, const float region[4], const UT_Vector4 &start,
                   const UT_Vector4 &target, float tol, float regionTol, float step, int branch,
                   int direction) override
    {
        return A.traceCurve(curve, B, region, start, target, tol, regionTol, step, branch,
                            direction, myInfo);
    }
    // The crossings of a cut line: where it only touches A (a line of B
    // lying on A) it crosses nothing.
    void boundaryHitsU(float s, float lo, float hi, std::vector<UT_Vector4> &points, float tol,
                       float mergeTol) override
    {
        const size_t first = points.size();
        B.boundaryHitsU(A, s, lo, hi, points, tol, mergeTol, 1);
        touched |= piDropTouching(A, B, points, first, true);
    }
    void boundaryHitsV(float t, float lo, float hi, std::vector<UT_Vector4> &points, float tol,
                       float mergeTol) override
    {
        const size_t first = points.size();
        B.boundaryHitsV(A, t, lo, hi, points, tol, mergeTol, 1);
        touched |= piDropTouching(A, B, points, first, true);
    }
    int interrupted() override
    {
        // A spent marching budget stops the tracing like an interrupt.
        return myInfo.myMarchBudget <= 0 || GU_RegionTracer::interrupted();
    }

    // Some cut line touched A without crossing it.
    bool touched = false;

private:
    GU_PatchHull &A;
    GU_PatchHull &B;
    GU_RayInfo &myInfo;
};

} // namespace

int
GU_PatchHull::intersectPatch(GU_PatchHull &B, GU_RayInfo &info)
{
    GU_PatchHull &A = *this;
    if (A.points.empty() || B.points.empty())
        return 0;
    if (!A.box.overlaps(B.box))
        return 0;
    const float tol = info.myTol, mergeTol = info.myHitTol, eps = info.myStepTol;
    // The tracer's step in B's local units: one over the steps per unit of
    // surface parameter times B's longer side, however coarse that is (a
    // count below one and a side of no length would give no finite step;
    // a step below 1e-5 would march for ever).
    const float spu = float(std::max(info.myStepsPerUnit, 1));
    const float span = std::max(std::fabs(B.uLength), std::fabs(B.vLength));
    const float step = std::max(1.0f / (spu * std::max(span, 1e-6f)), 1e-5f);

    std::vector<UT_Vector4> pts;
    A.boundaryHits(B, pts, tol, mergeTol);
    const size_t mine = pts.size();
    B.boundaryHits(A, pts, tol, mergeTol);
    for (size_t i = mine; i < pts.size(); i++)
        pts[i] = piSwapSides(pts[i]);

    // A point survives when no later one lies within a quarter of the step
    // tolerance in B's parameters.
    std::vector<UT_Vector4> kept;
    for (size_t i = 0; i < pts.size(); i++) {
        bool dup = false;
        for (size_t j = i + 1; j < pts.size() && !dup; j++)
            dup = piL1(pts[i], pts[j]) < 0.25f * eps;
        if (!dup)
            kept.push_back(pts[i]);
    }
    if (info.myHitLimit)
        return int(kept.size());
    if (kept.size() > piMaxBoundaryPoints) {
        info.myIsectWarnings |= GU_ISECT_WARN_TOO_MANY_POINTS;
        return 0;
    }
    // Where the patches touch they do not cross: such points are not traced
    // (patches that lie on one another touch all along their boundaries).
    const bool touched = piDropTouching(A, B, kept, 0, false);
    if (kept.empty() && touched) {
        info.myIsectWarnings |= GU_ISECT_WARN_TOUCHING;
        return 0;
    }
    if (kept.empty()) {
        // No boundary crossing: the patches are apart, touch, or meet in a
        // closed loop inside both, which is not traced. Only a pair within
        // the tolerance tells: the search looks no farther and ends at the
        // first pair within half of it. Patches that meet answer from the
        // first pairs of pieces whose boxes overlap; pieces of patches
        // shrunk to curves all lie near one another, and a minimisation
        // between them may take thousands of steps: the search minimises
        // sixteen pairs at most.
        GU_RayMinInfo m;
        m.init(tol * tol, 0.25f * tol * tol);
        m.refine = 1;
        m.minimisations = 16;
        if (A.nearestPair(B, m, GU_HULL_MAX_LEVEL) > 0 && m.d2 <= tol * tol) {
            auto local = [](float x, float start, float length) {
                return length != 0 ? (x - start) / length : 0;
            };
            const UT_Vector4 at(local(m.u1, A.uStart, A.uLength), local(m.v1, A.vStart, A.vLength),
                                local(m.u2, B.uStart, B.uLength), local(m.v2, B.vStart, B.vLength));
            info.myIsectWarnings |=
                piCrosses(A, B, at) ? GU_ISECT_WARN_CLOSED_LOOP : GU_ISECT_WARN_TOUCHING;
        }
        return 0;
    }
    // The strips of B's domain are traced into a local network, which
    // hands its curves to the record in surface parameters.
    GU_CurveNetwork local;
    piPairTracer tracer(A, B, info);
    const float region[4] = {0, 1, 0, 1};
    const int traced = GUtraceRegion(local, tracer, region, kept, tol, eps, step, 0);
    if (touched || tracer.touched)
        info.myIsectWarnings |= GU_ISECT_WARN_TOUCHING;
    if (traced == GU_TRACE_REGION_TOO_MANY_CUTS) {
        // Crossings all along the cut lines, as along the boundaries of
        // a pair with too many boundary points: not traced either.
        info.myIsectWarnings |= GU_ISECT_WARN_TOO_MANY_POINTS;
        return 0;
    }
    if (traced < 0)
        return -1;
    if (local.curveCount() == 0)
        return 0;
    local.transform(UT_Vector4(A.uStart, A.vStart, B.uStart, B.vStart),
                    UT_Vector4(A.uLength, A.vLength, B.uLength, B.vLength));
    info.addCurves(local);
    return 1;
}
