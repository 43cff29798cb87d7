#include "gu/GU_PrimMesh.h"

#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_Interrupt.h"

GU_PrimMesh *
GU_PrimMesh::build(GU_Detail *detail, int rows, int cols, int surfaceType, int wrapU, int wrapV,
                   int appendPoints)
{
    if (!detail)
        return nullptr;
    if (rows > 0 && cols > 0 && (long long)rows * cols > GU_MESH_MAX_VERTICES)
        return nullptr;
    auto *mesh = dynamic_cast<GU_PrimMesh *>(detail->appendPrimitive(GEOPRIMMESH));
    if (!mesh)
        return nullptr;
    if (!mesh->buildGrid(rows, cols, surfaceType, wrapU, wrapV, appendPoints))
        return nullptr;
    return mesh;
}

int
GU_PrimMesh::buildGrid(int rows, int cols, int surfaceType, int wrapInU, int wrapInV,
                       int appendPoints)
{
    GEO_Detail *d = getDetail();
    if ((rows > 0 && cols > 0 && (long long)rows * cols > GU_MESH_MAX_VERTICES) ||
        setSize(rows, cols) < 0) {
        d->deletePrimitive(this, 0);
        return 0;
    }
    if (wrapInU)
        wrapU(1, 0);
    else
        openU(0, 0);
    if (wrapInV)
        wrapV(1, 0);
    else
        openV(0, 0);
    setConnectivity(surfaceType);
    if (!appendPoints)
        return 1;

    unsigned R = getNumRows(), C = getNumCols();
    if (rows < 50 && cols < 50) {
        for (unsigned r = 0; r < R; r++)
            for (unsigned c = 0; c < C; c++)
                myMatrix(r, c).setPt(d->appendPoint());
        return 1;
    }
    // Large grids report progress. Once stopped, the remaining vertices
    // share the last point made, so the grid stays complete.
    UT_Interrupt *intr = UTgetInterrupt();
    bool stopped = !intr->opStart("Building Mesh");
    GEO_Point *last = nullptr;
    unsigned char counter = 0;
    for (unsigned r = 0; r < R; r++) {
        GEO_VertexMatrix::Row &row = myMatrix.row(r);
        for (unsigned c = 0; c < C; c++) {
            bool poll = counter++ == 0;
            if (!stopped || !last)
                last = d->appendPoint();
            row[c].setPt(last);
            if (!stopped && poll && intr->opInterrupt())
                stopped = true;
        }
    }
    intr->opEnd();
    return 1;
}

void
GU_PrimMesh::joinGroups(GEO_Primitive *to, const GU_ConvertParms &parms)
{
    if (!parms.keepGroups || !to)
        return;
    GB_PrimitiveGroupList &groups = getDetail()->primitiveGroups();
    for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g))
        if (g->contains(this))
            g->add(to);
}

GEO_Primitive *
GU_PrimMesh::convert(GU_ConvertParms &parms, GB_PointGroup *)
{
    if (parms.toType & int(GEOPRIMMESH)) {
        setConnectivity(parms.surfaceType);
        return this;
    }
    GEO_Primitive *r = convertMesh(parms, 1);
    if (!r)
        return nullptr;
    if (parms.deletePrimGroup)
        parms.deletePrimGroup->add(this);
    else
        getDetail()->deletePrimitive(this, 0);
    return r;
}

GEO_Primitive *
GU_PrimMesh::convertNew(GU_ConvertParms &parms)
{
    return convertMesh(parms, 0);
}

GEO_Primitive *
GU_PrimMesh::convertMesh(GU_ConvertParms &parms, int replace)
{
    switch (parms.toType) {
    case GEOPRIMMESH: {
        auto *copyMesh = dynamic_cast<GEO_Hull *>(copy(0));
        if (!copyMesh)
            return nullptr;
        joinGroups(copyMesh, parms);
        copyMesh->setConnectivity(parms.surfaceType);
        return copyMesh;
    }
    case GEOPRIMPOLY:
        return convertToPolygons(parms, replace);
    default:
        // NURB and Bezier surfaces need the spline surface classes, which
        // this layer does not have yet; other targets are not meshes' to
        // make.
        return nullptr;
    }
}

GEO_Primitive *
GU_PrimMesh::convertToPolygons(GU_ConvertParms &parms, int replace)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    GEO_Hull *src = this;
    if (!replace) {
        src = dynamic_cast<GEO_Hull *>(copy(0));
        if (!src)
            return nullptr;
    }
    const int rows = int(src->getNumRows()), cols = int(src->getNumCols());
    const int wu = src->isWrappedU(), wv = src->isWrappedV();
    GEO_Primitive *first = nullptr;

    UT_Interrupt *intr = UTgetInterrupt();
    bool stopped = !intr->opStart("Converting Mesh");
    unsigned char counter = 0;
    // One polygon over the listed grid positions; false once stopped.
    auto make = [&](int n, int open, auto vertexAt) -> bool {
        if (stopped || (counter++ == 0 && intr->opInterrupt())) {
            stopped = true;
            return false;
        }
        GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, n, open, 0);
        if (!poly) {
            stopped = true;
            return false;
        }
        poly->copyAttributes(*this);
        joinGroups(poly, parms);
        for (int i = 0; i < n; i++) {
            int r, c;
            vertexAt(i, r, c);
            gdp->copyVertex(&poly->getVertex(unsigned(i)), &(*src)(unsigned(r), unsigned(c)), 1);
        }
        if (!first)
            first = poly;
        return true;
    };

    const int style = parms.surfaceType;
    const int quadsU = cols - 1 + wu, quadsV = rows - 1 + wv;
    if (rows > 0 && cols > 0) {
        if (style == GEO_HULL_ROWS || style == GEO_HULL_ROWCOL)
            for (int r = 0; r < rows; r++)
                if (!make(cols, !wu, [r](int i, int &vr, int &vc) { vr = r, vc = i; }))
                    break;
        if (style == GEO_HULL_COLS || style == GEO_HULL_ROWCOL)
            for (int c = 0; c < cols; c++)
                if (!make(rows, !wv, [c](int i, int &vr, int &vc) { vr = i, vc = c; }))
                    break;
        if (style == GEO_HULL_QUAD || style == GEO_HULL_TRI || style == GEO_HULL_ALTTRI) {
            for (int r = 0; r < quadsV && !stopped; r++) {
                const int r1 = (r + 1) % rows;
                for (int c = 0; c < quadsU && !stopped; c++) {
                    const int c1 = (c + 1) % cols;
                    // Corners in grid-quad order: 0 (r, c), 1 (r, c1),
                    // 2 (r1, c1), 3 (r1, c).
                    const int qr[4] = {r, r, r1, r1}, qc[4] = {c, c1, c1, c};
                    auto corners = [&](int a, int b, int d) {
                        const int k[3] = {a, b, d};
                        return make(3, 0, [&](int i, int &vr, int &vc) {
                            vr = qr[k[i]], vc = qc[k[i]];
                        });
                    };
                    if (style == GEO_HULL_QUAD) {
                        make(4, 0, [&](int i, int &vr, int &vc) { vr = qr[i], vc = qc[i]; });
                    } else if (style == GEO_HULL_ALTTRI && ((r + c) & 1)) {
                        corners(0, 1, 3) && corners(1, 2, 3);
                    } else {
                        corners(0, 1, 2) && corners(0, 2, 3);
                    }
                }
            }
        }
    }
    intr->opEnd();
    if (!replace)
        gdp->deletePrimitive(src, 0);
    return first;
}
