// Parameters of a grid of points for fitting a surface through it: the
// parametrisation of every row (column) averaged over the rows (columns).
#pragma once

#include "math/UT_PtrGrid.h"

class GEO_Point;
class UT_VectorF;

// The points a surface is fitted through, laid out on a pointer grid: rows
// (along V) by columns (along U), every slot null until it is set. Copies
// are slot by slot; the grid never owns the points.
class GEO_PointGrid {
public:
    GEO_PointGrid() = default;
    GEO_PointGrid(unsigned rows, unsigned columns) { resize(rows, columns); }
    GEO_PointGrid(const GEO_PointGrid &other) { *this = other; }
    GEO_PointGrid(GEO_PointGrid &&other) noexcept { myGrid.swap(other.myGrid); }
    GEO_PointGrid &operator=(const GEO_PointGrid &other)
    {
        if (this == &other)
            return *this;
        resize(0, 0);
        resize(other.rows(), other.columns());
        for (unsigned r = 0; r < rows(); r++)
            for (unsigned c = 0; c < columns(); c++)
                set(r, c, other(r, c));
        return *this;
    }
    GEO_PointGrid &operator=(GEO_PointGrid &&other) noexcept
    {
        myGrid.swap(other.myGrid);
        return *this;
    }

    // Slots kept keep their points; new ones are null.
    void resize(unsigned rows, unsigned columns) { myGrid.resize(rows, columns, 1); }
    unsigned rows() const { return myGrid.rows(); }
    unsigned columns() const { return myGrid.columns(); }
    bool empty() const { return !rows() || !columns(); }
    // Slot (row, column), both below the sizes; not checked.
    const GEO_Point *operator()(unsigned row, unsigned column) const
    {
        return static_cast<const GEO_Point *>(myGrid(row, column));
    }
    void set(unsigned row, unsigned column, const GEO_Point *p)
    {
        myGrid(row, column) = const_cast<GEO_Point *>(p);
    }

private:
    UT_PtrGrid myGrid;
};

// Type 0 uniform, 2 centripetal, others chord length. 1, or 0 when no row
// (column) gave parameters and uniform ones were used.
int GEOgridParametersU(const GEO_PointGrid &grid, int closed, int type, UT_VectorF &u);
int GEOgridParametersV(const GEO_PointGrid &grid, int closed, int type, UT_VectorF &v);
int GEOgridParameters(const GEO_PointGrid &grid, int closedU, int closedV, int typeU, int typeV,
                      UT_VectorF &u, UT_VectorF &v);
