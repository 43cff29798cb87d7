// Knot removal and order raising of NURB curves. Both work on local
// homogeneous copies of the control values, so a removal that fails its
// tolerance leaves the curve exactly as it was.
#include "geo/GB_Group.h"
#include "geo/GEO_CarriedValues.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBCurve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

void
GEO_PrimNURBCurve::loadValues(const GB_AttribOffsetList *list, std::vector<float> &P,
                              int &width, int first, int last) const
{
    const GEO_CarriedValues carried(getDetail(), list);
    int n = getVertexCount(), rational = isRational();
    width = 4 + carried.entries();
    first = std::max(first, 0);
    last = last < 0 ? n - 1 : std::min(last, n - 1);
    P.assign(size_t(std::max(last - first + 1, 0)) * size_t(width), 0.0f);
    for (int i = first; i <= last; i++)
        carried.loadControl(rec(unsigned(i)), rational, &P[size_t(i - first) * size_t(width)]);
}

void
GEO_PrimNURBCurve::storeValues(const GB_AttribOffsetList *list, const std::vector<float> &P,
                               int width, int from, int to, int base)
{
    const GEO_CarriedValues carried(getDetail(), list);
    int rational = isRational();
    to = std::min(to, base + int(P.size()) / width - 1);
    for (int i = std::max(from, base); i <= to && i < getVertexCount(); i++)
        carried.storeControl(rec(unsigned(i)), rational, &P[size_t(i - base) * size_t(width)]);
}

int
GEO_PrimNURBCurve::removeKnotAt(int r, const GB_AttribOffsetList *list, int count, int s,
                                float tolerance, GB_PointGroup *removed)
{
    GB_NURBBasis *b = nurb();
    if (!b || (isClosed() && !b->getEndInterpolation()) || isDegenerate() || count < 1)
        return 0;
    int k = b->getOrder(), p = k - 1;
    std::vector<float> U = b->knots();
    int m = int(U.size()) - 1;
    // Only interior knots, whose formulas stay inside the knot vector.
    if (r < k || r > m - k)
        return 0;
    if (s <= 0) {
        s = 1;
        for (int i = r - 1; i >= 0 && U[size_t(i)] == U[size_t(r)]; i--)
            s++;
    }
    if (s > p)
        return 0;
    // Only the vertices from the first one a removal reads change (the
    // ones after the removed vertices move down), so only those are loaded
    // and stored; all of them when the formulas wrap round.
    int n = getVertexCount();
    count = std::min(count, s);
    int base = r - p - count - 1;
    if (base < 0 || r - s + count + 1 >= n)
        base = 0;
    std::vector<float> P;
    int width;
    loadValues(list, P, width, base);
    const int done = GBremoveKnotPasses(U, k, r, s, count, P, base, width, tolerance);
    if (done < 1)
        return 0;
    n -= done;
    // The first n vertices take the new values; the last ones go.
    storeValues(list, P, width, base, n - 1, base);
    GEO_Detail *d = getDetail();
    GB_PointGroup *group = removed ? removed : d->pointGroups().newWorkingGroup("_unrefine_", 1);
    for (int i = getVertexCount() - 1; i >= n; i--) {
        if (GEO_Point *pt = rec(unsigned(i)).getPt())
            group->add(pt);
        GEO_Face::deleteVertex(unsigned(i));
    }
    b->knots() = U;
    if (!removed) {
        d->removeUnusedPoints(group);
        d->destroyPointGroup(group);
    }
    return done;
}

int
GEO_PrimNURBCurve::removeKnot(int r, int count, int s, float tolerance, GB_PointGroup *removed)
{
    return removeKnotAt(r, nullptr, count, s, tolerance, removed);
}

int
GEO_PrimNURBCurve::removeKnotWithAttributes(int r, const GB_AttribOffsetList &list, int count,
                                            int s, float tolerance, GB_PointGroup *removed)
{
    return removeKnotAt(r, &list, count, s, tolerance, removed);
}

