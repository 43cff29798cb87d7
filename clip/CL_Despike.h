// A streaming spike remover: samples pass through a window of window + 2
// entries; when the step from the oldest sample to the next exceeds the
// tolerance, the filter looks ahead for the first sample back in range
// (the one best continuing the last accepted slope) and replaces the
// samples between by the line joining them, mixed by the effect. The
// output, taken from the front, lags the input by window + 1 samples.
#pragma once

#include "clip/CL_Filter.h"

class CL_Despike : public CL_Filter {
public:
    // buffer[0 .. window] = initial, fill = window + 1.
    CL_Despike(int window, float initial);
    // Reads the base's saved form, then the slope; isLoaded () tells
    // whether it was good.
    CL_Despike(std::istream &is, int binary);

    // Stores tolerance and effect; a new window rebuilds the buffer,
    // keeping the most recent samples.
    void setup(int window, float tolerance, float effect);
    // fill = history and slope 0; the samples stay.
    void reset(float value) override;

    float getSlope() const { return mySlope; }

protected:
    // One sample per call (n must be 1).
    int doShiftOp(int n, const float *in, int count) override;
    int loadExtra(std::istream &is, int binary) override;

private:
    float mySlope = 0;
    float myTolerance = 0;
    float myEffect = 1;
};
