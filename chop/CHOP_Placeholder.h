// A channel operator type whose operator is not available in this player:
// the node loads from projects like any other (its own saved entries are
// passed over) and its cook fails with a CHOP error naming the type, so a
// project that uses it still opens.
#pragma once

#include "chop/CHOP_Node.h"

class CHOP_Placeholder : public CHOP_Node {
public:
    CHOP_Placeholder(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
        : CHOP_Node(parent, name, type)
    {
    }
    int cookMyChop(OP_Context &ctx) override;
    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;
};
