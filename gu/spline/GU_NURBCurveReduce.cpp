// Knot removal on the utility layer's NURB curve, and knot reduction
// against data points: the curve approximates data at ascending
// parameters, and knots are removed for as long as the error bound each
// removal adds to the data points it reaches stays within a tolerance.
//
// Each distinct knot value keeps a break record (its removal bound, the
// curve's own knot removal error: the largest control point move, and its
// multiplicity). A step removes the
// knot with the smallest bound, charges each data point inside the support
// of the functions it changes the distance the curve moves there (the
// curve before and after, evaluated at the point's parameter: the control
// point move times one basis function can fall short of it from order 3
// on), and then recomputes only the bounds of the neighbouring knots.
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const float GR_SAME_KNOT = 1e-5f;

// The removal bound of knot r (multiplicity s): the curve's own; a knot it
// cannot measure is kept.
float grBound(const GEO_PrimNURBCurve &c, int r, int s)
{
    const float e = c.knotRemovalError(r, s);
    return std::isfinite(e) && e >= 0 ? e : GU_NURB_BREAK_KEEP;
}

// The index of the last knot of record j's run, counting the records not
// removed.
int grRunEnd(const std::vector<GU_NURBBreak> &br, int j)
{
    int idx = -1;
    for (int q = 0; q <= j; q++)
        if (br[size_t(q)].error != GU_NURB_BREAK_GONE)
            idx += br[size_t(q)].multiplicity;
    return idx;
}

} // namespace

float
GUknotRemovalBound(const GB_NURBBasis &b, int n, int r, int s,
                   const std::function<const UT_Vector4 &(int)> &point,
                   std::vector<float> &scratch)
{
    const int k = b.getOrder(), m = b.getLength() - 1;
    const int lo = r - k, hi = r - s + 1;
    if (r < k || r > m - k || s < 1 || s > k - 1 || lo < 0 || hi >= n)
        return GU_NURB_BREAK_KEEP;
    scratch.assign(size_t(hi - lo + 1) * 4, 0.0f);
    for (int i = lo; i <= hi; i++) {
        const UT_Vector4 &P = point(i);
        for (int q = 0; q < 3; q++)
            scratch[size_t(i - lo) * 4 + size_t(q)] = P[q];
    }
    float err = -1;
    // Tolerance 0 only measures (the copy is changed only when the removal
    // moves nothing).
    if (GBremoveKnotInPlace(b.knots(), k, r, s, scratch, lo, 4, 0.0f, err) < 0 ||
        !std::isfinite(err) || err < 0)
        return GU_NURB_BREAK_KEEP;
    return err;
}

bool
GU_KnotRemovalDeviation::start(const GB_NURBBasis &b, int n, int r, int s, const float *t,
                               int count)
{
    const std::vector<float> &U = b.knots();
    const int k = b.getOrder(), len = b.getLength();
    myFirst = 0;
    myLast = -1;
    if (r < k || r > len - 1 - k || s < 1 || s > k - 1 || len != n + k || count < 0)
        return false;
    myOrder = k;
    myR = r;
    myS = s;
    myLo = std::max(0, r - k);
    myCount = std::min(n - 1, r + 1) - myLo + 1;
    myWindow.assign(U.begin() + myLo, U.begin() + myLo + myCount + k);
    std::vector<float> after(U);
    after.erase(after.begin() + r);
    GB_NURBBasis nb(after.data(), int(after.size()), k, short(b.getEndInterpolation()));

    // Only the data inside the support of the functions the removal changes
    // move.
    myFirst = int(std::lower_bound(t, t + count, U[size_t(r - k)]) - t);
    myLast = int(std::upper_bound(t, t + count, U[size_t(r + k)]) - t) - 1;
    const int range = std::max(0, myLast - myFirst + 1);
    myOldValues.assign(size_t(range) * size_t(k), 0.0f);
    myNewValues.assign(myOldValues.size(), 0.0f);
    myOldFirst.assign(size_t(range), 0);
    myNewFirst.assign(size_t(range), 0);
    for (int c = myFirst, h0 = 0, h1 = 0; c <= myLast; c++) {
        const size_t at = size_t(c - myFirst);
        const int s0 = b.findSpanHinted(t[c], h0), s1 = nb.findSpanHinted(t[c], h1);
        if (s0 < 0 || s1 < 0)
            return false;
        h0 = s0;
        h1 = s1;
        b.evalBasis(t[c], s0, 0, &myOldValues[at * size_t(k)]);
        nb.evalBasis(t[c], s1, 0, &myNewValues[at * size_t(k)]);
        myOldFirst[at] = s0 - (k - 1);
        myNewFirst[at] = s1 - (k - 1);
    }
    return true;
}

