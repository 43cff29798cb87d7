/*
 * Seeks eigenvalues near a shift by solving again and again with one factorised matrix.
 * UTpolynomialEigenvalue drives the work: it draws a start vector, runs the inverse iteration, may
 * run it again to a finer tolerance, and turns to the pair iteration when that does not settle. It
 * asks for a factorisation in the first stage only, so factors, perm and the shift must stay
 * matched until it returns, while x carries the iterate from stage to stage. Both iterations solve
 * with a = -shift and b = 1. UTpickParameterPair stands apart and reads two ratios out of a
 * coefficient vector.
 */
#include "math/UT_PolyEigen.h"

#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"
#include "util/UT_Rand.h"

#include <cmath>
#include <vector>

namespace {

// Block count of a polynomial stored in an n × k·n matrix.
inline int blockCount(const UT_MatrixF &m)
{
    int n = m.rows();
    // An empty matrix counts as zero blocks, which avoids a division by zero; columns beyond a
    // whole block are ignored.
    return n > 0 ? m.columns() / n : 0;
}

// dst(i) = sum over j of m(i, j)·x(j) for the n rows of m, over columns
// c0..c1 of m and the entries x0.. of x.
void multiplyRange(const UT_MatrixF &m, int c0, int c1, const UT_VectorF &x,
                   int x0, std::vector<double> &dst)
{
    int n = m.rows();
    // The result goes to a separate zero-based buffer, so callers can overwrite x or their own
    // vectors from it afterwards.
    dst.assign(size_t(n), 0.0);
    for (int i = 1; i <= n; i++) {
        double s = 0;
        for (int j = c0; j <= c1; j++)
            s += double(m(i, j)) * x(x0 + j - c0);
        dst[size_t(i - 1)] = s;
    }
}

// Largest absolute entry of x.
double maxAbs(const UT_VectorF &x)
{
    double m = 0;
    for (int i = x.getLow(); i <= x.getHigh(); i++) {
        double v = std::fabs(double(x(i)));
        // A NaN entry fails this comparison and is passed over, and an empty range gives 0, so
        // callers test the result before dividing by it.
        if (v > m)
            m = v;
    }
    return m;
}

// work = blocks with its last block minus sigma·L, then the factorisation
// of the shifted polynomial at -sigma.
int refactorAt(const UT_MatrixF &L, const UT_MatrixF &blocks,
               UT_MatrixF &factors, UT_MatrixF &work, UT_IntVector &perm,
               float sigma, float tiny)
{
    int n = blocks.rows(), k = blockCount(blocks);
    work = blocks;
    int off = (k - 1) * n;
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++)
            work(i, off + j) = work(i, off + j) - sigma * L(i, j);
    return UTfactorShiftedPolynomial(work, -sigma, 1.0f, factors, perm, tiny);
}

// One iterate: the last block of x becomes L times the last block of src
// (src's other entries copied), then the companion solve.
void nextIterate(const UT_MatrixF &L, const UT_MatrixF &factors,
                 const UT_IntVector &perm, float sigma, const UT_VectorF &src,
                 UT_VectorF &dst, int n, int k)
{
    int off = (k - 1) * n;
    for (int i = 1; i <= off; i++)
        dst(i) = src(i);
    // src and dst must be different vectors: each row reads the whole last block of src while dst
    // is being written.
    for (int i = 1; i <= n; i++) {
        double s = 0;
        for (int j = 1; j <= n; j++)
            s += double(L(i, j)) * src(off + j);
        dst(off + i) = float(s);
    }
    UTsolveShiftedPolynomial(factors, -sigma, 1.0f, perm, dst);
}

} // namespace

int UTfactorShiftedPolynomial(const UT_MatrixF &blocks, float a, float b,
                              UT_MatrixF &work, UT_IntVector &perm,
                              float tiny)
{
    double s = double(b) / a;
    if (!(s <= 1.0 / tiny))
        return -3;
    int n = blocks.rows(), k = blockCount(blocks);
    if (n <= 0 || k <= 0 || perm.getHigh() < n)
        return -4;
    work = blocks;
    // Ascending order matters, since each block uses the already combined one before it. With a =
    // -sigma and b = 1 the last block ends as P(sigma) / sigma^(k-1). For n = 1, M0 = -2, M1 = 3,
    // L = 1 and sigma = 4, the caller passes 3 - 4 = -1 as the last block; s = -0.25 makes it -1 -
    // 0.5 = -1.5, which is P(4) / 4 = -6 / 4.
    for (int i = 1; i < k; i++)
        for (int r = 1; r <= n; r++)
            for (int c = 1; c <= n; c++)
                work(r, i * n + c) =
                    float(work(r, i * n + c) - s * work(r, (i - 1) * n + c));
    UT_MatrixF last;
    last.subMatrix(work, 1, n, (k - 1) * n + 1, k * n);
    float parity;
    int r = UTluDecompose(last, perm, &parity, tiny);
    if (r == 1)
        return 0;
    if (r == 0)
        return -1;
    if (r == 2)
        return -2;
    return -4;
}

