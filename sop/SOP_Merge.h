// The merge operator: the geometry of its inputs, in input order, joined
// into its own output; the inputs are read up to the first empty slot.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Merge : public SOP_Node {
public:
    SOP_Merge(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    int cookGeometry(OP_Context &ctx) override;
};

// The null operator: its output is its input's detail itself, not a copy.
class SOP_Null : public SOP_Node {
public:
    SOP_Null(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    int cookGeometry(OP_Context &ctx) override;
};

// The parameter list of both: the terminator alone.
PRM_Template *SOPgetEmptyTemplates();
