// The Count operator: each channel of the first input becomes a counter.
// A channel turns on when it crosses a trigger threshold and off when it
// crosses a release threshold; on each transition and while on or off the
// count can step up or down (by one or by the third input's value), move
// by the elapsed time or reset; it can be limited or wrapped. The second
// input's first channel above 0 resets every count.
#pragma once

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetCountTemplates();

class CHOP_CountState : public CHOP_State {
public:
    CHOP_CountState(const char *name, float prev) : CHOP_State(name, -1), myPrev(prev) {}
    int load(std::istream &is, int binary, int version) override;
    void reset(float value) override
    {
        myPrev = myCount = value;
        myState = 2;
        mySince = -1;
    }
    float myPrev;
    float myCount = 0;
    int myState = 2; // 0 off, 1 on, 2 not yet known (counts as on)
    int mySince = -1;
};

class CHOP_Count : public CHOP_TimeSlice {
public:
    CHOP_Count(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "count"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    bool restartState(CHOP_State &state, CL_Track *track, float time) override;
    int isSteady() override { return mySteady; }
    int usesRateMatch() const override { return 0; }
    int isAutoRecording() const override;
    // The Reset Count to Zero button: every slice counter starts again.
    int resetCounters(float t);

private:
    struct Setup {
        float up = 0, down = 0;
        int delay = 0, decreasing = 0, limit = 0;
        float lo = 0, hi = 10, range = 11;
        int offOn = 1, onOff = 0, whileOn = 0, whileOff = 0;
        float timeStep = 1;
    };
    void setup(float t);
    // Absolute samples first .. last of out from input under the counter c.
    void step(CHOP_CountState &c, CL_Track &out, int outFirst, int first, int last,
              const CL_Track &input, const CL_Clip *resets, const CL_Clip *amounts) const;

    int myBase = -1;
    Setup my;
    int mySteady = 0;
    double myLastEnd = 0;
    bool myHaveLastEnd = false;
};
