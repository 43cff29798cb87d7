// The sequence blend operator: one factor walks through its inputs, 0
// giving input 0, 1 input 1 and so on; a fraction blends the two
// neighbouring inputs. Only the inputs the factor selects are cooked.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_SequenceBlend : public SOP_Node {
public:
    SOP_SequenceBlend(OP_Network *parent, const char *name,
                      OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_SequenceBlend() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetSequenceBlendTemplates();
