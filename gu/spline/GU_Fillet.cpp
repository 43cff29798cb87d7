/*
 * Joins curves or surfaces with a blending primitive four or five vertices wide, and can trim the
 * sources back to where the blend attaches. GU_Detail::fillet drives it: it cleans the parameters,
 * picks the members, has surfaces copied into matching layouts, and then calls GUfilletFaces or
 * GUfilletHulls per pair. Both of these take their inner vertices from GUfilletHandles, which also
 * reports through two flags which side of each attachment a later cut keeps. The flags are stored
 * as bits while the fillets are built and are read only in the cutting pass, which comes second
 * because a cut deletes its source primitive. Temporary groups track copies and intermediates, and
 * the cleanUp step inside fillet disposes of them.
 */
#include "gu/spline/GU_Fillet.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/spline/GU_Stitch.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Squared lengths at or below this are left alone by the normalisation.
const float FILLET_TINY_SQUARED = 1.1754944e-38f;
// Below this half angle the circular handles keep the plain third.
const float FILLET_MIN_HALF_ANGLE = 0.01f;

UT_Vector3 filletXyz(const UT_Vector4 &v) { return UT_Vector3(v.x(), v.y(), v.z()); }

// A zero or denormal-sized vector comes back unscaled, so a missing tangent yields a handle lying
// on its end point instead of an infinite or NaN position.
UT_Vector3 filletNormalised(UT_Vector3 v)
{
    const float l2 = v.dot(v);
    if (l2 > FILLET_TINY_SQUARED && l2 != 1.0f)
        v *= 1.0f / std::sqrt(l2);
    return v;
}

// One operation on the caller's interrupt (none: nothing opened or
// polled); polled per member.
class FilletScope {
public:
    FilletScope(const char *label, UT_Interrupt *interrupt) : myIntr(interrupt)
    {
        if (myIntr)
            myIntr->opStart(label);
    }
    ~FilletScope() { close(); }
    void close()
    {
        // myClosed makes a second call harmless: fillet closes the scope early, and the destructor
        // then runs close again without a second opEnd.
        if (myIntr && !myClosed)
            myIntr->opEnd();
        myClosed = true;
    }
    bool stop()
    {
        // The result is sticky: once an interrupt has been seen, this stays true even if a later
        // poll reports nothing, and interrupted() can be asked without polling again.
        if (myIntr && myIntr->opInterrupt())
            myInterrupted = true;
        return myInterrupted;
    }
    bool interrupted() const { return myInterrupted; }

private:
    UT_Interrupt *myIntr;
    bool myClosed = false;
    bool myInterrupted = false;
};

// Takes a snapshot of the group in list order, so callers can add, cut or delete primitives and
// destroy the group without disturbing their walk.
std::vector<GEO_Primitive *> filletMembers(GEO_Detail &gdp, const GB_PrimitiveGroup *group)
{
    std::vector<GEO_Primitive *> out;
    const GEO_PrimList &list = gdp.primitives();
    for (GB_Element *e = list.head(group); e; e = list.next(e, group))
        out.push_back(static_cast<GEO_Primitive *>(e));
    return out;
}

GEO_Vertex &filletHullVertex(GEO_Hull *h, int inU, int line, int k)
{
    // line runs across the fillet direction, k along it.
    return inU ? h->getVertex(unsigned(line), unsigned(k)) : h->getVertex(unsigned(k), unsigned(line));
}

// Gives the number of lines met when moving along the fillet direction, which is the valid range
// of k in filletHullVertex.
int filletLinesAlong(const GEO_Hull *h, int inU) { return inU ? int(h->getNumCols()) : int(h->getNumRows()); }

// The attributes a fillet carries from its sources: the detail's float
// vertex attributes when there are any, else its float point attributes.
// Built per fillet, so that fillets of different details never share one.
class FilletCarried {
public:
    // myList points at a member of this same object, so a copied FilletCarried would still refer
    // to the original's lists; keep it a local that is passed by reference.
    explicit FilletCarried(const GEO_Detail &gdp)
    {
        // Vertex attributes win outright: when any float ones exist, point attributes are not
        // carried at all.
        if (gdp.vertexAttribs().getFloatOffsets(myVertex) > 0)
            myList = &myVertex;
        else if (gdp.pointAttribs().getFloatOffsets(myPoint) > 0)
            myList = &myPoint;
    }
    const GB_AttribOffsetList *list() const { return myList; }
    // The value block of a vertex that the list addresses (the vertex's own
    // or its point's); null when there is nothing to carry.
    GB_AttributeData *block(GEO_Vertex &v) const
    {
        if (!myList)
            return nullptr;
        // The offsets only make sense against the dictionary they were gathered from, so the list
        // itself decides which data block is returned.
        GB_AttributeData &d = myList->isVertexList() ? v.getData() : v.getPt()->getData();
        return d.data() ? &d : nullptr;
    }
    const GB_AttributeData *block(const GEO_Vertex &v) const
    {
        // The cast only reuses the lookup above; the block is handed back as const.
        return block(const_cast<GEO_Vertex &>(v));
    }
    // dst = (1 - t) a + t b over the listed values.
    void blend(GEO_Vertex &dst, const GEO_Vertex &a, const GEO_Vertex &b, float t) const
    {
        // Does nothing when any of the three blocks is missing, so callers need no test of their
        // own. Passing the same vertex twice with t = 0 is how the builders copy values.
        GB_AttributeData *d = block(dst);
        const GB_AttributeData *x = block(a), *y = block(b);
        if (d && x && y)
            d->lerp(*x, *y, *myList, t);
    }

private:
    GB_AttribOffsetList myVertex{GB_DICT_VERTEX, 0};
    GB_AttribOffsetList myPoint{GB_DICT_POINT, 0};
    const GB_AttribOffsetList *myList = nullptr;
};

}  // namespace

