#include "math/UT_QZ.h"

#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Householder vector of x[0..m-1] into v[0..m-1] (v[0] = 1); returns beta.
double householder(const double *x, double *v, int m)
{
    double sigma = 0;
    for (int i = 1; i < m; i++) {
        sigma += x[i] * x[i];
        v[i] = x[i];
    }
    if (sigma == 0) {
        v[0] = 1;
        for (int i = 1; i < m; i++)
            v[i] = 0;
        return 0;
    }
    double mu = std::sqrt(x[0] * x[0] + sigma);
    double v0 = x[0] <= 0 ? x[0] - mu : -sigma / (x[0] + mu);
    double beta = 2 * v0 * v0 / (sigma + v0 * v0);
    v[0] = 1;
    for (int i = 1; i < m; i++)
        v[i] /= v0;
    return beta;
}

// Rows r0..r0+m-1, columns c0..c1 of a become (I - beta·v·vᵀ)·a, v over
// 1..m: a rank-one update of each column's view by beta·v·(vᵀ·column).
// w is the caller's vector over 1..1 for the product.
void reflectRows(UT_MatrixF &a, const UT_VectorF &v, double beta, int r0,
                 int c0, int c1, UT_VectorF &w)
{
    if (beta == 0)
        return;
    int m = v.length();
    UT_MatrixF col;
    for (int c = c0; c <= c1; c++) {
        col.subMatrix(a, r0, r0 + m - 1, c, c);
        col.rowVecMult(v, w);
        col.addOuterProduct(float(-beta), v, w);
    }
}

// Columns c0..c0+m-1, rows r0..r1 of a become a·(I - beta·v·vᵀ): a
// rank-one update of each row's view by beta·(row·v)·vᵀ.
void reflectCols(UT_MatrixF &a, const UT_VectorF &v, double beta, int c0,
                 int r0, int r1, UT_VectorF &w)
{
    if (beta == 0)
        return;
    int m = v.length();
    UT_MatrixF row;
    for (int r = r0; r <= r1; r++) {
        row.subMatrix(a, r, r, c0, c0 + m - 1);
        row.colVecMultStrict(v, w);
        row.addOuterProduct(float(-beta), w, v);
    }
}

// The Householder vector of x[0..m-1] into v over 1..m (v's own block is
// reused when it holds m elements); returns beta.
double householderInto(const double *x, int m, double *work, UT_VectorF &v)
{
    double beta = householder(x, work, m);
    v.init(1, m);
    for (int i = 0; i < m; i++)
        v(i + 1) = float(work[i]);
    return beta;
}

// Givens pair (c, s) for (a, b) that zeroes b.
void givens(double a, double b, double &c, double &s)
{
    if (std::fabs(b) < 1e-20) {
        c = 1;
        s = 0;
    } else if (std::fabs(b) > std::fabs(a)) {
        double tau = -a / b;
        s = 1 / std::sqrt(1 + tau * tau);
        c = tau * s;
    } else {
        double tau = -b / a;
        c = 1 / std::sqrt(1 + tau * tau);
        s = tau * c;
    }
}

// Rows r0, r1 over columns c0..c1: r0' = c·r0 - s·r1, r1' = c·r1 + s·r0
// (the two rows are the first and last of the view).
void rotateRows(UT_MatrixF &a, double c, double s, int r0, int r1, int c0,
                int c1)
{
    UT_MatrixF view;
    view.subMatrix(a, r0, r1, c0, c1);
    view.rotateRows(float(c), float(s));
}

// The same on columns k0, k1 over rows r0..r1.
void rotateCols(UT_MatrixF &a, double c, double s, int k0, int k1, int r0,
                int r1)
{
    UT_MatrixF view;
    view.subMatrix(a, r0, r1, k0, k1);
    view.rotateCols(float(c), float(s));
}

int isSquareFromOne(const UT_MatrixF &a)
{
    return a.getRowLow() == 1 && a.getColLow() == 1 &&
           a.getRowHigh() == a.getColHigh();
}

// A pencil the steps below can index: both matrices square, from 1 and of
// one size. Any other pair would be read and written past its ends.
int isPencil(const UT_MatrixF &a, const UT_MatrixF &b)
{
    return isSquareFromOne(a) && isSquareFromOne(b) && a.rows() == b.rows();
}

} // namespace

