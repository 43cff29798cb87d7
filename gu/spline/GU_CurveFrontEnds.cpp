// The detail's curve fitting front ends: they collect a face's points or
// take a list, make the curve, run the fitter with its fallback, and hand
// back a Bezier curve by converting the fitted NURB curve when one is
// wanted. A front end that gives up deletes what it made, with the points
// nothing else uses.
#include "gu/GU_Detail.h"

#include "geo/GEO_Face.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PtrArray.h"

#include <vector>

namespace {

// "Resulted in a singular system of equations."
enum { GU_ERR_SINGULAR_FIT = 45 };

const int FE_MIN_LOCAL_POINTS = 4;

bool feCurveType(unsigned type)
{
    return type == GEOPRIMNURBCURVE || type == GEOPRIMBEZCURVE;
}

void fePoints(const GEO_Face &face, UT_PtrArray &points)
{
    for (int i = 0; i < face.getVertexCount(); i++)
        points.append(face.getVertex(unsigned(i)).getPt());
}

GU_PrimNURBCurve *feNewNURB(GU_Detail &d)
{
    return dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
}

GU_Primitive *feFail(GU_Detail &d, GEO_Primitive *made, bool report)
{
    if (made)
        d.deletePrimitive(made, 1);
    if (report)
        UTaddError("GU", GU_ERR_SINGULAR_FIT);
    return nullptr;
}

// The fitted NURB curve as the wanted type: itself, or the Bezier curve
// converted from it (the NURB curve then goes).
GU_Primitive *feDeliver(GU_Detail &d, GU_PrimNURBCurve *curve, unsigned type)
{
    if (type == GEOPRIMNURBCURVE)
        return GUprimitive(curve);
    GEO_PrimBezierCurve *bez = curve->convertToBezier(nullptr, nullptr);
    d.deletePrimitive(curve, 1);
    return bez ? GUprimitive(bez) : nullptr;
}

// Interpolation with fallback: a failed fit with retry runs once more
// with uniform parameters; a fit that still fails (or failed without
// retry) is reported and its curve deleted (handed back, an unfitted curve
// would pass for a success).
template <typename Fit>
GU_Primitive *feInterpolate(GU_Detail &d, unsigned type, int paramType, int retry, Fit fit)
{
    if (!feCurveType(type))
        return nullptr;
    GU_PrimNURBCurve *curve = feNewNURB(d);
    if (!curve)
        return nullptr;
    if (!fit(*curve, paramType) && !(retry && fit(*curve, 0)))
        return feFail(d, curve, true);
    return feDeliver(d, curve, type);
}

GU_Primitive *feCubic(GU_Detail &d, const UT_PtrArray &points, unsigned type, int order,
                      int closed, int paramType)
{
    if (!feCurveType(type))
        return nullptr;
    if (closed || order < 4)
        return d.interpolatePoints(points, type, order, closed, paramType, 1);
    GU_PrimNURBCurve *curve = feNewNURB(d);
    if (!curve)
        return nullptr;
    if (!curve->interpolateNatural(points, order, 0, paramType, nullptr))
        return feFail(d, curve, true);
    return feDeliver(d, curve, type);
}

// Local cubics made directly as the wanted type; a fit that makes nothing
// gives null and leaves nothing behind.
template <typename MakeNURB, typename MakeBezier>
GU_Primitive *feLocal(GU_Detail &d, unsigned type, int count, MakeNURB nurb, MakeBezier bezier)
{
    if (!feCurveType(type) || count < FE_MIN_LOCAL_POINTS)
        return nullptr;
    GEO_Primitive *prim = d.appendPrimitive(type);
    int fitted = 0;
    if (auto *n = dynamic_cast<GU_PrimNURBCurve *>(prim))
        fitted = nurb(*n);
    else if (auto *b = dynamic_cast<GU_PrimBezierCurve *>(prim))
        fitted = bezier(*b);
    if (!fitted)
        return feFail(d, prim, false);
    return GUprimitive(prim);
}

} // namespace

GU_Primitive *
GU_Detail::interpolateFace(GEO_Face *face, unsigned type, int order, int paramType, int retry)
{
    if (!face)
        return nullptr;
    UT_PtrArray points;
    fePoints(*face, points);
    return interpolatePoints(points, type, order, face->isClosed(), paramType, retry);
}

