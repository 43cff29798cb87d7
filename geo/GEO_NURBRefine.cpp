// Knot insertion on NURB surfaces: new control columns (rows) that keep
// the surface's shape, and growing the grid by insertion.
//
// The insertion works on a local homogeneous copy of each affected line of
// control values, so a refused insertion leaves the points, their weights
// and the rational flag exactly as they were.
#include "geo/GEO_CarriedValues.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const float REFINE_KNOT_TOL = 1e-5f;

inline GEO_Vertex &nrVtx(GEO_Hull &h, int alongU, unsigned line, unsigned idx)
{
    return alongU ? h(line, idx) : h(idx, line);
}

// The value records of the line an insertion has just opened at span: in
// every line across, the new vertex copies the vertex record (with a
// vertex list) and its point the point record (with a point list) of the
// vertex after it; when the knot was already present mult times, the
// records of span, span - 1, .. span - mult + 1 then take those of the
// vertex before each, as the positions do. Without lists the new vertex
// and point keep their defaults. Positions are written afterwards.
void nrNewLineRecords(GEO_Hull &h, int alongU, int span, int mult,
                      const GB_AttribOffsetList *pointAttribs,
                      const GB_AttribOffsetList *vertexAttribs)
{
    if (!pointAttribs && !vertexAttribs)
        return;
    const GEO_Detail *d = h.getDetail();
    const int vertexSize = d->vertexAttribs().getDataSize();
    const int pointSize = d->pointAttribs().getDataSize();
    const unsigned across = alongU ? h.getNumRows() : h.getNumCols();
    const int count = int(alongU ? h.getNumCols() : h.getNumRows());
    auto copy = [&](unsigned l, int to, int from) {
        GEO_Vertex &dst = nrVtx(h, alongU, l, unsigned(to));
        const GEO_Vertex &src = nrVtx(h, alongU, l, unsigned(from));
        if (vertexAttribs)
            dst.copyAttributes(src, vertexSize);
        if (pointAttribs && dst.getPt() && src.getPt() && dst.getPt() != src.getPt())
            dst.getPt()->copyValuesFrom(src.getPt()->getData(), pointSize);
    };
    for (unsigned l = 0; l < across; l++) {
        copy(l, span, (span + 1) % count);
        for (int i = span; i > span - mult && i >= 1; i--)
            copy(l, i, i - 1);
    }
}

} // namespace

int
GEO_PrimNURBMesh::prepareRefine(int alongU, float u, int &span, int &shift, int &unrolled)
{
    span = 0;
    shift = 0;
    unrolled = 0;
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b || isDegenerate())
        return -1;
    int p = b->getOrder() - 1;
    // The parameter is checked before anything changes.
    int r = b->getKnotMultiplicity(u, span);
    if (r < 0 || span < 0)
        return -1;
    if ((alongU ? isWrappedU() : isWrappedV()) && b->getEndInterpolation()) {
        // Open with a seam line that shares line 0's points; the knots
        // already cover it.
        if (unroll(alongU, 0) < 0)
            return -1;
        unrolled = 1;
    }
    int lines = int(alongU ? getNumCols() : getNumRows());
    int c = std::max(lines - 1, p);
    if (span < p)
        shift = p - span;
    else if (span > c)
        shift = c - span;
    if (shift) {
        if ((alongU ? cycleU(shift, 0) : cycleV(shift, 0)) != 0) {
            span += shift;
        } else {
            // The knots did not rotate (order 2): the grid goes back.
            if (alongU)
                GEO_Hull::cycleU(-shift, 0);
            else
                GEO_Hull::cycleV(-shift, 0);
            shift = 0;
        }
    }
    return r;
}

void
GEO_PrimNURBMesh::finishRefine(int alongU, int &span, int shift, int unrolled)
{
    if (shift && (alongU ? cycleU(-shift, 0) : cycleV(-shift, 0)) != 0)
        span -= shift;
    if (unrolled) {
        if (alongU) {
            GEO_Hull::deleteCol(getNumCols() - 1);
            GEO_Hull::wrapU();
        } else {
            GEO_Hull::deleteRow(getNumRows() - 1);
            GEO_Hull::wrapV();
        }
    }
}

