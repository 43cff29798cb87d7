// The Extend operator: its input with new extend rules before and after
// the scoped channels' samples and a new default value; the samples are
// not changed.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetExtendTemplates();

class CHOP_Extend : public CHOP_Node {
public:
    CHOP_Extend(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }

private:
    int myBase = -1;
};
