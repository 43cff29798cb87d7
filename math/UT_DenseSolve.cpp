/*
 * Solves small dense systems by elimination, in float storage with the inner arithmetic done in
 * double. The LU routines form one chain: the decomposition overwrites its matrix with both
 * factors and a list of row swaps, and substitution, inversion and the Newton loop use those two
 * together. The complete-pivoting routines instead leave rows and columns in place and reach them
 * through order tables, so their results make sense only when read through those tables. The
 * determinant routine multiplies up the pivots that the perturbed elimination leaves behind.
 */
#include "math/UT_DenseSolve.h"

#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <cmath>
#include <utility>
#include <vector>

// The sum of x[k]·y[k] for k < n in double, over four partial sums so
// that the products do not wait on one another.
static double
dotRun(const float *x, const float *y, int n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += double(x[k]) * y[k];
        s1 += double(x[k + 1]) * y[k + 1];
        s2 += double(x[k + 2]) * y[k + 2];
        s3 += double(x[k + 3]) * y[k + 3];
    }
    // The tail joins s0: for n = 6 one group of four runs, then k = 4 and 5 land here. With n <= 0
    // neither loop runs and the sum is 0, which the first row and column of the decomposition rely
    // on.
    for (; k < n; ++k)
        s0 += double(x[k]) * y[k];
    return (s0 + s1) + (s2 + s3);
}

int
UTluDecompose(UT_MatrixF &a, UT_IntVector &perm, float *parity, float tiny)
{
    // Worked example: rows (1, 2) and (3, 4) have scales 1/2 and 1/4, so column 1 offers 0.5 and
    // 0.75 and row 2 becomes the pivot. The result is rows (3, 4) and (1/3, 0.667) with perm(1) =
    // 2 and parity -1, and the determinant is -1 · 3 · 0.667 = -2.
    int n = a.getRowHigh() - a.getRowLow() + 1;
    *parity = 1.0f;
    if (n <= 0)
        return 0;

    // Implicit scaling: each row is weighed by its largest element. A zero
    // row, or one holding a value that is not finite, makes the matrix
    // unusable; it is left unchanged.
    std::vector<double> scale(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) {
            double v = a(i, j);
            if (!std::isfinite(v))
                return 0;
            v = std::fabs(v);
            if (v > big)
                big = v;
        }
        if (big == 0.0)
            return 0;
        scale[size_t(i)] = 1.0 / big;
    }

    int result = 1;
    // Column j is gathered into a contiguous buffer so that every inner sum
    // is a dot product of two contiguous runs.
    std::vector<float> col(size_t(n) + 1);
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i)
            col[size_t(i)] = a(i, j);
        // Entries above the diagonal must be finished from the top down, since each dot product
        // reads the entries of col already reduced before it.
        for (int i = 1; i < j; ++i)
            col[size_t(i)] = float(
                col[size_t(i)] - dotRun(a.row(i) + 1, col.data() + 1, i - 1));
        double big = 0.0;
        int imax = j;
        for (int i = j; i <= n; ++i) {
            col[size_t(i)] = float(
                col[size_t(i)] - dotRun(a.row(i) + 1, col.data() + 1, j - 1));
            double cand = scale[size_t(i)] * std::fabs(double(col[size_t(i)]));
            // Because of >=, a tie goes to the lower row.
            if (cand >= big) {
                big = cand;
                imax = i;
            }
        }
        for (int i = 1; i <= n; ++i)
            a(i, j) = col[size_t(i)];
        // Whole rows are exchanged, including the multipliers already stored to the left of column
        // j, so that L stays consistent with the final row order.
        if (imax != j) {
            float *ri = a.row(imax);
            float *rj = a.row(j);
            for (int k = 1; k <= n; ++k) {
                float t = ri[k];
                ri[k] = rj[k];
                rj[k] = t;
            }
            *parity = -*parity;
            // Row j is settled and its scale is not read again, so only the displaced row's scale
            // needs to be kept.
            scale[size_t(imax)] = scale[size_t(j)];
        }
        perm(j) = imax;
        // The replacement is positive even for a small negative pivot. The code 2 then stays set
        // for the remaining columns.
        if (std::fabs(a(j, j)) < tiny) {
            a(j, j) = tiny;
            result = 2;
        }
        // A zero pivot (only possible with tiny <= 0) or one that overflowed
        // cannot be divided by: report the matrix as singular.
        if (a(j, j) == 0.0f || !std::isfinite(a(j, j)))
            return 0;
        if (j < n) {
            double inv = 1.0 / double(a(j, j));
            for (int i = j + 1; i <= n; ++i)
                a(i, j) = float(a(i, j) * inv);
        }
    }
    return result;
}

