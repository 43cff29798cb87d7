// The Constant operator: up to forty named channels (each name may expand
// into several) whose samples all hold one value. A button copies the
// first input's channel names and values into the parameters, and a
// trigger on the second input lets the constants follow the first input
// while it is on; the movement is written into the values when it ends.
#pragma once

#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetConstantTemplates();

class CHOP_Constant : public CHOP_Node {
public:
    static constexpr int PAIRS = 40;

    CHOP_Constant(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    void checkTimeDependencies(int fromParms, int, int) override
    {
        OP_Network::checkTimeDependencies(fromParms, 0, 0);
    }
    // Copies input 0's channel names and values into the pairs.
    int snapshot(float time);

private:
    void follow(CL_Clip &input, int first, float t);
    void commit(float t);

    int myBase = -1;
    float myAnchor[PAIRS] = {};
    float myLatest[PAIRS] = {};
    uint8_t myFollowing = 0;
    UT_PatternList myNames{10};
    std::vector<std::string> myPairNames;
};
