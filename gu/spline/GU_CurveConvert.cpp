// Conversion of curves to other primitive types: copies of raised order,
// polygons (sampled or the control hull) and surfaces (a trimmed planar
// patch or a boundary patch).
#include "gu/GU_Curve.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace {

GU_CurveLod
curveLodFrom(const GU_ConvertParms &parms)
{
    GU_CurveLod lod;
    lod.useDivisions = parms.useDivisions;
    if (parms.useDivisions)
        lod.divisions = parms.lodU.divisions;
    else
        lod.lod = parms.lodU.lod;
    return lod;
}

const int theSurfaceTypes = GEOPRIMMESH | GEOPRIMNURBSURF | GEOPRIMBEZSURF;

// Bytes one sample of a polygon conversion costs beyond its attribute
// blocks: its point and vertex (with their pool records) and its scratch
// position; weighed against the memory budget before any sample is made.
constexpr double theSampleBytes = 160.0 + double(sizeof(UT_Vector4));

// Samples written between two polls of the caller's interrupt.
constexpr unsigned theSamplePollMask = 255;

} // namespace

GEO_Primitive *
GU_Curve::convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints)
{
    if (!myCurve)
        return nullptr;
    if (unsigned(parms.toType) & myCurve->getTypeId()) {
        // The curve itself, raised in place when a higher order is asked.
        if (parms.orderU > myCurve->getOrder())
            raiseOrder(parms.orderU);
        return myCurve;
    }
    GEO_Primitive *made = convertNew(parms);
    if (made) {
        if (usedPoints)
            myCurve->addPointRefToGroup(*usedPoints);
        if (GB_PrimitiveGroup *del = parms.getDeletePrimGroup(guDetail()))
            del->add(myCurve);
    }
    return made;
}

GEO_Primitive *
GU_Curve::convertNew(GU_ConvertParms &parms)
{
    if (!myCurve)
        return nullptr;
    GEO_Primitive *made = nullptr;
    unsigned to = unsigned(parms.toType);
    if (to & myCurve->getTypeId()) {
        made = myCurve->copy(0);
        if (made) {
            GU_Primitive *g = GUprimitive(made);
            auto *c = dynamic_cast<GU_Curve *>(g);
            if (c && parms.orderU > myCurve->getOrder())
                c->raiseOrder(parms.orderU);
            if (parms.keepGroups)
                joinGroups(made);
        }
    }
    if (!made && (to & theSurfaceTypes))
        made = convertToSurface(parms);
    // A failed copy or surface still gives a polygon when one is wanted.
    if (!made && (to & GEOPRIMPOLY))
        made = convertToPolygon(parms);
    return made;
}

int
GU_Curve::evaluateForConversion(const GU_CurveLod &lod, std::vector<UT_Vector4> &out,
                                std::unique_ptr<GB_AttributeData[]> &values,
                                int &valuesAreVertex, GB_AttribOffsetList &list) const
{
    values.reset();
    valuesAreVertex = 0;
    list.clear();
    if (!myCurve)
        return -1;
    int first, last, div = lod.divisionsPerSpan();
    long long room = sampleRoom(*myCurve, div, first, last);
    if (room < 0)
        return -1;
    if (out.size() < size_t(room))
        out.resize(size_t(room));
    GEO_Detail *gdp = myCurve->getDetail();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *chosen = carriedAttributes(*gdp, vl, pl);
    const GEO_ElemAttribDict *dict = nullptr;
    if (chosen == &vl) {
        valuesAreVertex = 1;
        dict = &gdp->vertexAttribs();
    } else if (chosen == &pl) {
        dict = &gdp->pointAttribs();
    }
    int n;
    if (dict) {
        // The list says which dictionary its offsets belong to.
        list = *chosen;
        values.reset(new (std::nothrow) GB_AttributeData[size_t(room)]);
        if (!values)
            return -1;
        int size = dict->getAllocSize();
        for (long long i = 0; i < room; i++) {
            values[size_t(i)].reallocate(size);
            dict->initValues(values[size_t(i)]);
        }
        n = myCurve->evaluateSamplesWithAttributes(first, last, div, out.data(), values.get(),
                                                   list, 0);
    } else {
        n = myCurve->evaluateSamples(first, last, div, out.data(), 0);
    }
    if (n < 0 || n > room) {
        values.reset();
        return -1;
    }
    out.resize(size_t(n));
    return 0;
}

