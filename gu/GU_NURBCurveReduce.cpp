// Knot removal on the utility layer's NURB curve, and knot reduction
// against data points: the curve approximates data at ascending
// parameters, and knots are removed for as long as the error bound each
// removal adds to the data points it reaches stays within a tolerance.
//
// Each distinct knot value keeps a break record (its removal bound and
// multiplicity) and each basis function of the starting curve a range
// record (the data indices inside its support). A step removes the knot
// with the smallest bound, charges that bound, weighted by the basis
// function the removal changes most, to the data points of that function,
// and then recomputes only the bounds of the neighbouring knots and the
// ranges the removal moved.
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const float GR_SAME_KNOT = 1e-5f;

float grBound(const GEO_PrimNURBCurve &c, int r, int s, std::vector<float> &scratch)
{
    const GB_NURBBasis *b = c.nurb();
    if (!b)
        return GU_NURB_BREAK_KEEP;
    return GUknotRemovalBound(*b, c.getVertexCount(), r, s,
                              [&](int i) -> const UT_Vector4 & {
                                  return c.getVertex(unsigned(i)).getPos();
                              },
                              scratch);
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

// The q-th range record not marked removed, or null.
GU_NURBRange *grLiveRange(std::vector<GU_NURBRange> &ranges, int q)
{
    for (GU_NURBRange &r : ranges)
        if (r.first != -1 && q-- == 0)
            return &r;
    return nullptr;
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

int
GU_PrimNURBCurve::removeKnot(int knot, int count, int multiplicity, float tol,
                             GB_PointGroup *freedPoints, int uniquePoints)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!uniquePoints || !gdp)
        return GEO_PrimNURBCurve::removeKnot(knot, count, multiplicity, tol, freedPoints);
    // The interior control points become this curve's own, so that the
    // points the removal moves drag no other primitive along.
    GB_PointGroup *own = gdp->pointGroups().newGroup("_removeKnot_", 1);
    if (!own)
        return GEO_PrimNURBCurve::removeKnot(knot, count, multiplicity, tol, freedPoints);
    for (int i = getVertexCount() - 2; i >= 1; i--)
        own->add(getVertex(unsigned(i)).getPt());
    gdp->uniquePoints(own, 0);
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
            // knot of that index.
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
                              int minRemove, GB_PointGroup *freedPoints)
{
    GB_NURBBasis *b = nurb();
    const int lo = params.getLow(), m = params.getHigh();
    if (!b || isClosed() || !std::isfinite(tol) || m < lo || errors.getLow() > lo ||
        errors.getHigh() < m)
        return -1;
    for (int j = lo; j <= m; j++)
        if (!std::isfinite(params(j)) || (j > lo && params(j) < params(j - 1)))
            return -1;
    const int k = b->getOrder(), p = k - 1, V = getVertexCount();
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
    std::vector<float> scratch;
    br.front().error = br.back().error = GU_NURB_BREAK_KEEP;
    for (int j = 1; j < nb; j++)
        br[size_t(j)].error =
            grBound(*this, grRunEnd(br, j), br[size_t(j)].multiplicity, scratch);

    // Range records, one per basis function. A function whose support
    // starts past the last data point gets an empty range, never a bad
    // index.
    std::vector<GU_NURBRange> ranges(static_cast<size_t>(V));
    {
        const std::vector<float> &U = b->knots();
        int prevFirst = lo, prevLast = lo - 1;
        for (int i = 0; i < V; i++) {
            int first = prevFirst;
            while (first <= m && params(first) < U[size_t(i)])
                first++;
            if (first > m) {
                std::fprintf(stderr, "error in setupRange\n");
                first = std::max(prevLast, lo);
            }
            int last = first - 1;
            while (last + 1 <= m && params(last + 1) <= U[size_t(i + k)])
                last++;
            ranges[size_t(i)] = GU_NURBRange{first, last};
            prevFirst = first;
            prevLast = last;
        }
    }

    GB_PointGroup *freed = freedPoints;
    GEO_Detail *gdp = getDetail();
    if (!freed && gdp)
        freed = gdp->pointGroups().newGroup("_reduceKnots_", 1);

    std::vector<float> temp(size_t(m - lo + 1), 0.0f);
    int removedCount = 0;
    for (;;) {
        int jstar = -1;
        for (int j = 0; j <= nb; j++)
            if (br[size_t(j)].error != GU_NURB_BREAK_GONE &&
                (jstar < 0 || br[size_t(j)].error <= br[size_t(jstar)].error))
                jstar = j;
        if (jstar < 0 || br[size_t(jstar)].error >= GU_NURB_BREAK_KEEP)
            break;
        const int r = grRunEnd(br, jstar);
        const int s = br[size_t(jstar)].multiplicity;
        const float Br = br[size_t(jstar)].error;
        int i;
        float factor = 1;
        const std::vector<float> &U = b->knots();
        if ((p + s) % 2 == 0) {
            i = r - (p + s) / 2;
        } else {
            i = r - (p + s + 1) / 2 + 1;
            float span = U[size_t(i + k)] - U[size_t(i)];
            factor = span > 0 ? 1 - (U[size_t(r)] - U[size_t(i)]) / span : 1;
        }
        GU_NURBRange *rg = grLiveRange(ranges, i);
        float maxErr = 0;
        if (rg)
            for (int j = std::max(rg->first, lo); j <= std::min(rg->last, m); j++) {
                float e = errors(j) + factor * b->evaluateOne(i, params(j)) * Br;
                temp[size_t(j - lo)] = e;
                maxErr = std::max(maxErr, e);
            }
        if (maxErr > tol && removedCount >= minRemove) {
            br[size_t(jstar)].error = GU_NURB_BREAK_KEEP;
            continue;
        }
        if (GEO_PrimNURBCurve::removeKnot(r, 1, s, -1.0f, freed) < 1) {
            br[size_t(jstar)].error = GU_NURB_BREAK_KEEP;
            continue;
        }
        if (rg)
            for (int j = std::max(rg->first, lo); j <= std::min(rg->last, m); j++)
                errors(j) = temp[size_t(j - lo)];
        removedCount++;
        b = nurb();
        if (b->getLength() <= 2 * k)
            break;
        updateRanges(b, params, ranges.data(), V - 1, i, r, s);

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
                    rec.error = grBound(*this, idx - 1, rec.multiplicity, scratch);
                }
            } else if (idx - sj <= rhi && idx >= rlo && rec.error < GU_NURB_BREAK_KEEP) {
                rec.error = grBound(*this, j > jstar ? idx - 1 : idx, sj, scratch);
            }
        }
    }

    if (!freedPoints && freed && gdp) {
        gdp->deletePoints(*freed, 0);
        gdp->destroyPointGroup(freed);
    }
    return removedCount;
}
