// The grid generator: a flat rows x columns grid in an axis plane, as a
// mesh, as polygons or as a spline surface.
#include "gu/GU_Detail.h"

#include "geo/GB_Pool.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/gen/GU_GridParms.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <cstdint>

namespace {

// Codes of the "GU" message family.
enum {
    GU_ERR_NO_ROWS_COLS = 0,      // negative rows or columns
    GU_ERR_CANNOT_BUILD = 27,     // the primitive builder failed
    GU_ERR_ONE_ROW_SURFACE = 31   // surface connectivity on one row or column
};

// Where the points of a grid go: the step and the start along each axis
// of the grid plane, and the plane's orientation (0 XY, 1 YZ, 2 ZX).
struct GU_GridPlacement {
    float dx, x0, dy, y0, xcenter, ycenter, zcenter;
    int orientation;

    GU_GridPlacement(int rows, int cols, float xsize, float ysize, float xc, float yc, float zc,
                     int orient)
        : xcenter(xc), ycenter(yc), zcenter(zc), orientation(orient)
    {
        if (cols == 1) {
            dx = 0.0f;
            x0 = xcenter;
        } else {
            dx = xsize / float(cols - 1);
            x0 = xcenter - xsize * 0.5f;
        }
        if (rows == 1) {
            dy = 0.0f;
            y0 = ycenter;
        } else {
            dy = ysize / float(rows - 1);
            y0 = ycenter - ysize * 0.5f;
        }
    }
    bool valid() const { return orientation >= 0 && orientation <= 2; }
    // place for the n points of a row at y from column c on, the plane
    // chosen once for the row.
    void placeRow(GEO_Point *const *pts, int n, float y, int c) const
    {
        switch (orientation) {
        case 0:
            for (int k = 0; k < n; k++)
                pts[k]->getPos().assign(float(c + k) * dx + x0, y, zcenter, 1.0f);
            break;
        case 1:
            for (int k = 0; k < n; k++)
                pts[k]->getPos().assign(xcenter, y, float(c + k) * dx + x0 - xcenter + zcenter,
                                        1.0f);
            break;
        default:
            for (int k = 0; k < n; k++)
                pts[k]->getPos().assign(float(c + k) * dx + x0, ycenter, y - ycenter + zcenter,
                                        1.0f);
            break;
        }
    }
    float rowY(int r) const { return float(r) * dy + y0; }
    void place(UT_Vector4 &pos, float y, int c) const
    {
        const float x = float(c) * dx + x0;
        switch (orientation) {
        case 0:
            pos.assign(x, y, zcenter, 1.0f);
            break;
        case 1:
            pos.assign(xcenter, y, x - xcenter + zcenter, 1.0f);
            break;
        default:
            pos.assign(x, ycenter, y - ycenter + zcenter, 1.0f);
            break;
        }
    }
};

// The quads of an untextured grid built straight into the detail: the
// points row by row, then one closed polygon per cell through (r, c),
// (r, c + 1), (r + 1, c + 1), (r + 1, c), rows first. This is what the
// mesh built and converted to quads gives, without the mesh (a grid that
// is cooked again every frame would otherwise build every vertex twice).
// The first polygon, or null when the build failed or was interrupted
// before any polygon was made (the points made are removed then).
GEO_Primitive *
buildQuadGrid(GU_Detail &gdp, const GU_GridParms &parms, const GU_GridPlacement &place)
{
    const int rows = parms.rows, cols = parms.cols;
    GU_Poll intr(parms.interrupt);
    if (!intr.opStart("Building Grid")) {
        intr.opEnd();
        return nullptr;
    }
    const unsigned firstPoint = gdp.numPoints();
    // The counts are known: the lists get exactly the room they need (a
    // rebuild of the same size finds it already there).
    gdp.reserveElements(unsigned(rows) * unsigned(cols),
                        unsigned(rows - 1) * unsigned(cols - 1));
    // The points come a row at a time, in blocks.
    bool stopped = false;
    GEO_Point *made[256];
    for (int r = 0; r < rows && !stopped; r++) {
        const float y = place.rowY(r);
        for (int c = 0; c < cols;) {
            if (intr.opInterrupt()) {
                stopped = true;
                break;
            }
            const int n = cols - c < 256 ? cols - c : 256;
            gdp.appendPoints(unsigned(n), made);
            place.placeRow(made, n, y, c);
            c += n;
        }
    }
    if (stopped) {
        while (gdp.numPoints() > firstPoint)
            gdp.deletePoint(gdp.numPoints() - 1, 0);
        UTaddError("GU", GU_ERR_CANNOT_BUILD);
        intr.opEnd();
        return nullptr;
    }
    // The polygons come row by row in blocks, each block's polygons taken
    // (from the stash of a rebuild, in the order it built them) and given
    // their corners at once: no search or resizing per polygon, and each
    // polygon written once. The corners are named by their points'
    // references, those of a block's two rows of points worked out once;
    // a point outside the pool has none, and its block's corners are then
    // given as points.
    GEO_Primitive *first = nullptr;
    const unsigned across = unsigned(cols - 1);
    const unsigned blockSize = 256;
    GEO_Face *block[blockSize];
    uint32_t refs[blockSize * 4];
    bool full = true;
    void *const *points = static_cast<const GB_ElementList &>(gdp.pointList()).array().data();
    for (unsigned r = 0; full && r + 1 < unsigned(rows); r++) {
        for (unsigned c = 0; c < across;) {
            if (intr.opInterrupt()) {
                full = false;
                break;
            }
            const unsigned want = across - c < blockSize ? across - c : blockSize;
            const unsigned a = firstPoint + r * unsigned(cols) + c;
            // One pass along the two rows: the corners of cell k are the
            // references of points k and k + 1 of each, the pair of k
            // carried over from the cell before. A reference of 0 (a point
            // outside the pool) leaves the least of them 0.
            void *const *lo = points + a;
            void *const *hi = points + a + unsigned(cols);
            uint32_t b0 = GBpoolRefOf(lo[0]), u0 = GBpoolRefOf(hi[0]);
            uint32_t least = b0 < u0 ? b0 : u0;
            for (unsigned k = 0; k < want; k++) {
                const uint32_t b1 = GBpoolRefOf(lo[k + 1]), u1 = GBpoolRefOf(hi[k + 1]);
                uint32_t *q = refs + 4 * k;
                q[0] = b0;
                q[1] = b1;
                q[2] = u1;
                q[3] = u0;
                const uint32_t m = b1 < u1 ? b1 : u1;
                least = m < least ? m : least;
                b0 = b1;
                u0 = u1;
            }
            const bool known = least != 0;
            const unsigned got = gdp.appendPolygons(want, 4, 1, block, known ? refs : nullptr);
            if (!known)
                for (unsigned k = 0; k < got; k++) {
                    GEO_Vertex *v = block[k]->vertexRecords();
                    v[0].setPt(gdp.point(a + k));
                    v[1].setPt(gdp.point(a + k + 1));
                    v[2].setPt(gdp.point(a + unsigned(cols) + k + 1));
                    v[3].setPt(gdp.point(a + unsigned(cols) + k));
                }
            if (!first && got)
                first = block[0];
            c += got;
            if (got < want) {
                full = false;
                break;
            }
        }
    }
    intr.opEnd();
    return first;
}

} // namespace

