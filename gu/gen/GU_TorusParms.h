// The parameters of the torus generator (GU_Detail::torus): the ring of
// radius majorRadius about the orientation's axis, the tube of radius
// minorRadius around it, with partial angle ranges, wraps, caps and
// texture coordinates.
#pragma once

#include "math/UT_Matrix4.h"

class UT_Interrupt;

struct GU_TorusParms {
    GU_TorusParms() {}

    int rows = 10;               // samples around the tube (V)
    int cols = 10;               // samples around the ring (U)
    float majorRadius = 1.0f;
    float minorRadius = 1.0f;
    float xcenter = 0.0f;
    float ycenter = 0.0f;
    float zcenter = 0.0f;
    int orientation = 1;         // the ring's axis: 0 x, 1 y, 2 z
    int connectivity = 4;        // hull connectivity: rows ... quads, alttri
    float ubegin = 0.0f;         // radians
    float uend = 6.2831855f;
    float vbegin = 0.0f;
    float vend = 6.2831855f;
    int closeU = 1;              // a full ring, wrapped
    int closeV = 1;              // a full cross-section, wrapped
    int uorder = 4;              // spline orders
    int vorder = 4;
    int imperfect = 0;           // spline forms: through a sampled mesh
    int capU = 0;                // faceted caps on the two ends of the ring
    int capV = 0;                // close the cross-section
    int texture = 0;             // row-and-column texture coordinates

    // The copy an imperfect torus samples: orders above the samples + 1
    // are lowered (GU warnings 47 and 48) and a wrapped direction of odd
    // order gets an odd sample count.
    GU_TorusParms adjustForFit() const;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};
