// The NURB surface of the utility detail: the geometry surface with the
// spline-surface utility part (caches, normals, ray queries, conversion
// entry points) as its second base. It adds the builder, the exact
// conversion to Bezier form, re-basing and the unwrapping done before a
// conversion.
#pragma once

#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_PrimSplineSurface.h"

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
};
