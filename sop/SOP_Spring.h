// The spring operator: a time-stepped simulation over the points of input
// 0, whose face edges and hull rows and columns are springs. The points
// move under spring, external, wind, turbulence, attractor (input 2) and
// drag forces and collide with input 1 and with a box of limit planes. The
// state stays in the node between cooks: each cook continues from where
// the previous one stopped; the simulation restarts at the Start Time, at
// the start of the global range, when the source's point or primitive
// count changes, or when a reset is requested.
#pragma once

#include <string>

#include "sop/SOP_Node.h"
#include "sop/SOP_SpringState.h"

class PRM_Template;

class SOP_Spring : public SOP_Node, public SOP_SimOwner {
public:
    SOP_Spring(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Spring() override;

    int cookGeometry(OP_Context &ctx) override;
    void inputChanged(int index) override;
    // Restarts the simulation at the next cook (unless the node is locked).
    void resetSimulation() override;

    // Evaluates the parameters at the step time into the system.
    bool updateParms(SOP_ParticleSystem &system, float time) override;
    void refreshSource(float time) override;
    void refreshAttractors(float time) override;
    UT_FrameBudget *frameBudget() const override { return cookingBudget(); }

    const SOP_SpringSystem &system() const { return mySystem; }
    // Restarts made so far, for tests and statistics.
    int restartCount() const { return myRestarts; }

private:
    int refreshInput(int i, OP_Context &ctx);
    // Starts the simulation again from the source; the parameters it
    // takes are read at the time of the restart.
    void restart(float time);
    // The system's flags from the parameters.
    int buildFlags();
    // Parses the Fixed Points pattern on the output and hands the group to
    // the system; 0 after an invalid pattern (the error is added).
    int applyFixedPattern(float t);

    int mySourcePoints = -1, mySourcePrims = -1;
    int myInputCooks[3] = {-10, -10, -10};
    SOP_SpringSystem mySystem;
    GU_Detail *myInputs[3] = {nullptr, nullptr, nullptr};
    bool myLockFailed = false;
    std::string myFixedPattern;
    bool myRestartRequest = false;
    int myRestarts = 0;
};

PRM_Template *SOPgetSpringTemplates();
