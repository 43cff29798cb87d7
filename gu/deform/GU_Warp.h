// Pulling faces (polygons, NURB and Bezier curves) and hulls (meshes, NURB
// and Bezier surfaces) by one of their own points: the point at a unit
// parameter (u, v) of each primitive moves to a target, and the
// primitive's own warp operation moves its control vertices to follow.
#pragma once

#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"

class GB_PrimitiveGroup;
class GU_Detail;
class UT_Interrupt;

// Where the target comes from.
enum GU_WarpMode : int {
    GU_WARP_MATRIX = 0,    // the point taken through transform
    GU_WARP_NORMAL = 1,    // distance along the primitive's normal
    GU_WARP_POINT = 2,     // the position point
    GU_WARP_PRIMITIVE = 3, // the primitive's own point at (targetU, targetV)
};

struct GU_WarpParms {
    GU_WarpParms();

    int mode;          // GU_WarpMode
    int doU;           // warp along u
    float u;           // unit parameter in u
    int useUBias;      // uBias is used
    float uBias;       // [0, 1]
    float uSharpness;  // [0, 1]
    int doV;           // warp along v (hulls only)
    float v;           // unit parameter in v
    int useVBias;      // vBias is used
    float vBias;       // [0, 1]
    float vSharpness;  // [0, 1]
    UT_Matrix4 transform; // GU_WARP_MATRIX: applied to the point (row vector)
    float distance;       // GU_WARP_NORMAL
    float targetU, targetV; // GU_WARP_PRIMITIVE
    UT_Vector4 point;       // GU_WARP_POINT: x, y, z are used
    // The primitives to warp; null (for GU_Detail::warp): every face and
    // hull.
    GB_PrimitiveGroup *group;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// Warps every primitive of parms.group (which must be set), in list
// order. Biases and sharpnesses are clamped into [0, 1] and written back.
// 0 on success or when there was nothing to do; -1 when interrupted or
// when a primitive's evaluation or warp failed (the primitives warped
// before stay warped).
int GUwarpPrimitives(GU_Detail *gdp, GU_WarpParms &parms);
