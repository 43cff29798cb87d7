// Mesh and circle drawing in the four passes. A mesh is drawn straight from
// its vertex grid: the cell diagonals of the triangle types, then every row
// and every column, or filled as one triangle strip per column band; every
// row, column, diagonal and strip is one item of the thinning test. A
// circle is the cached unit circle or disc under its transform.
#include "gr/GR_Prims.h"

#include "geo/GEO_Hull.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_PickCache.h"
#include "gr/GR_Render.h"
#include "gr/GR_UnitCircle.h"
#include "gu/GU_Detail.h"

namespace {

// The cell counts of a hull's grid: rows (columns) less one unless the
// columns (rows) close.
void cellCounts(const GEO_Hull *h, unsigned &cellRows, unsigned &cellCols)
{
    cellRows = h->isWrappedV() ? h->getNumRows() : h->getNumRows() - 1;
    cellCols = h->isWrappedU() ? h->getNumCols() : h->getNumCols() - 1;
}

// The vertex at (row, col), both taken modulo the grid.
const GEO_Vertex *at(const GEO_Hull *h, unsigned row, unsigned col)
{
    return &(*h)(row % h->getNumRows(), col % h->getNumCols());
}

// The pick outcodes of a grid (empty: nothing is left out) and the tests
// of its items: an item whose points all lie outside one plane of the pick
// volume cannot hit.
struct GridCodes {
    const std::vector<unsigned char> &codes;
    unsigned rows, cols;
    const GEO_Hull *hull;
    // Indexes run at most one past the grid (the closing row or column).
    unsigned at(unsigned row, unsigned col) const
    {
        row = row < rows ? row : row - rows;
        col = col < cols ? col : col - cols;
        return codes[size_t(row) * cols + col];
    }
    bool segmentOutside(unsigned r0, unsigned c0, unsigned r1, unsigned c1) const
    {
        return !codes.empty() && (at(r0, c0) & at(r1, c1)) != 0;
    }
    bool cellOutside(unsigned row, unsigned col) const
    {
        return !codes.empty() && (at(row, col) & at(row, col + 1) & at(row + 1, col) &
                                  at(row + 1, col + 1)) != 0;
    }
};

// One row (or column) line of n points, point k at (row(k), col(k)); a
// closed line joins the last point to the first. While picking, segments
// outside the volume are left out, the rest drawn as open runs.
template <typename At>
void gridLine(GR_Render *r, RE_OGLRender *ogl, const GU_DisplayAttribOffsets *offsets,
              GR_VertexFunc emit, const GridCodes &g, unsigned n, int closed, At at)
{
    const unsigned segments = closed ? n : n - 1;
    unsigned culled = 0;
    for (unsigned k = 0; k < segments && !g.codes.empty(); k++) {
        const auto a = at(k), b = at((k + 1) % n);
        culled += g.segmentOutside(a.first, a.second, b.first, b.second);
    }
    if (!culled) {
        closed ? r->beginClosedLine() : r->beginLine();
        for (unsigned k = 0; k < n; k++) {
            const auto p = at(k);
            emit(ogl, &(*g.hull)(p.first, p.second), offsets);
        }
        closed ? r->endClosedLine() : r->endLine();
        return;
    }
    for (unsigned k = 0; k < segments;) {
        auto outside = [&](unsigned s) {
            const auto a = at(s), b = at((s + 1) % n);
            return g.segmentOutside(a.first, a.second, b.first, b.second);
        };
        if (outside(k)) {
            k++;
            continue;
        }
        unsigned end = k;
        while (end < segments && !outside(end))
            end++;
        r->beginLine();
        for (unsigned s = k; s <= end; s++) {
            const auto p = at(s % n);
            emit(ogl, &(*g.hull)(p.first, p.second), offsets);
        }
        r->endLine();
        k = end;
    }
}

void meshOutline(const GEO_Hull *h, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                 const GR_DisplayOption *dopt, int &counter, GR_VertexFunc emit,
                 const std::vector<unsigned char> &codes = std::vector<unsigned char>())
{
    if (!GRhullDrawable(h))
        return;
    const int type = h->getConnectivity();
    const unsigned rows = h->getNumRows(), cols = h->getNumCols();
    const GridCodes g{codes, rows, cols, h};
    RE_OGLRender *ogl = r->ogl();
    if (type == GEO_HULL_TRI || type == GEO_HULL_ALTTRI) {
        unsigned cellRows, cellCols;
        cellCounts(h, cellRows, cellCols);
        for (unsigned row = 0; row < cellRows; row++)
            for (unsigned col = 0; col < cellCols; col++) {
                if (!GRthinningTest(dopt, counter))
                    continue;
                const bool other = type == GEO_HULL_ALTTRI && ((row + col) & 1u);
                const unsigned r0 = other ? row + 1 : row, r1 = other ? row : row + 1;
                if (g.segmentOutside(r0, col, r1, col + 1))
                    continue;
                r->beginLine();
                emit(ogl, at(h, r0, col), offsets);
                emit(ogl, at(h, r1, col + 1), offsets);
                r->endLine();
            }
    }
    if (type != GEO_HULL_COLS) {
        const int closed = h->isWrappedU();
        for (unsigned row = 0; row < rows; row++) {
            if (!GRthinningTest(dopt, counter))
                continue;
            gridLine(r, ogl, offsets, emit, g, cols, closed,
                     [row](unsigned k) { return std::make_pair(row, k); });
        }
    }
    if (type != GEO_HULL_ROWS) {
        const int closed = h->isWrappedV();
        for (unsigned col = 0; col < cols; col++) {
            if (!GRthinningTest(dopt, counter))
                continue;
            gridLine(r, ogl, offsets, emit, g, rows, closed,
                     [col](unsigned k) { return std::make_pair(k, col); });
        }
    }
}

// One triangle strip per column band, over every cell row and closing on
// the last (or first, when the columns wrap) row. While picking, the cells
// outside the volume are left out and the band drawn as strips over the
// runs of cells between them.
void meshFill(const GEO_Hull *h, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
              const GR_DisplayOption *dopt, int &counter, GR_VertexFunc emit,
              const std::vector<unsigned char> &codes = std::vector<unsigned char>())
{
    if (!GRhullDrawable(h))
        return;
    unsigned cellRows, cellCols;
    cellCounts(h, cellRows, cellCols);
    const GridCodes g{codes, h->getNumRows(), h->getNumCols(), h};
    RE_OGLRender *ogl = r->ogl();
    for (unsigned col = 0; col < cellCols; col++) {
        if (!GRthinningTest(dopt, counter))
            continue;
        for (unsigned first = 0; first < cellRows;) {
            if (g.cellOutside(first, col)) {
                first++;
                continue;
            }
            unsigned end = first;
            while (end < cellRows && !g.cellOutside(end, col))
                end++;
            r->beginTriangleStrip();
            for (unsigned row = first; row <= end; row++) {
                emit(ogl, at(h, row, col + 1), offsets);
                emit(ogl, at(h, row, col), offsets);
            }
            r->endTriangleStrip();
            first = end;
        }
    }
}

int fillsAsOutline(const GEO_Hull *h, const GU_DisplayAttribOffsets *offsets,
                   const GR_DisplayOption *dopt)
{
    return h->getConnectivity() <= GEO_HULL_ROWCOL || (offsets->pointN < 0 && !dopt->fillOnly);
}

const GEO_Hull *hullOf(const GEO_Primitive *prim)
{
    return static_cast<const GEO_Hull *>(prim);
}

} // namespace

void GRdrawMeshWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                    GR_DisplayOption *dopt, float, int &counter)
{
    meshOutline(hullOf(prim), r, offsets, dopt, counter, GRgetColorVertexFunc());
}

void GRdrawMeshShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *dopt, float lod, int &counter)
{
    const GEO_Hull *h = hullOf(prim);
    if (fillsAsOutline(h, offsets, dopt)) {
        GRdrawMeshWire(prim, r, offsets, dopt, lod, counter);
        return;
    }
    const int material = GRwantsColorMaterial(offsets, 1);
    if (material)
        r->enableColorMaterial();
    meshFill(h, r, offsets, dopt, counter, GRgetShadedVertexFunc());
    if (material)
        r->disableColorMaterial();
}

void GRpickMeshWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                    GR_DisplayOption *dopt, float, int &counter)
{
    if (dopt->pickMask & GR_PICK_EDGES)
        GRpickHullEdges(prim, r, GRedgePickExclusion(prim, dopt));
    if (dopt->pickMask & GR_PICK_PRIMS)
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), [&] {
            meshOutline(hullOf(prim), r, offsets, dopt, counter, GRsendPosition,
                        GRhullPickOutcodes(hullOf(prim), r));
        });
    GRpickNormal(prim, r, dopt, GR_PICK_PRIM_NORMALS);
}

void GRpickMeshShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *dopt, float, int &counter)
{
    if (dopt->pickMask & GR_PICK_EDGES)
        GRpickHullEdges(prim, r, GRedgePickExclusion(prim, dopt));
    GRpickNormal(prim, r, dopt, GR_PICK_PRIM_NORMALS);
    if (dopt->pickMask & GR_PICK_PRIMS)
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), [&] {
            const GEO_Hull *h = hullOf(prim);
            const std::vector<unsigned char> codes = GRhullPickOutcodes(h, r);
            if (fillsAsOutline(h, offsets, dopt))
                meshOutline(h, r, offsets, dopt, counter, GRsendPosition, codes);
            else
                meshFill(h, r, offsets, dopt, counter, GRsendPosition, codes);
        });
}

namespace {

} // namespace

int GRpushCentreColor(const GEO_Primitive *prim, GR_Render *r,
                      const GU_DisplayAttribOffsets *offsets)
{
    const GEO_Vertex &v = prim->getVertex(0);
    const float *c = nullptr;
    if (offsets->pointCd >= 0 && v.getPt())
        c = v.getPt()->getData().floatAt(offsets->pointCd);
    else if (offsets->vertexCd >= 0)
        c = v.getData().floatAt(offsets->vertexCd);
    if (!c)
        return 0;
    r->pushColor();
    r->setColor(GRrgb(c), 1.0f);
    return 1;
}

namespace {

void circleShape(const GEO_Primitive *prim, GR_Render *r, float lod, int filled)
{
    GRapplyPrimitiveTransform(r, prim);
    GRdrawUnitCircle(r, lod, 0, 0, filled);
    r->popMatrix();
}

void drawCircle(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                float lod, int filled)
{
    const int coloured = GRpushCentreColor(prim, r, offsets);
    if (coloured && filled)
        r->enableColorMaterial();
    circleShape(prim, r, lod, filled);
    if (coloured && filled)
        r->disableColorMaterial();
    if (coloured)
        r->popColor();
}

void pickCircle(GEO_Primitive *prim, GR_Render *r, GR_DisplayOption *dopt, float lod, int filled)
{
    if (filled)
        GRpickNormal(prim, r, dopt, GR_PICK_FACE_NORMAL_NAME);
    if (dopt->pickMask & GR_PICK_FACE_NAME)
        GRwithNames(r, GR_PICK_FACE_NAME, unsigned(prim->getNum()),
                    [&] { circleShape(prim, r, lod, filled); });
    if (!filled)
        GRpickNormal(prim, r, dopt, GR_PICK_FACE_NORMAL_NAME);
}

} // namespace

void GRdrawCircleWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *, float lod, int &)
{
    drawCircle(prim, r, offsets, lod, 0);
}

void GRdrawCircleShaded(GEO_Primitive *prim, GR_Render *r,
                        const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *, float lod,
                        int &)
{
    drawCircle(prim, r, offsets, lod, 1);
}

void GRpickCircleWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *dopt, float lod, int &)
{
    pickCircle(prim, r, dopt, lod, 0);
}

void GRpickCircleShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *dopt, float lod, int &)
{
    pickCircle(prim, r, dopt, lod, 1);
}
