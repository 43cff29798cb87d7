// The rails operator: carries the cross-sections of its first input
// between pairs of the rails of its second input.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Rails : public SOP_Node {
public:
    SOP_Rails(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Rails() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetRailsTemplates();
