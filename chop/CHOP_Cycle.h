// The Cycle operator: each channel of the input repeated before and after
// itself (whole or fractional copies), blended across each join, optionally
// mirrored and stepped so each copy continues where the last one ended,
// and optionally blended from its end into its start so it loops without a
// seam. Channels outside the scope are the input read over the new range.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "clip/CL_Sequence.h"
#include "prm/PRM_Template.h"

class PRM_ChoiceList;
class UT_Interrupt;

PRM_Template *CHOPgetCycleTemplates();
// The blend Method menu (Preserve Length, Overlap Sequences, Insert Blend
// Region) shared with Sequence.
PRM_ChoiceList &CHOPblendMethodMenu();

class CHOP_Cycle : public CHOP_Node {
public:
    CHOP_Cycle(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Cycle() override;
    int cookMyChop(OP_Context &ctx) override;
    int checksFiniteSamples() const override { return 1; }

    // Blends the output's end into its start; 1 when interrupted.
    int blendStartToEnd(float inStart, int inLength, int channels,
                        const std::string &stepScope, float step, float region,
                        float bias, int method, int shape, UT_Interrupt *boss);

private:
    int myBase = -1;
    // Kept between cooks: a cook of as many channels and samples makes no
    // heap call.
    std::vector<float> myJoined;
    CL_TrackList mySegments;
    CL_SequenceScratch mySequence;
    std::unique_ptr<CL_Clip> myWork;
};
