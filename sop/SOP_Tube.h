// The tube operator: one tube or cone as a tube primitive, polygons, a
// mesh, or a NURB or Bezier surface along an axis, with optional caps.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Tube : public SOP_Node {
public:
    SOP_Tube(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Tube() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetTubeTemplates();
