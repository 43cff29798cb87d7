// The torus operator: one torus, or part of one, as polygons, a mesh, or a
// NURB or Bezier surface.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Torus : public SOP_Node {
public:
    SOP_Torus(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Torus() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetTorusTemplates();
