// The fractal operator: a copy of its input whose polygons (of a group, or
// all) are subdivided into triangles several times, the new points moved
// by seeded random amounts, giving rough, terrain-like surfaces.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Fractal : public SOP_Node {
public:
    SOP_Fractal(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Fractal() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetFractalTemplates();
