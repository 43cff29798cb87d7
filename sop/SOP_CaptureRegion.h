// The capture region operator: one open tube primitive standing for a
// capture region, carrying its shape ratios and weight range in the
// primitive attribute "tubeCapt" and its display colour in "Cd".
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_CaptureRegion : public SOP_Node {
public:
    SOP_CaptureRegion(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_CaptureRegion() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetCaptureRegionTemplates();
