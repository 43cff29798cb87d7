// The Bezier curve of the utility detail.
#pragma once

#include "geo/GEO_PrimBezierCurve.h"
#include "gu/GU_NURBCurveFitting.h"
#include "gu/GU_PrimShell.h"

class GU_Detail;

class GU_PrimBezierCurve : public GU_PrimShell<GEO_PrimBezierCurve> {
public:
    explicit GU_PrimBezierCurve(GEO_Detail *owner) : GU_PrimShell<GEO_PrimBezierCurve>(owner) {}

    // Appends a curve of nvertices control vertices (each on a new point
    // with appendPoints) with breakpoints 0, 1, 2, ... Above order 2 the
    // count must be 1 (open) or 0 (closed) modulo order - 1; otherwise the
    // curve is deleted again and null returned.
    static GEO_PrimBezierCurve *build(GU_Detail *detail, int nvertices, int order, int closed,
                                      int appendPoints);

    // Built with the curve classes and declared here only until they land
    // (their stand-ins are in gu/GU_CurveStandIns.cpp): the local cubic
    // interpolation that the detail's fitting front ends call.
    void interpLocal(const UT_PtrArray &points, int order, int closed, int corners);
    void interpLocalPositions(const GU_PositionArray &positions, int order, int closed,
                              int corners);
};
