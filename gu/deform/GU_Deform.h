// Point deformations along the coordinate axes about a pivot: twist, bend,
// shear, taper, linear taper, and squash and stretch (GU_Detail::twist).
// Every output point is computed from the matching source point, so the
// result never depends on points moved before it.
#pragma once

#include "math/UT_Vector3.h"

class GB_PointGroup;
class GU_Detail;
class UT_Interrupt;

// The operations, in the order of the twist operator's menu.
enum GU_DeformOperation {
    GU_DEFORM_TWIST = 0,
    GU_DEFORM_BEND = 1,
    GU_DEFORM_SHEAR = 2,
    GU_DEFORM_TAPER = 3,
    GU_DEFORM_LINEAR_TAPER = 4,
    GU_DEFORM_SQUASH = 5,
};
static_assert(GU_DEFORM_TWIST == 0 && GU_DEFORM_SQUASH == 5,
              "operations keep the menu's values");

struct GU_TwistParms {
    const GU_Detail *source = nullptr; // positions are read from here
    int primaryAxis = 0;               // 0 X, 1 Y, 2 Z
    int secondaryAxis = 0;
    UT_Vector3 pivot{0.0f, 0.0f, 0.0f};
    float strength = 0.0f; // degrees for twist and bend
    float rolloff = 1.0f;  // exponent or bias
    const GB_PointGroup *group = nullptr; // of the output; null: all points
    int clamp = 0;
    // Whether gdp's hidden "internalN" stays (the caller computes it again
    // after the deformation, in the values it has) instead of being dropped.
    bool keepInternalNormals = false;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};
