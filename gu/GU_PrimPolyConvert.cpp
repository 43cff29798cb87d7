// Conversion of polygons to curves, circles and surfaces.
#include "gu/GU_PrimPoly.h"

#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimNURBCurve.h"
#include "geo/GEO_SplineSurface.h"
#include "geo/GEO_TransformPrim.h"

#include <new>
#include <vector>

// Builds curves, circles, surfaces or another polygon from a polygon. convertNew picks the builder
// from the target type and leaves the source in place; convert calls it and then retires the
// source. The NURB and Bezier targets meet in convertToCurve, which takes the polygon's vertices
// as control vertices, so above order 2 the curve generally leaves the outline unless linear is
// set. convertToFace is a separate entry that keeps the outline exactly, with fillCurveVertices
// laying each edge out as one straight segment. A null result means that nothing was converted.
GEO_Primitive *
GU_PrimPoly::convertNew(GU_ConvertParms &parms)
{
    GEO_Primitive *r = nullptr;
    switch (parms.toType) {
    case GEOPRIMNURBCURVE:
        r = convertToNURBCurve(parms.orderU, parms.linear);
        break;
    case GEOPRIMBEZCURVE:
        r = convertToBezierCurve(parms.orderU, parms.linear);
        break;
    case GEOPRIMMESH:
    case GEOPRIMNURBSURF:
    case GEOPRIMBEZSURF:
        r = convertToSurface(parms);
        break;
    case GEOPRIMCIRCLE:
        r = convertToCircle(parms);
        break;
    default:
        break;
    }
    if (r && parms.keepGroups)
        joinSourceGroups(*this, r);
    return r;
}

// The replacement is built first, so a failed conversion leaves the polygon and both groups as
// they were.
GEO_Primitive *
GU_PrimPoly::convert(GU_ConvertParms &parms, GB_PointGroup *pointGroup)
{
    GEO_Primitive *r = convertNew(parms);
    if (!r)
        return nullptr;
    // This has to come before the polygon is deleted, while its vertices can still be walked.
    if (pointGroup)
        addPointRefToGroup(*pointGroup);
    // Given a delete group, the polygon is only filed there and stays in the detail.
    if (parms.deletePrimGroup)
        parms.deletePrimGroup->add(this);
    else
        getDetail()->deletePrimitive(this, pointGroup ? 0 : 1);
    return r;
}

GEO_Primitive *
GU_PrimPoly::convertToSurface(GU_ConvertParms &parms)
{
    GEO_Primitive *r = parms.trim ? convertToTrimmedSurface(parms)
                                   : convertToCoonsSurface(parms.interrupt);
    // A mesh result for a spline target is converted on by the mesh itself;
    // otherwise the result takes the asked connectivity.
    if (r && parms.toType != int(GEOPRIMMESH) && r->getTypeId() == GEOPRIMMESH) {
        // The mesh is only a step on the way: what it converts to replaces r, and if that fails
        // the whole conversion returns null.
        if (GU_Primitive *g = GUprimitive(r))
            r = g->convert(parms, nullptr);
        else
            r = nullptr;
    } else if (auto *hull = dynamic_cast<GEO_Hull *>(r)) {
        hull->setConnectivity(parms.surfaceType);
    }
    return r;
}

GEO_Primitive *
GU_PrimPoly::convertToTrimmedSurface(GU_ConvertParms &parms)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    // The planar patch is the one a closed planar curve converts to; a
    // polygon off its plane takes the boundary patch instead.
    int planar = 1;
    // The builder reports through planar. When it comes back zero, s is ignored and the boundary
    // patch is tried; when it stays set, a null s is returned as the failure, without a second
    // attempt.
    GEO_SplineSurface *s =
        GU_Curve::buildTrimmedPlane(*gdp, *this, unsigned(parms.toType), 1, planar);
    return planar ? s : convertToCoonsSurface(parms.interrupt);
}

GEO_Primitive *
GU_PrimPoly::convertToCoonsSurface(UT_Interrupt *interrupt)
{
    // A copy of the polygon cut into three pieces (four when closed)
    // bounds the patch.
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    return gdp->coonsPatchOfFace(*this, "__gu_nurb_cuts__", interrupt);
}

namespace {

// Maps the curve's breakpoints onto [0, 1].
void mapDomainToUnit(GEO_Curve *c)
{
    GB_Basis *b = c->getBasis();
    if (!b)
        return;
    // The mapped knots go to a separate list and replace the old ones only when their number
    // agrees, because the knot count must keep fitting the curve's order and vertex count.
    std::vector<float> out;
    b->mapKnots(out, 1.0f, nullptr);
    if (out.size() == b->knots().size())
        b->knots() = out;
}

} // namespace

GEO_Primitive *
GU_PrimPoly::convertToNURBCurve(int order, int linear)
{
    return convertToCurve(GEOPRIMNURBCURVE, order, linear);
}

GEO_Primitive *
GU_PrimPoly::convertToBezierCurve(int order, int linear)
{
    return convertToCurve(GEOPRIMBEZCURVE, order, linear);
}

