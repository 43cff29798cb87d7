// The box operator: an axis-aligned box of six quads, or with divisions a
// lattice of polylines. With an input the box is fitted to the input's
// bounding box.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Box : public SOP_Node {
public:
    SOP_Box(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Box() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetBoxTemplates();
