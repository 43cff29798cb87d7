/*
 * Evaluates and edits a curve of Bezier segments that share their end control vertices: segment s
 * of degree d starts at control vertex d * s, and a closed curve's last segment ends on vertex 0
 * again. Edits have to keep the vertex count and the basis's breakpoint count in step, so they
 * either go through this class's insertVertex and deleteVertex, which adjust the breakpoints, or
 * call the GEO_Face versions and settle the basis themselves. Splitting a segment in subdivide is
 * the base for extraction, refinement, direct moves and blended attachment.
 */
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_CarriedValues.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "math/UT_Matrix4.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const int W = GB_Basis::theMaxOrder;
// The span search's tolerance: a hinted segment holds u this far outside.
const float theHintTol = 1e-5f;

} // namespace

GEO_PrimBezierCurve::GEO_PrimBezierCurve(GEO_Detail *owner) : GEO_Curve(owner)
{
    setBasis(newBasis());
}

GB_Basis *
GEO_PrimBezierCurve::newBasis() const
{
    const float b[2] = {0, 0};
    return new GB_BezierBasis(b, 2, 4);
}

const GB_BezierBasis *
GEO_PrimBezierCurve::bez() const
{
    return dynamic_cast<const GB_BezierBasis *>(getBasis());
}

int
GEO_PrimBezierCurve::computeBasis(float u, float *values, int &first, int du, int hint) const
{
    const GB_BezierBasis *b = bez();
    if (!b)
        return -1;
    int n = b->getLength();
    int s;
    // A hinted segment that holds u is used as it stands, so that at a
    // breakpoint the caller chooses the side: the segment ending there
    // gives the left-hand rates of change, the one starting there the
    // right-hand ones. Any other hint is a stale guess: u is searched for.
    if (hint >= 0 && hint + 1 < n && u >= b->getKnot(hint) - theHintTol &&
        u <= b->getKnot(hint + 1) + theHintTol) {
        s = hint;
    } else {
        s = b->findSegment(u);
        if (s < 0 || s >= n)
            return -1;
        // The last breakpoint belongs to the last segment.
        if (s == n - 1 && n > 1)
            s = n - 2;
    }
    // Rates of change are taken with respect to the segment's own
    // parameter t (0 to 1 over the segment), not scaled by its length.
    float t[W];
    b->evaluateOnSegment(u, s, du, t);
    for (int j = 0; j < getOrder(); j++)
        values[j] = t[j];
    // Neighbouring segments share a control vertex, so the first one moves on by the degree: at
    // order 4, segment 2 starts at control vertex 6. On a closed curve the last index of the
    // closing segment equals the vertex count and stands for vertex 0.
    first = (getOrder() - 1) * s;
    return 0;
}

float
GEO_PrimBezierCurve::rateScale(int span) const
{
    const GB_BezierBasis *b = bez();
    if (!b || span < 0 || span + 1 >= b->getLength())
        return 1;
    // The factor from a rate in the segment's parameter t to one in u: on a segment from 2 to 4 a
    // first derivative is multiplied by 0.5, a second one by it twice. A segment of no length
    // answers 1, so nothing is divided by zero.
    const float len = b->getKnot(span + 1) - b->getKnot(span);
    return len > 0 ? 1 / len : 1;
}

int
GEO_PrimBezierCurve::computeBasisRates(float u, float *table, int &first, int du, int hint) const
{
    for (int d = 0; d <= du && d < W; d++) {
        for (int j = 0; j < W; j++)
            table[d * W + j] = 0;
        if (computeBasis(u, table + d * W, first, d, hint) != 0)
            return -1;
    }
    return 0;
}

int
GEO_PrimBezierCurve::getVertexPosition(int i, UT_Vector4 &out) const
{
    if (i < 0 || i >= getVertexCount() || !getVertex(unsigned(i)).getPt())
        return -1;
    out = getVertex(unsigned(i)).getPos();
    return 0;
}

// -- Bulk evaluation --------------------------------------------------------------------

int
GEO_PrimBezierCurve::evaluateUniform(float u0, float u1, int count, UT_Vector4 *out,
                                     int du) const
{
    return sampleUniform(u0, u1, count, out, nullptr, nullptr, du);
}

int
GEO_PrimBezierCurve::evaluateUniformWithAttributes(float u0, float u1, int count,
                                                   UT_Vector4 *out, GB_AttributeData *values,
                                                   const GB_AttribOffsetList &list, int du) const
{
    return sampleUniform(u0, u1, count, out, values, &list, du);
}

int
GEO_PrimBezierCurve::evaluateWhole(int count, UT_Vector4 *out, int) const
{
    const GB_BezierBasis *b = bez();
    if (!b || b->getLength() < 1)
        return -1;
    return evaluateUniform(b->getKnot(0), b->getKnot(b->getLength() - 1), count, out, 0);
}

int
GEO_PrimBezierCurve::evaluateSamples(int start, int end, int divisions, UT_Vector4 *out,
                                     int du) const
{
    return sampleSpans(start, end, divisions, out, nullptr, nullptr, du);
}

int
GEO_PrimBezierCurve::evaluateSamplesWithAttributes(int start, int end, int divisions,
                                                   UT_Vector4 *out, GB_AttributeData *values,
                                                   const GB_AttribOffsetList &list, int du) const
{
    return sampleSpans(start, end, divisions, out, values, &list, du);
}

// -- Subdivision ------------------------------------------------------------------------