// A closed outline allows one order more than its vertex count: a closed triangle asked for order
// 5 gets 4, an open one gets 3. Linear conversion skips this cap, since it builds at order 2 and
// raises afterwards, which keeps the straight edges.
GEO_Primitive *
GU_PrimPoly::convertToCurve(unsigned type, int order, int linear)
{
    GU_Detail *gdp = getGUDetail();
    int n = getVertexCount();
    int closed = isClosed() ? 1 : 0;
    if (!gdp || n < 1 || order < 2)
        return nullptr;
    // Only the vertex count lowers the order: an order no basis takes is
    // refused by the builder (or by the raise), never lowered to another.
    if (!linear && order > n + closed)
        order = n + closed;
    int buildOrder = linear ? 2 : order;
    GEO_Curve *curve;
    if (type == GEOPRIMNURBCURVE)
        curve = GU_PrimNURBCurve::build(gdp, n, buildOrder, closed, 1, 1);
    else
        curve = GU_PrimBezierCurve::build(gdp, n, buildOrder, closed, 1);
    if (!curve)
        return nullptr;
    mapDomainToUnit(curve);
    // The polygon's vertices become the control vertices, on the curve's
    // own points.
    for (int i = 0; i < n; i++)
        gdp->copyVertex(&curve->getVertex(unsigned(i)), &getVertex(unsigned(i)), 0);
    if (curve->getOrder() < order)
        if (auto *c = dynamic_cast<GU_Curve *>(GUprimitive(curve)))
            c->raiseOrder(order);
    // Whether the curve is rational depends on the weights of its points, so this waits until the
    // vertices are copied and the order is raised.
    curve->updateRational(1);
    curve->copyAttributes(*this);
    return curve;
}

GEO_Primitive *
GU_PrimPoly::convertToCircle(GU_ConvertParms &)
{
    GU_Detail *gdp = getGUDetail();
    if (!gdp)
        return nullptr;
    GEO_Point *centre = gdp->appendPoint();
    if (!centre)
        return nullptr;
    GU_CircleParms circleParms;
    circleParms.detail = gdp;
    circleParms.centrePoint = centre;
    auto *circle =
        dynamic_cast<GEO_PrimCircle *>(GU_PrimCircle::build(circleParms, GEOPRIMCIRCLE));
    if (!circle) {
        // The centre was appended before the circle existed, so a failed build has to take it out
        // again.
        gdp->deletePoint(unsigned(centre->getNum()), 0);
        return nullptr;
    }
    int n = getVertexCount();
    // With two vertices or fewer there is no outline to fit, and the axes stay as the builder set
    // them.
    if (n > 2) {
        UT_Vector3 c = baryCenter();
        centre->setPos(UT_Vector4(c.x(), c.y(), c.z(), 1.0f));
        // The circle passes through the polygon's start, its second axis
        // through the point a quarter of the way round.
        UT_Vector4 p0, p1;
        evaluateAt(0.0f, p0);
        // The parameter counts in vertices: a square gives 1, its second corner, and a hexagon
        // gives 1.5, halfway along its second edge. The two axes are used as found, neither made
        // equal in length nor perpendicular, so an uneven polygon gives an ellipse.
        evaluateAt(float(n) * 0.25f, p1);
        UT_Vector3 x(p0.x() - c.x(), p0.y() - c.y(), p0.z() - c.z());
        UT_Vector3 y(p1.x() - c.x(), p1.y() - c.y(), p1.z() - c.z());
        UT_Vector3 z;
        z.cross(x, y);
        normalizeUnlessTiny(z);
        circle->setAxes(x, y, z);
    }
    circle->copyAttributes(*this);
    const GEO_Vertex &v0 = getVertex(0);
    if (n > 0 && v0.getPt())
        centre->copyValuesFrom(v0.getPt(), gdp->pointAttribs().getDataSize());
    if (n > 0)
        circle->getVertex(0).copyAttributes(v0, gdp->vertexAttribs().getDataSize());
    return circle;
}

