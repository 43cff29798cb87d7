// The Composite operator: lays the channels of its second input over those
// of its first for the time the second covers, weighted by an effect
// envelope (start, peak, release and end with shaped rise and fall) or by
// a third input's channel. Base Hold keeps that much of the first input
// under the effect (0 cross-fades, 1 adds). Channels pair by number or by
// name, a union brings over the second input's other channels, and
// rotations blend as quaternions or along the shortest path.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetCompositeTemplates();
const CH_LocalVariable *CHOPgetCompositeVariables();

// Items of the Match By menu.
enum CHOP_CompositeMatch { CHOP_COMP_INDEX = 0, CHOP_COMP_NAME = 1, CHOP_COMP_UNION = 2 };
static_assert(CHOP_COMP_UNION == 2, "match items keep their menu positions");

class CHOP_Composite : public CHOP_Node {
public:
    CHOP_Composite(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    // The output range over both inputs, filled from input 0; input 1's
    // span in output samples.
    void setupOutput(const CL_Clip &in0, const CL_Clip &in1, double &s1, double &e1, bool quat);
    // One envelope point as an output sample index (0 start, 1 peak,
    // 2 release, 3 end).
    float effectTime(OP_Context &ctx, int point);

    int myBase = -1;
    int myC = 0, myNC = 0;
    std::vector<float> myX, myY, myZ;
    // The rotation role and triple of each track of input 0, of the output
    // and of input 1, found once per cook.
    std::vector<int> myRole0, myTriple0, myRoleOut, myTripleOut, myRole1, myTriple1;
};