int
GEO_PrimNURBMesh::prepareRefineU(float u, int &span, int &shift, int &unrolled)
{
    return prepareRefine(1, u, span, shift, unrolled);
}

int
GEO_PrimNURBMesh::prepareRefineV(float v, int &span, int &shift, int &unrolled)
{
    return prepareRefine(0, v, span, shift, unrolled);
}

void
GEO_PrimNURBMesh::finishRefineU(int &span, int shift, int unrolled)
{
    finishRefine(1, span, shift, unrolled);
}

void
GEO_PrimNURBMesh::finishRefineV(int &span, int shift, int unrolled)
{
    finishRefine(0, span, shift, unrolled);
}

int
GEO_PrimNURBMesh::refine(int alongU, float u, const GB_AttribOffsetList *pointAttribs,
                         const GB_AttribOffsetList *vertexAttribs, int count)
{
    int span, shift, unrolled;
    int r = prepareRefine(alongU, u, span, shift, unrolled);
    if (r < 0)
        return -1;
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    int p = b->getOrder() - 1;
    auto lineCount = [&]() { return int(alongU ? getNumCols() : getNumRows()); };
    // Success answers the span after finishing; a failure stays -1 after
    // the grid is put back.
    auto finish = [&](bool ok) {
        finishRefine(alongU, span, shift, unrolled);
        return ok ? span + 1 : -1;
    };
    count = std::min(count, p - r);
    if (count <= 0)
        return finish(true);
    // The knots as they were and the new values of every line, in lists
    // the detail lends.
    GEO_Detail *d = getDetail();
    GEO_ScratchList<float> heldKnots(d ? &d->floatScratch() : nullptr);
    GEO_ScratchList<std::vector<float>> heldLines(d ? &d->floatRowsScratch() : nullptr);
    std::vector<float> &knots = *heldKnots;
    knots = b->knots();
    // The insertion works on control rows span - p .. span of the line: a
    // knot vector that puts the span past the line's last row (more knots
    // than the vertices call for) is refused.
    if (span >= int(knots.size()) || span - p < 0 || span > lineCount())
        return finish(false);
    if (std::fabs(u - knots[size_t(span)]) <= REFINE_KNOT_TOL)
        u = knots[size_t(span)];
    const GEO_CarriedValues carried(d, pointAttribs, vertexAttribs);
    int width = 4 + carried.entries();
    int rational = myRational;
    int n = lineCount();
    unsigned lines = alongU ? getNumRows() : getNumCols();
    // New lines: every line grows by count entries.
    std::vector<std::vector<float>> &result = *heldLines;
    if (result.size() < lines)
        result.resize(lines);
    for (unsigned l = 0; l < lines; l++) {
        std::vector<float> &P = result[l];
        P.assign(size_t(n) * size_t(width), 0.0f);
        for (int i = 0; i < n; i++)
            carried.loadControl(nrVtx(*this, alongU, l, unsigned(i)), rational,
                                &P[size_t(i) * size_t(width)]);
        GBinsertKnotValues(P, width, knots, u, span, r, p, count);
    }
    // The grid grows by count lines at span, each with its value records.
    const int atKnot = r > 0 && u == knots[size_t(span)] ? r : 0;
    for (int j = 0; j < count; j++) {
        if ((alongU ? GEO_Hull::insertCol(unsigned(span), 1)
                    : GEO_Hull::insertRow(unsigned(span), 1)) < 0)
            return finish(false);
        nrNewLineRecords(*this, alongU, span, atKnot, pointAttribs, vertexAttribs);
    }
    int lo = std::max(span - p, 0), hi = std::min(span + count, lineCount() - 1);
    for (unsigned l = 0; l < lines; l++)
        for (int i = lo; i <= hi; i++) {
            carried.storeControl(nrVtx(*this, alongU, l, unsigned(i)), rational, &result[l][size_t(i) * size_t(width)]);
        }
    b->insertKnot(u, span, count, alongU ? isWrappedU() : isWrappedV());
    return finish(true);
}

