// The convert operator: changes the primitives of its input (those of a
// group, of the chosen source types) into one target primitive type.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Convert : public SOP_Node {
public:
    SOP_Convert(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Convert() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetConvertTemplates();

// The From Type menu's type mask of an index (0 outside the menu), and the
// Convert To menu's target type and trimmed flag (type 0 outside it).
unsigned SOPconvertFromMask(int index);
int SOPconvertTarget(int index, int *trimmed);
