// The Area operator: the running area under each channel of its first
// input, integrated once, twice or three times from given constants; a
// second input's first channel resets the running value while it is above
// 0. Whole clips over an interval, or slice by slice with each channel's
// running values kept between cooks.
#pragma once

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetAreaTemplates();
const CH_LocalVariable *CHOPgetAreaVariables();

// The most integration passes (Third order).
constexpr int CHOP_AREA_ORDERS = 3;

// A channel's running values across slices, one per pass: each pass runs
// on from where the same pass ended in the last slice, so second and
// third orders continue across slices as the first does. A value not yet
// given starts from its constant of integration.
class CHOP_AreaState : public CHOP_State {
public:
    explicit CHOP_AreaState(const char *name) : CHOP_State(name, -1) {}
    // The saved record holds the first pass's value; the higher passes
    // start again from their constants.
    int load(std::istream &is, int binary, int version) override;
    void reset(float value) override
    {
        for (int p = 0; p < CHOP_AREA_ORDERS; p++) {
            myValue[p] = value;
            mySet[p] = true;
        }
    }
    bool restart() override
    {
        setIndex(-1);
        for (int p = 0; p < CHOP_AREA_ORDERS; p++) {
            myValue[p] = 0;
            mySet[p] = false;
        }
        return true;
    }
    float myValue[CHOP_AREA_ORDERS] = {0, 0, 0};
    bool mySet[CHOP_AREA_ORDERS] = {false, false, false};
};

class CHOP_Area : public CHOP_TimeSlice {
public:
    CHOP_Area(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "area"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    int usesRateMatch() const override { return 0; }
    int isAutoRecording() const override
    {
        return const_cast<CHOP_Area *>(this)->isTimeSliced();
    }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

private:
    // Integrates input channels into the output over samples s .. e (clip
    // indices); slice mode reads and keeps the running values in the
    // states, whole-clip mode fills the samples outside s .. e.
    void integrate(OP_Context &ctx, const CL_Clip &in, int s, int e, bool sliced);

    int myBase = -1;
    int myChannel = 0;
    int myChannelCount = 0;
};
