/*
 * Evaluates, restructures and drags a surface that has one NURB basis per direction: columns go
 * with the U basis, rows with the V basis. Structural edits change the grid through GEO_Hull and
 * bring the basis of the same direction into step, so neither side may be edited alone. Evaluation
 * first finds a knot span in each direction and turns it into the first control line that acts
 * there. The drags pick control lines by Greville abscissa, may insert a knot to narrow the
 * effect, scale the offset by the basis weights, and refresh the cached points last.
 */
#include "geo/GEO_PrimNURBMesh.h"

#include "geo/GEO_Detail.h"
#include "math/UT_BoundingBox.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Row width of the local basis tables and the exclusive upper limit on the rates that may be asked
// for.
const int NM_W = GB_Basis::theMaxOrder;
// Used in knot units, both for parameters just outside the domain and for recognising a freshly
// inserted knot.
const float NM_TOL = 1e-5f;

// The span of x on b from the hint, or -1 when b is missing, too short or
// x lies outside its valid domain (beyond the tolerance).
int nmSpanOf(const GB_NURBBasis *b, float x, int hint)
{
    if (!b)
        return -1;
    const int p = b->getOrder(), n = b->getLength();
    // Here p is the order, not the degree. With order 4 and 11 knots the domain runs from knot 3
    // to knot 7. The length test comes first, so both knot indices exist when they are read.
    if (n < 2 * p || x < b->getKnot(p - 1) - NM_TOL || x > b->getKnot(n - p) + NM_TOL)
        return -1;
    const int span = b->findSpanHinted(x, hint);
    // For order 4 and 11 knots the usable spans are 3 .. 6. A lower one would give a negative
    // first control line in the callers, so it counts as a failure.
    return span < p - 1 || span > n - p - 1 ? -1 : span;
}

// The basis values of both directions (the du-th and dv-th rates, or with
// tables rows of every rate up to them), both spans found before anything
// is written; -1 when a parameter lies outside its domain.
int nmBothBases(const GB_NURBBasis *ub, const GB_NURBBasis *vb, float u, float v, float *uOut,
                float *vOut, int &firstRow, int &firstCol, int du, int dv, int uHint, int vHint,
                int tables)
{
    // A rate at or above NM_W is refused before either basis is asked.
    if (du < 0 || dv < 0 || du >= NM_W || dv >= NM_W)
        return -1;
    const int su = nmSpanOf(ub, u, uHint), sv = nmSpanOf(vb, v, vHint);
    if (su < 0 || sv < 0)
        return -1;
    if (tables) {
        ub->evalBasisRates(u, su, du, uOut);
        vb->evalBasisRates(v, sv, dv, vOut);
    } else {
        ub->evalBasis(u, su, du, uOut);
        vb->evalBasis(v, sv, dv, vOut);
    }
    firstCol = su - ub->getOrder() + 1;
    firstRow = sv - vb->getOrder() + 1;
    return 0;
}

} // namespace

GB_NURBBasis *
GEO_PrimNURBMesh::uNURB() const
{
    return dynamic_cast<GB_NURBBasis *>(myUBasis.get());
}

GB_NURBBasis *
GEO_PrimNURBMesh::vNURB() const
{
    return dynamic_cast<GB_NURBBasis *>(myVBasis.get());
}

GB_Basis *
GEO_PrimNURBMesh::newBasis() const
{
    return new GB_NURBBasis(8, 4);
}

int
GEO_PrimNURBMesh::getUEndInterpolation() const
{
    const GB_NURBBasis *b = uNURB();
    return b ? b->getEndInterpolation() : 0;
}

int
GEO_PrimNURBMesh::getVEndInterpolation() const
{
    const GB_NURBBasis *b = vNURB();
    return b ? b->getEndInterpolation() : 0;
}

// -- Basis values -------------------------------------------------------------------------

int
GEO_PrimNURBMesh::computeDirBasis(const GB_NURBBasis *b, float u, float *values, int &first,
                                  int du, int hint) const
{
    // A rate out of range skips the span search, and a failure of either kind leaves values and
    // first untouched.
    int span = du < 0 || du >= NM_W ? -1 : nmSpanOf(b, u, hint);
    if (span < 0)
        return -1;
    b->evalBasis(u, span, du, values);
    first = span - b->getOrder() + 1;
    return 0;
}

int
GEO_PrimNURBMesh::computeBasis(float u, float v, float *uValues, float *vValues, int &firstRow,
                               int &firstCol, int du, int dv, int uHint, int vHint) const
{
    return nmBothBases(uNURB(), vNURB(), u, v, uValues, vValues, firstRow, firstCol, du, dv,
                       uHint, vHint, 0);
}

int
GEO_PrimNURBMesh::computeBasisTables(float u, float v, float *uTable, float *vTable,
                                     int &firstRow, int &firstCol, int du, int dv, int uHint,
                                     int vHint) const
{
    return nmBothBases(uNURB(), vNURB(), u, v, uTable, vTable, firstRow, firstCol, du, dv,
                       uHint, vHint, 1);
}

