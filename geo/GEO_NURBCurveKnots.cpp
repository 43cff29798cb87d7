// Knot insertion on NURB curves and what builds on it: subdivision,
// refinement to a vertex count, clamping and unclamping the ends, and
// giving a group of curves one knot vector.
//
// The insertion works on a local homogeneous copy of the control values,
// so a refused insertion leaves the points, their weights and the
// rational flag exactly as they were.
#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBCurve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Knots closer than this count as one knot. The absolute tolerance snaps an inserted value onto a
// stored knot, pairs up knots of two curves and recognises the ends of a range.
const float NK_TOL = 1e-5f;

} // namespace

// The lists are the caller's, because the returned pointer may refer to them; callers here declare
// both beside the pointer and use it for a whole run of insertions.
const GB_AttribOffsetList *
GEO_PrimNURBCurve::chooseAttributes(GB_AttribOffsetList &vertexList,
                                    GB_AttribOffsetList &pointList) const
{
    return floatAttributes(vertexList, pointList);
}

// Inserts u up to the given number of times and returns the index just after the span on success.
// The curve is first brought into a form where the span's vertices are contiguous, then new
// control values are computed locally, and only then are points and vertices added. Every exit
// after that preparation goes through finish, which puts the seam and the start vertex back.
int
GEO_PrimNURBCurve::insertKnotAt(float u, const GB_AttribOffsetList *list, int times)
{
    GB_NURBBasis *b = nurb();
    if (!b || isDegenerate())
        return -1;
    int k = b->getOrder(), p = k - 1;
    // The parameter is checked before anything changes.
    int span;
    int s = b->getKnotMultiplicity(u, span);
    if (s < 0 || span < 0)
        return -1;
    int opened = 0;
    if (isClosed() && b->getEndInterpolation()) {
        // Open with a seam vertex on vertex 0's point; the knots already
        // cover it.
        if (unwrap(0) < 0)
            return -1;
        opened = 1;
    }
    // The insertion reads vertices span - p to span, so the span has to lie in p..c for them not
    // to wrap round. With p = 3 and span = 1 the curve is rotated by 2 and the span becomes 3;
    // with 8 vertices and span = 9 it is rotated by -2 to reach 7.
    int n = getVertexCount();
    int c = std::max(n - 1, p), shiftBy = 0;
    if (span < p)
        shiftBy = p - span;
    else if (span > c)
        shiftBy = c - span;
    if (shiftBy) {
        if (shift(shiftBy, 0) != 0) {
            span += shiftBy;
        } else {
            // The knots did not rotate (order 2): the vertices go back.
            GEO_Face::shift(-shiftBy);
            shiftBy = 0;
        }
    }
    // Undoes the preparation in reverse order: the rotation first, while the seam vertex still
    // exists, then the seam vertex itself. The index is moved back with the rotation, so span 1
    // rotated by 2 gives 4 here and 2 to the caller.
    auto finish = [&](int result) {
        if (shiftBy && shift(-shiftBy, 0) != 0)
            result -= shiftBy;
        if (opened) {
            GEO_Face::deleteVertex(unsigned(getVertexCount() - 1));
            setClosedFlag(1);
        }
        return result;
    };
    // A knot is never raised above multiplicity p. At order 4, a knot present once and asked for
    // three times gets two more; one already at 3 gets none, which still counts as success.
    times = std::min(times, p - s);
    if (times <= 0)
        return finish(span + 1);
    GEO_Detail *owner = getDetail();
    GEO_ScratchLender<float> *lender = owner ? &owner->floatScratch() : nullptr;
    // The knots as they were (the new vertices change the basis) and the
    // control values, in lists the detail lends.
    GEO_ScratchList<float> heldKnots(lender), heldValues(lender);
    std::vector<float> &knots = *heldKnots;
    knots = b->knots();
    if (span >= int(knots.size()) || span - p < 0 || n < 1)
        return finish(-1);
    // A value within tolerance of the knot is replaced by it, so repeated knots are bitwise equal.
    // The loops in clamp compare knots with != and depend on that.
    if (std::fabs(u - knots[size_t(span)]) <= NK_TOL)
        u = knots[size_t(span)];
    // Values of the control vertices the new ones depend on (span - p ..
    // span), homogeneous when rational; every vertex when the span wraps.
    std::vector<float> &P = *heldValues;
    // Row 0 of the value array stands for vertex base. The same base has to go to the load, the
    // insertion and the store, or values land on the wrong vertices.
    int width, base = span < n ? span - p : 0;
    // A knot vector longer than the vertices allow puts the span past the
    // last vertex row: nothing to insert between.
    if (span - base > n)
        return finish(-1);
    loadValues(list, P, width, base, span < n ? span : -1);
    if (size_t(span - base) * size_t(width) > P.size())
        return finish(-1);
    GBinsertKnotValues(P, width, knots, u, span, s, p, times, base);
    // New vertices at span, on new points copying their neighbour's data.
    GEO_Detail *d = getDetail();
    int vsize = d->vertexAttribs().getDataSize();
    int psize = d->pointAttribs().getDataSize();
    for (int j = 0; j < times; j++) {
        GEO_Point *pt = d->appendPoint();
        if (!pt)
            return finish(-1);
        // The span can equal the vertex count when it wraps, hence the modulo. The copied point
        // data gives the new point a value for attributes outside the list; the carried ones are
        // overwritten by the store below.
        const GEO_Vertex &src = rec(unsigned(span % getVertexCount()));
        if (psize > 0 && src.getPt() && src.getPt()->getData().data() && pt->getData().data())
            std::copy(src.getPt()->getData().data(), src.getPt()->getData().data() + psize,
                      pt->getData().data());
        GEO_Face::insertVertex(pt, unsigned(span));
        rec(unsigned(span)).copyAttributes(rec(unsigned(span + 1)), vsize);
    }
    // Old vertices next to the span change as well as the new ones. With p = 3, span = 5 and two
    // insertions, vertices 2 to 7 are written.
    int lo = std::max(span - p, 0), hi = std::min(span + times, getVertexCount() - 1);
    storeValues(list, P, width, lo, hi, base);
    b->insertKnot(u, span, times, isClosed());
    return finish(span + 1);
}

