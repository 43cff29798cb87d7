// The Speed operator: integrates its input channels once, twice or three
// times, each integration from its own constant, optionally clamped and
// reset to its constant while a second input's first channel is above 0.
// Whole clips integrate over an interval and hold the first and last
// values outside it; slice by slice, each channel carries its running
// value.
#pragma once

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetSpeedTemplates();
const CH_LocalVariable *CHOPgetSpeedVariables();

class CHOP_SpeedState : public CHOP_State {
public:
    explicit CHOP_SpeedState(const char *name) : CHOP_State(name, -1) {}
    int load(std::istream &is, int binary, int version) override;
    void reset(float value) override { myValue = value; }
    bool restart() override
    {
        setIndex(-1);
        myValue = 0;
        return true;
    }
    float myValue = 0;
};

class CHOP_Speed : public CHOP_TimeSlice {
public:
    CHOP_Speed(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "speed"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    int isAutoRecording() const override;
    int usesRateMatch() const override { return 0; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

private:
    // Integrates samples s .. e (slice: the slice, wrapping when e < s).
    void integrate(OP_Context &ctx, int s, int e, bool slice);

    int myBase = -1;
    int myChannel = 0;
    int myChannelCount = 0;
};
