// The collocation solvers of the NURB curve: values given at parameters
// become control points for a basis the caller has built. A row holds the
// basis functions (or their rates of change) at one parameter; the k values
// of a row go to the columns span - (k - 1) + j taken modulo the number of
// control points, so that the functions of a closed basis wrap onto the
// first control points. Small systems are decomposed densely; long open
// plain interpolations go to a sparse matrix and biconjugate gradients.
//
// Every solver checks its inputs before it allocates and solves the columns
// into scratch; ctrl is written when every column succeeded, except that a
// sparse solve that fails on one column still hands back the columns it
// solved before it.
#include "gu/spline/GU_CurveSolverState.h"
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Basis.h"
#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_SparseMatrix.h"
#include "math/UT_VectorF.h"
#include "util/UT_IntArray.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const float GS_PIVOT_FLOOR = 1e-20f;
// A pivot below this fraction of its row's largest value is rounding noise
// (64 units of single precision).
const double GS_PIVOT_RELATIVE = 64.0 * 1.1920929e-7;
// A solution whose one-step correction exceeds this fraction of its
// largest value has no correct digit worth keeping (a condition number
// near 1e5 in single precision).
const double GS_REFINE_LIMIT = 1e-2;
const float GS_SAME_PARAM = 1e-5f;
const float GS_SPARSE_TOL = 1e-6f;
const float GS_SPARSE_ACCEPT = 1e-3f;

GU_CurveSolverState theSolverState;

// The basis can take rows for nrows control points: an order in 2..11 and
// at least one span.
bool gsBasisUsable(const GB_NURBBasis &basis, int nrows)
{
    int k = basis.getOrder();
    return nrows >= 1 && k >= 2 && k <= GB_Basis::theMaxOrder && basis.getLength() >= 2 * k;
}

bool gsParamsFinite(const UT_VectorF &params, int first, int count, int step)
{
    if (params.getLow() > first || params.getHigh() < first + (count - 1) * step)
        return false;
    for (int i = 0; i < count; i++)
        if (!std::isfinite(params(first + i * step)))
            return false;
    return true;
}

// The rate-th rates of the k functions non-zero at u, and the column of the
// first of them (not yet wrapped). -1 for a parameter outside the basis.
int gsRow(const GB_NURBBasis &basis, float u, int span, int rate, float *row)
{
    if (span < 0)
        return -1;
    basis.evalBasis(u, span, rate, row);
    return span - (basis.getOrder() - 1);
}

int gsWrap(int column, int n)
{
    int c = column % n;
    return c < 0 ? c + n : c;
}

// A (rows and columns 1..N, zero) gets row i of the rate-th rates at u.
void gsAddDenseRow(UT_MatrixF &A, int i, int first, const float *row, int k, int N)
{
    for (int j = 0; j < k; j++)
        A(i + 1, gsWrap(first + j, N) + 1) += row[j];
}

// Decomposes A (1..N) and solves it for every column of rhs (rows 0..N-1,
// columns c0..c1); ctrl receives the solution when every value is finite.
int gsSolveDense(UT_MatrixF &A, const UT_MatrixF &rhs, int N, UT_MatrixF &ctrl)
{
    UT_IntVector perm(1, N);
    float parity;
    // The largest value of every row, to judge each pivot against its row.
    std::vector<double> rowMax(size_t(N) + 1, 0.0);
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N; j++)
            rowMax[size_t(i)] = std::max(rowMax[size_t(i)], std::fabs(double(A(i, j))));
    // The system before decomposition, to measure what each solution misses.
    UT_MatrixF system(1, N, 1, N);
    system = A;
    // A pivot that had to be replaced by the floor means the system is
    // singular to working precision: its solution would be noise.
    if (UTluDecompose(A, perm, &parity, GS_PIVOT_FLOOR) != 1)
        return 0;
    // So is a pivot that is only rounding noise beside the largest value of
    // its row: an exactly singular system (a closed even-order interpolation
    // through an even number of points, with its knots at the parameters)
    // leaves such a pivot in single precision, and its solution is huge and
    // meaningless although every value is finite.
    for (int j = 1; j <= N; j++) {
        std::swap(rowMax[size_t(j)], rowMax[size_t(perm(j))]);
        if (std::fabs(double(A(j, j))) < GS_PIVOT_RELATIVE * rowMax[size_t(j)])
            return 0;
    }
    int c0 = rhs.getColLow(), c1 = rhs.getColHigh();
    UT_MatrixF out(0, N - 1, c0, c1);
    UT_VectorF b(1, N), fix(1, N);
    for (int j = c1; j >= c0; j--) {
        for (int i = 0; i < N; i++)
            b(i + 1) = rhs(rhs.getRowLow() + i, j);
        UTluBackSubstitute(A, perm, b);
        double largest = 0;
        for (int i = 0; i < N; i++) {
            if (!std::isfinite(b(i + 1)))
                return 0;
            out(i, j) = b(i + 1);
            largest = std::max(largest, std::fabs(double(b(i + 1))));
        }
        // One step of refinement tells how far the solution is from the
        // system's: the correction is about the condition number times the
        // rounding of single precision. A system that is singular (or as
        // good as singular) in single precision can pass every pivot test
        // and still give a huge solution that meets none of its rows; its
        // correction is then as large as the solution itself.
        for (int i = 1; i <= N; i++) {
            double r = rhs(rhs.getRowLow() + i - 1, j);
            for (int q = 1; q <= N; q++)
                r -= double(system(i, q)) * double(b(q));
            fix(i) = float(r);
        }
        UTluBackSubstitute(A, perm, fix);
        for (int i = 1; i <= N; i++)
            if (!(std::fabs(double(fix(i))) <= GS_REFINE_LIMIT * largest))
                return 0;
    }
    ctrl.init(0, N - 1, c0, c1);
    ctrl = out;
    return 1;
}

