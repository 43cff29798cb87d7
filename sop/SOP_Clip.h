// The clip operator: cuts the input with the plane N . P + D = 0 and keeps
// what lies above it, below it, or everything split along it (optionally
// filing the two sides into two new primitive groups).
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

// What the "clipop" menu keeps.
enum SOP_ClipKeep {
    SOP_CLIP_ABOVE = 0,
    SOP_CLIP_BELOW = 1,
    SOP_CLIP_BOTH = 2,
};

class SOP_Clip : public SOP_Node {
public:
    SOP_Clip(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Clip() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetClipTemplates();