// Solves the block system whose rows are a·x(i) + b·x(i+1) = rhs(i) for every block but the last,
// and the sum of the unfactorised blocks times x = rhs(k) for the last. Needs work and perm as
// UTfactorShiftedPolynomial left them, with the same a and b.
void UTsolveShiftedPolynomial(const UT_MatrixF &work, float a, float b,
                              const UT_IntVector &perm, UT_VectorF &x)
{
    int n = work.rows(), k = blockCount(work);
    int off = (k - 1) * n;
    for (int i = 1; i <= off; i++)
        x(i) = x(i) / a;
    if (k > 1) {
        std::vector<double> t;
        multiplyRange(work, 1, off, x, 1, t);
        for (int i = 1; i <= n; i++)
            x(off + i) = float(x(off + i) - t[size_t(i - 1)]);
    }
    UT_MatrixF last;
    last.subMatrix(work, 1, n, off + 1, k * n);
    UT_VectorF xl(1, 0);
    xl.subVector(x, off + 1, k * n);
    UTluBackSubstitute(last, perm, xl);
    double ratio = double(b) / a;
    // Runs downwards because each entry needs the finished value one block further on; the last
    // block was solved just above.
    for (int i = off; i >= 1; i--)
        x(i) = float(x(i) - ratio * x(i + n));
}

int UTpolynomialInverseIteration(const UT_MatrixF &L, const UT_MatrixF &blocks,
                                 UT_MatrixF &factors, UT_MatrixF &work,
                                 UT_IntVector &perm, float *shift,
                                 float previousShift, UT_VectorF &x,
                                 UT_VectorF &y, int refactor, float tol,
                                 int maxIter)
{
    int n = blocks.rows(), k = blockCount(blocks);
    int off = (k - 1) * n;
    float sigma0 = *shift;
    double estimate = sigma0;
    double prev = previousShift;
    // A nearly singular result counts as failure here too, since every negative code is caught.
    // Without refactor, the factors must already belong to the value in *shift.
    if (refactor && refactorAt(L, blocks, factors, work, perm, sigma0,
                               1e-7f) < 0)
        return 1;

    std::vector<double> t;
    // The right-hand side of each solve is x with its last block multiplied by L. That product is
    // kept in y, so x itself still holds the plain iterate when the loop ends.
    multiplyRange(L, 1, n, x, off + 1, t);
    for (int i = 1; i <= n; i++)
        y(off + i) = float(t[size_t(i - 1)]);

    // When previousShift is already within tol of *shift, no solve is made and *shift comes back
    // unchanged with result 0.
    for (int it = 0; it < maxIter && std::fabs(estimate - prev) > tol;
         it++) {
        prev = estimate;
        for (int i = 1; i <= n; i++)
            x(off + i) = y(off + i);
        // The solve keeps using sigma0, the shift that was factorised; only the estimate moves.
        UTsolveShiftedPolynomial(factors, -sigma0, 1.0f, perm, x);
        double m = maxAbs(x);
        if (m > 1e-7)
            x /= float(m);

        multiplyRange(blocks, 1, k * n, x, 1, t);
        // N and D are the two halves of the Rayleigh quotient on the companion form. For the
        // leading blocks the companion matrix just picks the next block, hence x(i)·x(i + n); the
        // last block needs the products with blocks and with L.
        double N = 0, D = 0;
        for (int i = 1; i <= off; i++)
            N += double(x(i)) * x(i + n);
        for (int i = 1; i <= n; i++) {
            y(off + i) = float(t[size_t(i - 1)]);
            N += double(y(off + i)) * x(off + i);
        }
        multiplyRange(L, 1, n, x, off + 1, t);
        for (int i = 1; i <= off; i++)
            D += double(x(i)) * x(i);
        for (int i = 1; i <= n; i++) {
            y(off + i) = float(t[size_t(i - 1)]);
            D += double(y(off + i)) * x(off + i);
        }
        estimate = N / D;
        if (!std::isfinite(estimate))
            return -4;
    }
    // Written as a negated test so that a NaN difference also counts as not converged.
    if (!(std::fabs(estimate - prev) <= tol))
        return -4;
    *shift = float(estimate);
    return 0;
}

