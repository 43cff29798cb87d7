// Stand-ins for members that the curve classes build, so that the fitting
// front ends link before those land. Each does nothing and answers
// "nothing made": the local cubics leave the curve as it is, and the
// conversion makes no Bezier curve. Delete this file (and
// GU_CurveStandIns.h, and the declarations marked "until they land") when
// the real members arrive.
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"

void
GU_PrimNURBCurve::interpLocal(const UT_PtrArray &, int, int, int)
{
}

void
GU_PrimNURBCurve::interpLocalPositions(const GU_PositionArray &, int, int, int)
{
}

GU_PrimBezierCurve *
GU_PrimNURBCurve::convertToBezier(GB_PointGroup *, GB_PrimitiveGroup *)
{
    return nullptr;
}

void
GU_PrimBezierCurve::interpLocal(const UT_PtrArray &, int, int, int)
{
}

void
GU_PrimBezierCurve::interpLocalPositions(const GU_PositionArray &, int, int, int)
{
}
