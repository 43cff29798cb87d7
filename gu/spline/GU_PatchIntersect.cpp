// Intersection curves of two Bezier patches: the points where the curves
// cross the patches' boundaries, the march that follows a curve from one
// such point to another, and the driver that hands the traced curves to the
// query record.
#include "gu/ray/GU_BezierHull.h"
#include "gu/ray/GU_CurveNetwork.h"
#include "gu/spline/GU_IsectRegion.h"
#include "gu/ray/GU_RayInfo.h"
#include "math/UT_DenseSolve.h"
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

// A's point at (x2, x3) against B's point on its line of constant s (or t)
// at x1: F = B - A with the Jacobian in (x1, sA, tA).
struct piCorrect {
    const GU_PatchHull *a, *b;
    float fixed;
    int alongT; // 1: B's s fixed, x1 = t; 0: B's t fixed, x1 = s
};

int
piCorrectResidual(UT_VectorF &x, UT_VectorF &F, UT_MatrixF &J, void *data)
{
    const piCorrect &c = *static_cast<const piCorrect *>(data);
    UT_Vector3 B, Bs, Bt, A, As, At, x1, x2, x3;
    float s = c.alongT ? c.fixed : x(1), t = c.alongT ? x(1) : c.fixed;
    c.b->evaluatePartials(s, t, B, Bs, Bt, x1, x2, x3);
    c.a->evaluatePartials(x(2), x(3), A, As, At, x1, x2, x3);
    const UT_Vector3 &Bd = c.alongT ? Bt : Bs;
    for (int k = 0; k < 3; k++) {
        F(k + 1) = B[k] - A[k];
        J(k + 1, 1) = Bd[k];
        J(k + 1, 2) = -As[k];
        J(k + 1, 3) = -At[k];
    }
    return 1;
}

int
piCorrectOn(GU_PatchHull &A, GU_PatchHull &B, int alongT, float fixed, float start, float *out,
            float *sA, float *tA, float tolerance, int maxIterations)
{
    piCorrect ctx{&A, &B, fixed, alongT};
    UT_VectorF x(1, 3), lo(1, 3), hi(1, 3);
    x(1) = start;
    x(2) = std::min(std::max(*sA, 0.0f), 1.0f);
    x(3) = std::min(std::max(*tA, 0.0f), 1.0f);
    // B's parameter may run a little past its patch (the region is
    // enlarged); A's stays on A.
    lo(1) = -0.5f;
    hi(1) = 1.5f;
    lo(2) = lo(3) = 0;
    hi(2) = hi(3) = 1;
    if (!std::isfinite(x(1)))
        return -1;
    if (UTsolveNewtonSystemBounded(piCorrectResidual, &ctx, lo, hi, 1e-7f, tolerance * 1e-3f, x,
                                   maxIterations) < 0)
        return -1;
    UT_Vector3 P, Q;
    float s = alongT ? fixed : x(1), t = alongT ? x(1) : fixed;
    B.evaluate(s, t, P);
    A.evaluate(x(2), x(3), Q);
    if (!((P - Q).length2() <= tolerance * tolerance))
        return -1;
    *out = x(1);
    *sA = x(2);
    *tA = x(3);
    return 0;
}

bool
piInRegion(float s, float t, const float region[4], float grow)
{
    return s >= region[0] - grow && s <= region[1] + grow && t >= region[2] - grow &&
           t <= region[3] + grow;
}

// Unit normal of a patch at (s, t); false where the partials are parallel.
bool
piNormal(const GU_PatchHull &h, float s, float t, UT_Vector3 &n, UT_Vector3 &Ps,
         UT_Vector3 &Pt)
{
    UT_Vector3 P, x1, x2, x3;
    h.evaluatePartials(s, t, P, Ps, Pt, x1, x2, x3);
    n = cross(Ps, Pt);
    float len = float(n.length());
    if (!(len > 1e-20f) || !std::isfinite(len))
        return false;
    n *= 1.0f / len;
    return true;
}

