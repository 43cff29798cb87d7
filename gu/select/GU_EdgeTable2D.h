// Inside tests of many 2D points against one closed outline (a lasso drawn
// in window pixels): the outline is scanned once into a sorted list of
// crossing columns per integer row, and a lookup rounds the point to a row
// and a column and counts the crossings at or right of it.
#pragma once

#include "math/UT_Vector2.h"

#include <vector>

class GU_EdgeTable2D {
public:
    // Outlines spanning more rows than this give an empty table: a lasso
    // lives in window pixels, so a larger span is bad input, not a lasso.
    static const int theMaxRows = 1 << 16;
    // Crossings kept per row; later ones are dropped.
    static const int theMaxCrossings = 8192;

    // The closed outline through the points (the last joins the first);
    // fewer than 3 points give an empty table, and so does a point that is
    // not finite or lies more than 1e9 from the origin on either axis.
    explicit GU_EdgeTable2D(const std::vector<UT_Vector2> &points);

    // 1 inside, 0 outside.
    int isInside(const UT_Vector2 &p) const;

    // The crossing columns of a row, ascending (empty outside the range).
    const std::vector<int> &rowCrossings(int row) const
    {
        static const std::vector<int> none;
        return row < myLowest || row > myHighest ? none : myRows[size_t(row - myLowest)];
    }

    int lowestRow() const { return myLowest; }
    int highestRow() const { return myHighest; }
    int isEmpty() const { return myHighest < myLowest; }

private:
    std::vector<std::vector<int>> myRows;
    int myLowest;
    int myHighest;
};
