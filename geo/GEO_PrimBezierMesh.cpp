// The Bezier surface: basis values, breakpoint queries, grid edits that
// keep the breakpoints in step, reversing, transposing, the box of a
// parameter rectangle, sampling and breakpoint moves.
#include "geo/GEO_PrimBezierMesh.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "math/UT_BoundingBox.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace {

// Upper bound on the order of rate of change that computeDirBasis accepts.
const int BM_W = GB_Basis::theMaxOrder;
// Slack for comparing a parameter with a breakpoint in getDomainBBox. It is absolute, in units of
// u or v, and does not scale with the length of the domain.
const float BM_TOL = 1e-5f;

} // namespace

GB_BezierBasis *
GEO_PrimBezierMesh::basis(int alongU) const
{
    // Null both when the direction has no basis and when its basis is not a Bezier one, so callers
    // test the result before using it.
    return dynamic_cast<GB_BezierBasis *>(alongU ? myUBasis.get() : myVBasis.get());
}

GB_Basis *
GEO_PrimBezierMesh::newBasis() const
{
    // Both breakpoints coincide, so the one span has no length until real breakpoints are set;
    // rateScale answers 1 for such a span.
    const float zeros[2] = {0, 0};
    return new GB_BezierBasis(zeros, 2, 4);
}

void
GEO_PrimBezierMesh::shapeChanged()
{
    if (myCache.getRows())
        rebuildCachedPoints(1);
}

// -- Basis values -------------------------------------------------------------------------------

int
GEO_PrimBezierMesh::computeDirBasis(int alongU, float u, float *values, int &first, int du,
                                    int hint) const
{
    const GB_BezierBasis *b = basis(alongU);
    // At least one span is needed: with fewer than two breakpoints the clamp on first below would
    // go negative.
    if (!b || du < 0 || du >= BM_W || b->getLength() < 2)
        return -1;
    // A hint of 0 or more is taken as the span without checking that it holds u. This saves the
    // search and lets a caller at a breakpoint choose the span on either side.
    int span = hint >= 0 ? hint : b->findSegment(u);
    if (span < 0)
        return -1;
    for (int i = 0; i < b->getOrder(); i++)
        values[i] = 0;
    // A span past the last breakpoint writes zeros.
    b->evaluateOnSegment(u, span, du, values);
    // Span s starts at control line (order - 1) * s. With order 4 and 5 breakpoints, span 2 gives
    // 6; a hint of 4 is clamped to the last span, 3, and gives 9, so first stays a line that
    // starts a span.
    first = (b->getOrder() - 1) * std::min(span, b->getLength() - 2);
    return 0;
}

int
GEO_PrimBezierMesh::computeUBasis(float u, float *values, int &firstCol, int du, int hint) const
{
    return computeDirBasis(1, u, values, firstCol, du, hint);
}

int
GEO_PrimBezierMesh::computeVBasis(float v, float *values, int &firstRow, int dv, int hint) const
{
    return computeDirBasis(0, v, values, firstRow, dv, hint);
}

// -- Breakpoint queries --------------------------------------------------------------------------

int
GEO_PrimBezierMesh::breakpointVertex(int uIndex, int vIndex, int &row, int &col) const
{
    const GB_BezierBasis *ub = basis(1), *vb = basis(0);
    int rows = int(getNumRows()), cols = int(getNumCols());
    // Indices are taken modulo the grid; a negative one is refused so that
    // no caller's mistake lands on an unrelated vertex.
    if (!ub || !vb || !rows || !cols || uIndex < 0 || vIndex < 0)
        return -1;
    // With order 4 and 9 wrapped columns, breakpoint 3 gives 9 % 9 = 0, the shared closing column.
    // The product is taken in 64 bits so that a large index cannot overflow before the modulo.
    col = int((long long)(ub->getOrder() - 1) * uIndex % cols);
    row = int((long long)(vb->getOrder() - 1) * vIndex % rows);
    return 0;
}

int
GEO_PrimBezierMesh::evaluateBreakpoint(int uIndex, int vIndex, UT_Vector4 &pos) const
{
    int r, c;
    const GB_BezierBasis *ub = basis(1), *vb = basis(0);
    // The upper bounds are tested here because breakpointVertex would wrap a too large index onto
    // some other vertex; negative ones are left for it to refuse.
    if (!ub || !vb || uIndex >= ub->getLength() || vIndex >= vb->getLength() ||
        breakpointVertex(uIndex, vIndex, r, c) < 0)
        return -1;
    pos = ctl(r, c);
    return 0;
}

