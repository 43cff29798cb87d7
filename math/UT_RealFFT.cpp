#include "math/UT_RealFFT.h"

#include <algorithm>
#include <cmath>

#include "math/UT_FFT.h"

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

void UT_RealFFT::forward(const float *in, float *re, float *im)
{
    const int M = myHalf;
    for (int m = 0; m < M; m++) {
        myRe[(size_t)m] = in[2 * m];
        myIm[(size_t)m] = in[2 * m + 1];
    }
    myKernels.runInto(myRe.data(), myIm.data(), myOutRe.data(), myOutIm.data(), 1.0f, 1.0f);
    const float scale = 1.0f / (float)mySize;
    const float *zr = myOutRe.data(), *zi = myOutIm.data();
    for (int k = 0; k <= M; k++) {
        const int a = k == M ? 0 : k, b = k == 0 ? 0 : M - k;
        // Z[k] and the conjugate of Z[M - k] give the transforms of the
        // even and the odd samples.
        const float er = 0.5f * (zr[a] + zr[b]), ei = 0.5f * (zi[a] - zi[b]);
        const float or_ = 0.5f * (zi[a] + zi[b]), oi = -0.5f * (zr[a] - zr[b]);
        const float c = myCos[(size_t)k], s = mySin[(size_t)k];
        re[k] = (er + c * or_ - s * oi) * scale;
        im[k] = (ei + c * oi + s * or_) * scale;
    }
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
