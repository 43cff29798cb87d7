#include "math/UT_RealFFT.h"

#include <algorithm>
#include <cmath>

#include "math/UT_FFT.h"
#include "math/UT_TargetClones.h"

namespace {

int powerOfTwo(int n)
{
    int size = 2;
    while (size < n && size < UT_FFT::MAX_SIZE)
        size *= 2;
    return size;
}

int log2Of(int n)
{
    int b = 0;
    while ((1 << b) < n)
        b++;
    return b;
}

// The even samples times the window into er, the odd ones into ei.
UT_CLONES_AVX2 void splitWindowed(
    const float *__restrict in, const float *__restrict window, float *__restrict er,
    float *__restrict ei, int M)
{
    for (int m = 0; m < M; m++) {
        er[m] = in[2 * m] * window[2 * m];
        ei[m] = in[2 * m + 1] * window[2 * m + 1];
    }
}

// Bin k (1 .. M - 1) of the real transform from Z, the complex transform
// of the even samples (real parts) and the odd ones (imaginary parts): Z[k]
// and the conjugate of Z[M - k] give the transforms of the even and the
// odd samples, joined by the twiddle e^(+2 pi i k / n).
inline __attribute__((always_inline)) void binOf(const float *zr, const float *zi,
                                                 const float *c, const float *s, int k,
                                                 int M, float scale, float &re, float &im)
{
    const int b = M - k;
    const float evenRe = 0.5f * (zr[k] + zr[b]), evenIm = 0.5f * (zi[k] - zi[b]);
    const float oddRe = 0.5f * (zi[k] + zi[b]), oddIm = -0.5f * (zr[k] - zr[b]);
    re = (evenRe + c[k] * oddRe - s[k] * oddIm) * scale;
    im = (evenIm + c[k] * oddIm + s[k] * oddRe) * scale;
}

// Bins 1 .. M - 1. The outputs are the caller's and the inputs the
// transform's own, so no two overlap and the loops run in vector registers
// (reading Z from both ends at once), of eight lanes where the processor
// has them (the same operations lane by lane, so the same results).
UT_CLONES_AVX2 void separate(
    const float *__restrict zr, const float *__restrict zi, const float *__restrict c,
    const float *__restrict s, float *__restrict re, float *__restrict im, int M, float scale)
{
    for (int k = 1; k < M; k++)
        binOf(zr, zi, c, s, k, M, scale, re[k], im[k]);
}

// The same bins' powers re^2 + im^2.
UT_CLONES_AVX2 void separatePower(
    const float *__restrict zr, const float *__restrict zi, const float *__restrict c,
    const float *__restrict s, float *__restrict power, int M, float scale)
{
    for (int k = 1; k < M; k++) {
        float re, im;
        binOf(zr, zi, c, s, k, M, scale, re, im);
        power[k] = re * re + im * im;
    }
}

} // namespace

UT_RealFFT::UT_RealFFT(int n)
    : mySize(powerOfTwo(n)), myHalf(mySize / 2), myKernels(log2Of(mySize / 2))
{
    myCos.resize((size_t)myHalf + 1);
    mySin.resize((size_t)myHalf + 1);
    const double step = 2 * M_PI / mySize;
    for (int k = 0; k <= myHalf; k++) {
        myCos[(size_t)k] = (float)std::cos(step * k);
        mySin[(size_t)k] = (float)std::sin(step * k);
    }
    myRe.resize((size_t)myHalf);
    myIm.resize((size_t)myHalf);
    myOutRe.resize((size_t)myHalf);
    myOutIm.resize((size_t)myHalf);
}

size_t UT_RealFFT::heldBytes() const
{
    size_t floats = 0;
    for (const std::vector<float> *v : {&myCos, &mySin, &myRe, &myIm, &myOutRe, &myOutIm})
        floats += v->capacity();
    return floats * sizeof(float) + myKernels.heldBytes();
}

void UT_RealFFT::transformHalves(const float *in, const float *window)
{
    const int M = myHalf;
    float *er = myRe.data(), *ei = myIm.data();
    if (window)
        splitWindowed(in, window, er, ei, M);
    else
        for (int m = 0; m < M; m++) {
            er[m] = in[2 * m];
            ei[m] = in[2 * m + 1];
        }
    myKernels.runInto(er, ei, myOutRe.data(), myOutIm.data(), 1.0f, 1.0f);
}

void UT_RealFFT::forward(const float *in, float *re, float *im, const float *window)
{
    const int M = myHalf;
    transformHalves(in, window);
    const float scale = 1.0f / (float)mySize;
    const float *zr = myOutRe.data(), *zi = myOutIm.data();
    // Bins 0 and n/2 come from Z[0] alone.
    re[0] = (zr[0] + zi[0]) * scale;
    im[0] = 0;
    re[M] = (zr[0] - zi[0]) * scale;
    im[M] = 0;
    separate(zr, zi, myCos.data(), mySin.data(), re, im, M, scale);
}

void UT_RealFFT::forwardPower(const float *in, float *power, const float *window)
{
    const int M = myHalf;
    transformHalves(in, window);
    const float scale = 1.0f / (float)mySize;
    const float *zr = myOutRe.data(), *zi = myOutIm.data();
    // Bins 0 and n/2 are real (their imaginary parts 0, added as forward's
    // would be).
    const float first = (zr[0] + zi[0]) * scale, last = (zr[0] - zi[0]) * scale;
    power[0] = first * first + 0.0f * 0.0f;
    power[M] = last * last + 0.0f * 0.0f;
    separatePower(zr, zi, myCos.data(), mySin.data(), power, M, scale);
}

void UT_RealFFT::inverse(const float *re, const float *im, float *out)
{
    const int M = myHalf;
    for (int k = 0; k < M; k++) {
        // X[k] and the conjugate of X[M - k] (bins 0 and M without their
        // imaginary parts).
        const float xr = re[k], xi = k == 0 ? 0.0f : im[k];
        const float yr = re[M - k], yi = k == 0 ? 0.0f : -im[M - k];
        const float sr = xr + yr, si = xi + yi;
        const float dr = xr - yr, di = xi - yi;
        // i e^(-2 pi i k / n) (X[k] - conj X[M - k])
        const float c = myCos[(size_t)k], s = -mySin[(size_t)k];
        const float tr = c * dr - s * di, ti = c * di + s * dr;
        // F = S + i T, loaded conjugated for the inverse direction.
        myRe[(size_t)k] = sr - ti;
        myIm[(size_t)k] = -(si + tr);
    }
    myKernels.runInto(myRe.data(), myIm.data(), myOutRe.data(), myOutIm.data(), 1.0f, -1.0f);
    for (int m = 0; m < M; m++) {
        out[2 * m] = myOutRe[(size_t)m];
        out[2 * m + 1] = myOutIm[(size_t)m];
    }
}
