// The NURB surface of the utility detail: the geometry surface with the
// spline-surface utility part (caches, normals, ray queries, conversion
// entry points) as its second base. It adds the builder, the exact
// conversion to Bezier form, re-basing and the unwrapping done before a
// conversion.
#pragma once

#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_RowMatrix.h"

class GB_PointGroup;
class GB_PrimitiveGroup;
class GU_Detail;
class GU_PrimBezierMesh;

// Sets the wrap flags of a spline surface's grid without touching its bases
// (the surface's own wrap and open reshape the bases and need them).
void GUsetGridWraps(GEO_Hull *hull, int wrapU, int wrapV);

class GU_PrimNURBMesh : public GEO_PrimNURBMesh, public GU_SplineSurface {
public:
    // Adds one to the utility detail's count of metaball-like primitives
    // (which counts spline surfaces too); the destructor takes it off.
    explicit GU_PrimNURBMesh(GEO_Detail *owner);
    ~GU_PrimNURBMesh() override;

    using GU_SplineSurface::notify;

    // Appends a NURB surface of rows x cols control vertices (each on a new
    // point with appendPoints) with uniform knots from 0 to 1 in each
    // direction. A direction with n vertices and order k has n + k knots
    // when open, n + 2k - 1 when wrapped and n + k + 1 when wrapped and
    // end-interpolated. Null, with nothing left in the detail (neither the
    // primitive nor its points), for an order outside 2..11, a grid
    // outside the detail's element limit or a count the basis refuses.
    static GU_PrimNURBMesh *build(GU_Detail *detail, int rows, int cols, int uOrder, int vOrder,
                                  int wrapU = 0, int wrapV = 0, int endInterpU = 1,
                                  int endInterpV = 1, int surfaceType = 4,
                                  int appendPoints = 1);
    // Sizes the grid and installs the two uniform bases; 0, or -1. A
    // failure after the grid was sized leaves the grid as it is.
    int initSurface(int rows, int cols, int uOrder, int vOrder, int wrapU, int wrapV,
                    int endInterpU, int endInterpV, int surfaceType, int appendPoints);

    // -- GEO_Primitive / GU_Primitive -------------------------------------------
    GU_Primitive *castToGUPrimitive() override { return this; }
    GEO_Primitive *getPrimitive() override { return this; }
    // The geometry layer's change hook: every cache of the surface is dirty.
    void notify() override { GU_SplineSurface::notify(GU_CACHE_ALL); }

    // -- Breakpoint editing --
    // (GU_NURBSurfaceEdit.cpp) With even orders of at least 4 in both
    // directions the breakpoint pairs (uBreaks[i], vBreaks[i]) move (or
    // are transformed) and the surface is solved to pass through every
    // breakpoint, so the others stay; in a closed direction the first
    // breakpoint and its repeat move together. Other orders use the
    // geometry layer's solve, and so does a transform whose refit fails.
    // Rewritten points go into group. 0, or -1 for a bad pair or a
    // singular line (the surface is then unchanged).
    int translateBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                      const std::vector<int> &vBreaks, const UT_Vector3 &delta,
                                      GB_PointGroup *group) override;
    int transformBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                      const std::vector<int> &vBreaks, const UT_Matrix4 &xform,
                                      GB_PointGroup *group) override;
    // The grid of the surface's breakpoints: one row per V breakpoint, one
    // entry per U breakpoint (a closed direction's last repeating its
    // first), each a position with w 1. 0, or -1 without bases.
    int sampleBreakpoints(GU_RowMatrix &grid) const;
    // Solves the control points so the surface passes through grid (as
    // sampleBreakpoints lays it out) at its breakpoints: every grid row as
    // a line in U, then every column of that result as a line in V, each
    // keeping the current surface's rates at its ends and repeated knots.
    // Rewritten points go into movedPoints. 0, or -1 when the orders are
    // odd or below 4, the grid does not match the breakpoints or a line
    // is singular (nothing then changes).
    int fitToBreakpoints(GU_RowMatrix &grid, GB_PointGroup *movedPoints);
};
