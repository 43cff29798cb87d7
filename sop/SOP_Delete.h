// The delete operator: removes from a copy of its input the points or
// primitives of a group pattern together with those that its selection
// tests pick (by number, expression, bounding volume, facing, or facing
// away from a camera object), or everything but them.
#pragma once

#include "sop/SOP_GroupSelect.h"
#include "sop/SOP_Node.h"

class PRM_Template;

// The kinds of test that "affect" switches on.
enum SOP_DeleteAffect {
    SOP_DELETE_NUMBER = 0x1,
    SOP_DELETE_BOUNDING = 0x2,
    SOP_DELETE_NORMAL = 0x4,
};
static_assert(SOP_DELETE_NUMBER == 1 && SOP_DELETE_NORMAL == 4, "the stored bits");

class SOP_Delete : public SOP_Node {
public:
    SOP_Delete(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Delete() override;

    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using SOP_Node::evalVariableValue;

private:
    SOP_ElementVariables myVars;
};

PRM_Template *SOPgetDeleteTemplates();
