// Crossings of a Bezier span with a Bezier patch from the patch's implicit
// form. With the span's homogeneous control points P_k (degree n) and the
// patch's implicit matrices M_X, M_Y, M_Z, M_W, the matrix polynomial
//   Q(λ) = Σ_k C(n, k) (P_k · M) λ^k,   λ = σ / (1 - σ)
// is singular exactly where the span meets the patch's implicit surface.
// Its real eigenvalues in the query window are isolated by searches for
// the eigenvalue nearest the middle of an interval, which exclude a disk
// round that middle and recurse on what is left below and above.
#include "gu/ray/GU_BezierHull.h"
#include "gu/ray/GU_RayInfo.h"
#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_PolyEigen.h"
#include "math/UT_QZ.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Outcomes of the nearest-eigenvalue search.
enum { CSI_ONE_REAL = 0, CSI_TWO_REAL = 1, CSI_COMPLEX = 2 };
static_assert(CSI_ONE_REAL == 0 && CSI_TWO_REAL == 1 && CSI_COMPLEX == 2,
              "UTpolynomialEigenvalue's answers");

// Nested interval searches: each excludes at least the margin round its
// middle; the depth bound holds even for a zero margin.
constexpr int theImplicitMaxDepth = 48;
// The most pencil entries (N x nN) one call builds: bounds the work of a
// synth patch whose implicit form is large.
constexpr long long theMaxPencil = 1 << 16;
// The most eigenvalue searches one call runs; the pencil has at most nN
// eigenvalues, each isolated by a few searches.
constexpr int theMaxSearches = 96;

} // namespace

// The pencil and the work of its searches, for one call.
struct GU_CurvePencil {
    GU_CurvePencil(int N_, int n_)
        : N(N_), n(n_), lead(1, N_, 1, N_), blocks(1, N_, 1, n_ * N_),
          factors(1, N_, 1, n_ * N_), work(1, N_, 1, n_ * N_), perm(1, N_), x(1, n_ * N_),
          y(1, n_ * N_)
    {
    }
    int N, n;
    UT_MatrixF lead, blocks, factors, work;
    UT_IntVector perm;
    UT_VectorF x, y;
    unsigned short rand[3] = {0x330E, 1, 0}; // the 48-bit state seeded with 1
    // Patch degrees for reading (u, v) off an eigenvector; 0 when the
    // eigenvector cannot give them.
    int degU = 0, degV = 0;

    int searches = 0;

    int search(float shift, float tol, float *l1, float *l2)
    {
        // A pencil whose window keeps splitting (nearly tangent or
        // degenerate synth patches) is left to the subdivision.
        if (++searches > theMaxSearches)
            return -1;
        return UTpolynomialEigenvalue(lead, blocks, factors, work, perm, shift, l1, l2, x, y,
                                      0.01f, 6, 1e-5f, tol, 50, rand);
    }
};