// Direction of the intersection curve in B's parameters at the current
// point, of length |step|: the space tangent nB × nA written in B's
// partials. 0, or -2 where the normals are parallel (the patches touch)
// or B's partials give no solution (a zero determinant).
int
piDirection(const GU_PatchHull &A, const GU_PatchHull &B, const UT_Vector4 &p, float step,
            float *ds, float *dt)
{
    UT_Vector3 nA, nB, As, At, Bs, Bt;
    if (!piNormal(B, p[2], p[3], nB, Bs, Bt) || !piNormal(A, p[0], p[1], nA, As, At))
        return -2;
    UT_Vector3 T = cross(nB, nA);
    float len = float(T.length());
    if (!(len > 1e-6f))
        return -2;
    T *= 1.0f / len;
    // Solve Bs·ds + Bt·dt = T in the two coordinates other than the
    // largest component of nB.
    int big = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(nB[k]) > std::fabs(nB[big]))
            big = k;
    int i = (big + 1) % 3, j = (big + 2) % 3;
    float det = Bs[i] * Bt[j] - Bs[j] * Bt[i];
    float scale = std::max(float(Bs.length() * Bt.length()), FLT_MIN);
    if (!(std::fabs(det) > 1e-12f * scale))
        return -2;
    float a = (T[i] * Bt[j] - T[j] * Bt[i]) / det;
    float b = (Bs[i] * T[j] - Bs[j] * T[i]) / det;
    float n = std::sqrt(a * a + b * b);
    if (!(n > 0) || !std::isfinite(n))
        return -2;
    *ds = a / n * step;
    *dt = b / n * step;
    return 0;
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
        curve.intersectSurfaceImplicit(Q, rec);
    else
        curve.intersectSurface(Q, rec, 4);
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
    float prev = start - 3 * mergeTolerance, lastD2 = 1.0f;
    for (const piHit &h : hits) {
        if (h.t > prev + mergeTolerance) {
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

} // namespace

namespace {

// Corrects x along B's line of constant `fixed` (alongT: the line of
// constant s, x = t): Newton on B = A from x, and when that fails, from the
// root nearest x of the line's matrix polynomial against A's implicit
// form (the line clipped to [lo, hi] round x, so that x sits at its
// middle).
int
piCorrect2(GU_PatchHull &A, GU_PatchHull &B, int alongT, float fixed, float x, float *out,
           float *sA, float *tA, float tolerance, int maxIterations)
{
    const float sA0 = *sA, tA0 = *tA;
    if (piCorrectOn(A, B, alongT, fixed, x, out, sA, tA, tolerance, maxIterations) == 0)
        return 0;
    if (!(x >= 0 && x <= 1))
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
    float tau = 0.5f, ea = -1, eb = -1;
    if (A.solveOnCurve(line, &tau, &ea, &eb, 1e-4f, 100) != 0)
        return -1;
    const float root = lo + tau * (hi - lo);
    *sA = ea >= 0 ? ea : sA0;
    *tA = eb >= 0 ? eb : tA0;
    return piCorrectOn(A, B, alongT, fixed, root, out, sA, tA, tolerance, maxIterations);
}

} // namespace

int
GU_PatchHull::correctT(GU_PatchHull &B, float s, float t, float *tOut, float *sA, float *tA,
                       float tolerance, int maxIterations)
{
    return piCorrect2(*this, B, 1, s, t, tOut, sA, tA, tolerance, maxIterations);
}

int
GU_PatchHull::correctS(GU_PatchHull &B, float s, float t, float *sOut, float *sA, float *tA,
                       float tolerance, int maxIterations)
{
    return piCorrect2(*this, B, 0, t, s, sOut, sA, tA, tolerance, maxIterations);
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

int
GU_PatchHull::traceCurve(std::vector<UT_Vector4> &curve, GU_PatchHull &B, const float region[4],
                         const UT_Vector4 &start, const UT_Vector4 &target, float tol,
                         float regionTol, float stepLength, int branch, int direction,
                         GU_RayInfo &info)
{
    std::vector<UT_Vector4> targets;
    if (target[2] >= 0 || target[3] >= 0)
        targets.push_back(target);
    int reached = -1;
    return traceCurveTo(curve, B, region, start, targets, tol, regionTol, stepLength, branch,
                        direction, info, &reached);
}

int
GU_PatchHull::traceCurveTo(std::vector<UT_Vector4> &curve, GU_PatchHull &B,
                           const float region[4], const UT_Vector4 &start,
                           const std::vector<UT_Vector4> &targets, float tol, float regionTol,
                           float stepLength, int branch, int direction, GU_RayInfo &info,
                           int *reached)
{
    *reached = -1;
    const float step = stepLength * float(direction < 0 ? -1 : 1);
    const float astep = std::fabs(step);
    if (!(astep > 1e-7f) || !std::isfinite(astep))
        return -1;
    // L1 distance in B's parameters below which a target counts as reached.
    const float closeness = 2 * (tol + astep);
    UT_Vector4 cur = start;
    curve.push_back(start);
    auto nearTarget = [&](const UT_Vector4 &p, float limit) {
        for (size_t i = 0; i < targets.size(); i++)
            if (piL1(p, targets[i]) < limit)
                return int(i);
        return -1;
    };
    auto finish = [&]() {
        int i = nearTarget(cur, closeness);
        if (i < 0)
            return -1;
        curve.push_back(targets[size_t(i)]);
        *reached = i;
        return 0;
    };
    if (nearTarget(start, closeness + 1e-7f) >= 0)
        return finish();
    // A curve inside the region is at most a few times the region's
    // perimeter long; more steps than that mean the march is going round.
    const float extent = (region[1] - region[0]) + (region[3] - region[2]) + 4 * regionTol;
    const long long maxSteps = 64 + (long long)(std::min(8 * extent / astep, 1e7f));
    float prevS = 0, prevT = 0;
    long long steps = 0;
    float travelled = 0;
    for (;;) {
        if ((curve.size() & 1023) == 0)
            if (UT_Interrupt *intr = info.myInterrupt)
                if (intr->opInterrupt())
                    return -5;
        if (steps >= maxSteps)
            return -1;
        if (info.myMarchBudget <= 0)
            return -5;
        float ds = 0, dt = 0;
        if (piDirection(*this, B, cur, step, &ds, &dt) < 0) {
            if (!branch || targets.empty())
                return -2;
            // Trace the rest backwards from the target to here.
            const UT_Vector4 &tgt = targets.front();
            std::vector<UT_Vector4> back;
            int r = -1;
            for (int dir : {1, -1}) {
                back.clear();
                int reachedBack = -1;
                std::vector<UT_Vector4> here{cur};
                r = traceCurveTo(back, B, region, tgt, here, 2 * tol, 2 * regionTol,
                                 stepLength * 0.5f, 0, dir, info, &reachedBack);
                if (r == 0 || r == -5)
                    break;
            }
            if (r == 0) {
                // back runs target .. here; append here .. target.
                for (size_t i = back.size(); i-- > 1;)
                    curve.push_back(back[i - 1]);
                *reached = 0;
            }
            return r;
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
        if (nearTarget(cur, closeness) >= 0)
            return finish();
        if (!piInRegion(cur[2], cur[3], region, regionTol))
            return finish();
        // Back onto the curve along the line of B across the larger move.
        float sA = cur[0], tA = cur[1], moved = 0;
        int ok;
        if (std::fabs(dt) < std::fabs(ds)) {
            ok = correctT(B, cur[2], cur[3], &moved, &sA, &tA, tol, 100) == 0 &&
                 std::fabs(moved - cur[3]) <= 5 * astep;
            if (ok)
                cur[3] = moved;
        } else {
            ok = correctS(B, cur[2], cur[3], &moved, &sA, &tA, tol, 100) == 0 &&
                 std::fabs(moved - cur[2]) <= 5 * astep;
            if (ok)
                cur[2] = moved;
        }
        if (!ok) {
            sA = pred[0];
            tA = pred[1];
            if (std::fabs(dt) < std::fabs(ds)) {
                ok = correctS(B, pred[2], pred[3], &moved, &sA, &tA, tol, 100) == 0 &&
                     std::fabs(moved - pred[2]) <= 5 * astep;
                if (ok)
                    cur[2] = moved;
            } else {
                ok = correctT(B, pred[2], pred[3], &moved, &sA, &tA, tol, 100) == 0 &&
                     std::fabs(moved - pred[3]) <= 5 * astep;
                if (ok)
                    cur[3] = moved;
            }
        }
        if (!ok) {
            cur = pred;
            return finish();
        }
        if (!piInRegion(cur[2], cur[3], region, regionTol)) {
            cur = pred;
            return finish();
        }
        cur[0] = sA;
        cur[1] = tA;
        curve.push_back(cur);
        steps++;
        info.myMarchBudget--;
        travelled += std::fabs(ds) + std::fabs(dt);
        if (nearTarget(cur, closeness) >= 0)
            return finish();
        // Back at the start after going round: a closed loop.
        if (travelled > 4 * closeness && piL1(cur, start) < closeness) {
            curve.push_back(start);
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
        myPoints.clear();
        int r = A.traceCurve(myPoints, B, region, start, target, tol, regionTol, step, branch,
                             direction, myInfo);
        for (const UT_Vector4 &p : myPoints)
            curve.append(p);
        return r;
    }
    void boundaryHitsU(float s, float lo, float hi, std::vector<UT_Vector4> &points, float tol,
                       float mergeTol) override
    {
        B.boundaryHitsU(A, s, lo, hi, points, tol, mergeTol, 1);
    }
    void boundaryHitsV(float t, float lo, float hi, std::vector<UT_Vector4> &points, float tol,
                       float mergeTol) override
    {
        B.boundaryHitsV(A, t, lo, hi, points, tol, mergeTol, 1);
    }
    int interrupted() override
    {
        // A spent marching budget stops the tracing like an interrupt.
        return myInfo.myMarchBudget <= 0 || GU_RegionTracer::interrupted();
    }

private:
    GU_PatchHull &A;
    GU_PatchHull &B;
    GU_RayInfo &myInfo;
    std::vector<UT_Vector4> myPoints;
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
    // A patch shrunk to a point (within the tolerance) has no curve to
    // share.
    auto isPoint = [&](const GU_PatchHull &h) {
        for (int k = 0; k < 3; k++)
            if (!(h.box.hi[k] - h.box.lo[k] <= 4 * info.myTol))
                return false;
        return true;
    };
    if (isPoint(A) || isPoint(B))
        return 0;
    const float tol = info.myTol, mergeTol = info.myHitTol, eps = info.myStepTol;
    const float spu = float(std::max(info.myStepsPerUnit, 1));
    const float span = std::max(std::fabs(B.uLength), std::fabs(B.vLength));
    float step = 1.0f / (spu * std::max(span, 1e-6f));
    if (!std::isfinite(step) || step > 0.25f)
        step = 0.25f;
    step = std::max(step, 1e-5f);

    std::vector<UT_Vector4> pts;
    // Boundaries that lie in the other patch give hits all along; once
    // the list is far past what is traced the rest is not searched.
    const size_t enough = 4 * piMaxBoundaryPoints;
    for (int i = 0; i < 4 && pts.size() <= enough; i++) {
        if (i < 2)
            A.boundaryHitsU(B, float(i), 0, 1, pts, tol, mergeTol, 1);
        else
            A.boundaryHitsV(B, float(i - 2), 0, 1, pts, tol, mergeTol, 1);
    }
    size_t mine = pts.size();
    for (int i = 0; i < 4 && pts.size() <= enough; i++) {
        if (i < 2)
            B.boundaryHitsU(A, float(i), 0, 1, pts, tol, mergeTol, 1);
        else
            B.boundaryHitsV(A, float(i - 2), 0, 1, pts, tol, mergeTol, 1);
    }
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
    if (kept.empty()) {
        // No boundary crossing: the patches are apart, or they meet in a
        // closed loop inside both, which is not traced.
        GU_RayMinInfo m;
        m.init(16 * tol * tol, 0);
        m.refine = 1;
        if (A.nearestPair(B, m, GU_HULL_MAX_LEVEL) > 0 && m.d2 <= tol * tol)
            info.myIsectWarnings |= GU_ISECT_WARN_CLOSED_LOOP;
        return 0;
    }
    // The strips of B's domain are traced into a local network, which
    // hands its curves to the record in surface parameters.
    GU_CurveNetwork local;
    piPairTracer tracer(A, B, info);
    const float region[4] = {0, 1, 0, 1};
    if (GUtraceRegion(local, tracer, region, kept, tol, eps, step, 0) < 0)
        return -1;
    if (local.curveCount() == 0)
        return 0;
    local.transform(UT_Vector4(A.uStart, A.vStart, B.uStart, B.vStart),
                    UT_Vector4(A.uLength, A.vLength, B.uLength, B.vLength));
    info.addCurves(local);
    return 1;
}
