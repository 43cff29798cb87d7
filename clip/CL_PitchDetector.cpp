#include "clip/CL_PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/UT_FFT.h"
#include "math/UT_TargetClones.h"
#include "math/UT_RealFFT.h"

namespace {

// n raised to a power of two within the transform's sizes.
int transformLength(int n)
{
    int size = 2;
    while (size < n && size < UT_FFT::MAX_SIZE)
        size *= 2;
    return size;
}

// a / b for the nearer-is-better weights: the smaller of two frequencies
// over the larger, 0 when either is not above 0.
double closeness(double a, double b)
{
    const double lo = std::min(a, b), hi = std::max(a, b);
    return lo > 0 && hi > 0 ? lo / hi : 0.0;
}

// Smooths whole blocks of sixteen bins: out[i] = the sum over j < K of
// gauss[j] x power[i + j], the taps added one after another into sums kept
// in vector registers (each bin's sum in the same order as a plain loop,
// so eight lanes where the processor has them give the same results).
// Returns the number of bins done.
UT_CLONES_AVX2 int clSmoothBlocks(
    const float *power, const float *gauss, int K, float *out, int half)
{
    typedef float Lanes __attribute__((vector_size(32)));
    int i0 = 0;
    for (; i0 + 16 <= half; i0 += 16) {
        const float *p = power + i0;
        Lanes x, y;
        std::memcpy(&x, p, sizeof x);
        std::memcpy(&y, p + 8, sizeof y);
        // A scalar times a vector multiplies every lane by it.
        Lanes a = gauss[0] * x, b = gauss[0] * y;
        for (int j = 1; j < K; j++) {
            std::memcpy(&x, p + j, sizeof x);
            std::memcpy(&y, p + j + 8, sizeof y);
            a += gauss[j] * x;
            b += gauss[j] * y;
        }
        std::memcpy(out + i0, &a, sizeof a);
        std::memcpy(out + i0 + 8, &b, sizeof b);
    }
    return i0;
}

} // namespace

CL_PitchDetector::CL_PitchDetector(int n, float binWidth)
    : CL_Filter(transformLength(n), 0)
{
    const int size = mySize;
    myBinWidth = std::isfinite(binWidth) && binWidth > 0 ? binWidth : 1.0f;
    // The smoothing reads half a kernel past both ends of the half
    // spectrum: its half-width stays within a quarter of the bins, so the
    // mirrored ends fit in the n entries of the power array.
    const double want = std::ceil((double)myBinWidth);
    myHalf = (int)std::max(1.0, std::min(want, (double)std::max(1, size / 4)));
    const int K = 2 * myHalf + 1;
    myHamming.resize((size_t)size);
    for (int i = 0; i < size; i++)
        myHamming[(size_t)i] =
            (float)(0.54 - 0.46 * std::cos(2.0 * M_PI * i / (double)(size - 1)));
    myPower.assign((size_t)std::max(size, size / 2 + 2 * myHalf + 1), 0.0f);
    mySmoothed.assign((size_t)size, 0.0f);
    mySigns.assign((size_t)size, 0);
    myGaussian.resize((size_t)K);
    for (int j = 0; j < K; j++) {
        const double d = double(j - myHalf) / myHalf;
        myGaussian[(size_t)j] = (float)std::exp(-3.5 * d * d);
    }
    myPeaks.reserve(5);
    myFFT = std::make_unique<UT_RealFFT>(size);
    CL_PitchDetector::reset(0.0f);
}

CL_PitchDetector::~CL_PitchDetector() = default;

void CL_PitchDetector::reset(float value)
{
    CL_Filter::reset(value);
    myPrevPitch = 0;
    myLowFreq = 0;
    myHighFreq = 9.9e9f;
    myMinLevel = 0;
    myNeighbor = 0;
    myNeighborWidth = 1;
}