int
GU_CurveHull::pencilRoots(GU_PatchHull &patch, GU_CurvePencil &p, float lo, float hi,
                          std::vector<GU_RayHit> &out, int mode, float tau, float m, int depth)
{
    if (depth > theImplicitMaxDepth || !(lo < hi))
        return 0;
    const float c = 0.5f * (lo + hi);
    float u = -1, v = -1;
    float x1 = 0, x2 = 0;
    bool have1 = false, have2 = false;
    float r = m;
    switch (p.search(c, 0.01f, &x1, &x2)) {
    case CSI_ONE_REAL:
        have1 = true;
        r = std::fabs(c - x1) + m;
        if (p.degU && p.degV &&
            !UTpickParameterPair(p.x, p.degU, p.degV, p.n, &u, &v)) {
            u = v = -1;
        }
        break;
    case CSI_TWO_REAL: {
        float cand[2] = {x1, x2};
        for (float &k : cand) {
            if (!(k >= lo - m && k <= hi + m))
                continue;
            float y1 = 0, y2 = 0;
            int s = p.search(k, 1e-4f, &y1, &y2);
            if (s == CSI_ONE_REAL)
                k = y1;
            else if (s == CSI_TWO_REAL)
                k = std::fabs(y1 - k) < std::fabs(y2 - k) ? y1 : y2;
            else
                return -1;
        }
        x1 = cand[0];
        x2 = cand[1];
        have1 = have2 = true;
        r = std::min(std::fabs(c - x1), std::fabs(c - x2)) + m;
        break;
    }
    case CSI_COMPLEX: {
        float y1 = 0, y2 = 0;
        switch (p.search(x1, 0.01f, &y1, &y2)) {
        case CSI_ONE_REAL:
            x1 = y1;
            have1 = true;
            r = std::fabs(c - x1) + m;
            break;
        case CSI_TWO_REAL:
            x1 = y1;
            x2 = y2;
            have1 = have2 = true;
            r = std::min(std::fabs(c - x1), std::fabs(c - x2)) + m;
            break;
        case CSI_COMPLEX:
            // The pair again: no root near its real part.
            x1 = y1;
            r = std::max(std::fabs(x1 - c) - m, m);
            break;
        default: return -1;
        }
        break;
    }
    default: return -1;
    }
    if (!std::isfinite(r) || !(r > 0))
        r = std::max(m, 1e-6f);

    int count = 0;
    if (c - r > lo && !(mode == GU_FIND_FARTHEST && have1)) {
        int below = pencilRoots(patch, p, lo, c - r, out, mode, tau, m, depth + 1);
        if (below < 0)
            return below;
        count = below;
    }
    auto keep = [&](float l, float cu, float cv) {
        if (!(l > lo - m && l < hi + m) || !std::isfinite(l) || l == -1.0f)
            return;
        out.push_back({l / (l + 1), cu, cv, 0});
        count++;
    };
    if (have1)
        keep(x1, u, v);
    if (have2)
        keep(x2, -1, -1);
    if (c + r < hi && !(mode == GU_FIND_NEAREST && count)) {
        int above = pencilRoots(patch, p, c + r, hi, out, mode, tau, m, depth + 1);
        if (above < 0)
            return above;
        count += above;
    }
    return count;
}

