// Tracing the intersection curves of two patches inside a rectangle of
// patch B's local domain, from the intersection points on its boundary:
// a rectangle with at most two boundary points is marched directly; any
// other is cut into strips along iso-parameter lines of B, alternating the
// cut direction, with the crossings of each cut line as the strips' new
// boundary points.
#pragma once

#include "math/UT_Vector4.h"

#include <vector>

class GU_CurveNetwork;
class GU_IsectCurve;
class UT_Interrupt;

// What tracing needs of the patch pair: the marcher and the crossings of
// B's iso-lines with A. Points are (sA, tA, sB, tB) in local parameters.
class GU_RegionTracer {
public:
    // interrupt: the one interrupted() polls (null: never stops).
    explicit GU_RegionTracer(UT_Interrupt *interrupt = nullptr) : myInterrupt(interrupt) {}
    virtual ~GU_RegionTracer() = default;
    // Marches along the intersection from start inside region (enlarged by
    // regionTol), towards target unless it is (-1, -1, -1, -1). 0 when the
    // target was reached, -1 or -2 when not, -5 when interrupted.
    virtual int traceCurve(GU_IsectCurve &curve, const float region[4], const UT_Vector4 &start,
                           const UT_Vector4 &target, float tol, float regionTol, float step,
                           int branch, int direction) = 0;
    // Where B's line of constant s (running in t over [lo, hi]) meets A,
    // appended as (sB, tB, sA, tA).
    virtual void boundaryHitsU(float s, float lo, float hi, std::vector<UT_Vector4> &points,
                               float tol, float mergeTol) = 0;
    // The same for B's line of constant t, running in s.
    virtual void boundaryHitsV(float t, float lo, float hi, std::vector<UT_Vector4> &points,
                               float tol, float mergeTol) = 0;
    // Non-zero when the user asked to stop.
    virtual int interrupted();

private:
    UT_Interrupt *myInterrupt;
};

// The answers of GUtraceRegion.
enum GU_TraceRegionResult : int {
    GU_TRACE_REGION_DONE = 0,
    GU_TRACE_REGION_INTERRUPTED = -1,
    // The region needed more cut lines than one tracing searches: the
    // intersection crosses the cut lines all along (patches that overlap,
    // or one shrunk to a curve), and what was traced so far does not
    // describe it.
    GU_TRACE_REGION_TOO_MANY_CUTS = -2,
};
static_assert(GU_TRACE_REGION_INTERRUPTED == -1 && GU_TRACE_REGION_TOO_MANY_CUTS == -2,
              "the tracing's answers");

// Traces the curves of region (sMin, sMax, tMin, tMax) through points into
// out. direction 0 cuts along lines of constant s, 1 of constant t. Done,
// interrupted, or too many cut lines (a GU_TraceRegionResult). points may
// be reordered.
int GUtraceRegion(GU_CurveNetwork &out, GU_RegionTracer &tracer, const float region[4],
                  std::vector<UT_Vector4> &points, float tol, float eps, float step,
                  int direction);
