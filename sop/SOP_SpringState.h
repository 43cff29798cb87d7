// The state of the spring operator between cooks: the particle system in
// point mode without ages (the output detail is a copy of the source whose
// points are the particles), with a spring network built from the source's
// primitives. Every step first computes the force of every spring, then the
// particle system moves each point under the spring force times the spring
// constant added to the particle forces (external force, wind and drag,
// turbulence, attractors) and collides it with the collision geometry and
// the limit box.
#pragma once

#include "gu/deform/GU_SpringNetwork.h"
#include "sop/SOP_SimState.h"

// Bounds of the work one cook may do: the source and the times come from
// synths, so a far jump skips ahead instead of stepping for ever.
enum : int {
    SOP_SPRING_MAX_STEPS = 10000,
    SOP_SPRING_STEP_WORK = 200000000 // steps times (points + springs)
};

class SOP_SpringSystem : public SOP_ParticleSystem {
public:
    explicit SOP_SpringSystem(SOP_SimOwner *owner);
    ~SOP_SpringSystem() override;

    // Brings the parameters up to date through the owner, then computes
    // the force of every spring for the points as they are.
    bool preStep(float t) override;
    // The particle forces plus the springs the point holds times the
    // spring constant.
    void force(float t, const GEO_Point &pt, UT_Vector3 &force) override;
    // The source's "mass", "drag" and velocity are looked up and the
    // network is rebuilt when the source's topology changed. The operator
    // calls it again whenever it hands over a recooked source.
    void resetSource(GU_Detail *source) override;
    // At a restart the network is built anew from the source.
    void resetRebuild(GU_Detail *source) override;

    float springK = 20.0f;
    float tension = 1.0f;
    int behavior = GU_SPRING_HOOKE;

    const GU_SpringNetwork &network() const { return myNetwork; }
    // Steps made since the last clear (the operator clears it at a restart).
    void clearStepCount() { myStepCount = 0; }
    int stepCount() const { return myStepCount; }
    // The cap on steps of one cook for the current network.
    int stepCap() const;

private:
    GU_SpringNetwork myNetwork;
    int myStepCount = 0;
};