int
GEO_PrimNURBMesh::evaluateFirstRatesHinted(float u, float v, UT_Vector4 &pos, UT_Vector4 &su,
                                           UT_Vector4 &sv, int &uSpan, int &vSpan) const
{
    // Cleared before any test, so a caller that gets -1 from the span test below reads zeros and
    // not old values.
    pos.assign(0, 0, 0, 0);
    su.assign(0, 0, 0, 0);
    sv.assign(0, 0, 0, 0);
    const GB_Basis *ubase = getUBasis(), *vbase = getVBasis();
    // The type test stands in for a dynamic_cast and makes the static casts below valid. Any other
    // basis goes to the general evaluation, and the two span hints stay as they were.
    if (!ubase || !vbase || ubase->getType() != 2 || vbase->getType() != 2)
        return evaluateFirstRates(u, v, pos, su, sv);
    const auto *ub = static_cast<const GB_NURBBasis *>(ubase);
    const auto *vb = static_cast<const GB_NURBBasis *>(vbase);
    const int su0 = nmSpanOf(ub, u, uSpan), sv0 = nmSpanOf(vb, v, vSpan);
    if (su0 < 0 || sv0 < 0)
        return -1;
    // The spans are hints on the way in and results on the way out, so a caller walking over
    // neighbouring parameters can pass them back in. They are written only when both searches
    // succeeded.
    uSpan = su0;
    vSpan = sv0;
    const int pu = ub->getOrder(), pv = vb->getOrder();
    float tu[2][NM_W], tv[2][NM_W];
    ub->evalBasisAndRate(u, su0, tu[0], tu[1]);
    vb->evalBasisAndRate(v, sv0, tv[0], tv[1]);
    const int fc = su0 - pu + 1, fr = sv0 - pv + 1;
    const int rows = int(getNumRows()), cols = int(getNumCols());
    // Spans that wrap round or reach past the grid read through ctl.
    const bool inside = fr >= 0 && fc >= 0 && fr + pv <= rows && fc + pu <= cols;
    static const UT_Vector4 theOrigin(0, 0, 0, 1);
    // Index 0 collects the position, 1 the U rate and 2 the V rate; A holds the weighted
    // coordinates and W the matching sums of weights.
    float A[3][4] = {}, W[3] = {};
    for (int i = 0; i < pv; i++) {
        float r0[4] = {}, r1[4] = {}, w0 = 0, w1 = 0;
        for (int j = 0; j < pu; j++) {
            const GEO_Point *pt =
                inside ? (*this)(unsigned(fr + i), unsigned(fc + j)).getPt() : nullptr;
            const UT_Vector4 &P = inside ? (pt ? pt->getPos() : theOrigin) : ctl(fr + i, fc + j);
            // The coordinates are multiplied by the weight here, so each sum of points has a sum
            // of weights to go with it. A surface that is not rational uses 1 throughout.
            float w = myRational ? P.w() : 1.0f;
            float b0 = tu[0][j] * w, b1 = tu[1][j] * w;
            w0 += b0;
            w1 += b1;
            for (int q = 0; q < 4; q++) {
                r0[q] += b0 * P[q];
                r1[q] += b1 * P[q];
            }
        }
        // Each row is first summed along U and only then blended along V, so the V values are
        // applied once per row: 4 times for a 4 by 4 patch, not 16. The U rate pairs U rates with
        // V values, the V rate the reverse.
        float n0 = tv[0][i], n1 = tv[1][i];
        for (int q = 0; q < 4; q++) {
            A[0][q] += n0 * r0[q];
            A[1][q] += n0 * r1[q];
            A[2][q] += n1 * r0[q];
        }
        W[0] += n0 * w0;
        W[1] += n0 * w1;
        W[2] += n1 * w0;
    }
    finishFirstRates(A, W, pos, su, sv);
    return 0;
}

int
GEO_PrimNURBMesh::computeUBasis(float u, float *values, int &firstCol, int du, int hint) const
{
    return computeDirBasis(uNURB(), u, values, firstCol, du, hint);
}

int
GEO_PrimNURBMesh::computeVBasis(float v, float *values, int &firstRow, int dv, int hint) const
{
    return computeDirBasis(vNURB(), v, values, firstRow, dv, hint);
}

// -- Evaluation ------------------------------------------------------------------------------

int
GEO_PrimNURBMesh::evaluateBreakpoint(int uIndex, int vIndex, UT_Vector4 &pos) const
{
    pos.assign(0, 0, 0, 0);
    // Negative indices are rejected before the size_t casts below, which would turn them into huge
    // values.
    if (uIndex < 0 || vIndex < 0 || !myUBasis || !myVBasis)
        return -1;
    std::vector<float> ub, vb;
    myUBasis->getBreakpoints(ub);
    myVBasis->getBreakpoints(vb);
    if (size_t(uIndex) >= ub.size() || size_t(vIndex) >= vb.size())
        return -1;
    // The evaluation's own answer is passed on: a basis too short to
    // evaluate can still list a breakpoint, and answering 0 there would
    // report the zero point left in pos as the surface's.
    return evaluateSpline(ub[size_t(uIndex)], vb[size_t(vIndex)], pos);
}

