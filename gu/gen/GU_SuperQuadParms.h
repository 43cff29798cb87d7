// The parameters of the super-quadric generator (GU_Detail::superQuad): a
// mesh from pole (+z) to pole (-z) whose cross sections are shaped by two
// exponents, placed by the transform.
#pragma once

#include "math/UT_Matrix4.h"

class UT_Interrupt;

struct GU_SuperQuadParms {
    GU_SuperQuadParms() { transform.identity(); }

    UT_Matrix4 transform;        // applied to every point at the end
    int rows = 10;               // pole to pole, at least 2
    int cols = 10;               // around, at least 2
    float expXY = 1.0f;          // exponent of the cross section
    float expZ = 1.0f;           // exponent along the pole axis
    int connectivity = 4;
    int polygons = 0;            // convert the mesh into polygons
    int uniquePoles = 0;         // every pole vertex its own point
    int texture = 0;             // row-and-column texture coordinates
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};
