// Fast Fourier transform over complex floats, for sizes that are powers of
// two up to 2^22 points: radix-4 stages on split real and imaginary arrays
// with the twiddles of each size precomputed (UT_FFTKernels). Blocks
// shorter than the transform are padded with the mean of their samples.
// The radix-2 building blocks below (interleaved buffer, one stage at a
// time) remain usable on their own.
//
// Convention (N the transform size):
//   forward  X[k] = (1/N) sum_t x[t] e^(+2 pi i t k / N)
//   inverse  x[t] =       sum_k X[k] e^(-2 pi i t k / N)
// so a forward transform followed by the inverse returns the input.
// Two-dimensional transforms are UT_FFT2D's (math/UT_FFT2D.h).
#pragma once

#include <vector>

#include "math/UT_FFTKernels.h"

class UT_FFT {
public:
    // The largest transform: 2^22 points.
    enum { MAX_LOG2_SIZE = 22, MAX_SIZE = 1 << MAX_LOG2_SIZE };

    // A transform of the smallest power of two holding nPoints (1 for
    // nPoints below 2). Above MAX_SIZE points the object says so on the
    // standard error stream and is not valid: its transforms do nothing.
    explicit UT_FFT(int nPoints);
    ~UT_FFT();
    UT_FFT(const UT_FFT &) = delete;
    UT_FFT &operator=(const UT_FFT &) = delete;

    bool isValid() const { return myValid; }
    int getSize() const { return mySize; }
    int getLog2Size() const { return myLog2Size; }

    // Long forms: n samples in consecutive blocks of the transform size,
    // each transformed on its own (the last one padded) and written to the
    // next size positions of the outputs. Outputs hold a whole number of
    // blocks. Nothing happens for n < 1.
    void transformReal(const float *in, float *outRe, float *outIm, int n);
    void transform(const float *re, const float *im, float *outRe,
                   float *outIm, int n);
    // Inverse transforms; inverseReal writes only the real part.
    void inverseReal(const float *re, const float *im, float *outRe, int n);
    void inverse(const float *re, const float *im, float *outRe,
                 float *outIm, int n);

    // One block of at most size samples (more are not read), forward
    // (scaled) or inverse. im may be null (a real block) and so may outIm.
    // Returns the transform size, 0 when the object is not valid.
    int transformBlock(const float *re, const float *im, float *outRe,
                       float *outIm, int n);
    int inverseBlock(const float *re, const float *im, float *outRe,
                     float *outIm, int n);

    // The building blocks of a block transform, usable alone.
    // Loads count entries (at most size) into buffer: (re, 0) when im is
    // null, (re, im) in mode 1 (forward), (re, -im) in mode 0 (inverse).
    void loadBlock(const float *re, const float *im, float *buffer,
                   int count, int mode);
    // Fills the entries count..size-1 of the work buffer with the mean of
    // the loaded ones (real and imaginary parts apart).
    void padWithMean(int count);
    // All butterfly stages over the work buffer; the result is in
    // bit-reversed order.
    void runPasses(int log2Size);
    // One stage (1..log2Size): 2^(stage-1) groups of span
    // 2^(log2Size-stage), group g using twiddle g.
    void pass(int stage, int log2Size);
    // Writes the buffer in natural order: out[bitReverse(k)] = scale * buf[k].
    void storeBlock(const float *buffer, float *outRe, float *outIm,
                    int log2Size, float scaleRe, float scaleIm);
    // Twiddle k = (cos(j a), sin(j a)), a = pi / (size/2), j the reversal
    // of k within log2Size - 1 bits.
    void buildTwiddles(int log2Size);

    // Limits the vector forms the block transforms use (see
    // UT_FFTKernels::limitSimdLevel); returns the form in use.
    int limitSimdLevel(int level) { return myKernels.limitSimdLevel(level); }

    // The work buffer: size interleaved (re, im) pairs.
    float *getBuffer() { return myBuffer.data(); }
    const float *getTwiddles() const { return myTwiddles.data(); }

private:
    int block(const float *re, const float *im, float *outRe, float *outIm,
              int n, int mode);
    template <typename Fn> void longForm(int n, Fn &&oneBlock);

    std::vector<float> myBuffer;
    std::vector<float> myTwiddles;
    // The work arrays of the block transforms and their stages: mySize
    // floats from myWorkRe and myWorkIm, each the first cache line boundary
    // in its vector (which holds a line more), so that the vector kernels'
    // 32-byte loads and stores never straddle two lines, wherever the heap
    // put the vectors.
    std::vector<float> myRe, myIm;
    float *myWorkRe = nullptr, *myWorkIm = nullptr;
    UT_FFTKernels myKernels;
    int myLog2Size = 0;
    int mySize = 1;
    bool myValid = true;
};

// The table of 8-bit reversals, filled once for the process (safe to call
// from several threads).
void UTbuildBitReverseTable();
// v with its low bits (0..32) reversed.
int UTbitReverse(int v, int bits);
// The reversal of the low 8 bits of v, shifted down by 8 - bits (bits 0..8).
int UTbitReverse8(int v, int bits);
