// Join: faces end to end, or surfaces side by side, into single
// primitives, all at once or in subsets of N.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Join : public SOP_Node {
public:
    SOP_Join(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Join() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // Runs the operation on one subset (data: the request).
    void joinSubgroup(GB_Group *group, void *data);
};

PRM_Template *SOPgetJoinTemplates();