// The biconjugate solver passes a transpose flag; a diagonal is its own
// transpose.
void gsInterpPreconditionT(const UT_VectorF &b, UT_VectorF &x, int)
{
    GUinterpPrecondition(b, x);
}

void gsDividePrecondition(const UT_VectorF *d, const UT_VectorF &b, UT_VectorF &x)
{
    if (!d)
        return;
    x.zero();
    for (int i = 0; i <= x.getHigh(); i++) {
        float di = (i >= d->getLow() && i <= d->getHigh()) ? (*d)(i) : 0.0f;
        x(i) = di == 0.0f ? b(i) : b(i) / di;
    }
}

} // namespace

int GUsparseStoreOrReport(UT_SparseMatrix &A, int row, int column, float value, const char *who)
{
    int stored = A.append(row, column, value);
    if (stored != 1)
        std::fprintf(stderr, "%s: problem in setting up sparse matrix\n", who);
    return stored;
}

int GUinterpSparseRows(const UT_VectorF &params, const GB_NURBBasis &basis, int N,
                       UT_SparseMatrix &A, UT_VectorF &diag, std::vector<int> &point)
{
    const int k = basis.getOrder(), p0 = params.getLow();
    float row[GB_Basis::theMaxOrder];

    // Rotate the rows so that each row's largest coefficient lands on the
    // diagonal, which the diagonal preconditioner needs: the column of
    // point 1's largest value tells by how much.
    int s = basis.findSpanHinted(params(p0 + 1), 0);
    int first = gsRow(basis, params(p0 + 1), s, 0, row);
    if (first < 0)
        return 0;
    int best = k - 1;
    for (int j = k - 2; j >= 0; j--)
        if (std::fabs(row[j]) > std::fabs(row[best]))
            best = j;
    int shift = 1 - gsWrap(first + best, N);
    if (shift < 0)
        shift += N;

    diag.init(0, N - 1);
    diag.zero();
    point.assign(size_t(N), 0);
    int hint = 0;
    for (int r = 0; r < N; r++) {
        int p = (r + shift) % N;
        point[size_t(r)] = p;
        if (p == 0)
            hint = 0;
        float u = params(p0 + p);
        s = basis.findSpanHinted(u, hint);
        first = gsRow(basis, u, s, 0, row);
        if (first < 0)
            return 0;
        hint = s;
        for (int j = 0; j < k; j++) {
            int col = gsWrap(first + j, N);
            // A refused entry is reported and the rest are still stored:
            // the solve then decides whether the system it got converges.
            GUsparseStoreOrReport(A, r, col, row[j], "GU_PrimNURBCurve::interpGlobal");
            if (col == r)
                diag(r) += row[j];
        }
    }
    return 1;
}

