/*
 * Builds piecewise Bezier curves in a detail, converts them to NURB curves, and cuts or reopens
 * them at a parameter. With d = order - 1, breakpoint i of the basis sits at vertex i * d, and
 * nearly all the index arithmetic here rests on that. build obtains the primitive and create gives
 * it vertices first, then a basis that must match them. extract and setStartParameter refine the
 * curve at the requested parameter before looking it up, so that they can work on whole segments.
 */
#include "gu/GU_PrimBezierCurve.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"

#include <new>

GU_PrimBezierCurve::GU_PrimBezierCurve(GEO_Detail *owner)
    : GEO_PrimBezierCurve(owner), GU_Curve(this)
{
}

GU_PrimBezierCurve::~GU_PrimBezierCurve() = default;

GU_PrimBezierCurve *
GU_PrimBezierCurve::build(GU_Detail *detail, int nvertices, int order, int closed,
                          int appendPoints)
{
    if (!detail || order < 2 || order > GB_Basis::theMaxOrder || nvertices < 1 ||
        nvertices > GB_Detail::theMaxElements)
        return nullptr;
    int d = order - 1;
    // Neighbouring segments share a vertex, so an open cubic has 3 * segments + 1 vertices (4, 7,
    // 10) and a closed one 3 * segments, its last segment ending on vertex 0. Order 2 accepts
    // every count, since d is 1.
    if (order > 2 && nvertices % d != (closed ? 0 : 1))
        return nullptr;
    auto *c = dynamic_cast<GU_PrimBezierCurve *>(detail->appendReusedPrimitive(GEOPRIMBEZCURVE));
    if (!c)
        return nullptr;
    // create can fail after the vertices are set up, so the half-made primitive is removed here;
    // the flag passed along says whether points were appended for it.
    if (c->create(nvertices, order, closed, appendPoints) != 0) {
        detail->deletePrimitive(c, appendPoints ? 1 : 0);
        return nullptr;
    }
    return c;
}

// Returns 0 on success and -1 on failure. Unlike build it accepts zero vertices, and a failure
// after setupFace does not undo the new vertices, so the caller has to dispose of the curve.
int
GU_PrimBezierCurve::create(int nvertices, int order, int closed, int appendPoints)
{
    if (order < 2 || order > GB_Basis::theMaxOrder || nvertices < 0)
        return -1;
    int d = order - 1;
    if (order > 2 && nvertices % d != (closed ? 0 : 1))
        return -1;
    if (setupFace(this, nvertices, closed, appendPoints) != 0)
        return -1;
    // One breakpoint more than there are segments: an open cubic of 7 vertices gets 7 / 3 + 1 = 3,
    // and so does a closed one of 6. At order 2 only a closed curve needs the extra one, for the
    // segment back to vertex 0.
    int extra;
    if (order > 2)
        extra = nvertices > 2 ? 1 : 0;
    else
        extra = closed ? 1 : 0;
    int breaks = nvertices / d + extra;
    if (breaks < 2)
        breaks = 2;
    // A curve taken back from its detail's kept ones remakes its own basis.
    if (GB_Basis *own = getBasis()) {
        own->reassign(0.0f, 1.0f, breaks, order);
        return own->checkValid(getVertexCount(), own->getLength(), isClosed()) ? 0 : -1;
    }
    auto *b = new (std::nothrow) GB_BezierBasis(0.0f, 1.0f, breaks, order);
    if (!b)
        return -1;
    if (!b->checkValid(getVertexCount(), b->getLength(), isClosed())) {
        // The curve has not been given the basis yet, so it must be freed here; after setBasis it
        // is no longer this method's to delete.
        delete b;
        return -1;
    }
    setBasis(b);
    return 0;
}

int
GU_PrimBezierCurve::raiseCurveOrder(int order, const GB_AttribOffsetList *list)
{
    return list ? GEO_PrimBezierCurve::raiseOrder(order, *list)
                : GEO_PrimBezierCurve::raiseOrder(order);
}

