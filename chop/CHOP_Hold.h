// The Hold operator: a sample-and-hold. Each channel of the first input is
// copied while (or when) the matching control channel of the second input
// turns on, is on, turns off or is off, and held otherwise; a control is
// on above 0. Sliced, the held value and the last control state carry over.
#pragma once

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetHoldTemplates();

class CHOP_HoldState : public CHOP_State {
public:
    explicit CHOP_HoldState(const char *name) : CHOP_State(name, -1) {}
    int load(std::istream &is, int binary, int version) override;
    bool restart() override
    {
        setIndex(-1);
        myPrevious = -1;
        myHeld = 0;
        return true;
    }
    int myPrevious = -1; // -1 unknown, 0 off, 1 on
    float myHeld = 0;
};

class CHOP_Hold : public CHOP_TimeSlice {
public:
    CHOP_Hold(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "hold"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *,
                                         float) override
    {
        return std::make_unique<CHOP_HoldState>(name);
    }
    int isSteady() override { return 1; }
    int usesRateMatch() const override { return 0; }
    int isAutoRecording() const override;

private:
    // Samples first .. last of out from values under control.
    void sample(CL_Track &out, int first, int last, const CL_Track &values,
                const CL_Track &control, int &previous, float &held) const;

    int myBase = -1;
    int myMode = 0;
};
