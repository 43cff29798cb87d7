// The Attribute operator: passes its input's channels through and adds,
// replaces or removes the clip's rotation triples, the groups of rx, ry
// and rz channels that blending operators interpolate as one rotation.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetAttributeTemplates();

class CHOP_Attribute : public CHOP_Node {
public:
    CHOP_Attribute(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;

private:
    int myBase = -1;
    // The rx, ry and rz tracks the last cook found, in track order.
    std::vector<int> myX, myY, myZ;
    // The triples of myX, myY and myZ, x y z in turn, added in one call.
    std::vector<int> myTriples;
};
