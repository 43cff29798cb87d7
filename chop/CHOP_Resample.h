// The Resample operator: the input's channels at a new rate and/or over a
// new interval, resampled with a choice of interpolation, optionally
// keeping their area and unwrapping cyclic values; time-sliced, each
// slice of samples at the new rate evaluated from the input.
#pragma once

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetResampleTemplates();

class CHOP_Resample : public CHOP_TimeSlice {
public:
    CHOP_Resample(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "resamp"; }
    float getSliceRate() override;
    int usesRateMatch() const override { return 0; }

private:
    int myBase = -1;
};