namespace {

// The span of x in knots U for n + 1 control values of degree p: the last
// knot at or below x, kept within p .. n.
int nrSpan(const std::vector<double> &U, int n, int p, double x)
{
    int i = int(std::upper_bound(U.begin(), U.end(), x) - U.begin()) - 1;
    return std::max(p, std::min(i, n));
}

// All knots X (sorted) inserted at once into the control values P of one
// line (n + 1 values of width w, degree p, knots U), giving the n + 1 +
// X.size() values Q for the refined knots Ubar (the merge of U and X).
void nrRefineLine(const double *P, int n, int p, int w, const std::vector<double> &U,
                  const std::vector<double> &Ubar, const std::vector<double> &X, double *Q)
{
    const int r = int(X.size()) - 1;
    const int a = nrSpan(U, n, p, X.front());
    const int b = nrSpan(U, n, p, X.back()) + 1;
    auto q = [&](int i) { return Q + size_t(i) * size_t(w); };
    auto pv = [&](int i) { return P + size_t(i) * size_t(w); };
    for (int j = 0; j <= a - p; j++)
        std::copy(pv(j), pv(j) + w, q(j));
    for (int j = b - 1; j <= n; j++)
        std::copy(pv(j), pv(j) + w, q(j + r + 1));
    int i = b + p - 1, k = b + p + r;
    for (int j = r; j >= 0; j--) {
        while (X[size_t(j)] <= U[size_t(i)] && i > a) {
            std::copy(pv(i - p - 1), pv(i - p - 1) + w, q(k - p - 1));
            k--;
            i--;
        }
        std::copy(q(k - p), q(k - p) + w, q(k - p - 1));
        for (int l = 1; l <= p; l++) {
            const int ind = k - p + l;
            double alfa = Ubar[size_t(k + l)] - X[size_t(j)];
            if (alfa == 0.0) {
                std::copy(q(ind), q(ind) + w, q(ind - 1));
                continue;
            }
            const double den = Ubar[size_t(k + l)] - U[size_t(i - p + l)];
            alfa = den != 0.0 ? alfa / den : 0.0;
            double *lo = q(ind - 1);
            const double *hi = q(ind);
            for (int e = 0; e < w; e++)
                lo[e] = alfa * lo[e] + (1.0 - alfa) * hi[e];
        }
        k--;
    }
}

} // namespace

