// The Pulse operator: channels holding a train of up to 32 evenly spaced
// pulses whose heights are parameters; the samples between pulses stay at
// zero or are interpolated toward each pulse (linear, eased or cubic), and
// the heights may be clamped to a range. An input lends its rate, start
// and length.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

#include <vector>

struct CH_LocalVariable;

PRM_Template *CHOPgetPulseTemplates();
const CH_LocalVariable *CHOPgetPulseVariables();

class CHOP_Pulse : public CHOP_Node {
public:
    static constexpr int MAX_PULSES = 32;

    CHOP_Pulse(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    int myBase = -1;
    UT_PatternList myNames{10};
    int myChannel = 0;
    int myChannelCount = 0;
    // The blend weights of one gap, kept so that a warm cook reuses them.
    std::vector<float> myWeights;
};