int
GEO_PrimBezierMesh::getVertexKnotRange(int row, int col, int &uStart, int &uEnd, int &vStart,
                                       int &vEnd) const
{
    const GB_BezierBasis *ub = basis(1), *vb = basis(0);
    if (!ub || !vb || col < 0 || col >= int(getNumCols()) || row < 0 ||
        row >= int(getNumRows()))
        return -1;
    // Gives the breakpoints that bound the spans shaped by control line i. With order 4 and 10
    // open columns (breakpoints 0 to 3), column 4 gives 1..2, column 3 gives 0..2, column 0 gives
    // 0..1 and column 9 gives 2..3.
    auto range = [](const GB_BezierBasis &b, int i, int wrapped, int &first, int &last) {
        int d = b.getOrder() - 1, lastBreak = b.getLength() - 1;
        if (i == 0 && wrapped) {
            first = 0;
            last = lastBreak;
            return;
        }
        first = i / d;
        last = first == lastBreak ? first : first + 1;
        if (i > 0 && i % d == 0)
            first--;
    };
    range(*ub, col, isWrappedU(), uStart, uEnd);
    range(*vb, row, isWrappedV(), vStart, vEnd);
    return 0;
}

int
GEO_PrimBezierMesh::updateCachedPoints(int row, int col)
{
    // This comes before the range check, so without a cache a vertex outside the grid also answers
    // 0.
    if (!myCache.getRows())
        return 0;
    int us, ue, vs, ve;
    if (getVertexKnotRange(row, col, us, ue, vs, ve) < 0)
        return -1;
    // The records of a span lie on its columns (rows), the breakpoint lines
    // at both ends included.
    const int du = getUOrder() - 1, dv = getVOrder() - 1;
    // The last breakpoint of a wrapped direction maps to one line past the grid (3 * 3 = 9 for 9
    // columns of order 4), so the end is held to the records the cache has.
    const int lastRow = std::min(ve * dv, int(myCache.getRows()) - 1);
    const int lastCol = std::min(ue * du, int(myCache.getCols()) - 1);
    for (int r = std::max(vs * dv, 0); r <= lastRow; r++)
        for (int c = std::max(us * du, 0); c <= lastCol; c++)
            reevaluateCachedPoint(r, c);
    return 0;
}

int
GEO_PrimBezierMesh::getVertexBreakpointRange(int col, int row, int &uStart, int &uEnd,
                                             int &vStart, int &vEnd) const
{
    const GB_BezierBasis *ub = basis(1), *vb = basis(0);
    if (!ub || !vb || col < 0 || col >= int(getNumCols()) || row < 0 ||
        row >= int(getNumRows()))
        return -1;
    int du = ub->getOrder() - 1, dv = vb->getOrder() - 1;
    // Both directions must hit a breakpoint. Note that this method takes the column first, while
    // getVertexKnotRange takes the row first.
    if (col % du || row % dv)
        return -1;
    uStart = uEnd = col / du;
    vStart = vEnd = row / dv;
    return 0;
}

// -- Grid edits ----------------------------------------------------------------------------------

int
GEO_PrimBezierMesh::insertLine(int alongU, unsigned index, int newPoints)
{
    int r = alongU ? GEO_Hull::insertCol(index, newPoints) : GEO_Hull::insertRow(index, newPoints);
    if (r < 0)
        return -1;
    // The grid has already grown, so lineLength is the new count. By the counting rule an open
    // direction of order 4 with 10 columns and 4 breakpoints gains its fifth breakpoint at 13
    // columns, on the third insertion; until then the basis stays as it was.
    GB_BezierBasis *b = basis(alongU);
    if (b && b->checkValid(int(lineLength(alongU)), b->getLength() + 1, isWrapped(alongU)))
        b->appendVertex(0);
    return int(index);
}

int
GEO_PrimBezierMesh::deleteLine(int alongU, unsigned index)
{
    if ((alongU ? GEO_Hull::deleteCol(index) : GEO_Hull::deleteRow(index)) < 0)
        return -1;
    // The mirror of insertLine: going from 13 columns of order 4 down to 10, only the third
    // deletion takes a breakpoint away.
    GB_BezierBasis *b = basis(alongU);
    if (b && b->checkValid(int(lineLength(alongU)), b->getLength() - 1, isWrapped(alongU)))
        b->removeLastVertex(0);
    return 0;
}

void
GEO_PrimBezierMesh::reverseU()
{
    GEO_SplineSurface::reverseU();
    if (hasProfiles())
        myProfiles->mirrorU();
    // Comes last so that cached points are rebuilt from the reversed grid.
    shapeChanged();
}

void
GEO_PrimBezierMesh::reverseV()
{
    GEO_SplineSurface::reverseV();
    if (hasProfiles())
        myProfiles->mirrorV();
    shapeChanged();
}

