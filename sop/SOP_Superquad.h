// The super-quadric operator: one super-quadric as a mesh or as polygons,
// with optional cusping of the polygons' sharp edges.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Superquad : public SOP_Node {
public:
    SOP_Superquad(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Superquad() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetSuperquadTemplates();
