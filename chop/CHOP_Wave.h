// The Wave operator: channels of a periodic waveform (constant, sine,
// Gaussian, triangle, ramp, square, pulse, or a per-sample expression)
// over a fixed interval, with offset, amplitude, exponential decay and a
// linear ramp on every sample. Parameters that read the per-sample
// variables ($I, $L, $N) are evaluated again for every sample.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;
class UT_Interrupt;

PRM_Template *CHOPgetWaveTemplates();
const CH_LocalVariable *CHOPgetWaveVariables();

class CHOP_Wave : public CHOP_Node {
public:
    CHOP_Wave(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int checksFiniteSamples() const override { return 1; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    // Evaluates a float parameter with the per-sample flag cleared first;
    // perSample receives whether it read $I, $L or $N.
    float evalTracked(int offset, float t, bool &perSample);
    float periodSamples(float t, bool &perSample);
    // Writes the raw wave; non-zero when the interrupt stopped it.
    int generate(int type, float *raw, int count, float bias, float f,
                 float t);
    // Polls the running cook's interrupt; true once it asked to stop.
    bool pollInterrupt();

    int myBase = -1;
    UT_PatternList myNames{10};
    int myChannel = 0;
    int mySample = 0;
    double myCyclePos = 0;
    int myCycles = 0;
    double myPeriod = 1;
    float myPhase = 0;
    float myBias = 0;
    int myChannelCount = 0;
    bool myPerSample = false;
    UT_Interrupt *myInterrupt = nullptr;
    bool myInterrupted = false;
};