// Gives the range as breakpoint indices, not parameters; on -1 first and last are left untouched.
// In an open cubic of 7 vertices, vertex 4 yields breakpoints 1 to 2, while vertex 3, where two
// segments meet, yields 0 to 2.
int
GU_PrimBezierCurve::getVertexSpanRange(int vertex, int &first, int &last) const
{
    const GB_Basis *b = getBasis();
    int n = getVertexCount();
    if (!b || vertex < 0 || vertex >= n)
        return -1;
    int d = getOrder() - 1, lastBreak = b->getLength() - 1;
    if (d < 1 || lastBreak < 1)
        return -1;
    // A segment's inner vertex moves that segment; a breakpoint's vertex
    // moves the segments on both sides (vertex 0 of a closed curve also
    // the last one, so the whole range).
    int s = vertex / d;
    first = vertex % d == 0 ? s - 1 : s;
    last = s + 1;
    if (first < 0) {
        first = 0;
        if (isClosed())
            last = lastBreak;
    }
    // The vertex at the end of an open curve has no segment after it: vertex 6 of 7 in a cubic
    // gives s = 2 and last = 3, cut back to 2.
    if (last > lastBreak)
        last = lastBreak;
    return 0;
}

// -- Conversion ---------------------------------------------------------------------------

GEO_Primitive *
GU_PrimBezierCurve::convertNew(GU_ConvertParms &parms)
{
    if (parms.toType != int(GEOPRIMNURBCURVE))
        return GU_Curve::convertNew(parms);
    GU_PrimNURBCurve *nurb = convertToNURB();
    if (!nurb)
        return nullptr;
    // The order is only ever raised; a request at or below the curve's own order leaves it as it
    // is.
    if (parms.orderU > nurb->getOrder())
        nurb->GU_Curve::raiseOrder(parms.orderU);
    if (parms.keepGroups)
        joinGroups(nurb);
    return nurb;
}

GU_PrimNURBCurve *
GU_PrimBezierCurve::convertToNURB()
{
    GU_Detail *gdp = guDetail();
    const GB_Basis *bb = getBasis();
    if (!gdp || !bb)
        return nullptr;
    int k = getOrder(), n = getVertexCount(), closed = isClosed() ? 1 : 0;
    int spans = closed ? n / (k - 1) : (n - 1) / (k - 1);
    if (spans < 1 || bb->getLength() < spans + 1)
        return nullptr;
    GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(gdp, n, k, closed, 1, 1);
    if (!c)
        return nullptr;
    // Clamped knots whose inner values have multiplicity order - 1.
    GB_Basis *nb = c->getBasis();
    // For an open cubic of 7 vertices with breakpoints a, b, c the loop writes each value three
    // times into knots 1 to 9, and the two assignments after it fill knots 0 and 10. The result is
    // a four times, b three times and c four times, which keeps the Bezier control points valid as
    // NURB ones.
    int length = nb->getLength(), at = 1;
    for (int s = 0; s <= spans; s++)
        for (int r = 0; r < k - 1 && at < length; r++)
            nb->setKnot(at++, bb->getKnot(s));
    nb->setKnot(0, bb->getKnot(0));
    nb->setKnot(length - 1, bb->getKnot(spans));
    for (int i = 0; i < n; i++)
        gdp->copyVertex(&c->getVertex(unsigned(i)), &getVertex(unsigned(i)), 0);
    c->copyAttributes(*this);
    c->updateRational(1);
    return c;
}

// A closed cubic of 6 vertices becomes an open one of 7 over the same breakpoints, the added
// vertex carrying vertex 0's values on a point of its own. If no point can be appended, the curve
// stays closed.
void
GU_PrimBezierCurve::openKeepingShape()
{
    GEO_Detail *gdp = getDetail();
    int n = getVertexCount();
    if (!isClosed() || n == 0)
        return;
    GEO_Point *pt = gdp->appendPoint();
    if (!pt)
        return;
    setSize(unsigned(n + 1));
    getVertex(unsigned(n)).setPt(pt);
    gdp->copyVertex(&getVertex(unsigned(n)), &getVertex(0), 0);
    GEO_Face::open();
}

