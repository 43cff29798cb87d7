// Align: moves and turns primitives so that chosen parametric positions
// meet, among themselves or on the first primitive of input 2.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Align : public SOP_Node {
public:
    SOP_Align(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Align() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // Everything after the copy and the group.
    void align(OP_Context &ctx, GB_PrimitiveGroup *group);
    // Runs the operation on one subset (data: the request).
    void alignSubgroup(GB_Group *group, void *data);

    // Right UV End as evaluated by the last cook with two inputs.
    float myRightEnd[2] = {0.5f, 0.5f};
};

PRM_Template *SOPgetAlignTemplates();
