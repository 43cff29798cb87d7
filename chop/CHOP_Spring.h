// The Spring operator: every input channel drives a damped mass on a
// spring, either moving its anchor (Position) or pushing the mass (Force);
// the output is the mass's position sample by sample. Slice by slice each
// channel keeps its position and previous position.
#pragma once

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetSpringTemplates();
const CH_LocalVariable *CHOPgetSpringVariables();

class CHOP_SpringState : public CHOP_State {
public:
    CHOP_SpringState(const char *name, float x, float p)
        : CHOP_State(name, -1), myPosition(x), myPrevious(p)
    {
    }
    int load(std::istream &is, int binary, int version) override;
    float myPosition;
    float myPrevious;
};

class CHOP_Spring : public CHOP_TimeSlice {
public:
    CHOP_Spring(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cook(OP_Context &ctx) override;
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "spring"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    bool restartState(CHOP_State &state, CL_Track *track, float time) override;
    int isSteady() override { return mySteady; }
    int usesRateMatch() const override { return 0; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    // The position and previous position a new state of channel name
    // (track of the output) at time starts from.
    void stateStart(const char *name, CL_Track *track, float time, float &x0, float &p0);
    struct Constants {
        float k = 100, m = 1, d = 1;
    };
    Constants readConstants(float t);

    int myBase = -1;
    int myChannel = 0;
    int myChannelCount = 0;
    bool myPerChannel = false;
    int mySteady = 0;
    // A Mass below the smallest is raised in the parameter once the cook
    // has ended (a parameter change inside a cook would dirty the node
    // that is cooking); the time of that cook.
    bool myRaiseMass = false;
    float myRaiseTime = 0;
};