void
UTluBackSubstitute(const UT_MatrixF &lu, const UT_IntVector &perm,
                   UT_VectorF &b)
{
    int n = lu.getRowHigh() - lu.getRowLow() + 1;
    // Index of the first nonzero entry met in the permuted right side, 0 while there is none.
    // Leading zeros contribute nothing to the sums, which shortens the work for the unit vectors
    // of UTluInvert.
    int ii = 0;
    for (int i = 1; i <= n; ++i) {
        // perm is a sequence of swaps to replay in order, not a finished permutation. Since
        // perm(i) >= i, a swap never disturbs the entries already solved.
        int ip = perm(i);
        double sum = b(ip);
        b(ip) = b(i);
        if (ii != 0) {
            for (int k = ii; k < i; ++k)
                sum -= double(lu(i, k)) * b(k);
        } else if (sum != 0.0) {
            ii = i;
        }
        b(i) = float(sum);
    }
    for (int i = n; i >= 1; --i) {
        double sum = b(i);
        for (int k = i + 1; k <= n; ++k)
            sum -= double(lu(i, k)) * b(k);
        // Only U is divided by its diagonal; the ones on the diagonal of L are implied and not
        // stored. This needs a decomposition that did not return 0.
        b(i) = float(sum / lu(i, i));
    }
}

void
UTluInvert(const UT_MatrixF &lu, const UT_IntVector &perm,
           UT_MatrixF &inverse)
{
    int n = lu.getRowHigh() - lu.getRowLow() + 1;
    if (n <= 0)
        return;
    UT_VectorF col(1, n);
    for (int j = 1; j <= n; ++j) {
        // The solve overwrites col, so the unit vector is rebuilt for each column. inverse must be
        // a different matrix from lu, which is read again every time.
        col.zero();
        col(j) = 1.0f;
        UTluBackSubstitute(lu, perm, col);
        for (int i = 1; i <= n; ++i)
            inverse(i, j) = col(i);
    }
}

static double
absSum(const UT_VectorF &v)
{
    double sum = 0.0;
    for (int i = v.getLow(); i <= v.getHigh(); ++i)
        sum += std::fabs(double(v(i)));
    return sum;
}