int
GEO_PrimNURBCurve::insertKnot(float u, int times)
{
    return insertKnotAt(u, nullptr, times);
}

int
GEO_PrimNURBCurve::insertKnotWithAttributes(float u, const GB_AttribOffsetList &list, int times)
{
    return insertKnotAt(u, &list, times);
}

// Asks for order - 1 knots, and the cap in insertKnotAt subtracts those already there. At that
// multiplicity the curve passes through a control point at u.
int
GEO_PrimNURBCurve::refine(float u)
{
    return insertKnot(u, getOrder() - 1);
}

int
GEO_PrimNURBCurve::refine(float u, const GB_AttribOffsetList &list)
{
    return insertKnotWithAttributes(u, list, getOrder() - 1);
}

int
GEO_PrimNURBCurve::insertVertexAtReal(float u)
{
    return insertKnot(u, 1);
}

int
GEO_PrimNURBCurve::insertVertexAtRealWithAttributes(float u, const GB_AttribOffsetList &list)
{
    return insertKnotWithAttributes(u, list, 1);
}

// A count of zero or more is the wanted total, a negative one the number to add: with 6 vertices,
// 10 and -4 both add four. A total below the present count is refused. Each pass halves the widest
// span, so later passes see the knots of earlier ones, and a failure midway keeps what was already
// inserted.
int
GEO_PrimNURBCurve::refineToCount(int count, int startKnot, int endKnot)
{
    GB_NURBBasis *b = nurb();
    if (!b)
        return -1;
    int n = getVertexCount(), add;
    if (count < 0)
        add = -count;
    else if (count < n)
        return -1;
    else
        add = count - n;
    if (!add)
        return 0;
    int k = b->getOrder();
    // Negative bounds select the valid range. With order 4 and 10 knots that is knot 3 to knot 6.
    if (startKnot < 0)
        startKnot = k - 1;
    if (endKnot < 0)
        endKnot = b->getLength() - k;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = chooseAttributes(vl, pl);
    for (int t = 0; t < add; t++) {
        b = nurb();
        if (startKnot >= endKnot || endKnot >= b->getLength())
            return -1;
        int i = b->findWidestSpan(startKnot, endKnot);
        if (i < 0 || i + 1 >= b->getLength())
            return -1;
        float u = (b->getKnot(i) + b->getKnot(i + 1)) * 0.5f;
        if (insertKnotAt(u, list, 1) < 0)
            return -1;
        // The new knot lies before endKnot, so the same end value is now one index further on.
        endKnot++;
    }
    return 0;
}

// -- Clamping ------------------------------------------------------------------------------------