int
GEO_PrimNURBMesh::refineMany(int alongU, const float *values, int n,
                             const GB_AttribOffsetList *pointAttribs,
                             const GB_AttribOffsetList *vertexAttribs, int count)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b)
        return -1;
    if (n <= 0 || !values)
        return 0;
    auto lineCount = [&]() { return int(alongU ? getNumCols() : getNumRows()); };
    auto oneByOne = [&]() {
        for (int i = 0; i < n; i++)
            refine(alongU, values[i], pointAttribs, vertexAttribs, count);
        return 0;
    };
    const int p = b->getOrder() - 1;
    const int N = lineCount();
    // Wrapped lines are unrolled and cycled per knot; those, and knot
    // vectors that do not match the grid, go one knot at a time.
    if ((alongU ? isWrappedU() : isWrappedV()) || isDegenerate() || p < 1 ||
        int(b->knots().size()) != N + p + 1)
        return oneByOne();
    // Every list of the batch is lent by the detail, so that a surface
    // refined every frame allocates nothing once warm.
    GEO_Detail *d = getDetail();
    GEO_ScratchList<GB_NURBBasis> heldBasis(d ? &d->basisScratch() : nullptr);
    GEO_ScratchLender<double> *doubles = d ? &d->doubleScratch() : nullptr;
    GEO_ScratchLender<int> *ints = d ? &d->intScratch() : nullptr;
    GEO_ScratchList<double> heldU(doubles), heldUbar(doubles), heldX(doubles), heldP(doubles),
        heldQ(doubles);
    GEO_ScratchList<int> heldPlan(ints), heldOrder(ints);
    // The knot vector is refined first, one value after the other, exactly
    // as the single insertions would refine it.
    if (heldBasis->empty())
        heldBasis->push_back(*b);
    else
        heldBasis->front().assignFrom(*b);
    GB_NURBBasis &refined = heldBasis->front();
    // Each insertion as its span, its count of copies and the copies of
    // its value the knot vector held already.
    std::vector<int> &plan = *heldPlan;
    plan.clear();
    int lines = N;
    for (int k = 0; k < n; k++) {
        float u = values[k];
        int span = 0;
        const int r = refined.getKnotMultiplicity(u, span);
        if (r < 0 || span < 0)
            continue;
        if (span < p || span > std::max(lines - 1, p))
            return oneByOne();
        const int c = std::min(count, p - r);
        if (c <= 0)
            continue;
        const std::vector<float> &K = refined.knots();
        if (std::fabs(u - K[size_t(span)]) <= REFINE_KNOT_TOL)
            u = K[size_t(span)];
        if (r > 0 && u != K[size_t(span)])
            return oneByOne();
        if (refined.insertKnot(u, span, c, 0) < 0)
            return oneByOne();
        plan.insert(plan.end(), {span, c, r});
        lines += c;
    }
    if (plan.empty())
        return 0;
    std::vector<double> &U = *heldU, &Ubar = *heldUbar;
    U.assign(b->knots().begin(), b->knots().end());
    Ubar.assign(refined.knots().begin(), refined.knots().end());
    // The inserted knots: what the refined vector holds beyond the old one.
    std::vector<double> &X = *heldX;
    X.clear();
    for (size_t i = 0, j = 0; j < Ubar.size(); j++) {
        if (i < U.size() && U[i] == Ubar[j])
            i++;
        else
            X.push_back(Ubar[j]);
    }
    if (X.size() != size_t(lines - N))
        return oneByOne();
    const GEO_CarriedValues carried(d, pointAttribs, vertexAttribs);
    const int width = 4 + carried.entries();
    const int rational = myRational;
    const unsigned others = alongU ? getNumRows() : getNumCols();
    // The old line each line holds once the new ones are in (-1 for new).
    std::vector<int> &order = *heldOrder;
    order.resize(static_cast<size_t>(N));
    for (int i = 0; i < N; i++)
        order[size_t(i)] = i;
    for (size_t k = 0; k < plan.size(); k += 3)
        order.insert(order.begin() + plan[k], size_t(plan[k + 1]), -1);
    // The grid grows line by line where the single insertions grow it,
    // with the value records they give. The old vertices keep their points,
    // only their places move.
    for (size_t k = 0; k < plan.size(); k += 3)
        for (int j = 0; j < plan[k + 1]; j++) {
            if ((alongU ? GEO_Hull::insertCol(unsigned(plan[k]), 1)
                        : GEO_Hull::insertRow(unsigned(plan[k]), 1)) < 0)
                return -1;
            nrNewLineRecords(*this, alongU, plan[k], plan[k + 2], pointAttribs, vertexAttribs);
        }
    // Only lines from the first changed span to the last one differ, and
    // they depend only on the old lines from and to those spans.
    const int firstSpan = nrSpan(U, N - 1, p, X.front());
    const int lastSpan = nrSpan(U, N - 1, p, X.back());
    const int lo = std::max(firstSpan - p, 0);
    const int hi = std::min(lastSpan + int(X.size()), lines - 1);
    // Values of one control vertex: x, y, z, w (times w when rational),
    // then the listed point and vertex values (likewise scaled). A block of
    // grid lines across the other direction is one value of the insertion,
    // so one pass refines them all; the grid is read and written row by
    // row, and blocks stay small enough to reuse their memory.
    const size_t perLine = size_t(N + lines) * size_t(width) * sizeof(double);
    const unsigned block =
        unsigned(std::max<size_t>(1, std::min<size_t>(others, (size_t(48) << 10) / perLine)));
    const size_t blockWidth = size_t(block) * size_t(width);
    std::vector<double> &P = *heldP, &Q = *heldQ;
    P.assign(size_t(N) * blockWidth, 0.0);
    Q.assign(size_t(lines) * blockWidth, 0.0);
    const unsigned rows = getNumRows(), cols = getNumCols();
    for (unsigned l0 = 0; l0 < others; l0 += block) {
        const unsigned l1 = std::min(others, l0 + block);
        const size_t lineWidth = size_t(l1 - l0) * size_t(width);
        // Rows (columns) of the grid in this block.
        const unsigned r0 = alongU ? l0 : 0, r1 = alongU ? l1 : rows;
        const unsigned c0 = alongU ? 0 : l0, c1 = alongU ? cols : l1;
        for (unsigned r = r0; r < r1; r++)
            for (unsigned c = c0; c < c1; c++) {
                // Line index i along the refined direction, l across it.
                const unsigned i = alongU ? c : r, l = (alongU ? r : c) - l0;
                const int old = order[i];
                if (old < firstSpan - p || old > lastSpan)
                    continue;
                carried.loadControl((*this)(r, c), rational,
                                    &P[size_t(old) * lineWidth + size_t(l) * size_t(width)]);
            }
        nrRefineLine(P.data(), N - 1, p, int(lineWidth), U, Ubar, X, Q.data());
        for (unsigned r = r0; r < r1; r++)
            for (unsigned c = c0; c < c1; c++) {
                const int i = int(alongU ? c : r);
                if (i < lo || i > hi)
                    continue;
                const unsigned l = (alongU ? r : c) - l0;
                carried.storeControl((*this)(r, c), rational,
                                     &Q[size_t(i) * lineWidth + size_t(l) * size_t(width)]);
            }
    }
    b->knots() = refined.knots();
    return 0;
}

