/*
 * Builds circles and arcs as a circle primitive, polygons, or NURB or Bezier curves, converts an
 * existing circle to those forms, and tests rays against the disc. The shapes are laid out on the
 * unit circle in the z = 0 plane, and the parameters' transform then places them. Helpers note the
 * detail's point and primitive counts before they add anything, so a failed build can drop all
 * that came after. Conversion fills a parameter block from the circle, runs the same builder, then
 * copies attributes and groups across.
 */
#include "gu/GU_PrimCircle.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_QuadricBuild.h"
#include "util/UT_ErrorManager.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

GU_CircleParms::GU_CircleParms()
    : detail(nullptr), centrePoint(nullptr), divisions(10), beginAngle(0.0f),
      endAngle(6.2831855f), arcType(GU_CIRCLE_CLOSED), order(4), imperfect(0), addTexture(0),
      interrupt(nullptr)
{
    transform.identity();
}

namespace {

// "GU" message: the curve order was lowered to fit the divisions.
enum { GU_WARN_CURVE_ORDER_REDUCED = 46 };

// Radius 1 about the origin with weight 1; size and place come only from the later transform, so
// this must run before it.
void
circleSetPoint(GEO_Point *pt, double angle)
{
    pt->setPos(UT_Vector4(float(std::cos(angle)), float(std::sin(angle)), 0.0f, 1.0f));
}

// The polygon form, untransformed and without texture; the first primitive
// made, or null (nothing then stays).
GEO_Primitive *
circlePolygons(GU_Detail &gdp, const GU_CircleParms &parms)
{
    const int n = parms.divisions;
    // The largest forms, the closed arc and the slices, use n + 2 points (n + 1 on the arc and a
    // centre), hence the 2 taken off the limit.
    if (n <= 0 || n > GU_QUADRIC_MAX_POINTS - 2)
        return nullptr;
    const double begin = parms.beginAngle, end = parms.endAngle;
    if (!std::isfinite(begin) || !std::isfinite(end))
        return nullptr;
    const double step = (end - begin) / n;
    unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    switch (parms.arcType) {
    case GU_CIRCLE_CLOSED: {
        GEO_PrimPoly *poly = GU_PrimPoly::build(&gdp, n, 0, 1);
        if (!poly)
            break;
        // The closed form spreads its points over a whole turn from beginAngle and does not use
        // endAngle. With n = 4 and begin 0 they lie at 0, 90, 180 and 270 degrees; the start is
        // not repeated, since the polygon closes itself.
        for (int i = 0; i < n; i++)
            circleSetPoint(poly->getVertex(unsigned(i)).getPt(), begin + i * 2 * M_PI / n);
        return poly;
    }
    case GU_CIRCLE_OPEN_ARC:
    case GU_CIRCLE_CLOSED_ARC: {
        // A closed arc keeps its centre as vertex 0, which shifts the arc points up by one: 10
        // divisions give 12 vertices, the centre and 11 on the arc. circleImperfect relies on that
        // position.
        int centre = parms.arcType == GU_CIRCLE_CLOSED_ARC ? 1 : 0;
        GEO_PrimPoly *poly =
            GU_PrimPoly::build(&gdp, n + 1 + centre, parms.arcType == GU_CIRCLE_OPEN_ARC, 1);
        if (!poly)
            break;
        if (centre)
            poly->getVertex(0).getPt()->setPos(UT_Vector4(0, 0, 0, 1));
        for (int i = 0; i <= n; i++)
            circleSetPoint(poly->getVertex(unsigned(i + centre)).getPt(), begin + i * step);
        return poly;
    }
    case GU_CIRCLE_SLICED_ARC: {
        GEO_PrimPoly *first = GU_PrimPoly::build(&gdp, 3, 0, 1);
        if (!first)
            break;
        first->getVertex(0).getPt()->setPos(UT_Vector4(0, 0, 0, 1));
        circleSetPoint(first->getVertex(1).getPt(), begin);
        circleSetPoint(first->getVertex(2).getPt(), begin + step);
        GEO_PrimPoly *prev = first;
        bool failed = false;
        // Wedge k takes the centre and the end point of wedge k - 1 and adds one point of its own,
        // so neighbours share points: 3 divisions make 3 triangles on 5 points.
        for (int k = 2; k <= n && !failed; k++) {
            GEO_PrimPoly *wedge = GU_PrimPoly::build(&gdp, 3, 0, 0);
            GEO_Point *pt = wedge ? gdp.appendPoint() : nullptr;
            if (!pt) {
                failed = true;
                break;
            }
            circleSetPoint(pt, begin + k * step);
            wedge->getVertex(0).setPt(prev->getVertex(0).getPt());
            wedge->getVertex(1).setPt(prev->getVertex(2).getPt());
            wedge->getVertex(2).setPt(pt);
            prev = wedge;
        }
        if (!failed)
            return first;
        break;
    }
    default:
        break;
    }
    // Reached by an unknown arc type and by each failed build; the counts noted above mark where
    // the partial result starts.
    GUquadricDropFrom(gdp, firstPoint, firstPrim);
    return nullptr;
}

// The exact closed circle as a curve of the type: 4 (order - 1) control
// vertices of the quarter arcs, knots 0, 1/4, 1/2, 3/4, 1 with interior
// multiplicity order - 1. Untransformed, without texture.
GEO_Curve *
circleExact(GU_Detail &gdp, int order, int type)
{
    if (order < 2 || order > GB_Basis::theMaxOrder)
        return nullptr;
    // Adjoining quarters share their joint, so each brings order - 1 vertices rather than order:
    // at order 4 that is 3 per quarter and 12 in all.
    const int M = order - 1, nv = 4 * M;
    unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    GEO_Curve *curve = nullptr;
    if (type == GEOPRIMNURBCURVE) {
        GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&gdp, nv, order, 1, 1, 1);
        if (!c)
            return nullptr;
        curve = c;
        auto *b = new (std::nothrow) GB_NURBBasis(5, M, order);
        // The basis is tested against the vertex count before the curve receives it, so a refused
        // one is still ours to delete.
        if (!b || !b->checkValid(nv, b->getLength(), 1)) {
            delete b;
            GUquadricDropFrom(gdp, firstPoint, firstPrim);
            return nullptr;
        }
        c->setBasis(b);
    } else {
        GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(&gdp, nv, order, 1, 1);
        if (!c || c->getVertexCount() == 0) {
            GUquadricDropFrom(gdp, firstPoint, firstPrim);
            return nullptr;
        }
        curve = c;
    }
    GB_Basis *b = curve->getBasis();
    std::vector<float> mapped;
    // Rescales the knots to the range 0 to 1; the Bezier builder's breakpoints 0, 1, 2, 3, 4
    // become 0, 1/4, 1/2, 3/4, 1.
    b->mapKnots(mapped, 1.0f, nullptr);
    b->knots() = mapped;
    std::vector<UT_Vector4> arc;
    GUquarterArc(M, arc);
    // Only the first M controls of the quarter are read, as the next quarter's first control ends
    // it. Each is turned by 0, 90, 180 and 270 degrees with its weight unchanged; at order 4,
    // control 1 sets vertices 1, 4, 7 and 10.
    for (int j = 0; j < M; j++) {
        const float x = arc[size_t(j)].x(), y = arc[size_t(j)].y(), w = arc[size_t(j)].w();
        const UT_Vector4 turns[4] = {UT_Vector4(x, y, 0, w), UT_Vector4(-y, x, 0, w),
                                     UT_Vector4(-x, -y, 0, w), UT_Vector4(y, -x, 0, w)};
        for (int q = 0; q < 4; q++)
            curve->getVertex(unsigned(j + q * M)).getPt()->setPos(turns[q]);
    }
    return curve;
}

