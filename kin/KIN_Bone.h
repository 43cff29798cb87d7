// One bone of a kinematic chain and the angle limits of its X and Y
// rotations.
//
// A bone extends from its root along its own negative Z axis by its length;
// its rotation (degrees, transform order TSR, rotation order ZYX) acts in
// the frame at the tip of the bone before it.
#pragma once

#include <memory>

class KIN_BoneLimits {
public:
    // For each axis (0 = X, 1 = Y): the range pair is sorted into min and
    // max; a negative damping angle counts as 0; the damping zones start at
    // min + damp and max - damp (dampLow is raised to dampHigh when the
    // zones overlap); a rolloff below 0.0001 (or NaN) becomes 0.0001.
    KIN_BoneLimits(const float xRange[2], const float yRange[2],
                   const float dampAngles[2], const float rolloffs[2]);
    KIN_BoneLimits(const KIN_BoneLimits &) = default;
    KIN_BoneLimits &operator=(const KIN_BoneLimits &) = default;
    virtual ~KIN_BoneLimits() = default;

    // The angle that a change of delta degrees from angle gives on axis
    // (0 = X, 1 = Y): the target is first wrapped into [-180, 180], a move
    // into a damping zone is scaled by the rolloff from the zone's start,
    // and the result is clamped to [min, max].
    virtual float constrain(int axis, float angle, float delta) const;
    virtual std::unique_ptr<KIN_BoneLimits> clone() const;

    float min[2];
    float max[2];
    float dampLow[2];
    float dampHigh[2];
    float rolloff[2];
};

struct KIN_Bone {
    KIN_Bone() = default;
    KIN_Bone(float length, float rx, float ry, float rz, float value, int flag)
        : rx(rx), ry(ry), rz(rz), length(length), value(value), flag(flag)
    {
    }

    // Rotation angles in degrees.
    float rx = 0;
    float ry = 0;
    float rz = 0;
    float length = 0;
    // Dampening factor: the constraint solver scales every angle change it
    // requests for this bone by it; the other solvers carry it.
    float value = 0;
    // Carried with the bone (the bone object's unique id); a change of it
    // discards a cached solver.
    int flag = 0;
    std::unique_ptr<KIN_BoneLimits> limits;

    float angle(int axis) const { return axis == 0 ? rx : axis == 1 ? ry : rz; }
    void setAngle(int axis, float degrees)
    {
        (axis == 0 ? rx : axis == 1 ? ry : rz) = degrees;
    }
};
