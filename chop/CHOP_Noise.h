// The Noise operator: channels of pseudo-random signal. Lattice noise
// (sparse, Hermite, alligator) summed over octaves, a harmonic summation of
// the sparse noise, Brownian motion (integrated white noise) or plain white
// noise, looked up along a path through a transformed 3D noise space (or at
// the points an input's first three channels give), then scaled and
// constrained. Time-sliced, each channel keeps its generator state, its
// integrators and its place in noise space from slice to slice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chop/CHOP_Interactive.h"
#include "prm/PRM_Template.h"

class UT_Noise;

struct CH_LocalVariable;
class UT_Interrupt;

PRM_Template *CHOPgetNoiseTemplates();
const CH_LocalVariable *CHOPgetNoiseVariables();

// The running state of one time-sliced noise channel.
class CHOP_NoiseState : public CHOP_State {
public:
    CHOP_NoiseState(const char *name, const float position[4], uint32_t seed,
                    int count);
    // After the name: seed, count, the four position values and count
    // accumulators.
    int load(std::istream &is, int binary, int version) override;

    uint32_t seed = 0;
    std::vector<float> accumulators;
    float position[4] = {0, 0, 0, 1};
};

class CHOP_Noise : public CHOP_Interactive {
public:
    CHOP_Noise(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Noise() override;

    int cookMyChop(OP_Context &ctx) override;

    int checksFiniteSamples() const override { return 1; }
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "noise"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    bool restartState(CHOP_State &state, CL_Track *track, float time) override;
    float getSliceRate() override;
    void getLiveChannels(std::vector<std::string> &names,
                         OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    // What a new state of time t starts from: the position, the seed and
    // the number of accumulators.
    void stateStart(float t, float pos[4], uint32_t &hash, int &count);
    // Fills track (samples of the channel myC) with the chosen noise.
    void generate(CL_Track &track, float phase, float t, OP_Context &ctx);
    // Multiplies samples first .. first + count - 1 by the amplitude.
    void scaleAmplitude(CL_Track &track, int first, int count, int iBase,
                        float t);
    void constrain(CL_Track &track, float t);
    bool poll();
    float parm(int offset, float t);
    bool animated(const char *token) const;

    int myBase = -1;
    UT_PatternList myNames{10};
    int myNC = 0;
    int myC = 0;
    int myI = 0;
    float myS = 0;
    float myE = 0;
    UT_Interrupt *myInterrupt = nullptr;
    uint8_t myPoll = 0;
    bool myInterrupted = false;
    // The lattice generator, kept between channels and cooks: its tables
    // are drawn again from each channel's seed.
    std::unique_ptr<UT_Noise> myNoise;
};

// The seed hash of the generator: the bits of the single-precision
// sin(seed * seed + phase) XOR 0x6955c5a6.
uint32_t CHOPnoiseSeedHash(float seed, float phase);
// One step of the white-noise generator: the state advances and the value,
// in [-1, 1), is returned.
float CHOPnoiseWhite(uint32_t &state);
