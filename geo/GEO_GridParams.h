// Parameters of a grid of points for fitting a surface through it: the
// parametrisation of every row (column) averaged over the rows (columns).
#pragma once

#include <vector>

class GEO_Point;
class UT_VectorF;

// Rows of point pointers, every row as long as the first.
typedef std::vector<std::vector<const GEO_Point *>> GEO_PointGrid;

// Type 0 uniform, 2 centripetal, others chord length. 1, or 0 when no row
// (column) gave parameters and uniform ones were used.
int GEOgridParametersU(const GEO_PointGrid &grid, int closed, int type, UT_VectorF &u);
int GEOgridParametersV(const GEO_PointGrid &grid, int closed, int type, UT_VectorF &v);
int GEOgridParameters(const GEO_PointGrid &grid, int closedU, int closedV, int typeU, int typeV,
                      UT_VectorF &u, UT_VectorF &v);