int
GEO_PrimBezierCurve::subdivide(float u, const GB_AttribOffsetList *list)
{
    // Splits one segment at u by de Casteljau's construction, which keeps the curve's shape, and
    // answers the index of the new breakpoint. Up to insertVertices the work is done in scratch
    // storage only, so a -1 from the checks leaves the curve as it was.
    GB_BezierBasis *b = const_cast<GB_BezierBasis *>(bez());
    if (!b || isDegenerate())
        return -1;
    int s;
    // A nonzero multiplicity means u already is a breakpoint, which is refused; extract, for one,
    // looks up the existing breakpoint after a -1.
    if (b->getKnotMultiplicity(u, s) != 0 || s < 0 || s + 1 >= b->getLength())
        return -1;
    // u must lie inside segment s: a parameter that is no number matches
    // no breakpoint yet lies in no segment, and would put a breakpoint and
    // control points of no value into the curve.
    if (!(u > b->getKnot(s) && u < b->getKnot(s + 1)))
        return -1;
    int d = getOrder() - 1;
    int n = getVertexCount();
    GEO_Detail *gdp = getDetail();
    int vert = list && list->isVertexList();
    int size = !list ? 0 : (vert ? gdp->vertexAttribs().getDataSize()
                                 : gdp->pointAttribs().getDataSize());
    int rational = isRational();
    auto idx = [&](int i) { return isClosed() ? i % n : i; };
    // With vertex values the float point values go through the triangle
    // too, entry (r, j) at (r * W + j) * ne.
    const GEO_CarriedValues carried(gdp, list);
    const GB_AttribOffsetList *extra = vert ? carried.points() : nullptr;
    const int ne = extra ? extra->entries() : 0;
    const int psize = gdp->pointAttribs().getDataSize();
    // In a list the detail lends.
    GEO_ScratchList<float> heldE(gdp ? &gdp->floatScratch() : nullptr);
    std::vector<float> &E = *heldE;
    E.assign(size_t(W * W) * size_t(ne), 0.0f);
    // The de Casteljau triangle: entry (r, j) at r * W + j.
    UT_Vector4 P[W * W];
    // The triangle of value blocks, lent by the detail with the blocks of
    // the last subdivision.
    const bool values = list && size > 0;
    GEO_ScratchList<GB_AttributeData> heldV(gdp ? &gdp->valueScratch() : nullptr);
    std::vector<GB_AttributeData> *blocks =
        GEOscratchBlocks(heldV, values ? size_t(W * W) : 0, values ? size : 0);
    if (!blocks)
        return -1;
    std::vector<GB_AttributeData> &V = *blocks;
    auto block = [&](int i) -> GB_AttributeData & {
        GEO_Vertex &v = rec(unsigned(i));
        return vert ? v.getData() : v.getPt()->getData();
    };
    for (int j = 0; j <= d; j++) {
        int i = idx(d * s + j);
        if (i >= n || !rec(unsigned(i)).getPt())
            return -1;
        UT_Vector4 p = rec(unsigned(i)).getPos();
        float w = rational ? p.w() : 1.0f;
        // Weighted points are blended in homogeneous form, with x, y and z multiplied by the
        // weight; a plain mix of the positions would change the shape of a rational curve. A point
        // at x = 2 with weight 3 enters as 6. Attribute floats are weighted the same way.
        P[j] = UT_Vector4(p.x() * w, p.y() * w, p.z() * w, p.w());
        if (ne)
            carried.loadPoint(rec(unsigned(i)).getPt(), w, &E[size_t(j) * size_t(ne)]);
        if (values && block(i).data()) {
            V[size_t(j)].copy(block(i), size);
            if (rational)
                V[size_t(j)].scaleFloats(w, *list);
        }
    }
    // The local parameter in the segment: with breakpoints 1 and 3 and u = 1.5, t is 0.25. The
    // inside test above keeps the divisor above zero.
    float t = (u - b->getKnot(s)) / (b->getKnot(s + 1) - b->getKnot(s));
    // Row r mixes neighbours of row r - 1, so it is one entry shorter, until row d holds the
    // single point of the curve at u. The entries (r, 0) are the control vertices of the left
    // half, the entries (d - k, k) those of the right half.
    for (int r = 1; r <= d; r++)
        for (int j = 0; j <= d - r; j++) {
            const UT_Vector4 &a = P[(r - 1) * W + j], &c = P[(r - 1) * W + j + 1];
            for (int k = 0; k < 4; k++)
                P[r * W + j][k] = (1 - t) * a[k] + t * c[k];
            if (ne) {
                const float *ea = &E[size_t((r - 1) * W + j) * size_t(ne)];
                const float *ec = ea + ne;
                float *eo = &E[size_t(r * W + j) * size_t(ne)];
                for (int e = 0; e < ne; e++)
                    eo[e] = (1 - t) * ea[e] + t * ec[e];
            }
            if (values) {
                GB_AttributeData &dst = V[size_t(r * W + j)];
                dst.copy(V[size_t((r - 1) * W + j)], size);
                dst.scaleFloats(1 - t, *list);
                dst.addScaled(V[size_t((r - 1) * W + j + 1)], *list, t);
            }
        }
    // The two halves need 2 * d + 1 control vertices and the segment has d + 1, so d are added
    // after its first. For segment 1 of a cubic they go in at 4; vertices 3 to 9 are then written,
    // the old 4 to 6 having become 7 to 9.
    insertVertices(unsigned(d * s + 1), unsigned(d), 1);
    int m = getVertexCount();
    auto put = [&](int k, int r, int j) {
        int i = isClosed() ? (d * s + k) % m : d * s + k;
        GEO_Vertex &v = rec(unsigned(i));
        UT_Vector4 p = P[r * W + j];
        float w = rational ? p.w() : 1.0f;
        if (w != 0 && rational) {
            p.x() /= w;
            p.y() /= w;
            p.z() /= w;
        }
        v.getPt()->setPos(p);
        if (ne) {
            // The new points start from the segment's first point.
            const GEO_Point *first = rec(unsigned(d * s)).getPt();
            if (k >= 1 && k <= d && first && first != v.getPt() && first->getData().data() &&
                v.getPt()->getData().data())
                v.getPt()->copyValuesFrom(first, psize);
            carried.storePoint(v.getPt(), &E[size_t(r * W + j) * size_t(ne)],
                               rational && w != 0 ? 1.0f / w : 1.0f);
        }
        if (values) {
            GB_AttributeData &dst = vert ? v.getData() : v.getPt()->getData();
            if (dst.data()) {
                dst.copy(V[size_t(r * W + j)], size);
                if (rational && w != 0)
                    dst.scaleFloats(1.0f / w, *list);
            }
        }
    };
    for (int r = 0; r <= d; r++)
        put(r, r, 0);
    for (int k = 1; k <= d; k++)
        put(d + k, d - k, k);
    // The breakpoint goes in last, when t and the vertex positions, which rest on the old
    // numbering, are done. Breakpoints after s move up by one, so an index past s that a caller
    // still holds is stale.
    b->knots().insert(b->knots().begin() + (s + 1), u);
    return s + 1;
}

