// The fitting of NURB surfaces to grids of points: global interpolation,
// knot removal and reduction against data, and least-squares approximation.
// They work on the geometry-level surface and are what the utility
// surface's fitting members and the detail's surface front ends run.
//
// Grids come from synth geometry: every entry point checks the grid (equal
// rows, no missing point, finite positions, at most GU_SURFACE_FIT_MAX_POINTS
// points), the orders (2..11), the tolerances (finite) and the parameters
// before it reserves anything. Each polls the interrupt it is given (null:
// it does not poll) and opens its operations there.
#pragma once

#include "geo/GEO_GridParams.h"

class GB_PointGroup;
class GEO_PrimNURBMesh;
class UT_Interrupt;
class UT_MatrixF;
class UT_VectorF;

// The results of the surface fitters.
enum GU_SurfaceFitResult : int {
    GU_SURFACE_FIT_DONE = 0,
    GU_SURFACE_FIT_FAILED = 1,       // refused input or a system not solved
    GU_SURFACE_FIT_INTERRUPTED = 2
};

enum : int {
    // 2048 x 2048 data points; a fit keeps a few floats per point per
    // component.
    GU_SURFACE_FIT_MAX_POINTS = 1 << 22,
    // The floats of one work block (points times components): 64 MB.
    GU_SURFACE_FIT_MAX_VALUES = 1 << 24
};

// The reduction directions (the U direction runs along a row).
enum GU_SurfaceDirection : int { GU_SURFACE_DIR_V = 0, GU_SURFACE_DIR_U = 1 };

// The grid is a non-empty rectangle of points with finite positions and at
// most GU_SURFACE_FIT_MAX_POINTS points.
bool GUsurfaceGridUsable(const GEO_PointGrid &grid);

// Replaces the surface's grid and bases by the surface through every point
// of the grid (rows along V, columns along U): each data column is
// interpolated along V and each row of the result along U, carrying the
// detail's float point attributes. Orders above the point count are used
// at the point count and raised afterwards; a closed direction through an
// even point count takes an even order. Parameters by method (0 uniform, 1
// chord, 2 centripetal) unless both lists are given; knots averaged or
// uniform. With cubicEnds, open directions of 4 or more points and orders
// of 4 or more get one more control vertex at each end and vanishing second
// rates there. Everything is solved before the surface changes: a refused
// request, a refused basis, a failed solve (FAILED) or an interruption
// (INTERRUPTED) leave the surface as it was.
int GUinterpolateSurface(GEO_PrimNURBMesh &surface, const GEO_PointGrid &grid, int uOrder,
                         int vOrder, int wrapU, int wrapV, int surfaceType, int methodU,
                         int methodV, int averageU, int averageV, const UT_VectorF *uParams,
                         const UT_VectorF *vParams, int cubicEnds, UT_Interrupt *interrupt);

// Removes knots from the open surface while the error bound of every data
// point (errors: one row per V parameter, one column per U parameter,
// accumulated across calls) stays within tol: first along U, then along V,
// each removal the cheapest left; the first minRemoveU (minRemoveV)
// removals of a direction are made whatever they cost, and a direction
// stops at 2·order knots. The parameters ascend inside the bases' domains.
// Freed points go into pointGroup, or are deleted at the end when it is
// null. The number of knots removed; -1 for a request that does not fit the
// surface (nothing changes then). A wrapped direction is left as it is.
int GUreduceSurfaceKnots(GEO_PrimNURBMesh &surface, const UT_VectorF &uParams,
                         const UT_VectorF &vParams, UT_MatrixF &errors, float tol,
                         int minRemoveU, int minRemoveV, GB_PointGroup *pointGroup,
                         UT_Interrupt *interrupt);
// With more control columns (direction U) than maxCols, or rows (V) than
// maxRows: one reduction forcing one removal in that direction. The last
// column and row indices are stored afterwards (-1 for an empty grid).
int GUreduceSurfaceKnotsOnce(GEO_PrimNURBMesh &surface, int direction, int maxRows, int maxCols,
                             const UT_VectorF &uParams, const UT_VectorF &vParams,
                             UT_MatrixF &errors, float tol, GB_PointGroup *pointGroup,
                             int *lastColumn, int *lastRow, UT_Interrupt *interrupt);
// Reduces one direction until raising every knot there (last index plus
// breakpoints less one) would give at most maxCols (maxRows), forcing half
// the excess each pass, or a pass changes nothing; the last indices and the
// direction's breakpoint count are stored afterwards.
int GUreduceSurfaceKnotsTo(GEO_PrimNURBMesh &surface, int direction, int maxRows, int maxCols,
                           const UT_VectorF &uParams, const UT_VectorF &vParams,
                           UT_MatrixF &errors, float tol, GB_PointGroup *pointGroup,
                           int *lastColumn, int *lastRow, int *breakpointCount,
                           UT_Interrupt *interrupt);
// Removes knot r (multiplicity s) of a direction once when every line moves
// by at most tol (-1: always), freed points into pointGroup; with
// unsharePoints the interior control points are first given points of
// their own. 1 removed, 0 not.
int GUremoveSurfaceKnot(GEO_PrimNURBMesh &surface, int direction, int r, int s, float tol,
                        GB_PointGroup *pointGroup, int unsharePoints, UT_Interrupt *interrupt);

// Replaces the surface's grid and bases by a surface of the given orders
// that follows the grid within tolerance with few control vertices: from
// the bilinear surface through the data, the knots the error bounds allow
// are removed and the knot vectors raised one order at a time (at the ends
// with uRaise/vRaise, else at every knot) with a least-squares refit
// (smoothing weighs the differences of neighbouring control points). The
// fit is open; wrapU/wrapV close the result afterwards. DONE means every
// data point lies within tolerance of the surface (a refit that ends
// outside it falls back to the last state within it); FAILED a refused
// request or a solve that did not converge (the surface keeps the last
// completed step); INTERRUPTED a poll that asked to stop (the passes end
// there, and the last completed step is still raised and closed).
int GUapproximateSurface(GEO_PrimNURBMesh &surface, const GEO_PointGrid &grid, int uOrder,
                         int vOrder, int wrapU, int wrapV, int surfaceType, float tolerance,
                         float smoothing, int uRaise, int vRaise, UT_Interrupt *interrupt);

// The least-squares control points of the surface's current bases (open,
// their knots set) through the grid at the parameters (one per column,
// one per row), every data row solved along U and then every column of
// the results along V; smoothing adds rows weighing the differences of
// neighbouring control points. The hull is sized to the bases' counts
// (points of vertices that go join freedPoints when given), x, y and z of
// the control points written (w kept), and errors receives every data
// point's distance from the surface. Nothing changes unless every solve
// converged (FAILED) and no poll asked to stop (INTERRUPTED).
int GUfitSurface(GEO_PrimNURBMesh &surface, const GEO_PointGrid &grid, const UT_VectorF &uParams,
                 const UT_VectorF &vParams, float smoothing, UT_MatrixF &errors,
                 GB_PointGroup *freedPoints, UT_Interrupt *interrupt);

// Raises the surface's order in one direction keeping its shape, carrying
// the detail's float vertex attributes (else its float point attributes);
// the elevation's result (-1 when it would not rise).
int GUraiseSurfaceOrder(GEO_PrimNURBMesh &surface, int alongU, int order);
