/*
 * Builds NURB curves in a detail and derives others from them: Bezier forms, faces of a requested
 * type, and pieces between two parameters. Cutting, restarting a closed curve and Bezier
 * conversion rest on one step: a knot is raised to order - 1 copies, so the curve meets a control
 * point there and can be divided without changing shape. Bezier and face conversion do this on a
 * working copy, whereas extraction, restarting and reparameterisation insert knots into the curve
 * itself. Insertion changes the knot and vertex counts, so both are read again afterwards.
 */
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_VectorF.h"

#include <cmath>
#include <new>
#include <vector>

// The geometry base is constructed before GU_Curve, so the pointer handed to GU_Curve already
// refers to a built primitive. The basis comes later, from create().
GU_PrimNURBCurve::GU_PrimNURBCurve(GEO_Detail *owner)
    : GEO_PrimNURBCurve(owner), GU_Curve(this)
{
}

GU_PrimNURBCurve::~GU_PrimNURBCurve() = default;

GU_PrimNURBCurve *
GU_PrimNURBCurve::build(GU_Detail *gdp, int nvertices, int order, int closed, int interpEnds,
                        int appendPoints)
{
    // Orders and counts come from synth parameters: refuse them before any
    // basis or point is made.
    if (!gdp || order < 2 || order > GB_Basis::theMaxOrder || nvertices < 1 ||
        nvertices > GB_Detail::theMaxElements)
        return nullptr;
    // The primitive may be one the detail had kept, with a basis still attached, which create()
    // has to allow for.
    auto *c = dynamic_cast<GU_PrimNURBCurve *>(gdp->appendReusedPrimitive(GEOPRIMNURBCURVE));
    if (!c)
        return nullptr;
    if (c->create(nvertices, order, closed, interpEnds, appendPoints) != 0) {
        // The points go with the failed curve only if this call asked for them.
        gdp->deletePrimitive(c, appendPoints ? 1 : 0);
        return nullptr;
    }
    return c;
}

// Sets up the vertices first, because the basis is then checked against the real vertex count and
// closure. A failure can leave the vertices in place, so the caller must discard the curve, as
// build() does.
int
GU_PrimNURBCurve::create(int nvertices, int order, int closed, int interpEnds,
                         int appendPoints)
{
    if (order < 2 || order > GB_Basis::theMaxOrder)
        return -1;
    if (setupFace(this, nvertices, closed, appendPoints) != 0)
        return -1;
    // An open curve needs one knot per vertex plus order. With 5 vertices and order 4 that is 9
    // knots; closed it is 10 with interpolated ends and 12 without.
    int count = nvertices + order;
    if (closed)
        count += interpEnds ? 1 : order - 1;
    const short ends = short(interpEnds ? 1 : 0);
    // A curve taken back from its detail's kept ones remakes its own basis.
    if (GB_NURBBasis *own = nurb()) {
        own->reassign(0.0f, 1.0f, count, order, ends);
        return own->checkValid(getVertexCount(), own->getLength(), isClosed()) ? 0 : -1;
    }
    auto *b = new (std::nothrow) GB_NURBBasis(0.0f, 1.0f, count, order, ends);
    if (!b)
        return -1;
    // Until setBasis() is reached the new basis belongs to this function, so a refused one is
    // deleted here.
    if (!b->checkValid(getVertexCount(), b->getLength(), isClosed())) {
        delete b;
        return -1;
    }
    setBasis(b);
    return 0;
}

int
GU_PrimNURBCurve::raiseCurveOrder(int order, const GB_AttribOffsetList *list)
{
    return list ? raiseOrderWithAttributes(order, *list) : GEO_PrimNURBCurve::raiseOrder(order);
}

int
GU_PrimNURBCurve::getVertexSpanRange(int vertex, int &first, int &last) const
{
    return getVertexKnotRange(vertex, first, last);
}

// -- Conversion ---------------------------------------------------------------------------

GEO_Primitive *
GU_PrimNURBCurve::convertNew(GU_ConvertParms &parms)
{
    if (parms.toType != int(GEOPRIMBEZCURVE))
        return GU_Curve::convertNew(parms);
    GEO_PrimBezierCurve *bez = convertToBezier(parms.deletePointGroup, parms.deletePrimGroup);
    if (!bez)
        return nullptr;
    // The order is only ever raised: a request at or below the present order leaves the Bezier
    // curve as converted.
    if (parms.orderU > bez->getOrder())
        if (auto *g = dynamic_cast<GU_Curve *>(GUprimitive(bez)))
            g->raiseOrder(parms.orderU);
    if (parms.keepGroups)
        joinGroups(bez);
    return bez;
}