int
GEO_PrimBezierCurve::insertVertexAtRealWithAttributes(float u, const GB_AttribOffsetList &list)
{
    return subdivide(u, &list);
}

int
GEO_PrimBezierCurve::insertVertexAtReal(float u)
{
    return subdivide(u, nullptr);
}

// -- Order raising ----------------------------------------------------------------------

void
GEO_PrimBezierCurve::raiseOnce(const GB_AttribOffsetList *list)
{
    // Raises the order from p to p + 1, segment by segment, with the shape unchanged. Each segment
    // gains one control vertex, so the next one starts p further on, which is the degree after
    // raising.
    GB_Basis *b = getBasis();
    int p = getOrder();
    int segments = b->getLength() - 1;
    int rational = isRational();
    GEO_Detail *gdp = getDetail();
    if (rational)
        homogenize();
    int vert = list && list->isVertexList();
    int size = !list ? 0 : (vert ? gdp->vertexAttribs().getDataSize()
                                 : gdp->pointAttribs().getDataSize());
    // With vertex values the float point values are raised too.
    const GEO_CarriedValues carried(gdp, list);
    const GB_AttribOffsetList *extra = vert ? carried.points() : nullptr;
    const int psize = gdp->pointAttribs().getDataSize();
    for (int s = 0, start = 0; s < segments; s++, start += p) {
        int n = getVertexCount();
        // A copy of the segment's last control vertex is inserted before it, so the shared end
        // stays the start of the next segment. On a closed curve the closing segment's last index
        // equals the vertex count: it wraps to vertex 0 for the read, while the insertion appends.
        int lastIdx = start + p - 1;
        const GEO_Vertex &last = rec(unsigned(isClosed() ? lastIdx % n : lastIdx));
        UT_Vector4 pos = last.getPos();
        GEO_Point *np = gdp->appendPoint();
        np->setPos(pos);
        // The face's insertion is called directly, since this class's insertVertex would add a
        // breakpoint whenever the new count allowed one.
        GEO_Face::insertVertex(np, unsigned(lastIdx));
        int m = getVertexCount();
        GEO_Vertex &nv = rec(unsigned(lastIdx));
        const GEO_Vertex &after = rec(unsigned(isClosed() ? (lastIdx + 1) % m : lastIdx + 1));
        if (size > 0) {
            GB_AttributeData &dst = vert ? nv.getData() : np->getData();
            const GB_AttributeData &src = vert ? after.getData() : after.getPt()->getData();
            if (dst.data() && src.data())
                dst.copy(src, size);
        }
        if (extra && np->getData().data() && after.getPt()->getData().data())
            np->copyValuesFrom(after.getPt(), psize);
        auto at = [&](int i) -> GEO_Vertex & {
            return rec(unsigned(isClosed() ? (start + i) % m : start + i));
        };
        // New vertex i is (1 - i/p) of old i plus i/p of old i - 1. Going down from the top keeps
        // vertex i - 1 at its old value until it has been read. For a cubic, p = 4, vertex 3
        // becomes a quarter of the old last vertex and three quarters of old vertex 2.
        for (int i = p - 1; i >= 1; i--) {
            float a = float(i) / float(p);
            GEO_Vertex &vi = at(i);
            const GEO_Vertex &vp = at(i - 1);
            UT_Vector4 &q = vi.getPt()->getPos();
            const UT_Vector4 &r = vp.getPos();
            for (int k = 0; k < 4; k++)
                q[k] = (1 - a) * q[k] + a * r[k];
            if (size > 0) {
                GB_AttributeData &dst = vert ? vi.getData() : vi.getPt()->getData();
                const GB_AttributeData &src = vert ? vp.getData() : vp.getPt()->getData();
                if (dst.data() && src.data()) {
                    dst.scaleFloats(1 - a, *list);
                    dst.addScaled(src, *list, a);
                }
            }
            if (extra) {
                GB_AttributeData &dst = vi.getPt()->getData();
                const GB_AttributeData &src = vp.getPt()->getData();
                if (dst.data() && src.data()) {
                    dst.scaleFloats(1 - a, *extra);
                    dst.addScaled(src, *extra, a);
                }
            }
        }
    }
    if (rational)
        dehomogenize();
    b->setOrder(p + 1);
    updateRational(1);
}

