// The records a solve request carries: what the inverse-kinematics channel
// operator hands to the chain's solver. The chain keeps its own copy of the
// request, refreshed at every solve.
#pragma once

#include <vector>

#include "math/UT_Vector3.h"

class UT_FrameBudget;

// "inverse": the target and the twist affector in the chain's root space.
struct KIN_InverseData {
    UT_Vector3 target{0, 0, 0};
    UT_Vector3 twistAffector{0, 0, 0};
    // Extra twist about the target direction, degrees.
    float twist = 0;
    // "IK Dampening", 0 to 1: the soft approach to full reach.
    float dampen = 0;
    // Non-zero when twistAffector is given.
    int hasTwistAffector = 0;
};

// "constraint": the target and the convergence tolerance of the sweeps.
struct KIN_ConstraintData {
    UT_Vector3 target{0, 0, 0};
    UT_Vector3 twistAffector{0, 0, 0};
    float tolerance = 0.01f;
    float dampen = 0;
    int hasTwistAffector = 0;
};

// "curve": the polyline the bones are laid along.
struct KIN_CurveData {
    std::vector<UT_Vector3> points;
    // Non-zero for a closed curve.
    int closed = 0;
    // Scales, component by component, the straight ray that continues an
    // open curve beyond its last point.
    UT_Vector3 extend{1, 1, 1};
};

struct KIN_SolveRequest {
    KIN_InverseData inverse;
    KIN_ConstraintData constraint;
    KIN_CurveData curve;
    // The frame budget the solve is charged to, a bone step at a time (the
    // budget reads its clock every few thousand steps); a solver that uses
    // it up stops with the pose reached and answers 0. Null: unbounded.
    UT_FrameBudget *budget = nullptr;
};