// Clamps a copy, splits it at its breakpoints, then moves the resulting vertices and breakpoint
// values to a new Bezier curve. Closure and order are those of this curve.
GEO_PrimBezierCurve *
GU_PrimNURBCurve::convertToBezier(GB_PointGroup *freedPoints, GB_PrimitiveGroup *deleteGroup)
{
    GU_Detail *gdp = guDetail();
    if (!gdp)
        return nullptr;
    int closed = isClosed() ? 1 : 0;
    int k = getOrder();
    auto *work = dynamic_cast<GU_PrimNURBCurve *>(copy(0));
    if (!work)
        return nullptr;
    GEO_PrimBezierCurve *bez = nullptr;
    GB_NURBBasis *b = work->nurb();
    if (b && work->clamp(freedPoints) == 0 && (b = work->nurb())) {
        int breaks = b->getNumBreakpoints();
        GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
        const GB_AttribOffsetList *list = carriedAttributes(*gdp, vl, pl);
        // Every breakpoint to multiplicity order - 1: each span becomes a
        // Bezier segment. From the last so that earlier indices stay put.
        for (int i = breaks - 1; i >= 0; i--) {
            int at = work->nurb()->getBreakpointKnotIndex(i);
            if (at < 0)
                continue;
            float u = work->nurb()->getKnot(at);
            if (list)
                work->insertKnotWithAttributes(u, *list, k - 1);
            else
                work->insertKnot(u, k - 1);
        }
        // Read after the insertions, which add vertices. The Bezier curve is built without points
        // because its vertices are put on those of the working copy.
        int n = work->getVertexCount();
        bez = GU_PrimBezierCurve::build(gdp, n, k, closed, 0);
        if (bez) {
            GB_Basis *bb = bez->getBasis();
            const GB_Basis *wb = work->getBasis();
            for (int j = 0; j < bb->getLength(); j++) {
                // End knots now have k copies and interior ones k - 1, so this picks one knot per
                // breakpoint. For order 4 and knots 0,0,0,0,1,1,1,2,2,2,2 the indices 1, 4 and 7
                // give 0, 1 and 2.
                int at = 1 + j * (k - 1);
                if (at < wb->getLength())
                    bb->setKnot(j, wb->getKnot(at));
            }
            for (int i = 0; i < n; i++)
                gdp->copyVertex(&bez->getVertex(unsigned(i)), &work->getVertex(unsigned(i)), 1);
            bez->copyAttributes(*this);
            bez->updateRational(1);
        }
    }
    // The copy is deleted with 0 so that its points stay, since the Bezier vertices use them.
    if (deleteGroup)
        deleteGroup->add(work);
    else
        gdp->deletePrimitive(work, 0);
    return bez;
}

// Order and rational handling are settled when the working curve is made; closure is matched next,
// then the ends. Each step runs only where the request differs from this curve.
GEO_Primitive *
GU_PrimNURBCurve::convertToFace(unsigned type, int order, int open, int interpEnds,
                                int resampleRational)
{
    GU_Curve *made = makeWorkingCurve(type, order, resampleRational);
    auto *work = made ? dynamic_cast<GU_PrimNURBCurve *>(made->curve()) : nullptr;
    if (!work)
        return nullptr;
    int sourceOpen = isClosed() ? 0 : 1;
    if ((open ? 1 : 0) != sourceOpen) {
        if (!open)
            work->close(1, 1);
        else
            work->unwrap(1);
    }
    int sourceEnds = getEndInterpolation() ? 1 : 0;
    if ((interpEnds ? 1 : 0) != sourceEnds) {
        // A Bezier target skips the unclamping, as convertToBezier() starts by clamping its copy.
        if (interpEnds)
            work->clamp(nullptr);
        else if (type != GEOPRIMBEZCURVE)
            work->unclamp();
    }
    if (type == GEOPRIMNURBCURVE)
        return work;
    // The Bezier form; the working curve and the group it was put in are
    // removed again before returning.
    return convertWorkingCurve(work, GEOPRIMBEZCURVE, order);
}

// -- Pieces and parameters -------------------------------------------------------------------

GU_Curve *
GU_PrimNURBCurve::extract(float u1, float u2, int *knot1, int *knot2, int make)
{
    GU_Detail *gdp = guDetail();
    if (!gdp || !knot1 || !knot2 || !getBasis())
        return nullptr;
    int k = getOrder();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = carriedAttributes(*gdp, vl, pl);
    // A negative index asks for the knot to be inserted and found; any other is used as given. A
    // caller can therefore run once without make to get the indices and pass them back later.
    if (*knot1 < 0) {
        refineAt(u1, list);
        *knot1 = getBasis()->findKnot(u1, 1, 1e-5f);
    }
    if (*knot2 < 0) {
        refineAt(u2, list);
        *knot2 = getBasis()->findKnot(u2, 1, 1e-5f);
    }
    if (*knot1 < 0 || *knot2 < 0 || !make)
        return nullptr;
    // With the order 4 knots 0,0,0,0,1,1,1,2,2,2,2 and indices 4 and 7, n is 4 and from is 3: the
    // piece takes vertices 3 to 6 and knots 3 to 10.
    int n = *knot2 - *knot1 + 1;
    const GB_Basis *src = getBasis();
    int from = *knot1 - 1;
    if (n < 1 || from < 0 || from + n + k > src->getLength())
        return nullptr;
    GU_PrimNURBCurve *piece = build(gdp, n, k, 0, 1, 1);
    if (!piece)
        return nullptr;
    int count = getVertexCount();
    // The modulo lets a piece of a closed curve run past the last vertex and continue at vertex 0.
    for (int j = 0; j < n; j++)
        gdp->copyVertex(&piece->getVertex(unsigned(j)),
                        &getVertex(unsigned((from + j) % count)), 0);
    piece->updateRational(1);
    piece->copyAttributes(*this);
    // The piece's knots are this curve's over its span, its ends repeated,
    // in the basis its build made.
    GB_NURBBasis *b = piece->nurb();
    if (!b) {
        gdp->deletePrimitive(piece, 0);
        return nullptr;
    }
    b->reassign(src->knots().data() + from, n + k, k, 1);
    // The first and last knots copied may lie outside the span. In the example above
    // 0,1,1,1,2,2,2,2 becomes 1,1,1,1,2,2,2,2, which clamps both ends.
    b->setKnot(0, b->getKnot(1));
    b->setKnot(n + k - 1, b->getKnot(n + k - 2));
    if (!b->checkValid(n, b->getLength(), 0)) {
        gdp->deletePrimitive(piece, 0);
        return nullptr;
    }
    return piece;
}

