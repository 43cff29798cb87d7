/*
 * Stores a sparse matrix row by row and solves linear systems iteratively through caller-supplied
 * product and preconditioner functions. After init, append fills the matrix in ascending row
 * order, and the products then read it. Values and column indices lie in two parallel arrays; the
 * row table gives each row's first entry, or -1 for an empty row, and its extra last slot holds
 * the entry count. Columns are kept sorted within a row, which the products use to skip work. The
 * solvers never touch the matrix class and see only the two callbacks.
 */
#include "math/UT_SparseMatrix.h"
#include "util/UT_Diagnostic.h"

#include <cmath>
#include <cstdio>

UT_SparseMatrix::UT_SparseMatrix()
    : myCurrentRow(-1), myCapacity(0), myRows(0), myColumns(0),
      myRowCapacity(0), myValues(nullptr), myRowStart(nullptr),
      myColumnIndex(nullptr)
{
}

UT_SparseMatrix::~UT_SparseMatrix()
{
    freeArrays();
}

void UT_SparseMatrix::freeArrays()
{
    delete[] myValues;
    delete[] myRowStart;
    delete[] myColumnIndex;
    myValues = nullptr;
    myRowStart = nullptr;
    myColumnIndex = nullptr;
    myCapacity = myRowCapacity = 0;
}

// Empties the matrix and sets its shape. Arrays that are large enough are reused, so the capacity
// never shrinks here; old entries may remain in memory but are out of reach, because the count
// returns to 0.
void UT_SparseMatrix::init(int rows, int columns, int capacity)
{
    if (rows < 0)
        rows = 0;
    if (columns < 0)
        columns = 0;
    if (capacity < 0)
        capacity = 0;
    if (capacity > myCapacity || !myValues) {
        delete[] myValues;
        delete[] myColumnIndex;
        // At least one slot is allocated, so a non-null pointer marks the arrays as set up even at
        // capacity 0.
        myValues = new float[capacity > 0 ? capacity : 1];
        myColumnIndex = new int[capacity > 0 ? capacity : 1];
        myCapacity = capacity;
    }
    if (rows > myRowCapacity || !myRowStart) {
        delete[] myRowStart;
        myRowStart = new int[rows + 1];
        myRowCapacity = rows;
    }
    myRows = rows;
    myColumns = columns;
    myCurrentRow = -1;
    for (int i = 0; i < rows; i++)
        myRowStart[i] = -1;
    myRowStart[rows] = 0;
}

// Returns 1 when the entry is stored, 0 when there is no room or init has not run, and -1 when the
// position is refused. Rows must not go backwards, since a row's entries have to lie together in
// the arrays.
int UT_SparseMatrix::append(int row, int column, float value)
{
    if (!myRowStart)
        return 0;
    int count = myRowStart[myRows];
    if (count >= myCapacity)
        return 0;
    // A row or column outside the matrix is refused like an out-of-order
    // row: stored, it would index the row table and the products' vectors
    // past their ends.
    if (row < myCurrentRow || row < 0 || row >= myRows || column < 0 ||
        column >= myColumns)
        return -1;

    if (row != myCurrentRow || count == 0) {
        myRowStart[row] = count;
        myCurrentRow = row;
        myValues[count] = value;
        myColumnIndex[count] = column;
    } else if (column <= myColumnIndex[count - 1]) {
        // Move the later columns of this row up by one place.
        int first = myRowStart[row];
        // With columns 2, 5, 7 in the row, adding 4 moves 7 and 5 up and stores 4 in the row's
        // second place. An equal column is not moved, so a repeated position is kept as a further
        // entry, and the products add both.
        int k = count - 1;
        while (k >= first && myColumnIndex[k] > column) {
            myValues[k + 1] = myValues[k];
            myColumnIndex[k + 1] = myColumnIndex[k];
            k--;
        }
        myValues[k + 1] = value;
        myColumnIndex[k + 1] = column;
    } else {
        myValues[count] = value;
        myColumnIndex[count] = column;
    }
    myRowStart[myRows] = count + 1;
    return 1;
}

namespace {

// First and last index of a non-zero entry of x over 0..n-1; lo > hi when
// all are zero.
void nonZeroRange(const UT_VectorF &x, int n, int &lo, int &hi)
{
    lo = 0;
    while (lo < n && x(lo) == 0.0f)
        lo++;
    hi = n - 1;
    while (hi >= lo && x(hi) == 0.0f)
        hi--;
}

} // namespace

