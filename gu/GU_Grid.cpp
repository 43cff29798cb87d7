// The grid generator: a flat rows x columns grid in an axis plane, as a
// mesh, as polygons or as a spline surface.
#include "gu/GU_Detail.h"

#include "gu/GU_GridParms.h"
#include "gu/GU_PrimMesh.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Codes of the "GU" message family.
enum {
    GU_ERR_NO_ROWS_COLS = 0,      // negative rows or columns
    GU_ERR_CANNOT_BUILD = 27,     // the primitive builder failed
    GU_ERR_ONE_ROW_SURFACE = 31   // surface connectivity on one row or column
};

} // namespace

// Primitive type 1 goes straight to meshGrid(), which does its own size check; type 0 builds the
// same mesh and converts it to polygons; types 2 and 3 end in an error and null. A type outside 0
// to 3 returns null without adding an error.
GEO_Primitive *
GU_Detail::buildGrid(const GU_GridParms &parms, int primType)
{
    if (primType < 0 || primType > 3)
        return nullptr;
    if (primType == 1)
        return meshGrid(parms.rows, parms.cols, parms.xsize, parms.ysize, parms.xcenter,
                        parms.ycenter, parms.zcenter, parms.orientation, parms.connectivity,
                        parms.texture);
    // Tested before the connectivity check, so -1 rows by 1 column reports the negative size and
    // not the one-row surface error.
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
        GEO_Hull *mesh = meshGrid(parms.rows, parms.cols, parms.xsize, parms.ysize,
                                  parms.xcenter, parms.ycenter, parms.zcenter, parms.orientation,
                                  conn, parms.texture);
        // A null here covers both a failed mesh build and a mesh that does not cast; meshGrid()
        // has already reported its own errors.
        GU_Primitive *g = mesh ? mesh->castToGUPrimitive() : nullptr;
        if (!g)
            return nullptr;
        GU_ConvertParms convert;
        convert.toType = GEOPRIMPOLY;
        convert.surfaceType = conn;
        return g->convert(convert, nullptr);
    }

    // NURB and Bezier surfaces.
    UT_Interrupt *intr = UTgetInterrupt();
    // opEnd() is called even when opStart() refuses, so each return after this call leaves the
    // pair balanced.
    if (!intr->opStart("Building Grid")) {
        intr->opEnd();
        return nullptr;
    }
    // The spline surface builders belong to the spline surface classes,
    // which this layer does not have yet: the build fails as a builder
    // failure does.
    UTaddError("GU", GU_ERR_CANNOT_BUILD);
    intr->opEnd();
    return nullptr;
}

// Builds the topology first, then has fillGrid() place the points. fillGrid() returns nothing, so
// an interrupt during the fill still yields the mesh, with the remaining points not placed.
GEO_Hull *
GU_Detail::meshGrid(int rows, int cols, float xsize, float ysize, float xcenter, float ycenter,
                    float zcenter, int orientation, int connectivity, int texture)
{
    if (rows < 0 || cols < 0) {
        UTaddError("GU", GU_ERR_NO_ROWS_COLS);
        return nullptr;
    }
    UT_Interrupt *intr = UTgetInterrupt();
    if (!intr->opStart("Building Grid")) {
        intr->opEnd();
        return nullptr;
    }
    GU_PrimMesh *mesh = GU_PrimMesh::build(this, rows, cols, connectivity, 0, 0, 1);
    if (!mesh) {
        UTaddError("GU", GU_ERR_CANNOT_BUILD);
        intr->opEnd();
        return nullptr;
    }
    fillGrid(mesh, rows, cols, xsize, ysize, xcenter, ycenter, zcenter, orientation, texture);
    intr->opEnd();
    return mesh;
}

void
GU_Detail::fillGrid(GEO_Hull *hull, int rows, int cols, float xsize, float ysize, float xcenter,
                    float ycenter, float zcenter, int orientation, int texture)
{
    if (!hull || cols < 1 || rows < 1)
        return;
    // Both counts are at least 1 here, so the casts cannot wrap. A larger hull is accepted, and
    // only its leading rows x cols block is written.
    if (unsigned(rows) > hull->getNumRows() || unsigned(cols) > hull->getNumCols())
        return;
    float dx, x0, dy, y0;
    // A single column would divide by zero below, so it sits on the centre. Otherwise the columns
    // span the size evenly: 5 columns, size 10 and centre 0 give dx 2.5 and x0 -5, so the last
    // lands on 5.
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

    UT_Interrupt *intr = UTgetInterrupt();
    // opStart() comes first in the test, so the operation is opened even for an orientation out of
    // range, matching the opEnd() at the end.
    if (intr->opStart("Filling Grid") && orientation >= 0 && orientation <= 2) {
        unsigned char counter = 0;
        bool stop = false;
        for (int r = 0; r < rows && !stop; r++) {
            const float y = float(r) * dy + y0;
            for (int c = 0; c < cols; c++) {
                // The 8-bit counter wraps to 0, so the interrupt is polled at the first point and
                // then every 256 points, counted across rows. The break leaves only the column
                // loop; stop ends the row loop.
                if (counter++ == 0 && intr->opInterrupt()) {
                    stop = true;
                    break;
                }
                GEO_Point *pt = (*hull)(unsigned(r), unsigned(c)).getPt();
                if (!pt)
                    continue;
                const float x = float(c) * dx + x0;
                UT_Vector4 &pos = pt->getPos();
                switch (orientation) {
                case 0:
                    pos.assign(x, y, zcenter, 1.0f);
                    break;
                case 1:
                    // The column offset is moved from x to z: with xcenter 2, xsize 4, zcenter 10
                    // and 3 columns, x runs 0, 2, 4 and z becomes 8, 10, 12.
                    pos.assign(xcenter, y, x - xcenter + zcenter, 1.0f);
                    break;
                default:
                    pos.assign(x, ycenter, y - ycenter + zcenter, 1.0f);
                    break;
                }
            }
        }
    }
    if (texture)
        applyTexture(GU_TEXTURE_ROWCOL, 2, nullptr, 1, 0, nullptr, 0);
    intr->opEnd();
}