GEO_Primitive *
GU_PrimPoly::convertToFace(int type, int order, int open, int resetWeights)
{
    GU_Detail *gdp = getGUDetail();
    if (!gdp || order < 2)
        return nullptr;
    // Forced to 0 or 1 because it is added to the vertex count below.
    open = open ? 1 : 0;
    int n = getVertexCount();
    if (type == int(GEOPRIMPOLY)) {
        auto *copyPoly = static_cast<GEO_PrimPoly *>(copy(0));
        if (!copyPoly)
            return nullptr;
        if (copyPoly->isClosed() == (open == 0 ? 1 : 0))
            return copyPoly;
        if (!open) {
            copyPoly->GEO_Face::close();
        } else {
            // The closed outline becomes an open one that returns to its
            // start, on a point of its own.
            if (n > 0) {
                GEO_Point *pt = gdp->appendPoint();
                unsigned at = copyPoly->appendVertex(pt);
                gdp->copyVertex(&copyPoly->getVertex(at), &copyPoly->getVertex(0), 0);
            }
            copyPoly->GEO_Face::open();
        }
        return copyPoly;
    }
    // Order 11 is the limit because fillCurveVertices holds its coefficients in an 11 by 11 table.
    if ((type != int(GEOPRIMBEZCURVE) && type != int(GEOPRIMNURBCURVE)) || n < 1 || order > 11)
        return nullptr;
    int d = order - 1;
    int e = isClosed() ? n : n - 1;
    // Each edge brings d control vertices, beginning with its start corner, and an open curve
    // needs one more for its end. A closed square at order 4 has e = 4 and d = 3: 12 vertices
    // closed, 13 open.
    int count = e * d + open;
    GEO_Curve *curve;
    if (type == int(GEOPRIMNURBCURVE)) {
        GU_PrimNURBCurve *nc = GU_PrimNURBCurve::build(gdp, count, order, !open, 1, 1);
        if (!nc)
            return nullptr;
        // Every inner knot order - 1 times: each polygon edge one segment.
        int distinct = (nc->getBasis()->getLength() - 2) / d;
        // An open run of 3 edges at order 4 has 10 vertices and 14 knots, so distinct is (14 - 2)
        // / 3 = 4, the ends of three segments. A basis that does not fit is deleted here, and the
        // curve keeps the one it was built with.
        auto *b = new (std::nothrow) GB_NURBBasis(distinct, d, order);
        if (b && b->checkValid(count, b->getLength(), !open))
            nc->setBasis(b);
        else
            delete b;
        curve = nc;
    } else {
        curve = GU_PrimBezierCurve::build(gdp, count, order, !open, 1);
    }
    if (!curve)
        return nullptr;
    fillCurveVertices(*curve, e, open);
    curve->updateRational(1);
    if (curve->isRational() && resetWeights) {
        // Only the weights change; x, y and z stay as they are.
        for (int i = 0; i < curve->getVertexCount(); i++)
            if (GEO_Point *pt = curve->getVertex(unsigned(i)).getPt())
                pt->getPos().w() = 1.0f;
        curve->updateRational(1);
    }
    return curve;
}

// Edge s fills the vertices from s * d to s * d + d - 1; its end corner is written by the next
// edge or, on an open curve, by the last step.
void
GU_PrimPoly::fillCurveVertices(GEO_Curve &curve, int edges, int open)
{
    GEO_Detail *gdp = getDetail();
    int n = getVertexCount();
    int order = curve.getOrder();
    int total = curve.getVertexCount();
    if (order == 2) {
        // At order 2 the corners are all there is. The modulo brings an open curve made from a
        // closed outline back to its start: with n = 4 and total = 5, j = 4 copies vertex 0.
        for (int j = 0; j < total; j++)
            gdp->copyVertex(&curve.getVertex(unsigned(j)), &getVertex(unsigned(j % n)), 0);
        return;
    }
    int d = order - 1;
    // Raising a straight segment from degree 1 to degree d.
    float coeff[11 * 11] = {};
    GB_BezierBasis line(0.0f, 1.0f, 2, 2);
    if (line.degreeElevationCoeffs(d - 1, coeff) < 0)
        return;
    GB_AttribOffsetList vtx(GB_DICT_VERTEX, 0), pt(GB_DICT_POINT, 0);
    floatAttributes(*gdp, vtx, pt);
    for (int s = 0; s < edges; s++) {
        const GEO_Vertex &va = getVertex(unsigned(s));
        const GEO_Vertex &vb = getVertex(unsigned((s + 1) % n));
        if (s * d >= total)
            break;
        // The corner is copied before the points are tested, so it carries over even when the edge
        // is skipped for a missing point.
        gdp->copyVertex(&curve.getVertex(unsigned(s * d)), &va, 0);
        if (!va.getPt() || !vb.getPt())
            continue;
        const UT_Vector4 &a = va.getPos(), &b = vb.getPos();
        for (int k = 1; k < d && s * d + k < total; k++) {
            // The two weights add up to 1, so cb alone also serves as the blend for the
            // attributes. For d = 3 they are 2/3 and 1/3 at k = 1, then 1/3 and 2/3 at k = 2,
            // which spaces the points evenly along the edge.
            float ca = coeff[k * 11 + 0], cb = coeff[k * 11 + 1];
            GEO_Vertex &out = curve.getVertex(unsigned(s * d + k));
            if (GEO_Point *p = out.getPt()) {
                p->setPos(ca * a + cb * b);
                if (pt.entries() && p->getData().data())
                    p->getData().lerp(va.getPt()->getData(), vb.getPt()->getData(), pt, cb);
            }
            // Only one of the two lists is ever filled: point attributes are blended above only
            // when the detail has no float vertex attributes.
            if (vtx.entries() && out.getData().data())
                out.getData().lerp(va.getData(), vb.getData(), vtx, cb);
        }
    }
    // The end corner is vertex 0 for a closed source (4 edges, 4 % 4) and the last vertex for an
    // open one (3 edges, 3 % 4).
    if (open && total > 0)
        gdp->copyVertex(&curve.getVertex(unsigned(total - 1)),
                        &getVertex(unsigned(edges % n)), 0);
}
