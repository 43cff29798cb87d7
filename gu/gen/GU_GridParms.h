// The parameters of the grid generator, filled by its callers after
// construction sets the defaults.
#pragma once

class UT_Interrupt;

struct GU_GridParms {
    GU_GridParms() {}

    int rows = 0;            // point rows
    int cols = 0;            // point columns
    float xsize = 1.0f;      // extent across the columns
    float ysize = 1.0f;      // extent across the rows
    float xcenter = 0.0f;
    float ycenter = 0.0f;
    float zcenter = 0.0f;
    int orientation = 0;     // 0 XY, 1 YZ, 2 ZX plane
    int connectivity = 4;    // hull connectivity: rows, cols, rowcol, tri, quad, alttri
    int interpEndsU = 0;     // end-point interpolation of NURB surfaces
    int interpEndsV = 0;
    int uorder = 4;          // spline orders of NURB and Bezier surfaces
    int vorder = 4;
    int texture = 0;         // nonzero: row-and-column texture coordinates
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};
