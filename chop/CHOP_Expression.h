// The Expression operator: every sample of the first input rewritten by a
// parameter expression. Up to six expressions; consecutive groups of
// channels share one, and the groups cycle through them. While a sample is
// computed, $V is the input value there, $I the sample index, $C the
// channel and $NC the channel count.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetExpressionTemplates();
const CH_LocalVariable *CHOPgetExpressionVariables();

class CHOP_Expression : public CHOP_Node {
public:
    static constexpr int MAX_EXPRESSIONS = 6;

    CHOP_Expression(OP_Network *parent, const char *name,
                    OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    int myBase = -1;
    float myV = 0;
    float myI = 0;
    int myC = 0;
    int myNC = 0;
    // Kept between cooks so that a warm cook allocates nothing.
    std::vector<int> myExprOf;
    std::vector<const float *> mySource;
    std::vector<float *> myDest;
};
