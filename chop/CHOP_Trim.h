// The Trim operator: keeps the samples between Start and End (Exterior)
// or removes them and joins the rest (Interior); with Current Time Slice
// it passes on exactly the input's samples of each slice.
#pragma once

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetTrimTemplates();
const CH_LocalVariable *CHOPgetTrimVariables();

// Evaluates each track k of in over the slice start..end of out (sample
// counts from out's start, at out's rate) into out's track k, linearly
// between input samples with the input's extend rules.
void CHOPevaluateSlice(CL_Clip &out, const CL_Clip &in, int start, int end);

class CHOP_Trim : public CHOP_TimeSlice {
public:
    CHOP_Trim(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "trim"; }
    int isTimeSliced() override;
    int allowsTimeSlice() const override { return 0; }
    int usesRateMatch() const override { return 0; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    int myBase = -1;
    float myStart = 0, myEnd = 0, myLength = 0;
};
