// The detail's surface fitting front ends: they take a hull's point grid
// (or a grid), make a NURB surface, run the interpolation or approximation
// with its fallback, and hand back a Bezier surface by converting the
// fitted NURB surface when one is wanted. A front end that gives up
// deletes what it made, with the points nothing else uses.
#include "gu/GU_Detail.h"

#include "geo/GEO_Hull.h"
#include "gu/spline/GU_NURBSurfaceFitting.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "util/UT_ErrorManager.h"

namespace {

// "Resulted in a singular system of equations."
enum { GU_ERR_SINGULAR_SURFACE_FIT = 45 };

bool sfeSurfaceType(unsigned type)
{
    return type == GEOPRIMNURBSURF || type == GEOPRIMBEZSURF;
}

// The hull's points, row by row; with repeatU (repeatV) the first column
// (row) follows the last again.
GEO_PointGrid sfeHullGrid(const GEO_Hull &hull, bool repeatU, bool repeatV)
{
    const unsigned rows = hull.getNumRows(), cols = hull.getNumCols();
    GEO_PointGrid grid;
    if (!rows || !cols)
        return grid;
    grid.resize(rows + (repeatV ? 1u : 0u), cols + (repeatU ? 1u : 0u));
    for (unsigned r = 0; r < grid.rows(); r++)
        for (unsigned c = 0; c < grid.columns(); c++)
            grid.set(r, c, hull(r % rows, c % cols).getPt());
    return grid;
}

GU_PrimNURBMesh *sfeNewSurface(GU_Detail &d)
{
    return dynamic_cast<GU_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
}

GU_Primitive *sfeFail(GU_Detail &d, GEO_Primitive *made, bool report)
{
    if (made)
        d.deletePrimitive(made, 1);
    if (report)
        UTaddError("GU", GU_ERR_SINGULAR_SURFACE_FIT);
    return nullptr;
}

// The fitted NURB surface as the wanted type: itself, or the Bezier surface
// converted from it, of the given surface type (the NURB surface then goes).
GU_Primitive *sfeDeliver(GU_Detail &d, GU_PrimNURBMesh *surface, unsigned type, int surfaceType)
{
    if (type == GEOPRIMNURBSURF)
        return GUprimitive(surface);
    GU_PrimBezierMesh *bez = surface->toBezier(nullptr, nullptr);
    d.deletePrimitive(surface, 1);
    if (!bez)
        return nullptr;
    bez->setConnectivity(surfaceType);
    return GUprimitive(bez);
}

// Interpolation with its fallback: a system that could not be solved with
// chosen methods and explicit parameters is tried once more with uniform
// parameters; a failure is reported, an interruption is not.
template <typename Fit>
GU_Primitive *sfeInterpolate(GU_Detail &d, unsigned type, int surfaceType, int methodU,
                             int methodV, const UT_VectorF *paramsU, const UT_VectorF *paramsV,
                             Fit fit)
{
    if (!sfeSurfaceType(type))
        return nullptr;
    GU_PrimNURBMesh *surface = sfeNewSurface(d);
    if (!surface)
        return nullptr;
    int result = fit(*surface, methodU, methodV, paramsU, paramsV);
    if (result == GU_SURFACE_FIT_FAILED && (methodU || methodV) && paramsU && paramsV)
        result = fit(*surface, 0, 0, nullptr, nullptr);
    if (result != GU_SURFACE_FIT_DONE)
        return sfeFail(d, surface, result == GU_SURFACE_FIT_FAILED);
    return sfeDeliver(d, surface, type, surfaceType);
}

} // namespace

GU_Primitive *
GU_Detail::interpolateHull(GEO_Hull *hull, unsigned type, int orderU, int orderV,
                          int surfaceType, int methodU, int methodV, int averageU,
                          int averageV, const UT_VectorF *paramsU,
                          const UT_VectorF *paramsV, UT_Interrupt *interrupt)
{
    if (!hull)
        return nullptr;
    return interpolateGrid(sfeHullGrid(*hull, false, false), type, orderU, orderV,
                           hull->isWrappedU(), hull->isWrappedV(), surfaceType, methodU, methodV,
                           averageU, averageV, paramsU, paramsV, interrupt);
}