GEO_Primitive *
GU_Detail::buildGrid(const GU_GridParms &parms, int primType)
{
    if (primType < 0 || primType > 3)
        return nullptr;
    if (primType == 1)
        return meshGrid(parms.rows, parms.cols, parms.xsize, parms.ysize, parms.xcenter,
                        parms.ycenter, parms.zcenter, parms.orientation, parms.connectivity,
                        parms.texture, parms.interrupt);
    if (parms.rows < 0 || parms.cols < 0) {
        UTaddError("GU", GU_ERR_NO_ROWS_COLS);
        return nullptr;
    }
    if (primType == 0) {
        const int conn = parms.connectivity;
        if ((conn == GEO_HULL_TRI || conn == GEO_HULL_QUAD || conn == GEO_HULL_ALTTRI) &&
            (parms.rows == 1 || parms.cols == 1)) {
            UTaddError("GU", GU_ERR_ONE_ROW_SURFACE);
            return nullptr;
        }
        const GU_GridPlacement place(parms.rows, parms.cols, parms.xsize, parms.ysize,
                                     parms.xcenter, parms.ycenter, parms.zcenter,
                                     parms.orientation);
        // Within the mesh builder's limit only: a larger grid fails there.
        if (conn == GEO_HULL_QUAD && !parms.texture && parms.rows >= 2 && parms.cols >= 2 &&
            (long long)parms.rows * parms.cols <= GU_MESH_MAX_VERTICES && place.valid())
            return buildQuadGrid(*this, parms, place);
        GEO_Hull *mesh = meshGrid(parms.rows, parms.cols, parms.xsize, parms.ysize,
                                  parms.xcenter, parms.ycenter, parms.zcenter, parms.orientation,
                                  conn, parms.texture, parms.interrupt);
        GU_Primitive *g = mesh ? GUprimitive(mesh) : nullptr;
        if (!g)
            return nullptr;
        GU_ConvertParms convert;
        convert.interrupt = parms.interrupt;
        convert.toType = GEOPRIMPOLY;
        convert.surfaceType = conn;
        return g->convert(convert, nullptr);
    }

    // NURB and Bezier surfaces.
    GU_Poll intr(parms.interrupt);
    if (!intr.opStart("Building Grid")) {
        intr.opEnd();
        return nullptr;
    }
    GEO_SplineSurface *s;
    if (primType == 2)
        s = GU_PrimNURBMesh::build(this, parms.rows, parms.cols, parms.uorder, parms.vorder, 0,
                                   0, parms.interpEndsU, parms.interpEndsV, parms.connectivity,
                                   1, parms.interrupt);
    else
        s = GU_PrimBezierMesh::build(this, parms.rows, parms.cols, parms.uorder, parms.vorder,
                                     0, 0, parms.connectivity, 1, parms.interrupt);
    if (!s) {
        UTaddError("GU", GU_ERR_CANNOT_BUILD);
        intr.opEnd();
        return nullptr;
    }
    fillGrid(s, parms.rows, parms.cols, parms.xsize, parms.ysize, parms.xcenter, parms.ycenter,
             parms.zcenter, parms.orientation, parms.texture, parms.interrupt);
    if (intr.opInterrupt()) {
        intr.opEnd();
        return s;
    }
    // Both domains run over [0, 1]; every weight is 1.
    s->mapUDomain(0.0f, 1.0f);
    s->mapVDomain(0.0f, 1.0f);
    s->checkRational(1);
    intr.opEnd();
    return s;
}

