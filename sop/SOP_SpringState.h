// The state of the spring operator between cooks: the simulated points
// (the operator's output detail), their velocities, the spring network
// built from the source's primitives, and the settings the operator hands
// over before every step. Each step moves every point under its spring,
// external, wind, turbulence, attractor and drag forces, then collides it
// with the collision geometry and the limit box.
#pragma once

#include <memory>
#include <vector>

#include "gu/GU_SpringNetwork.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

class GB_PointGroup;
class GEO_Point;
class GU_Detail;
class GU_RayTree;
class UT_Interrupt;
class UT_Noise;
class SOP_SpringSystem;

// What the system calls back in its operator while it steps.
class SOP_SpringOwner {
public:
    virtual ~SOP_SpringOwner() {}
    // Evaluates the parameters at the step time into the system; 0 stops
    // the stepping.
    virtual int updateParameters(SOP_SpringSystem &system, float time) = 0;
    // With Accurate Moves: re-cook the source and the attractors at the
    // step time.
    virtual void refreshSource(float time) = 0;
    virtual void refreshAttractors(float time) = 0;
};

// Flag bits of the system.
enum SOP_SpringFlag : unsigned {
    SOP_SPRING_ACCURATE = 0x1,      // refresh the inputs at every step
    SOP_SPRING_SINGLE_ATTRACT = 0x2, // one attractor point per particle
    SOP_SPRING_REVERT_FIXED = 0x4,  // fixed points take the source position
    SOP_SPRING_ADD_MASS = 0x8,      // add a "mass" attribute to the points
    SOP_SPRING_ADD_DRAG = 0x10,     // add a "drag" attribute to the points
    SOP_SPRING_STICK = 0x20,        // stick on contact (else bounce)
};

// Bounds of the work one cook may do: the source and the times come from
// synths, so a far jump skips ahead instead of stepping for ever.
enum : int {
    SOP_SPRING_MAX_STEPS = 10000,
    SOP_SPRING_STEP_WORK = 200000000 // steps times (points + springs)
};

struct SOP_SpringSettings {
    unsigned flags = SOP_SPRING_REVERT_FIXED;
    UT_Vector3 external{0, 0, 0};
    UT_Vector3 wind{0, 0, 0};
    UT_Vector3 turbulence{0, 0, 0};
    int turbulenceOn = 0;
    float frequency = 1.0f; // 1 / Turb Period
    float mass = 1.0f, drag = 1.0f;
    float springK = 20.0f;
    float tension = 1.0f;
    int behavior = GU_SPRING_HOOKE;
    UT_Vector3 limitMin{-1000, -1000, -1000};
    UT_Vector3 limitMax{1000, 1000, 1000};
    float gainTangent = 1.0f, gainNormal = 1.0f;
};

class SOP_SpringSystem {
public:
    explicit SOP_SpringSystem(SOP_SpringOwner *owner);
    ~SOP_SpringSystem();

    SOP_SpringSettings settings;

    // The simulated points live in detail (the operator's output).
    void setDetail(GU_Detail *detail) { myDetail = detail; }
    // The source: its "mass", "drag" and velocity ("v", else "N") are
    // looked up, and the spring network is built from its primitives.
    void setSource(const GU_Detail *source);
    const GU_Detail *getSource() const { return mySource; }
    // Collision geometry (null: none); the ray tree is rebuilt.
    void setCollision(const GU_Detail *collision);
    void setAttractors(const GU_Detail *attractors) { myAttractors = attractors; }
    // Points of the output that do not move (null: none).
    void setFixedGroup(const GB_PointGroup *group) { myFixed = group; }
    void setPreroll(float preroll) { myPreroll = preroll; }
    // Turbulence is on only when its squared length is above 0.00001.
    void setTurbulence(const UT_Vector3 &amplitude);
    // Re-seeds the turbulence noise when the seed changed.
    void setSeed(int seed);
    // Limits, each axis ordered so that the smaller value is the lower.
    void setLimits(const UT_Vector3 &a, const UT_Vector3 &b);

    // Clears the detail, merges the source into it and starts the clock
    // at the next run's time minus the preroll.
    void reset();
    // Advances by steps of dt while the clock is at most t + dt / 2. An
    // earlier t moves the clock back without undoing anything. At most
    // maxSteps steps (0: the system's own cap); past it the clock skips to
    // t. Answers the steps made; capped is set when the cap was reached.
    int cookToTime(float t, float dt, int maxSteps, UT_Interrupt *interrupt, bool &capped);
    float currentTime() const { return myTime; }
    void clearStepCount() { myStepCount = 0; }
    int stepCount() const { return myStepCount; }
    // The cap on steps of one run for the current network.
    int stepCap() const;

    const GU_SpringNetwork &network() const { return myNetwork; }
    // 1 when point i stuck on contact (it stays until the next reset).
    int isStuck(int i) const { return i >= 0 && i < int(myStuck.size()) && myStuck[i]; }

private:
    void setupAttributes();
    void step(float t, float dt);
    void rebirthAll();
    UT_Vector3 force(float t, const GEO_Point *p, int index) const;
    float massOf(const GEO_Point *p) const;
    bool moveAndCollide(UT_Vector4 &pos, UT_Vector3 &v, float dt) const;

    SOP_SpringOwner *myOwner;
    GU_Detail *myDetail = nullptr;
    const GU_Detail *mySource = nullptr;
    const GU_Detail *myAttractors = nullptr;
    const GB_PointGroup *myFixed = nullptr;
    std::unique_ptr<GU_RayTree> myCollision;
    std::unique_ptr<UT_Noise> myNoise;
    int mySeed = 0;
    GU_SpringNetwork myNetwork;

    float myTime = -1.0f;
    float myPreroll = 0.0f;
    bool myResetPending = true;
    int myStepCount = 0;
    std::vector<char> myDead, myStuck;

    // Attribute offsets, -1 when absent: on the simulated points, then on
    // the source.
    int myVelocity = -1, myMass = -1, myDrag = -1;
    int mySourceMass = -1, mySourceDrag = -1, mySourceVelocity = -1;
};