int
GEO_PrimBezierCurve::raiseOrder(int order)
{
    // A curve whose vertices do not fill its segments has no segment to
    // raise: the walk over the segments would run past the vertices.
    if (!getBasis() || order < getOrder() || isDegenerate())
        return -1;
    if (order > GB_Basis::theMaxOrder)
        order = GB_Basis::theMaxOrder;
    while (getOrder() < order)
        raiseOnce(nullptr);
    return 0;
}

int
GEO_PrimBezierCurve::raiseOrder(int order, const GB_AttribOffsetList &list)
{
    if (!getBasis() || order < getOrder() || isDegenerate())
        return -1;
    if (order > GB_Basis::theMaxOrder)
        order = GB_Basis::theMaxOrder;
    while (getOrder() < order)
        raiseOnce(&list);
    return 0;
}

// -- Closing and opening ----------------------------------------------------------------

void
GEO_PrimBezierCurve::close(int addVertices, int smooth)
{
    // Closing adds a segment from the last vertex back to vertex 0. Above order 2 it needs p - 2
    // inner control vertices; a caller that declines them with addVertices has to supply them
    // before the curve is whole.
    if (isClosed() || isDegenerate())
        return;
    GEO_Face::close();
    getBasis()->close();
    int p = getOrder();
    if (!addVertices || p <= 2)
        return;
    int n = getVertexCount();
    UT_Vector4 a = rec(unsigned(n - 1)).getPos(), z = rec(0).getPos();
    UT_Vector4 beforeLast = n >= 2 ? rec(unsigned(n - 2)).getPos() : a;
    UT_Vector4 second = n >= 2 ? rec(1).getPos() : z;
    insertVertices(unsigned(n), unsigned(p - 2), 1);
    if (!smooth) {
        // A straight closing segment with its inner vertices evenly spaced: at order 4 they lie
        // one and two thirds of the way from a to z. The weight is interpolated as well.
        for (int k = 1; k <= p - 2; k++) {
            UT_Vector4 q;
            for (int c = 0; c < 4; c++)
                q[c] = a[c] + float(k) * (z[c] - a[c]) / float(p - 1);
            rec(unsigned(n - 1 + k)).getPt()->setPos(q);
        }
        return;
    }
    auto unit = [](const UT_Vector4 &from, const UT_Vector4 &to) {
        UT_Vector3 d(to.x() - from.x(), to.y() - from.y(), to.z() - from.z());
        float l = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
        if (l > 0)
            d *= 1.0f / l;
        return d;
    };
    UT_Vector3 gap(z.x() - a.x(), z.y() - a.y(), z.z() - a.z());
    float len = std::sqrt(gap.x() * gap.x() + gap.y() * gap.y() + gap.z() * gap.z()) /
                float(p - 1);
    // Both directions point out of the curve at its ends, so the closing segment leaves a and
    // reaches z in line with the legs there. At order 4 the two new vertices are S and E
    // themselves. At order 3 there is one, and f = 0 makes it S, so only the join at a is lined
    // up.
    UT_Vector3 s = unit(beforeLast, a), e = unit(second, z);
    UT_Vector3 S(a.x() + s.x() * len, a.y() + s.y() * len, a.z() + s.z() * len);
    UT_Vector3 E(z.x() + e.x() * len, z.y() + e.y() * len, z.z() + e.z() * len);
    int count = p - 2;
    for (int k = 0; k < count; k++) {
        float f = count > 1 ? float(k) / float(count - 1) : 0.0f;
        UT_Vector4 q(S.x() + f * (E.x() - S.x()), S.y() + f * (E.y() - S.y()),
                     S.z() + f * (E.z() - S.z()), 1);
        rec(unsigned(n + k)).getPt()->setPos(q);
    }
}

void
GEO_PrimBezierCurve::open(int unwrapInstead, int removeClosingVertices)
{
    if (!isClosed() || isDegenerate())
        return;
    if (unwrapInstead) {
        unwrap(1);
        return;
    }
    GEO_Face::open();
    getBasis()->open();
    int p = getOrder();
    if (!removeClosingVertices || p <= 2)
        return;
    GEO_Detail *gdp = getDetail();
    GB_PointGroup *g = gdp->pointGroups().newWorkingGroup("_open_", 1);
    // These are the inner vertices of the closing segment, p - 2 of them at the end of the array.
    // The face's deleteVertex leaves the breakpoints alone, as the basis has already been opened.
    // Points are noted in the group before their vertices go, since afterwards the curve no longer
    // leads to them.
    for (int k = 0; k < p - 2 && getVertexCount() > 0; k++) {
        unsigned last = unsigned(getVertexCount() - 1);
        if (g && rec(last).getPt())
            g->add(rec(last).getPt());
        GEO_Face::deleteVertex(last);
    }
    if (g) {
        gdp->removeUnusedPoints(g);
        gdp->destroyPointGroup(g);
    }
}

// -- Extraction -------------------------------------------------------------------------