int
GU_PrimNURBCurve::rotateStart(float u)
{
    GU_Detail *gdp = guDetail();
    if (!gdp || !isClosed() || !getBasis())
        return 0;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    refineAt(u, carriedAttributes(*gdp, vl, pl));
    int i = getBasis()->findKnot(u, 1, 1e-5f);
    if (i < 0)
        return 0;
    // The valid interval starts at knot order - 1, so the shift is the distance of u's knot from
    // there: order 4 with the knot at index 5 gives -2. The clamp must follow, as it acts on the
    // new start.
    shift(-(i + 1 - getOrder()), 0);
    clamp(nullptr);
    return 1;
}

void
GU_PrimNURBCurve::rotateToParameter(float u)
{
    rotateStart(u);
}

void
GU_PrimNURBCurve::setStartParameter(float u)
{
    // Unwrapping is skipped when the rotation was refused, so an already open curve stays as it
    // is.
    if (rotateStart(u))
        unwrap(1);
}

int
GU_PrimNURBCurve::reparameterize(const UT_VectorF &from, const UT_VectorF &to, float tol)
{
    GU_Detail *gdp = guDetail();
    int lo = from.getLow(), m = from.length() - 1;
    if (!gdp || !getBasis() || m < 1 || to.length() != from.length() || !std::isfinite(tol))
        return -1;
    // The two vectors may start at different low indices; these accessors let the rest count from
    // 0 in both.
    auto F = [&](int i) { return from(lo + i); };
    auto T = [&](int i) { return to(to.getLow() + i); };
    // Every interval is checked before anything changes; one wider than a
    // float holds (ends near the float range) would map knots to no number.
    for (int c = 0; c < m; c++)
        if (!(F(c) < F(c + 1)) || !(T(c) < T(c + 1)) || !std::isfinite(F(c)) ||
            !std::isfinite(T(c + 1)) || !std::isfinite(F(c + 1) - F(c)) ||
            !std::isfinite(T(c + 1) - T(c)))
            return -1;
    // The loop tests the finiteness of all from values but the last and all to values but the
    // first; these are the two left.
    if (!std::isfinite(F(m)) || !std::isfinite(T(0)))
        return -1;
    float ratio = (T(1) - T(0)) / (F(1) - F(0));
    int linear = 1;
    for (int i = 0; i <= m; i++)
        if (std::fabs(T(0) + (F(i) - F(0)) * ratio - T(i)) > tol)
            linear = 0;
    // A linear map of the knots keeps the shape, but a bend inside a span would not. Full knots at
    // the bends keep each span within one linear part.
    if (!linear) {
        GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
        const GB_AttribOffsetList *list = carriedAttributes(*gdp, vl, pl);
        for (int i = 0; i <= m; i++)
            refineAt(F(i), list);
    }
    std::vector<float> &knots = getBasis()->knots();
    for (float &k : knots) {
        int c = 0;
        // A knot equal to an interval's upper end belongs to the next interval, where it maps
        // exactly to that interval's start.
        while (c < m && !(F(c + 1) > k))
            c++;
        // Knots at or beyond the last entry use the last interval, and those before the first use
        // interval 0, so both sides extrapolate. Mapping 0,1,3 to 0,2,3 sends knot 2 to 2.5, 4 to
        // 3.5 and -1 to -2.
        if (c >= m)
            c = m - 1;
        k = T(c) + (k - F(c)) / (F(c + 1) - F(c)) * (T(c + 1) - T(c));
    }
    return 0;
}

int
GU_PrimNURBCurve::evaluateBreakpoint(int index, UT_Vector4 &out)
{
    return breakpointPosition(index, out);
}

int
GU_PrimNURBCurve::intersectRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax,
                               float tol, float *dist, UT_Vector3 *pos, UT_Vector3 *nml,
                               int accurate, float *u, float *v, int)
{
    return pickRay(org, dir, tmax, tol, dist, pos, nml, accurate, u, v);
}