GEO_Primitive *
GU_Curve::convertToPolygon(GU_ConvertParms &parms)
{
    GU_Detail *gdp = guDetail();
    if (!gdp)
        return nullptr;
    if ((parms.toType & GEOPRIMPOLY) && !parms.useDivisions && !(parms.lodU.lod > 0))
        return nullptr;
    if (myCurve->isDegenerate())
        return nullptr;
    int closed = myCurve->isClosed() ? 1 : 0;
    GEO_PrimPoly *poly = nullptr;
    // The control hull: one polygon vertex per curve vertex, each a full
    // copy on a point of its own.
    if (parms.hull) {
        int n = myCurve->getVertexCount();
        poly = GU_PrimPoly::build(gdp, n, closed ? 0 : 1, 1);
        if (!poly)
            return nullptr;
        for (int i = 0; i < n; i++)
            gdp->copyVertex(&poly->getVertex(unsigned(i)), &myCurve->getVertex(unsigned(i)), 0);
    } else {
        gdp->pointAttribs().destroyAttribute("internalN", 12, GB_ATTRIB_INTERNAL);
        const GU_CurveLod lod = curveLodFrom(parms);
        // The samples' points, vertices, value blocks and scratch are weighed
        // against the memory budget before any of them is allocated: a level
        // of detail from a synth may ask millions of them.
        int first, last;
        const long long room = sampleRoom(*myCurve, lod.divisionsPerSpan(), first, last);
        if (room < 0) {
            // With a valid basis the room refuses only counts past its bound:
            // a count per span that is too big, or a level whose count is
            // past every bound (infinity included; a NaN level asks nothing).
            const GB_Basis *b = myCurve->getBasis();
            if (b)
                b->getValidInterval(first, last);
            const bool valid = b && first >= 0 && last >= first;
            if (valid && (lod.divisionsPerSpan() >= 0 || (!lod.useDivisions && lod.lod > 0)))
                UTaddError("Common", UT_ERR_TEXT,
                           ("Curve: the level of detail asks more samples than a conversion "
                            "may make (" +
                            std::to_string(GU_CURVE_MAX_SAMPLES) + ").")
                               .c_str());
            return nullptr;
        }
        const double blocks = double(gdp->pointAttribs().getAllocSize()) +
                              2.0 * double(gdp->vertexAttribs().getAllocSize());
        const double bytes = double(room) * (theSampleBytes + blocks);
        if (!UT_MemoryBudget::allows(bytes)) {
            UTaddError("Common", UT_ERR_TEXT,
                       ("Curve: " + UT_MemoryBudget::refusal(bytes)).c_str());
            return nullptr;
        }
        GU_Poll intr(parms.interrupt);
        if (intr.opInterrupt())
            return nullptr;
        std::vector<UT_Vector4> samples;
        std::unique_ptr<GB_AttributeData[]> values;
        int vertexValues = 0;
        GB_AttribOffsetList list(GB_DICT_VERTEX, 0);
        if (evaluateForConversion(lod, samples, values, vertexValues, list) < 0)
            return nullptr;
        int n = int(samples.size());
        int pointValues = values && !vertexValues;
        if (intr.opInterrupt())
            return nullptr;
        poly = GU_PrimPoly::build(gdp, n, closed ? 0 : 1, pointValues ? 0 : 1);
        if (!poly)
            return nullptr;
        for (int i = 0; i < n; i++) {
            // A stop leaves nothing of the polygon behind.
            if ((unsigned(i) & theSamplePollMask) == 0 && intr.opInterrupt()) {
                gdp->deletePrimitive(poly, 1);
                return nullptr;
            }
            GEO_Vertex &v = poly->getVertex(unsigned(i));
            if (pointValues) {
                GEO_Point *pt = gdp->appendPoint(samples[size_t(i)], values[size_t(i)], 1);
                v.setPt(pt);
                continue;
            }
            if (GEO_Point *pt = v.getPt())
                pt->setPos(samples[size_t(i)]);
            if (values)
                v.getData().swap(values[size_t(i)]);
        }
    }
    poly->copyAttributes(*myCurve);
    if (parms.keepGroups)
        joinGroups(poly);
    return poly;
}

