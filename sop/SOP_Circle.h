// The circle operator: one circle primitive, polygon, NURB or Bezier curve
// in an axis plane; and the cap operator, which closes the ends of its
// input's surfaces and faces.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Circle : public SOP_Node {
public:
    SOP_Circle(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Circle() override;
    int cookGeometry(OP_Context &ctx) override;
};

class SOP_Cap : public SOP_Node {
public:
    SOP_Cap(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Cap() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetCircleTemplates();
PRM_Template *SOPgetCapTemplates();
