// Deleting hull edges of NURB and Bezier surfaces: the surface is cut into
// open pieces along whole rows or columns of selected edges (or bands
// between two of them), each piece a surface of the same type on the
// surface's points.

#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "gu/GU_Detail.h"
#include "util/UT_BitArray.h"
#include "util/UT_LinkList.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// The knots of vertices first .. first + n - 1 of an open direction of
// order k (n + k of them), with their ends clamped so that the piece starts
// and ends on its corner vertices; null when the range has fewer vertices
// than the order or runs past the knots.
GB_NURBBasis *
surfEdgeSliceKnots(const GB_Basis &src, int first, int n, int k)
{
    if (n < k || first < 0 || first + n + k > src.getLength())
        return nullptr;
    std::vector<float> K(src.knots().begin() + first, src.knots().begin() + first + n + k);
    for (int j = 0; j < k - 1; j++) {
        K[size_t(j)] = K[size_t(k - 1)];
        K[size_t(n + 1 + j)] = K[size_t(n)];
    }
    return new (std::nothrow) GB_NURBBasis(K.data(), n + k, k, 1);
}

// The order a Bezier direction of n vertices takes: k when its spans are
// whole (n - 1 a multiple of k - 1), else the highest lower order whose
// spans the n vertices fill (2 always does).
int
surfEdgeBezierOrder(int n, int k)
{
    for (int o = std::min(k, n); o > 2; o--)
        if ((n - 1) % (o - 1) == 0)
            return o;
    return 2;
}

// Gives the piece the vertices of rows r1..r2 and columns c1..c2 of src: its
// points, or copies of them along the lines the flags name, with vertex
// values; the piece takes src's primitive values.
void
surfEdgeFillPiece(GEO_Hull &piece, const GEO_Hull &src, int r1, int c1, int r2, int c2,
                  unsigned flags)
{
    GEO_Detail *gdp = src.getDetail();
    const int vsize = gdp->vertexAttribs().getDataSize();
    const int psize = gdp->pointAttribs().getDataSize();
    // One copy per point, so that a point the line uses twice (the seam of
    // an unrolled direction) stays shared in the piece.
    std::unordered_map<const GEO_Point *, GEO_Point *> copies;
    for (int r = r1; r <= r2; r++)
        for (int c = c1; c <= c2; c++) {
            const GEO_Vertex &from = src(unsigned(r), unsigned(c));
            GEO_Vertex &to = piece(unsigned(r - r1), unsigned(c - c1));
            const bool fresh = ((flags & GEO_CUT_FIRSTROW) && r == r1) ||
                               ((flags & GEO_CUT_FIRSTCOL) && c == c1) ||
                               ((flags & GEO_CUT_LASTROW) && r == r2) ||
                               ((flags & GEO_CUT_LASTCOL) && c == c2);
            GEO_Point *pt = from.getPt();
            if (fresh && pt) {
                GEO_Point *&np = copies[pt];
                if (!np && (np = gdp->appendPoint())) {
                    np->setPos(pt->getPos());
                    np->getData().copy(pt->getData(), psize);
                }
                pt = np;
            }
            to.setPt(pt);
            to.copyAttributes(from, vsize);
        }
    piece.copyAttributes(src);
    piece.checkRational(1);
}

// Whether a piece range is a surface at all (two rows and two columns at
// least, inside the grid).
bool
surfEdgePieceRange(const GEO_Hull &h, int r1, int c1, int r2, int c2)
{
    return r1 >= 0 && c1 >= 0 && r2 > r1 && c2 > c1 && r2 < int(h.getNumRows()) &&
           c2 < int(h.getNumCols());
}

// The cut of an open work surface along the listed edges; the work surface
// is deleted afterwards. See deleteEdges.
int
surfEdgeCut(GEO_Hull *work, const UT_LinkList &edges, UT_BitArray &out)
{
    GEO_Detail *gdp = work->getDetail();
    GEO_HullEdgeTable table;
    int result = 0;
    if (work->buildEdgeTable(edges, table)) {
        int cut = work->cutAlongEdges(table, 0, 0, int(work->getNumRows()) - 1,
                                      int(work->getNumCols()) - 1, GEO_CUT_SPLIT);
        int all = work->allEdgesUsed(out, table);
        result = cut == 1 ? -2 : all ? 0 : -1;
    }
    gdp->deletePrimitive(work, 0);
    return result;
}

} // namespace

