// The Delay operator: each channel is the sum of up to four delayed and
// scaled copies of itself (a multi-tap echo). Whole clips crop, lengthen
// or wrap what runs past their end; time-sliced, each copy keeps a history
// of the input as long as its delay so the echo runs on across slices.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_SampleBuffer.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetDelayTemplates();

// Items of the Remainder menu.
enum CHOP_DelayRemainder { CHOP_DELAY_CROP = 0, CHOP_DELAY_EXTEND = 1, CHOP_DELAY_MIX = 2 };
static_assert(CHOP_DELAY_MIX == 2, "remainder items keep their menu positions");

// The running state of one delayed channel: the four copies' histories
// (sliding windows as long as each delay) and four integers that the
// saved form carries but nothing reads.
class CHOP_DelayState : public CHOP_State {
public:
    static constexpr int COPIES = 4;
    explicit CHOP_DelayState(const char *name);
    int load(std::istream &is, int binary, int version) override;
    // The histories keep their slots but hold nothing, as a new state's
    // do once a cook has sized them.
    bool restart() override;

    int32_t unused[COPIES] = {0, 0, 0, 0};
    std::unique_ptr<CL_SampleBuffer> history[COPIES];
};

class CHOP_Delay : public CHOP_TimeSlice {
public:
    CHOP_Delay(OP_Network *parent, const char *name, OP_OperatorType *type);

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "slope"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;

private:
    // The copies in use and each one's delay in samples and gain at t;
    // 0 when the delays do not fit the sample budget over tracks.
    int readCopies(float t, int tracks, double delay[4], float gain[4]);

    int myBase = -1;
    // A slice's input samples at the output's times, kept between cooks.
    std::vector<float> mySliceInput;
};
