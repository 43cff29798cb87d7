// Two-dimensional table of pointers, rows by columns, every slot starting
// out null: the layout of a mesh's control points or vertices as rows and
// columns. The grid owns its row arrays, never what the slots point to.
#pragma once

#include "util/UT_PtrArray.h"

class UT_PtrGrid {
public:
    UT_PtrGrid() : myColumns(0) {}
    ~UT_PtrGrid();
    UT_PtrGrid(const UT_PtrGrid &) = delete;
    UT_PtrGrid &operator=(const UT_PtrGrid &) = delete;

    // Sets the size. New rows get a zeroed block of the column count and a
    // count of 0; a change of the column count sets every row's capacity
    // (new slots null) and count to the new column count. flag is kept for
    // callers that pass it (they pass 1); it changes nothing. A size whose
    // blocks cannot be had leaves the grid as it was (rows taken away by
    // the same call stay away).
    void resize(unsigned rows, unsigned columns, int flag = 1);

    unsigned rows() const { return myRows.count(); }
    unsigned columns() const { return unsigned(myColumns); }
    // Row i (i below rows()); valid until the grid shrinks below it.
    UT_PtrArray *getRow(unsigned i)
    {
        return static_cast<UT_PtrArray *>(myRows[i]);
    }
    const UT_PtrArray *getRow(unsigned i) const
    {
        return static_cast<const UT_PtrArray *>(myRows[i]);
    }
    // Slot (i, j) for i below rows() and j below columns(); not checked.
    void *&operator()(unsigned i, unsigned j) { return getRow(i)->data()[j]; }
    void *operator()(unsigned i, unsigned j) const
    {
        return getRow(i)->data()[j];
    }
    // Exchanges the rows and sizes of the two grids.
    void swap(UT_PtrGrid &other)
    {
        myRows.swap(other.myRows);
        const int c = myColumns;
        myColumns = other.myColumns;
        other.myColumns = c;
    }

private:
    void deleteRowsFrom(unsigned first);
    // Deletes the rows from first on and takes them out of the grid.
    void dropRowsFrom(unsigned first);

    UT_PtrArray myRows;
    int myColumns;
};