bool
GU_KnotRemovalDeviation::line(const std::function<UT_Vector4(int)> &point, float *out)
{
    const int k = myOrder, lo = myLo, cnt = myCount;
    myP.assign(size_t(cnt) * 4, 0.0f);
    myQ.assign(size_t(cnt - 1) * 4, 0.0f);
    for (int i = 0; i < cnt; i++) {
        const UT_Vector4 X = point(lo + i);
        for (int x = 0; x < 3; x++)
            myP[size_t(i) * 4 + size_t(x)] = X[x];
        myP[size_t(i) * 4 + 3] = 1.0f;
    }
    float err = 0;
    if (GBremoveKnotValues(myWindow, k, myR - lo, myS, myP.data(), cnt, 4, myQ.data(), err, 4,
                           myRemoval) < 0)
        return false;
    // Control point i before the removal, and after it: unchanged below
    // the window, shifted down by one above it.
    auto before = [&](int i) -> UT_Vector4 {
        if (i >= lo && i - lo < cnt)
            return UT_Vector4(myP[size_t(i - lo) * 4], myP[size_t(i - lo) * 4 + 1],
                              myP[size_t(i - lo) * 4 + 2], 1.0f);
        return point(i);
    };
    auto after = [&](int i) -> UT_Vector4 {
        if (i < lo)
            return point(i);
        if (i - lo < cnt - 1)
            return UT_Vector4(myQ[size_t(i - lo) * 4], myQ[size_t(i - lo) * 4 + 1],
                              myQ[size_t(i - lo) * 4 + 2], 1.0f);
        return point(i + 1);
    };
    for (int c = myFirst; c <= myLast; c++) {
        const size_t at = size_t(c - myFirst);
        float d[3] = {0, 0, 0};
        for (int m = 0; m < k; m++) {
            const UT_Vector4 X = before(myOldFirst[at] + m);
            const UT_Vector4 Y = after(myNewFirst[at] + m);
            const float a = myOldValues[at * size_t(k) + size_t(m)];
            const float e = myNewValues[at * size_t(k) + size_t(m)];
            for (int x = 0; x < 3; x++)
                d[x] += a * X[x] - e * Y[x];
        }
        out[at] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    return true;
}

int
GU_PrimNURBCurve::removeKnot(int knot, int count, int multiplicity, float tol,
                             GB_PointGroup *freedPoints, int uniquePoints)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!uniquePoints || !gdp)
        return GEO_PrimNURBCurve::removeKnot(knot, count, multiplicity, tol, freedPoints);
    // The interior control points become this curve's own, so that the
    // points the removal moves drag no other primitive along.
    GB_PointGroup *own = gdp->pointGroups().newWorkingGroup("_removeKnot_", 1);
    if (!own)
        return GEO_PrimNURBCurve::removeKnot(knot, count, multiplicity, tol, freedPoints);
    for (int i = getVertexCount() - 2; i >= 1; i--)
        own->add(getVertex(unsigned(i)).getPt());
    gdp->uniquePoints(own, 0, nullptr);
    int result = GEO_PrimNURBCurve::removeKnot(knot, count, multiplicity, tol, freedPoints);
    gdp->destroyPointGroup(own);
    return result;
}

void
GU_PrimNURBCurve::updateRanges(GB_NURBBasis *basis, const UT_VectorF &params,
                               GU_NURBRange *ranges, int count, int removed, int knot,
                               int multiplicity)
{
    const int k = basis->getOrder(), lo = params.getLow(), m = params.getHigh();
    const std::vector<float> &U = basis->knots();
    const int nk = int(U.size());
    int c = 0, shift = 0;
    for (int q = 0; q < count; q++) {
        GU_NURBRange &rg = ranges[q];
        if (rg.first == -1)
            continue;
        if (c == removed) {
            rg.first = -1;
            shift = -1;
        } else if (c >= knot - k && c < removed) {
            int t = c + k + shift;
            if (t >= 0 && t < nk) {
                int idx = std::max(rg.last, lo);
                while (idx <= m && params(idx) <= U[size_t(t)])
                    idx++;
                rg.last = idx - 1;
            }
        } else if (c > removed && c <= knot - multiplicity + 1) {
            // Record c is now function c - 1, whose support starts at the
            // knot of that index. Reading knot c instead left the range
            // stale, and data points ended farther from the curve than the
            // bound charged to them.
            int t = c + shift;
            if (t >= 0 && t < nk) {
                int idx = std::min(rg.first, m);
                while (idx >= lo && params(idx) >= U[size_t(t)])
                    idx--;
                rg.first = idx >= lo ? idx + 1 : lo;
            }
        }
        c++;
    }
}

