// The switch operator: its output is one of its inputs' own cooked
// detail, chosen by an index that may be animated; nothing is copied.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Switch : public SOP_Node {
public:
    SOP_Switch(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    int cookGeometry(OP_Context &ctx) override;
    // The inputs do not make the switch time-dependent: its cook takes the
    // flags of the input it shows.
    void checkTimeDependencies(int fromParms, int fromInputs,
                               int fromExtraInputs) override;
    // Only the selected input is cooked.
    int cooksEveryInput() const override { return 0; }
};

PRM_Template *SOPgetSwitchTemplates();