static int
newtonSolve(UT_NewtonFunction fn, void *data, const UT_VectorF *low,
            const UT_VectorF *high, float tolx, float tolf, UT_VectorF &x,
            int maxTrials)
{
    int n = x.length();
    if (maxTrials < 1 || n <= 0)
        return 0;
    int xl = x.getLow();
    // f shares the index range of x, while the step p and the Jacobian count from 1; xl + i - 1
    // converts between them.
    UT_VectorF f(xl, x.getHigh());
    UT_VectorF p(1, n);
    UT_MatrixF jac(1, n, 1, n);
    UT_IntVector perm(1, n);
    for (int trial = 1; trial <= maxTrials; ++trial) {
        // The decomposition below destroys jac, so fn has to fill it again on each trial. A
        // starting point that already meets tolf returns before any step is taken.
        fn(x, f, jac, data);
        if (absSum(f) <= tolf)
            return 1;
        float parity;
        int code = UTluDecompose(jac, perm, &parity, 1e-20f);
        // A replaced pivot counts as failure too, as dividing by 1e-20 would produce a
        // meaninglessly large step. x is still the point at which fn was last called.
        if (code == 0 || code == 2)
            return -1;
        for (int i = 1; i <= n; ++i)
            p(i) = -f(xl + i - 1);
        UTluBackSubstitute(jac, perm, p);
        for (int i = 1; i <= n; ++i) {
            int xi = xl + i - 1;
            x(xi) += p(i);
            // The step is cut along with x: from 0.5 with a step of 1 and a high bound of 1, x
            // goes to 1.5 and back to 1, and p(i) becomes 0.5.
            if (low && high) {
                if (x(xi) < (*low)(xi)) {
                    p(i) += (*low)(xi) - x(xi);
                    x(xi) = (*low)(xi);
                } else if (x(xi) > (*high)(xi)) {
                    p(i) += (*high)(xi) - x(xi);
                    x(xi) = (*high)(xi);
                }
            }
        }
        // This success rests on the step length alone; f has not been evaluated at the new x.
        if (absSum(p) <= tolx)
            return 1;
    }
    return 0;
}

int
UTsolveNewtonSystem(UT_NewtonFunction fn, void *data, float tolx, float tolf,
                    UT_VectorF &x, int maxTrials)
{
    return newtonSolve(fn, data, nullptr, nullptr, tolx, tolf, x, maxTrials);
}

int
UTsolveNewtonSystemBounded(UT_NewtonFunction fn, void *data,
                           const UT_VectorF &low, const UT_VectorF &high,
                           float tolx, float tolf, UT_VectorF &x,
                           int maxTrials)
{
    return newtonSolve(fn, data, &low, &high, tolx, tolf, x, maxTrials);
}

namespace {

// Position of the largest |a| met by a complete-pivoting search; positions
// index the row and column order tables.
struct Pivot {
    double value = 0.0;
    int rowPos = 0;
    int colPos = 0;

    void offer(double v, int rp, int cp)
    {
        v = std::fabs(v);
        // The strict comparison from 0 keeps the first of equal entries and ignores zeros, so a
        // value still at 0 means that no usable pivot remains.
        if (v > value) {
            value = v;
            rowPos = rp;
            colPos = cp;
        }
    }
};

} // namespace

int
UTeliminateFull(UT_MatrixF &a, UT_IntVector &rowOrder, float tol)
{
    int rl = a.getRowLow();
    int cl = a.getColLow();
    int nrows = a.rows();
    int ncols = a.columns();
    if (nrows <= 0 || ncols <= 0)
        return 0;
    for (int i = 0; i < nrows; ++i)
        rowOrder(rl + i) = rl + i;
    std::vector<int> colOrder(static_cast<size_t>(ncols));
    for (int j = 0; j < ncols; ++j)
        colOrder[size_t(j)] = cl + j;

    Pivot best;
    for (int i = 0; i < nrows; ++i)
        for (int j = 0; j < ncols; ++j)
            best.offer(a(rl + i, cl + j), i, j);

    // For rows (1, 2) and (2, 4) with tol 0, the 4 is the first pivot, the one remaining entry
    // becomes 1 - 0.5 · 2 = 0, and the loop ends with rank 1.
    int k = 0;
    // A NaN never compares greater, so it is never chosen as a pivot.
    while (k < nrows && k < ncols && best.value > double(tol)) {
        std::swap(colOrder[size_t(k)], colOrder[size_t(best.colPos)]);
        std::swap(rowOrder(rl + k), rowOrder(rl + best.rowPos));
        int p = rowOrder(rl + k);
        int pc = colOrder[size_t(k)];
        double pivot = a(p, pc);
        // The positions have been used by now, so the search restarts here and is fed by the
        // elimination itself, which saves a separate scan per step.
        best = Pivot();
        for (int rp = k + 1; rp < nrows; ++rp) {
            int r = rowOrder(rl + rp);
            double ar = a(r, pc);
            // A row with nothing in the pivot column is unchanged by this
            // step but still offers its later entries as pivots.
            double m = ar / pivot;
            for (int qp = k + 1; qp < ncols; ++qp) {
                int q = colOrder[size_t(qp)];
                if (ar != 0.0)
                    a(r, q) = float(a(r, q) - m * a(p, q));
                best.offer(a(r, q), rp, qp);
            }
        }
        ++k;
    }
    return k;
}

