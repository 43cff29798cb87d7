// A SOP type whose operator is not available in this player: the node loads
// from projects like any other (its parameters are kept as saved) and its
// cook fails with a SOP error naming the type, so a project that uses it
// still opens.
#pragma once

#include "sop/SOP_Node.h"

class SOP_Placeholder : public SOP_Node {
public:
    SOP_Placeholder(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    int cookGeometry(OP_Context &ctx) override;
};
