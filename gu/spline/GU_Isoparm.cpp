// Isoparm curves of spline surfaces: the control points of the curve of
// constant u (or v) come from the surface's control vertices blended with
// the basis functions of the other direction, and the curve takes the
// surface's basis of its own direction, so it is the surface along the
// line exactly.
#include "gu/GU_PrimSplineSurface.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Scratch.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

const GEO_SplineSurface *ipSpline(const GEO_Hull *h)
{
    const auto *s = dynamic_cast<const GEO_SplineSurface *>(h);
    return s && !s->isDegenerate() && s->getUBasis() && s->getVBasis() ? s : nullptr;
}

// alongV: the curve of constant x along V (one point per row), else of
// constant x along U (one per column). With list, its values are blended
// into the curve's vertices or points; in dest (null: the surface's detail
// with its primitive attributes).
GEO_Primitive *ipBuild(GEO_Hull *hull, int alongV, float x, int hint, GU_Detail *dest,
                       const GB_AttribOffsetList *list)
{
    const GEO_SplineSurface *s = ipSpline(hull);
    auto *own = s ? dynamic_cast<GU_Detail *>(hull->getDetail()) : nullptr;
    // The surface's own interface makes the curve of its kind.
    auto *gu = dynamic_cast<GU_SplineSurface *>(hull);
    if (!own || !gu)
        return nullptr;
    int n = int(alongV ? s->getNumRows() : s->getNumCols());
    const bool carry = list && list->entries() && !dest;
    int size = 0;
    if (carry) {
        size = list->isVertexList() ? own->vertexAttribs().getAllocSize()
                                    : own->pointAttribs().getAllocSize();
        // Reserved in the list the detail lends next, the one taken below.
        gu->reserveAttribScratch(n, size);
    }
    // The control points and their values in lists the surface's detail
    // lends: a curve extracted every cook then makes no heap call for them.
    GEO_ScratchList<UT_Vector4> heldPoints(&own->positionScratch());
    GEO_ScratchList<GB_AttributeData> heldValues(&own->valueScratch());
    std::vector<UT_Vector4> &pts = *heldPoints;
    GB_AttributeData *values = nullptr;
    try {
        pts.resize(size_t(n));
        if (carry) {
            // Taking the blocks checks that each holds size bytes (the
            // reservation cannot say when memory ran out).
            std::vector<GB_AttributeData> *blocks = GEOscratchBlocks(heldValues, size_t(n), size);
            if (!blocks)
                return nullptr;
            values = blocks->data();
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    int res = values ? (alongV ? s->isoCurvePointsVWithAttributes(x, pts.data(), values,
                                                                  *list, hint)
                               : s->isoCurvePointsUWithAttributes(x, pts.data(), values,
                                                                  *list, hint))
                     : (alongV ? s->isoCurvePointsV(x, pts.data(), hint)
                               : s->isoCurvePointsU(x, pts.data(), hint));
    if (res != 0)
        return nullptr;
    GEO_Curve *c = alongV ? gu->makeVCurve(1, dest) : gu->makeUCurve(1, dest);
    if (!c)
        return nullptr;
    for (int i = n - 1; i >= 0; i--) {
        GEO_Vertex &vx = c->getVertex(unsigned(i));
        vx.getPt()->setPos(pts[size_t(i)]);
        if (!values)
            continue;
        GB_AttributeData &to = list->isVertexList() ? vx.getData() : vx.getPt()->getData();
        to.copy(values[size_t(i)], size);
    }
    c->updateRational(1);
    return c;
}

GEO_Primitive *ipExtract(GU_SplineSurface &self, int alongV, float t, GU_Detail *dest)
{
    const GEO_SplineSurface *s = ipSpline(self.surface());
    if (!s)
        return nullptr;
    // The unit domain spans the valid interval of the direction held fixed.
    const GB_Basis &fixed = alongV ? *s->getUBasis() : *s->getVBasis();
    float x = fixed.unitToDomain(std::min(std::max(t, 0.0f), 1.0f), 1);
    // The float vertex attributes travel, else the float point ones; none
    // into another detail.
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list =
        dest ? nullptr : GU_Curve::carriedAttributes(*s->getDetail(), vl, pl);
    if (list)
        return alongV ? self.buildUIsoparmAttribs(x, *list, -1)
                      : self.buildVIsoparmAttribs(x, *list, -1);
    return alongV ? self.buildUIsoparm(x, -1, dest) : self.buildVIsoparm(x, -1, dest);
}

} // namespace

GEO_Primitive *
GU_SplineSurface::extractUIsoparm(float u, GU_Detail *dest)
{
    return ipExtract(*this, 1, u, dest);
}

GEO_Primitive *
GU_SplineSurface::extractVIsoparm(float v, GU_Detail *dest)
{
    return ipExtract(*this, 0, v, dest);
}

void
GU_SplineSurface::reserveAttribScratch(int count, int blockSize)
{
    auto *own = mySurface ? dynamic_cast<GU_Detail *>(mySurface->getDetail()) : nullptr;
    if (!own || count < 0)
        return;
    try {
        GEO_ScratchList<GB_AttributeData> held(&own->valueScratch());
        GEOscratchBlocks(held, size_t(count), blockSize);
    } catch (const std::bad_alloc &) {
    }
}

GEO_Primitive *
GU_SplineSurface::buildUIsoparm(float u, int hint, GU_Detail *dest)
{
    return ipBuild(mySurface, 1, u, hint, dest, nullptr);
}

GEO_Primitive *
GU_SplineSurface::buildVIsoparm(float v, int hint, GU_Detail *dest)
{
    return ipBuild(mySurface, 0, v, hint, dest, nullptr);
}

GEO_Primitive *
GU_SplineSurface::buildUIsoparmAttribs(float u, const GB_AttribOffsetList &list, int hint)
{
    return ipBuild(mySurface, 1, u, hint, nullptr, &list);
}

GEO_Primitive *
GU_SplineSurface::buildVIsoparmAttribs(float v, const GB_AttribOffsetList &list, int hint)
{
    return ipBuild(mySurface, 0, v, hint, nullptr, &list);
}