namespace {

// A root of the pencil is only as exact as the float implicit form: a few
// Newton steps on C(σ) = S(u, v) (σ within the span's own third of the
// extended curve, u, v local to the patch) bring the pair together. The
// squared gap after the steps; the start is kept when they do not help.
float
csiPolish(const GU_CurveHull &curve, const GU_PatchHull &patch, float *sigma, float *u,
          float *v)
{
    auto gap = [&](float a, float b, float c, UT_Vector3 &F) {
        UT_Vector3 C, S;
        curve.evaluatePoint(a, C);
        patch.evaluate(b, c, S);
        F = C - S;
        return float(F.length2());
    };
    UT_Vector3 F;
    float best = gap(*sigma, *u, *v, F);
    for (int it = 0; it < 8 && best > 0; it++) {
        UT_Vector3 C, Cd, S, Ss, St, x1, x2, x3;
        curve.evaluateTangent(*sigma, C, Cd);
        patch.evaluatePartials(*u, *v, S, Ss, St, x1, x2, x3);
        // Columns of J: C', -S_u, -S_v; solve J d = -F by Cramer's rule.
        const UT_Vector3 a = Cd, b = -Ss, c = -St;
        const double det = dot(a, cross(b, c));
        if (!(std::fabs(det) > 1e-20) || !std::isfinite(det))
            break;
        const UT_Vector3 r = -F;
        const float ns = std::min(std::max(*sigma + float(dot(r, cross(b, c)) / det), 1.0f / 3),
                                  2.0f / 3);
        const float nu = std::min(std::max(*u + float(dot(a, cross(r, c)) / det), 0.0f), 1.0f);
        const float nv = std::min(std::max(*v + float(dot(a, cross(b, r)) / det), 0.0f), 1.0f);
        UT_Vector3 G;
        const float g = gap(ns, nu, nv, G);
        if (!(g < best))
            break;
        *sigma = ns;
        *u = nu;
        *v = nv;
        best = g;
        F = G;
    }
    return best;
}

// Fills the pencil of curve against patch's implicit form; false when an
// entry is not a finite number.
bool
csiFill(GU_CurvePencil &p, const GU_CurveHull &curve, const GU_PatchHull &patch)
{
    const int N = p.N, n = p.n;
    const UT_MatrixF *M[4] = {patch.implicitMatrix(0), patch.implicitMatrix(1),
                              patch.implicitMatrix(2), patch.implicitMatrix(3)};
    bool finite = true;
    for (int k = 0; k <= n; k++) {
        const UT_Vector4 &P = curve.cvs[size_t(k)];
        const float b = GUhullBinomial(n, k);
        for (int i = 1; i <= N; i++)
            for (int j = 1; j <= N; j++) {
                float e = b * (P.x() * (*M[0])(i, j) + P.y() * (*M[1])(i, j) +
                               P.z() * (*M[2])(i, j) + P.w() * (*M[3])(i, j));
                finite = finite && std::isfinite(e);
                if (k == n)
                    p.lead(i, j) = e;
                else
                    p.blocks(i, k * N + j) = -e;
            }
    }
    // (u, v) come off the eigenvector only for a full-size form of a patch
    // of degree 2 or more both ways.
    if (patch.fullRank && patch.cols > 2 && patch.rows > 2) {
        p.degU = patch.cols - 1;
        p.degV = patch.rows - 1;
    }
    return finite;
}

// The implicit form of patch and its size, when the pencil of a span of
// degree n against it may be built.
int
GU_CurvePencilSize(GU_PatchHull &patch, int n)
{
    if (n < 1 || n > GU_HULL_MAX_IMPLICIT_DEGREE || !patch.computeImplicit())
        return 0;
    for (int k = 0; k < 4; k++)
        if (!patch.implicitMatrix(k))
            return 0;
    const int N = patch.implicitMatrix(0)->rows();
    if (N < 1 || (long long)N * N * n > theMaxPencil)
        return 0;
    return N;
}

} // namespace

int
GU_PatchHull::solveOnCurve(GU_CurveHull &curve, float *tau, float *sA, float *tA,
                           float tolerance, int maxIterations)
{
    *sA = *tA = -1;
    const int n = curve.degree();
    const int N = curve.cvs.empty() ? 0 : GU_CurvePencilSize(*this, n);
    if (!N || !(*tau > 0 && *tau < 1))
        return -4;
    GU_CurvePencil p(N, n);
    if (!csiFill(p, curve, *this))
        return -4;
    const float x0 = *tau / (1 - *tau);
    float x1 = 0, x2 = 0;
    float x;
    switch (UTpolynomialEigenvalue(p.lead, p.blocks, p.factors, p.work, p.perm, x0, &x1, &x2,
                                   p.x, p.y, 0.01f, 6, 1e-5f, tolerance,
                                   std::max(maxIterations, 1), p.rand)) {
    case CSI_ONE_REAL:
        x = x1;
        if (p.degU && p.degV && !UTpickParameterPair(p.x, p.degU, p.degV, n, sA, tA))
            *sA = *tA = -1;
        break;
    case CSI_TWO_REAL: x = std::fabs(x1 - x0) <= std::fabs(x2 - x0) ? x1 : x2; break;
    default: return -4;
    }
    if (!std::isfinite(x) || x == -1.0f)
        return -4;
    *tau = x / (1 + x);
    if (!(*sA >= 0 && *sA <= 1 && *tA >= 0 && *tA <= 1))
        *sA = *tA = -1;
    return 0;
}

