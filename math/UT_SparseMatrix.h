// Large, mostly empty float matrix stored row by row, compressed, with its
// products with vectors, and two iterative solvers written against
// callbacks: conjugate gradients on the normal equations for least squares
// min |A·x - b| with a rectangular A, and preconditioned biconjugate
// gradients for square systems. Vectors are UT_VectorF indexed from 0.
#pragma once

#include "math/UT_VectorF.h"

class UT_SparseMatrix {
public:
    UT_SparseMatrix();
    ~UT_SparseMatrix();
    UT_SparseMatrix(const UT_SparseMatrix &) = delete;
    UT_SparseMatrix &operator=(const UT_SparseMatrix &) = delete;

    // Allocates the arrays, reusing them when large enough, and empties the
    // matrix. Negative sizes count as 0.
    void init(int rows, int columns, int capacity);

    // Stores value at (row, column). Rows are filled in ascending order;
    // within a row the entries are kept sorted by column (an equal column
    // goes after the existing one). Returns 1 stored, 0 when the matrix is
    // full, -1 when row is below the row being filled or the position lies
    // outside the matrix.
    int append(int row, int column, float value);

    // y = A·x; x must end at columns - 1 and y at rows - 1, both starting
    // at 0 or below, else a message goes to standard error and y is left.
    void multVec(const UT_VectorF &x, UT_VectorF &y) const;
    // y = Aᵀ·x; x ends at rows - 1, y at columns - 1.
    void transposeMultVec(const UT_VectorF &x, UT_VectorF &y) const;
    // out[j] = the sum of the squares of column j's entries.
    void allColNorm2(UT_VectorF &out) const;

    int getRows() const { return myRows; }
    int getColumns() const { return myColumns; }
    int getCapacity() const { return myCapacity; }
    int getEntryCount() const { return myRowStart ? myRowStart[myRows] : 0; }
    // Entry k (0 <= k < getEntryCount()).
    float getValue(int k) const { return myValues[k]; }
    int getColumn(int k) const { return myColumnIndex[k]; }
    // Index of row i's first entry, or -1 while it has none.
    int getRowStart(int i) const { return myRowStart[i]; }

private:
    void freeArrays();
    // The index one past row i's last entry, given the index where the next
    // row with entries starts (or the entry count).
    int myCurrentRow;
    int myCapacity;
    int myRows;
    int myColumns;
    int myRowCapacity;
    float *myValues;
    int *myRowStart;
    int *myColumnIndex;
};

// out = A·in (transpose 0; in of n entries, out of m) or out = Aᵀ·in
// (transpose 1).
typedef void (*UT_SparseMultiply)(const UT_VectorF &in, UT_VectorF &out,
                                  int transpose);
// Applies the preconditioner to a vector of n entries.
typedef void (*UT_SparsePrecondition)(const UT_VectorF &in, UT_VectorF &out);
// Applies the preconditioner (transpose 0) or its transpose (1).
typedef void (*UT_SparsePreconditionT)(const UT_VectorF &in, UT_VectorF &out,
                                       int transpose);

// Least squares min |A·x - b| for an m×n A by preconditioned conjugate
// gradients on the normal equations. x holds the start and receives the
// solution; normType selects the UT_VectorF::norm type; a negative maxIter
// means 3·(n - 1). Returns the final relative error |Aᵀ·r| / |Aᵀ·b|. When
// the iteration breaks down (a zero or non-finite step) it stops with the
// last good x and error, and *breakdown (when given) is set to 1, else 0.
// A start whose residual is not a finite number, or a b that is not, returns
// infinity with *breakdown set (x = 0 for a b that is not finite).
float UTsolveLeastSquaresCG(UT_SparseMultiply multiply,
                            UT_SparsePrecondition precondition, int m, int n,
                            UT_VectorF &x, const UT_VectorF &b, float tol,
                            int normType, int maxIter,
                            int *breakdown = nullptr);

// A·x = b for a square A by preconditioned biconjugate gradients. Returns
// the final relative error |r| / |b|; breakdown as above.
float UTsolveBiCG(UT_SparseMultiply multiply,
                  UT_SparsePreconditionT precondition, int n, UT_VectorF &x,
                  const UT_VectorF &b, float tol, int normType, int maxIter,
                  int *breakdown = nullptr);
