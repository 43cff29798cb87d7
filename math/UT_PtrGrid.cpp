#include "math/UT_PtrGrid.h"

#include "util/UT_ArrayBlock.h"

UT_PtrGrid::~UT_PtrGrid()
{
    deleteRowsFrom(0);
}

void UT_PtrGrid::deleteRowsFrom(unsigned first)
{
    for (unsigned i = first; i < myRows.count(); i++) {
        delete static_cast<UT_PtrArray *>(myRows[i]);
        myRows[i] = nullptr;
    }
}

void UT_PtrGrid::resize(unsigned rows, unsigned columns, int /*flag*/)
{
    if (rows == myRows.count() && int(columns) == myColumns)
        return;
    // A size no pointer array can hold leaves the grid as it was: the rows
    // would be appended one failed growth after another without end, and
    // a row block that cannot be had would leave slots past its end.
    if (rows > UT_ArrayBlock::MAX_COUNT || columns > UT_ArrayBlock::MAX_COUNT)
        return;
    if (rows == 0) {
        deleteRowsFrom(0);
        myRows.resize(0);
        myColumns = 0;
        return;
    }
    const unsigned oldRows = myRows.count();
    if (rows < oldRows) {
        deleteRowsFrom(rows);
        myRows.resize(rows);
    } else if (rows > oldRows) {
        if (!myRows.resize(rows))
            return;
        // A row whose block cannot be had (the memory is not there) would
        // hand out slots past its end: the rows made here go again and the
        // grid stays as it was.
        while (myRows.count() < rows) {
            auto *row = new UT_PtrArray(columns);
            if (row->capacity() < columns || myRows.append(row) < 0) {
                delete row;
                dropRowsFrom(oldRows);
                return;
            }
        }
    }
    if (int(columns) != myColumns) {
        // Every row takes the new block before any count changes, so that
        // a block that cannot be had puts the rows back as they were.
        for (unsigned i = 0; i < myRows.count(); i++) {
            if (getRow(i)->resize(columns))
                continue;
            for (unsigned k = 0; k < i; k++)
                getRow(k)->resize(unsigned(myColumns));
            if (rows > oldRows)
                dropRowsFrom(oldRows);
            return;
        }
        for (unsigned i = 0; i < myRows.count(); i++)
            if (columns > 0)
                (void)(*getRow(i))(columns - 1); // count becomes columns
        myColumns = int(columns);
    }
}

void UT_PtrGrid::dropRowsFrom(unsigned first)
{
    deleteRowsFrom(first);
    myRows.resize(first);
}