void
UTeliminateWithPerturbation(UT_MatrixF &a, UT_MatrixF &b, UT_MatrixF &c,
                            UT_IntVector &rowOrder, UT_IntVector &colOrder,
                            float *sign)
{
    int n = a.getRowHigh() - a.getRowLow() + 1;
    *sign = 1.0f;
    for (int i = 1; i <= n; ++i) {
        rowOrder(i) = i;
        colOrder(i) = i;
    }
    if (n <= 0)
        return;

    Pivot best;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            best.offer(a(i, j), i, j);

    // When the rest of a is zero the loop stops early, but the order tables remain complete
    // permutations and b and c keep their reduced entries for the determinant.
    for (int k = 1; k <= n && best.value > 0.0; ++k) {
        if (best.colPos != k) {
            std::swap(colOrder(k), colOrder(best.colPos));
            *sign = -*sign;
        }
        if (best.rowPos != k) {
            std::swap(rowOrder(k), rowOrder(best.rowPos));
            *sign = -*sign;
        }
        int p = rowOrder(k);
        int pc = colOrder(k);
        double pivot = a(p, pc);
        best = Pivot();
        for (int rp = k + 1; rp <= n; ++rp) {
            int r = rowOrder(rp);
            double m = a(r, pc) / pivot;
            // The perturbed pivot-column entries must be eliminated to first
            // order even where a itself has a zero there.
            double mb = (b(r, pc) - m * b(p, pc)) / pivot;
            // mb and mc are the rates of change of the multiplier m. With a(r, pc) = 2, pivot 4,
            // b(r, pc) = 3 and b(p, pc) = 2, m is 0.5 and mb is (3 - 0.5 · 2) / 4 = 0.5.
            double mc = (c(r, pc) - m * c(p, pc)) / pivot;
            bool touch = m != 0.0 || mb != 0.0 || mc != 0.0;
            for (int qp = k + 1; qp <= n; ++qp) {
                int q = colOrder(qp);
                if (touch) {
                    double apq = a(p, q);
                    // This is the product rule applied to m · a(p, q); the term mb · b(p, q) is of
                    // second order and is dropped.
                    b(r, q) = float(b(r, q) - (m * b(p, q) + mb * apq));
                    c(r, q) = float(c(r, q) - (m * c(p, q) + mc * apq));
                    a(r, q) = float(a(r, q) - m * apq);
                }
                best.offer(a(r, q), rp, qp);
            }
        }
    }
}

void
UTdeterminantWithPerturbation(const UT_MatrixF &a, const UT_MatrixF &b,
                              const UT_MatrixF &c,
                              const UT_IntVector &rowOrder,
                              const UT_IntVector &colOrder, float sign,
                              float *det, float *dB, float *dC)
{
    int n = a.getRowHigh() - a.getRowLow() + 1;
    double d0 = sign;
    double db = 0.0;
    double dc = 0.0;
    for (int i = 1; i <= n; ++i) {
        int r = rowOrder(i);
        int q = colOrder(i);
        double d = a(r, q);
        // Product rule over the pivots, where d0 must still be the product before this pivot, so
        // it is updated last. With sign 1, pivots 2 and 3 and b entries 1 and 4, db goes 1, then 3
        // · 1 + 4 · 2 = 11. Nothing is divided by a pivot, so a zero one still gives the right
        // rate.
        db = d * db + double(b(r, q)) * d0;
        dc = d * dc + double(c(r, q)) * d0;
        d0 = d * d0;
    }
    *det = float(d0);
    *dB = float(db);
    *dC = float(dc);
}
