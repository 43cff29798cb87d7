// The revolve operator: turns the faces of its input about an axis into
// surfaces of revolution and removes the faces it turned.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Revolve : public SOP_Node {
public:
    SOP_Revolve(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Revolve() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetRevolveTemplates();