GEO_PrimBezierCurve *
GEO_PrimBezierCurve::extract(float u0, float u1) const
{
    float lo, hi;
    getDomain(lo, hi);
    // The first test is negated so that a parameter that is no number is refused too.
    if (!(u0 < u1) || u0 < lo || u1 > hi)
        return nullptr;
    auto *c = dynamic_cast<GEO_PrimBezierCurve *>(copy(0));
    if (!c)
        return nullptr;
    GEO_Detail *gdp = getDetail();
    // A part that reaches the end of a closed curve needs the closing segment's last vertex in the
    // array, where it is otherwise only vertex 0 again. Unwrapping the copy appends it.
    if (c->isClosed() && std::fabs(u1 - hi) <= 1e-5f)
        c->unwrap(1);
    if (!c->isClosed() && std::fabs(u0 - lo) <= 1e-5f && std::fabs(u1 - hi) <= 1e-5f)
        return c;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = nullptr;
    if (gdp->vertexAttribs().getFloatOffsets(vl) > 0)
        list = &vl;
    else if (gdp->pointAttribs().getFloatOffsets(pl) > 0)
        list = &pl;
    auto sub = [&](float u) { return list ? c->subdivide(u, list) : c->subdivide(u, nullptr); };
    // u0 is split first: u1 is larger, so its breakpoint goes in behind i0 and leaves that index
    // right. A parameter already on a breakpoint gives -1 and is looked up below. With breakpoints
    // 0, 1, 2, 3, taking 0.5 to 2 gives i0 = 1 from the split and i1 = 3 from the search.
    int i0 = sub(u0);
    int i1 = sub(u1);
    const GB_Basis *b = c->getBasis();
    if (i0 < 0) {
        i0 = 0;
        while (i0 < b->getLength() && b->getKnot(i0) < u0 - 1e-5f)
            i0++;
    }
    if (i1 < 0) {
        i1 = i0 + 1;
        while (i1 < b->getLength() && b->getKnot(i1) < u1 - 1e-5f)
            i1++;
    }
    if (i1 >= b->getLength() || i1 <= i0) {
        gdp->deletePrimitive(c, 1);
        return nullptr;
    }
    std::vector<float> knots(b->knots().begin() + i0, b->knots().begin() + i1 + 1);
    int p = std::max(c->getOrder(), 2);
    auto *nb = new GB_BezierBasis(knots.data(), int(knots.size()), p);
    c->GEO_Face::open();
    GB_PointGroup *g = gdp->pointGroups().newWorkingGroup("_geo_curve_extract_", 1);
    // The back is cut first, because keepEnd counts from the uncut front. For a cubic with i0 = 1
    // and i1 = 3, the vertices past 9 go, then the first three, and 7 remain for three
    // breakpoints.
    int keepEnd = (p - 1) * i1;
    while (c->getVertexCount() - 1 > keepEnd) {
        unsigned last = unsigned(c->getVertexCount() - 1);
        if (g && c->getVertex(last).getPt())
            g->add(c->getVertex(last).getPt());
        c->GEO_Face::deleteVertex(last);
    }
    for (int k = 0; k < (p - 1) * i0 && c->getVertexCount() > 0; k++) {
        if (g && c->getVertex(0).getPt())
            g->add(c->getVertex(0).getPt());
        c->GEO_Face::deleteVertex(0u);
    }
    if (g) {
        gdp->deletePoints(*g, 1);
        gdp->destroyPointGroup(g);
    }
    // The new basis has not been handed to the curve yet, so it is deleted here along with the
    // copy.
    if (!nb->isValid(c->getVertexCount(), 0)) {
        delete nb;
        gdp->deletePrimitive(c, 1);
        return nullptr;
    }
    c->setBasis(nb);
    return c;
}

// -- Vertices kept in step with the breakpoints ---------------------------------------------

namespace {

// Whether a curve of n vertices and b breakpoints fits the basis's order.
int
bzFits(const GB_Basis *b, int n, int breaks, int closed)
{
    return b && n >= 0 && breaks >= 0 && b->checkValid(n, breaks, closed);
}

} // namespace

unsigned
GEO_PrimBezierCurve::insertVertex(GEO_Point *pt, unsigned where)
{
    if (where > unsigned(getVertexCount()))
        return unsigned(-1);
    if (!pt && !(pt = getDetail()->appendPoint()))
        return unsigned(-1);
    // The face answers the index even when its vertex array could not grow.
    const int before = getVertexCount();
    GEO_Face::insertVertex(pt, where);
    if (getVertexCount() != before + 1)
        return unsigned(-1);
    GB_Basis *b = getBasis();
    // A breakpoint is added only when the new vertex count completes a segment. An open cubic of 4
    // vertices and 2 breakpoints stays at 2 with 5 and 6 vertices and gets its third with the
    // seventh; in between, the counts do not fit each other.
    if (b && bzFits(b, getVertexCount(), b->getLength() + 1, isClosed()))
        b->appendVertex(0);
    return where;
}

unsigned
GEO_PrimBezierCurve::appendVertex(GEO_Point *pt)
{
    unsigned at = insertVertex(pt, unsigned(getVertexCount()));
    return at == unsigned(-1) ? at : unsigned(getVertexCount() - 1);
}

int
GEO_PrimBezierCurve::deleteVertex(unsigned i)
{
    if (i >= unsigned(getVertexCount()) || GEO_Face::deleteVertex(i) != 0)
        return -1;
    GB_Basis *b = getBasis();
    // It is the last breakpoint that goes, whichever vertex was deleted, and only if the smaller
    // counts fit together.
    if (b && bzFits(b, getVertexCount(), b->getLength() - 1, isClosed()))
        b->removeLastVertex(0);
    return 0;
}