namespace {

// The sparse path of interpGlobal: plain interpolation of N >= 101 rows.
int gsInterpSparse(const UT_MatrixF &values, const UT_VectorF &params, const GB_NURBBasis &basis,
                   UT_MatrixF &ctrl)
{
    const int N = values.rows(), k = basis.getOrder();
    const int r0 = values.getRowLow(), c0 = values.getColLow(), c1 = values.getColHigh();
    UT_SparseMatrix A;
    A.init(N, N, N * k);
    UT_VectorF diag(0, N - 1);
    std::vector<int> point;
    if (!GUinterpSparseRows(params, basis, N, A, diag, point))
        return 0;

    GU_CurveSolveScope scope(&A, &diag, nullptr);
    UT_MatrixF out(0, N - 1, c0, c1);
    UT_VectorF x(0, N - 1), b(0, N - 1);
    for (int j = c1; j >= c0; j--) {
        for (int r = 0; r < N; r++)
            b(r) = values(r0 + point[size_t(r)], j);
        x.zero();
        int breakdown = 0;
        float err = UTsolveBiCG(GUinterpMultiply, gsInterpPreconditionT, N, x, b, GS_SPARSE_TOL,
                                2, -1, &breakdown);
        bool solved = err <= GS_SPARSE_ACCEPT;
        for (int i = 0; solved && i < N; i++)
            solved = std::isfinite(x(i));
        if (!solved) {
            // The columns solved before this one stay in ctrl; the rest
            // are zero.
            if (j < c1) {
                ctrl.init(0, N - 1, c0, c1);
                ctrl.zero();
                for (int i = 0; i < N; i++)
                    for (int q = j + 1; q <= c1; q++)
                        ctrl(i, q) = out(i, q);
            }
            return 0;
        }
        for (int i = 0; i < N; i++)
            out(i, j) = x(i);
    }
    ctrl.init(0, N - 1, c0, c1);
    ctrl = out;
    return 1;
}

// The rate orders of interpGlobal's rows with zero end rates: rows 0..s
// carry rates s + 2 .. 2 and rows n - e .. n rates 2 .. e + 2.
int gsEndRate(int i, int n, int k)
{
    int s = (k - 4) / 2, e = k - s - 4;
    if (i <= s)
        return s + 2 - i;
    if (i >= n - e)
        return 2 + (i - (n - e));
    return 0;
}

// Dense solve of rows with one parameter each (every step-th parameter
// from params' low index) and the rate order rateOf(i).
template <typename RateOf>
int gsInterpDense(const UT_MatrixF &rhs, const UT_VectorF &params, int step, int perPoint,
                  const GB_NURBBasis &basis, UT_MatrixF &ctrl, RateOf rateOf, bool constrained)
{
    const int N = rhs.rows(), k = basis.getOrder(), p0 = params.getLow();
    // The row count comes from synth geometry (a natural or constrained
    // interpolation through every point of a curve): an N x N matrix and
    // its cubic decomposition would take 40 GB and hours at 100000 points,
    // so a larger system is refused before it is allocated.
    if (N > GU_CURVE_DENSE_MAX_ROWS)
        return 0;
    UT_MatrixF A(1, N, 1, N);
    A.zero();
    float row[GB_Basis::theMaxOrder];
    int hint = 0, span = -1;
    for (int i = 0; i < N; i++) {
        int point = i / perPoint;
        float u = params(p0 + point * step);
        if (i % perPoint == 0) {
            if (constrained && i > 0) {
                float prev = params(p0 + (point - 1) * step);
                if (u - prev < -GS_SAME_PARAM) {
                    hint = 0;
                    span = basis.findSpanHinted(u, 0);
                } else if (hint != 0 && std::fabs(u - prev) < GS_SAME_PARAM) {
                    span = hint;
                } else {
                    span = basis.findSpanHinted(u, hint);
                }
            } else {
                span = basis.findSpanHinted(u, hint);
            }
            if (span < 0)
                return 0;
            hint = span;
        }
        int first = gsRow(basis, u, span, rateOf(i), row);
        if (first < 0)
            return 0;
        gsAddDenseRow(A, i, first, row, k, N);
    }
    return gsSolveDense(A, rhs, N, ctrl);
}

// rhs rows 0..N-1: the point's value, then its slope (and second rate).
void gsInterleave(UT_MatrixF &rhs, const UT_MatrixF *const *parts, int count, int npoints)
{
    const UT_MatrixF &p = *parts[0];
    rhs.init(0, count * npoints - 1, p.getColLow(), p.getColHigh());
    for (int i = 0; i < npoints; i++)
        for (int q = 0; q < count; q++)
            for (int j = p.getColLow(); j <= p.getColHigh(); j++)
                rhs(count * i + q, j) = (*parts[q])(parts[q]->getRowLow() + i, j);
}

int gsInterpWithRates(const UT_MatrixF *const *parts, int count, const UT_VectorF &params,
                      GB_NURBBasis &basis, UT_MatrixF &ctrl)
{
    const int n1 = parts[0]->rows();
    if (n1 > GU_CURVE_SLOPE_MAX_POINTS) {
        std::fprintf(stderr, "No iterative solver present\n");
        return 0;
    }
    for (int q = 1; q < count; q++)
        if (parts[q]->rows() != n1 || parts[q]->getColLow() != parts[0]->getColLow() ||
            parts[q]->getColHigh() != parts[0]->getColHigh())
            return 0;
    const int N = count * n1;
    if (!gsBasisUsable(basis, N) || parts[0]->columns() < 1 ||
        !gsParamsFinite(params, params.getLow(), n1, count))
        return 0;
    UT_MatrixF rhs;
    gsInterleave(rhs, parts, count, n1);
    return gsInterpDense(rhs, params, count, count, basis, ctrl,
                         [count](int i) { return i % count; }, false);
}

} // namespace

