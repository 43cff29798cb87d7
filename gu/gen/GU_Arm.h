// The jointed arm generator: clavicle, shoulder joint, upper arm, elbow
// joint, forearm, wrist joint and hand as 36 cross-sections along X, posed
// by a two-bone inverse-kinematics solve so that the wrist reaches an
// affector. Each cross-section is one primitive: an elliptical circle, or a
// thin tube carrying a capture region ("tubeCapt") and a colour ("Cd") by
// body part.
#pragma once

#include "math/UT_Matrix4.h"

// Bits of GU_ArmParms::flags.
enum GU_ArmFlag : unsigned {
    GU_ARM_POSITIVE_X = 1u << 0,      // the arm points along +X (else -X)
    GU_ARM_AUTO_TWIST = 1u << 1,      // automatic elbow twist
    GU_ARM_FLIP_ELBOW = 1u << 2,      // bend the elbow the other way
    GU_ARM_ROTATE_HAND = 1u << 3,     // the hand takes the affector's orientation
    GU_ARM_CAPTURE_REGIONS = 1u << 4  // capture-region tubes (else ellipses)
};
static_assert(GU_ARM_POSITIVE_X == 0x1 && GU_ARM_AUTO_TWIST == 0x2 &&
                  GU_ARM_FLIP_ELBOW == 0x4 && GU_ARM_ROTATE_HAND == 0x8 &&
                  GU_ARM_CAPTURE_REGIONS == 0x10,
              "arm flag bits keep their stored values");

enum { GU_ARM_SLOTS = 5, GU_ARM_SECTIONS = 36 };

// What the arm is built from. The constructor sets the defaults and clears
// every flag; the caller sets the flags, the affector and its angles.
struct GU_ArmParms {
    GU_ArmParms();

    unsigned flags;
    float elbowTwist;        // degrees
    float boneRadius;
    float clavicleLength;
    float humerusLength;     // upper arm
    float ulnaLength;        // forearm
    float handLength;
    float shoulderJoint;     // joint sizes along the arm
    float elbowJoint;
    float wristJoint;
    UT_Matrix4 affector;     // its translation row is the target
    float affectorAngles[3]; // degrees, X Y Z
    // Shaping of the five slots of each joint: x offset, z offset, scale.
    float shoulderXOffset[GU_ARM_SLOTS], shoulderZOffset[GU_ARM_SLOTS],
        shoulderScale[GU_ARM_SLOTS];
    float elbowXOffset[GU_ARM_SLOTS], elbowZOffset[GU_ARM_SLOTS],
        elbowScale[GU_ARM_SLOTS];
    float wristXOffset[GU_ARM_SLOTS], wristZOffset[GU_ARM_SLOTS],
        wristScale[GU_ARM_SLOTS];
};

// The solved angles (radians) and the wrist position, as thirteen floats in
// the order the arm operator hands them to the expression language.
enum GU_ArmResultValue {
    GU_ARM_HAND_RX = 0, GU_ARM_HAND_RY, GU_ARM_HAND_RZ,
    GU_ARM_HAND_WORLD_RX, GU_ARM_HAND_WORLD_RY, GU_ARM_HAND_WORLD_RZ,
    GU_ARM_WRIST_X, GU_ARM_WRIST_Y, GU_ARM_WRIST_Z,
    GU_ARM_SHOULDER_PITCH, GU_ARM_SHOULDER_YAW, GU_ARM_SHOULDER_TWIST,
    GU_ARM_ELBOW_ANGLE,
    GU_ARM_RESULT_SIZE
};
static_assert(GU_ARM_ELBOW_ANGLE == 12 && GU_ARM_RESULT_SIZE == 13,
              "the arm result keeps thirteen values in this order");

struct GU_ArmResult {
    GU_ArmResult();
    float values[GU_ARM_RESULT_SIZE];
};