int
GEO_PrimNURBCurve::clamp(GB_PointGroup *removed)
{
    GB_NURBBasis *b = nurb();
    if (!b)
        return -1;
    if (b->getEndInterpolation())
        return 0;
    int k = b->getOrder();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = chooseAttributes(vl, pl);
    float u0 = b->getKnot(k - 1);
    // The end knot is taken to be present once, so k - 2 more make k - 1: two at order 4, none at
    // order 2.
    if (k > 2 && insertKnotAt(u0, list, k - 2) < 0)
        return -1;
    b = nurb();
    std::vector<float> &K = b->knots();
    if (isClosed()) {
        // Exact comparisons, as the inserted knots hold u0 exactly; the
        // loops stop when the knots run out.
        while (K.size() > 2 && K[1] != u0) {
            // Vertices and knots have to move together: each knot dropped at the front rotates the
            // vertices by one, so vertex i keeps its own basis function.
            GEO_Face::shift(-1);
            K.erase(K.begin());
        }
        int c = int(K.size());
        if (c < k + 2)
            return -1;
        float u1 = K[size_t(c - k)];
        while (K.size() > size_t(k) + 1 && K[K.size() - 2] != u1)
            K.erase(K.end() - 2);
        K.front() = u0;
        K.back() = u1;
        b->setEndInterpolation(1);
        return 0;
    }
    float u1 = b->getKnot(b->getLength() - k);
    if (k > 2 && insertKnotAt(u1, list, k - 2) < 0)
        return -1;
    b = nurb();
    GEO_Detail *d = getDetail();
    // A caller's group only collects the points of dropped vertices, and the points stay. Without
    // one, a working group does the collecting and its unused points are deleted at the end.
    GB_PointGroup *group = removed;
    if (!group)
        group = d->pointGroups().newWorkingGroup("_clamp_", 1);
    std::vector<float> &KK = b->knots();
    // One vertex goes with each knot, which keeps the knot count equal to vertices plus order.
    while (KK.size() > 2 && KK[1] != u0 && getVertexCount() > 0) {
        if (GEO_Point *pt = rec(0).getPt())
            group->add(pt);
        GEO_Face::deleteVertex(0u);
        KK.erase(KK.begin() + 1);
    }
    int i = int(KK.size()) - 2;
    while (i > 0 && KK[size_t(i)] != u1) {
        // The vertex that goes with knot i. With order 4, 12 knots and 8 vertices, the first i is
        // 10 and gives vertex 7, the last one.
        int vi = i - (k - 1);
        if (vi < 0 || vi >= getVertexCount())
            break;
        if (GEO_Point *pt = rec(unsigned(vi)).getPt())
            group->add(pt);
        GEO_Face::deleteVertex(unsigned(vi));
        KK.erase(KK.begin() + i);
        i--;
    }
    KK.front() = u0;
    KK.back() = u1;
    updateRational(1);
    b->setEndInterpolation(1);
    if (!removed) {
        d->removeUnusedPoints(group);
        d->destroyPointGroup(group);
    }
    return 0;
}

