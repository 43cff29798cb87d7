// The line operator: one open polygon of evenly spaced points from Point A
// to Point B, with texture coordinates running from 0 to 1 along it.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

// The most points a line may have: the count comes from a synth's
// parameter and is checked before anything is allocated.
enum : int { SOP_LINE_MAX_POINTS = 1 << 22 };

class SOP_Line : public SOP_Node {
public:
    SOP_Line(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Line() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetLineTemplates();