void CL_PitchDetector::restart()
{
    myMinLevel = 0;
    myLowFreq = 0;
    myHighFreq = 9.9e9f;
    myNeighbor = 0;
    myNeighborWidth = 1;
    myHarmonic = 0;
    myHarmonicError = 0.1f;
    myHarmonicCorrect = 0;
    mySmoothJumps = 0;
    myMaxJump = 0;
    myUseHint = 0;
    myHint = 0;
    myHintBias = 1;
    myPrevPitch = 0;
    myPitch = 1;
    myLevel = 0;
    myBandMode = 0;
    myLogBands = 0;
    myBandCount = 0;
    myBandLow = 0;
    myBandHigh = 0;
    myBandLevels.clear();
    std::fill(myPower.begin(), myPower.end(), 0.0f);
    std::fill(mySmoothed.begin(), mySmoothed.end(), 0.0f);
    std::fill(mySigns.begin(), mySigns.end(), uint8_t(0));
    myPeaks.clear();
    myLastPeaks.clear();
    CL_PitchDetector::reset(0.0f);
}

void CL_PitchDetector::setBands(float low, float high, int count, int logarithmic)
{
    myBandLow = low;
    myBandHigh = high;
    myLogBands = logarithmic;
    myBandCount = std::max(0, count);
    myBandLevels.assign((size_t)myBandCount, 0.0f);
}

void CL_PitchDetector::setRange(float a, float b)
{
    myLowFreq = std::min(a, b);
    myHighFreq = std::max(a, b);
    if (myPrevPitch > 0)
        myPrevPitch = std::min(std::max(myPrevPitch, myLowFreq), myHighFreq);
}

void CL_PitchDetector::setHint(int use, float hint, float bias)
{
    myUseHint = use;
    myHint = hint;
    myHintBias = bias;
    // An unused hint does not seed the tracking: it would pull a tone an
    // octave below it up to the hint (a 110 Hz tone read as 220 Hz).
    if (use && myPrevPitch == 0)
        myPrevPitch = hint;
}

void CL_PitchDetector::setNeighbor(int use, float width)
{
    myNeighbor = use;
    myNeighborWidth = width < 0.001f ? 0.001f : width;
}

void CL_PitchDetector::setHarmonic(int use, int correct, float error)
{
    myHarmonic = use;
    myHarmonicCorrect = correct;
    myHarmonicError = error;
}

void CL_PitchDetector::setOctaveJumps(int use, float maxJump)
{
    mySmoothJumps = use;
    myMaxJump = maxJump;
}

void CL_PitchDetector::getResult(float *pitch, float *level) const
{
    if (pitch)
        *pitch = myPitch;
    if (level)
        *level = myLevel;
}

void CL_PitchDetector::clearFrom(int first)
{
    for (int i = std::max(first, 0); i < myFill && i < mySize; i++)
        myBuffer[(size_t)i] = 0.0f;
    myFill = 0;
}

void CL_PitchDetector::doOp(int, float *)
{
    // Bins 0 .. n/2: the band edges may reach the Nyquist bin itself; in
    // single mode its entry is one the mirroring for the smoothing
    // overwrites.
    const int off = myBandMode ? 0 : myHalf;
    myFFT->forwardPower(myBuffer.data(), myPower.data() + off, myHamming.data());
    if (myBandMode) {
        bandLevels();
    } else {
        detectPitch();
    }
}

void CL_PitchDetector::bandLevels()
{
    const int half = mySize / 2;
    double low = myBandLow, high = myBandHigh;
    if (myLogBands && !(low > 0))
        low = myBinWidth;
    const double r = myLogBands ? std::pow(high / low, 1.0 / std::max(1, myBandCount)) : 1.0;
    auto edge = [&](int b) {
        return myLogBands ? low * std::pow(r, b) : low + b * (high - low) / myBandCount;
    };
    // A bin position within the power array's computed bins.
    auto bin = [&](double x) { return (int)std::min<double>(std::max(x, 0.0), half); };
    for (int b = 1; b <= myBandCount; b++) {
        const double x0 = edge(b - 1) / myBinWidth, x1 = edge(b) / myBinWidth;
        float &out = myBandLevels[(size_t)(b - 1)];
        if (!std::isfinite(x0) || !std::isfinite(x1)) {
            out = 0;
            continue;
        }
        const int i0 = bin(std::floor(x0)), i1 = bin(std::ceil(x1));
        double level = (1.0 - (x0 - i0)) * myPower[(size_t)i0];
        for (int i = i0 + 1; i < i1; i++)
            level += myPower[(size_t)i];
        level += (1.0 - (i1 - x1)) * myPower[(size_t)i1];
        out = (float)(level * mySize);
    }
}

