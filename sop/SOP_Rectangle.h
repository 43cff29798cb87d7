// The rectangle operator: one closed four-sided polygon in an axis plane,
// sized by its parameters or fitted to its input's bounding box, or one
// that fills a camera object's view at a chosen depth.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Rectangle : public SOP_Node {
public:
    SOP_Rectangle(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Rectangle() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetRectangleTemplates();