// Computes y = A x. x and y must not share storage, because entries of y are written while x is
// still being read.
void UT_SparseMatrix::multVec(const UT_VectorF &x, UT_VectorF &y) const
{
    if (!myRowStart || x.getHigh() != myColumns - 1 || x.getLow() > 0 ||
        y.getHigh() != myRows - 1 || y.getLow() > 0) {
        UTprintError("UT_SparseMatrix::multVec: invalid dimension\n");
        return;
    }
    int lo, hi;
    nonZeroRange(x, myColumns, lo, hi);
    const float *xv = x.base();
    float *yv = y.base();
    // Rows are walked from the last so that each row's end (the start of
    // the next row with entries) is known.
    int next = myRowStart[myRows];
    // With row starts 0, -1, 3 and 5 entries, row 2 takes entries 3..4, row 1 gives 0 and row 0
    // takes entries 0..2.
    for (int i = myRows - 1; i >= 0; i--) {
        int start = myRowStart[i];
        float sum = 0.0f;
        if (start >= 0) {
            int end = next;
            next = start;
            // A stored start means the row has at least one entry, so end - 1 is valid. As columns
            // ascend, a last column below lo means the row meets only zeros of x.
            if (lo <= hi && myColumnIndex[end - 1] >= lo) {
                for (int k = start; k < end; k++) {
                    int c = myColumnIndex[k];
                    if (c > hi)
                        break;
                    if (c >= lo)
                        sum += xv[c] * myValues[k];
                }
            }
        }
        yv[i] = sum;
    }
}

// Computes y = (transpose of A) x without building the transpose, by scattering each row into y. y
// is cleared before x is read, so the two must not share storage.
void UT_SparseMatrix::transposeMultVec(const UT_VectorF &x,
                                       UT_VectorF &y) const
{
    if (!myRowStart || x.getHigh() != myRows - 1 || x.getLow() > 0 ||
        y.getHigh() != myColumns - 1 || y.getLow() > 0) {
        UTprintError("UT_SparseMatrix::transposeMultVec: invalid dimension\n");
        return;
    }
    float *yv = y.base();
    for (int j = 0; j < myColumns; j++)
        yv[j] = 0.0f;
    int lo, hi;
    nonZeroRange(x, myRows, lo, hi);
    if (lo > hi)
        return;
    // Rows are taken in ascending order, so that each y[column] sums its
    // terms row by row from the top; a row ends where the next row with
    // entries starts, or at the entry count.
    const int count = myRowStart[myRows];
    const float *xv = x.base();
    int i = lo;
    while (i <= hi && myRowStart[i] < 0)
        i++;
    while (i <= hi) {
        int start = myRowStart[i];
        int j = i + 1;
        // The search runs to myRows, not just to hi: a row beyond hi is not multiplied, but its
        // start still marks where this row ends.
        while (j < myRows && myRowStart[j] < 0)
            j++;
        int end = j < myRows ? myRowStart[j] : count;
        float xi = xv[i];
        for (int k = end - 1; k >= start; k--)
            yv[myColumnIndex[k]] += xi * myValues[k];
        i = j;
    }
}

void UT_SparseMatrix::allColNorm2(UT_VectorF &out) const
{
    if (!myRowStart || out.getHigh() != myColumns - 1 || out.getLow() > 0) {
        UTprintError("UT_SparseMatrix::allColNorm2: invalid dimension\n");
        return;
    }
    float *o = out.base();
    for (int j = 0; j < myColumns; j++)
        o[j] = 0.0f;
    int count = myRowStart[myRows];
    // Rows do not matter here, so the entries are taken as one flat run. The results are sums of
    // squares, with no root taken.
    for (int k = 0; k < count; k++)
        o[myColumnIndex[k]] += myValues[k] * myValues[k];
}

namespace {

inline int isFiniteValue(double v)
{
    return std::isfinite(v);
}

// A zero right-hand side is solved by x = 0 with no error; one that is not
// a finite number cannot be solved at all: x = 0, the iteration counts as
// broken down and the error is infinite.
float zeroRightHandSide(UT_VectorF &x, double bnorm, int *breakdown)
{
    x.zero();
    if (bnorm == 0.0)
        return 0.0f;
    if (breakdown)
        *breakdown = 1;
    return HUGE_VALF;
}

} // namespace

