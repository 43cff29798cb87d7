// The profile operator: turns the trim profiles of spline surfaces into 3D
// faces of the output (or flat faces of their (u, v)), optionally deleting
// the profiles or the surfaces, or maps the profiles into a range of each
// surface's parameter space.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Profile : public SOP_Node {
public:
    SOP_Profile(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Profile() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetProfileTemplates();
