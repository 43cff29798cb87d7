// The Fourier transform of real signals of n points (a power of two from 2
// to UT_FFT's largest), in UT_FFT's convention (forward scaled by 1/n with
// e^(+2 pi i t k / n), inverse unscaled with e^(-2 pi i t k / n)), computed
// as a complex transform of n/2 points: the even samples as real parts,
// the odd ones as imaginary parts, separated again with one pass of
// twiddles. Only bins 0 .. n/2 are formed; the others are their mirror.
#pragma once

#include <vector>

#include "math/UT_FFTKernels.h"

class UT_RealFFT {
public:
    // n is raised to a power of two within 2 .. UT_FFT::MAX_SIZE.
    explicit UT_RealFFT(int n);

    int getSize() const { return mySize; }
    // The bytes the transform holds: its tables, work arrays and plan.
    size_t heldBytes() const;

    // n samples in (each times window's entry, when given); bins 0 ..
    // n/2 out (n/2 + 1 entries each).
    void forward(const float *in, float *re, float *im, const float *window = nullptr);
    // The powers re^2 + im^2 of the same bins 0 .. n/2 (n/2 + 1 entries),
    // equal to squaring forward's outputs.
    void forwardPower(const float *in, float *power, const float *window = nullptr);
    // Bins 0 .. n/2 in (taken as the half of a mirrored spectrum: the
    // imaginary parts of bins 0 and n/2, which no real signal has, are
    // left out); n samples out.
    void inverse(const float *re, const float *im, float *out);

private:
    // The complex transform of the even and odd samples (windowed) into
    // myOutRe and myOutIm.
    void transformHalves(const float *in, const float *window);

    int mySize;
    int myHalf;
    UT_FFTKernels myKernels;
    // e^(+2 pi i k / n), k = 0 .. n/2.
    std::vector<float> myCos, mySin;
    std::vector<float> myRe, myIm, myOutRe, myOutIm;
};
