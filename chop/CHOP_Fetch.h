// The Fetch operator: copies channels from elsewhere in the project into
// its own clip, either the animation channels and parameter values of any
// nodes or the cooked tracks of other channel operators, over their whole
// range, the current frame or a given range.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetFetchTemplates();

class CHOP_Fetch : public CHOP_Node {
public:
    CHOP_Fetch(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    void getNodePathMenuRoot(UT_String &out) override;
    void getParmPathMenuRoot(UT_String &out) override;

private:
    int myBase = -1;
    UT_PatternList myWords{10};
};
