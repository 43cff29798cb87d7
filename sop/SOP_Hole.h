// The hole operator: a copy of its input in which faces lying flat inside
// other coplanar faces become holes of them, bridged into the outline
// around them; or, with "Un-bridge Holes", bridged outlines split back into
// their outline and holes.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Hole : public SOP_Node {
public:
    SOP_Hole(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Hole() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetHoleTemplates();