// The imperfect spline forms: a curve interpolated through the polygon
// form of a limited copy of the parameters.
GEO_Primitive *
circleImperfect(GU_Detail &gdp, const GU_CircleParms &parms, int type)
{
    GU_CircleParms copy = parms;
    copy.addTexture = 0;
    const bool closed = copy.arcType == GU_CIRCLE_CLOSED;
    if (copy.divisions <= 0 || copy.divisions > GU_QUADRIC_MAX_POINTS - 2 || copy.order < 2 ||
        copy.order > GB_Basis::theMaxOrder)
        return nullptr;
    const int p = closed ? copy.divisions : copy.divisions + 1, wrap = closed ? 1 : 0;
    // An open curve needs at least as many points as its order, while a closed one may have one
    // fewer. An open arc of 2 divisions has 3 points, so order 4 drops to 3 with a warning.
    if (copy.order > p + wrap) {
        copy.order = p + wrap;
        UTaddWarning("GU", GU_WARN_CURVE_ORDER_REDUCED, std::to_string(copy.order).c_str());
        if (copy.order < 2)
            return nullptr;
    }
    // The fit takes a single polygon, so a sliced arc is fitted as an open arc instead of as
    // separate wedges.
    if (copy.arcType == GU_CIRCLE_SLICED_ARC)
        copy.arcType = GU_CIRCLE_OPEN_ARC;
    // A closed curve of odd order is fitted through an odd number of points: order 3 with 10
    // divisions uses 11.
    if (closed && (copy.order & 1) && !(p & 1))
        copy.divisions++;
    unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    auto *poly = dynamic_cast<GEO_PrimPoly *>(circlePolygons(gdp, copy));
    if (!poly)
        return nullptr;
    // The polygon is placed before the fit, so the curve comes out already transformed and build
    // must not transform it again.
    GUquadricTransformFrom(gdp, firstPoint, copy.transform);
    GEO_Point *centre = nullptr;
    if (copy.arcType == GU_CIRCLE_CLOSED_ARC) {
        // The centre leaves the polygon so that the fit runs through the arc points alone; its
        // point is kept for the closing piece.
        centre = poly->getVertex(0).getPt();
        poly->open();
        poly->deleteVertex(0u);
    }
    GU_Primitive *made = gdp.interpolateFace(poly, unsigned(type), copy.order, 1, 1);
    auto *curve = made ? dynamic_cast<GEO_Curve *>(made->getPrimitive()) : nullptr;
    if (curve && centre) {
        // Close the arc through the centre: a straight piece of the same
        // type from the arc's end to the centre, raised to the arc's order,
        // joined at the shared end point.
        GEO_Point *last = curve->getVertex(unsigned(curve->getVertexCount() - 1)).getPt();
        GEO_Curve *line = nullptr;
        if (type == GEOPRIMNURBCURVE)
            line = GU_PrimNURBCurve::build(&gdp, 2, 2, 0, 1, 0);
        else
            line = GU_PrimBezierCurve::build(&gdp, 2, 2, 0, 0);
        if (line) {
            line->getVertex(0).setPt(last);
            line->getVertex(1).setPt(centre);
            if (copy.order > 2)
                if (GU_Primitive *g = GUprimitive(line))
                    if (auto *gc = dynamic_cast<GU_Curve *>(g))
                        gc->raiseOrder(copy.order);
            curve->attach(line, 1, 0.5f, 1.0f, nullptr);
            if (type == GEOPRIMNURBCURVE)
                static_cast<GEO_PrimNURBCurve *>(curve)->close(0, 0);
            else
                static_cast<GEO_PrimBezierCurve *>(curve)->close(0, 1);
            gdp.deletePrimitive(line, 1);
        }
    }
    gdp.deletePrimitive(poly, 1);
    if (!curve) {
        // Deleting the polygon has changed the counts, so both starts are held to the current ones
        // and cannot lie past the end.
        GUquadricDropFrom(gdp, std::min(firstPoint, gdp.numPoints()),
                          std::min(firstPrim, gdp.numPrimitives()));
        return nullptr;
    }
    // The texture starts at the curve's own number, because the polygon made before it is gone by
    // now.
    if (parms.addTexture)
        GUquadricTextureFrom(gdp, unsigned(curve->getNum()), GU_Detail::GU_TEXTURE_ORTHO, 1, 0,
                             parms.interrupt);
    curve->updateRational(1);
    return curve;
}

} // namespace