void
GEO_PrimBezierMesh::transpose()
{
    GEO_Hull::transpose();
    // The bases change places along with the rows and columns, so each still fits the line count
    // of its direction.
    myUBasis.swap(myVBasis);
    shapeChanged();
}

void
GEO_PrimBezierMesh::getDomainBBox(const float uRange[2], const float vRange[2],
                                  UT_BoundingBox &box) const
{
    const GB_BezierBasis *ub = basis(1), *vb = basis(0);
    int rows = int(getNumRows()), cols = int(getNumCols());
    // Returns with box untouched, and nothing tells the caller so.
    if (!ub || !vb || !rows || !cols || ub->getLength() < 1 || vb->getLength() < 1)
        return;
    // The breakpoint index of x searched from lo; a bound outside the
    // breakpoints is reported and taken at the nearest end.
    auto search = [](const GB_BezierBasis &b, float x, int lo, const char *what) {
        int n = b.getLength();
        if (x < b.getKnot(lo) - BM_TOL || x > b.getKnot(n - 1) + BM_TOL) {
            std::cerr << "out of range for " << what << " = " << x << "\n";
            return x < b.getKnot(lo) ? lo : n - 1;
        }
        int i = lo;
        // Steps on while the next breakpoint is at or below x within the tolerance. For
        // breakpoints 0, 1, 2, 3 both 1 and 1.5 give index 1; of equal breakpoints the last is
        // chosen.
        while (i + 1 < n && x - b.getKnot(i + 1) >= -BM_TOL)
            i++;
        return i;
    };
    auto lines = [&](const GB_BezierBasis &b, const float range[2], int count, const char *lo,
                     const char *hi, int &first, int &last) {
        int d = b.getOrder() - 1;
        int i0 = search(b, range[0], 0, lo);
        // Searching from i0 keeps i1 from falling below i0; a reversed range is reported and its
        // upper end taken at i0.
        int i1 = search(b, range[1], i0, hi);
        first = std::max(d * i0, 0);
        last = d * i1 + (range[1] != b.getKnot(i1) ? d : 0);
        last = std::min(last, count - 1);
        // A wrapped range starting at the closing breakpoint has first equal to count, one past
        // the grid, and is pulled back to the last line.
        first = std::min(first, last);
    };
    int c0, c1, r0, r1;
    lines(*ub, uRange, cols, "u.min", "u.max", c0, c1);
    lines(*vb, vRange, rows, "v.min", "v.max", r0, r1);
    box.initBounds(ctl(r0, c0));
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++)
            box.enlargeBounds(ctl(r, c));
    // The closing span ends on column 0, which the loop above misses when c0 is greater than 0:
    // with 9 columns of order 4 that span uses 6, 7, 8 and 0.
    if (isWrappedU() && c1 == cols - 1)
        for (int r = r0; r <= r1; r++)
            box.enlargeBounds(ctl(r, 0));
    if (isWrappedV() && r1 == rows - 1)
        for (int c = c0; c <= c1; c++)
            box.enlargeBounds(ctl(0, c));
}

// -- Sampling -------------------------------------------------------------------------------------

int
GEO_PrimBezierMesh::evaluateSampleBlock(const GEO_SampleBlock &b) const
{
    return differenceSampleBlock(b);
}

float
GEO_PrimBezierMesh::rateScale(int alongU, int span) const
{
    const GB_BezierBasis *b = basis(alongU);
    if (!b || span < 0 || span + 1 >= b->getLength())
        return 1;
    float len = b->getKnot(span + 1) - b->getKnot(span);
    // A rate per unit of the span's own 0 to 1 parameter times this is a rate per unit of u or v:
    // a span from 2 to 4 gives 0.5. A span without length gives 1 to avoid dividing by zero.
    return len > 0 ? 1 / len : 1;
}

int
GEO_PrimBezierMesh::differenceIsoparms(int alongU, unsigned divisions, int single) const
{
    return single || divisions > unsigned(alongU ? getUOrder() : getVOrder());
}

int
GEO_PrimBezierMesh::differenceLattice(unsigned uDivisions, unsigned vDivisions) const
{
    // Multiplied in 64 bits, since 65536 by 65536 divisions would wrap to 0 in 32. For orders 4
    // and 4, a 4 by 4 lattice is evaluated directly and a 5 by 4 one is differenced.
    return (long long)uDivisions * vDivisions > (long long)getUOrder() * getVOrder();
}

// Spans go to the columns of their index in every iso-curve and in a
// differenced lattice; only the exact lattice counts from the caller's
// start.
int
GEO_PrimBezierMesh::placesSpansByIndex(int lattice, int differenced) const
{
    return !lattice || differenced;
}

