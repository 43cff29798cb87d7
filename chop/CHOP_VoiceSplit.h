// The Voice Split operator: cuts a recorded voice into words. Every input
// channel is scanned for stretches of sound separated by pauses; each
// stretch long enough becomes a channel of its own, all starting at the
// output's first sample, named from a list of names used in turn.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

PRM_Template *CHOPgetVoiceSplitTemplates();

// The most names the name list gives.
constexpr int CHOP_VOICESPLIT_MAX_NAMES = 1024;

class CHOP_VoiceSplit : public CHOP_Node {
public:
    CHOP_VoiceSplit(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_VoiceSplit() override;

    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }

    // Writes samples a .. b of data as the next word channel; false (with
    // the budget's error) when the clip would pass the sample budget.
    bool addWord(int a, int b, const float *data, int &nextName, const UT_PatternList &names,
                 int nameCount);

private:
    int myBase = -1;
    UT_PatternList myNames{CHOP_VOICESPLIT_MAX_NAMES};
};
