// A matrix kept as a list of separately grown rows: each row is an array
// of its own (storage and count), owned by the matrix, so rows may differ
// in length while a grid is being filled, and columns are inserted row by
// row. The column count is the storage given to a row made from now on;
// the number of columns is the number of entries of row 0.
//
// Rows of homogeneous points (GU_RowMatrix, also named GU_PointMatrix)
// hold the breakpoint grids of surface editing and the control points of
// the ray tree's Bezier spans and patches; rows of per-vertex flags
// (GU_FlagRowMatrix) serve hull-line selections.
#pragma once

#include "math/UT_Vector4.h"

#include <vector>

// The most rows, and entries per row, a matrix makes: its sizes come from
// the breakpoint and vertex counts of synth geometry, so they are bounded
// before anything is allocated.
enum GU_RowMatrixLimits : int { GU_ROWMATRIX_MAX_INDEX = 1 << 20 };

template <typename T> class GU_RowMatrixT {
public:
    struct Row {
        Row() = default;
        // storage entries (at least count), each fill; the first count
        // of them the row's.
        Row(int storage, int count, const T &fill);
        // The storage's worth of entries; the first count are the row's.
        std::vector<T> data;
        int count = 0;
    };

    GU_RowMatrixT() = default;
    GU_RowMatrixT(const GU_RowMatrixT &) = default;
    GU_RowMatrixT(GU_RowMatrixT &&) = default;
    GU_RowMatrixT &operator=(const GU_RowMatrixT &) = default;
    GU_RowMatrixT &operator=(GU_RowMatrixT &&) = default;
    virtual ~GU_RowMatrixT();

    // rows 0 (or less) empties the matrix and its column count. Otherwise
    // the rows from index rows on are deleted, the row array's capacity
    // becomes rows and every remaining row's storage columns entries (its
    // count cut to that); the column count becomes columns. No row is
    // made. Nothing happens when rows is the row array's capacity and
    // columns the column count.
    void resize(int rows, int columns);
    // index <= first: a new row in slot index (the row array reaching
    // index + 1 slots, every slot added given a new row); otherwise a new
    // row in every slot from first up to the row count. A new row has the
    // column count's storage and min(column count, count) entries. index,
    // or -1 for a negative index or first or one past the limit. Storage
    // these operations make holds the point (0, 0, 0, 1) (points) or 0
    // until it is written.
    int makeRows(int index, int first, int count);
    // The entry (row, column), after making sure the matrix has that row
    // and that every row reaches that column; null for a negative index or
    // one past the limit.
    T *getOrGrow(int row, int column);
    // resize (rows, columns), then getOrGrow of the last entry: rows rows
    // of storage for columns entries, the matrix a caller then fills with
    // operator(). Sizes of 0 (or less) empty the matrix; false, with the
    // matrix emptied, past the limit.
    bool reshape(int rows, int columns);

    // A new row at index, or rows appended up to index when it lies
    // beyond; each new row has the column count's storage and row 0's
    // count (capped by that storage), its entries zero. index, or -1 past
    // the limit.
    int insertRow(unsigned index);
    // In every row a zero entry at index (the storage growing by 5 when
    // full), or the row grown to index + 1 entries (storage index + 5)
    // when index lies beyond its count; the column count becomes row 0's
    // storage. index, or -1 without rows or past the limit.
    int insertColumn(unsigned index);
    // The row at index, made (empty, with the rows before it) when needed:
    // the row array then grows to index + 64 slots and a column count of 0
    // becomes 1. Null past the limit; the pointer holds until rows are
    // added.
    Row *getRow(unsigned index);

    T &operator()(int r, int c) { return myRows[size_t(r)].data[size_t(c)]; }
    const T &operator()(int r, int c) const { return myRows[size_t(r)].data[size_t(c)]; }
    int rows() const { return int(myRows.size()); }
    // The number of entries in row 0; 0 without rows.
    int cols() const { return myRows.empty() ? 0 : myRows[0].count; }
    int columnCount() const { return myColumnCount; }
    int rowCapacity() const { return myRowCapacity; }
    const Row &row(int r) const { return myRows[size_t(r)]; }
    bool empty() const { return myRows.empty(); }

private:
    // The rows are held by value: a row's entries stay where they are when
    // the row array grows, and an entry is one step from its row.
    std::vector<Row> myRows;
    int myRowCapacity = 0;
    int myColumnCount = 0;
};

using GU_RowMatrix = GU_RowMatrixT<UT_Vector4>;
// The name the ray tree's hulls know the same matrix by.
using GU_PointMatrix = GU_RowMatrix;
using GU_FlagRowMatrix = GU_RowMatrixT<unsigned char>;

extern template class GU_RowMatrixT<UT_Vector4>;
extern template class GU_RowMatrixT<unsigned char>;