// -- NURB surfaces ----------------------------------------------------------------------

int
GU_PrimNURBMesh::deleteEdges(const UT_LinkList &edges, UT_BitArray &out)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp || !getUBasis() || !getVBasis() || !getNumRows() || !getNumCols())
        return -1;
    // The cut runs on an open copy on the same points: a closed direction
    // is unrolled there (its closing edges become the last line's), and the
    // surface itself stays as it was when nothing is cut.
    auto *work = dynamic_cast<GU_PrimNURBMesh *>(gdp->appendPrimitive(GEOPRIMNURBSURF));
    if (!work)
        return -1;
    work->copyPrimitiveOffset(*this, 0);
    if ((isWrappedU() && work->unrollU(0) < 0) || (isWrappedV() && work->unrollV(0) < 0)) {
        gdp->deletePrimitive(work, 0);
        return -1;
    }
    return surfEdgeCut(work, edges, out);
}

void
GU_PrimNURBMesh::extractPiece(int r1, int c1, int r2, int c2, unsigned flags)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp || !getUBasis() || !getVBasis() || !surfEdgePieceRange(*this, r1, c1, r2, c2))
        return;
    const int rows = r2 - r1 + 1, cols = c2 - c1 + 1;
    const int oU = std::min(getUOrder(), cols), oV = std::min(getVOrder(), rows);
    GU_PrimNURBMesh *piece =
        build(gdp, rows, cols, oU, oV, 0, 0, 1, 1, getConnectivity(), 0);
    if (!piece)
        return;
    // A range of at least the order keeps its stretch of knots; a shorter
    // one is a single span of the lower order the uniform build gave it.
    if (oU == getUOrder())
        if (GB_NURBBasis *b = surfEdgeSliceKnots(*getUBasis(), c1, cols, oU))
            piece->setUBasis(b);
    if (oV == getVOrder())
        if (GB_NURBBasis *b = surfEdgeSliceKnots(*getVBasis(), r1, rows, oV))
            piece->setVBasis(b);
    surfEdgeFillPiece(*piece, *this, r1, c1, r2, c2, flags);
}

// -- Bezier surfaces --------------------------------------------------------------------

int
GU_PrimBezierMesh::deleteEdges(const UT_LinkList &edges, UT_BitArray &out)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    const int R = int(getNumRows()), C = int(getNumCols());
    if (!gdp || !R || !C)
        return -1;
    // An open copy on the same points: a closed direction gets a last line
    // on its first line's points, which spans of a closed Bezier direction
    // end on, so the copy keeps the shape and its breakpoints.
    const int wu = isWrappedU() ? 1 : 0, wv = isWrappedV() ? 1 : 0;
    GU_PrimBezierMesh *work =
        build(gdp, R + wv, C + wu, getUOrder(), getVOrder(), 0, 0, getConnectivity(), 0);
    if (!work)
        return -1;
    const int vsize = gdp->vertexAttribs().getDataSize();
    for (int r = 0; r < R + wv; r++)
        for (int c = 0; c < C + wu; c++) {
            const GEO_Vertex &from = (*this)(unsigned(r % R), unsigned(c % C));
            GEO_Vertex &to = (*work)(unsigned(r), unsigned(c));
            to.setPt(from.getPt());
            to.copyAttributes(from, vsize);
        }
    return surfEdgeCut(work, edges, out);
}

void
GU_PrimBezierMesh::extractPiece(int r1, int c1, int r2, int c2, unsigned flags)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp || !surfEdgePieceRange(*this, r1, c1, r2, c2))
        return;
    const int rows = r2 - r1 + 1, cols = c2 - c1 + 1;
    GU_PrimBezierMesh *piece =
        build(gdp, rows, cols, surfEdgeBezierOrder(cols, getUOrder()),
              surfEdgeBezierOrder(rows, getVOrder()), 0, 0, getConnectivity(), 0);
    if (piece)
        surfEdgeFillPiece(*piece, *this, r1, c1, r2, c2, flags);
}
