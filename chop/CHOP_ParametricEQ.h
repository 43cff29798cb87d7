// The Parametric EQ operator: on every scoped channel of its first input,
// a band filter around a centre frequency (a box, triangle or Gaussian in
// log frequency over a bandwidth in octaves), a sideband filter whose gains
// are the power spectrum of a second input's channel, a pitch shift in
// octaves and an echo with pre- and post-echoes. A third input's channels
// named after the filter parameters (and "pitchshift") vary them over time.
#pragma once

#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;
class UT_FFT;
class UT_Interrupt;

PRM_Template *CHOPgetParametricEQTemplates();
const CH_LocalVariable *CHOPgetParametricEQVariables();

// Items of the Remainder menu.
enum CHOP_EchoRemainder { CHOP_ECHO_CROP = 0, CHOP_ECHO_EXTEND = 1, CHOP_ECHO_MIX = 2 };
static_assert(CHOP_ECHO_MIX == 2, "remainder items keep their menu positions");

// The band filter's gains over n bins of width w: center, bandwidth (in
// octaves), filter gain, pass gain, shape and dropoff.
void CHOPparaFilterTable(const float *v, int n, float w, float *table);
// The sideband gains over n bins from count samples of a side channel
// (average: consecutive chunks of n from its start, the powers averaged;
// otherwise one chunk), with gain, base gain, effect and stop.
void CHOPsidebandTable(UT_FFT &fft, const float *side, int count, int n, bool average,
                       float gain, float base, float effect, bool stop, float *table);
// Applies echo taps (gain, offset in samples) to n samples: out[j] is the
// sum over taps of gain x in[j - offset] where that lies inside.
// Polls the interrupt every 65536 multiply-adds: false when it stopped the
// run, the samples then unchanged.
bool CHOPapplyEcho(const std::vector<std::pair<float, int>> &taps, float *samples, int n,
                   UT_Interrupt *interrupt = nullptr);

class CHOP_ParametricEQ : public CHOP_TimeSlice {
public:
    CHOP_ParametricEQ(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_ParametricEQ() override;
    int cookMyChop(OP_Context &ctx) override;
    int checksFiniteSamples() const override { return 1; }
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "paraeq"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    static void filterCallback(void *data, int n, float w, float *a, float *b, int position,
                               int chunk);
    static void sideCallback(void *data, int n, float w, float *a, float *b, int position,
                             int chunk);
    static float pitchCallback(void *data, int position, int grain);
    // The six filter values at the cook time, a third input's channels of
    // the same names read at the sample position.
    void filterValues(float *v, int position);
    void readSide(float *v);
    // The echo taps at the cook time (pre-echoes only with pre).
    bool echoTaps(std::vector<std::pair<float, int>> &taps, bool pre, float t);
    // A length in the node's units as samples (fractional).
    double samplesOf(float value);

    int myBase = -1;
    float myTime = 0;
    bool myPerChunk = false;
    int myC = 0, myI = 0, myNC = 0;
    const CL_Track *mySide = nullptr;
    float mySideValues[5] = {0, 0, 0, 0, 0};
    std::unique_ptr<UT_FFT> myFFT;
    // The slice cook's tables and what they were built from.
    std::vector<float> myGains, mySideTable, myEchoTaps;
    float myGainValues[6] = {0, 0, 0, 0, 0, 0};
    float myBuiltSide[5] = {0, 0, 0, 0, 0};
    float myEchoValues[3] = {0, 0, 0};
    std::vector<float> myBuffer, myStage;
};