// Returns null for a missing detail or an unsupported type before anything is made. The exact
// curves read only the order, so angles, arc type and divisions do not affect them, and
// centrePoint serves the circle primitive alone.
GEO_Primitive *
GU_PrimCircle::build(const GU_CircleParms &parms, int type)
{
    if (!parms.detail)
        return nullptr;
    GU_Detail &gdp = *parms.detail;
    switch (type) {
    case GEOPRIMCIRCLE:
        return GUquadricAppend(gdp, GEOPRIMCIRCLE, parms.centrePoint, parms.transform);
    case GEOPRIMPOLY:
    case GEOPRIMNURBCURVE:
    case GEOPRIMBEZCURVE:
        break;
    default:
        return nullptr;
    }
    // This path applies its own transform and texture, so it returns at once; the steps below
    // would repeat them. Polygons ignore the imperfect flag.
    if (type != GEOPRIMPOLY && parms.imperfect)
        return circleImperfect(gdp, parms, type);
    unsigned firstPrim = gdp.numPrimitives();
    GEO_Primitive *made =
        type == GEOPRIMPOLY ? circlePolygons(gdp, parms) : circleExact(gdp, parms.order, type);
    if (!made)
        return nullptr;
    // Texture goes on before the transform, while the points still lie on the unit circle.
    if (parms.addTexture)
        GUquadricTextureFrom(gdp, firstPrim, GU_Detail::GU_TEXTURE_ORTHO, 1, 0, parms.interrupt);
    // New points are appended in one run that starts at the first vertex's point, so transforming
    // from that number on leaves older points alone.
    GUquadricTransformFrom(gdp, unsigned(made->getVertex(0).getPt()->getNum()), parms.transform);
    if (auto *curve = dynamic_cast<GEO_Curve *>(made))
        curve->updateRational(1);
    return made;
}

// ---------------------------------------------------------------------------
// Conversion

