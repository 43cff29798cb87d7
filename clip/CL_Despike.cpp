/*
 * Mends spikes in place, one sample per call. Each push puts the new sample in the last slot,
 * judges the step between the two front entries and, when it is too large, rewrites the entries up
 * to a later sample. One sample must be taken from the front after each push, so that the next
 * pair comes up for judgement. Tolerance and effect are not in the saved form, so setup has to
 * follow loading as well as construction.
 */
#include "clip/CL_Despike.h"

#include <algorithm>
#include <cmath>
#include <iostream>

CL_Despike::CL_Despike(int window, float initial)
    : CL_Filter(std::max(0, window) + 2, std::max(0, window) + 1)
{
    std::fill(myBuffer.begin(), myBuffer.end(), initial);
    myFill = myHistory;
}

CL_Despike::CL_Despike(std::istream &is, int binary) : CL_Filter(0, 0)
{
    // Loading runs here because a virtual call made by the base constructor would not reach this
    // class's loadExtra, and the slope would stay unread.
    myLoaded = load(is, binary);
}

int CL_Despike::loadExtra(std::istream &is, int binary)
{
    // A failed text extraction can overwrite its target, so the value passes through a local and
    // mySlope changes only on success.
    float slope = 0;
    if (!CLreadFilterFloat(is, binary, slope))
        return 0;
    mySlope = slope;
    return 1;
}

void CL_Despike::reset(float)
{
    myFill = myHistory;
    mySlope = 0;
}

void CL_Despike::setup(int window, float tolerance, float effect)
{
    myTolerance = tolerance;
    myEffect = effect;
    window = std::max(0, window);
    if (window + 1 == myHistory && mySize == window + 2)
        return;
    const int newSize = window + 2;
    std::vector<float> b((size_t)newSize, 0.0f);
    if (mySize > 0 && newSize >= mySize) {
        // Growing: the old samples go to the end, the front repeats the
        // oldest one.
        std::fill(b.begin(), b.begin() + (newSize - mySize), myBuffer[0]);
        std::copy(myBuffer.begin(), myBuffer.end(), b.begin() + (newSize - mySize));
        mySlope = 0;
    } else if (mySize > 0) {
        // Shrinking: the most recent samples stay.
        const int cut = mySize - newSize;
        std::copy(myBuffer.begin() + cut, myBuffer.end(), b.begin());
        mySlope = b.size() > 1 ? b[1] - b[0] : 0.0f;
    }
    myBuffer.swap(b);
    if (!myInputCopy.empty())
        myInputCopy = myBuffer;
    mySize = newSize;
    myFill = myHistory = window + 1;
}

int CL_Despike::doShiftOp(int n, const float *in, int)
{
    if (n != 1) {
        std::cerr << "PROGRAMMING ERROR: Can only handle 1 sample in "
                     "CL_Despike::doShiftOp\n";
        return 0;
    }
    if (mySize < 2)
        return 0;
    float *b = myBuffer.data();
    b[mySize - 1] = in[0];
    if (std::fabs(b[1] - b[0]) <= myTolerance) {
        mySlope = b[1] - b[0];
        return 0;
    }
    // Look ahead for the first sample back in range, preferring the one
    // whose step best continues the last accepted slope.
    int pick = -1, nearest = -1;
    for (int j = 1; j <= mySize - 2; j++) {
        const float d = b[j + 1] - b[0];
        // The allowance grows with the distance j. With tolerance 1, effect 1 and b = 0, 9, 1.5,
        // 1.8, j = 1 fails (1.5 is not below 1) and j = 2 passes (1.8 < 2), so b[1] and b[2]
        // become 0.6 and 1.2.
        if (std::fabs(d) < j * myTolerance) {
            if (pick < 0 || std::fabs(d - mySlope) <
                                std::fabs((b[pick + 1] - b[0]) - mySlope))
                pick = j;
        }
        if (nearest < 0 || std::fabs(d) < std::fabs(b[nearest + 1] - b[0]))
            nearest = j;
    }
    // With no sample in range, the line runs to the one closest in value to b[0].
    const int j = pick >= 0 ? pick : nearest;
    for (int m = 1; m <= j; m++) {
        const float t = float(m) / float(j + 1);
        b[m] = ((1 - t) * b[0] + t * b[j + 1]) * myEffect +
               (1 - myEffect) * b[m];
    }
    mySlope = b[1] - b[0];
    return 0;
}