int
GEO_PrimNURBMesh::evaluateDomain(unsigned nu, unsigned nv, UT_Vector4 *out) const
{
    if (!myUBasis || !myVBasis)
        return -1;
    float u0, u1, v0, v1;
    getUDomain(u0, u1);
    getVDomain(v0, v1);
    return evaluateMesh(u0, u1, nu, v0, v1, nv, out, 0, 0);
}

// -- Structure ---------------------------------------------------------------------------------

// The U and V forms below share one body each: alongU picks the columns
// and the U basis, else the rows and the V basis.

void
GEO_PrimNURBMesh::reverseAlong(int alongU)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    int wrapped = alongU ? isWrappedU() : isWrappedV();
    // Only the grid is rotated, since the call names GEO_Hull and so passes by this class's cycleU
    // and cycleV. A periodic direction repeats its first order - 1 lines after the last, so the
    // reversed order starts at line order - 2 and not at the seam. For order 2 the rotation would
    // be 0.
    if (b && wrapped && b->getOrder() > 2 && !b->getEndInterpolation())
        alongU ? GEO_Hull::cycleU(2 - b->getOrder(), 1) : GEO_Hull::cycleV(2 - b->getOrder(), 1);
    alongU ? GEO_Hull::reverseU() : GEO_Hull::reverseV();
    // The basis is reversed after the grid and is told whether the direction wraps, because a
    // periodic knot vector has a tail to keep consistent.
    if (b)
        b->reverse(alongU ? isWrappedU() : isWrappedV());
    // The profiles lie in the surface's parameter plane and must be mirrored along the same
    // direction to stay on the same part of the surface.
    if (hasProfiles())
        alongU ? myProfiles->mirrorU() : myProfiles->mirrorV();
}

void
GEO_PrimNURBMesh::reverseU()
{
    reverseAlong(1);
}

void
GEO_PrimNURBMesh::reverseV()
{
    reverseAlong(0);
}

int
GEO_PrimNURBMesh::cycleAlong(int alongU, int amount, int keepDomain)
{
    alongU ? GEO_Hull::cycleU(amount, keepDomain) : GEO_Hull::cycleV(amount, keepDomain);
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    // Only a wrapped direction rotates its knots, and the basis then supplies the answer. An open
    // direction, or one without a NURB basis, answers 1 after the grid has been cycled.
    if ((alongU ? isWrappedU() : isWrappedV()) && b)
        return b->cycle(amount, keepDomain);
    return 1;
}

int
GEO_PrimNURBMesh::cycleU(int amount, int keepDomain)
{
    return cycleAlong(1, amount, keepDomain);
}

int
GEO_PrimNURBMesh::cycleV(int amount, int keepDomain)
{
    return cycleAlong(0, amount, keepDomain);
}

int
GEO_PrimNURBMesh::insertLine(int alongU, unsigned index, int newPoints)
{
    if ((alongU ? GEO_Hull::insertCol(index, newPoints) : GEO_Hull::insertRow(index, newPoints)) <
        0)
        return -1;
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b)
        return int(index);
    // The line count is read after the insertion and so includes the new line.
    int k = b->getOrder(), lines = int(alongU ? getNumCols() : getNumRows());
    int wrapped = alongU ? isWrappedU() : isWrappedV();
    // Until there are as many lines as the order, a knot vector of at least 2 * order knots is
    // left alone: with order 4 and 8 knots, a third line adds none.
    if (lines < k && b->getLength() >= 2 * k)
        return int(index);
    // True when the new line became the last one, such as index 4 of 5 lines; the basis is then
    // extended at its end and not split inside.
    if (index + 1 >= unsigned(lines))
        b->appendVertex(wrapped);
    else
        b->insertVertex(int(index), wrapped);
    return int(index);
}

int
GEO_PrimNURBMesh::deleteLine(int alongU, unsigned index)
{
    // A deletion the hull refuses returns before the knots are touched, which keeps lines and
    // knots matched.
    if ((alongU ? GEO_Hull::deleteCol(index) : GEO_Hull::deleteRow(index)) != 0)
        return -1;
    if (GB_NURBBasis *b = alongU ? uNURB() : vNURB())
        b->removeVertex(int(index), alongU ? isWrappedU() : isWrappedV());
    return 0;
}

void
GEO_PrimNURBMesh::wrapAlong(int alongU, int rounded, int preserveShape)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    // Wrapping a direction twice would add a second closing span, so an already wrapped one is
    // left alone.
    if ((alongU ? isWrappedU() : isWrappedV()) || !b)
        return;
    if (rounded) {
        // Clamped ends are freed first when the shape is to stay: closing
        // a clamped basis rewrites its end knots, which moves the surface.
        if (preserveShape && b->getEndInterpolation())
            unclamp(alongU);
        b->close();
        alongU ? GEO_Hull::wrapU() : GEO_Hull::wrapV();
        return;
    }
    // Clamped ends (free ones are clamped first): the knot vector grows by
    // one span of full multiplicity and p - 1 lines close the gap back to
    // line 0.
    if (!b->getEndInterpolation() && (clamp(alongU, nullptr) < 0 || !b->getEndInterpolation()))
        return;
    // From here p is the degree and n the number of knots.
    int p = b->getOrder() - 1, n = b->getLength();
    if (n < 2)
        return;
    // For order 4 and knots 0 0 0 0 1 1 1 1, t is 2: three copies go in and the old last knot is
    // overwritten with 2, giving 11 knots. Two more lines make 6, and 6 + 4 + 1 = 11 is what a
    // wrapped end-interpolated direction needs.
    float t = b->getKnot(n - 2) + 1;
    b->insertKnot(t, n - 2, p, 0);
    b->setKnot(b->getLength() - 1, t);
    if (alongU) {
        appendInterpolatedColumns(p - 1);
        GEO_Hull::wrapU();
    } else {
        appendInterpolatedRows(p - 1);
        GEO_Hull::wrapV();
    }
}