GEO_Primitive *
GU_Curve::convertToSurface(GU_ConvertParms &parms)
{
    GEO_Primitive *surface = parms.trim ? convertToTrimmedPlane(parms)
                                        : convertToCoonsPatch(parms.interrupt);
    if (!surface)
        return nullptr;
    if (parms.keepGroups)
        joinGroups(surface);
    // The intermediate surface becomes the asked type and order.
    GU_Primitive *g = GUprimitive(surface);
    return g ? g->convert(parms, nullptr) : nullptr;
}

int
GU_Curve::planeAxes(const UT_Vector3 &n, int &a, int &b)
{
    // z first, then y, then x, a later axis winning only when strictly
    // larger.
    float ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
    int c = 2;
    float best = az;
    if (ay > best) {
        c = 1;
        best = ay;
    }
    if (ax > best)
        c = 0;
    a = c == 0 ? 1 : 0;
    b = c == 2 ? 1 : 2;
    return c;
}

GEO_Primitive *
GU_Curve::convertToTrimmedPlane(GU_ConvertParms &parms)
{
    GU_Detail *gdp = guDetail();
    if (!gdp || !myCurve)
        return nullptr;
    int planar = 1;
    GEO_SplineSurface *surface = buildTrimmedPlane(*gdp, *myCurve, unsigned(parms.toType), 0,
                                                   planar);
    if (planar)
        return surface;
    if (parms.toType & GEOPRIMPOLY)
        return nullptr;
    return convertToCoonsPatch(parms.interrupt);
}

GEO_SplineSurface *
GU_Curve::buildTrimmedPlane(GU_Detail &gdp, const GEO_Face &face, unsigned toType,
                            int regionFlag, int &planar)
{
    planar = 1;
    int count = face.getVertexCount();
    if (count == 0)
        return nullptr;
    UT_Vector3 n = face.computeNormal();
    int a, b, c = planeAxes(n, a, b);
    if (n[c] == 0)
        return nullptr;
    auto pos = [&](int i) {
        const GEO_Point *pt = face.getVertex(unsigned(i)).getPt();
        return pt ? pt->getPos() : UT_Vector4(0, 0, 0, 1);
    };
    UT_Vector4 p0 = pos(0);
    float d = -(n.x() * p0.x() + n.y() * p0.y() + n.z() * p0.z());
    float amin = p0[a], amax = p0[a], bmin = p0[b], bmax = p0[b];
    for (int i = count - 1; i >= 1; i--) {
        UT_Vector4 p = pos(i);
        float side = n.x() * p.x() + n.y() * p.y() + n.z() * p.z() + d;
        if (side < -0.0001f || side > 0.0001f) {
            planar = 0;
            return nullptr;
        }
        amin = std::min(amin, p[a]);
        amax = std::max(amax, p[a]);
        bmin = std::min(bmin, p[b]);
        bmax = std::max(bmax, p[b]);
    }
    float wa = (amax - amin) * 0.001f, wb = (bmax - bmin) * 0.001f;
    amin -= wa;
    amax += wa;
    bmin -= wb;
    bmax += wb;

    GU_GridParms grid;
    grid.rows = 2;
    grid.cols = 2;
    grid.uorder = 2;
    grid.vorder = 2;
    int nurb = (toType & GEOPRIMNURBSURF) != 0;
    grid.interpEndsU = nurb;
    grid.interpEndsV = nurb;
    auto *surface = dynamic_cast<GEO_SplineSurface *>(gdp.buildGrid(grid, nurb ? 2 : 3));
    if (!surface)
        return nullptr;
    const float corners[4][2] = {{amin, bmin}, {amax, bmin}, {amin, bmax}, {amax, bmax}};
    for (int k = 0; k < 4; k++) {
        GEO_Point *pt = (*surface)(unsigned(k / 2), unsigned(k % 2)).getPt();
        if (!pt)
            continue;
        UT_Vector4 p(0, 0, 0, 1);
        p[a] = corners[k][0];
        p[b] = corners[k][1];
        p[c] = -(n[a] * p[a] + n[b] * p[b] + d) / n[c];
        pt->setPos(p);
    }
    // The face projected on (a, b) trims the patch; the profiles name the
    // axes by their bits (1 x, 2 y, 4 z), not by their indices.
    if (GEO_Profiles *profiles = surface->profiles(1)) {
        auto *trim = dynamic_cast<GD_Face *>(profiles->addProfile(
            face, 1 << a, 1 << b, 0.001f, 0.999f, 0.001f, 0.999f, 1, nullptr));
        if (trim) {
            float t0, t1;
            trim->getParameterRange(t0, t1);
            if (GD_TrimRegion *region = profiles->newTrimRegion(regionFlag)) {
                if (trim->isClockwise())
                    region->appendCurve(trim, t1, t0);
                else
                    region->appendCurve(trim, t0, t1);
            }
        }
    }
    surface->copyAttributes(face);
    // A patch facing away from the face is turned over by reversing its
    // columns alone (the trims are mirrored with them). Reversing both
    // directions, the primitive's reverse, only turns the patch half round
    // in its plane and leaves it facing away.
    UT_Vector3 sn = surface->computeNormal();
    if (sn.x() * n.x() + sn.y() * n.y() + sn.z() * n.z() < 0)
        surface->reverseU();
    return surface;
}

