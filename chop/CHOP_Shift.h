// The Shift operator: the input's channels at a new start (or end), each
// channel's contents optionally scrolled inside the unchanged interval by
// an offset that may depend on the channel ($C).
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetShiftTemplates();
const CH_LocalVariable *CHOPgetShiftVariables();

class CHOP_Shift : public CHOP_Node {
public:
    CHOP_Shift(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int checksFiniteSamples() const override { return 1; }
    int usesRateMatch() const override { return 0; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;
    // The new start or end as a sample index.
    float startIndex(OP_Context &ctx);
    float endIndex(OP_Context &ctx);

private:
    float position(OP_Context &ctx, bool end);

    int myBase = -1;
    float myStart = 0, myEnd = 0, myLength = 0;
    int myChannel = 0, myChannelCount = 0;
    bool myChannelUsed = false;
};