void
GEO_PrimNURBMesh::wrapU(int rounded, int preserveShape)
{
    wrapAlong(1, rounded, preserveShape);
}

void
GEO_PrimNURBMesh::wrapV(int rounded, int preserveShape)
{
    wrapAlong(0, rounded, preserveShape);
}

void
GEO_PrimNURBMesh::openAlong(int alongU, int preserveShape)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!(alongU ? isWrappedU() : isWrappedV()) || !b)
        return;
    // An end-interpolated direction keeps its shape by unrolling; opening
    // frees the ends of one that was not, unless the shape is to stay.
    int endInterp = b->getEndInterpolation();
    if (endInterp && preserveShape) {
        // The basis is left as it is on this path: its knots already cover the line that unrolling
        // repeats.
        alongU ? unrollU(1) : unrollV(1);
        return;
    }
    alongU ? GEO_Hull::openU() : GEO_Hull::openV();
    b->open();
    // Uses the state read before b->open(), so the decision rests on how the surface looked while
    // it was still wrapped.
    if (!endInterp && !preserveShape)
        b->toggleEndInterpolation();
}

// The second argument is accepted for the interface and ignored.
void
GEO_PrimNURBMesh::openU(int preserveShape, int)
{
    openAlong(1, preserveShape);
}

void
GEO_PrimNURBMesh::openV(int preserveShape, int)
{
    openAlong(0, preserveShape);
}

int
GEO_PrimNURBMesh::unroll(int alongU, int newPoints)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b)
        return -1;
    // The hull goes first and can refuse, in which case no line has been added yet. The basis is
    // only read in this method, never changed.
    if ((alongU ? GEO_Hull::unrollU(newPoints) : GEO_Hull::unrollV(newPoints)) < 0)
        return -1;
    int c = b->getEndInterpolation() ? 1 : b->getOrder() - 1;
    GEO_Detail *d = getDetail();
    int vsize = d->vertexAttribs().getDataSize();
    int psize = d->pointAttribs().getDataSize();
    // Line i is repeated at the end: one line when end-interpolated, three for a periodic
    // direction of order 4. Each pass adds a line, so line i exists even when the surface began
    // with fewer than c lines.
    for (int i = 0; i < c; i++) {
        unsigned at = alongU ? getNumCols() : getNumRows();
        if ((alongU ? GEO_Hull::insertCol(at, newPoints) : GEO_Hull::insertRow(at, newPoints)) < 0)
            return -1;
        unsigned lines = alongU ? getNumRows() : getNumCols();
        for (unsigned l = 0; l < lines; l++) {
            // Both references are taken after the insertion, so neither is held across a change to
            // the grid.
            GEO_Vertex &src = alongU ? (*this)(l, unsigned(i)) : (*this)(unsigned(i), l);
            GEO_Vertex &dst = alongU ? (*this)(l, at) : (*this)(at, l);
            // With newPoints the inserted line has points of its own, which receive position and
            // attribute data; otherwise the new vertex shares the source's point. Vertex
            // attributes are copied in both cases.
            if (newPoints && dst.getPt() && src.getPt()) {
                dst.getPt()->setPos(src.getPt()->getPos());
                if (psize > 0 && src.getPt()->getData().data() && dst.getPt()->getData().data())
                    std::copy(src.getPt()->getData().data(),
                              src.getPt()->getData().data() + psize,
                              dst.getPt()->getData().data());
            } else if (!newPoints) {
                dst.setPt(src.getPt());
            }
            dst.copyAttributes(src, vsize);
        }
    }
    return 0;
}

int
GEO_PrimNURBMesh::unrollU(int newPoints)
{
    return unroll(1, newPoints);
}

int
GEO_PrimNURBMesh::unrollV(int newPoints)
{
    return unroll(0, newPoints);
}

void
GEO_PrimNURBMesh::unwrap(int alongU)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    // Read before the hull call, so that the tests below see the state the surface arrived in.
    int wrapped = alongU ? isWrappedU() : isWrappedV();
    if (alongU)
        GEO_Hull::unwrapU();
    else
        GEO_Hull::unwrapV();
    if (!wrapped || !b || b->getEndInterpolation() || b->getOrder() == 2)
        return;
    for (int i = 0; i < b->getOrder() - 2; i++) {
        if (alongU) {
            GEO_Hull::wrapU();
            GEO_Hull::unwrapU();
        } else {
            GEO_Hull::wrapV();
            GEO_Hull::unwrapV();
        }
    }
}