void UThouseholder(const UT_VectorF &x, UT_VectorF &v, float *beta)
{
    int lo = x.getLow(), m = x.length();
    if (m <= 0) {
        *beta = 0;
        return;
    }
    double xs[64], vs[64];
    double *xp = xs, *vp = vs;
    double *heap = nullptr;
    if (m > 64) {
        heap = new double[2 * size_t(m)];
        xp = heap;
        vp = heap + m;
    }
    for (int i = 0; i < m; i++)
        xp[i] = x(lo + i);
    *beta = float(householder(xp, vp, m));
    // A v too short for x takes x's range rather than being written past
    // its end.
    if (v.length() < m)
        v.init(x.getLow(), x.getHigh());
    int vlo = v.getLow();
    for (int i = 0; i < m; i++)
        v(vlo + i) = float(vp[i]);
    delete[] heap;
}

void UThouseholderOfColumn(const UT_MatrixF &a, UT_VectorF &v, float *beta)
{
    int len;
    if (a.columns() == 1)
        len = a.rows();
    else if (a.rows() == 1)
        len = a.columns();
    else
        return;
    UT_VectorF x(1, len);
    for (int i = 1; i <= len; i++)
        x(i) = a.columns() == 1 ? a(a.getRowLow() + i - 1, a.getColLow())
                                : a(a.getRowLow(), a.getColLow() + i - 1);
    UThouseholder(x, v, beta);
}

void UTtriangulariseByHouseholder(UT_MatrixF &b, UT_MatrixF &a, UT_MatrixF *q)
{
    int rl = b.getRowLow(), rh = b.getRowHigh();
    int cl = b.getColLow(), ch = b.getColHigh();
    int n = b.rows() < b.columns() ? b.rows() : b.columns();
    int m = b.rows();
    // Each reflection spans b's rows from j on in a and q too: a matrix of
    // another row count cannot take it, and nothing is changed.
    if (a.rows() != m || (q && q->rows() != m))
        return;
    double *x = new double[2 * size_t(m > 0 ? m : 1)];
    double *work = x + m;
    UT_VectorF v(1, m > 0 ? m : 1), w(1, 1);
    for (int j = 0; j < n; j++) {
        int r0 = rl + j, c0 = cl + j;
        int len = rh - r0 + 1;
        for (int i = 0; i < len; i++)
            x[i] = b(r0 + i, c0);
        double beta = householderInto(x, len, work, v);
        reflectRows(b, v, beta, r0, c0, ch, w);
        reflectRows(a, v, beta, a.getRowLow() + j, a.getColLow(),
                    a.getColHigh(), w);
        if (q)
            reflectRows(*q, v, beta, q->getRowLow() + j,
                        q->getColLow() + j, q->getColHigh(), w);
    }
    delete[] x;
}

void UTreducePencil(UT_MatrixF &a, UT_MatrixF &b)
{
    if (!isPencil(a, b))
        return;
    int n = a.rows();
    UTtriangulariseByHouseholder(b, a, nullptr);
    double c, s;
    for (int j = 1; j <= n - 2; j++) {
        for (int i = n; i >= j + 2; i--) {
            givens(a(i - 1, j), a(i, j), c, s);
            rotateRows(a, c, s, i - 1, i, j, n);
            rotateRows(b, c, s, i - 1, i, i - 1, n);
            a(i, j) = 0;
            givens(-b(i, i), b(i, i - 1), c, s);
            rotateCols(a, c, s, i - 1, i, 1, n);
            rotateCols(b, c, s, i - 1, i, 1, i);
            b(i, i - 1) = 0;
        }
    }
}

void UTchaseZero(UT_MatrixF &a, UT_MatrixF &b, int k)
{
    if (!isPencil(a, b) || k < 1 || k > a.rows())
        return;
    int n = a.rows();
    double c, s;
    for (int i = k + 1; i <= n; i++) {
        givens(b(i - 1, i), b(i, i), c, s);
        rotateRows(b, c, s, i - 1, i, i, n);
        rotateRows(a, c, s, i - 1, i, i - 2 > 1 ? i - 2 : 1, n);
        b(i, i) = 0;
        if (i - 1 > 1) {
            givens(-a(i, i - 1), a(i, i - 2), c, s);
            rotateCols(a, c, s, i - 2, i - 1, 1, i);
            rotateCols(b, c, s, i - 2, i - 1, 1, i);
            a(i, i - 2) = 0;
        }
    }
    if (n >= 2) {
        givens(-a(n, n), a(n, n - 1), c, s);
        rotateCols(a, c, s, n - 1, n, 1, n);
        rotateCols(b, c, s, n - 1, n, 1, n);
        a(n, n - 1) = 0;
    }
    b(n, n) = 0;
}

