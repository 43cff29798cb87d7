// The resample operator: replaces the polygons of its input (and polygons
// converted from its other faces and surfaces) by polygons whose points are
// spaced evenly along them, by a segment length, a segment count, or edge
// by edge.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Resample : public SOP_Node {
public:
    SOP_Resample(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Resample() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetResampleTemplates();
