// The Blend operator: the channels of inputs 1 and up mixed sample by
// sample under weight channels read from input 0, as a weighted mean
// (Proportional) or as weighted differences added onto input 1
// (Difference). Inputs whose weight channel is zero everywhere are never
// cooked.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetBlendTemplates();

enum CHOP_BlendMethod { CHOP_BLEND_PROPORTIONAL = 0, CHOP_BLEND_DIFFERENCE = 1 };
static_assert(CHOP_BLEND_DIFFERENCE == 1, "blend methods keep their menu positions");

class CHOP_Blend : public CHOP_Node {
public:
    CHOP_Blend(OP_Network *parent, const char *name, OP_OperatorType *type);

    int cookMyChop(OP_Context &ctx) override;
    // Inputs are locked, and so cooked, only inside the cook.
    int lockInputs(OP_Context &) override { return severity(); }
    void unlockInputs() override;
    // The output takes the weights' rate: inputs left uncooked have no
    // rate to match.
    int usesRateMatch() const override { return 0; }

private:
    // The weight channel of blended input k, or -1.
    int weightChannel(int k, int method, int omitFirst) const;

    int myBase = -1;
    std::vector<CL_Clip *> myLocked;     // by input, null when not locked
    std::vector<char> myLockedByMe;      // this cook locked that input
    std::vector<int> myTrackBase;        // per output track, its base input
    std::vector<float> myWeightSum;      // per output sample
};