int UTpolynomialPairIteration(const UT_MatrixF &L, const UT_MatrixF &blocks,
                              UT_MatrixF &factors, UT_MatrixF &work,
                              UT_IntVector &perm, float shift, float *p,
                              float *q, UT_VectorF &x, UT_VectorF &y,
                              int refactor, float tol, int maxIter)
{
    int n = blocks.rows(), k = blockCount(blocks);
    int len = k * n;
    if (refactor &&
        refactorAt(L, blocks, factors, work, perm, shift, 1e-5f) < 0)
        return 1;

    UT_VectorF w1(1, len), w2(1, len);
    // The four vectors are used in rotation, so the newest iterate and the two before it are
    // available without copying. x and y are overwritten as part of the ring.
    UT_VectorF *ring[4] = {&x, &y, &w1, &w2};
    double scale[4] = {1, 1, 1, 1};
    double pOld = 0, qOld = 0, pv = 0, qv = 0;
    double change = HUGE_VAL;
    int cur = 0;
    for (int step = 1; step <= maxIter; step++) {
        int nxt = (cur + 1) & 3;
        nextIterate(L, factors, perm, shift, *ring[cur], *ring[nxt], n, k);
        double f = maxAbs(*ring[nxt]);
        if (f > 1e-7)
            *ring[nxt] /= float(f);
        scale[nxt] = f;
        cur = nxt;
        if (step < 2)
            continue;
        // z, u and w are the newest, previous and second previous iterates, each scaled to largest
        // entry 1. Multiplying by f and g restores the growth that scaling removed, so the fit is
        // for z·f·g = p·(g·u) + q·w.
        const UT_VectorF &z = *ring[cur];
        const UT_VectorF &u = *ring[(cur + 3) & 3];
        const UT_VectorF &w = *ring[(cur + 2) & 3];
        double g = scale[(cur + 3) & 3];
        double uu = UTdot(u, u), uw = UTdot(u, w), ww = UTdot(w, w);
        double zu = UTdot(z, u) * f * g, zw = UTdot(z, w) * f * g;
        double D = ww * uu - uw * uw;
        // u and w are almost parallel, so the two-term fit has no stable solution; one term is
        // fitted and q is set to 0.
        if (D <= 1e-5) {
            qv = 0;
            pv = zu / (uu * g);
        } else {
            pv = (ww * zu - uw * zw) / D / g;
            qv = (uu * zw - uw * zu) / D;
        }
        // The first fit exists at step 2, so there is nothing to compare before step 3; a maxIter
        // below 3 always ends in -4.
        if (step >= 3) {
            change = std::fabs(pv - pOld) + std::fabs(qv - qOld);
            if (change <= 2 * tol)
                break;
        }
        pOld = pv;
        qOld = qv;
    }
    if (!(change < 2 * tol) || !std::isfinite(pv) || !std::isfinite(qv))
        return -4;
    *p = float(pv);
    *q = float(qv);
    return 0;
}