int
GEO_PrimNURBMesh::refineU(float u, int count)
{
    return refine(1, u, nullptr, nullptr, count);
}

int
GEO_PrimNURBMesh::refineU(float u, const GB_AttribOffsetList *pointAttribs,
                          const GB_AttribOffsetList *vertexAttribs, int count)
{
    return refine(1, u, pointAttribs, vertexAttribs, count);
}

int
GEO_PrimNURBMesh::refineU(float u, const GB_AttribOffsetList &list, int count)
{
    return list.isVertexList() ? refine(1, u, nullptr, &list, count)
                               : refine(1, u, &list, nullptr, count);
}

int
GEO_PrimNURBMesh::refineV(float v, int count)
{
    return refine(0, v, nullptr, nullptr, count);
}

int
GEO_PrimNURBMesh::refineV(float v, const GB_AttribOffsetList *pointAttribs,
                          const GB_AttribOffsetList *vertexAttribs, int count)
{
    return refine(0, v, pointAttribs, vertexAttribs, count);
}

int
GEO_PrimNURBMesh::refineV(float v, const GB_AttribOffsetList &list, int count)
{
    return list.isVertexList() ? refine(0, v, nullptr, &list, count)
                               : refine(0, v, &list, nullptr, count);
}

namespace {

int nrRefineLines(GEO_PrimNURBMesh &s, int alongU, int want, int firstKnot, int lastKnot)
{
    GB_Basis *b = alongU ? s.getUBasis() : s.getVBasis();
    if (!b)
        return -1;
    int have = int(alongU ? s.getNumCols() : s.getNumRows());
    int add;
    if (want < 0) {
        add = -want;
    } else {
        if (want < have)
            return -1;
        add = want - have;
    }
    if (!add)
        return 0;
    if (add > (1 << 20))
        return -1;
    GEO_Detail *d = s.getDetail();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = nullptr;
    if (d->vertexAttribs().getFloatOffsets(vl) > 0 && vl.entries())
        list = &vl;
    else if (d->pointAttribs().getFloatOffsets(pl) > 0 && pl.entries())
        list = &pl;
    int p = b->getOrder() - 1;
    if (firstKnot < 0)
        firstKnot = p;
    if (lastKnot < 0) {
        int vs, ve;
        b->getValidInterval(vs, ve);
        lastKnot = ve;
    }
    for (int t = 0; t < add; t++) {
        int sp = b->findWidestSpan(firstKnot, lastKnot + t);
        if (sp < 0 || sp + 1 >= b->getLength())
            return -1;
        float x = (b->getKnot(sp) + b->getKnot(sp + 1)) * 0.5f;
        int res = alongU ? (list ? s.refineU(x, *list, 1) : s.refineU(x, 1))
                         : (list ? s.refineV(x, *list, 1) : s.refineV(x, 1));
        if (res < 0)
            return -1;
    }
    return 0;
}

} // namespace

int
GEO_PrimNURBMesh::refineColumns(int cols, int firstKnot, int lastKnot)
{
    return nrRefineLines(*this, 1, cols, firstKnot, lastKnot);
}

int
GEO_PrimNURBMesh::refineRows(int rows, int firstKnot, int lastKnot)
{
    return nrRefineLines(*this, 0, rows, firstKnot, lastKnot);
}

