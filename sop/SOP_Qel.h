// The QEL program operator "qel": copies its first input and runs the QEL
// program its script parameter names over the points of the copy (only
// over a point group's when one is given); the further inputs reach the
// program through the geometry binding.
#pragma once

#include "sop/SOP_QelBase.h"

class PRM_Template;

class SOP_Qel : public SOP_QelBase {
public:
    SOP_Qel(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_QelBase(parent, name, type)
    {
    }
    ~SOP_Qel() override;
    int cookGeometry(OP_Context &ctx) override;
};

// group, script ("null"), clear (reloads the QEL functions).
PRM_Template *SOPgetQelTemplates();
