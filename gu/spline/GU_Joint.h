// Joint: in-between circles filling the gap between two circles, along a
// straight slide or a cubic Bezier path between their normals.
#pragma once

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

#include <vector>

class GEO_PrimCircle;
class UT_Interrupt;

struct GU_JointParms {
    float lrScale[2] = {1.0f, 1.0f};  // scale of the start and end tangent lengths
    float lrOffset[2] = {0.0f, 0.0f}; // added to the tangent lengths
    int divs = 5;                     // in-between circles
    int orient = 1;                   // make both ends face the same way
    int smoothPath = 1;               // Bezier path (0: straight slide)
    int smoothTwist = 1;              // ease the twist (0: spread linearly)
    int majorAxes = 0;                // pair the larger axes of ellipses
    int minTwist = 1;                 // smallest twist modulo a half turn
    int keepFirst = 1;                // also output a copy of circle0
    int keepLast = 1;                 // also output a copy of circle1
    const GEO_PrimCircle *circle0 = nullptr;
    const GEO_PrimCircle *circle1 = nullptr;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
    // Scratch of the joint: the cross-section x axis and the path tangent
    // carried to each division. They grow to the most divisions asked for
    // and never shrink, so that the repeated cooks of the node that keeps
    // this record do not allocate.
    mutable std::vector<UT_Vector3> frameXs, frameTangents;
};

// The most in-between circles one joint makes: the count is a synth
// parameter, and each circle is a row of the joint's surface.
const int GU_JOINT_MAX_DIVS = 1 << 16;

// Mode 0 the point of the cubic Bezier curve at t, mode 1 its unit tangent;
// other modes leave out unset.
void GUjointBezierPoint(UT_Vector3 &out, const UT_Vector3 ctrl[4], float t, int mode);
// Mode 0 the cubic Bezier value, mode 1 its (scaled) rate; other modes t.
float GUjointBezier1D(const float c[4], float t, int mode);
// The carried cross-section x axis and the path tangent at each of divs
// divisions into xs and tangents (divs entries each); the twist angle that
// takes the final x onto x1.
float GUjointFrames(UT_Vector3 x0, UT_Vector3 x1, const UT_Vector3 ctrl[4], int divs,
                    UT_Vector3 *xs, UT_Vector3 *tangents, int minTwist);
// out's 3x3 = (1 - t) a + t b, last row and column (0, 0, 0, 1).
void GUjointLerpFrame(UT_Matrix4 &out, const UT_Matrix3 &a, const UT_Matrix3 &b, float t);