void
GEO_PrimNURBCurve::unclamp()
{
    GB_NURBBasis *b = nurb();
    if (!b || !b->getEndInterpolation())
        return;
    std::vector<float> &K = b->knots();
    int m = int(K.size()), p = b->getOrder() - 1;
    if (isClosed()) {
        if (m < 2)
            return;
        float t = K[size_t(m - 2)];
        // With order 4, 10 knots and an end value t, the vector grows to 12: the last three become
        // t + 1, t + 2 and t + 2.
        K.resize(size_t(m + p - 1), t);
        for (int i = 0; i < p - 1; i++)
            K[size_t(m - 1 + i)] = t + float(i + 1);
        if (K.size() >= 2)
            K.back() = K[K.size() - 2];
        b->setEndInterpolation(0);
        return;
    }
    int n = getVertexCount() - 1;
    // The loops below index up to K[n + p + 1] and read p + 1 vertices from either end, so shorter
    // input is left unchanged.
    if (n + p + 1 >= m || n < p)
        return;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = chooseAttributes(vl, pl);
    const float third = 1.0f / 3.0f;
    std::vector<float> P;
    int width;
    loadValues(list, P, width);
    auto at = [&](int i) { return &P[size_t(i) * size_t(width)]; };
    // Spreads the start knots, taking the spacing from the spans at the far end, a third of each.
    // For 0 0 0 0 1 2 3 3 3 3 at p = 3, K[2] becomes -1/3 and K[1] becomes -2/3. Each new knot is
    // followed by a reverse knot insertion on the first vertices, so the curve inside the range
    // keeps its shape.
    for (int i = 0; i <= p - 2; i++) {
        K[size_t(p - i - 1)] = K[size_t(p - i)] - (K[size_t(n - i + 1)] - K[size_t(n - i)]) * third;
        int kk = p - 1;
        // j runs downwards because vertex j is solved from the already updated vertex j + 1. In
        // the example the first alpha is (1/3) / (4/3) = 1/4, so P0 becomes (P0 - P1/4) / (3/4).
        for (int j = i; j >= 0; j--, kk--) {
            float den = K[size_t(p + j + 1)] - K[size_t(kk)];
            float alpha = den != 0 ? (K[size_t(p)] - K[size_t(kk)]) / den : 0.0f;
            if (1 - alpha == 0)
                continue;
            float *Pj = at(j);
            const float *Pn = at(j + 1);
            for (int q = 0; q < width; q++)
                Pj[q] = (Pj[q] - alpha * Pn[q]) / (1 - alpha);
        }
    }
    K[0] = K[1];
    // The mirror image at the end, which reads interior spans at the start. In the example K[7]
    // becomes 3 + 1/3 and K[8] becomes 3 + 2/3.
    for (int i = 0; i <= p - 2; i++) {
        K[size_t(n + i + 2)] = K[size_t(n + i + 1)] + (K[size_t(p + i + 1)] - K[size_t(p + i)]) * third;
        for (int j = i; j >= 0; j--) {
            float den = K[size_t(n - j + i + 2)] - K[size_t(n - j)];
            float alpha = den != 0 ? (K[size_t(n + 1)] - K[size_t(n - j)]) / den : 0.0f;
            if (alpha == 0)
                continue;
            float *Pj = at(n - j);
            const float *Pm = at(n - j - 1);
            for (int q = 0; q < width; q++)
                Pj[q] = (Pj[q] - (1 - alpha) * Pm[q]) / alpha;
        }
    }
    K[size_t(n + p + 1)] = K[size_t(n + p)];
    storeValues(list, P, width, 0, n);
    b->setEndInterpolation(0);
}

// -- Shared knot vectors ----------------------------------------------------------------------------

int
GEO_PrimNURBCurve::canTakeKnotsOf(const GB_NURBBasis &target) const
{
    GB_NURBBasis *b = nurb();
    if (!b || b->getOrder() != target.getOrder())
        return 0;
    int k = b->getOrder();
    // With fewer than 2k knots, index k - 1 would not lie before index length - k and there would
    // be no valid range to compare.
    if (b->getLength() < 2 * k || target.getLength() < 2 * k)
        return 0;
    if (b->getKnot(k - 1) > target.getKnot(k - 1) + NK_TOL)
        return 0;
    if (b->getKnot(b->getLength() - k) > target.getKnot(target.getLength() - k) + NK_TOL)
        return 0;
    return 1;
}

// Walks both knot vectors together from the start of the valid range. Equal knots are passed in
// pairs, so multiplicities are matched too; at a mismatch the target's knot is inserted. For 0 2
// against 0 1 2, the 1 is inserted and the walk goes on with 2 against 2.
int
GEO_PrimNURBCurve::insertKnotsOf(const GB_NURBBasis &target)
{
    if (!canTakeKnotsOf(target))
        return -1;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = chooseAttributes(vl, pl);
    int k = target.getOrder();
    int i = k - 1, j = k - 1;
    int tn = target.getLength();
    while (true) {
        GB_NURBBasis *b = nurb();
        int n = b->getLength();
        while (i < n && j < tn && std::fabs(b->getKnot(i) - target.getKnot(j)) <= NK_TOL) {
            i++;
            j++;
        }
        if (j >= tn)
            return 0;
        if (i >= n) {
            for (int q = j; q < tn; q++)
                if (insertKnotAt(target.getKnot(q), list, 1) < 0)
                    return -1;
            return 0;
        }
        if (insertKnotAt(target.getKnot(j), list, 1) < 0)
            return -1;
        // The inserted knot now sits at i, so both sides step past it.
        i++;
        j++;
    }
}