// Places the two inner vertices between the end positions. Each handle leaves its end along that
// end's tangent times its scale, so a positive scale runs towards increasing parameter. A flag of
// 0 means the part below the attachment is kept, 1 the part above it; whenever a handle is
// reversed its flag must be toggled too, or the cut would remove the wrong side.
void
GUfilletHandles(const UT_Vector4 &leftTangent, const UT_Vector4 &rightTangent,
                const UT_Vector4 &leftPos, const UT_Vector4 &rightPos, UT_Vector3 *leftHandle,
                UT_Vector3 *rightHandle, int *leftFlag, int *rightFlag, float leftScale,
                float rightScale, float leftOffset, float rightOffset, int filletType)
{
    const UT_Vector3 pl = filletXyz(leftPos), pr = filletXyz(rightPos);
    const float dist = float((pl - pr).length());
    UT_Vector3 tl, tr;
    *leftFlag = leftScale < 0;
    *rightFlag = rightScale < 0;
    // The tangents are normalised after scaling here, so only the sign of a scale matters, and the
    // offsets are not used. The right tangent is negated first so that both vectors point along
    // the direction of travel from left to right, which makes their angle the turn of the arc.
    if (filletType == GU_FILLET_CIRCULAR) {
        tl = filletNormalised(filletXyz(leftTangent) * leftScale);
        tr = filletNormalised(filletXyz(rightTangent) * (-rightScale));
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos
        // returns NaN.
        const float c = std::clamp(float(tl.dot(tr)), -1.0f, 1.0f);
        const float h = std::acos(c) * 0.5f;
        float r = 1.0f;
        // The quotient equals 2 / (1 + cos h), which tends to 1 as h goes to 0, but as written it
        // would become 0 / 0. For a quarter circle h is 45 degrees, r is about 1.172 and each
        // handle is about 0.39 of the chord, or 0.552 of the radius, the usual cubic arc
        // approximation.
        if (h >= FILLET_MIN_HALF_ANGLE) {
            const float s = std::sin(h);
            r = 2.0f * (1.0f - std::cos(h)) / (s * s);
        }
        *leftHandle = pl + tl * (r * dist / 3.0f);
        *rightHandle = pr - tr * (r * dist / 3.0f);
        return;
    }
    // x receives the point where the two tangent lines meet; a result of -1 is handled as having
    // no such point.
    UT_Vector3 x;
    const int rc = x.lineIntersect(pl, filletXyz(leftTangent), pr, filletXyz(rightTangent));
    tl = filletNormalised(filletXyz(leftTangent)) * leftScale;
    tr = filletNormalised(filletXyz(rightTangent)) * rightScale;
    float ml, mr;
    // Each handle reaches to the meeting point but no further than the distance between the ends,
    // so nearly parallel tangents cannot throw it far away. With dist 5 and x at 3 from the left
    // and 10 from the right, the lengths are 3 and 5 before the offsets are added.
    if (rc != -1) {
        ml = std::min(float((x - pl).length()), dist) + leftOffset;
        mr = std::min(float((x - pr).length()), dist) + rightOffset;
    } else {
        ml = dist + leftOffset;
        mr = dist + rightOffset;
    }
    tl *= ml;
    // A negative offset larger than the length turns the handle round. The flag is toggled rather
    // than set because a negative scale may already have reversed it once.
    if (ml < 0)
        *leftFlag = !*leftFlag;
    tr *= mr;
    if (mr < 0)
        *rightFlag = !*rightFlag;
    // Keeps the blend from bending into an S: if just one handle heads for the meeting point, or,
    // with no meeting point, the handles oppose each other, the right one is reversed. The left
    // handle is never changed here.
    if (filletType == GU_FILLET_CONVEX) {
        bool flip;
        if (rc != -1)
            flip = (tl.dot(x - pl) < 0) != (tr.dot(x - pr) < 0);
        else
            flip = tr.dot(tl) < 0;
        if (flip) {
            *rightFlag = !*rightFlag;
            tr = -tr;
        }
    }
    *leftHandle = pl + tl;
    *rightHandle = pr + tr;
}