int UTpolynomialEigenvalue(const UT_MatrixF &L, const UT_MatrixF &blocks,
                           UT_MatrixF &factors, UT_MatrixF &work,
                           UT_IntVector &perm, float shift, float *lambda1,
                           float *lambda2, UT_VectorF &x, UT_VectorF &y,
                           float tol, int maxIter, float refineTol,
                           float pairTol, int maxIter2,
                           unsigned short *randState)
{
    double big = 0;
    int bigAt = x.getLow();
    do {
        big = 0;
        for (int i = x.getLow(); i <= x.getHigh(); i++) {
            // Entries fall in the range above -1 up to 1. The draw is repeated while all are below
            // 0.01 in size, which keeps the following division well scaled.
            x(i) = float(2.0 * (0.5 - (randState ? UTerand48(randState) : UTdrand48())));
            if (std::fabs(x(i)) > big) {
                big = std::fabs(x(i));
                bigAt = i;
            }
        }
    } while (big < 0.01);
    x /= x(bigAt);

    float s1 = shift;
    // The previous estimate is placed two tolerances away so that the loop does not stop before
    // its first solve.
    int r = UTpolynomialInverseIteration(L, blocks, factors, work, perm, &s1,
                                         shift - 2 * tol, x, y, 1, tol,
                                         maxIter);
    if (r == 1) {
        *lambda1 = shift;
        return 0;
    }
    if (r == 0) {
        float last = s1;
        int rr = 0;
        if (refineTol < tol) {
            // Restarts from shift, not s1, because the factors belong to shift. If s1 is within
            // refineTol of shift, no further solve is made and the result is shift itself.
            float s2 = shift;
            rr = UTpolynomialInverseIteration(L, blocks, factors, work, perm,
                                              &s2, s1, x, y, 0, refineTol,
                                              maxIter2);
            last = s2;
        }
        *lambda1 = last;
        if (rr == 0)
            return 0;
    }

    float p = 0, q = 0;
    if (UTpolynomialPairIteration(L, blocks, factors, work, perm, shift, &p,
                                  &q, x, y, 0, pairTol, maxIter2) != 0)
        return -2;
    // The recurrence roots m satisfy m² = p·m + q, and each gives an eigenvalue shift + 1/m. With
    // p = 1.5 and q = -0.5, d is 0.25 and e is 0.5, giving shift + 1 and shift + 2. With p = 1 and
    // q = -0.5, d is -1 and den is 2, giving real part shift + 1 and imaginary part 1.
    double pd = p, qd = q;
    double d = pd * pd + 4 * qd;
    if (d < -1e-6) {
        double den = pd * pd - d;
        *lambda1 = float(shift + 2 * pd / den);
        *lambda2 = float(2 * std::sqrt(-d) / den);
        return 2;
    }
    // A d between -1e-6 and 0 is taken as rounding of a double root.
    double e = std::sqrt(d > 0 ? d : 0.0);
    double l1 = shift + 2 / (e + pd);
    double l2 = shift + 2 / (pd - e);
    // With q = 0 the recurrence has one root and the other eigenvalue lies
    // at infinity: report the finite one alone.
    if (std::isfinite(l1) && std::isfinite(l2)) {
        *lambda1 = float(l1);
        *lambda2 = float(l2);
        return 1;
    }
    if (std::isfinite(l1) || std::isfinite(l2)) {
        *lambda1 = float(std::isfinite(l1) ? l1 : l2);
        return 0;
    }
    return -2;
}

int UTpickParameterPair(const UT_VectorF &c, int nu, int nv, int count,
                        float *u, float *v)
{
    if (nu < 2 || nv < 2)
        return 0;
    long long s = 2LL * nu * nv;
    long long need = s * (count > 1 ? count : 1);
    // Blocks beyond the vector would be read past its end: no pair.
    if (c.getLow() > 1 || c.getHigh() < need)
        return 0;
    auto C = [&c](long long i) { return double(c(int(i))); };
    long long k0 = 1;
    if (count > 1) {
        // The last block is used unless its two end entries together are smaller than those of the
        // first block; a tie keeps the last.
        k0 = (count - 1) * s + 1;
        if (std::fabs(C(s * count)) + std::fabs(C((count - 1) * s + 1)) <
            std::fabs(C(s)) + std::fabs(C(1)))
            k0 = 1;
    }
    double e0 = std::fabs(C(k0));
    double e1 = std::fabs(C(k0 + nv - 1));
    if (std::fabs(C(k0 + s - 1)) + std::fabs(C(k0 + s - nv)) >= e0 + e1) {
        double f = C(k0 + s - 1), g = C(k0 + s - nv);
        if (std::fabs(f) >= std::fabs(g)) {
            *u = float(f / (C(k0 + s - nv - 1) + f));
            *v = float(C(k0 + s - 1) / (C(k0 + s - 2) + C(k0 + s - 1)));
        } else {
            *u = float(g / (C(k0 + s - 2 * nv) + g));
            *v = float(C(k0 + s - nv + 1) / (C(k0 + s - nv) + C(k0 + s - nv + 1)));
        }
    } else if (e0 <= e1) {
        *u = float(C(k0 + 2 * nv - 1) / (C(k0 + nv - 1) + C(k0 + 2 * nv - 1)));
        *v = float(C(k0 + nv - 1) / (C(k0 + nv - 2) + C(k0 + nv - 1)));
    } else {
        *u = float(C(k0 + nv) / (C(k0) + C(k0 + nv)));
        *v = float(C(k0 + 1) / (C(k0) + C(k0 + 1)));
    }
    return 1;
}