float
GEO_PrimNURBCurve::knotRemovalError(int r, int s) const
{
    GB_NURBBasis *b = nurb();
    int n = getVertexCount();
    if (!b || n < 2)
        return -1;
    int k = b->getOrder(), p = k - 1;
    const std::vector<float> &U = b->knots();
    int m = int(U.size()) - 1;
    if (r < k || r > m - k)
        return -1;
    if (s <= 0)
        s = r - std::min(r, p);
    if (s < 1 || s > p)
        return -1;
    // The control points the removal reads, r - k .. r - s + 1 (read around
    // the curve, as a wrapped basis reaches past the last), as stored, with
    // w left out of the distance: only they are copied, so that the bounds
    // of every knot of a long curve cost a few points each.
    const int base = r - k, count = r - s + 2 - base;
    std::vector<float> P(size_t(count) * 4, 0.0f);
    for (int i = 0; i < count; i++) {
        const UT_Vector4 &X = getVertex(unsigned((base + i) % n)).getPos();
        P[size_t(i) * 4] = X.x();
        P[size_t(i) * 4 + 1] = X.y();
        P[size_t(i) * 4 + 2] = X.z();
    }
    float err;
    if (GBknotRemovalError(U, k, r, s, P.data(), count, base, 4, err) < 0)
        return -1;
    return err;
}

// -- Order raising ---------------------------------------------------------------------------

