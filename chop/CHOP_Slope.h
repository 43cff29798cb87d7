// The Slope operator: each channel becomes its rate of change, the rate of
// change of that (acceleration) or of that again, per unit of the node's
// Units, from the previous, the next or both neighbouring samples. Slice
// by slice, each channel keeps the last two values every pass saw.
#pragma once

#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetSlopeTemplates();

class CHOP_SlopeState : public CHOP_State {
public:
    explicit CHOP_SlopeState(const char *name) : CHOP_State(name, -1) {}
    int load(std::istream &is, int binary, int version) override;
    bool restart() override
    {
        setIndex(-1);
        for (int k = 0; k < 3; k++)
            myLast[k] = myBefore[k] = 0;
        return true;
    }
    // Per pass: the last value and the one before it.
    float myLast[3] = {0, 0, 0};
    float myBefore[3] = {0, 0, 0};
};

class CHOP_Slope : public CHOP_TimeSlice {
public:
    CHOP_Slope(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "slope"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;

private:
    int myBase = -1;
    std::vector<float> myWork;
};