GEO_Primitive *
GU_Curve::convertToCoonsPatch(UT_Interrupt *interrupt)
{
    // A copy of the curve cut into three pieces (four when closed) bounds
    // the patch.
    GU_Detail *gdp = guDetail();
    if (!gdp || !myCurve)
        return nullptr;
    return gdp->coonsPatchOfFace(*myCurve, "__gu_surf_cuts__", interrupt);
}

namespace {

// A curve of the asked kind and order through the points sampled from a
// rational curve (0.3 level of detail), by global interpolation with chord
// parameters and the uniform retry. Null when the fit fails.
GU_Curve *
guResampleThroughPolygon(GU_Detail *gdp, GEO_PrimPoly *poly, unsigned type, int order)
{
    GU_Primitive *made = gdp->interpolateFace(poly, type, order, 1, 1);
    return made ? dynamic_cast<GU_Curve *>(made) : nullptr;
}

} // namespace

GU_Curve *
GU_Curve::makeWorkingCurve(unsigned type, int order, int resampleRational)
{
    GU_Detail *gdp = guDetail();
    if (!gdp || (type != GEOPRIMNURBCURVE && type != GEOPRIMBEZCURVE) ||
        order < myCurve->getOrder() || order > GB_Basis::theMaxOrder)
        return nullptr;
    myCurve->updateRational(1);
    int rational = myCurve->isRational() && resampleRational;
    GU_Curve *work = nullptr;
    if (rational && myCurve->getOrder() > 2) {
        GU_ConvertParms toPoly;
        toPoly.toType = GEOPRIMPOLY;
        toPoly.lodU.lod = 0.3f;
        auto *poly = dynamic_cast<GEO_PrimPoly *>(convertNew(toPoly));
        if (!poly)
            return nullptr;
        work = guResampleThroughPolygon(gdp, poly, myCurve->getTypeId(), order);
        gdp->deletePrimitive(poly, 1);
    } else {
        GEO_Primitive *copy = myCurve->copy(0);
        work = copy ? dynamic_cast<GU_Curve *>(GUprimitive(copy)) : nullptr;
        if (work && rational) {
            GEO_Curve *wc = work->curve();
            for (int i = 0; i < wc->getVertexCount(); i++)
                if (GEO_Point *pt = wc->getVertex(unsigned(i)).getPt())
                    pt->getPos().w() = 1.0f;
            wc->updateRational(1);
        }
    }
    if (work && order > work->curve()->getOrder())
        work->raiseOrder(order);
    return work;
}

GEO_Primitive *
GU_Curve::convertWorkingCurve(GU_Curve *work, unsigned toType, int order)
{
    GU_Detail *gdp = guDetail();
    if (!gdp || !work)
        return nullptr;
    GU_ConvertParms parms;
    parms.toType = int(toType);
    parms.orderU = order;
    GEO_Primitive *result = work->GU_Curve::convert(parms, nullptr);
    if (GB_PrimitiveGroup *del = parms.deletePrimGroup) {
        gdp->deletePrimitives(*del, 1);
        gdp->destroyPrimitiveGroup(del);
    } else if (result != work->curve()) {
        gdp->deletePrimitive(work->curve(), 1);
    }
    return result;
}
