// The Filter operator: smooths (Gaussian, half Gaussian, box, half box),
// edge-detects, sharpens or de-spikes the channels of its input with a
// kernel whose width is in the node's units. Whole clips are convolved
// by the clip library, slices stream through each
// channel's convolver or spike remover, kept between cooks.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_Track.h"
#include "prm/PRM_Template.h"

class CL_Convolver;
class CL_Despike;
class CL_Track;
struct CH_LocalVariable;

PRM_Template *CHOPgetFilterTemplates();
const CH_LocalVariable *CHOPgetFilterVariables();

// Items of the Type menu.
enum CHOP_FilterType {
    CHOP_FILTER_GAUSS = 0, CHOP_FILTER_HALFGAUSS, CHOP_FILTER_BOX, CHOP_FILTER_HALFBOX,
    CHOP_FILTER_EDGE, CHOP_FILTER_SHARPEN, CHOP_FILTER_DESPIKE
};
static_assert(CHOP_FILTER_DESPIKE == 6, "filter types keep their menu positions");

// The n taps of a type's kernel with effect e (sliced: Left Half Box is
// built as Box).
void CHOPbuildFilterKernel(int type, int n, float e, bool sliced, std::vector<float> &k);
// A channel's streaming filters across slices.
class CHOP_FilterChannelState : public CHOP_State {
public:
    CHOP_FilterChannelState(const char *name, int n, float initial);
    ~CHOP_FilterChannelState() override;
    int load(std::istream &is, int binary, int version) override;
    void reset(float value) override;

    std::unique_ptr<CL_Convolver> myConvolver;
    std::unique_ptr<CL_Despike> myDespike;
    std::vector<float> myKernel;
    int myKernelSize = 0;
    float myEffect = 0;
    int myType = -1;
};

class CHOP_Filter : public CHOP_TimeSlice {
public:
    CHOP_Filter(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "filter"; }
    int sliceQuery() override { return 2; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    int isSteady() override { return mySteady; }
    int isAutoRecording() const override { return 0; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    // The width in samples at t (at least 1); 0 after a budget refusal.
    int widthInSamples(float t);

    int myBase = -1;
    int myChannel = 0;
    int myChannelCount = 0;
    bool myPerChannel = false;
    int mySteady = 0;
    std::vector<float> myKernel;
    std::vector<float> mySlice;
    // The whole-clip convolution's buffers and transform, kept between
    // cooks: a cook of unchanged width and length makes no heap call.
    CL_ConvolvePlan myPlan;
};
