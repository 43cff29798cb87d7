/*
 * Turns a grid of points into one list of parameters per direction. For the types that measure
 * distances, a curve parametrisation runs on the rows or columns one at a time and the results are
 * averaged. U and V share one routine, differing in which index runs along the line, and the
 * combined call succeeds just when both directions do.
 */
#include "geo/GEO_GridParams.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

namespace {

int average(const GEO_PointGrid &grid, int alongRows, int closed, int type, UT_VectorF &out)
{
    int r = int(grid.rows());
    int cols = r ? int(grid.columns()) : 0;
    int m = alongRows ? cols : r;      // values wanted
    int lines = alongRows ? r : cols;  // lines averaged
    // An empty grid still gives one entry, 0; this counts as success for type 0 alone.
    if (m < 1) {
        out.init(0, 0);
        out(0) = 0;
        return type == 0 ? 1 : 0;
    }
    UT_MatrixF pts(0, m - 1, 0, 2);
    for (int i = 0; i < m; i++)
        pts(i, 0) = pts(i, 1) = pts(i, 2) = 0;
    // Uniform parameters come from the zeroed points, with no grid position read.
    if (type == 0) {
        GBparamUniform(pts, closed, out, -1);
        return 1;
    }
    GB_ParamFunction fn = type == 2 ? GBparamCentripetal : GBparamChordLength;
    out.init(0, m - 1);
    for (int i = 0; i < m; i++)
        out(i) = 0;
    int s = lines;
    UT_VectorF t(0, m - 1);
    for (int line = 0; line < lines; line++) {
        for (int i = 0; i < m; i++) {
            const GEO_Point *p = alongRows ? grid(unsigned(line), unsigned(i))
                                           : grid(unsigned(i), unsigned(line));
            const UT_Vector4 pos = p ? p->getPos() : UT_Vector4(0, 0, 0, 1);
            pts(i, 0) = pos.x();
            pts(i, 1) = pos.y();
            pts(i, 2) = pos.z();
        }
        if (!fn(pts, closed, t, -1)) {
            s--;
            continue;
        }
        // Entry 0 keeps the 0 set above. Two lines giving 0.4 and 0.6 at entry 1 average to 0.5; a
        // line that fails is left out of both sum and count.
        for (int i = m - 1; i >= 1; i--)
            out(i) += t(i);
    }
    if (!s) {
        GBparamUniform(pts, closed, out, -1);
        return 0;
    }
    for (int i = m - 1; i >= 1; i--)
        out(i) /= float(s);
    return 1;
}

} // namespace

int
GEOgridParametersU(const GEO_PointGrid &grid, int closed, int type, UT_VectorF &u)
{
    return average(grid, 1, closed, type, u);
}

int
GEOgridParametersV(const GEO_PointGrid &grid, int closed, int type, UT_VectorF &v)
{
    return average(grid, 0, closed, type, v);
}

int
GEOgridParameters(const GEO_PointGrid &grid, int closedU, int closedV, int typeU, int typeV,
                  UT_VectorF &u, UT_VectorF &v)
{
    int a = GEOgridParametersU(grid, closedU, typeU, u);
    int b = GEOgridParametersV(grid, closedV, typeV, v);
    return a == 1 && b == 1;
}
