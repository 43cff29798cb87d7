// The Switch operator: passes on the clip of one input, chosen by the
// Index parameter or by the first input's first channel at the current
// time. Only the chosen input cooks, and its clip is shared, not copied.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetSwitchTemplates();

class CHOP_Switch : public CHOP_Node {
public:
    CHOP_Switch(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }
    // Nothing is locked (or cooked) up front: the cook locks what it reads.
    int lockInputs(OP_Context &) override { return 0; }
    void unlockInputs() override {}
    int cooksEveryInput() const override { return 0; }
    // The inputs' part is left out: the cook sets the time dependence from
    // the inputs it read.
    void checkTimeDependencies(int fromParms, int fromInputs,
                               int fromExtraInputs) override;

private:
    int myBase = -1;
};
