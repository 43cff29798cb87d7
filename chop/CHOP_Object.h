// The Object operator: the spatial relation between a target and a
// reference, each an object of the object network or a point given by
// three channels of an input, over a range of frames: the target's
// position or rotation relative to the reference, its bearing, or their
// distance.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"


PRM_Template *CHOPgetObjectTemplates();

class CHOP_Object : public CHOP_Node {
public:
    CHOP_Object(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    // Only the parameters make the node follow time: its samples are
    // taken at fixed times.
    void checkTimeDependencies(int fromParms, int fromInputs, int fromExtraInputs) override;

private:
    int myBase = -1;
};
