// The Bezier surface of the utility detail: the geometry surface with the
// spline-surface utility part (caches, normals, ray queries, conversion
// entry points) as its second base. It adds the builder, the exact
// conversion to NURB form, re-basing, the split into single patches and
// the unwrapping done before a conversion.
#pragma once

#include "geo/GEO_PrimBezierMesh.h"
#include "gu/GU_PrimSplineSurface.h"

class GB_PrimitiveGroup;
class GU_Detail;
class GU_PrimNURBMesh;

class GU_PrimBezierMesh : public GEO_PrimBezierMesh, public GU_SplineSurface {
public:
    // Adds one to the utility detail's count of metaball-like primitives
    // (which counts spline surfaces too); the destructor takes it off.
    explicit GU_PrimBezierMesh(GEO_Detail *owner);
    ~GU_PrimBezierMesh() override;

    using GU_SplineSurface::notify;

    // Appends a Bezier surface of rows x cols control vertices (each on a
    // new point with appendPoints) with breakpoints 0, 1, 2, ... in each
    // direction. A direction of order k >= 3 needs n = 1 (open) or 0
    // (wrapped) modulo k - 1 vertices; order 2 needs two vertices unless
    // wrapped. Null, with nothing left in the detail, for an order outside
    // 2..11, a grid outside the detail's element limit or a count that
    // does not fit.
    static GU_PrimBezierMesh *build(GU_Detail *detail, int rows, int cols, int uOrder,
                                    int vOrder, int wrapU = 0, int wrapV = 0,
                                    int surfaceType = 4, int appendPoints = 1);
    // Checks the counts, sizes the grid and installs the breakpoints; 0, or
    // -1 (orders outside 2..11 and counts that do not fit change nothing).
    int initSurface(int rows, int cols, int uOrder, int vOrder, int wrapU, int wrapV,
                    int surfaceType, int appendPoints);
    // The number of breakpoints a direction of n vertices and order k gets
    // (closed: wrapped), or -1 when the count does not fit.
    static int breakpointCount(int n, int k, int closed);

    // -- GEO_Primitive / GU_Primitive -------------------------------------------
    GU_Primitive *castToGUPrimitive() override { return this; }
    GEO_Primitive *getPrimitive() override { return this; }
    // The geometry layer's change hook: every cache of the surface is dirty.
    void notify() override { GU_SplineSurface::notify(GU_CACHE_ALL); }
};
