/*
 * Filters each block that process delivers by a round trip through the spectrum. doOp works on a
 * copy of the whole buffer, so the base's samples stay unfiltered for use as context in the next
 * block. The last output and its slope are carried from block to block to smooth the joins. The
 * work arrays, windows and transform depend on mySize, so rebuild must run whenever a load changes
 * it.
 */
#include "clip/CL_FFTFilter.h"

#include <algorithm>
#include <cmath>

#include "math/UT_FFT.h"

CL_FFTFilter::CL_FFTFilter(int size, int discard)
    : CL_Filter(size, discard)
{
    rebuild();
}

int CL_FFTFilter::loadExtra(std::istream &, int)
{
    rebuild();
    return 1;
}

void CL_FFTFilter::rebuild()
{
    myFFT.reset(new UT_FFT(std::max(1, mySize)));
    myPrevOut = myPrevSlope = 0;
    const int n = myFFT->getSize();
    // Room for the larger of the two sizes: doOp fills mySize samples and then passes the array to
    // the inverse with length n.
    myWork.assign((size_t)std::max(n, mySize), 0.0f);
    myReal.assign((size_t)n, 0.0f);
    myImag.assign((size_t)n, 0.0f);
    // 0.54 at both ends rising to about 0.98 in the middle.
    myWindow.assign((size_t)mySize, 0.98f);
    const int half = mySize / 2;
    for (int j = 1; j <= half; j++) {
        const float w =
            float(0.54 + 0.44 * std::cos(j * M_PI / mySize));
        // The pairs are filled from the middle outward. For size 8, j = 4 sets entries 0 and 7 to
        // 0.54, and j = 1 sets entries 3 and 4 to about 0.95. No entry reaches 0, so the inverse
        // window stays finite.
        myWindow[(size_t)(half - j)] = w;
        myWindow[(size_t)(mySize - 1 - (half - j))] = w;
    }
    myInverseWindow.resize((size_t)mySize);
    for (int i = 0; i < mySize; i++)
        myInverseWindow[(size_t)i] = 1.0f / myWindow[(size_t)i];
}

// Defined here, where UT_FFT is a complete type, as the unique_ptr needs to delete it.
CL_FFTFilter::~CL_FFTFilter() = default;

void CL_FFTFilter::setGains(const float *a, const float *b)
{
    myGainA = a;
    myGainB = b;
}

int CL_FFTFilter::getTransformSize() const { return myFFT->getSize(); }

void CL_FFTFilter::reset(float value)
{
    CL_Filter::reset(value);
    std::fill(myWork.begin(), myWork.end(), 0.0f);
    myPrevOut = myPrevSlope = 0;
}

// A result below 1 makes process return at once, with out unwritten.
int CL_FFTFilter::getStep() const { return mySize - 2 * myHistory; }

void CL_FFTFilter::doOp(int k, float *out)
{
    const int n = myFFT->getSize();
    const int last = myFill + k - 1;
    if (k < 1 || last >= mySize)
        return;
    if (!myFFT->isValid()) {
        // No transform of this size: the samples pass unchanged.
        if (out)
            std::copy(myBuffer.begin() + myFill, myBuffer.begin() + last + 1, out);
        return;
    }
    float *w = myWork.data();
    std::copy(myBuffer.begin(), myBuffer.end(), w);
    // Slots after the newest sample are not filled yet while the buffer first fills up; repeating
    // that sample avoids a jump there.
    std::fill(w + last + 1, w + mySize, w[last]);
    for (int i = 0; i < mySize; i++)
        w[i] *= myWindow[(size_t)i];
    myFFT->transformReal(w, myReal.data(), myImag.data(), mySize);
    if (myGainA && myGainB && myComplexGains) {
        for (int i = 0; i < n; i++) {
            const float re = myReal[(size_t)i], im = myImag[(size_t)i];
            myReal[(size_t)i] = re * myGainA[i] - im * myGainB[i];
            myImag[(size_t)i] = re * myGainB[i] + im * myGainA[i];
        }
    } else if (myGainA) {
        for (int i = 0; i < n; i++) {
            myReal[(size_t)i] *= myGainA[i];
            myImag[(size_t)i] *= myGainB ? myGainB[i] : myGainA[i];
        }
    }
    myFFT->inverseReal(myReal.data(), myImag.data(), w, n);
    for (int i = 0; i < mySize; i++)
        w[i] *= myInverseWindow[(size_t)i];

    // Continuity: the first new sample moves toward the previous chunk's
    // continuation, the pull fading to nothing at the last.
    const float next = myFill + 1 < mySize ? w[myFill + 1] : w[myFill];
    // The gap between the expected first sample and the computed one. With previous output 1 and
    // slope 0.2, and a chunk starting 2, 2.4, the expected value is 1 + 0.3, so d = -0.7; for k =
    // 4 the first sample moves by three quarters of that, to 1.475.
    const float d =
        (next - w[myFill] + myPrevSlope) * 0.5f + myPrevOut - w[myFill];
    for (int i = 0; i < k; i++)
        w[myFill + i] += d * float(k - 1 - i) / float(k);
    if (out)
        std::copy(w + myFill, w + myFill + k, out);
    myPrevOut = w[last];
    myPrevSlope = last - 1 >= 0 ? myPrevOut - w[last - 1] : 0.0f;
}