GU_CurveSolverState &
GUcurveSolverState()
{
    return theSolverState;
}

void
GUresetCurveSolverState()
{
    theSolverState = GU_CurveSolverState();
}

void
GUinterpMultiply(const UT_VectorF &x, UT_VectorF &y, int transpose)
{
    const UT_SparseMatrix *A = theSolverState.matrix;
    if (!A)
        return;
    if (transpose)
        A->transposeMultVec(x, y);
    else
        A->multVec(x, y);
}

void
GUinterpPrecondition(const UT_VectorF &b, UT_VectorF &x)
{
    gsDividePrecondition(theSolverState.diagonal, b, x);
}

void
multiplyDesign(const UT_VectorF &x, UT_VectorF &y, int transpose)
{
    GUinterpMultiply(x, y, transpose);
}

void
scaleByColumnNorms(const UT_VectorF &b, UT_VectorF &x)
{
    gsDividePrecondition(theSolverState.columnNorms, b, x);
}

void
GUfitMultiply(const UT_VectorF &x, UT_VectorF &y, int transpose)
{
    GUinterpMultiply(x, y, transpose);
}

void
GUfitPrecondition(const UT_VectorF &b, UT_VectorF &x)
{
    gsDividePrecondition(theSolverState.columnNorms, b, x);
}

int
GU_PrimNURBCurve::interpGlobal(const UT_MatrixF &values, const UT_VectorF &params,
                               GB_NURBBasis &basis, UT_MatrixF &ctrl, int endRates)
{
    const int N = values.rows(), n = N - 1;
    if (!gsBasisUsable(basis, N) || values.columns() < 1 ||
        !gsParamsFinite(params, params.getLow(), N, 1))
        return 0;
    if (!endRates && N >= GU_CURVE_SPARSE_MIN_ROWS)
        return gsInterpSparse(values, params, basis, ctrl);
    const int k = basis.getOrder();
    return gsInterpDense(values, params, 1, 1, basis, ctrl,
                         [&](int i) { return endRates ? gsEndRate(i, n, k) : 0; }, false);
}

int
GU_PrimNURBCurve::interpConstrained(const UT_MatrixF &values, const UT_VectorF &params,
                                    GB_NURBBasis &basis, UT_MatrixF &ctrl,
                                    const UT_IntArray &rates)
{
    const int N = values.rows();
    if (!gsBasisUsable(basis, N) || values.columns() < 1 || int(rates.count()) < N ||
        !gsParamsFinite(params, params.getLow(), N, 1))
        return 0;
    return gsInterpDense(values, params, 1, 1, basis, ctrl,
                         [&](int i) { return rates[unsigned(i)]; }, true);
}

int
GU_PrimNURBCurve::interpWithSlopes(const UT_MatrixF &points, const UT_MatrixF &slopes,
                                   const UT_VectorF &params, GB_NURBBasis &basis,
                                   UT_MatrixF &ctrl)
{
    const UT_MatrixF *parts[2] = {&points, &slopes};
    return gsInterpWithRates(parts, 2, params, basis, ctrl);
}

int
GU_PrimNURBCurve::interpWithSecondRates(const UT_MatrixF &points, const UT_MatrixF &slopes,
                                        const UT_MatrixF &secondRates, const UT_VectorF &params,
                                        GB_NURBBasis &basis, UT_MatrixF &ctrl)
{
    const UT_MatrixF *parts[3] = {&points, &slopes, &secondRates};
    return gsInterpWithRates(parts, 3, params, basis, ctrl);
}
