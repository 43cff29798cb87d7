// Dense float matrix over inclusive index ranges rowLow..rowHigh and
// colLow..colHigh (most users number from 1): the operand of the linear and
// eigen solvers, spline and surface fitting and the kinematic solvers.
//
// Element (r, c) lives at base[r·ncols + c], where base is the storage start
// biased by offset. A matrix owns its storage (one block of rows·columns
// floats, not initialised) or is a view into another matrix or into caller
// storage; views never free and become invalid when the storage they look
// into is freed. An empty matrix has the ranges 0..-1, 0..-1.
//
// Range mismatches make multiply, multiplyLeft, colVecMultStrict,
// addOuterProduct and transpose do nothing. Element indices are not checked.
#pragma once

#include <iosfwd>

class UT_VectorF;

class UT_MatrixF {
public:
    // Empty, no storage.
    UT_MatrixF();
    // Owned storage for the ranges, not initialised.
    UT_MatrixF(int rowLow, int rowHigh, int colLow, int colHigh);
    ~UT_MatrixF();

    UT_MatrixF(const UT_MatrixF &) = delete;

    // Frees owned storage and allocates new storage for the ranges.
    void init(int rowLow, int rowHigh, int colLow, int colHigh);
    // Changes the extents keeping the lower bounds and the overlapping
    // elements; new elements are not initialised. Either count 0 empties the
    // matrix. Returns the new rowHigh (-1 when emptied).
    int resize(int nrows, int ncols);
    // Unowned matrix over caller storage addressed as
    // base[r·(colHigh - colLow + 1) + c]; base is already biased.
    void wrap(int rowLow, int rowHigh, int colLow, int colHigh, float *base);
    // Unowned view of row-major caller data whose first element is (1, 1),
    // with rowHigh - rowLow + 1 rows and colHigh - colLow + 1 columns; the
    // row stride is stride, or the column count when stride is -1. Returns
    // the last row index.
    int wrapData(float *data, int rowLow, int rowHigh, int colLow,
                 int colHigh, int stride = -1);
    // Unowned view of all of m with its first element at (rowLow, colLow).
    void alias(int rowLow, int colLow, const UT_MatrixF &m);
    // Unowned view of rows r0..r1 and columns c0..c1 of m, numbered from 1.
    void subMatrix(const UT_MatrixF &m, int r0, int r1, int c0, int c1);
    // Renumbers the matrix to start at (rowLow, colLow), same storage.
    void rebase(int rowLow, int colLow);
    // Frees owned storage; the matrix becomes empty.
    void clear();

    // Copies m's values keeping this matrix's lower bounds; reallocates to
    // m's extents first when they differ.
    UT_MatrixF &operator=(const UT_MatrixF &m);

    // One more column; row r of it is values[r] (indexed by row number), or
    // 0 when values is null.
    void appendColumn(const float *values = nullptr);
    // One more row; column c of it is values[c] (indexed by column number),
    // or 0 when values is null.
    void appendRow(const float *values = nullptr);

    // Reads every element as a whitespace-separated text number, rows in
    // order, columns in order within a row.
    void readElements(std::istream &is);
    // Reads the stored form: the bounds rowLow, rowHigh, colLow, colHigh,
    // then every element row by row; text or big-endian binary. The bounds
    // read must equal this matrix's current bounds, since the storage is
    // kept. Returns 0 on success, -1 on failure.
    int load(std::istream &is, int binary);

    int getRowLow() const { return myRowLow; }
    int getRowHigh() const { return myRowHigh; }
    int getColLow() const { return myColLow; }
    int getColHigh() const { return myColHigh; }
    int rows() const { return myRowHigh - myRowLow + 1; }
    int columns() const { return myColHigh - myColLow + 1; }
    // The row stride in floats.
    int stride() const { return myNCols; }
    int isOwned() const { return myOwned; }
    int isEmpty() const { return myBase == nullptr; }

    // Element (r, c); not range-checked.
    float &operator()(int r, int c) { return myBase[r * myNCols + c]; }
    float operator()(int r, int c) const { return myBase[r * myNCols + c]; }
    // row(r)[c] is element (r, c).
    float *row(int r) { return myBase + r * myNCols; }
    const float *row(int r) const { return myBase + r * myNCols; }

    void zero();
    // Zero, then 1 on the diagonal (row and column numbering must agree).
    void identity();
    void negate();
    // this += s·b, b read at the same indices.
    void addScaled(const UT_MatrixF &b, float s);
    // this = s·b, b read at the same indices.
    void setScaled(const UT_MatrixF &b, float s);
    // this[i][j] += s·u[i]·v[j]; only when u's range is the row range and
    // v's range the column range.
    void addOuterProduct(float s, const UT_VectorF &u, const UT_VectorF &v);
    // Plane rotation of the first and last rows: with a, b the first and last
    // row's elements, first = a·c - b·s, last = b·c + a·s.
    void rotateRows(float c, float s);
    // The same on the first and last columns.
    void rotateCols(float c, float s);

    // result = this·b. All three share their lower bounds and the extents
    // must match; otherwise nothing happens.
    void multiply(const UT_MatrixF &b, UT_MatrixF &result) const;
    // result = b·this, with the same conditions.
    void multiplyLeft(const UT_MatrixF &b, UT_MatrixF &result) const;
    // y[j] = sum over i of x[i]·this[i][j]; no checks.
    void rowVecMult(const UT_VectorF &x, UT_VectorF &y) const;
    // y = this·x: row i (from rowLow) times x over x's own range, stored
    // from y's lower index on; no checks.
    void colVecMult(const UT_VectorF &x, UT_VectorF &y) const;
    // y[i] = sum over j of this[i][j]·x[j]; only when x's range is the
    // column range and y's range the row range.
    void colVecMultStrict(const UT_VectorF &x, UT_VectorF &y) const;
    // result[c][r] = this[r][c]; only when result's ranges are this
    // matrix's ranges swapped.
    void transpose(UT_MatrixF &result) const;

    // Euclidean distance between rows r1 and r2 over columns c0..c1 (-1
    // selects colLow or colHigh); 0 for an empty range.
    float rowDistance(int r1, int r2, int c0 = -1, int c1 = -1) const;
    // Square root of the sum of squares of all elements.
    float normFrobenius() const;
    // Largest column sum of absolute values.
    float norm1() const;
    // Largest row sum of absolute values.
    float normInf() const;

private:
    void freeStorage();
    void setEmpty();

    int myRowLow;
    int myRowHigh;
    int myColLow;
    int myColHigh;
    float *myBase;
    int myNCols;
    int myOffset;
    int myOwned;
};
