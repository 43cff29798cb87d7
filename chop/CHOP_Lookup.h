// The Lookup operator: the values of the first input are positions into
// the channels of the second, the table: the low end of the index range
// reads the table's first sample, the high end one sample past its last.
// Each index channel drives the table channel of its number or name, or
// every table channel.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetLookupTemplates();

class CHOP_Lookup : public CHOP_Node {
public:
    CHOP_Lookup(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }

private:
    int myBase = -1;
};
