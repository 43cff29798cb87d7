// The Reorder operator: the first input's channels in a new order, picked
// by channel numbers, by name patterns, by a second input's channel names,
// or sorted by base name or numeric suffix; the channels not picked go
// before or after, in input order or sorted alphanumerically.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

PRM_Template *CHOPgetReorderTemplates();

class CHOP_Reorder : public CHOP_Node {
public:
    CHOP_Reorder(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }

private:
    int pickTracks(OP_Context &ctx, std::vector<char> &used,
                   const std::vector<CL_Track *> &all, std::vector<CL_Track *> &picked);
    void gatherRemaining(const std::vector<char> &used, const std::vector<CL_Track *> &all,
                         std::vector<CL_Track *> &remaining, int alphanumeric);

    int myBase = -1;
    UT_PatternList myCharPatterns{10};
    UT_PatternList myNumPatterns{10};
    std::vector<CL_Track *> myAll, myPicked, myRemaining;
    std::vector<char> myUsed;
    std::vector<int> myOrder;
    // Marks of the channel numbers already in myOrder.
    std::vector<char> myListed;
};