int
GU_PrimNURBCurve::reduceKnots(const UT_VectorF &params, UT_VectorF &errors, float tol,
                              int minRemove, GB_PointGroup *freedPoints, UT_Interrupt *interrupt)
{
    GB_NURBBasis *b = nurb();
    const int lo = params.getLow(), m = params.getHigh();
    // A tolerance that is not a number compares false with every error and
    // would let every knot go whatever it costs; an infinite one is a
    // tolerance like any other.
    if (!b || isClosed() || std::isnan(tol) || m < lo || errors.getLow() > lo ||
        errors.getHigh() < m)
        return -1;
    for (int j = lo; j <= m; j++)
        if (!std::isfinite(params(j)) || (j > lo && params(j) < params(j - 1)))
            return -1;
    const int k = b->getOrder(), V = getVertexCount();
    if (b->getLength() != V + k)
        return -1;

    // Break records, one per distinct knot value.
    std::vector<GU_NURBBreak> br;
    {
        const std::vector<float> &U = b->knots();
        float value = U[0];
        br.push_back(GU_NURBBreak{0, 1});
        for (size_t i = 1; i < U.size(); i++) {
            if (std::fabs(U[i] - value) <= GR_SAME_KNOT) {
                br.back().multiplicity++;
            } else {
                value = U[i];
                br.push_back(GU_NURBBreak{0, 1});
            }
        }
    }
    const int nb = int(br.size()) - 1;
    br.front().error = br.back().error = GU_NURB_BREAK_KEEP;
    // Each record's run end, counted as the records go (grRunEnd from the
    // first record for every one would cost the square of their number).
    for (int j = 1, runEnd = br[0].multiplicity - 1; j < nb; j++) {
        runEnd += br[size_t(j)].multiplicity;
        br[size_t(j)].error = grBound(*this, runEnd, br[size_t(j)].multiplicity);
    }

    GB_PointGroup *freed = freedPoints;
    GEO_Detail *gdp = getDetail();
    if (!freed && gdp)
        freed = gdp->pointGroups().newWorkingGroup("_reduceKnots_", 1);

    std::vector<float> temp(size_t(m - lo + 1), 0.0f);
    std::vector<float> along(temp.size());
    for (int j = lo; j <= m; j++)
        along[size_t(j - lo)] = params(j);
    GU_KnotRemovalDeviation deviation;
    int removedCount = 0;
    GU_Poll intr(interrupt);
    for (;;) {
        if (intr.opInterrupt())
            break;
        int jstar = -1;
        for (int j = 0; j <= nb; j++)
            if (br[size_t(j)].error != GU_NURB_BREAK_GONE &&
                (jstar < 0 || br[size_t(j)].error <= br[size_t(jstar)].error))
                jstar = j;
        if (jstar < 0 || br[size_t(jstar)].error >= GU_NURB_BREAK_KEEP)
            break;
        const int r = grRunEnd(br, jstar);
        const int s = br[size_t(jstar)].multiplicity;
        // The removal charges every data point it reaches the distance it
        // moves the curve there, measured from the curve before and after.
        // A knot whose removal moves no control point exactly (one inserted
        // into an unchanged curve) charges nothing; the measured values
        // would only be rounding.
        int first = 0, last = -1;
        if (br[size_t(jstar)].error != 0.0f) {
            if (!deviation.start(*b, getVertexCount(), r, s, along.data(), int(along.size()))) {
                br[size_t(jstar)].error = GU_NURB_BREAK_KEEP;
                continue;
            }
            first = deviation.first();
            last = deviation.last();
            if (last >= first &&
                !deviation.line(
                    [&](int v) -> UT_Vector4 { return getVertex(unsigned(v)).getPos(); },
                    &temp[size_t(first)])) {
                br[size_t(jstar)].error = GU_NURB_BREAK_KEEP;
                continue;
            }
        }
        float maxErr = 0;
        for (int j = first; j <= last; j++) {
            temp[size_t(j)] += errors(lo + j);
            maxErr = std::max(maxErr, temp[size_t(j)]);
        }
        if (maxErr > tol && removedCount >= minRemove) {
            br[size_t(jstar)].error = GU_NURB_BREAK_KEEP;
            continue;
        }
        if (GEO_PrimNURBCurve::removeKnot(r, 1, s, -1.0f, freed) < 1) {
            br[size_t(jstar)].error = GU_NURB_BREAK_KEEP;
            continue;
        }
        for (int j = first; j <= last; j++)
            errors(lo + j) = temp[size_t(j)];
        removedCount++;
        b = nurb();
        if (b->getLength() <= 2 * k)
            break;

        // The bounds of the knots whose removal the change reaches.
        const int rlo = std::max(r - k + 1, k), rhi = std::min(r - s + k, V - 1);
        int idx = br[0].multiplicity - 1;
        for (int j = 1; j < nb; j++) {
            GU_NURBBreak &rec = br[size_t(j)];
            if (rec.error == GU_NURB_BREAK_GONE)
                continue;
            idx += rec.multiplicity;
            const int sj = rec.multiplicity;
            if (j == jstar) {
                if (sj == 1) {
                    rec.error = GU_NURB_BREAK_GONE;
                } else {
                    rec.multiplicity--;
                    rec.error = grBound(*this, idx - 1, rec.multiplicity);
                }
            } else if (idx - sj <= rhi && idx >= rlo && rec.error < GU_NURB_BREAK_KEEP) {
                rec.error = grBound(*this, j > jstar ? idx - 1 : idx, sj);
            }
        }
    }

    if (!freedPoints && freed && gdp) {
        gdp->deletePoints(*freed, 0);
        gdp->destroyPointGroup(freed);
    }
    return removedCount;
}
