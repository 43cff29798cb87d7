#include "math/UT_FFT.h"
#include "util/UT_Diagnostic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <mutex>

namespace {

unsigned char theBitReverse[256];
std::once_flag theBitReverseOnce;

int
log2Of(int nPoints)
{
    if (nPoints < 2)
        return 0;
    // floor(log2(nPoints - 1)) + 1: a power of two keeps its exponent.
    unsigned v = unsigned(nPoints - 1);
    int bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

} // namespace

void
UTbuildBitReverseTable()
{
    std::call_once(theBitReverseOnce, [] {
        for (int v = 0; v < 256; ++v) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (v & (1 << b))
                    r |= 1 << (7 - b);
            theBitReverse[v] = (unsigned char)r;
        }
    });
}

int
UTbitReverse(int v, int bits)
{
    // A shift by 32 would be undefined: no bits reverse to 0.
    if (bits <= 0)
        return 0;
    UTbuildBitReverseTable();
    uint32_t u = uint32_t(v);
    uint32_t r = (uint32_t(theBitReverse[u & 0xff]) << 24) |
                 (uint32_t(theBitReverse[(u >> 8) & 0xff]) << 16) |
                 (uint32_t(theBitReverse[(u >> 16) & 0xff]) << 8) |
                 uint32_t(theBitReverse[(u >> 24) & 0xff]);
    return int(r >> (32 - (bits > 32 ? 32 : bits)));
}

int
UTbitReverse8(int v, int bits)
{
    if (bits <= 0)
        return 0;
    UTbuildBitReverseTable();
    return theBitReverse[v & 0xff] >> (8 - (bits > 8 ? 8 : bits));
}

namespace {

// The floats of a cache line of 64 bytes.
constexpr size_t theLineFloats = 64 / sizeof(float);

// The first float of v on a cache line boundary (v holds a line more than
// it is used for).
float *lineStart(std::vector<float> &v)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(v.data());
    return v.data() + ((64 - at % 64) % 64) / sizeof(float);
}

} // namespace

UT_FFT::UT_FFT(int nPoints)
    : myKernels(log2Of(nPoints) > MAX_LOG2_SIZE ? 0 : log2Of(nPoints))
{
    myLog2Size = log2Of(nPoints);
    if (myLog2Size > MAX_LOG2_SIZE) {
        UTerrorStream() << "Too many points to fft (" << nPoints << ")"
                        << std::endl;
        myValid = false;
        myLog2Size = 0;
        mySize = 1;
        myBuffer.assign(2, 0.0f);
        myTwiddles.assign(2, 0.0f);
        return;
    }
    mySize = 1 << myLog2Size;
    myBuffer.assign(size_t(mySize) * 2, 0.0f);
    myRe.assign(size_t(mySize) + theLineFloats, 0.0f);
    myIm.assign(size_t(mySize) + theLineFloats, 0.0f);
    myWorkRe = lineStart(myRe);
    myWorkIm = lineStart(myIm);
    myTwiddles.assign(mySize > 1 ? size_t(mySize) : 2, 0.0f);
    UTbuildBitReverseTable();
    buildTwiddles(myLog2Size);
}

UT_FFT::~UT_FFT() = default;

void
UT_FFT::buildTwiddles(int log2Size)
{
    if (log2Size < 1 || log2Size > myLog2Size)
        return;
    int half = (1 << log2Size) / 2;
    float a = float(M_PI / half);
    for (int k = 0; k < half; ++k) {
        int j = UTbitReverse(k, log2Size - 1);
        double angle = double(j) * double(a);
        myTwiddles[2 * k] = float(std::cos(angle));
        myTwiddles[2 * k + 1] = float(std::sin(angle));
    }
}

namespace {

// Loads count samples into the real and imaginary entries at re0 and im0,
// stride floats apart: (re, 0) without im, (re, im) in mode 1 (forward),
// (re, -im) otherwise (inverse). Serves the interleaved work buffer
// (stride 2) and the planes of the fast stages (stride 1).
void loadSamples(const float *re, const float *im, float *re0, float *im0,
                 size_t stride, int count, int mode)
{
    for (int t = 0; t < count; ++t) {
        re0[t * stride] = re[t];
        im0[t * stride] = !im ? 0.0f : mode == 1 ? im[t] : -im[t];
    }
}

// Fills entries count .. size - 1 with the mean of entries 0 .. count - 1,
// real and imaginary parts separately.
void padSamplesWithMean(float *re0, float *im0, size_t stride, int count,
                        int size)
{
    if (count >= size || count < 1)
        return;
    double sumRe = 0, sumIm = 0;
    for (int t = 0; t < count; ++t) {
        sumRe += re0[t * stride];
        sumIm += im0[t * stride];
    }
    const float meanRe = float(sumRe / count);
    const float meanIm = float(sumIm / count);
    for (int t = count; t < size; ++t) {
        re0[t * stride] = meanRe;
        im0[t * stride] = meanIm;
    }
}

} // namespace

void
UT_FFT::loadBlock(const float *re, const float *im, float *buffer,
                  int count, int mode)
{
    if (count > mySize)
        count = mySize;
    loadSamples(re, im, buffer, buffer + 1, 2, count, mode);
}

