// The Oscillator operator: each channel of its first input is a pitch
// control in octaves (Units per Octave to the octave) for one output
// channel at an audio rate, playing a wavetable: a built-in single cycle
// of 4096 entries (sine, Gaussian bell, triangle, ramp or square shaped by
// a bias), the channels of a third input at their own rate, or one-sample
// pulses per cycle. A second input's first channel restarts every cycle
// when it rises above 0. Whole clips, or slice by slice with each
// channel's phase, last pitch and sync value carried between slices.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetOscillatorTemplates();

// The built-in table's entry i (of 4096) for a type (0 sine .. 4 square)
// and a bias.
void CHOPfillOscillatorTable(float *table, int type, float bias);

class CHOP_OscillatorState : public CHOP_State {
public:
    CHOP_OscillatorState(const char *name, float pitch)
        : CHOP_State(name, -1), myLastPitch(pitch) {}
    // Binary: phase (8-byte double), last pitch (float), pulse flag (32-bit
    // integer), big-endian; text: the same three values. Values that are
    // not finite start the channel afresh.
    int load(std::istream &is, int binary, int version) override;

    double myPhase = 0;
    float myLastPitch = 0;
    float myLastSync = 0;
    int myPulse = 1;
};

class CHOP_Oscillator : public CHOP_TimeSlice {
public:
    enum { TABLE_SIZE = 4096 };

    CHOP_Oscillator(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Oscillator() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "oscil"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    bool restartState(CHOP_State &state, CL_Track *track, float time) override;
    float getSliceRate() override;
    int usesRateMatch() const override { return 0; }

private:
    void generate(OP_Context &ctx, int first, int last, int sliced);

    int myBase = -1;
    std::unique_ptr<CL_Clip> myTable;
    int myTableType = -1;
    float myTableBias = -1.0f;
    std::vector<float> myPitch;
    std::vector<float> myWrapped;
};