int
GEO_PrimNURBMesh::attachNURB(int alongU, const GEO_Primitive *otherPrim, int blend, float bias,
                             float tangent, int closeKnots, GB_PointGroup *freedPoints)
{
    // The surfaces must fit before anything changes: only NURB surfaces
    // join (a Bezier surface too is refused; the join operator makes its
    // surfaces of one type first).
    const auto *other = dynamic_cast<const GEO_PrimNURBMesh *>(otherPrim);
    if (!other || other->getTypeId() != GEOPRIMNURBSURF || !uNURB() || !vNURB() ||
        !other->uNURB() || !other->vNURB())
        return -1;
    if (getUOrder() != other->getUOrder() || getVOrder() != other->getVOrder())
        return -1;
    if (alongU ? (isWrappedU() || other->isWrappedU() || getNumRows() != other->getNumRows())
               : (isWrappedV() || other->isWrappedV() || getNumCols() != other->getNumCols()))
        return -1;
    tangent = std::max(0.0f, std::min(1.0f, tangent));
    const int self = other == this;
    GEO_Detail *d = getDetail();
    auto join = [&](const GEO_Primitive *o, int bl, float bi, float ta, int ck) {
        return alongU ? GEO_SplineSurface::attachU(o, bl, bi, ta, ck, freedPoints)
                      : GEO_SplineSurface::attachV(o, bl, bi, ta, ck, freedPoints);
    };
    // The partner as changed for the join: a copy with new points, deleted
    // with its points afterwards.
    auto partner = [&]() -> GEO_PrimNURBMesh * {
        if (self)
            return this;
        return dynamic_cast<GEO_PrimNURBMesh *>(other->copy(0));
    };
    auto release = [&](GEO_PrimNURBMesh *o) {
        if (o && o != this)
            d->deletePrimitive(o, 1);
    };
    int k = alongU ? getUOrder() : getVOrder();
    int res;
    if (blend) {
        if (tangent <= 0) {
            res = join(other, 0, bias, 0, 0);
        } else if (tangent >= 1) {
            res = join(other, blend, bias, tangent, closeKnots);
        } else {
            GEO_PrimNURBMesh *o = partner();
            if (!o)
                return -1;
            const GB_Basis *mb = alongU ? getUBasis() : getVBasis();
            int c = mb->getLength();
            float a = mb->getKnot(c - k - 1), b = mb->getKnot(c - k);
            if (a < b)
                insertKnotWithAttributes(alongU, a + (1 - tangent) * (b - a), 1);
            const GB_Basis *ob = alongU ? o->getUBasis() : o->getVBasis();
            float a2 = ob->getKnot(k - 1), b2 = ob->getKnot(k);
            if (a2 < b2)
                o->insertKnotWithAttributes(alongU, a2 + tangent * (b2 - a2), 1);
            res = join(o, blend, bias, tangent, closeKnots);
            release(o);
        }
    } else if (k > 2 && tangent != 0 && closeKnots) {
        GEO_PrimNURBMesh *o = partner();
        if (!o)
            return -1;
        int e = alongU ? getUEndInterpolation() : getVEndInterpolation();
        if (e)
            unclamp(alongU);
        if (o != this)
            o->unclamp(alongU);
        res = join(o, 0, bias, tangent, closeKnots);
        if (res == 0 && e)
            clamp(alongU, nullptr);
        release(o);
    } else {
        res = join(other, 0, bias, tangent, closeKnots);
    }
    if (res == 0 && !self) {
        if (alongU)
            appendProfilesU(*other);
        else
            appendProfilesV(*other);
    }
    return res;
}

int
GEO_PrimNURBMesh::attachU(const GEO_Primitive *other, int blend, float bias, float tangent,
                          int closeKnots, GB_PointGroup *freedPoints)
{
    return attachNURB(1, other, blend, bias, tangent, closeKnots, freedPoints);
}

int
GEO_PrimNURBMesh::attachV(const GEO_Primitive *other, int blend, float bias, float tangent,
                          int closeKnots, GB_PointGroup *freedPoints)
{
    return attachNURB(0, other, blend, bias, tangent, closeKnots, freedPoints);
}

// -- Grids by forward differencing ---------------------------------------------------------

// -- Reparameterisation --------------------------------------------------------------------------

