// A block filter in the frequency domain: each chunk of `size` samples (the
// older samples kept before the new ones, the rest padded with the last new
// sample) is windowed, transformed, multiplied bin by bin by the gains the
// operator gives, transformed back and un-windowed. `history` samples are
// discarded at each end of a chunk, so a step takes size - 2 x history new
// samples; the first new samples are pulled toward the continuation of the
// previous chunk so that chunks join without a step.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "clip/CL_Filter.h"

class UT_FFT;

class CL_FFTFilter : public CL_Filter {
public:
    CL_FFTFilter(int size, int discard);
    ~CL_FFTFilter() override;

    // Per-bin gains (getTransformSize () entries each, not owned): real
    // parts by a, imaginary parts by b when given, else by a.
    void setGains(const float *a, const float *b);
    // With on, the bins are multiplied by the complex numbers a + i b (a
    // response with phase) instead of part by part: scaling the real and
    // imaginary parts by separate tables is no filter for such a response
    // (a bin whose response is imaginary would lose its real part), so a
    // response with phase is applied as the product.
    void setComplexGains(int on) { myComplexGains = on != 0; }
    int getTransformSize() const;

    void reset(float value) override;
    // size - 2 x history, with no lower bound.
    int getStep() const override;

    const float *getWindow() const { return myWindow.data(); }

protected:
    void doOp(int k, float *out) override;
    // A loaded form may change the size: the work arrays follow it.
    int loadExtra(std::istream &is, int binary) override;

private:
    void rebuild();

    float myPrevOut = 0;
    float myPrevSlope = 0;
    std::vector<float> myWork, myReal, myImag, myWindow, myInverseWindow;
    const float *myGainA = nullptr;
    const float *myGainB = nullptr;
    bool myComplexGains = false;
    std::unique_ptr<UT_FFT> myFFT;
};
