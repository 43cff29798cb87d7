// Curveclay: sculpts spline surfaces with curves: profiles pushed by a
// distance, or rest curves moved onto deform curves.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Curveclay : public SOP_Node {
public:
    SOP_Curveclay(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Curveclay() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetCurveclayTemplates();
