// Polyspline: every face of a primitive group replaced by a polygon
// sampled from a spline on its points.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Polyspline : public SOP_Node {
public:
    SOP_Polyspline(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Polyspline() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetPolysplineTemplates();
