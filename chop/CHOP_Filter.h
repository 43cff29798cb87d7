// The Filter operator: smooths (Gaussian, half Gaussian, box, half box),
// edge-detects, sharpens or de-spikes the channels of its input with a
// kernel whose width is in the node's units. Whole clips are convolved
// (long kernels in the frequency domain), slices stream through each
// channel's convolver or spike remover, kept between cooks.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_Track.h"
#include "math/UT_FFT.h"
#include "prm/PRM_Template.h"

class CL_Convolver;
class CL_Despike;
class CL_Track;
struct CH_LocalVariable;
class UT_Interrupt;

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
// What the whole-clip filters keep between cooks: the transform and the
// block buffers of the frequency-domain convolution, the extended channel,
// and the buffers of the direct convolution. Sized on first use, they make
// no heap call on a cook of unchanged width and length.
struct CHOP_FilterWork {
    std::unique_ptr<UT_FFT> fft;
    std::vector<float> kre, kim, block, re, im, out, pair, outIm, x, y, original;
    CL_ConvolvePlan direct;
};

// y[i] = sum over q of k[q] x s(i + q - n/2), s read with the track's
// extend rules and samples within 1e-5 of zero taken as 0 (as the clip
// library's direct convolution does), passes times, in the frequency
// domain (overlap-add). 0 when interrupted (the track keeps the samples
// it had before the first pass). The work polls interrupt (null, as in
// the form without one: not polled).
int CHOPfftConvolve(CL_Track &track, const float *kernel, int n, int passes);
int CHOPfftConvolve(CL_Track &track, const float *kernel, int n, int passes,
                    CHOP_FilterWork &work, UT_Interrupt *interrupt);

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
    // The kernels longer than this are convolved in the frequency domain,
    // as far as the largest transform reaches (2n points at most
    // UT_FFT::MAX_SIZE); longer ones directly again.
    static constexpr int DIRECT_TAPS = 64;
    static bool convolvesByTransform(double n);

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
    CHOP_FilterWork myWork;
};
