// The Delete operator: removes the channels of its first input that are
// selected by name or number patterns, narrowed by their values (within or
// outside a range, constant or not) and joined by the channels named in the
// optional second input; or, the other way, keeps only those.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

PRM_Template *CHOPgetDeleteTemplates();

class CHOP_Delete : public CHOP_Node {
public:
    CHOP_Delete(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;

private:
    int myBase = -1;
    UT_PatternList myNames{10};
    UT_PatternList myNumbers{10};
    std::vector<char> mySelected;
};
