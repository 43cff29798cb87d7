// Degree elevation of NURB surfaces: the direction is cut into Bezier
// segments by knot insertion, every segment is elevated, and the knots
// added for the cut are removed again so every knot keeps its continuity.
#include "geo/GB_Group.h"
#include "geo/GEO_CarriedValues.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBMesh.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

inline GEO_Vertex &neVtx(GEO_Hull &h, int alongU, unsigned line, unsigned idx)
{
    return alongU ? h(line, idx) : h(idx, line);
}

// Distinct knot values (tolerance as the basis's) with their multiplicity.
void neRuns(const GB_Basis &b, std::vector<float> &values, std::vector<int> &mult)
{
    b.getMultiplicities(mult);
    values.clear();
    size_t at = 0;
    for (int m : mult) {
        values.push_back(b.getKnot(int(at)));
        at += size_t(m);
    }
}

} // namespace

int
GEO_PrimNURBMesh::elevate(int alongU, int order, const GB_AttribOffsetList *attribs)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b || isDegenerate())
        return -1;
    int k = b->getOrder(), p = k - 1;
    int K = std::min(order, int(GB_Basis::theMaxOrder));
    if (k >= K)
        return -1;
    if (alongU ? isWrappedU() : isWrappedV())
        return elevateWrapped(alongU, order, attribs);
    int t = K - k, D = K - 1;
    std::vector<float> values;
    std::vector<int> mult;
    neRuns(*b, values, mult);
    if (values.size() < 2)
        return -1;
    int wasEnd = b->getEndInterpolation();
    if (!wasEnd && clamp(alongU, nullptr) < 0)
        return -1;
    b = alongU ? uNURB() : vNURB();
    neRuns(*b, values, mult);
    if (values.size() < 2) {
        if (!wasEnd)
            unclamp(alongU);
        return -1;
    }
    const std::vector<int> original = mult;
    auto insert = [&](float x, int count) {
        if (attribs)
            return alongU ? refineU(x, *attribs, count) : refineV(x, *attribs, count);
        return alongU ? refineU(x, count) : refineV(x, count);
    };
    // Bezier segments: every interior run to multiplicity p at least.
    for (size_t r = 1; r + 1 < values.size(); r++)
        if (mult[r] < p && insert(values[r], p - mult[r]) < 0)
            return -1;
    b = alongU ? uNURB() : vNURB();
    neRuns(*b, values, mult);
    if (values.size() != original.size())
        return -1;
    const int W = GB_Basis::theMaxOrder;
    float coeff[W * W] = {};
    if (b->degreeElevationCoeffs(t, coeff) < 0)
        return -1;
    int count = int(alongU ? getNumCols() : getNumRows());
    unsigned lines = alongU ? getNumRows() : getNumCols();
    const GEO_CarriedValues carried(getDetail(), attribs);
    int width = 4 + carried.entries();
    int rational = myRational;
    // The first control point of every segment: the last knot of the run
    // that starts it, less p.
    std::vector<int> segStart;
    int last = -1;
    for (size_t r = 0; r + 1 < mult.size(); r++) {
        last += mult[r];
        segStart.push_back(last - p);
    }
    int segments = int(segStart.size());
    std::vector<float> newKnots;
    for (size_t r = 0; r < values.size(); r++)
        newKnots.insert(newKnots.end(), size_t(mult[r] + t), values[r]);
    int newCount = int(newKnots.size()) - K;
    // The new basis is checked before any control point moves.
    std::unique_ptr<GB_NURBBasis> nb(
        new GB_NURBBasis(newKnots.data(), int(newKnots.size()), K, 1));
    if (!nb->isValid(newCount, 0))
        return -1;
    std::vector<std::vector<float>> result(lines);
    std::vector<float> P(size_t(count) * size_t(width));
    for (unsigned l = 0; l < lines; l++) {
        for (int c = 0; c < count; c++) {
            carried.loadControl(neVtx(*this, alongU, l, unsigned(c)), rational, &P[size_t(c) * size_t(width)]);
        }
        std::vector<float> &out = result[l];
        out.clear();
        for (int sgm = 0; sgm < segments; sgm++) {
            int s0 = segStart[size_t(sgm)];
            if (s0 < 0 || s0 + p >= count)
                return -1;
            // Neighbouring segments share their end point when the run
            // between them has multiplicity p.
            int from = sgm > 0 && mult[size_t(sgm)] == p ? 1 : 0;
            for (int i = from; i <= D; i++)
                for (int q = 0; q < width; q++) {
                    float acc = 0;
                    for (int j = std::max(0, i - t); j <= std::min(p, i); j++)
                        acc += coeff[i * W + j] * P[size_t(s0 + j) * size_t(width) + size_t(q)];
                    out.push_back(acc);
                }
        }
        if (int(out.size()) != newCount * width)
            return -1;
    }
    // The grid grows by t columns inside every segment, in segment order:
    // at the segment's first column plus p / 2 (plus 1 for orders 2 and 3).
    // The columns around them keep their points, so the end points of every
    // segment (the surface's corners among them) stay the same points, at
    // the same place: other primitives sharing them do not move.
    GEO_Detail *d = getDetail();
    for (int sgm = 0; sgm < segments; sgm++) {
        const int c0 = segStart[size_t(sgm)] + sgm * t;
        const unsigned at = unsigned(c0 + (p > 2 ? p / 2 : 1));
        for (int j = 0; j < t; j++) {
            if ((alongU ? GEO_Hull::insertCol(at, 1) : GEO_Hull::insertRow(at, 1)) < 0)
                return -1;
            // The new points start from their neighbour's values; what the
            // elevation computes is written over them below.
            for (unsigned l = 0; l < lines; l++)
                d->copyVertex(&neVtx(*this, alongU, l, at), &neVtx(*this, alongU, l, at - 1), 0);
        }
    }
    if ((alongU ? getNumCols() : getNumRows()) != unsigned(newCount))
        return -1;
    for (unsigned l = 0; l < lines; l++)
        for (int c = 0; c < newCount; c++) {
            carried.storeControl(neVtx(*this, alongU, l, unsigned(c)), rational, &result[l][size_t(c) * size_t(width)]);
        }
    if (alongU)
        setUBasis(nb.release());
    else
        setVBasis(nb.release());
    // Back to the original continuity: each interior run down to its old
    // multiplicity plus t, last run first so earlier indices stay put.
    GB_PointGroup *group = d->pointGroups().newWorkingGroup("_unrefine_", 1);
    std::vector<int> lastOfRun(values.size());
    int at = -1;
    for (size_t r = 0; r < values.size(); r++) {
        at += mult[r] + t;
        lastOfRun[r] = at;
    }
    for (size_t r = values.size() - 1; r-- > 1;) {
        int have = mult[r] + t, want = original[r] + t;
        for (int i = 0; have > want; i++, have--) {
            int res = attribs ? (alongU ? unrefineU(lastOfRun[r] - i, *attribs, have, -1.0f, group)
                                        : unrefineV(lastOfRun[r] - i, *attribs, have, -1.0f, group))
                              : (alongU ? unrefineU(lastOfRun[r] - i, have, -1.0f, group)
                                        : unrefineV(lastOfRun[r] - i, have, -1.0f, group));
            if (res != 1)
                break;
        }
    }
    d->removeUnusedPoints(group);
    d->destroyPointGroup(group);
    if (!wasEnd)
        unclamp(alongU);
    return 0;
}

