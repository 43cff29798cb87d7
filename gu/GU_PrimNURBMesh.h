// The NURB surface of the utility detail: the geometry surface with the
// spline-surface utility part (caches, normals, ray queries, conversion
// entry points) as its second base. It adds the builder, the exact
// conversion to Bezier form, re-basing and the unwrapping done before a
// conversion.
#pragma once

#include "geo/GEO_GridParams.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_PrimSplineSurface.h"

class GB_PointGroup;
class GB_PrimitiveGroup;
class GU_Detail;
class GU_PrimBezierMesh;
class UT_MatrixF;
class UT_VectorF;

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

    // -- Interpolation, knot reduction and approximation --------------------
    // (gu/GU_NURBSurfaceInterp.cpp, GU_NURBSurfaceReduce.cpp,
    // GU_NURBSurfaceFit.cpp; the rules are those of gu/GU_NURBSurfaceFitting.h)
    // The surface through every point of the grid (rows along V); 0 done, 1
    // refused or not solved, 2 interrupted (the surface unchanged then).
    int interpolate(const GEO_PointGrid &grid, int uOrder, int vOrder, int wrapU, int wrapV,
                    int surfaceType, int paramMethodU, int paramMethodV, int averageKnotsU,
                    int averageKnotsV, const UT_VectorF *uParams, const UT_VectorF *vParams);
    // The same with one more control vertex at each end of an open direction
    // of 4 or more points and vanishing second rates there (orders 4 and up).
    int interpolateCubicEnds(const GEO_PointGrid &grid, int uOrder, int vOrder, int wrapU,
                             int wrapV, int surfaceType, int paramMethodU, int paramMethodV,
                             int averageKnotsU, int averageKnotsV, const UT_VectorF *uParams,
                             const UT_VectorF *vParams);
    int reduceKnots(const UT_VectorF &uParams, const UT_VectorF &vParams, UT_MatrixF &errors,
                    float tolerance, int minRemoveU, int minRemoveV, GB_PointGroup *pointGroup);
    int reduceKnotsOnce(int direction, int maxRows, int maxCols, const UT_VectorF &uParams,
                        const UT_VectorF &vParams, UT_MatrixF &errors, float tolerance,
                        GB_PointGroup *pointGroup, int *lastColumn, int *lastRow);
    int reduceKnotsTo(int direction, int maxRows, int maxCols, const UT_VectorF &uParams,
                      const UT_VectorF &vParams, UT_MatrixF &errors, float tolerance,
                      GB_PointGroup *pointGroup, int *lastColumn, int *lastRow,
                      int *breakpointCount);
    int removeKnotUnshared(int direction, int r, int s, float tolerance,
                           GB_PointGroup *pointGroup, int unsharePoints);
    // Few control vertices within tolerance of the grid; 0 done, 1 refused
    // or a solve failed, 2 interrupted.
    int approximate(const GEO_PointGrid &grid, int uOrder, int vOrder, int wrapU, int wrapV,
                    int surfaceType, float tolerance, float smoothing, int uRaiseMode,
                    int vRaiseMode);
};