namespace {

// The double-shift step with the reflection vector v and the product w of
// the rank-one updates made by the caller: UTqz makes them once per solve,
// so that its steps allocate nothing. v holds at least three elements.
void qzStep(UT_MatrixF &a, UT_MatrixF &b, UT_VectorF &v, UT_VectorF &prod)
{
    int n = a.rows();
    if (n < 3)
        return;
    int m = n - 1;
    // Entries of M = A·B⁻¹ needed for the first column of the shifted
    // product and for the trailing 2×2 block's trace and determinant.
    double a11 = a(1, 1), a21 = a(2, 1), a12 = a(1, 2), a22 = a(2, 2);
    double a32 = a(3, 2);
    double b11 = b(1, 1), b12 = b(1, 2), b22 = b(2, 2);
    double M11 = a11 / b11;
    double M21 = a21 / b11;
    double M12 = a12 / b22 - a11 * b12 / (b11 * b22);
    double M22 = a22 / b22 - a21 * b12 / (b11 * b22);
    double M32 = a32 / b22;

    double amm = a(m, m), amm1 = a(m, m - 1), amn = a(m, n), anm = a(n, m);
    double ann = a(n, n);
    double bmm = b(m, m), bm1m1 = b(m - 1, m - 1), bm1m = b(m - 1, m);
    double bm1n = b(m - 1, n), bmn = b(m, n), bnn = b(n, n);
    double Mmm = amm / bmm - amm1 * bm1m / (bm1m1 * bmm);
    double Mnn = ann / bnn - anm * bmn / (bmm * bnn);
    double Mnm = anm / bmm;
    double t = -(bm1n / bm1m1 - bm1m * bmn / (bm1m1 * bmm)) / bnn;
    double Mmn = amm1 * t + amm * (-bmn / (bmm * bnn)) + amn / bnn;

    double S = Mmm + Mnn;
    double P = Mmm * Mnn - Mmn * Mnm;
    double x = M11 * M11 + M12 * M21 - S * M11 + P;
    double y = M21 * (M11 + M22 - S);
    double z = M21 * M32;

    double w[3], work[3], beta;
    for (int k = 1; k <= n - 2; k++) {
        w[0] = x;
        w[1] = y;
        w[2] = z;
        beta = householderInto(w, 3, work, v);
        reflectRows(a, v, beta, k, k - 1 > 1 ? k - 1 : 1, n, prod);
        reflectRows(b, v, beta, k, k, n, prod);

        int rmax = k + 3 < n ? k + 3 : n;
        w[0] = b(k + 2, k + 2);
        w[1] = b(k + 2, k + 1);
        w[2] = b(k + 2, k);
        beta = householderInto(w, 3, work, v);
        std::swap(v(1), v(3));
        reflectCols(a, v, beta, k, 1, rmax, prod);
        reflectCols(b, v, beta, k, 1, k + 2, prod);

        w[0] = b(k + 1, k + 1);
        w[1] = b(k + 1, k);
        beta = householderInto(w, 2, work, v);
        std::swap(v(1), v(2));
        reflectCols(a, v, beta, k, 1, rmax, prod);
        reflectCols(b, v, beta, k, 1, k + 1, prod);

        x = a(k + 1, k);
        y = a(k + 2, k);
        if (k < n - 2)
            z = a(k + 3, k);
    }
    w[0] = x;
    w[1] = y;
    beta = householderInto(w, 2, work, v);
    reflectRows(a, v, beta, n - 1, n - 2, n, prod);
    reflectRows(b, v, beta, n - 1, n - 1, n, prod);

    w[0] = b(n, n);
    w[1] = b(n, n - 1);
    beta = householderInto(w, 2, work, v);
    std::swap(v(1), v(2));
    reflectCols(a, v, beta, n - 1, 1, n, prod);
    reflectCols(b, v, beta, n - 1, 1, n, prod);
}

} // namespace

void UTqzStep(UT_MatrixF &a, UT_MatrixF &b)
{
    if (!isPencil(a, b))
        return;
    UT_VectorF v(1, 3), prod(1, 1);
    qzStep(a, b, v, prod);
}

namespace {

// A diagonal entry of b that the QZ step cannot divide by: below eps, or
// exactly zero (which also covers eps = 0), or not a number.
inline int negligible(float v, float eps)
{
    return std::fabs(v) < eps || v == 0.0f || std::isnan(v);
}

} // namespace

