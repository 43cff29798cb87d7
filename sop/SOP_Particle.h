// The particle operator: runs a particle simulation over time, births from
// the points of input 0, collides with input 1 and is pushed by the force
// fields of input 2, and outputs the particles (or, in Modify Source
// Geometry, the moved source points).
#pragma once

#include "sop/SOP_Node.h"
#include "sop/SOP_SimState.h"

#include <memory>
#include <string>

class GB_PointGroup;
class PRM_Template;

// The Behavior menu.
enum SOP_ParticleBehavior { SOP_PARTICLE_SYSTEM = 0, SOP_PARTICLE_MODIFY = 1 };
// The remembered Behavior that makes the next cook start over.
enum { SOP_PARTICLE_FORCE_RESET = -1000 };

class SOP_Particle : public SOP_Node, public SOP_SimOwner {
public:
    SOP_Particle(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Particle() override;

    int cookGeometry(OP_Context &ctx) override;
    void inputChanged(int index) override;
    void destroyCookedData() override;
    void resetSimulation() override;

    bool updateParms(SOP_ParticleSystem &system, float t) override;
    void refreshSource(float t) override;
    void refreshAttractors(float t) override;
    UT_FrameBudget *frameBudget() const override { return cookingBudget(); }

    SOP_ParticleSystem &getSystem() { return *mySystem; }
    // Set-ups of the simulation so far (each start over counts one).
    int getResetCount() const { return myResets; }

private:
    // Re-fetches input i at t and hands it to the system; 1 when the
    // simulation must start over.
    int refreshInput(int i, float t);
    bool resetSystem(float t);
    int buildFlags();
    // Source Group on the held source; false when it names nothing.
    bool applySourceGroup(float t);
    void warnReport();

    std::unique_ptr<SOP_ParticleSystem> mySystem;
    GU_Detail *myHeld[3] = {nullptr, nullptr, nullptr};
    int myCookCounts[3] = {-1, -1, -1};
    int myInputIds[3] = {-1, -1, -1};
    int myBehavior = SOP_PARTICLE_FORCE_RESET;
    int mySourcePoints = -1;
    bool myResetNeeded = true;
    bool myRelocked = false;
    bool myRelockFailed = false;
    int myResets = 0;
    // The Source Group parsed in this cook, kept for its steps.
    GB_PointGroup *myGroup = nullptr;
    std::string myGroupPattern;
    GU_Detail *myGroupSource = nullptr;
};

PRM_Template *SOPgetParticleTemplates();