GEO_Primitive *
GU_PrimCircle::convertNew(GU_ConvertParms &parms)
{
    // Without explicit divisions the level of detail must be above zero; the negated test refuses
    // NaN as well.
    if (!parms.useDivisions && !(parms.lodU.lod > 0.0f))
        return nullptr;
    int type = parms.toType;
    if (type != GEOPRIMPOLY && type != GEOPRIMNURBCURVE && type != GEOPRIMBEZCURVE)
        return nullptr;
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    GU_CircleParms cp;
    cp.detail = gdp;
    getTransform4(cp.transform);
    // A level of detail of 0.25 gives 10 divisions and 1 gives 40, with at least 3. The upper
    // bound is applied before the cast so that a huge value cannot overflow the int. Divisions
    // shape only the polygon, since the arc type and imperfect flag keep their defaults and curves
    // therefore come out exact.
    double n = parms.useDivisions ? double(parms.lodU.divisions) : double(parms.lodU.lod) * 40.0;
    if (!(n >= 3))
        n = 3;
    cp.divisions = int(std::min(n, double(GU_QUADRIC_MAX_POINTS - 2)));
    cp.order = parms.orderU;
    unsigned firstPrim = gdp->numPrimitives();
    GEO_Primitive *made = build(cp, type);
    if (!made)
        return nullptr;
    // The centre's point values to every new point, the circle's primitive
    // and vertex values to the new primitive, and its groups when kept.
    GEO_Point *centre = getVertex(0).getPt();
    int psize = gdp->pointAttribs().getDataSize();
    if (centre && psize > 0)
        for (unsigned i = unsigned(made->getVertex(0).getPt()->getNum()); i < gdp->numPoints();
             i++)
            gdp->point(i)->getData().copy(centre->getData(), psize);
    made->copyAttributes(*this);
    int vsize = gdp->vertexAttribs().getDataSize();
    // The circle's one vertex supplies the values for every vertex of the new primitive.
    for (int v = 0; v < made->getVertexCount(); v++)
        made->getVertex(unsigned(v)).copyAttributes(getVertex(0), vsize);
    if (parms.keepGroups)
        joinSourceGroups(*this, made);
    return firstPrim < gdp->numPrimitives() ? gdp->primitive(firstPrim) : nullptr;
}

GEO_Primitive *
GU_PrimCircle::convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints)
{
    // The circle is retired only after a successful conversion, because convertNew reads its
    // transform, attributes and groups; on failure it stays as it was.
    GEO_Primitive *made = convertNew(parms);
    if (made)
        GUquadricRetire(*this, parms, usedPoints);
    return made;
}

// Adds to the normal stored at offset and neither clears nor normalises it, so contributions from
// several primitives can sum up. Without a point, its data or a valid offset nothing is written.
void
GU_PrimCircle::accumulateNormal(int offset)
{
    GEO_Point *pt = getVertex(0).getPt();
    if (!pt || offset < 0 || !pt->getData().data())
        return;
    UT_Vector3 n = computeNormal();
    float *f = pt->getData().floatAt(offset);
    f[0] += n.x();
    f[1] += n.y();
    f[2] += n.z();
}

// ---------------------------------------------------------------------------
// Rays

int
GU_PrimCircle::intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                            float, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal,
                            int, float *, float *, int)
{
    // The test runs in the circle's local space, where the disc is x * x + y * y <= 1 at z = 0,
    // rim included. The tolerance argument is ignored and the u and v outputs are not written.
    GU_QuadricRay r;
    if (!r.set(*this, origin, direction))
        return 0;
    // The local direction is unit length, so the in-plane test compares
    // its z with the tolerance of a ray along the plane.
    if (r.d[2] >= -1e-5 && r.d[2] <= 1e-5)
        return 0;
    double tl = -r.o[2] / r.d[2];
    double x = r.o[0] + tl * r.d[0], y = r.o[1] + tl * r.d[1];
    if (x * x + y * y > 1.0)
        return 0;
    // Turns the local distance back into the caller's ray parameter. With a circle scaled by 2, a
    // unit direction has local length 0.5, so a local distance of 1.5 becomes 3.
    double tw = tl / r.L;
    // Hits at the origin or exactly at tmax do not count, and the negated form also drops NaN.
    if (!(tw > 0.0 && tw < double(tmax)))
        return 0;
    r.report(origin, direction, tw, 0, 0, 1, t, hitPosition, hitNormal);
    return 1;
}

GU_RayIntersect *
GU_PrimCircle::getRayIntersector(int *created)
{
    // The cast yields null when the owner is not a utility detail, and that null is passed on to
    // the shared cache.
    return cachedRayIntersector(dynamic_cast<GU_Detail *>(getDetail()), created);
}