void
GEO_PrimNURBMesh::unwrapU()
{
    unwrap(1);
}

void
GEO_PrimNURBMesh::unwrapV()
{
    unwrap(0);
}

void
GEO_PrimNURBMesh::toggleEndInterpolation(int alongU)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b)
        return;
    b->toggleEndInterpolation();
    // An open direction has the same number of knots with or without end interpolation, so only a
    // wrapped one needs its knot vector resized.
    if (!(alongU ? isWrappedU() : isWrappedV()))
        return;
    // A wrapped direction of n lines and order k has n + 2k - 1 knots when periodic and n + k + 1
    // when end-interpolated, which differ by k - 2. For 5 lines of order 4 that is 12 against 10.
    int extra = b->getOrder() - 2;
    if (!b->getEndInterpolation()) {
        if (extra > 0) {
            // The copies of the last knot only make room; rebuildPeriodicTail then gives the tail
            // its proper values.
            b->knots().insert(b->knots().end(), size_t(extra), b->knots().back());
            b->rebuildPeriodicTail();
        }
    } else {
        for (int i = 0; i < extra; i++) {
            int s, e;
            // The interval is asked for again on each pass, because the erase before it has moved
            // the end down by one.
            b->getValidInterval(s, e);
            int at = e - 1;
            if (at < 0 || at >= b->getLength())
                break;
            b->knots().erase(b->knots().begin() + at);
        }
    }
}

void
GEO_PrimNURBMesh::toggleUEndInterpolation()
{
    toggleEndInterpolation(1);
}

void
GEO_PrimNURBMesh::toggleVEndInterpolation()
{
    toggleEndInterpolation(0);
}

// -- Vertex ranges -------------------------------------------------------------------------------

int
GEO_PrimNURBMesh::vertexKnotRange(const GB_NURBBasis *b, int index, int count, int wrapped,
                                  int &s, int &e) const
{
    if (!b || index < 0 || index >= count)
        return -1;
    int k = b->getOrder();
    int first, last;
    b->getValidInterval(first, last);
    s = index;
    e = index + k;
    // A line near the start of a wrapped direction acts again past the seam, so its end is pushed
    // out and then limited to the valid interval.
    if (wrapped && index < k - 1)
        e = count + k + index;
    s = std::max(s, k - 1);
    e = std::min(e, last);
    // Moves back to the first of several equal knots, so the range does not end with empty spans.
    while (e > 0 && e < b->getLength() && b->getKnot(e) == b->getKnot(e - 1))
        e--;
    return 0;
}

int
GEO_PrimNURBMesh::getVertexKnotRange(int row, int col, int &uStart, int &uEnd, int &vStart,
                                     int &vEnd) const
{
    // A column is looked up in U and a row in V. When the V half fails, uStart and uEnd have
    // already been written, so the outputs count only on a return of 0.
    if (vertexKnotRange(uNURB(), col, int(getNumCols()), isWrappedU(), uStart, uEnd) < 0 ||
        vertexKnotRange(vNURB(), row, int(getNumRows()), isWrappedV(), vStart, vEnd) < 0)
        return -1;
    return 0;
}

int
GEO_PrimNURBMesh::vertexBreakpointRange(const GB_NURBBasis *b, int index, int count,
                                        int wrapped, int &s, int &e) const
{
    return b ? b->vertexBreakpointRange(index, count, wrapped, s, e) : -1;
}

int
GEO_PrimNURBMesh::getVertexBreakpointRange(int col, int row, int &uStart, int &uEnd,
                                           int &vStart, int &vEnd) const
{
    // The arguments come as column, row here but as row, column in getVertexKnotRange; both are
    // ints, so a swapped call compiles without complaint.
    if (vertexBreakpointRange(uNURB(), col, int(getNumCols()), isWrappedU(), uStart, uEnd) < 0 ||
        vertexBreakpointRange(vNURB(), row, int(getNumRows()), isWrappedV(), vStart, vEnd) < 0)
        return -1;
    return 0;
}