int
GEO_PrimBezierCurve::testPointDeletion(const GB_Element *pt) const
{
    // Answers 0 when the curve does not use the point and 3 when it has a single vertex. Otherwise
    // 1 means that one vertex less still fits the basis, with the present breakpoints or one
    // fewer, and 2 that it does not.
    if (!usesPoint(pt))
        return 0;
    int n = getVertexCount();
    if (n == 1)
        return 3;
    const GB_Basis *b = getBasis();
    int breaks = b ? b->getLength() : 0;
    if (bzFits(b, n - 1, breaks, isClosed()) || bzFits(b, n - 1, breaks - 1, isClosed()))
        return 1;
    return 2;
}

int
GEO_PrimBezierCurve::unwrap(int newPoint)
{
    // Turns a closed curve into an open one of the same shape by repeating vertex 0 at the end. A
    // closed cubic of 6 vertices becomes an open one of 7, with its three breakpoints unchanged.
    // With newPoint zero the added vertex shares vertex 0's point, so both ends move together.
    if (!isDegenerate()) {
        if (!isClosed())
            return -1;
        setClosedFlag(0);
    }
    if (!getVertexCount())
        return 0;
    GEO_Detail *d = getDetail();
    GEO_Point *src = getVertex(0).getPt();
    GEO_Point *pt = src;
    if (newPoint && src) {
        pt = d->appendPoint();
        if (!pt)
            return -1;
        pt->setPos(src->getPos());
        int psize = d->pointAttribs().getDataSize();
        if (psize > 0 && src->getData().data() && pt->getData().data())
            pt->copyValuesFrom(src, psize);
    }
    // The face's insertion: an open curve needs no breakpoint more for the
    // vertex that ends its closing segment.
    unsigned at = GEO_Face::insertVertex(pt, unsigned(getVertexCount()));
    rec(at).copyAttributes(rec(0), d->vertexAttribs().getDataSize());
    return 0;
}

int
GEO_PrimBezierCurve::removeRepeatedPoints(int keepMultiplicity)
{
    if (!keepMultiplicity)
        return GEO_Face::removeRepeatedPoints(0);
    int d = getOrder() - 1;
    if (d < 1)
        return 0;
    int deleted = 0;
    for (int s = 0; s + d < getVertexCount();) {
        const GEO_Point *p = getVertex(unsigned(s)).getPt();
        bool same = true;
        for (int j = 1; j <= d && same; j++)
            same = getVertex(unsigned(s + j)).getPt() == p;
        if (!same) {
            s += d;
            continue;
        }
        // All d + 1 vertices lie on one point, so the segment has no extent. Deleting the d after
        // the first keeps the join with the segment before. s stays, as the next segment has moved
        // up to it: in a cubic, A A A A B C D becomes A B C D.
        for (int j = 0; j < d; j++)
            if (deleteVertex(&rec(unsigned(s + 1))) == 0)
                deleted++;
    }
    return deleted;
}

// -- Breakpoints --------------------------------------------------------------------------

int
GEO_PrimBezierCurve::evaluateBreakpoint(int index, UT_Vector4 &out) const
{
    const GB_Basis *b = getBasis();
    int n = getVertexCount(), d = getOrder() - 1;
    if (!b || index < 0 || index >= b->getLength() || n < 1 || d < 1)
        return -1;
    // The curve passes through control vertex index * d, so no basis is evaluated. The remainder
    // brings a closed curve's last breakpoint back to vertex 0: with 6 vertices in a closed cubic,
    // breakpoint 2 gives 6 % 6 = 0.
    const GEO_Point *pt = getVertex(unsigned((index * d) % n)).getPt();
    if (!pt)
        return -1;
    out = pt->getPos();
    return 0;
}

int
GEO_PrimBezierCurve::getVertexBreakpointRange(int vertex, int &first, int &last) const
{
    int d = getOrder() - 1;
    // Only a vertex that lies on the curve has a breakpoint: in a cubic, vertex 3 gives 1 and
    // vertex 4 is refused. Vertex 0 of a closed curve gives breakpoint 0, not the last.
    if (vertex < 0 || vertex >= getVertexCount() || d < 1 || vertex % d)
        return -1;
    first = last = vertex / d;
    return 0;
}

void
GEO_PrimBezierCurve::reparameterize(int kind)
{
    GB_Basis *b = getBasis();
    if (!b || kind < 0 || kind > 2)
        return;
    const int B = b->getLength();
    if (B < 2)
        return;
    // Kind 0 spaces the breakpoints evenly, 1 by the lengths of the control polygon's steps, 2 by
    // their square roots. Start and length are read before anything changes, since mapKnots needs
    // the old domain at the end.
    const float start = b->getKnot(0), length = b->getKnot(B - 1) - start;
    if (kind == 0) {
        b->respaceKnots(1.0f);
    } else {
        // The steps of the control polygon, the closing one too on a closed
        // curve.
        const int n = getVertexCount(), m = n + (isClosed() ? 1 : 0), d = getOrder() - 1;
        if (n < 1 || d < 1)
            return;
        std::vector<float> step(size_t(m), 0.0f);
        float total = 0;
        for (int i = 1; i < m; i++) {
            const UT_Vector4 &p = getVertex(unsigned(i % n)).getPos();
            const UT_Vector4 &q = getVertex(unsigned(i - 1)).getPos();
            const float dx = p.x() - q.x(), dy = p.y() - q.y(), dz = p.z() - q.z();
            const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            step[size_t(i)] = kind == 2 ? std::sqrt(len) : len;
            total += step[size_t(i)];
        }
        if (std::fabs(total) <= 1e-5f)
            return;
        for (int j = 1; j <= B - 2; j++) {
            float sum = 0;
            // The d steps that lead up to vertex j * d belong to the segment before breakpoint j.
            // If a cubic's first three steps add up to 2 of a total of 8, breakpoint 1 comes 0.25
            // after breakpoint 0, on a domain that is one long for now.
            for (int i = (j - 1) * d + 1; i <= j * d && i < m; i++)
                sum += step[size_t(i)];
            b->setKnot(j, b->getKnot(j - 1) + sum / total);
        }
        b->setKnot(B - 1, b->getKnot(0) + 1.0f);
    }
    std::vector<float> mapped;
    b->mapKnots(mapped, length, &start);
    if (int(mapped.size()) == B)
        for (int j = 0; j < B; j++)
            b->setKnot(j, mapped[size_t(j)]);
}

