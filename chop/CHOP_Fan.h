// The Fan operator: Fan Out lights the channel an index channel names (or
// spreads a fractional index over two neighbours); Fan In writes, per
// sample, the number of the first input channel that is not zero.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

class UT_Interrupt;

PRM_Template *CHOPgetFanTemplates();

class CHOP_Fan : public CHOP_Node {
public:
    CHOP_Fan(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;

private:
    void fanOut(const CL_Clip &in, float t, UT_Interrupt *interrupt);
    void fanIn(const CL_Clip &in, UT_Interrupt *interrupt);

    int myBase = -1;
    UT_PatternList myNames{10};
};
