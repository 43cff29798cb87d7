// Mesh and circle drawing in the four passes. A mesh is drawn straight from
// its vertex grid: the cell diagonals of the triangle types, then every row
// and every column, or filled as one triangle strip per column band; every
// row, column, diagonal and strip is one item of the thinning test. A
// circle is the cached unit circle or disc under its transform.
#include "gr/GR_Prims.h"

#include "geo/GEO_Hull.h"
#include "gr/GR_DrawUtil.h"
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

void meshOutline(const GEO_Hull *h, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                 const GR_DisplayOption *dopt, int &counter, GR_VertexFunc emit)
{
    if (!GRhullDrawable(h))
        return;
    const int type = h->getConnectivity();
    const unsigned rows = h->getNumRows(), cols = h->getNumCols();
    RE_OGLRender *ogl = r->ogl();
    if (type == GEO_HULL_TRI || type == GEO_HULL_ALTTRI) {
        unsigned cellRows, cellCols;
        cellCounts(h, cellRows, cellCols);
        for (unsigned row = 0; row < cellRows; row++)
            for (unsigned col = 0; col < cellCols; col++) {
                if (!GRthinningTest(dopt, counter))
                    continue;
                r->beginLine();
                if (type == GEO_HULL_ALTTRI && ((row + col) & 1u)) {
                    emit(ogl, at(h, row + 1, col), offsets);
                    emit(ogl, at(h, row, col + 1), offsets);
                } else {
                    emit(ogl, at(h, row, col), offsets);
                    emit(ogl, at(h, row + 1, col + 1), offsets);
                }
                r->endLine();
            }
    }
    if (type != GEO_HULL_COLS) {
        const int closed = h->isWrappedU();
        for (unsigned row = 0; row < rows; row++) {
            if (!GRthinningTest(dopt, counter))
                continue;
            closed ? r->beginClosedLine() : r->beginLine();
            for (unsigned col = 0; col < cols; col++)
                emit(ogl, at(h, row, col), offsets);
            closed ? r->endClosedLine() : r->endLine();
        }
    }
    if (type != GEO_HULL_ROWS) {
        const int closed = h->isWrappedV();
        for (unsigned col = 0; col < cols; col++) {
            if (!GRthinningTest(dopt, counter))
                continue;
            closed ? r->beginClosedLine() : r->beginLine();
            for (unsigned row = 0; row < rows; row++)
                emit(ogl, at(h, row, col), offsets);
            closed ? r->endClosedLine() : r->endLine();
        }
    }
}

// One triangle strip per column band, over every cell row and closing on
// the last (or first, when the columns wrap) row.
void meshFill(const GEO_Hull *h, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
              const GR_DisplayOption *dopt, int &counter, GR_VertexFunc emit)
{
    if (!GRhullDrawable(h))
        return;
    unsigned cellRows, cellCols;
    cellCounts(h, cellRows, cellCols);
    RE_OGLRender *ogl = r->ogl();
    for (unsigned col = 0; col < cellCols; col++) {
        if (!GRthinningTest(dopt, counter))
            continue;
        r->beginTriangleStrip();
        for (unsigned row = 0; row <= cellRows; row++) {
            emit(ogl, at(h, row, col + 1), offsets);
            emit(ogl, at(h, row, col), offsets);
        }
        r->endTriangleStrip();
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
            meshOutline(hullOf(prim), r, offsets, dopt, counter, GRsendPosition);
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
            if (fillsAsOutline(h, offsets, dopt))
                meshOutline(h, r, offsets, dopt, counter, GRsendPosition);
            else
                meshFill(h, r, offsets, dopt, counter, GRsendPosition);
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