GU_Primitive *
GU_Detail::interpolatePoints(const UT_PtrArray &points, unsigned type, int order, int closed,
                             int paramType, int retry)
{
    // The retry flag also asks for averaged knots, as the builder's
    // argument list has it.
    return feInterpolate(*this, type, paramType, retry,
                         [&](GU_PrimNURBCurve &c, int kind) {
                             return c.interpolate(points, order, closed, kind, retry, nullptr);
                         });
}

GU_Primitive *
GU_Detail::interpolatePointsAlt(const UT_PtrArray &points, unsigned type, int order, int closed,
                                int paramType, int retry)
{
    // Nothing tells the alternate interpolation apart: it runs the same
    // builder.
    return interpolatePoints(points, type, order, closed, paramType, retry);
}

GU_Primitive *
GU_Detail::interpolateCubicFace(GEO_Face *face, unsigned type, int order, int paramType)
{
    if (!face)
        return nullptr;
    UT_PtrArray points;
    fePoints(*face, points);
    return interpolateCubicPoints(points, type, order, face->isClosed(), paramType);
}

GU_Primitive *
GU_Detail::interpolateCubicPoints(const UT_PtrArray &points, unsigned type, int order,
                                  int closed, int paramType)
{
    return feCubic(*this, points, type, order, closed, paramType);
}

GU_Primitive *
GU_Detail::interpolateCubicPointsAlt(const UT_PtrArray &points, unsigned type, int order,
                                     int closed, int paramType)
{
    // Nothing tells the alternate interpolation apart: it runs the same
    // builders.
    return feCubic(*this, points, type, order, closed, paramType);
}

GU_Primitive *
GU_Detail::fitDirectFace(GEO_Face *face, unsigned type, int order, int corners)
{
    if (!face)
        return nullptr;
    UT_PtrArray points;
    fePoints(*face, points);
    return fitDirectPoints(points, type, order, face->isClosed(), corners);
}

GU_Primitive *
GU_Detail::fitDirectPoints(const UT_PtrArray &points, unsigned type, int order, int closed,
                           int corners)
{
    return feLocal(
        *this, type, int(points.count()),
        [&](GU_PrimNURBCurve &c) { return c.interpLocal(points, order, closed, corners); },
        [&](GU_PrimBezierCurve &c) { return c.interpLocal(points, order, closed, corners); });
}

GU_Primitive *
GU_Detail::fitDirectPositions(const UT_ValArray<UT_Vector4> &positions, unsigned type, int order,
                              int closed, int corners)
{
    // The local cubics take their positions as a plain vector.
    std::vector<UT_Vector4> plain(positions.count());
    for (unsigned i = 0; i < positions.count(); i++)
        plain[i] = positions[i];
    return feLocal(
        *this, type, int(positions.count()),
        [&](GU_PrimNURBCurve &c) { return c.interpLocalPositions(plain, order, closed, corners); },
        [&](GU_PrimBezierCurve &c) { return c.interpLocalPositions(plain, order, closed, corners); });
}

GU_Primitive *
GU_Detail::approximateFace(GEO_Face *face, unsigned type, int order, float tol, float smooth,
                           int keepMultiplicity, UT_Interrupt *interrupt)
{
    if (!face || face->getVertexCount() < 1)
        return nullptr;
    UT_ValArray<UT_Vector4> positions;
    for (int i = 0; i < face->getVertexCount(); i++)
        positions.append(face->getVertex(unsigned(i)).getPos());
    if (face->isClosed())
        positions.append(face->getVertex(0).getPos());
    return approximatePositions(positions, type, order, face->isClosed(), tol, smooth,
                                keepMultiplicity, interrupt);
}

GU_Primitive *
GU_Detail::approximatePositions(const UT_ValArray<UT_Vector4> &positions, unsigned type,
                                int order, int closed, float tol, float smooth,
                                int keepMultiplicity, UT_Interrupt *interrupt)
{
    if (!feCurveType(type))
        return nullptr;
    GU_PrimNURBCurve *curve = feNewNURB(*this);
    if (!curve)
        return nullptr;
    if (!curve->approxGlobal(positions, order, closed, tol, smooth, keepMultiplicity, interrupt))
        return feFail(*this, curve, false);
    return feDeliver(*this, curve, type);
}