int UTqz(UT_MatrixF &a, UT_MatrixF &b, float eps, int iterationFactor)
{
    if (!isPencil(a, b))
        return -1;
    int n = a.rows();
    if (n < 2)
        return 0;
    UTreducePencil(a, b);

    long long stepsLeft = (long long)n * iterationFactor;
    // Zero chases deflate one row each, so there are never more than n of
    // them per block; the bound only guards against a pencil of NaNs,
    // whose chases would otherwise never end.
    long long chasesLeft = (long long)n * n + n;
    int q = 0;
    int testLo = 2, testHi = n;
    UT_MatrixF va, vb;
    // The work vectors of every QZ step of this solve.
    UT_VectorF stepV(1, 3), stepProd(1, 1);
    for (;;) {
        if (stepsLeft <= 0 || chasesLeft <= 0) {
            if (q != n)
                return -1;
            break;
        }
        for (int k = testLo; k <= testHi; k++)
            if (std::fabs(a(k, k - 1)) <
                eps * (std::fabs(a(k - 1, k - 1)) + std::fabs(a(k, k))))
                a(k, k - 1) = 0;

        // Grow the finished trailing part; a 2×2 block counts only when it
        // stands alone.
        int first = 1, prevNonZero = 0;
        for (int r = n - q; r >= 2; r--) {
            if (a(r, r - 1) == 0.0f) {
                q++;
                prevNonZero = 0;
            } else if (first || !prevNonZero) {
                q++;
                prevNonZero = 1;
            } else {
                q--;
                break;
            }
            first = 0;
        }
        if (q >= n - 1)
            q = n;
        if (q == n)
            break;

        int hi = n - q;
        int lo = hi;
        while (lo > 1 && a(lo, lo - 1) != 0.0f)
            lo--;
        va.subMatrix(a, lo, hi, lo, hi);
        vb.subMatrix(b, lo, hi, lo, hi);
        int size = hi - lo + 1;
        int zeroAt = 0;
        for (int i = 1; i <= size; i++)
            if (negligible(vb(i, i), eps)) {
                zeroAt = i;
                break;
            }
        if (zeroAt) {
            UTchaseZero(va, vb, zeroAt);
            chasesLeft--;
        } else {
            qzStep(va, vb, stepV, stepProd);
            stepsLeft--;
        }
        testLo = lo + 1;
        testHi = hi;
    }

    for (int k = 2; k <= n; k++) {
        if (a(k, k - 1) == 0.0f)
            continue;
        va.subMatrix(a, k - 1, k, k - 1, k);
        vb.subMatrix(b, k - 1, k, k - 1, k);
        if (std::fabs(b(k - 1, k - 1)) < eps)
            UTchaseZero(va, vb, 1);
        else if (std::fabs(b(k, k)) < eps)
            UTchaseZero(va, vb, 2);
    }
    return 0;
}

void UTqzEigenvalues(const UT_MatrixF &a, const UT_MatrixF &b,
                     UT_VectorF &beta, UT_VectorF &betaIm,
                     UT_VectorF &alphaRe, UT_VectorF &alphaIm)
{
    // b is read over a's range, so a b of any other shape is refused as
    // UTqz refuses it (a smaller one would be read past its end).
    if (!isPencil(a, b))
        return;
    int n = a.rows();
    // Every vector is written at 1..n.
    for (const UT_VectorF *v : {&beta, &betaIm, &alphaRe, &alphaIm})
        if (v->getHigh() != n || v->getLow() > 1)
            return;
    int k = 1;
    while (k <= n) {
        betaIm(k) = 0;
        if (k == n || a(k + 1, k) == 0.0f) {
            alphaRe(k) = a(k, k);
            alphaIm(k) = 0;
            beta(k) = b(k, k);
            k++;
            continue;
        }
        betaIm(k + 1) = 0;
        double bb = double(b(k, k)) * b(k + 1, k + 1);
        beta(k) = beta(k + 1) = float(bb);
        double h = (double(b(k, k + 1)) * a(k + 1, k) -
                    (double(b(k + 1, k + 1)) * a(k, k) +
                     double(b(k, k)) * a(k + 1, k + 1))) *
                   0.5;
        double d = h * h - (double(a(k + 1, k + 1)) * a(k, k) -
                            double(a(k, k + 1)) * a(k + 1, k)) *
                               bb;
        if (d >= 0) {
            double r = std::sqrt(d);
            alphaRe(k) = float(r - h);
            alphaRe(k + 1) = float(-h - r);
            alphaIm(k) = alphaIm(k + 1) = 0;
        } else {
            double r = std::sqrt(-d);
            alphaRe(k) = alphaRe(k + 1) = float(-h);
            alphaIm(k) = float(r);
            alphaIm(k + 1) = float(-r);
        }
        k += 2;
    }
}
