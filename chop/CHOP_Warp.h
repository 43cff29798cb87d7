// The Warp operator: re-times the first input's channels by the first
// channel of the second input, read as positions (Index Control) or as
// rates accumulated into positions (Rate Control), optionally stretched
// to cover the whole first input.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"

PRM_Template *CHOPgetWarpTemplates();

class CHOP_Warp : public CHOP_Node {
public:
    CHOP_Warp(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    // The bytes of the positions kept between cooks.
    int64_t getPositionBytes() const { return myPositionsHeld.get(); }

private:
    int myBase = -1;
    std::vector<float> myPositions;
    // The positions count against the memory budget while they are kept.
    UT_HeldBytes myPositionsHeld;
};
