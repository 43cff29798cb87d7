// A multi-tap echo: each output sample is the new input sample plus, for
// every tap, its gain times the sample its delay before; taps reaching
// further back than the history kept add nothing.
#pragma once

#include "clip/CL_Filter.h"

class CL_Echo : public CL_Filter {
public:
    CL_Echo(int size, int history);

    // count taps as (gain, delay) pairs, numbered from 1: pair t at
    // taps[2t], taps[2t + 1] (the pair at index 0 is not read). Not owned.
    void setTaps(int count, const float *taps)
    {
        myTapCount = count;
        myTaps = taps;
    }
    // The history becomes max(1, d) samples, the buffer twice that.
    void setMaxDelay(int d);

protected:
    void doOp(int k, float *out) override;

private:
    const float *myTaps = nullptr;
    int myTapCount = 0;
};