int
GU_CurveHull::intersectPatchImplicit(GU_PatchHull &patch, GU_RayInfo &info,
                                     const GEO_Primitive *surface)
{
    if (cvs.empty() || patch.points.empty())
        return 0;
    if (!box.overlaps(patch.box))
        return 0;
    const int n = degree();
    // Without an implicit form (a degree above 10, a patch shrunk to a
    // point) or for a span of too high a degree the subdivision answers.
    const int N = GU_CurvePencilSize(patch, n);
    if (!N)
        return intersectPatch(patch, info, GU_HULL_MAX_LEVEL, surface);

    // The span extended to [-1, 2]: its own part is σ in [1/3, 2/3].
    clip(-1, 2);
    GU_CurvePencil p(N, n);
    const bool finite = csiFill(p, *this, patch);

    const float len = uLength != 0 ? uLength : 1.0f;
    float lo = ((info.myTmin - uStart) / len + 1) / 3;
    float hi = ((info.myTmax - uStart) / len + 1) / 3;
    lo = std::min(std::max(lo, 1.0f / 3), 2.0f / 3);
    hi = std::min(std::max(hi, 1.0f / 3), 2.0f / 3);
    std::vector<GU_RayHit> found;
    int r = -1;
    if (finite && std::isfinite(lo) && std::isfinite(hi) && lo <= hi)
        r = pencilRoots(patch, p, lo / (1 - lo), hi / (1 - hi), found, info.findType(), info.myTol,
                     std::max(info.myHitTol, 0.0f), 0);
    // More real roots than the pencil has eigenvalues means the searches
    // went astray.
    if (r < 0 || found.size() > size_t(n) * size_t(N)) {
        clip(1.0f / 3, 2.0f / 3);
        return intersectPatch(patch, info, GU_HULL_MAX_LEVEL, surface);
    }

    const float tol2 = info.myTol * info.myTol;
    int accepted = 0;
    const float uLen = patch.uLength != 0 ? patch.uLength : 1.0f;
    const float vLen = patch.vLength != 0 ? patch.vLength : 1.0f;
    auto offer = [&](float sigma, float u, float v, float d2) {
        const float T = uStart + 3 * (sigma - 1.0f / 3) * uLength;
        accepted += info.insertHit(T, patch.uStart + u * patch.uLength,
                                   patch.vStart + v * patch.vLength, d2, surface);
    };
    for (const GU_RayHit &c : found) {
        const float sigma = std::min(std::max(c.t, 1.0f / 3), 2.0f / 3);
        // A root of the float pencil lies only near its crossing: Newton
        // steps bring the pair together before it is measured, so that
        // a crossing is offered where it is and with its true distance.
        if (c.u != -1 && c.v != -1) {
            float s = sigma;
            float u = std::min(std::max(c.u, 0.0f), 1.0f);
            float v = std::min(std::max(c.v, 0.0f), 1.0f);
            const float d2 = csiPolish(*this, patch, &s, &u, &v);
            if (d2 < tol2) {
                offer(s, u, v, d2);
                continue;
            }
        }
        // Otherwise the point of the patch nearest the root's point, within
        // 4 tolerances: a crossing once polished from there, else the near
        // miss as that search found it.
        UT_Vector3 P;
        evaluatePoint(sigma, P);
        float nu = 0, nv = 0, nd2 = 0;
        if (!patch.closestPoint(P, &nu, &nv, &nd2, 4 * info.myTol))
            continue;
        nu = std::min(std::max((nu - patch.uStart) / uLen, 0.0f), 1.0f);
        nv = std::min(std::max((nv - patch.vStart) / vLen, 0.0f), 1.0f);
        float s = sigma, u = nu, v = nv;
        const float d2 = csiPolish(*this, patch, &s, &u, &v);
        if (d2 < tol2)
            offer(s, u, v, d2);
        else
            offer(sigma, nu, nv, nd2);
    }
    return accepted;
}