void
UT_FFT::padWithMean(int count)
{
    float *buf = myBuffer.data();
    padSamplesWithMean(buf, buf + 1, 2, count, mySize);
}

void
UT_FFT::pass(int stage, int log2Size)
{
    if (stage < 1 || stage > log2Size || log2Size > myLog2Size)
        return;
    float *buf = myBuffer.data();
    const float *tw = myTwiddles.data();
    const int groups = 1 << (stage - 1);
    const int span = 1 << (log2Size - stage);
    if (span == 1) {
        // Last stage: one pair per group.
        for (int g = 0; g < groups; ++g) {
            const float c = tw[2 * g], sn = tw[2 * g + 1];
            float *a = buf + 4 * g;
            float *b = a + 2;
            float tr = c * b[0] - sn * b[1];
            float ti = c * b[1] + sn * b[0];
            b[0] = a[0] - tr;
            b[1] = a[1] - ti;
            a[0] = a[0] + tr;
            a[1] = a[1] + ti;
        }
        return;
    }
    for (int g = 0; g < groups; ++g) {
        const float c = tw[2 * g], sn = tw[2 * g + 1];
        float *a = buf + size_t(g) * 4 * span;
        float *b = a + 2 * span;
        for (int p = 0; p < 2 * span; p += 2) {
            float br = b[p], bi = b[p + 1];
            float tr = c * br - sn * bi;
            float ti = c * bi + sn * br;
            float ar = a[p], ai = a[p + 1];
            b[p] = ar - tr;
            b[p + 1] = ai - ti;
            a[p] = ar + tr;
            a[p + 1] = ai + ti;
        }
    }
}

void
UT_FFT::runPasses(int log2Size)
{
    for (int s = 1; s <= log2Size; ++s)
        pass(s, log2Size);
}

void
UT_FFT::storeBlock(const float *buffer, float *outRe, float *outIm,
                   int log2Size, float scaleRe, float scaleIm)
{
    const int size = 1 << log2Size;
    for (int k = 0; k < size; ++k) {
        int r = UTbitReverse(k, log2Size);
        outRe[r] = scaleRe * buffer[2 * k];
        if (outIm)
            outIm[r] = scaleIm * buffer[2 * k + 1];
    }
}

int
UT_FFT::block(const float *re, const float *im, float *outRe, float *outIm,
              int n, int mode)
{
    if (!myValid)
        return 0;
    if (n > mySize)
        n = mySize;
    float *wr = myWorkRe, *wi = myWorkIm;
    if (n < 1) {
        // Nothing to load: the block is all zeros.
        std::fill(wr, wr + mySize, 0.0f);
        std::fill(wi, wi + mySize, 0.0f);
    } else {
        // The rest holds the mean of the loaded samples.
        loadSamples(re, im, wr, wi, 1, n, mode);
        padSamplesWithMean(wr, wi, 1, n, mySize);
    }
    // The last stage writes the outputs in natural order, scaled.
    const float scaleRe = mode == 1 ? 1.0f / float(mySize) : 1.0f;
    const float scaleIm = mode == 1 ? scaleRe : -1.0f;
    myKernels.runInto(wr, wi, outRe, outIm, scaleRe, scaleIm);
    return mySize;
}

int
UT_FFT::transformBlock(const float *re, const float *im, float *outRe,
                       float *outIm, int n)
{
    return block(re, im, outRe, outIm, n, 1);
}

int
UT_FFT::inverseBlock(const float *re, const float *im, float *outRe,
                     float *outIm, int n)
{
    return block(re, im, outRe, outIm, n, 0);
}

template <typename Fn>
void
UT_FFT::longForm(int n, Fn &&oneBlock)
{
    if (n < 1 || !myValid)
        return;
    // Blocks of the transform size: an object of the largest size takes
    // any n in blocks of 2^22, a smaller one in blocks of its own size (so
    // a block never overruns the work buffer).
    for (int start = 0; start < n; start += mySize)
        oneBlock(start, n - start < mySize ? n - start : mySize);
}

void
UT_FFT::transformReal(const float *in, float *outRe, float *outIm, int n)
{
    longForm(n, [&](int s, int count) {
        block(in + s, nullptr, outRe + s, outIm ? outIm + s : nullptr, count, 1);
    });
}

void
UT_FFT::transform(const float *re, const float *im, float *outRe,
                  float *outIm, int n)
{
    longForm(n, [&](int s, int count) {
        block(re + s, im ? im + s : nullptr, outRe + s,
              outIm ? outIm + s : nullptr, count, 1);
    });
}

void
UT_FFT::inverseReal(const float *re, const float *im, float *outRe, int n)
{
    longForm(n, [&](int s, int count) {
        block(re + s, im ? im + s : nullptr, outRe + s, nullptr, count, 0);
    });
}

void
UT_FFT::inverse(const float *re, const float *im, float *outRe,
                float *outIm, int n)
{
    longForm(n, [&](int s, int count) {
        block(re + s, im ? im + s : nullptr, outRe + s,
              outIm ? outIm + s : nullptr, count, 0);
    });
}