void
GEO_PrimNURBMesh::reparameterize(int alongU, int mode)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b || mode < 0 || mode > 2)
        return;
    if (mode == 0) {
        b->respaceUniformly();
        return;
    }
    // Distances between the lines (columns along U, rows along V), each
    // difference averaged over the other direction.
    int n = b->getLength() - b->getOrder();
    int lines = int(alongU ? getNumCols() : getNumRows());
    int across = int(alongU ? getNumRows() : getNumCols());
    if (n < 2 || lines < 1 || across < 1)
        return;
    auto at = [&](int line, int i) -> UT_Vector4 {
        line = ((line % lines) + lines) % lines;
        const GEO_Vertex &v = alongU ? (*this)(unsigned(i), unsigned(line))
                                     : (*this)(unsigned(line), unsigned(i));
        return v.getPt() ? v.getPt()->getPos() : UT_Vector4(0, 0, 0, 1);
    };
    std::vector<float> steps(size_t(n), 0.0f);
    for (int c = 1; c <= n - 1; c++) {
        double d[3] = {0, 0, 0};
        for (int i = 0; i < across; i++) {
            UT_Vector4 a = at(c, i), z = at(c - 1, i);
            for (int q = 0; q < 3; q++)
                d[q] += double(a[q] - z[q]);
        }
        double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / across;
        steps[size_t(c)] = float(mode == 1 ? len : std::sqrt(len));
    }
    b->respaceFromSteps(steps);
}

void
GEO_PrimNURBMesh::reparameterizeU(int mode)
{
    reparameterize(1, mode);
}

void
GEO_PrimNURBMesh::reparameterizeV(int mode)
{
    reparameterize(0, mode);
}

// -- Knot removal ------------------------------------------------------------------------------

namespace {

} // namespace

int
GEO_PrimNURBMesh::removeKnotAlong(int alongU, int r, const GB_AttribOffsetList *attribs, int s,
                                  float tolerance, GB_PointGroup *group)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    int wrapped = alongU ? isWrappedU() : isWrappedV();
    if (!b || (wrapped && !b->getEndInterpolation()) || isDegenerate())
        return 0;
    int k = b->getOrder(), p = k - 1;
    const std::vector<float> U = b->knots();
    int m = int(U.size()) - 1;
    // Only interior knots, whose formulas stay inside the knot vector.
    if (r < k || r > m - k)
        return 0;
    if (s == 0) {
        s = 1;
        for (int i = r - 1; i >= 0 && U[size_t(i)] == U[size_t(r)]; i--)
            s++;
    }
    if (s < 1 || s > p)
        return 0;
    int count = int(alongU ? getNumCols() : getNumRows());
    unsigned lines = alongU ? getNumRows() : getNumCols();
    if (count < 2 || r - p - 1 < 0)
        return 0;
    const GEO_CarriedValues carried(getDetail(), attribs);
    int width = 4 + carried.entries();
    int rational = myRational;
    // Every line is worked out first: the removal happens for all lines
    // or for none. The new lines lie one after the other in one block, and
    // one scratch serves every line's removal.
    const size_t newLine = size_t(count - 1) * size_t(width);
    std::vector<float> result(size_t(lines) * newLine, 0.0f);
    std::vector<float> P(size_t(count) * size_t(width));
    GB_KnotRemovalScratch scratch;
    for (unsigned l = 0; l < lines; l++) {
        for (int c = 0; c < count; c++) {
            carried.loadControl(nrVtx(*this, alongU, l, unsigned(c)), rational, &P[size_t(c) * size_t(width)]);
        }
        float err;
        if (GBremoveKnotValues(U, k, r, s, P.data(), count, width, &result[l * newLine], err, 4,
                               scratch) < 0)
            return 0;
        if (tolerance != -1.0f && !(err <= tolerance))
            return 0;
    }
    GEO_Detail *d = getDetail();
    GB_PointGroup *own = nullptr;
    if (!group)
        group = own = d->pointGroups().newWorkingGroup("_unrefine_", 1);
    // With a list, the records behind the middle of the removed span move
    // one place down whole, the values not listed as they are; the listed
    // ones are written over below.
    const int fout = (2 * r - s - p) / 2;
    const int vertexSize = d->vertexAttribs().getDataSize();
    const int pointSize = d->pointAttribs().getDataSize();
    for (unsigned l = 0; l < lines; l++) {
        GEO_Vertex &lastV = nrVtx(*this, alongU, l, unsigned(count - 1));
        if (lastV.getPt() && group)
            group->add(lastV.getPt());
        for (int c = std::max(fout + 1, 1); attribs && c < count; c++) {
            GEO_Vertex &to = nrVtx(*this, alongU, l, unsigned(c - 1));
            const GEO_Vertex &from = nrVtx(*this, alongU, l, unsigned(c));
            if (attribs->isVertexList())
                to.copyAttributes(from, vertexSize);
            else if (to.getPt() && from.getPt() && to.getPt() != from.getPt())
                to.getPt()->copyValuesFrom(from.getPt()->getData(), pointSize);
        }
        for (int c = 0; c < count - 1; c++) {
            carried.storeControl(nrVtx(*this, alongU, l, unsigned(c)), rational,
                                 &result[l * newLine + size_t(c) * size_t(width)]);
        }
    }
    if (alongU)
        GEO_Hull::deleteCol(unsigned(count - 1));
    else
        GEO_Hull::deleteRow(unsigned(count - 1));
    b->knots().erase(b->knots().begin() + r);
    if (own) {
        d->removeUnusedPoints(own);
        d->destroyPointGroup(own);
    }
    return 1;
}