GU_Primitive *
GU_Detail::interpolateGrid(const GEO_PointGrid &grid, unsigned type, int orderU, int orderV,
                           int wrapU, int wrapV, int surfaceType, int methodU, int methodV,
                           int averageU, int averageV, const UT_VectorF *paramsU,
                           const UT_VectorF *paramsV, UT_Interrupt *interrupt)
{
    return sfeInterpolate(*this, type, surfaceType, methodU, methodV, paramsU, paramsV,
                          [&](GU_PrimNURBMesh &s, int mu, int mv, const UT_VectorF *pu,
                              const UT_VectorF *pv) {
                              return s.interpolate(grid, orderU, orderV, wrapU, wrapV,
                                                   surfaceType, mu, mv, averageU, averageV, pu,
                                                   pv, interrupt);
                          });
}

GU_Primitive *
GU_Detail::interpolateCubicHull(GEO_Hull *hull, unsigned type, int orderU, int orderV,
                                int surfaceType, int methodU, int methodV, int averageU,
                                int averageV, const UT_VectorF *paramsU,
                                const UT_VectorF *paramsV, UT_Interrupt *interrupt)
{
    if (!hull)
        return nullptr;
    return interpolateCubicGrid(sfeHullGrid(*hull, false, false), type, orderU, orderV,
                                hull->isWrappedU(), hull->isWrappedV(), surfaceType, methodU,
                                methodV, averageU, averageV, paramsU, paramsV, interrupt);
}

GU_Primitive *
GU_Detail::interpolateCubicGrid(const GEO_PointGrid &grid, unsigned type, int orderU,
                               int orderV, int wrapU, int wrapV, int surfaceType,
                               int methodU, int methodV, int averageU, int averageV,
                               const UT_VectorF *paramsU, const UT_VectorF *paramsV,
                               UT_Interrupt *interrupt)
{
    if (wrapU || wrapV || orderU < 4 || orderV < 4)
        return interpolateGrid(grid, type, orderU, orderV, wrapU, wrapV, surfaceType, methodU,
                               methodV, averageU, averageV, paramsU, paramsV, interrupt);
    return sfeInterpolate(*this, type, surfaceType, methodU, methodV, paramsU, paramsV,
                          [&](GU_PrimNURBMesh &s, int mu, int mv, const UT_VectorF *pu,
                              const UT_VectorF *pv) {
                              return s.interpolateCubicEnds(grid, orderU, orderV, 0, 0,
                                                            surfaceType, mu, mv, averageU,
                                                            averageV, pu, pv, interrupt);
                          });
}

GU_Primitive *
GU_Detail::approximateHull(GEO_Hull *hull, unsigned type, int orderU, int orderV,
                           int surfaceType, float tolerance, float smoothing, int raiseU,
                           int raiseV, UT_Interrupt *interrupt)
{
    if (!hull)
        return nullptr;
    // A wrapped direction is fitted open through its first line repeated
    // after the last, and closed again afterwards.
    const int wrapU = hull->isWrappedU(), wrapV = hull->isWrappedV();
    return approximateGrid(sfeHullGrid(*hull, wrapU, wrapV), type, orderU, orderV, wrapU, wrapV,
                           surfaceType, tolerance, smoothing, raiseU, raiseV, interrupt);
}

GU_Primitive *
GU_Detail::approximateGrid(const GEO_PointGrid &grid, unsigned type, int orderU, int orderV,
                           int wrapU, int wrapV, int surfaceType, float tolerance,
                           float smoothing, int raiseU, int raiseV, UT_Interrupt *interrupt)
{
    if (!sfeSurfaceType(type))
        return nullptr;
    GU_PrimNURBMesh *surface = sfeNewSurface(*this);
    if (!surface)
        return nullptr;
    // A failed or interrupted approximation leaves nothing behind.
    if (surface->approximate(grid, orderU, orderV, wrapU, wrapV, surfaceType, tolerance,
                             smoothing, raiseU, raiseV, interrupt) != GU_SURFACE_FIT_DONE)
        return sfeFail(*this, surface, false);
    return sfeDeliver(*this, surface, type, surfaceType);
}