int
GEO_PrimNURBCurve::raiseOrderWith(int order, const GB_AttribOffsetList *list)
{
    GB_NURBBasis *b = nurb();
    if (!b || isDegenerate())
        return -1;
    int k = b->getOrder(), p = k - 1;
    int K = std::min(order, int(GB_Basis::theMaxOrder));
    if (K <= k)
        return -1;
    int t = K - k, q = K - 1;
    if (isClosed()) {
        // Raised in the open form: clamped at the seam when periodic (the
        // shape stays; the seam keeps full multiplicity), opened with a
        // seam vertex on a new point, raised, closed without it, and
        // unclamped again so a periodic curve keeps its free ends.
        const int wasEnd = b->getEndInterpolation();
        if (!wasEnd && (clamp(nullptr) < 0 || !getEndInterpolation()))
            return -1;
        if (unwrap(1) < 0)
            return -1;
        int res = raiseOrderWith(order, list);
        GEO_Detail *d = getDetail();
        unsigned last = unsigned(getVertexCount() - 1);
        GEO_Point *seam = rec(last).getPt();
        GEO_Face::deleteVertex(last);
        setClosedFlag(1);
        if (seam) {
            GB_PointGroup *g = d->pointGroups().newWorkingGroup("_raise_", 1);
            g->add(seam);
            d->removeUnusedPoints(g);
            d->destroyPointGroup(g);
        }
        if (!wasEnd)
            unclamp();
        return res;
    }
    int wasEnd = b->getEndInterpolation();
    const int closed = 0;
    if (!wasEnd && clamp(nullptr) < 0)
        return -1;
    b = nurb();
    std::vector<int> mult;
    b->getMultiplicities(mult);
    if (mult.size() < 2) {
        if (!wasEnd)
            unclamp();
        return -1;
    }
    // Distinct knots of the valid range and their multiplicities.
    std::vector<float> values;
    {
        size_t at = 0;
        for (int mm : mult) {
            values.push_back(b->getKnot(int(at)));
            at += size_t(mm);
        }
    }
    const std::vector<int> original = mult;
    const std::vector<float> originalValues = values;
    // The new knots are known before anything changes: every run at
    // multiplicity max(m, p) + t.
    std::vector<float> newKnots;
    for (size_t r = 0; r < values.size(); r++) {
        int have = (r == 0 || r + 1 == values.size()) ? mult[r] : std::max(mult[r], p);
        newKnots.insert(newKnots.end(), size_t(have + t), values[r]);
    }
    int newCount = int(newKnots.size()) - K - (closed ? 1 : 0);
    std::unique_ptr<GB_NURBBasis> nb(new GB_NURBBasis(newKnots.data(), int(newKnots.size()), K, 1));
    if (!nb->isValid(newCount, closed)) {
        if (!wasEnd)
            unclamp();
        return -1;
    }
    // Bezier segments: every interior run to multiplicity p.
    for (size_t r = 1; r + 1 < values.size(); r++)
        if (mult[r] < p && insertKnotAt(values[r], list, p - mult[r]) < 0)
            return -1;
    b = nurb();
    b->getMultiplicities(mult);
    if (mult.size() != values.size())
        return -1;
    const int W = GB_Basis::theMaxOrder;
    float coeff[W * W] = {};
    if (b->degreeElevationCoeffs(t, coeff) < 0)
        return -1;
    std::vector<float> P;
    int width;
    loadValues(list, P, width);
    int count = getVertexCount();
    int segments = int(values.size()) - 1;
    std::vector<float> out;
    for (int sgm = 0; sgm < segments; sgm++) {
        int f = sgm * p;
        int from = sgm > 0 ? 1 : 0;
        for (int i = from; i <= q; i++)
            for (int c = 0; c < width; c++) {
                float acc = 0;
                for (int j = std::max(0, i - t); j <= std::min(p, i); j++)
                    acc += coeff[i * W + j] * P[size_t((f + j) % count) * size_t(width) + size_t(c)];
                out.push_back(acc);
            }
    }
    int have = int(out.size()) / width;
    if (have != newCount)
        return -1;
    // Back to the original continuity on the values, before any vertex
    // changes: last run first so earlier indices stay put.
    std::vector<float> U = nb->knots();
    {
        std::vector<int> lastOfRun(values.size());
        int at = -1;
        for (size_t r = 0; r < values.size(); r++) {
            at += int(mult[r]) + t;
            lastOfRun[r] = at;
        }
        for (size_t r = values.size() - 1; r-- > 1;) {
            int extra = mult[r] - original[r], ri = lastOfRun[r], sr = mult[r] + t;
            int m = int(U.size()) - 1;
            if (extra <= 0 || ri < K || ri > m - K || sr > q)
                continue;
            GBremoveKnotPasses(U, K, ri, sr, extra, out, 0, width, -1.0f);
        }
    }
    int finalCount = int(out.size()) / width;
    GEO_Detail *d = getDetail();
    int vsize = d->vertexAttribs().getDataSize();
    // Each Bezier segment takes its t new control points on new points
    // inside it, so the segment's end vertices keep their points (a point
    // the curve shares with other primitives at a segment end stays where
    // it is); the lowered multiplicities then drop the last vertices.
    for (int sgm = 0; sgm < segments; sgm++) {
        const int f = sgm * q, where = p > 2 ? (2 * f + p) / 2 : f + 1;
        for (int e = 0; e < t; e++) {
            GEO_Point *pt = d->appendPoint();
            if (!pt)
                return -1;
            unsigned at = GEO_Face::insertVertex(pt, unsigned(where));
            rec(at).copyAttributes(rec(at - 1), vsize);
        }
    }
    storeValues(list, out, width, 0, finalCount - 1);
    if (getVertexCount() > finalCount) {
        GB_PointGroup *group = d->pointGroups().newWorkingGroup("_unrefine_", 1);
        for (int i = getVertexCount() - 1; i >= finalCount; i--) {
            if (GEO_Point *pt = rec(unsigned(i)).getPt())
                group->add(pt);
            GEO_Face::deleteVertex(unsigned(i));
        }
        d->removeUnusedPoints(group);
        d->destroyPointGroup(group);
    }
    nb->knots() = U;
    setBasis(nb.release());
    if (!wasEnd)
        unclamp();
    return 0;
}

int
GEO_PrimNURBCurve::raiseOrder(int order)
{
    return raiseOrderWith(order, nullptr);
}

int
GEO_PrimNURBCurve::raiseOrderWithAttributes(int order, const GB_AttribOffsetList &list)
{
    return raiseOrderWith(order, &list);
}