GEO_Primitive *
GU_PrimBezierCurve::convertToFace(unsigned type, int order, int open, int,
                                  int resampleRational)
{
    GU_Curve *made = makeWorkingCurve(type, order, resampleRational);
    auto *work = made ? dynamic_cast<GU_PrimBezierCurve *>(made->curve()) : nullptr;
    if (!work)
        return nullptr;
    int sourceOpen = isClosed() ? 0 : 1;
    // The working curve is changed only when its closure differs from the one asked for, and
    // before any NURB conversion, while it is still in Bezier form.
    if ((open ? 1 : 0) != sourceOpen) {
        if (!open)
            work->close(1, 1);
        else
            work->openKeepingShape();
    }
    if (type == GEOPRIMBEZCURVE)
        return work;
    // The NURB form; the working curve and the group it was put in are
    // removed again before returning.
    return convertWorkingCurve(work, GEOPRIMNURBCURVE, order);
}

// -- Pieces and parameters -------------------------------------------------------------------

GU_Curve *
GU_PrimBezierCurve::extract(float u1, float u2, int *first, int *last, int make)
{
    GU_Detail *gdp = guDetail();
    if (!gdp || !first || !last || !getBasis())
        return nullptr;
    int k = getOrder(), d = k - 1;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = carriedAttributes(*gdp, vl, pl);
    auto breakAt = [&](float u) {
        refineAt(u, list);
        int i = getBasis()->findKnot(u, 0, 1e-5f);
        // A failed lookup has to stay negative, because the checks below recognise failure by
        // sign.
        return i < 0 ? -d : i * d;
    };
    if (*first < 0)
        *first = breakAt(u1);
    if (*last < 0)
        *last = breakAt(u2);
    if (*first < 0 || *last < 0 || !make)
        return nullptr;
    // In a closed cubic of 9 vertices, first = 3 and last = 9 give m = 7, b0 = 1 and spans = 2.
    // The piece takes vertices 3 to 8 and then vertex 0, through the modulo below, with
    // breakpoints 1 to 3.
    int m = *last - *first + 1;
    int b0 = *first / d, spans = *last / d - b0;
    const GB_Basis *src = getBasis();
    if (m < 2 || spans < 1 || b0 + spans >= src->getLength())
        return nullptr;
    GU_PrimBezierCurve *piece = build(gdp, m, k, 0, 1);
    if (!piece)
        return nullptr;
    int count = getVertexCount();
    for (int j = 0; j < m; j++)
        gdp->copyVertex(&piece->getVertex(unsigned(j)),
                        &getVertex(unsigned((*first + j) % count)), 0);
    piece->updateRational(1);
    piece->copyAttributes(*this);
    GB_Basis *pb = piece->getBasis();
    for (int j = 0; j <= spans && j < pb->getLength(); j++)
        pb->setKnot(j, src->getKnot(b0 + j));
    return piece;
}

void
GU_PrimBezierCurve::setStartParameter(float u)
{
    GU_Detail *gdp = guDetail();
    if (!gdp || !isClosed() || !getBasis())
        return;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    refineAt(u, carriedAttributes(*gdp, vl, pl));
    int b = getBasis()->findKnot(u, 0, 1e-5f);
    if (b < 0)
        return;
    // Rotates the vertices by whole segments, so that the vertex of breakpoint b becomes the
    // first: b = 2 on a cubic shifts by -6. This has to precede the opening, which repeats
    // whichever vertex is first.
    GEO_Face::shift(-b * (getOrder() - 1));
    // Opened keeping its shape: the first point repeated on a new last
    // vertex.
    unwrap(1);
}

int
GU_PrimBezierCurve::intersectRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax,
                                 float tol, float *dist, UT_Vector3 *pos, UT_Vector3 *nml,
                                 int accurate, float *u, float *v, int)
{
    return pickRay(org, dir, tmax, tol, dist, pos, nml, accurate, u, v);
}