// Builds one curve or polygon between two faces and returns it, or null when the wanted type is
// not one of the three handled or the build fails. Both inputs must be faces, since they are cast
// unchecked. On a null return the flags are left untouched.
GEO_Primitive *
GUfilletFaces(GU_Detail *gdp, const GU_FilletParms &parms, GEO_Primitive *left,
              GEO_Primitive *right, int *leftFlag, int *rightFlag)
{
    // A primType of 0 means the left source's type. A nonzero one without any face bit gives 0
    // here, which matches no branch below.
    const int type = parms.primType ? (parms.primType & GU_FILLET_FACES) : int(left->getTypeId());
    // Four vertices support at most order 4, so a higher order is first built as 4 and raised at
    // the end.
    const int o = std::min(parms.order, 4);
    GEO_Face *made = nullptr;
    int count = 4;
    if (type == GEOPRIMPOLY) {
        made = GU_PrimPoly::build(gdp, 4, 1, 1);
    } else if (type == GEOPRIMNURBCURVE) {
        made = GU_PrimNURBCurve::build(gdp, 4, std::max(o, 2), 0, 1, 1);
    } else if (type == GEOPRIMBEZCURVE) {
        // Bezier pieces share their end vertices, so the count must be pieces * (order - 1) + 1.
        // Four vertices fit order 2 (three pieces) and order 4 (one piece) but not order 3, which
        // takes two pieces and five vertices.
        if (parms.order == 3) {
            count = 5;
            made = GU_PrimBezierCurve::build(gdp, 5, 3, 0, 1);
        } else {
            made = GU_PrimBezierCurve::build(gdp, 4, std::max(o, 2) == 3 ? 4 : std::max(o, 2), 0, 1);
        }
    }
    if (!made)
        return nullptr;
    made->copyAttributes(*left);

    auto *lf = static_cast<GEO_Face *>(left);
    auto *rf = static_cast<GEO_Face *>(right);
    const FilletCarried carried(*gdp);
    GEO_Vertex &first = made->getVertex(0), &last = made->getVertex(unsigned(count - 1));
    GB_AttributeData *firstValues = carried.block(first), *lastValues = carried.block(last);
    UT_Vector4 lp, rp, lt, rt;
    // The ends take the sources' values where the fillet attaches.
    if (firstValues)
        lf->evaluateWithAttributes(lp, *firstValues, *carried.list(), parms.leftU, 0, 0, 0);
    else
        lf->evaluate(lp, parms.leftU, 0, 0, 0);
    if (lastValues)
        rf->evaluateWithAttributes(rp, *lastValues, *carried.list(), parms.rightU, 0, 0, 0);
    else
        rf->evaluate(rp, parms.rightU, 0, 0, 0);
    // The same positions are evaluated again with a first derivative in u, which gives the
    // tangents that steer the handles.
    lf->evaluate(lt, parms.leftU, 0, 1, 0);
    rf->evaluate(rt, parms.rightU, 0, 1, 0);
    UT_Vector3 a, b;
    GUfilletHandles(lt, rt, lp, rp, &a, &b, leftFlag, rightFlag, parms.leftScale,
                    parms.rightScale, parms.leftOffset, parms.rightOffset, parms.filletType);
    auto set = [&](int i, const UT_Vector4 &p) {
        made->getVertex(unsigned(i)).getPt()->getPos() = p;
    };
    set(0, lp);
    set(1, UT_Vector4(a.x(), a.y(), a.z(), 1.0f));
    set(count - 2, UT_Vector4(b.x(), b.y(), b.z(), 1.0f));
    set(count - 1, rp);
    if (count == 5) {
        // Vertex 2 is where the two quadratic pieces join; putting it midway between the handles
        // makes both pieces leave it with equal and opposite tangents, so the join is smooth.
        const UT_Vector3 m = (a + b) * 0.5f;
        set(2, UT_Vector4(m.x(), m.y(), m.z(), 1.0f));
    }
    // Each handle repeats its end's values; a middle vertex averages them.
    carried.blend(made->getVertex(1), first, first, 0.0f);
    carried.blend(made->getVertex(unsigned(count - 2)), last, last, 0.0f);
    if (count == 5)
        carried.blend(made->getVertex(2), first, last, 0.5f);
    if (type != GEOPRIMPOLY) {
        auto *curve = static_cast<GEO_Curve *>(made);
        // The end vertices can bring in weights other than 1 from their sources, so the rational
        // state is refreshed once the positions are set and before any order raise.
        curve->updateRational(1);
        // Asking for order 6 builds a cubic and raises it to 6; an order above theMaxOrder is
        // ignored and the curve keeps the order it was built with.
        if (made->getOrder() < parms.order && parms.order <= GB_Basis::theMaxOrder)
            if (auto *g = dynamic_cast<GU_Curve *>(GUprimitive(made)))
                g->raiseOrder(parms.order);
    }
    return made;
}

