// A matrix kept as a list of separately grown rows: each row is a growable
// array (entries, capacity, count) of its own, so rows may differ in
// length while a grid is being filled, and columns are inserted row by
// row. Breakpoint grids use rows of positions; hull-line deletion uses
// rows of per-vertex selection flags.
#pragma once

#include "math/UT_Vector4.h"

#include <memory>
#include <vector>

// The most rows, and entries per row, a matrix takes: its sizes come from
// the breakpoint and vertex counts of synth geometry, so they are bounded
// before anything is reserved.
enum : unsigned { GU_ROWMATRIX_MAX_INDEX = 1u << 20 };

template <typename T> class GU_RowMatrixT {
public:
    class Row {
    public:
        Row(unsigned capacity, unsigned count);
        unsigned count() const { return myCount; }
        unsigned capacity() const { return unsigned(myData.size()); }
        T &operator[](unsigned i) { return myData[i]; }
        const T &operator[](unsigned i) const { return myData[i]; }
        // A zero entry at index (below the count); the capacity grows by
        // 5 when full.
        void insertAt(unsigned index);
        // count entries (new ones zero) in a capacity of at least capacity.
        void resize(unsigned count, unsigned capacity);

    private:
        std::vector<T> myData; // the capacity's worth of entries
        unsigned myCount;
    };

    GU_RowMatrixT() = default;
    GU_RowMatrixT(const GU_RowMatrixT &) = delete;
    GU_RowMatrixT &operator=(const GU_RowMatrixT &) = delete;

    unsigned rows() const { return unsigned(myRows.size()); }
    // The entries of row 0 (0 without rows).
    unsigned columns() const { return myRows.empty() ? 0 : myRows[0]->count(); }
    unsigned columnCapacity() const { return myColumnCapacity; }

    // A new row at index, or rows appended up to index when it lies
    // beyond; each new row has the column capacity and row 0's count
    // (capped by that capacity). index, or -1 past GU_ROWMATRIX_MAX_INDEX.
    int insertRow(unsigned index);
    // In every row a zero entry at index, or the row resized to index + 1
    // entries when index lies beyond its count; the column capacity
    // becomes row 0's. index, or -1 without rows or past the limit.
    int insertColumn(unsigned index);
    // The row at index, made (empty) with the rows before it when needed;
    // null past GU_ROWMATRIX_MAX_INDEX.
    Row *getRow(unsigned index);
    Row &operator[](unsigned index) { return *myRows[index]; }
    const Row &operator[](unsigned index) const { return *myRows[index]; }

private:
    std::vector<std::unique_ptr<Row>> myRows;
    unsigned myColumnCapacity = 0;
};

using GU_RowMatrix = GU_RowMatrixT<UT_Vector4>;
using GU_FlagRowMatrix = GU_RowMatrixT<unsigned char>;

extern template class GU_RowMatrixT<UT_Vector4>;
extern template class GU_RowMatrixT<unsigned char>;
