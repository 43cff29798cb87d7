// The butterfly stages of the Fourier transform on split real and
// imaginary arrays: one radix-2 stage where the size is an odd power of
// two, then radix-4 stages (two radix-2 decimation-in-frequency stages
// fused, so the result is in bit-reversed order like theirs), with the
// twiddles of every stage precomputed once per size. The stages run on
// AVX2 or SSE2 registers where the processor has them (chosen at run
// time) and on plain floats otherwise; every form performs the same float
// operations in the same order, so the results do not depend on the
// processor.
#pragma once

#include <cstddef>
#include <vector>

class UT_FFTKernels {
public:
    // Plans the stages of a 2^log2Size transform (log2Size 0..22).
    explicit UT_FFTKernels(int log2Size);

    // The stages in place over re and im (2^log2Size values each), with
    // the twiddles e^(+2 pi i k / L); the result is in bit-reversed order.
    void run(float *re, float *im) const;

    // run, with the last stage writing its results in natural order into
    // outRe and outIm (outIm may be null), scaled by scaleRe and scaleIm:
    // one pass instead of the last stage and a reordering pass.
    void runInto(float *re, float *im, float *outRe, float *outIm,
                 float scaleRe, float scaleIm) const;

    // The bit reversal of each position of the result (its own inverse).
    const std::vector<int> &reversal() const { return myReversal; }

    // The bytes the plan holds (twiddles, reversal, stages).
    size_t heldBytes() const
    {
        return myTwiddles.capacity() * sizeof(float) + myReversal.capacity() * sizeof(int) +
               myStages.capacity() * sizeof(Stage);
    }

    // Limits the vector forms of these kernels: 0 plain, 1 SSE2, 2 AVX2
    // (lowered to what the processor has; the best at construction);
    // returns the form in use (for comparing the forms).
    int limitSimdLevel(int level);

private:
    void runStages(float *re, float *im, size_t count) const;

    struct Stage {
        int length;     // L: the length of the sub-transforms
        size_t twiddle; // first twiddle of the stage in myTwiddles
    };
    int myLog2Size;
    int myLevel;
    std::vector<Stage> myStages;
    // Radix-2 stage: W^j (re, im) for j < L/2; radix-4 stage: W^j, W^2j,
    // W^3j (re, im) for j < L/4, each as an array of its own.
    std::vector<float> myTwiddles;
    std::vector<int> myReversal;
};
