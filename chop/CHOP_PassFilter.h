// The Pass Filter operator: low-pass, high-pass, band-pass and band-stop
// filtering of its first input's channels in the frequency domain. The
// response over the bins of a chunk comes from a second-order analogue
// prototype raised to the Rolloff Factor and scaled so that its peak is
// the Pass Gain; a second input's channels named after the cutoffs, gain
// and rolloff move them chunk by chunk. Whole clips go through the track
// chunk filter, slices through each channel's streaming chunk filter.
#pragma once

#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetPassFilterTemplates();
const CH_LocalVariable *CHOPgetPassFilterVariables();

// Items of the Filter menu.
enum CHOP_PassType { CHOP_PASS_LOW = 0, CHOP_PASS_HIGH, CHOP_PASS_BAND, CHOP_PASS_STOP };
static_assert(CHOP_PASS_STOP == 3, "pass types keep their menu positions");

// The response of n bins of width w (cycles per second) into a (n
// entries). With b (phase on), a and b receive the real and imaginary
// parts of the complex response in the transform's convention, ready for
// a complex multiplication; otherwise the magnitudes go to a.
void CHOPpassResponse(int type, float lowCutoff, float highCutoff, float gainDb,
                      float rolloff, int n, float w, float *a, float *b);

class CHOP_PassFilter : public CHOP_TimeSlice {
public:
    CHOP_PassFilter(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int checksFiniteSamples() const override { return 1; }
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "pass"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    void endTimeSlice() override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

    // The slice tables (empty until the first slice).
    const std::vector<float> &getSliceTable() const { return mySliceA; }

private:
    static void chunkCallback(void *data, int n, float w, float *a, float *b, int position,
                              int chunk);
    void build(int n, float w, float *a, float *b, int position, int chunk);

    int myBase = -1;
    float myTime = 0;
    bool myPerChunk = false;
    bool myPerChannel = false;
    int myI = 0, myN = 0, myC = 0, myNC = 0;
    // What the slice tables were built from.
    std::vector<float> mySliceA, mySliceB;
    int myBuiltType = -1, myBuiltN = 0, myBuiltPhase = -1;
    float myBuilt[4] = {0, 0, 0, 0};
    std::vector<float> myBuffer;
};