GEO_Hull *
GU_Detail::meshGrid(int rows, int cols, float xsize, float ysize, float xcenter, float ycenter,
                    float zcenter, int orientation, int connectivity, int texture,
                    UT_Interrupt *interrupt)
{
    if (rows < 0 || cols < 0) {
        UTaddError("GU", GU_ERR_NO_ROWS_COLS);
        return nullptr;
    }
    GU_Poll intr(interrupt);
    if (!intr.opStart("Building Grid")) {
        intr.opEnd();
        return nullptr;
    }
    GU_PrimMesh *mesh = GU_PrimMesh::build(this, rows, cols, connectivity, 0, 0, 1, interrupt);
    if (!mesh) {
        UTaddError("GU", GU_ERR_CANNOT_BUILD);
        intr.opEnd();
        return nullptr;
    }
    fillGrid(mesh, rows, cols, xsize, ysize, xcenter, ycenter, zcenter, orientation, texture,
             interrupt);
    intr.opEnd();
    return mesh;
}

void
GU_Detail::fillGrid(GEO_Hull *hull, int rows, int cols, float xsize, float ysize, float xcenter,
                    float ycenter, float zcenter, int orientation, int texture,
                    UT_Interrupt *interrupt)
{
    if (!hull || cols < 1 || rows < 1)
        return;
    if (unsigned(rows) > hull->getNumRows() || unsigned(cols) > hull->getNumCols())
        return;
    const GU_GridPlacement place(rows, cols, xsize, ysize, xcenter, ycenter, zcenter,
                                 orientation);
    GU_Poll intr(interrupt);
    if (intr.opStart("Filling Grid") && place.valid()) {
        unsigned char counter = 0;
        bool stop = false;
        for (int r = 0; r < rows && !stop; r++) {
            const float y = place.rowY(r);
            for (int c = 0; c < cols; c++) {
                if (counter++ == 0 && intr.opInterrupt()) {
                    stop = true;
                    break;
                }
                GEO_Point *pt = (*hull)(unsigned(r), unsigned(c)).getPt();
                if (pt)
                    place.place(pt->getPos(), y, c);
            }
        }
    }
    if (texture)
        applyTexture(GU_TEXTURE_ROWCOL, 2, nullptr, 1, 0, nullptr, 0, interrupt);
    intr.opEnd();
}
