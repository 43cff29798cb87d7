// The Transform operator: groups of input channels named like translate,
// rotate and scale components (…tx, …ry, …sz) are read as one transform a
// sample, combined with the operator's own transform before or after, and
// written back into the same channels. Rotation channels are made
// continuous afterwards.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetTransformTemplates();
const CH_LocalVariable *CHOPgetTransformVariables();

class CHOP_Transform : public CHOP_Node {
public:
    CHOP_Transform(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    int myBase = -1;
    int mySample = 0;
    bool myPerSample = false;
    // The tracks of each component (translate, rotate, scale by x, y, z),
    // kept between cooks so that a warm cook makes no list.
    std::vector<int> myComponentTracks[9];
};