int
GEO_PrimNURBMesh::updateCachedPoints(int row, int col)
{
    if (!myCache.getRows() || !myUBasis || !myVBasis)
        return 0;
    // The record of control index i sits at the average of knots i + 1 ...
    // i + order - 1, which lies inside the support of vertex col exactly
    // when |i - col| <= order - 2: those records, the moved vertex's own
    // and the last column's included, are evaluated again. A wrapped
    // direction takes the indices around the seam.
    int a = getUOrder() - 2, b = getVOrder() - 2;
    // The cache and the grid may differ in size, so only the part they share is visited.
    int rows = int(std::min(myCache.getRows(), getNumRows()));
    int cols = int(std::min(myCache.getCols(), getNumCols()));
    // An order of 1 makes the reach negative and ends here as well.
    if (row < 0 || col < 0 || row >= rows || col >= cols || a < 0 || b < 0)
        return 0;
    auto span = [](int at, int reach, int n, int wrapped, int &lo, int &hi) {
        // When the window is at least as wide as the ring, each line is visited once and not
        // several times. Order 4 has a reach of 2 and a window of 5, so a ring of 5 lines is taken
        // whole.
        if (wrapped && 2 * reach + 1 >= n) {
            lo = 0;
            hi = n - 1;
        } else if (wrapped) {
            // May go below 0 or past the last line; the loop below brings it back. Column 0 of 9
            // with reach 2 gives -2 .. 2, that is columns 7, 8, 0, 1 and 2.
            lo = at - reach;
            hi = at + reach;
        } else {
            lo = std::max(at - reach, 0);
            hi = std::min(at + reach, n - 1);
        }
    };
    int r0, r1, c0, c1;
    span(row, b, rows, isWrappedV(), r0, r1);
    span(col, a, cols, isWrappedU(), c0, c1);
    for (int ri = r0; ri <= r1; ri++)
        for (int ci = c0; ci <= c1; ci++) {
            // The remainder of a negative number is negative in C++, hence the second step: -2 % 9
            // is -2, and adding 9 gives 7.
            unsigned r = unsigned(((ri % rows) + rows) % rows);
            unsigned c = unsigned(((ci % cols) + cols) % cols);
            GEO_CachedPoint &cp = myCache(r, c);
            // The record keeps its own parameters; only its position is computed again.
            evaluateSpline(cp.u, cp.v, cp.pos);
        }
    return 0;
}

int
GEO_PrimNURBMesh::getRangeBBox(const float urange[2], const float vrange[2],
                               UT_BoundingBox &box) const
{
    const GB_NURBBasis *ub = uNURB(), *vb = vNURB();
    if (!ub || !vb || !getNumRows() || !getNumCols())
        return -1;
    int res = 0;
    auto search = [&res](const GB_NURBBasis *b, float x, int lo, int hi, const char *what,
                         int fallback) {
        int index = fallback;
        // A miss is reported and turns the result into -1, but the search goes on with the
        // fallback, so the box is filled in even then.
        if (b->findSpanInRange(x, index, lo, hi) <= 0) {
            std::cerr << "getRangeBBox: out of range for " << what << " = " << x << "\n";
            res = -1;
            index = fallback;
        }
        return index;
    };
    int uf, ul, vf, vl;
    ub->getValidInterval(uf, ul);
    vb->getValidInterval(vf, vl);
    // A low end outside the domain takes index 0, so the high end is then
    // searched from the first knot on; a high end outside takes the last
    // valid index.
    int u0 = search(ub, urange[0], uf, ul, "u.min", 0);
    int u1 = search(ub, urange[1], u0, ul, "u.max", ul);
    int v0 = search(vb, vrange[0], vf, vl, "v.min", 0);
    int v1 = search(vb, vrange[1], v0, vl, "v.max", vl);
    int cols = int(getNumCols()), rows = int(getNumRows());
    // Span s is shaped by lines s - (order - 1) .. s, so spans 5 .. 6 of order 4 take in columns 2
    // .. 6. The box bounds control points and can therefore be larger than the surface piece
    // itself.
    int c0 = std::max(u0 - (getUOrder() - 1), 0), c1 = std::min(u1, cols - 1);
    int r0 = std::max(v0 - (getVOrder() - 1), 0), r1 = std::min(v1, rows - 1);
    box.initBounds(ctl(r0, c0));
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++)
            box.enlargeBounds(ctl(r, c));
    // When the last column takes part, the range may continue over the seam, where the first order
    // - 1 columns act again.
    if (isWrappedU() && c1 == cols - 1)
        for (int r = r0; r <= r1; r++)
            for (int c = 0; c < std::min(getUOrder() - 1, cols); c++)
                box.enlargeBounds(ctl(r, c));
    if (isWrappedV() && r1 == rows - 1)
        for (int r = 0; r < std::min(getVOrder() - 1, rows); r++)
            for (int c = c0; c <= c1; c++)
                box.enlargeBounds(ctl(r, c));
    return res;
}

// -- Iso-curve and point displacement --------------------------------------------------------

namespace {

// The control index whose Greville abscissa is the last at or below x
// (i0), with that abscissa.
int nmGrevilleIndex(const GB_NURBBasis &b, float x, float &g0)
{
    int p = b.getOrder() - 1, last = b.getLength() - p - 2;
    int i0 = last;
    for (int i = 1; i <= last; i++)
        if (b.getGreville(i, 0) > x) {
            i0 = i - 1;
            break;
        }
    i0 = std::max(i0, 0);
    g0 = b.getGreville(i0, 0);
    return i0;
}

// The share of index i0 + 1 by the bias rule.
float nmShare(const GB_NURBBasis &b, float x, int i0, float g0, float bias)
{
    int p = b.getOrder() - 1, last = b.getLength() - p - 2;
    // A bias within 0 .. 1 is the share itself and a larger one counts as 1; a negative one asks
    // for the share to be worked out from the abscissae.
    if (bias >= 0 && bias <= 1)
        return bias;
    if (bias > 1)
        return 1;
    if (i0 < last) {
        float g1 = b.getGreville(i0 + 1, 0);
        // Linear between the two abscissae: x = 1.5 between 1 and 2 gives 0.5. Equal abscissae
        // give 0, which avoids a division by zero and leaves the move to line i0.
        return g1 != g0 ? (x - g0) / (g1 - g0) : 0;
    }
    return 0;
}

} // namespace