double CL_PitchDetector::rangeSum(int a, int b) const
{
    // Four running sums side by side: no one waits on another.
    const float *s = mySmoothed.data();
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int i = a;
    for (; i + 3 < b; i += 4) {
        s0 += s[i];
        s1 += s[i + 1];
        s2 += s[i + 2];
        s3 += s[i + 3];
    }
    for (; i < b; i++)
        s0 += s[i];
    return (s0 + s1) + (s2 + s3);
}

int CL_PitchDetector::harmonicNumber(float f, float g) const
{
    if (!(g > 0))
        return 0;
    const double q = (double)f / g;
    const double n = std::floor(q + 0.5);
    if (n > 1 && n < 1e9 && std::fabs(q - n) < myHarmonicError)
        return (int)n;
    return 0;
}

void CL_PitchDetector::detectPitch()
{
    const int half = mySize / 2;
    const int h = myHalf;
    const int K = 2 * h + 1;
    float *power = myPower.data();
    for (int c = 1; c <= h; c++) {
        power[h - c] = power[h + c];
        power[half + h - 1 + c] = power[half + h - 1 - c];
    }
    float *smooth = mySmoothed.data();
    const float *gauss = myGaussian.data();
    const int i0 = clSmoothBlocks(power, gauss, K, smooth, half);
    for (int i = i0; i < half; i++) {
        float acc = gauss[0] * power[i];
        for (int j = 1; j < K; j++)
            acc += gauss[j] * power[i + j];
        smooth[i] = acc;
    }
    const double threshold = rangeSum(0, half) * myMinLevel;
    myPitch = myLevel = 0;
    myPeaks.clear();
    // Hills: the slope's sign between neighbours (the sign of a float
    // difference is that of the exact one), then its changes: from rising
    // to falling a hill's top, from falling to rising a valley, which
    // closes the hill before it (all but the first) with the area since
    // the previous valley. The walk starts as if falling.
    const int steps = half - 1;
    uint8_t *rising = mySigns.data();
    for (int i = 0; i < steps; i++)
        rising[i] = smooth[i + 1] >= smooth[i];
    auto record = [&](int top, double area) {
        if (area > threshold) {
            const float level = (float)std::sqrt(area);
            myPeaks.push_back({top * myBinWidth, level, level, -1, -1, 0});
        }
    };
    int sign = 0, top = 0, valleys = 0, lastValley = 0;
    for (int i = 0; i < steps;) {
        const void *hit = std::memchr(rising + i, sign ? 0 : 1, (size_t)(steps - i));
        if (!hit)
            break;
        const int at = (int)((const uint8_t *)hit - rising);
        if (sign) {
            top = at;
        } else {
            if (valleys++ > 0)
                record(top, rangeSum(lastValley, at));
            lastValley = at;
        }
        sign ^= 1;
        i = at + 1;
    }
    // The hill still open at the top of the spectrum ends there: a tone
    // whose tail falls to the end without a last valley is kept (it would
    // come and go with rounding in the tail otherwise).
    if (valleys > 0 && !sign)
        record(top, rangeSum(lastValley, steps));
    if (myHarmonic) {
        groupHarmonics();
        if (myPrevPitch > 0)
            fillGaps();
    }
    int best = -1;
    double bestW = 0;
    for (int i = 0; i < (int)myPeaks.size(); i++) {
        const Peak &p = myPeaks[(size_t)i];
        double w = p.level;
        if (myNeighbor && myPrevPitch > 0)
            w *= std::pow(closeness(p.freq, myPrevPitch), 1.0 / myNeighborWidth);
        if (myUseHint)
            w *= std::pow(closeness(p.freq, myHint), (double)myHintBias);
        if (w > bestW && p.freq >= myLowFreq && p.freq <= myHighFreq) {
            best = i;
            bestW = w;
        }
    }
    if (best >= 0) {
        float f = myPeaks[(size_t)best].freq;
        if (mySmoothJumps && myPrevPitch != 0) {
            const double o = std::log2((double)f / myPrevPitch);
            if (std::fabs(o) > myMaxJump) {
                const double m = std::floor(o + 0.5);
                if (m != 0 && std::isfinite(m)) {
                    const float folded = (float)(f * std::pow(2.0, -m));
                    if (folded >= myLowFreq && folded <= myHighFreq &&
                        std::fabs(std::log((double)folded / myPrevPitch)) <
                            std::fabs(std::log((double)f / myPrevPitch)))
                        f = folded;
                }
            }
        }
        myPitch = f;
        myLevel = myPeaks[(size_t)best].level;
        myPrevPitch = f;
    } else if (myUseHint) {
        myPrevPitch = myHint;
    }
    myLastPeaks = myPeaks;
    myPeaks.clear();
}

