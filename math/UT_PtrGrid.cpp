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
    if (rows < myRows.count()) {
        deleteRowsFrom(rows);
        myRows.resize(rows);
    } else if (rows > myRows.count()) {
        if (!myRows.resize(rows))
            return;
        while (myRows.count() < rows)
            myRows.append(new UT_PtrArray(columns));
    }
    if (int(columns) != myColumns) {
        for (unsigned i = 0; i < myRows.count(); i++) {
            UT_PtrArray *row = getRow(i);
            row->resize(columns);
            if (columns > 0)
                (void)(*row)(columns - 1); // count becomes columns
        }
        myColumns = int(columns);
    }
}