int
GEO_PrimNURBMesh::sharpenAt(int alongU, float x, const GB_AttribOffsetList *attribs,
                            float sharpness, int &i0, int &inserted)
{
    // Inserts the knot whose n-fold insertion puts one control line's
    // Greville abscissa at x; i0 becomes that line. 0, or -1 when the
    // insertion failed.
    inserted = 0;
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    int p = b->getOrder() - 1, last = b->getLength() - p - 2;
    sharpness = std::max(0.0f, std::min(1.0f, sharpness));
    // Truncated, so a small sharpness inserts nothing: at degree 3, 0.3 gives 0, 0.5 gives 1 and
    // only 1 gives the full 3.
    int n = int(float(p) * sharpness);
    if (!n)
        return 0;
    // A Greville abscissa is the mean of p knots. With n of them equal to t and the others already
    // present, t follows from the mean being x. For degree 3, n = 1, x = 1.5 and i0 = 2 in the
    // knots above, the others are 1 and 2, so t = 4.5 - 3 = 1.5.
    float sum = 0;
    for (int j = 0; j < p - n; j++) {
        int at = i0 + 2 + j;
        if (at >= b->getLength())
            return 0;
        sum += b->getKnot(at);
    }
    float t = (float(p) * x - sum) / float(n);
    // A t outside the valid domain cannot be inserted, and the drag goes on without a new knot.
    // Written as a negated condition, the test also turns away a NaN.
    if (!(t >= b->getKnot(p) && last + 1 < b->getLength() && t <= b->getKnot(last + 1)))
        return 0;
    int res = attribs ? (alongU ? refineU(t, *attribs, n) : refineV(t, *attribs, n))
                      : (alongU ? refineU(t, n) : refineV(t, n));
    // A failed insertion leaves the surface as it was, without t among its
    // knots: the line search below would then have nothing to stop at, so
    // the drag reports the failure rather than moving a line chosen blind.
    if (res < 0)
        return -1;
    // Fetched again because the insertion has just changed this direction's basis.
    b = alongU ? uNURB() : vNURB();
    int len = b->getLength();
    // With full multiplicity the wanted line is the one followed directly by the run of t.
    // Inserting 1.5 three times gives 0 0 0 0 1 1.5 1.5 1.5 2 and so on, and i0 moves from 2 to 4,
    // whose three knots are all 1.5.
    if (n == p) {
        while (i0 + 1 < len && std::fabs(b->getKnot(i0 + 1) - t) > NM_TOL)
            i0++;
    } else if (!(i0 + p < len && std::fabs(b->getKnot(i0 + 1) - t) <= NM_TOL &&
                 std::fabs(b->getKnot(i0 + p) - t) <= NM_TOL)) {
        i0++;
    }
    inserted = 1;
    return 0;
}

int
GEO_PrimNURBMesh::moveIsoparm(int alongU, float x, const UT_Vector3 &delta,
                              const GB_AttribOffsetList *attribs, float sharpness, float bias)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b || isDegenerate())
        return -1;
    int m = b->getLength();
    if (m < 3 || x < b->getKnot(1) || x > b->getKnot(m - 2))
        return -1;
    float g0;
    // Found on the knots as they are before sharpening; sharpenAt moves i0 along, while g0 is used
    // only when nothing was inserted.
    int i0 = nmGrevilleIndex(*b, x, g0);
    int inserted;
    if (sharpenAt(alongU, x, attribs, sharpness, i0, inserted) < 0)
        return -1;
    // Sharpening may have added lines as well as knots, so the basis and both counts are read
    // after it.
    b = alongU ? uNURB() : vNURB();
    int count = int(alongU ? getNumCols() : getNumRows());
    unsigned lines = alongU ? getNumRows() : getNumCols();
    auto weight = [&](unsigned line, int idx) {
        return alongU ? rationalBasisU(x, idx, int(line)) : rationalBasisV(x, idx, int(line));
    };
    // Lines past the last wrap round only on a wrapped surface: an open one
    // has no line there (its basis weight is 0), and taking the index
    // modulo the count would move the far edge of the surface.
    const bool wrapped = alongU ? isWrappedU() : isWrappedV();
    auto move = [&](unsigned line, int idx, float f) {
        if (!wrapped && (idx < 0 || idx >= count))
            return;
        int c = ((idx % count) + count) % count;
        GEO_Vertex &v = alongU ? (*this)(line, unsigned(c)) : (*this)(unsigned(c), line);
        if (GEO_Point *pt = v.getPt()) {
            UT_Vector4 &P = pt->getPos();
            P.x() += delta.x() * f;
            P.y() += delta.y() * f;
            P.z() += delta.z() * f;
        }
    };
    // All weights first: a zero weight moves nothing.
    std::vector<float> scale(lines);
    // After an insertion a single line has its abscissa at x and takes the whole move; otherwise
    // the two lines around x divide it.
    float share = inserted ? 0 : nmShare(*b, x, i0, g0, bias);
    for (unsigned l = 0; l < lines; l++) {
        unsigned from = myRational ? l : 0;
        float w0 = weight(from, i0), w1 = share != 0 ? weight(from, i0 + 1) : 0;
        // Moving the two lines by (1 - share) and share moves the surface by den, so dividing by
        // den makes it move by exactly delta. With weights 0.6 and 0.2 and share 0.5, den is 0.4
        // and each line moves 1.25 times delta: 0.75 + 0.25 = 1.
        float den = (1 - share) * w0 + share * w1;
        if (den == 0 || !std::isfinite(den))
            return -1;
        scale[l] = 1 / den;
    }
    // A second loop, so that a line with an unusable weight is found before the first point has
    // moved.
    for (unsigned l = 0; l < lines; l++) {
        move(l, i0, (1 - share) * scale[l]);
        if (share != 0)
            move(l, i0 + 1, share * scale[l]);
    }
    refreshCachedPoints(0, 0);
    return i0;
}

