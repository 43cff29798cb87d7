#include "clip/CL_Echo.h"

#include <algorithm>
#include <cmath>

CL_Echo::CL_Echo(int size, int history) : CL_Filter(size, history)
{
    reset(0.0f);
}

void CL_Echo::setMaxDelay(int d)
{
    d = std::max(1, d);
    if (d == myHistory)
        return;
    myHistory = d;
    if (d != mySize / 2)
        resize(2 * d, 1);
}

void CL_Echo::doOp(int k, float *out)
{
    if (!out)
        return;
    const float *b = myBuffer.data();
    std::copy(b + myFill, b + myFill + k, out);
    if (!myTaps)
        return;
    for (int t = 1; t <= myTapCount; t++) {
        const float gain = myTaps[2 * t];
        const float dv = myTaps[2 * t + 1];
        // The delay is truncated toward zero. A negative one would read
        // samples ahead of the current one (past the buffer's end on the
        // last block) and one that is not a number has no sample: both
        // read nothing. Delays of fill + 1 or more reach before the oldest
        // kept sample; testing them here also keeps huge values out of the
        // integer conversion.
        if (!(dv > -1.0f) || !(dv < float(myFill) + 1.0f))
            continue;
        const int delay = (int)dv;
        if (myFill - delay < 0)
            continue;
        for (int i = 0; i < k; i++)
            out[i] += gain * b[myFill - delay + i];
    }
}
