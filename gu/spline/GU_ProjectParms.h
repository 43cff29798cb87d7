// The parameters of projecting faces onto a spline surface as trim
// profiles, filled by the projecting operator.
#pragma once

#include "math/UT_Vector3.h"

class UT_Interrupt;

// How the face reaches the surface.
enum GU_ProjectMethod : int {
    GU_PROJECT_ALONG_VECTOR = 0,  // rays along a direction (or by minimum distance)
    GU_PROJECT_PARAMETRIC = 1,    // the face's coordinates read as u and v
};

// Which hit along a vector counts.
enum GU_ProjectSide : int {
    GU_PROJECT_NEAREST = 0,
    GU_PROJECT_FARTHEST = 1,
    GU_PROJECT_MINIMUM_DISTANCE = 2,  // no rays: each sample's closest surface point
};

struct GU_ProjectParms {
    // Any value but GU_PROJECT_ALONG_VECTOR projects parametrically.
    int method = GU_PROJECT_PARAMETRIC;
    UT_Vector3 direction = UT_Vector3(0, 0, 1);
    int useFaceNormal = 0;        // the direction is the face's normal
    int side = GU_PROJECT_NEAREST;  // values outside the three act as nearest
    int divisions = 15;           // samples of the face per span
    float rayTolerance = 0.01f;
    float fitTolerance = 0.001f;
    // The largest step in (u, v) that still continues a profile: times the
    // domain diagonal along a vector, as it stands by minimum distance.
    float gapTolerance = 0.01f;
    int fitOption = 0;            // passed inverted to the curve fit
    int fitOrder = 4;
    int rayOption = 1;            // first option word of the ray queries
    int accurate = 0;             // second option word; 0 keeps the tolerance at least 0.003
    int uFrom = 1;                // parametric: coordinate read as u (1 x, 2 y, 4 z)
    int vFrom = 2;                // parametric: coordinate read as v
    int useRange = 1;             // parametric: map the face into the range below
    float range[4] = {0, 1, 0, 1};  // u minimum, u maximum, v minimum, v maximum (fractions)
    int rangeOption = 1;          // 1: linear in the domain, 0: chord-length
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};