int
GEO_PrimNURBMesh::unrefineU(int knotIndex, int multiplicity, float tolerance,
                            GB_PointGroup *group)
{
    return removeKnotAlong(1, knotIndex, nullptr, multiplicity, tolerance, group);
}

int
GEO_PrimNURBMesh::unrefineU(int knotIndex, const GB_AttribOffsetList &attribs, int multiplicity,
                            float tolerance, GB_PointGroup *group)
{
    return removeKnotAlong(1, knotIndex, &attribs, multiplicity, tolerance, group);
}

int
GEO_PrimNURBMesh::unrefineV(int knotIndex, int multiplicity, float tolerance,
                            GB_PointGroup *group)
{
    return removeKnotAlong(0, knotIndex, nullptr, multiplicity, tolerance, group);
}

int
GEO_PrimNURBMesh::unrefineV(int knotIndex, const GB_AttribOffsetList &attribs, int multiplicity,
                            float tolerance, GB_PointGroup *group)
{
    return removeKnotAlong(0, knotIndex, &attribs, multiplicity, tolerance, group);
}

float
GEO_PrimNURBMesh::computeRemovalError(int isU, int line, int r, int s) const
{
    GB_KnotRemovalScratch scratch;
    return computeRemovalError(isU, line, r, s, scratch);
}

float
GEO_PrimNURBMesh::computeRemovalError(int isU, int line, int r, int s,
                                      GB_KnotRemovalScratch &scratch) const
{
    const GB_NURBBasis *b = isU ? uNURB() : vNURB();
    if (!b)
        return -1;
    int k = b->getOrder(), p = k - 1;
    const std::vector<float> &U = b->knots();
    int m = int(U.size()) - 1;
    int count = int(isU ? getNumCols() : getNumRows());
    int lines = int(isU ? getNumRows() : getNumCols());
    if (r < k || r > m - k || s < 1 || s > p || line < 0 || line >= lines || count < 2)
        return -1;
    // The estimate takes the positions as stored (it does not homogenize)
    // and measures x, y and z only; the weights are left out of the distance.
    // The removal reads control points r - k .. r - s + 1 only (read around
    // the line, as a wrapped direction reaches past its end): only they are
    // copied, so that measuring every knot of every line costs a few points
    // each rather than the whole line each.
    const int base = r - k, window = r - s + 2 - base;
    scratch.values.resize(size_t(window) * 4);
    for (int i = 0; i < window; i++) {
        const int c = (base + i) % count;
        const UT_Vector4 &X = isU ? ctl(line, c) : ctl(c, line);
        float *to = &scratch.values[size_t(i) * 4];
        to[0] = X.x();
        to[1] = X.y();
        to[2] = X.z();
        to[3] = X.w();
    }
    float err;
    if (GBknotRemovalError(U, k, r, s, scratch.values.data(), window, base, 4, err, 3,
                           scratch) < 0)
        return -1;
    return err;
}