// Returns the index of the hull line nearest to unit position u in the fillet direction, or -1
// when the hull has no rows or no lines. On a tie the lower index wins, because a later line must
// be strictly nearer.
int
GUhullIndexAt(const GEO_Hull *hull, float u, int inU)
{
    const int n = filletLinesAlong(hull, inU);
    if (n < 1 || hull->getNumRows() < 1)
        return -1;
    // This has to come before the clamp: NaN would pass through it unchanged, and an infinity
    // would become 1 or 0 by its sign.
    if (!std::isfinite(u))
        u = 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    float ru, rv;
    hull->unitToRealDomain(u, u, ru, rv);
    const float r = inU ? ru : rv;
    const GB_Basis *basis = nullptr;
    if (auto *s = dynamic_cast<const GEO_SplineSurface *>(hull))
        basis = inU ? s->getUBasis() : s->getVBasis();
    int best = 0;
    float bestDist = -1.0f;
    for (int i = 0; i < n; i++) {
        // Spline lines sit at their Greville parameters, which need not be evenly spaced. A mesh
        // has no basis, and its line index serves directly as the parameter.
        const float g = basis ? basis->getGreville(i, 1) : float(i);
        const float d = std::fabs(g - r);
        if (bestDist < 0 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    // On a wrapped mesh the far end of the domain is the first line again.
    const bool wrapped = inU ? hull->isWrappedU() : hull->isWrappedV();
    if (!basis && wrapped && std::fabs(float(n) - r) < bestDist)
        best = 0;
    return best;
}

// Builds a strip of four lines in the fillet direction and m across it, linking one line of each
// source hull. It attaches to existing hull lines instead of evaluating the surfaces, so the
// sources should already have matching layouts. deleteGroup must not be null, though the group it
// points to may be; that group is created on demand and left to the caller. Returns null when
// nothing could be matched or built.
GEO_Primitive *
GUfilletHulls(GU_Detail *gdp, const GU_FilletParms &parms, GEO_Primitive *left,
              GEO_Primitive *right, int *leftFlag, int *rightFlag, int partial,
              GB_PrimitiveGroup **deleteGroup)
{
    auto *l = static_cast<GEO_Hull *>(left);
    auto *r = static_cast<GEO_Hull *>(right);
    const int inU = parms.inU;
    int firstL = 0, firstR = 0, sizeL = 0, sizeR = 0;
    // The seam matching receives this basis to work on, and it may replace the cross basis of the
    // new NURBS mesh in buildNurb.
    GB_NURBBasis work(0.0f, 1.0f, 8, 4, 1);
    int m = GUmatchHullSeams(l, r, parms.leftStart, parms.leftEnd, parms.rightStart,
                             parms.rightEnd, 0, firstL, firstR, sizeL, sizeR, inU, &work);
    const bool lNurb = left->getTypeId() == GEOPRIMNURBSURF;
    bool useWork = lNurb;
    // A NURBS direction needs at least as many lines as its order, so a short match is raised to
    // that count. The matched basis is then dropped.
    if (sizeL != sizeR && useWork && m < work.getOrder()) {
        m = work.getOrder();
        useWork = false;
    }
    if (m < 1)
        return nullptr;

    const int type = parms.primType ? (parms.primType & GU_FILLET_HULLS) : int(left->getTypeId());
    const int o = std::max(2, std::min(parms.order, 4));
    // Cross order comes from the left source's own basis, so the strip follows its shape along the
    // seam; 4 stands in when the left source is not a spline.
    int k = 4;
    if (auto *s = dynamic_cast<GEO_SplineSurface *>(l))
        k = inU ? s->getVBasis()->getOrder() : s->getUBasis()->getOrder();
    // The strip closes on itself only if the whole seam is filleted, since a partial range has two
    // loose ends.
    const int wrap = !partial && (inU ? l->isWrappedV() : l->isWrappedU());
    int endInterp = 1;
    if (lNurb) {
        auto *s = static_cast<GEO_SplineSurface *>(l);
        if (auto *b = dynamic_cast<const GB_NURBBasis *>(inU ? s->getVBasis() : s->getUBasis()))
            endInterp = b->getEndInterpolation();
    }
    const int rows = inU ? m : 4, cols = inU ? 4 : m;
    GEO_Hull *made = nullptr;
    bool nurbForBezier = false;
    auto buildNurb = [&]() -> GEO_Hull * {
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(
            gdp, rows, cols, inU ? o : k, inU ? k : o, inU ? 0 : wrap, inU ? wrap : 0,
            inU ? 1 : endInterp, inU ? endInterp : 1, 4, 1);
        GB_Basis *cur = s ? (inU ? s->getVBasis() : s->getUBasis()) : nullptr;
        // The matched basis is installed only if its length and order agree with the one the mesh
        // was built with; otherwise its knots would not fit the vertex count. A heap copy is
        // handed over because work is a local that ends with this function.
        if (cur && useWork && cur->getLength() == work.getLength() &&
            cur->getOrder() == work.getOrder()) {
            auto *b = new GB_NURBBasis(0.0f, 1.0f, 8, 4, 1);
            b->copy(work);
            inU ? s->setVBasis(b) : s->setUBasis(b);
        }
        return s;
    };
    if (type == GEOPRIMMESH) {
        made = GU_PrimMesh::build(gdp, rows, cols, 4, inU ? 0 : wrap, inU ? wrap : 0, 1);
    } else if (type == GEOPRIMNURBSURF) {
        made = buildNurb();
    } else if (type == GEOPRIMBEZSURF) {
        made = GU_PrimBezierMesh::build(gdp, rows, cols, inU ? o : k, inU ? k : o,
                                        inU ? 0 : wrap, inU ? wrap : 0, 4, 1);
        // If no Bezier mesh could be built for these sizes, a NURBS mesh takes its place and is
        // converted at the end.
        if (!made) {
            made = buildNurb();
            nurbForBezier = made != nullptr;
        }
    }
    if (!made)
        return nullptr;
    made->copyAttributes(*left);

    const int colL = GUhullIndexAt(l, parms.leftU, inU);
    const int colR = GUhullIndexAt(r, parms.rightU, inU);
    const int nL = inU ? int(l->getNumRows()) : int(l->getNumCols());
    const int nR = inU ? int(r->getNumRows()) : int(r->getNumCols());
    const int alongL = filletLinesAlong(l, inU), alongR = filletLinesAlong(r, inU);
    auto tangent = [&](GEO_Hull *h, int line, int c, int along) {
        if (along < 2)
            return UT_Vector4(0, 0, 0, 0);
        if (c == 0)
            return filletHullVertex(h, inU, line, 1).getPos() - filletHullVertex(h, inU, line, 0).getPos();
        return filletHullVertex(h, inU, line, c).getPos() - filletHullVertex(h, inU, line, c - 1).getPos();
    };
    const FilletCarried carried(*gdp);
    // The flags are rewritten on each pass, so the caller receives those of the last cross line
    // only.
    for (int j = 0; j < m; j++) {
        const int rl = (firstL + j) % std::max(nL, 1);
        const int rr = (firstR + j) % std::max(nR, 1);
        const GEO_Vertex &vl = filletHullVertex(l, inU, rl, colL);
        const GEO_Vertex &vr = filletHullVertex(r, inU, rr, colR);
        const UT_Vector4 pl = vl.getPos();
        const UT_Vector4 pr = vr.getPos();
        UT_Vector3 a, b;
        GUfilletHandles(tangent(l, rl, colL, alongL), tangent(r, rr, colR, alongR), pl, pr, &a,
                        &b, leftFlag, rightFlag, parms.leftScale, parms.rightScale,
                        parms.leftOffset, parms.rightOffset, parms.filletType);
        filletHullVertex(made, inU, j, 0).getPt()->getPos() = pl;
        filletHullVertex(made, inU, j, 1).getPt()->getPos() = UT_Vector4(a.x(), a.y(), a.z(), 1.0f);
        filletHullVertex(made, inU, j, 2).getPt()->getPos() = UT_Vector4(b.x(), b.y(), b.z(), 1.0f);
        filletHullVertex(made, inU, j, 3).getPt()->getPos() = pr;
        // The left half of the column takes the left source's values, the
        // right half the right's.
        carried.blend(filletHullVertex(made, inU, j, 0), vl, vl, 0.0f);
        carried.blend(filletHullVertex(made, inU, j, 1), vl, vl, 0.0f);
        carried.blend(filletHullVertex(made, inU, j, 2), vr, vr, 0.0f);
        carried.blend(filletHullVertex(made, inU, j, 3), vr, vr, 0.0f);
    }
    // The end columns carry the sources' weights, the handles weight 1.
    if (auto *spline = dynamic_cast<GEO_SplineSurface *>(made))
        spline->checkRational(1);
    // Order is raised in the fillet direction only, and before the Bezier conversion below, so
    // that a substitute NURBS mesh is converted at its full order.
    if (type != GEOPRIMMESH && parms.order <= GB_Basis::theMaxOrder) {
        if (auto *g = dynamic_cast<GU_PrimNURBMesh *>(made)) {
            if (o < parms.order)
                inU ? g->raiseOrderU(parms.order) : g->raiseOrderV(parms.order);
        } else if (auto *g = dynamic_cast<GU_PrimBezierMesh *>(made)) {
            if (o < parms.order)
                inU ? g->raiseOrderU(parms.order) : g->raiseOrderV(parms.order);
        }
    }
    if (nurbForBezier) {
        GU_ConvertParms cp;
        cp.toType = GEOPRIMBEZSURF;
        GU_Primitive *g = GUprimitive(made);
        GEO_Primitive *bez = g ? g->convertNew(cp) : nullptr;
        // On success the NURBS mesh is only an intermediate and is queued for deletion. If the
        // conversion fails, the NURBS mesh itself is returned.
        if (bez) {
            if (!*deleteGroup)
                *deleteGroup = static_cast<GB_PrimitiveGroup *>(
                    gdp->primitiveGroups().newWorkingGroup("__GU_FILLET_DELPRIMS__", 1));
            if (*deleteGroup)
                (*deleteGroup)->add(made);
            return bez;
        }
    }
    return made;
}

namespace {

// Cuts prim to the unit range [u0, u1] in the fillet direction (keepOut:
// the pieces outside it); the source is deleted by the cut.
void filletCutRange(GU_Detail *gdp, GEO_Primitive *prim, int inU, float u0, float u1,
                    int keepOut, UT_Interrupt *interrupt)
{
    GB_PrimitiveGroup *one =
        static_cast<GB_PrimitiveGroup *>(gdp->primitiveGroups().newWorkingGroup("__GU_FILLET_CUT__", 1));
    if (!one)
        return;
    // The cut works on a group, so the primitive is wrapped in a temporary one. If that group
    // cannot be made, the primitive stays uncut.
    one->add(prim);
    const float values[2] = {std::min(u0, u1), std::max(u0, u1)};
    const bool hull = prim->getTypeId() & GU_FILLET_HULLS;
    // Faces have only a u direction; for hulls inU picks which of the two value lists is filled.
    // Exactly one of the keep arguments is set, for the inside or the outside of the range.
    if (!hull || inU)
        gdp->cut(values, 2, nullptr, 0, one, !keepOut, keepOut, 0, 0, 0, interrupt);
    else
        gdp->cut(nullptr, 0, values, 2, one, !keepOut, keepOut, 0, 0, 0, interrupt);
    gdp->primitiveGroups().destroyGroup(one);
}

// Keeps [lo, hi] of prim with flags telling which side each position
// keeps (see GUcutBetween).
void filletCutBetween(GU_Detail *gdp, int inU, GEO_Primitive *prim, float t0, float t1,
                      int flag0, int flag1, UT_Interrupt *interrupt)
{
    // Positions may arrive in either order, and each flag must travel with its position. For t0 =
    // 0.75 with flag 0 and t1 = 0.25 with flag 1, the swap gives lo = 0.25 with flag 1 and hi =
    // 0.75 with flag 0, so [0.25, 0.75] is kept.
    float lo = t0, hi = t1;
    int fLo = flag0, fHi = flag1;
    if (lo > hi) {
        std::swap(lo, hi);
        std::swap(fLo, fHi);
    }
    // Flags that agree keep everything up to the higher position or everything from the lower one.
    // Flags that point away from each other (low 0, high 1) keep the two outer pieces and drop the
    // middle.
    if (!fLo && !fHi)
        filletCutRange(gdp, prim, inU, 0.0f, hi, 0, interrupt);
    else if (fLo && !fHi)
        filletCutRange(gdp, prim, inU, lo, hi, 0, interrupt);
    else if (fLo && fHi)
        filletCutRange(gdp, prim, inU, lo, 1.0f, 0, interrupt);
    else
        filletCutRange(gdp, prim, inU, lo, hi, 1, interrupt);
}

// Keeps [u, 1] when flag is set, else [0, u].
void filletCutSide(GU_Detail *gdp, int inU, GEO_Primitive *prim, float u, int flag,
                   UT_Interrupt *interrupt)
{
    if (flag)
        filletCutRange(gdp, prim, inU, u, 1.0f, 0, interrupt);
    else
        filletCutRange(gdp, prim, inU, 0.0f, u, 0, interrupt);
}

}  // namespace

// With a target, each member is filleted to it, sharing out its right range; without one, each
// member is joined to the next. loop adds a second fillet per member in target mode, or a single
// closing one in a chain. Setup failures return a negative value.
int
GU_Detail::fillet(const GU_FilletParms &callerParms)
{
    // Works on a copy because the ranges are cleaned here, the right range is rewritten per member
    // and seamless may be cleared.
    GU_FilletParms p = callerParms;
    // Unit positions and ranges from synth parameters: non-finite values
    // never reach an evaluation or an index.
    for (float *u : {&p.leftU, &p.rightU, &p.leftStart, &p.leftEnd, &p.rightStart, &p.rightEnd})
        *u = std::isfinite(*u) ? std::clamp(*u, 0.0f, 1.0f) : 0.0f;
    // A range of zero width has no extent to fillet, so equal ends are moved apart by 0.001
    // without leaving [0, 1]: 0 and 0 become 0 and 0.001, while 0.5 and 0.5 become 0.499 and 0.5.
    auto separate = [](float &s, float &e) {
        if (s == e) {
            if (s < 0.001f)
                e += 0.001f;
            else
                s -= 0.001f;
        }
    };
    separate(p.leftStart, p.leftEnd);
    separate(p.rightStart, p.rightEnd);

    GB_PrimitiveGroup *all = nullptr;
    GB_PrimitiveGroup *surfs = nullptr;
    GB_PrimitiveGroup *del = nullptr;
    GB_PrimitiveGroup *input = p.group;
    // Exits from here on go through this, apart from the one where the first group cannot be made.
    // It captures by reference, so later changes to input, p.seamless and del take effect. The
    // doomed list is collected before the groups are destroyed, and primitives are deleted last of
    // all.
    auto cleanUp = [&](int result) {
        if (surfs) {
            GB_PrimitiveGroup *gone = p.seamless ? input : surfs;
            // A seamless run keeps the matched copies and deletes the
            // inputs they were made from: the target is one of those inputs
            // even when it lies outside the group (the operator's second
            // input gives it so). Deleting only the group's members would
            // leave the target twice, itself and its matched copy lying on
            // it, and the fillets attached to the copy alone.
            std::vector<GEO_Primitive *> doomed = filletMembers(*this, gone);
            if (p.seamless && callerParms.target && !gone->contains(callerParms.target))
                doomed.push_back(callerParms.target);
            if (!del)
                del = static_cast<GB_PrimitiveGroup *>(
                    primitiveGroups().newWorkingGroup("__GU_FILLET_DELPRIMS__", 1));
            if (del)
                for (GEO_Primitive *q : doomed)
                    del->add(q);
            primitiveGroups().destroyGroup(surfs);
        }
        if (all)
            primitiveGroups().destroyGroup(all);
        if (del) {
            if (del->entries())
                deletePrimitives(*del, 1);
            primitiveGroups().destroyGroup(del);
        }
        return result;
    };

    if (!input) {
        all = static_cast<GB_PrimitiveGroup *>(
            primitiveGroups().newWorkingGroup("__GU_FILLET_ALLPRIMS__", 1));
        if (!all)
            return -1;
        for (unsigned i = 0; i < numPrimitives(); i++)
            all->add(primitive(i), 1);
        input = all;
    }
    std::vector<GEO_Primitive *> list = filletMembers(*this, input);
    // The target may also be a group member; left in the list, it would be filleted to itself.
    if (p.target)
        list.erase(std::remove(list.begin(), list.end(), p.target), list.end());
    if (list.empty())
        return cleanUp(-1);
    // The first member decides whether the whole run works on faces or on hulls; the two kinds
    // cannot be mixed.
    const unsigned firstType = list.front()->getTypeId();
    int mask;
    if (firstType & GU_FILLET_FACES)
        mask = GU_FILLET_FACES;
    else if (firstType & GU_FILLET_HULLS)
        mask = GU_FILLET_HULLS;
    else {
        UTaddError("GU", GU_FILLET_ERR_KIND);
        return cleanUp(-1);
    }
    if (p.target && !(p.target->getTypeId() & unsigned(mask))) {
        UTaddError("GU", GU_FILLET_ERR_KIND);
        return cleanUp(-1);
    }
    if (list.size() == 1 && !p.target && !p.loop)
        return cleanUp(-1);
    int partial = !(p.leftStart <= 0 && p.leftEnd >= 1 && p.rightStart <= 0 && p.rightEnd >= 1);
    int n = int(list.size());  // members other than the target, then n - 1
    if (!p.target)
        n -= 1;
    // Several members share the target, so each covers only a slice of it and none of the fillets
    // can wrap round.
    if (p.target && n > 1)
        partial = 1;
    if (!p.target && n == 0 && partial && p.loop) {
        UTaddError("GU", GU_FILLET_ERR_PARTIAL);
        return cleanUp(-1);
    }
    const bool hulls = mask == GU_FILLET_HULLS;
    std::vector<GEO_Primitive *> walk = list;
    GEO_Primitive *target = p.target;
    if (hulls) {
        // Matched copies replace the inputs in the walk; the target's copy
        // comes last.
        for (GEO_Primitive *q : list)
            if (!(q->getTypeId() & unsigned(mask))) {
                UTaddError("GU", GU_FILLET_ERR_KIND);
                return cleanUp(-1);
            }
        GB_PrimitiveGroup *src = static_cast<GB_PrimitiveGroup *>(
            primitiveGroups().newWorkingGroup("__GU_FILLET_SRC__", 1));
        surfs = static_cast<GB_PrimitiveGroup *>(
            primitiveGroups().newWorkingGroup("__GU_FILLET_SURFS__", 1));
        if (!src || !surfs) {
            if (src)
                primitiveGroups().destroyGroup(src);
            return cleanUp(-1);
        }
        for (GEO_Primitive *q : list)
            src->add(q, 1);
        if (target)
            src->add(target, 1);
        int type = p.primType & GU_FILLET_HULLS;
        const int rc = makeSurfacesCompatible(src, surfs, 0, 0, 0, 0, !partial && !p.inU,
                                              !partial && p.inU, type ? &type : nullptr,
                                              p.interrupt);
        primitiveGroups().destroyGroup(src);
        walk = filletMembers(*this, surfs);
        // One copy per input is required, because the bit flags are recorded by position in walk
        // and later applied by position to list.
        const size_t want = list.size() + (target ? 1 : 0);
        if (rc < 0 || walk.size() != want) {
            UTaddError("GU", GU_FILLET_ERR_KIND);
            // Makes cleanUp delete the copies and leave the inputs alone, even if a seamless run
            // was asked for.
            if (rc < 0) {
                // Nothing converted stays.
                input = surfs;
                p.seamless = 0;
            }
            return cleanUp(rc < 0 ? rc : -1);
        }
        if (target) {
            target = walk.back();
            walk.pop_back();
        }
    }
    if (p.cut && !del)
        del = static_cast<GB_PrimitiveGroup *>(
            primitiveGroups().newWorkingGroup("__GU_FILLET_DELPRIMS__", 1));
    const int members = int(walk.size());
    // One byte per member and a last one for the target. In a chain, bit 0 is the flag of the
    // fillet to the next member and bit 1 that of the fillet from the previous one. Without
    // cutting the vector is empty, and the bounds test in setBit turns each store into nothing.
    std::vector<unsigned char> flags(p.cut ? size_t(members + 1) : 0, 0);
    auto setBit = [&](size_t byte, int bit, int on) {
        if (byte < flags.size()) {
            flags[byte] = (unsigned char)(flags[byte] & ~(1u << bit));
            if (on)
                flags[byte] = (unsigned char)(flags[byte] | (1u << bit));
        }
    };

    // The loop fillet attaches at the mirrored position and leaves the other way: leftU 0.75 with
    // scale 1 becomes 0.25 with scale -1.
    GU_FilletParms q = p;
    if (p.loop) {
        q.leftU = 1.0f - p.leftU;
        q.rightU = 1.0f - p.rightU;
        q.leftScale = -p.leftScale;
        q.rightScale = -p.rightScale;
    }
    // Saved now because the member loop overwrites p.rightStart and p.rightEnd with each slice.
    const float s = p.rightStart, e = p.rightEnd, d = e - s;
    // Clears both flags first and ignores the built primitive, so a pair that yields no fillet
    // records 0 for both sides and the run goes on.
    auto one = [&](const GU_FilletParms &r, GEO_Primitive *a, GEO_Primitive *b, int *lf,
                   int *rf) {
        *lf = *rf = 0;
        if (hulls)
            GUfilletHulls(this, r, a, b, lf, rf, partial, &del);
        else
            GUfilletFaces(this, r, a, b, lf, rf);
    };

    FilletScope scope("Performing Fillet", p.interrupt);
    bool typeError = false;
    int handled = 0;
    for (int i = 0; i < members; i++) {
        if (scope.stop())
            break;
        GEO_Primitive *m = walk[size_t(i)];
        if (!(m->getTypeId() & unsigned(mask))) {
            UTaddError("GU", GU_FILLET_ERR_KIND);
            typeError = true;
            break;
        }
        handled++;
        int lf, rf;
        if (target) {
            // Shares the target's right range equally: from 0 to 1 with four members, member 1
            // gets 0.25 to 0.5. The min keeps rounding from stepping past 1.
            p.rightStart = std::min(s + d * float(i) / float(n), 1.0f);
            p.rightEnd = std::min(s + d * float(i + 1) / float(n), 1.0f);
            one(p, m, target, &lf, &rf);
            setBit(size_t(i), 0, lf);
            // Every member rewrites the target's byte: the last one decides.
            setBit(size_t(members), 1, rf);
            if (p.loop) {
                q.rightStart = p.rightStart;
                q.rightEnd = p.rightEnd;
                one(q, m, target, &lf, &rf);
                setBit(size_t(i), 1, lf);
                setBit(size_t(members), 0, rf);
            }
        } else if (i > 0) {
            // A chain member is joined to its predecessor, so the first one only waits for the
            // second.
            one(p, walk[size_t(i - 1)], m, &lf, &rf);
            setBit(size_t(i - 1), 0, lf);
            setBit(size_t(i), 1, rf);
        }
    }
    // Ends this operation before the cutting scope opens its own, so the two do not nest.
    scope.close();
    if (scope.interrupted())
        return cleanUp(-1);
    if (!typeError && p.loop && !target && handled > 0) {
        int lf, rf;
        // Closes the ring between the first and last members at the mirrored positions. With a
        // single member both are the same primitive, and its two flags share byte 0.
        one(q, walk.front(), walk.back(), &lf, &rf);
        setBit(0, 1, lf);
        setBit(size_t(members - 1), 0, rf);
    }
    if (p.cut && !typeError) {
        // For hulls kept as they were, the unconverted inputs are cut.
        std::vector<GEO_Primitive *> cutWalk = walk;
        GEO_Primitive *cutTarget = target;
        // The matched copies are deleted by cleanUp in this case, so cutting them would have no
        // lasting effect.
        if (hulls && !p.seamless) {
            cutWalk = list;
            cutTarget = callerParms.target;
        }
        FilletScope cutScope("Cutting Fillets", p.interrupt);
        const int inU = p.inU;
        const int last = int(cutWalk.size()) - 1;
        // Each member is cut once, with both of its positions in one call, because the cut deletes
        // the primitive and leaves the pointer unusable.
        for (int i = 0; i <= last; i++) {
            if (cutScope.stop())
                break;
            GEO_Primitive *m = cutWalk[size_t(i)];
            const int lo = flags[size_t(i)] & 1, hi = (flags[size_t(i)] >> 1) & 1;
            if (cutTarget) {
                if (p.loop)
                    filletCutBetween(this, inU, m, p.leftU, 1 - p.leftU, lo, hi, p.interrupt);
                else
                    filletCutSide(this, inU, m, p.leftU, lo, p.interrupt);
                continue;
            }
            if (i == 0) {
                // A lone looped member carries both ends of the closing fillet: bit 1 belongs to 1
                // - leftU and bit 0 to 1 - rightU, so the flags are passed as hi, lo.
                if (p.loop && last == 0)
                    filletCutBetween(this, inU, m, 1 - p.leftU, 1 - p.rightU, hi, lo, p.interrupt);
                else if (p.loop)
                    filletCutBetween(this, inU, m, p.leftU, 1 - p.leftU, lo, hi, p.interrupt);
                else
                    filletCutSide(this, inU, m, p.leftU, lo, p.interrupt);
            } else if (i == last) {
                // The last member was the right side of its chain fillet, so rightU goes with bit
                // 1, and the closing fillet's mirrored position with bit 0.
                if (p.loop)
                    filletCutBetween(this, inU, m, p.rightU, 1 - p.rightU, hi, lo, p.interrupt);
                else
                    filletCutSide(this, inU, m, p.rightU, hi, p.interrupt);
            } else {
                // A middle member leaves for the next one at leftU and is reached from the
                // previous one at rightU; filletCutBetween sorts the two positions.
                filletCutBetween(this, inU, m, p.leftU, p.rightU, lo, hi, p.interrupt);
            }
        }
        // The target is cut a single time after its members. Its bit 1 belongs to rightU and its
        // bit 0 to the loop position 1 - rightU.
        if (cutTarget && !cutScope.interrupted()) {
            const int tb = flags[size_t(members)];
            if (p.loop)
                filletCutBetween(this, inU, cutTarget, p.rightU, 1 - p.rightU, (tb >> 1) & 1,
                                 tb & 1, p.interrupt);
            else
                filletCutSide(this, inU, cutTarget, p.rightU, (tb >> 1) & 1, p.interrupt);
        }
    }
    return cleanUp(0);
}