// Returns 0 for no group or no curves, and -1 before any change if a member is not a NURB curve.
int
GEO_PrimNURBCurve::makeCompatible(GEO_Detail &detail, const GB_PrimitiveGroup *group)
{
    if (!group)
        return 0;
    std::vector<GEO_PrimNURBCurve *> curves;
    for (unsigned i = 0; i < detail.numPrimitives(); i++) {
        GEO_Primitive *prim = detail.primitive(i);
        if (!group->contains(prim))
            continue;
        auto *c = dynamic_cast<GEO_PrimNURBCurve *>(prim);
        if (!c || !c->nurb())
            return -1;
        curves.push_back(c);
    }
    if (curves.empty())
        return 0;
    // A copy, so the first curve keeps its own knots until it is refined with the others.
    GB_NURBBasis merged(*curves[0]->nurb());
    for (size_t i = 1; i < curves.size(); i++) {
        if (curves[i]->getOrder() != merged.getOrder())
            return -1;
        // The union of the knot vectors, each further curve first
        // reparameterised onto the merged range, so that curves over other
        // ranges become compatible too.
        if (merged.merge(*curves[i]->nurb()) < 0)
            return -1;
    }
    // Every curve is checked before any is refined.
    for (GEO_PrimNURBCurve *c : curves)
        if (!c->canTakeKnotsOf(merged))
            return -1;
    // The length check catches a curve that holds a knot the merged vector lacks, which the walk
    // alone would not report.
    for (GEO_PrimNURBCurve *c : curves)
        if (c->insertKnotsOf(merged) < 0 || c->nurb()->getLength() != merged.getLength())
            return -1;
    return 0;
}

// -- Extraction ----------------------------------------------------------------------------------

GEO_PrimNURBCurve *
GEO_PrimNURBCurve::extract(float u0, float u1) const
{
    float a, b;
    if (!nurb() || !getDomain(a, b) || !(u0 < u1 && u0 >= a && u1 <= b))
        return nullptr;
    GEO_Detail *d = getDetail();
    auto *c = dynamic_cast<GEO_PrimNURBCurve *>(copy(0));
    if (!c)
        return nullptr;
    if (c->isClosed() && std::fabs(u1 - b) <= NK_TOL)
        c->unwrap(1);
    if (c->getEndInterpolation() && !c->isClosed() && std::fabs(u0 - a) <= NK_TOL &&
        std::fabs(u1 - b) <= NK_TOL)
        return c;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = c->chooseAttributes(vl, pl);
    int k = c->getOrder();
    auto fail = [&]() {
        d->deletePrimitive(c, 1);
        return nullptr;
    };
    // Full multiplicity at both ends makes the curve pass through a control vertex there, so the
    // piece can be cut out by dropping whole vertices.
    if (c->insertKnotAt(u0, list, k - 1) < 0 || c->insertKnotAt(u1, list, k - 1) < 0)
        return fail();
    GB_NURBBasis *cb = c->nurb();
    int s = cb->findSpan(u0, 0);
    if (s < 0)
        return fail();
    int e = s + 1;
    while (e < cb->getLength() && cb->getKnot(e) < u1 - NK_TOL)
        e++;
    // s is the last knot at u0 and e the first at u1. Cutting 1..2 from 0 0 0 0 1 2 3 3 3 3 at
    // order 4 gives s = 6 and e = 7 after insertion, so count = 8 and first = 3: the knots 1 1 1 1
    // 2 2 2 2 with vertices 3 to 6.
    int count = 2 * k - s + e - 1, first = s + 1 - k;
    if (first < 0 || count < 2 * k || first + count - 1 > cb->getLength())
        return fail();
    std::vector<float> knots(static_cast<size_t>(count), 0.0f);
    knots.front() = u0;
    knots.back() = u1;
    for (int i = 1; i < count - 1; i++)
        knots[size_t(i)] = cb->getKnot(first + i);
    c->setClosedFlag(0);
    GB_PointGroup *group = d->pointGroups().newWorkingGroup("_geo_curve_extract_", 1);
    // The tail goes first, while e is still a valid index; removing the front would move it.
    for (int i = c->getVertexCount() - 1; i >= e && i >= 0; i--) {
        if (GEO_Point *pt = c->rec(unsigned(i)).getPt())
            group->add(pt);
        c->GEO_Face::deleteVertex(unsigned(i));
    }
    for (int i = 0; i < first && c->getVertexCount() > 0; i++) {
        if (GEO_Point *pt = c->rec(0).getPt())
            group->add(pt);
        c->GEO_Face::deleteVertex(0u);
    }
    d->deletePoints(*group, 1);
    d->destroyPointGroup(group);
    std::unique_ptr<GB_NURBBasis> nb(new GB_NURBBasis(knots.data(), count, k, 1));
    if (!nb->isValid(c->getVertexCount(), 0))
        return fail();
    // The curve takes ownership of the basis here; until then the unique_ptr frees it on failure.
    c->setBasis(nb.release());
    return c;
}
