// The Limit operator: keeps channel values inside a range (clamp, loop,
// zigzag), quantizes values to steps and time by holding every n-th
// sample, and makes values positive or normalizes them; on whole clips and
// slice by slice with a per-channel hold state.
#pragma once

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

class UT_Interrupt;

struct CH_LocalVariable;

PRM_Template *CHOPgetLimitTemplates();
const CH_LocalVariable *CHOPgetLimitVariables();

// A channel's hold state across slices.
class CHOP_LimitState : public CHOP_State {
public:
    CHOP_LimitState(const char *name, float held, int countdown)
        : CHOP_State(name, -1), myHeld(held), myCountdown(countdown)
    {
    }
    int load(std::istream &is, int binary, int version) override;
    float myHeld;
    int myCountdown;
};

class CHOP_Limit : public CHOP_TimeSlice {
public:
    CHOP_Limit(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "limit"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    bool restartState(CHOP_State &state, CL_Track *track, float time) override;
    int isSteady() override { return 1; }
    int usesRateMatch() const override { return 0; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    // What a new state of track at time holds.
    void stateStart(CL_Track *track, float time, float &held, int &countdown);
    // The hold step in samples and the first countdown for base.
    void indexSetup(float t, double base, int &step, int &countdown);
    // Samples first .. last of out (holding the source) through the hold,
    // limit, quantize, positive and normalize stages.
    void processChannel(CL_Track &out, int first, int last, float t, int step,
                        int &countdown, float &held, bool normalize,
                        UT_Interrupt *interrupt);

    int myBase = -1;
    int myChannel = 0;
    int myChannelCount = 0;
};