// Minimises |b - A x| by conjugate gradients on the normal equations, without forming their
// matrix. multiply applies A when its last argument is 0 and the transpose when it is 1. x holds
// the starting guess on entry. The returned error is above tol if the iterations ran out or broke
// down first.
float UTsolveLeastSquaresCG(UT_SparseMultiply multiply,
                            UT_SparsePrecondition precondition, int m, int n,
                            UT_VectorF &x, const UT_VectorF &b, float tol,
                            int normType, int maxIter, int *breakdown)
{
    if (breakdown)
        *breakdown = 0;
    if (maxIter < 0)
        maxIter = 3 * (n - 1);
    UT_VectorF s(0, n - 1), z(0, n - 1), p(0, n - 1);
    UT_VectorF r(0, m - 1), q(0, m - 1);

    multiply(b, s, 1);
    double bnorm = s.norm(normType);
    if (bnorm == 0.0 || !isFiniteValue(bnorm))
        return zeroRightHandSide(x, bnorm, breakdown);
    multiply(x, q, 0);
    r = b;
    r -= q;
    multiply(r, s, 1);
    // The error is measured on s, the transpose of A times r, because r itself need not vanish.
    // For A = (1, 1) as a column and b = (1, 3), the solution x = 2 leaves r = (-1, 1) but s = 0.
    double err0 = s.norm(normType) / bnorm;
    if (!isFiniteValue(err0)) {
        if (breakdown)
            *breakdown = 1;
        return HUGE_VALF;
    }
    float err = float(err0);

    double rzOld = 0.0;
    for (int iter = 0; iter < maxIter && err > tol; iter++) {
        precondition(s, z);
        double rz = UTdot(z, s);
        if (iter == 0) {
            p = z;
        } else {
            if (rzOld == 0.0 || !isFiniteValue(rz)) {
                if (breakdown)
                    *breakdown = 1;
                break;
            }
            p.scaleAndAdd(float(rz / rzOld), z);
        }
        rzOld = rz;
        multiply(p, q, 0);
        double qq = UTdot(q, q);
        // The usual denominator, p times the normal matrix times p, equals |A p|^2, so q alone is
        // enough. It is 0 when A maps p to zero, and no step length exists then.
        double alpha = rz / qq;
        if (qq == 0.0 || !isFiniteValue(alpha)) {
            if (breakdown)
                *breakdown = 1;
            break;
        }
        x.addScaled(float(alpha), p);
        r.addScaled(float(-alpha), q);
        multiply(r, s, 1);
        double e = s.norm(normType) / bnorm;
        if (!isFiniteValue(e)) {
            if (breakdown)
                *breakdown = 1;
            x.addScaled(float(-alpha), p); // back to the last good x
            break;
        }
        err = float(e);
    }
    return err;
}

// Solves the square system A x = b by biconjugate gradients, for matrices that need not be
// symmetric. A second residual rr and direction pp follow the transposed system beside r and p. x
// is the starting guess on entry, and the error is |r| / |b| in the chosen norm.
float UTsolveBiCG(UT_SparseMultiply multiply,
                  UT_SparsePreconditionT precondition, int n, UT_VectorF &x,
                  const UT_VectorF &b, float tol, int normType, int maxIter,
                  int *breakdown)
{
    if (breakdown)
        *breakdown = 0;
    if (maxIter < 0)
        maxIter = 3 * (n - 1);
    UT_VectorF r(0, n - 1), rr(0, n - 1), z(0, n - 1), zz(0, n - 1);
    UT_VectorF p(0, n - 1), pp(0, n - 1);

    double bnorm = b.norm(normType);
    if (bnorm == 0.0 || !isFiniteValue(bnorm))
        return zeroRightHandSide(x, bnorm, breakdown);
    multiply(x, z, 0);
    r = b;
    r -= z;
    rr = r;
    double err0 = r.norm(normType) / bnorm;
    if (!isFiniteValue(err0)) {
        if (breakdown)
            *breakdown = 1;
        return HUGE_VALF;
    }
    float err = float(err0);
    // The loop expects z to hold the preconditioned r at its top; this call supplies it for the
    // first pass, and the one after the residual update for later passes.
    precondition(r, z, 0);

    double bkden = 0.0;
    for (int iter = 0; iter < maxIter && err > tol; iter++) {
        precondition(rr, zz, 1);
        double bknum = UTdot(z, rr);
        if (iter == 0) {
            p = z;
            pp = zz;
        } else {
            double bk = bknum / bkden;
            if (bkden == 0.0 || !isFiniteValue(bk)) {
                if (breakdown)
                    *breakdown = 1;
                break;
            }
            p.scaleAndAdd(float(bk), z);
            pp.scaleAndAdd(float(bk), zz);
        }
        bkden = bknum;
        // z and zz have already been taken into p and pp, so they are reused here for the products
        // with A and its transpose.
        multiply(p, z, 0);
        double den = UTdot(z, pp);
        // For A = 2, b = 4, x = 0 and no preconditioning: bknum = 16, z = 8, den = 32 and ak =
        // 0.5, so x becomes 2 and r becomes 0.
        double ak = bknum / den;
        // den can reach 0 even when A is invertible, a known limit of the method; x and err then
        // stay as the previous pass left them.
        if (den == 0.0 || !isFiniteValue(ak)) {
            if (breakdown)
                *breakdown = 1;
            break;
        }
        multiply(pp, zz, 1);
        x.addScaled(float(ak), p);
        r.addScaled(float(-ak), z);
        rr.addScaled(float(-ak), zz);
        precondition(r, z, 0);
        double e = r.norm(normType) / bnorm;
        if (!isFiniteValue(e)) {
            if (breakdown)
                *breakdown = 1;
            // Takes the step back, so that x again matches err, which still holds the last finite
            // value. The residuals are not restored, as the loop ends here.
            x.addScaled(float(-ak), p);
            break;
        }
        err = float(e);
    }
    return err;
}