int
GEO_PrimNURBMesh::moveUIsoparm(float u, const UT_Vector3 &delta,
                               const GB_AttribOffsetList *attribs, float sharpness, float bias)
{
    return moveIsoparm(1, u, delta, attribs, sharpness, bias);
}

int
GEO_PrimNURBMesh::moveVIsoparm(float v, const UT_Vector3 &delta,
                               const GB_AttribOffsetList *attribs, float sharpness, float bias)
{
    return moveIsoparm(0, v, delta, attribs, sharpness, bias);
}

int
GEO_PrimNURBMesh::movePoint(float u, float v, const UT_Vector3 &delta,
                            const GB_AttribOffsetList *attribs, float uSharpness,
                            float vSharpness, float uBias, float vBias)
{
    GB_NURBBasis *ub = uNURB(), *vb = vNURB();
    if (!ub || !vb || isDegenerate())
        return -1;
    int mu = ub->getLength(), mv = vb->getLength();
    if (u < ub->getKnot(1) || u > ub->getKnot(mu - 2) || v < vb->getKnot(1) ||
        v > vb->getKnot(mv - 2))
        return -1;
    float gU, gV;
    // Both lines are looked up before either direction is sharpened. Inserting in U adds columns
    // and leaves the V knots alone, so iV and gV still hold afterwards.
    int iU = nmGrevilleIndex(*ub, u, gU), iV = nmGrevilleIndex(*vb, v, gV);
    int insU, insV;
    float bU = 0, bV = 0;
    int nU = int(float(ub->getOrder() - 1) * std::max(0.0f, std::min(1.0f, uSharpness)));
    int nV = int(float(vb->getOrder() - 1) * std::max(0.0f, std::min(1.0f, vSharpness)));
    if (sharpenAt(1, u, attribs, uSharpness, iU, insU) < 0)
        return -1;
    if (!nU)
        bU = nmShare(*uNURB(), u, iU, gU, uBias);
    if (sharpenAt(0, v, attribs, vSharpness, iV, insV) < 0)
        return -1;
    if (!nV)
        bV = nmShare(*vNURB(), v, iV, gV, vBias);
    // The products of the two directions' shares always sum to 1: bU = 0.25 and bV = 0.5 give
    // 0.375, 0.375, 0.125 and 0.125. The entries match cs and rs position by position.
    const float shares[4] = {(1 - bU) * (1 - bV), (1 - bU) * bV, bU * (1 - bV), bU * bV};
    const int cs[4] = {iU, iU, iU + 1, iU + 1}, rs[4] = {iV, iV + 1, iV, iV + 1};
    float den = 0;
    // Corners without a share are skipped, so the neighbour past a sharpened line is not
    // evaluated.
    for (int q = 0; q < 4; q++)
        if (shares[q] != 0)
            den += shares[q] * rationalBasis(u, v, cs[q], rs[q]);
    // Tested before any point moves. A zero sum means that none of the chosen points can move the
    // surface at (u, v).
    if (den == 0 || !std::isfinite(den))
        return -1;
    int rows = int(getNumRows()), cols = int(getNumCols());
    for (int q = 0; q < 4; q++) {
        if (shares[q] == 0)
            continue;
        // As for the iso-curves: no wrapping round an open direction.
        if ((!isWrappedV() && rs[q] >= rows) || (!isWrappedU() && cs[q] >= cols))
            continue;
        int r = ((rs[q] % rows) + rows) % rows, c = ((cs[q] % cols) + cols) % cols;
        if (GEO_Point *pt = (*this)(unsigned(r), unsigned(c)).getPt()) {
            // Each corner moves in proportion to its share, and the division by den makes their
            // joint effect at (u, v) equal to delta.
            float f = shares[q] / den;
            UT_Vector4 &P = pt->getPos();
            P.x() += delta.x() * f;
            P.y() += delta.y() * f;
            P.z() += delta.z() * f;
        }
    }
    // Done once, after all the points have moved, so no cached position comes from a half-finished
    // drag.
    refreshCachedPoints(0, 0);
    return 0;
}
