// Clay: pulls faces and surfaces at one parametric position by a
// transform, along normals or a direction, to a point, or to a position on
// the first primitive of a second input.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Clay : public SOP_Node {
public:
    SOP_Clay(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Clay() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetClayTemplates();