int
GEO_PrimNURBMesh::elevateWrapped(int alongU, int order, const GB_AttribOffsetList *attribs)
{
    // A wrapped direction is elevated in its open form: clamped at the
    // seam when it is periodic (the seam knot to full multiplicity, which
    // keeps the shape), opened with a seam column of new points, elevated,
    // and closed again without that column. A periodic direction is
    // unclamped again at the end, so it keeps its free ends.
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    int wasEnd = b->getEndInterpolation();
    if (!wasEnd) {
        if (clamp(alongU, nullptr) < 0)
            return -1;
        b = alongU ? uNURB() : vNURB();
        if (!b || !b->getEndInterpolation())
            return -1;
    }
    if (unroll(alongU, 1) < 0)
        return -1;
    int res = elevate(alongU, order, attribs);
    GEO_Detail *d = getDetail();
    GB_PointGroup *group = d->pointGroups().newWorkingGroup("_elevate_", 1);
    unsigned last = (alongU ? getNumCols() : getNumRows()) - 1;
    unsigned lines = alongU ? getNumRows() : getNumCols();
    for (unsigned l = 0; l < lines; l++)
        if (GEO_Point *pt = neVtx(*this, alongU, l, last).getPt())
            group->add(pt);
    if (alongU) {
        GEO_Hull::deleteCol(last);
        GEO_Hull::wrapU();
    } else {
        GEO_Hull::deleteRow(last);
        GEO_Hull::wrapV();
    }
    d->removeUnusedPoints(group);
    d->destroyPointGroup(group);
    if (!wasEnd)
        unclamp(alongU);
    return res;
}

int
GEO_PrimNURBMesh::elevateUOrder(int order)
{
    return elevate(1, order, nullptr);
}

int
GEO_PrimNURBMesh::elevateUOrder(int order, const GB_AttribOffsetList &attribs)
{
    return elevate(1, order, &attribs);
}

int
GEO_PrimNURBMesh::elevateVOrder(int order)
{
    return elevate(0, order, nullptr);
}

int
GEO_PrimNURBMesh::elevateVOrder(int order, const GB_AttribOffsetList &attribs)
{
    return elevate(0, order, &attribs);
}
