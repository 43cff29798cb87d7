// The Timing operator: channels that follow the process-wide beat — a
// ramp over every period of a number of beats, a pulse at each period's
// start, a sine over the period, the count of periods, or count plus ramp
// — several at once, each shifted by a step and a random offset. A rising
// first channel on the input resets the counts. It always cooks in time
// slices, moving linearly from the beat position of the last cook to the
// current one.
#pragma once

#include <cstdint>

#include "chop/CHOP_Interactive.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetTimingTemplates();

// The offsets' generator: a 32-bit linear congruential step, and the
// uniform value in [0, 1) its low 23 bits make as a float's mantissa.
uint32_t CHOPtimingNextSeed(uint32_t seed);
float CHOPtimingUniform(uint32_t seed);
// The generator's seed of a Random Seed value: value x 2^31, wrapped to
// 32 bits (0 for values that are not finite).
uint32_t CHOPtimingSeed(double value);

class CHOP_TimingState : public CHOP_State {
public:
    explicit CHOP_TimingState(const char *name) : CHOP_State(name, -1) {}
    bool restart() override
    {
        setIndex(-1);
        myZeroing = 0;
        myLastCount = -1;
        return true;
    }
    int myZeroing = 0;
    int myLastCount = -1;
};

class CHOP_Timing : public CHOP_Interactive {
public:
    CHOP_Timing(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Timing() override;
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    void getLiveChannels(std::vector<std::string> &names, OP_Context &ctx) override;
    const char *getStateEntryName() const override { return "timing"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    float getSliceRate() override;
    int allowsTimeSlice() const override { return 0; }
    int isTimeSliced() override { return 1; }
    int usesRateMatch() const override { return 0; }
    int getSliceReferenceInput() override { return CHOP_REF_NONE; }
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    // Starts the counts again: every channel from an unknown count, the
    // cycle position from -1.
    void fullReset();
    int setPeriodFromMenu(int index, float t);

private:
    static void beatChanged(void *node, const void *event);
    // The reset input over samples start .. end; whether it reset.
    bool checkResetInput(OP_Context &ctx, int start, int end);

    int myBase = -1;
    float myLastReset = 0;
    double myLastCycle = -1.0;
};