int
GU_PatchHull::solveOnCurveVerbose(GU_CurveHull &curve, float *tau, float tolerance,
                                  int maxIterations)
{
    const int n = curve.degree();
    const int N = curve.cvs.empty() ? 0 : GU_CurvePencilSize(*this, n);
    if (!N || !(*tau >= 0 && *tau < 1))
        return -4;
    GU_CurvePencil p(N, n);
    if (!csiFill(p, curve, *this))
        return -4;
    // The block companion pencil (L, R): identity blocks above the
    // diagonal and -Q_0 .. -Q_{n-1} along the last block row of L; R is
    // the identity with Q_n in its last diagonal block.
    const int size = N * n;
    UT_MatrixF L(1, size, 1, size), R(1, size, 1, size);
    L.zero();
    R.identity();
    for (int b = 0; b + 1 < n; b++)
        for (int i = 1; i <= N; i++)
            L(b * N + i, (b + 1) * N + i) = 1;
    const int last = (n - 1) * N;
    for (int i = 1; i <= N; i++) {
        for (int j = 1; j <= size; j++)
            L(last + i, j) = p.blocks(i, j);
        for (int j = 1; j <= N; j++)
            R(last + i, last + j) = p.lead(i, j);
    }

    UT_VectorF x(1, size), y(1, size);
    for (int i = 1; i <= size; i++)
        x(i) = float(std::rand() & 0xFFFF) * (1.0f / 65536);
    x(1) = 1.0f;

    {
        UT_MatrixF a(1, size, 1, size), b(1, size, 1, size);
        a = L;
        b = R;
        if (UTqz(a, b, 0.0001f, 30) == 0) {
            UT_VectorF beta(1, size), betaIm(1, size), re(1, size), im(1, size);
            UTqzEigenvalues(a, b, beta, betaIm, re, im);
            for (int i = 1; i <= size; i++) {
                std::fprintf(stderr, "t:%g + %gi.  ", double(re(i) / beta(i)),
                             double(im(i) / beta(i)));
                if (std::fabs(im(i)) < tolerance)
                    std::fprintf(stderr, "t/s: %g", double(re(i) / beta(i)));
                std::fprintf(stderr, "\n");
            }
        } else {
            std::fprintf(stderr, "Can't decompose matrix!  Argh!\n");
        }
    }

    const float start = *tau / (1 - *tau);
    UT_MatrixF shifted(1, size, 1, size);
    shifted = L;
    shifted.addScaled(R, -start);
    UT_IntVector perm(1, size);
    float parity = 1;
    if (UTluDecompose(shifted, perm, &parity, 1e-5f) != 1)
        return 0;
    // Rayleigh quotient of the pencil at v: (v·Lv) / (v·Rv).
    auto quotient = [&](const UT_VectorF &v) {
        double num = 0, den = 0;
        for (int i = 1; i <= size; i++) {
            double l = 0, r = 0;
            for (int j = 1; j <= size; j++) {
                l += double(L(i, j)) * v(j);
                r += double(R(i, j)) * v(j);
            }
            num += v(i) * l;
            den += v(i) * r;
        }
        return float(num / den);
    };
    float lambda = start, previous = start;
    int passes = 0;
    bool converged = false;
    while (passes < maxIterations) {
        passes++;
        // One inverse-iteration solve: (L - start·R) y = R x.
        for (int i = 1; i <= size; i++) {
            double r = 0;
            for (int j = 1; j <= size; j++)
                r += double(R(i, j)) * x(j);
            y(i) = float(r);
        }
        UTluBackSubstitute(shifted, perm, y);
        const double len = y.norm(2);
        if (!(len > 0) || !std::isfinite(len))
            break;
        for (int i = 1; i <= size; i++)
            x(i) = float(y(i) / len);
        lambda = quotient(x);
        if (!std::isfinite(lambda))
            break;
        if (std::fabs(lambda - previous) <= tolerance) {
            converged = true;
            break;
        }
        previous = lambda;
    }
    if (converged) {
        *tau = lambda / (1 + lambda);
        std::fprintf(stderr, "iterations: %d, lambda: %g start: %g t: %g\n", passes,
                     double(lambda), double(start), double(*tau));
        return 0;
    }
    std::fprintf(stderr, "lambda: %g start: %g t: %g\n", double(lambda), double(start),
                 double(*tau));
    std::fprintf(stderr, "Convergence failed, %d iterations\n", passes);
    return -4;
}
