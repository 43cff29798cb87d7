// The Stretch operator: each input channel resampled into the interval
// from Start to End scaled by Length Scale, optionally keeping its area
// and reversed; with an interval that reads $C every channel gets its own
// interval inside one common output range.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetStretchTemplates();
const CH_LocalVariable *CHOPgetStretchVariables();

class CHOP_Stretch : public CHOP_Node {
public:
    CHOP_Stretch(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    // The interval of the current channel: its first index a and its last
    // index b (b >= a).
    void interval(OP_Context &ctx, double &a, double &b);
    int cookPerChannel(OP_Context &ctx, const CL_Clip &in, int reverse);

    int myBase = -1;
    int myChannel = 0, myChannelCount = 0;
    bool myPerChannel = false;
};