int
GEO_PrimBezierMesh::evaluateGrid(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                                 unsigned nv, const GEO_SampleTarget &t) const
{
    const GB_Basis *ub = getUBasis(), *vb = getVBasis();
    long long work = 0;
    // For example, orders 4 and 4 with 5 and 3 breakpoints give 240. Without both bases it stays
    // 0.
    if (ub && vb)
        work = (long long)ub->getOrder() * vb->getOrder() * ub->getLength() * vb->getLength();
    // Above the threshold a start before the first breakpoint is raised
    // to it.
    return evaluateGridBySpans(uFrom, uTo, nu, vFrom, vTo, nv, t, work);
}

int
GEO_PrimBezierMesh::evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                                 unsigned nv, UT_Vector4 *out, int du, int dv) const
{
    return evaluateGrid(uFrom, uTo, nu, vFrom, vTo, nv, {out, nullptr, nullptr, du, dv});
}

int
GEO_PrimBezierMesh::evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                                 unsigned nv, UT_Vector4 *out, GB_AttributeData *values,
                                 const GB_AttribOffsetList &list, int du, int dv) const
{
    return evaluateGrid(uFrom, uTo, nu, vFrom, vTo, nv, {out, values, &list, du, dv});
}

int
GEO_PrimBezierMesh::evaluateDomain(unsigned nu, unsigned nv, UT_Vector4 *out) const
{
    float u0, u1, v0, v1;
    if (!getUDomain(u0, u1) || !getVDomain(v0, v1))
        return -1;
    return evaluateMesh(u0, u1, nu, v0, v1, nv, out, 0, 0);
}

// -- Breakpoint moves ---------------------------------------------------------------------------

int
GEO_PrimBezierMesh::moveBreakpoints(const std::vector<int> &uBreaks,
                                    const std::vector<int> &vBreaks, const UT_Vector3 &delta,
                                    int, GB_PointGroup *group)
{
    const GB_BezierBasis *ub = basis(1), *vb = basis(0);
    if (uBreaks.size() != vBreaks.size() || !ub || !vb || !getNumRows() || !getNumCols())
        return -1;
    std::vector<GEO_Point *> pts;
    int ku = ub->getOrder(), kv = vb->getOrder();
    size_t all = size_t((int(getNumCols()) - 1) / (ku - 1) + 1) *
                 size_t((int(getNumRows()) - 1) / (kv - 1) + 1);
    if (uBreaks.size() == all) {
        for (unsigned r = 0; r < getNumRows(); r++)
            for (unsigned c = 0; c < getNumCols(); c++)
                pts.push_back((*this)(r, c).getPt());
    } else {
        for (size_t q = 0; q < uBreaks.size(); q++) {
            int r, c;
            // Points are gathered before one is moved, so a refused index leaves the surface as it
            // was.
            if (breakpointVertex(uBreaks[q], vBreaks[q], r, c) < 0)
                return -1;
            pts.push_back((*this)(unsigned(r), unsigned(c)).getPt());
        }
    }
    // A point named twice (or shared by two vertices) moves once.
    std::set<GEO_Point *> seen;
    for (GEO_Point *pt : pts) {
        if (!pt || !seen.insert(pt).second)
            continue;
        // A reference to the stored position, changed in place; the weight w is left alone.
        UT_Vector4 &P = pt->getPos();
        P.x() += delta.x();
        P.y() += delta.y();
        P.z() += delta.z();
        if (group)
            group->add(pt);
    }
    // One rebuild after the whole move, since a moved point may be used by several vertices of the
    // grid.
    shapeChanged();
    return 0;
}

int
GEO_PrimBezierMesh::transformBreakpoints(const std::vector<int> &uBreaks,
                                         const std::vector<int> &vBreaks,
                                         const UT_Matrix4 &xform, int, GB_PointGroup *group)
{
    if (uBreaks.size() != vBreaks.size())
        return -1;
    std::vector<GEO_Point *> pts;
    // There is no whole-surface case here as in moveBreakpoints: interior control vertices keep
    // their places even when every breakpoint is named.
    for (size_t q = 0; q < uBreaks.size(); q++) {
        int r, c;
        if (breakpointVertex(uBreaks[q], vBreaks[q], r, c) < 0)
            return -1;
        pts.push_back((*this)(unsigned(r), unsigned(c)).getPt());
    }
    std::set<GEO_Point *> seen;
    for (GEO_Point *pt : pts) {
        // In a wrapped direction the first and last breakpoint name the same vertex; without this
        // test a rotation by 30 degrees would turn its point by 60.
        if (!pt || !seen.insert(pt).second)
            continue;
        pt->setPos(pt->getPos() * xform);
        if (group)
            group->add(pt);
    }
    shapeChanged();
    return 0;
}