void CL_PitchDetector::groupHarmonics()
{
    std::vector<Peak> &pk = myPeaks;
    const int count = (int)pk.size();
    for (int i = 0; i < count; i++) {
        if (pk[(size_t)i].isHarmonic)
            continue;
        double sum = pk[(size_t)i].freq, weight = 1;
        for (int j = i + 1; j < count; j++)
            if (const int n = harmonicNumber(pk[(size_t)j].freq, pk[(size_t)i].freq)) {
                weight += n;
                sum += pk[(size_t)j].freq;
            }
        if (weight <= 1)
            continue;
        const float f0 = (float)(sum / weight);
        float total = pk[(size_t)i].baseLevel;
        for (int j = i + 1; j < count; j++)
            if (harmonicNumber(pk[(size_t)j].freq, f0))
                total += pk[(size_t)j].baseLevel;
        pk[(size_t)i].level = total;
        if (myHarmonicCorrect)
            pk[(size_t)i].freq = f0;
        int tail = i;
        while (pk[(size_t)tail].next >= 0)
            tail = pk[(size_t)tail].next;
        for (int j = i + 1; j < count; j++) {
            const int n = harmonicNumber(pk[(size_t)j].freq, f0);
            if (!n)
                continue;
            Peak &q = pk[(size_t)j];
            if (q.prev >= 0) {
                // Already in another series: it moves only to a stronger one.
                if (q.level >= total)
                    continue;
                pk[(size_t)q.prev].next = q.next;
                if (q.next >= 0)
                    pk[(size_t)q.next].prev = q.prev;
                q.next = -1;
            }
            q.freq = n * f0;
            q.isHarmonic = 1;
            q.level = total;
            q.prev = tail;
            pk[(size_t)tail].next = j;
            tail = j;
        }
    }
}

void CL_PitchDetector::fillGaps()
{
    const float tol = myHarmonicError;
    const double prev = myPrevPitch;
    const int count = (int)myPeaks.size();
    for (int i = 0; i < count; i++) {
        if (myPeaks[(size_t)i].isHarmonic || !(myPeaks[(size_t)i].freq > 0))
            continue;
        const double fi = myPeaks[(size_t)i].freq;
        for (int q = i; q >= 0 && myPeaks[(size_t)q].freq < prev; q = myPeaks[(size_t)q].next) {
            const Peak &pq = myPeaks[(size_t)q];
            const double k = std::floor(pq.freq / fi + 0.5);
            const double k2 = pq.next >= 0
                                  ? std::floor(myPeaks[(size_t)pq.next].freq / fi + 0.5)
                                  : 9999.0;
            if (!(k2 > k + 1))
                continue;
            const double m = std::floor(prev / fi + 0.5);
            double insert = 0;
            if (std::fabs(m * fi / prev - 1) < tol) {
                if (m != k && m != k2)
                    insert = m * fi;
            } else if (m + 1 < k2 && std::fabs((m + 1) * fi / prev - 1) < tol &&
                       m + 1 != k && m + 1 != k2) {
                insert = (m + 1) * fi;
            }
            if (insert <= 0)
                continue;
            const int at = (int)myPeaks.size();
            const int after = myPeaks[(size_t)q].next;
            myPeaks.push_back({(float)insert, myPeaks[(size_t)q].level, 0.0f, after, q, 0});
            myPeaks[(size_t)q].next = at;
            if (after >= 0)
                myPeaks[(size_t)after].prev = at;
            break;
        }
    }
}