namespace {

// The control vertices the breakpoint indices stand for (index * d), each
// once: a closed curve's last breakpoint is vertex 0 again.
// False, with nothing listed, when an index lies outside the curve.
bool
bzBreakpointVertices(const GEO_PrimBezierCurve &c, const UT_IntArray &indices,
                     std::vector<unsigned> &out)
{
    out.clear();
    const GB_Basis *b = c.getBasis();
    int n = c.getVertexCount(), d = c.getOrder() - 1;
    if (!b || n < 1 || d < 1)
        return false;
    for (unsigned k = 0; k < indices.count(); k++) {
        int i = indices[k];
        // The product is taken in 64 bits so that a large index cannot overflow. i * d equal to n
        // is let through: it is the last breakpoint of a closed curve, which the remainder turns
        // into vertex 0.
        if (i < 0 || i >= b->getLength() || int64_t(i) * d > n) {
            out.clear();
            return false;
        }
        unsigned v = unsigned((i * d) % n);
        if (std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    }
    return true;
}

} // namespace

int
GEO_PrimBezierCurve::translateBreakpoints(const UT_IntArray &indices, const UT_Vector3 &delta,
                                          GB_PointGroup *moved)
{
    int n = getVertexCount(), d = getOrder() - 1;
    // An index outside the curve is refused before anything moves.
    std::vector<unsigned> verts;
    if (!bzBreakpointVertices(*this, indices, verts))
        return -1;
    // Given as many indices as there are vertices on the curve, the inner control vertices are
    // moved too, so the whole curve shifts without bending. An open cubic of 7 vertices has (7 -
    // 1) / 3 + 1 = 3.
    if (int(indices.count()) == (n - 1) / d + 1) {
        verts.clear();
        for (int i = 0; i < n; i++)
            verts.push_back(unsigned(i));
    }
    for (unsigned v : verts) {
        GEO_Point *pt = getVertex(v).getPt();
        if (!pt)
            continue;
        UT_Vector4 p = pt->getPos();
        pt->setPos(UT_Vector4(p.x() + delta.x(), p.y() + delta.y(), p.z() + delta.z(), p.w()));
        if (moved)
            moved->add(pt);
    }
    return 0;
}

int
GEO_PrimBezierCurve::transformBreakpoints(const UT_IntArray &indices, const UT_Matrix4 &xform,
                                          GB_PointGroup *moved)
{
    std::vector<unsigned> verts;
    if (!bzBreakpointVertices(*this, indices, verts))
        return -1;
    for (unsigned v : verts) {
        GEO_Point *pt = getVertex(v).getPt();
        if (!pt)
            continue;
        // Inner control vertices stay put here, even when every breakpoint is listed.
        pt->setPos(pt->getPos() * xform);
        if (moved)
            moved->add(pt);
    }
    return 0;
}

int
GEO_PrimBezierCurve::pointChanged(int vertex)
{
    if (!getNodeCapacity())
        return 0;
    int n = getVertexCount(), d = getOrder() - 1;
    if (vertex < 0 || vertex >= n || d < 1)
        return -1;
    // The nodes refreshed are the d that start at the segment's first vertex, as far as the
    // capacity reaches: vertex 4 of a cubic refreshes 3, 4 and 5.
    int first = vertex - vertex % d;
    for (int j = first; j < first + d && j < getNodeCapacity(); j++)
        updateNode(unsigned(j));
    return 0;
}

// -- Growing and direct moves ---------------------------------------------------------------

const GB_AttribOffsetList *
GEO_PrimBezierCurve::chooseAttributes(GB_AttribOffsetList &vertexList,
                                      GB_AttribOffsetList &pointList) const
{
    return floatAttributes(vertexList, pointList);
}

int
GEO_PrimBezierCurve::refineToCount(int count, int start, int end)
{
    GB_Basis *b = getBasis();
    int n = getVertexCount(), d = getOrder() - 1;
    if (!b || d < 1)
        return -1;
    int add;
    // A negative count is the number of vertices to add, any other the total wanted. Each split
    // adds d, so the difference must be a multiple of it: a cubic of 4 vertices can go to 10 in
    // two splits but not to 8.
    if (count < 0)
        add = -count;
    else if (count < n)
        return -1;
    else
        add = count - n;
    if (add % d)
        return -1;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = chooseAttributes(vl, pl);
    if (start < 0)
        start = 0;
    if (end < 0)
        end = b->getLength() - 1;
    for (int k = 0; k < add / d; k++) {
        b = getBasis();
        if (start >= end || end >= b->getLength())
            return -1;
        int i = b->findWidestSpan(start, end);
        if (i < 0 || i + 1 >= b->getLength())
            return -1;
        float u = 0.5f * (b->getKnot(i) + b->getKnot(i + 1));
        if (subdivide(u, list) < 0)
            return -1;
        // The split put one more breakpoint inside the range, so its end moves along. If a later
        // split fails, the earlier ones stay.
        end++;
    }
    return 0;
}

int
GEO_PrimBezierCurve::translateAt(float u, const UT_Vector3 &delta,
                                 const GB_AttribOffsetList *list, float insert, float bias)
{
    GB_Basis *b = getBasis();
    int n = getVertexCount(), d = getOrder() - 1;
    if (!b || n < 1 || d < 1 || b->getLength() < 1)
        return -1;
    if (!(u >= b->getKnot(0) && u <= b->getKnot(b->getLength() - 1)))
        return -1;
    // A closed curve has one basis function more than it has vertices: function n belongs to
    // vertex 0 at the end of the domain.
    int count = n + (isClosed() ? 1 : 0);
    int j = 0;
    float best = std::fabs(u - b->getGreville(0, 0));
    for (int i = 1; i < count; i++) {
        float dist = std::fabs(u - b->getGreville(i, 0));
        if (dist < best) {
            best = dist;
            j = i;
        }
    }
    auto move = [&](int i, float scale) {
        GEO_Point *pt = getVertex(unsigned(i % n)).getPt();
        if (!pt)
            return;
        UT_Vector4 p = pt->getPos();
        pt->setPos(UT_Vector4(p.x() + scale * delta.x(), p.y() + scale * delta.y(),
                              p.z() + scale * delta.z(), p.w()));
    };
    int atBreak = j % d == 0 && std::fabs(u - b->getGreville(j, 0)) <= 1e-5f;
    if (insert > 0) {
        if (!atBreak) {
            if (subdivide(u, list) < 0)
                return -1;
            b = getBasis();
            int bi = b->findKnot(u, 0, 1e-5f);
            if (bi < 0)
                return -1;
            j = bi * d;
        }
        move(j, 1);
        pointChanged(j % getVertexCount());
        return j % getVertexCount();
    }
    if (atBreak) {
        move(j, 1);
        pointChanged(j % n);
        return j % n;
    }
    // After this step u lies between the Greville parameters of j and j + 1, the two vertices that
    // share the move.
    if (j > 0 && u < b->getGreville(j, 0))
        j--;
    if (bias < 0)
        bias = j + 1 < count ? (u - b->getGreville(j, 0)) /
                                   (b->getGreville(j + 1, 0) - b->getGreville(j, 0))
                             : 0;
    bias = std::min(std::max(bias, 0.0f), 1.0f);
    // Basis functions by their own index: on a closed curve function n
    // (control vertex 0 again) closes the last span, where function 0 is
    // zero.
    float bj = rationalBasisValue(u, j);
    float bk = j + 1 < count ? rationalBasisValue(u, j + 1) : 0;
    float den = (1 - bias) * bj + bias * bk;
    // A blend too small to divide by would throw the points far away.
    if (!(std::fabs(den) >= 1e-6f))
        return -1;
    // The scale makes the curve at u move by delta itself, because the two shifts, weighted by
    // their basis values, add up to one delta. At the middle of a single cubic segment without
    // weights both values are 0.375; with bias 0.5, den is 0.375, each vertex moves by 4/3 of
    // delta, and 2 * 0.375 * 4/3 = 1.
    float s = 1 / den;
    move(j, (1 - bias) * s);
    if (j + 1 < count)
        move(j + 1, bias * s);
    pointChanged(j % n);
    return j % n;
}

int
GEO_PrimBezierCurve::attach(GEO_Face *other, int blend, float bias, float cut,
                            GB_PointGroup *leftovers)
{
    auto *o = dynamic_cast<GEO_PrimBezierCurve *>(other);
    if (!other || other->getTypeId() != GEOPRIMBEZCURVE || !o || !bez() || !o->bez() ||
        o->getOrder() != getOrder() || isClosed() || o->isClosed())
        return -1;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = chooseAttributes(vl, pl);
    cut = std::min(std::max(cut, 0.0f), 1.0f);
    // Closed on itself without a blend, the curve needs the inner vertices
    // of its closing segment: closing the basis alone leaves them out and
    // the curve degenerate.
    if (o == this && (!blend || cut == 0)) {
        close(1, 1);
        return 0;
    }
    if (!blend || cut == 0)
        return attachCurve(other, 0, bias, cut, 1, leftovers);
    if (cut == 1)
        return attachCurve(other, blend, bias, 1, 1, leftovers);
    const GB_Basis *b = getBasis();
    int nb = b->getLength();
    if (nb >= 2) {
        // cut is the share of each end segment that is split off: with 0.25, a last segment from 2
        // to 3 is split at 2.75, and the other curve's first segment, from 0 to 1, at 0.25.
        float a0 = b->getKnot(nb - 2), a1 = b->getKnot(nb - 1);
        if (a1 > a0)
            subdivide(a0 + (1 - cut) * (a1 - a0), list);
    }
    // The other curve is split in a copy, so its own breakpoints and vertices stay as they are,
    // and the copy is deleted after attachCurve. When the curve is attached to itself, it is split
    // at both ends directly.
    GEO_PrimBezierCurve *c = o == this ? this : dynamic_cast<GEO_PrimBezierCurve *>(o->copy(0));
    if (!c)
        return -1;
    const GB_Basis *cb = c->getBasis();
    if (cb && cb->getLength() >= 2) {
        float b0 = cb->getKnot(0), b1 = cb->getKnot(1);
        if (b1 > b0)
            c->subdivide(b0 + cut * (b1 - b0), list);
    }
    int r = attachCurve(c, blend, bias, cut, 1, leftovers);
    if (c != this)
        getDetail()->deletePrimitive(c, 1);
    return r;
}
