// The Merge operator: the scoped channels of all inputs in one clip, each
// brought onto one interval at the output rate by the Align rule; channels
// of one name are all kept (under unique names), or only the first or the
// last of them.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "clip/CL_ClipMerge.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetMergeTemplates();

// Items of the Duplicate Names menu.
enum CHOP_Duplicates { CHOP_DUP_UNIQUE = 0, CHOP_DUP_FIRST = 1, CHOP_DUP_LAST = 2 };
static_assert(CHOP_DUP_LAST == 2, "duplicate items keep their menu positions");

class CHOP_Merge : public CHOP_Node {
public:
    CHOP_Merge(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;

private:
    // Gathers the scoped tracks of the inputs and fits them into the
    // output (the work inside the interrupt's operation).
    void mergeInputs(OP_Context &ctx, float rate, int duplicate);

    int myBase = -1;
    // Kept between cooks so that a warm cook allocates nothing.
    std::vector<const CL_Track *> myList;
    std::vector<const CL_Track *> myKept;
    std::vector<CL_Clip *> myInputs;
    std::vector<int> myOrder;
    CL_ClipMerge myMerge;
};
