/*
 * Scores sound frames against models trained from example sounds, and writes the scores to the
 * tracks of an output clip. The detector owns the trained models; to score a frame, an analyser of
 * the same kind digests it and the trained model compares itself with the result. Models read the
 * transform size, log weights and levels back from the detector, so configure has to run before
 * addModel and the detector has to outlive its models. Whole clips go through detect, track by
 * track, with optional conversion to on/off channels. Streamed sound goes through setupSlices once
 * and then analyseSlice per slice, with sample history and a smoothing ring carried from slice to
 * slice.
 */
#include "chop/CHOP_PhonemeDetector.h"

#include <algorithm>
#include <cmath>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "math/UT_Floor.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {



// The period a cycle model may hold at most: longer examples or frames are
// refused before their transform is allocated.
constexpr int theMaxCycle = 1 << 16;

// The transform size for a period of p samples: N doubled while below p.
int cycleSize(int N, int p)
{
    // Starting from at least 1 lets the doubling end even for N of 0. With N = 1024, a period of
    // 1500 samples gets 2048. Callers refuse periods above theMaxCycle, so for a power of two N
    // the result always covers p.
    int size = std::max(N, 1);
    while (size < p && size < theMaxCycle)
        size *= 2;
    return size;
}

// How often whole-clip detection polls the interrupt, in frames.
constexpr int thePollStep = 256;

} // namespace

// ---------------------------------------------------------------- models

CHOP_PhonemeModel::CHOP_PhonemeModel(int rate, const CHOP_PhonemeDetector *owner)
    : myOwner(owner), mySampleRate(rate)
{
}

CHOP_PhonemeModel::~CHOP_PhonemeModel() = default;

// Assigning new vectors gives the storage back, which clear() would not do. The size of 0 makes
// the next allocWork build everything again. myFeatures stays, since it may hold the model's
// result.
void CHOP_PhonemeModel::freeWork()
{
    myReal = std::vector<float>();
    myImag = std::vector<float>();
    myFFT.reset();
    myWorkSize = 0;
}

// Unchanged size returns early and leaves myFeatures as it was; a new size zeroes all buffers and
// builds a new transform, so callers that need the old features must save them first.
void CHOP_PhonemeModel::allocWork(int size)
{
    if (size == myWorkSize && myFFT)
        return;
    myFeatures.assign((size_t)size, 0.0f);
    myReal.assign((size_t)size, 0.0f);
    myImag.assign((size_t)size, 0.0f);
    myFFT = std::make_unique<UT_FFT>(size);
    myWorkSize = size;
}

// Copies n samples less their mean into out, pads with zeros to size, transforms, and overwrites
// the lower half of out with weighted power. The out buffer needs room for size floats, not just
// for the bins. Sets myBins, which the normalising and smoothing steps after it rely on.
void CHOP_PhonemeModel::powerSpectrum(const float *in, float *out, int n, int size)
{
    // Size 0 asks for the smallest power of two from 64 up that holds the samples: n = 200 gives
    // 256.
    if (size == 0) {
        size = 64;
        while (size < n)
            size *= 2;
    }
    n = std::min(n, size);
    myBins = size / 2;
    if (myWorkSize < size || !myFFT || myFFT->getSize() != size) {
        // A caller asking for another size than the work buffers hold.
        std::vector<float> keep(myFeatures);
        // allocWork clears myFeatures on a size change, so as much of the old content as fits is
        // put back.
        allocWork(size);
        std::copy(keep.begin(), keep.begin() + std::min(keep.size(), myFeatures.size()),
                  myFeatures.begin());
    }
    double sum = 0;
    for (int i = 0; i < n; i++)
        sum += in[i];
    // A sum near zero leaves the samples as they are; this also covers n = 0, where the division
    // would fail.
    const float mean = (sum < -0.00001 || sum > 0.00001) ? (float)(sum / n) : 0.0f;
    // in and out may be the same buffer.
    for (int i = 0; i < n; i++)
        out[i] = in[i] - mean;
    std::fill(out + n, out + size, 0.0f);
    myFFT->transformBlock(out, nullptr, myReal.data(), myImag.data(), size);
    const int N = myOwner->getFFTSize();
    const float *t = myOwner->getLogTable();
    const int tableSize = N / 2;
    for (int k = 0; k < myBins; k++) {
        // The log table is laid out for the detector's transform size N, so a longer transform
        // maps its bins down to it: with N = 1024 and size = 2048, bin 100 reads entry 50. Entry 0
        // is zero, so the bins that map to it contribute nothing.
        const int ti = (int)((long long)k * N / size);
        const float w = ti < tableSize ? t[ti] : 0.0f;
        out[k] = (myReal[(size_t)k] * myReal[(size_t)k] + myImag[(size_t)k] * myImag[(size_t)k]) * w;
    }
}

// Scales the bins to a sum of 1, so that scores compare shape and not loudness, and returns the
// loudness taken from the sum before scaling: 512 bins summing to 4 give sqrt(2 * 512 * 4) = 64.
float CHOP_PhonemeModel::normaliseSum(float *p) const
{
    double s = 0;
    for (int k = 0; k < myBins; k++)
        s += p[k];
    const float L = s > 0 ? (float)std::sqrt(2.0 * myBins * s) : 0.0f;
    // An empty spectrum becomes a flat one with level 0. It still sums to 1, and the division by s
    // is avoided.
    if (s <= 0) {
        for (int k = 0; k < myBins; k++)
            p[k] = 1.0f / (float)myBins;
    } else {
        for (int k = 0; k < myBins; k++)
            p[k] = (float)(p[k] / s);
    }
    return L;
}

// Squares the bins relative to the peak, so that peaks stand out from the floor: the peak becomes
// 4, half of it 1, a quarter of it 0.25. Callers run normaliseSum afterwards to bring the sum back
// to 1. An all-zero spectrum is left alone, as there is no peak to divide by.
void CHOP_PhonemeModel::squarePeak(float *p) const
{
    float m = 0;
    for (int k = 0; k < myBins; k++)
        m = std::max(m, p[k]);
    if (m == 0)
        return;
    for (int k = 0; k < myBins; k++) {
        const float v = 2.0f * p[k] / m;
        p[k] = v * v;
    }
}

// Smooths across bins with a Gaussian w bins wide that spans -4 to 4 standard deviations. The
// kernel is kept and rebuilt only when w changes. in and out must be different buffers, because
// neighbours are still read after a bin has been written.
void CHOP_PhonemeModel::smoothBins(const float *in, float *out, int w)
{
    // A width of 1 means no smoothing, and it would make the step below divide by zero.
    if (w < 2) {
        std::copy(in, in + myBins, out);
        return;
    }
    if (mySmoothWidth != w || (int)mySmoothKernel.size() != w) {
        mySmoothWidth = w;
        mySmoothKernel.assign((size_t)w, 0.0f);
        const double step = 8.0 / (w - 1);
        // Fills both ends at once to keep the kernel symmetric: w = 5 gives a step of 2, so x is
        // -4 and -2, mirrored around a centre weight of 1.
        for (int t = 0; t < w / 2; t++) {
            const double x = t * step - 4.0;
            const float g = (float)std::exp(-x * x / 2.0);
            mySmoothKernel[(size_t)t] = g;
            mySmoothKernel[(size_t)(w - 1 - t)] = g;
        }
        if (w & 1)
            mySmoothKernel[(size_t)(w / 2)] = 1.0f;
        double sum = 0;
        for (float g : mySmoothKernel)
            sum += g;
        if (sum < -0.00001 || sum > 0.00001)
            for (float &g : mySmoothKernel)
                g = (float)(g / sum);
    }
    const int half = w / 2;
    for (int k = 0; k < myBins; k++) {
        float acc = 0;
        for (int u = 0; u < w; u++) {
            const int j = k + u - half;
            // Neighbours outside the spectrum are left out without rescaling the rest, so bins
            // near either end come out lower.
            if (j >= 0 && j < myBins)
                acc += in[j] * mySmoothKernel[(size_t)u];
        }
        out[k] = acc;
    }
}

// Refines the plain difference d between a reference bin and the frame's bin i by also looking at
// neighbouring bins of b. The result is never above d. tol is the highest bin of the two spectra
// being compared.
float CHOP_PhonemeModel::shiftedDistance(float ref, const float *b, int i, int n, float tol,
                                         float d) const
{
    const float r = myOwner->getShiftRatio();
    const float s = tol > 0 ? d / tol : 0.0f;
    // The window of bins grows with the bin number and with d. For i = 100 and a ratio of 1.1 the
    // full reach is -9 to 10; when d is a fifth of tol it shrinks to -2 to 2. A ratio of 1, or a d
    // of 0, leaves no window and d is returned as it came.
    const int lo = CHOProundHalfUp(i / (double)r) - i;
    const int hi = CHOProundHalfUp(i * (double)r) - i;
    const int start = CHOProundHalfUp(lo * (double)s);
    const int end = CHOProundHalfUp(hi * (double)s);
    if (start == end)
        return d;
    const float W = (float)(end - start);
    for (int k = start; k <= end; k++) {
        int j = i + k;
        if (j < 0)
            j = 0;
        if (j >= n)
            break;
        const float x = (2.0f * (float)(j - start) / W - 1.0f) * tol;
        if (x > 0 && x > d)
            break;
        float cx, cy;
        if (j + 1 < n) {
            const float xn = (2.0f * (float)(j + 1 - start) / W - 1.0f) * tol;
            if (xn < 0 && -xn > d)
                continue;
            // The point of the segment (x, b[j]) .. (xn, b[j+1]) nearest
            // to (0, ref).
            const float vx = xn - x, vy = b[j + 1] - b[j];
            const float len2 = vx * vx + vy * vy;
            // u is the position of the nearest point along the segment; below 0 or above 1 that
            // point lies beyond an end, so the end itself is used. The test on len2 keeps a
            // segment of no length from dividing by zero.
            const float u = len2 > 0 ? ((0 - x) * vx + (ref - b[j]) * vy) / len2 : 0.0f;
            if (u < 0) {
                cx = x;
                cy = b[j];
            } else if (u > 1) {
                cx = xn;
                cy = b[j + 1];
            } else {
                cx = x + u * vx;
                cy = b[j] + u * vy;
            }
        } else {
            cx = x;
            cy = b[j];
        }
        const float dist = std::sqrt(cx * cx + (ref - cy) * (ref - cy));
        d = std::min(d, dist);
    }
    return d;
}

// --- spectrum kind

CHOP_SpectrumModel::CHOP_SpectrumModel(int rate, const CHOP_PhonemeDetector *owner)
    : CHOP_PhonemeModel(rate, owner)
{
}

CHOP_SpectrumModel::CHOP_SpectrumModel(const float *data, int n, int rate,
                                       const CHOP_PhonemeDetector *owner)
    : CHOP_PhonemeModel(rate, owner)
{
    analyse(data, n, 0, 0);
}

// Serves both training and frame analysis, and ignores the last two arguments. Sound longer than
// the transform is cut into chunks of N whose power is added up; shorter sound is padded with
// zeros.
int CHOP_SpectrumModel::analyse(const float *data, int n, int, int)
{
    const int N = myOwner->getFFTSize();
    // Turns the noise filter from hertz into bins: 100 Hz with N = 1024 at 44100 per second is
    // 2.3, so 2 bins. The clamp keeps the width between 1 and N for unusual settings.
    int w = mySampleRate > 0 ? CHOProundHalfUp((double)myOwner->getNoiseFilter() * N / mySampleRate) : 1;
    w = std::max(1, std::min(w, N));
    allocWork(N);
    myChunk.resize((size_t)N);
    mySum.assign((size_t)N, 0.0f);
    myBins = N / 2;
    double scale = 0;
    // No sound yields a flat spectrum with level 0, through the zero-sum case of normaliseSum.
    if (n <= 0 || !data) {
        std::fill(myChunk.begin(), myChunk.end(), 0.0f);
        powerSpectrum(myChunk.data(), mySum.data(), N, N);
    } else if (n <= N) {
        std::copy(data, data + n, myChunk.begin());
        std::fill(myChunk.begin() + n, myChunk.end(), 0.0f);
        powerSpectrum(myChunk.data(), mySum.data(), N, N);
        scale = (double)N / n;
    } else {
        int chunks = 0;
        for (int s = 0; s < n; s += N, chunks++) {
            const int m = std::min(N, n - s);
            powerSpectrum(data + s, myChunk.data(), m, N);
            for (int k = 0; k < myBins; k++)
                mySum[(size_t)k] += myChunk[(size_t)k];
        }
        // Makes up for the zeros that pad the last chunk: 2500 samples with N = 1024 take 3
        // chunks, so the level is scaled by 3072 / 2500 = 1.23.
        scale = (double)chunks * N / n;
    }
    smoothBins(mySum.data(), myFeatures.data(), w);
    myLevel = (float)(normaliseSum(myFeatures.data()) * scale);
    return 1;
}

// Called on the trained model, with the analysed frame as argument. Frames quieter than a tenth of
// the silence level score 0, so that the shape of faint noise does not match anything.
float CHOP_SpectrumModel::score(const CHOP_PhonemeModel &a) const
{
    const int n = std::min(myBins, a.getBins());
    if (a.getLevel() < 0.1f * myOwner->getSilenceLevel() || n <= 0)
        return 0;
    const float *ref = myFeatures.data();
    const float *b = a.getSpectrum();
    float tol = 0;
    for (int i = 0; i < n; i++)
        tol = std::max(tol, std::max(b[i], ref[i]));
    double D = 0;
    for (int i = 0; i < n; i++)
        D += shiftedDistance(ref[i], b, i, n, tol, std::fabs(ref[i] - b[i]));
    // Two non-negative spectra that each sum to 1 differ by at most 2 in total, so half of D
    // brings the score to the range 0 to 1: equal spectra give 1, ones without overlap or near
    // match give 0.
    return (float)(1.0 - 0.5 * D);
}

// A null out only asks for the count. The return value is the full number of bins even when n is
// smaller; when n is larger, the rest of out is set to zero.
int CHOP_SpectrumModel::getFeatures(float *out, int n) const
{
    if (out) {
        const int m = std::max(0, std::min(n, myBins));
        std::copy(myFeatures.begin(), myFeatures.begin() + m, out);
        std::fill(out + m, out + std::max(n, 0), 0.0f);
    }
    return myBins;
}

// --- cycle kind

CHOP_CycleModel::CHOP_CycleModel(int rate, const CHOP_PhonemeDetector *owner)
    : CHOP_PhonemeModel(rate, owner)
{
    myMode = 1;
}

CHOP_CycleModel::CHOP_CycleModel(const float *data, int n, int rate,
                                 const CHOP_PhonemeDetector *owner)
    : CHOP_PhonemeModel(rate, owner)
{
    // A trained model needs only its bounds for scoring, so the transform and work buffers are
    // released once training is done.
    analyse(data, n, 0, 0);
    freeWork();
}

// Also drops the period finder and the cycle buffer; analyseFrame builds them again when they are
// absent.
void CHOP_CycleModel::freeWork()
{
    CHOP_PhonemeModel::freeWork();
    myCycleFinder.reset();
    myCycle = std::vector<float>();
}

int CHOP_CycleModel::analyse(const float *data, int n, int mode, int cycleLength)
{
    myMode = mode;
    return mode == 0 ? train(data, n) : analyseFrame(data, n, cycleLength);
}

// Learns a lower and an upper bound for every bin from the successive periods of the example.
// Returns 0 and leaves the model invalid when the settings or the example give no usable period.
int CHOP_CycleModel::train(const float *data, int n)
{
    myValid = 0;
    myLevel = 0;
    myBins = 0;
    myLower.clear();
    myUpper.clear();
    if (!data || n < 2 || mySampleRate <= 0 || myOwner->getVocalLow() <= 0 ||
        myOwner->getVocalHigh() <= 0)
        return 0;
    int first = 0, last = n - 1;
    {
        // The vocal range in hertz becomes a range of period lengths, so high and low change
        // places: 80 to 400 Hz at 44100 per second is about 551 down to 110 samples. The check
        // above keeps these divisions from meeting a zero.
        CL_PeriodDetector finder(mySampleRate / myOwner->getVocalHigh(),
                                 mySampleRate / myOwner->getVocalLow(), 2);
        finder.findPeriod(data, first, last, 0);
    }
    const int p = last - first + 1;
    myCycleLength = p;
    // An example in which no whole period follows the period's start
    // teaches nothing: the model stays invalid and scores 0.
    if (p < 1 || p > theMaxCycle || first < 0 || first + p >= n)
        return 0;
    const int size = cycleSize(myOwner->getFFTSize(), p);
    allocWork(size);
    myBins = size / 2;
    std::vector<float> P((size_t)size), sum((size_t)size, 0.0f);
    myLower.assign((size_t)myBins, 0.0f);
    myUpper.assign((size_t)myBins, 0.0f);
    float e0 = 0, levelSum = 0;
    int count = 0;
    const float quiet = 0.1f * myOwner->getSilenceLevel();
    // Walks the example one period at a time. The check on first + p above guarantees at least one
    // round, so count is at least 1 when the sums are divided by it.
    for (int start = first; start + p < n; start += p) {
        powerSpectrum(data + start, P.data(), p, size);
        squarePeak(P.data());
        const float e = normaliseSum(P.data()) * (float)size / (float)p;
        // The first period is taken whatever its level; it sets both bounds and is the level that
        // later periods are compared with.
        if (count == 0) {
            std::copy(P.begin(), P.begin() + myBins, myLower.begin());
            std::copy(P.begin(), P.begin() + myBins, myUpper.begin());
            std::copy(P.begin(), P.begin() + myBins, sum.begin());
            e0 = e;
            count = 1;
            continue;
        }
        const float diff = std::fabs(e0 - e);
        // A later period counts if its level differs from the first by less than a quarter of
        // either one, and is not too quiet. With 40 and 52 the difference of 12 exceeds 10 but is
        // below 13, so the period is taken.
        if (!((diff < 0.25f * e0 || diff < 0.25f * e) && e >= quiet))
            continue;
        for (int k = 0; k < myBins; k++) {
            myUpper[(size_t)k] = std::max(myUpper[(size_t)k], P[(size_t)k]);
            myLower[(size_t)k] = std::min(myLower[(size_t)k], P[(size_t)k]);
            sum[(size_t)k] += P[(size_t)k];
        }
        levelSum += e;
        count++;
    }
    myLevel = (e0 + levelSum) / (float)count;
    for (int k = 0; k < myBins; k++) {
        const float mean = sum[(size_t)k] / (float)count;
        const float d = myUpper[(size_t)k] - myLower[(size_t)k];
        // Pulls the bounds in to within a tenth of the spread around the mean, so one odd period
        // cannot widen the band much. Bounds of 0.1 and 0.5 with a mean of 0.2 become 0.16 and
        // 0.24.
        myUpper[(size_t)k] = std::min(myUpper[(size_t)k], mean + 0.1f * d);
        myLower[(size_t)k] = std::max(myLower[(size_t)k], mean - 0.1f * d);
    }
    myFeatures = std::vector<float>();
    myValid = 1;
    return 1;
}

// Cuts one period out of the frame, stretches it to the model's period p and takes its spectrum.
// Because p is the same as in training, the transform size and the bins line up with the model's
// bounds. Returns 0 when no period is found, which callers turn into a score of 0.
int CHOP_CycleModel::analyseFrame(const float *data, int n, int p)
{
    if (!data || n < 2 || p < 1 || p > theMaxCycle)
        return 0;
    if (!myCycleFinder || !myFinderRanged) {
        // The first cycle model of a pass sets the range of the pass.
        const float r = myOwner->getShiftRatio();
        // Periods are sought within the shift ratio on either side of p: p = 100 and a ratio of
        // 1.1 give 90 to 110 samples. A finder that exists but has no range yet is overwritten in
        // place, not allocated again.
        const CL_PeriodDetector finder(UTtruncInt(p / (double)r), UTtruncInt(p * (double)r), 2);
        if (myCycleFinder)
            *myCycleFinder = finder;
        else
            myCycleFinder = std::make_unique<CL_PeriodDetector>(finder);
        myFinderRanged = 1;
    }
    int first = 0, last = n - 1;
    if (!myCycleFinder->findPeriod(data, first, last, 1))
        return 0;
    if (first < 0 || last >= n || last < first)
        return 0;
    const int c = last - first + 1;
    // The buffer only grows, so models with different periods do not make it reallocate back and
    // forth.
    myCycle.resize((size_t)std::max<size_t>(myCycle.size(), (size_t)p));
    if (c == p) {
        std::copy(data + first, data + first + p, myCycle.begin());
    } else {
        // Linear interpolation from c samples to p: with c = 110 and p = 100, output sample 15
        // lies at 16.5, halfway between samples 16 and 17 of the found period. At the frame's end
        // the last sample is repeated.
        const double ratio = (double)c / p;
        for (int i = 0; i < p; i++) {
            const double pos = i * ratio;
            const int j = first + (int)pos;
            const float f = (float)(pos - std::trunc(pos));
            if (j + 1 < n)
                myCycle[(size_t)i] = (1 - f) * data[j] + f * data[j + 1];
            else
                myCycle[(size_t)i] = data[std::min(j, n - 1)];
        }
    }
    const int size = cycleSize(myOwner->getFFTSize(), p);
    // Must come before powerSpectrum, which receives a pointer into myFeatures: a change of size
    // inside that call would replace the storage being written to.
    allocWork(size);
    powerSpectrum(myCycle.data(), myFeatures.data(), p, size);
    squarePeak(myFeatures.data());
    myLevel = normaliseSum(myFeatures.data()) * (float)size / (float)p;
    return 1;
}

// Bins inside the learned band cost nothing; others are measured from the nearer bound. With a
// band of 0.16 to 0.24, a bin of 0.3 starts with a distance of 0.06. An untrained model scores 0.
float CHOP_CycleModel::score(const CHOP_PhonemeModel &a) const
{
    if (!myValid)
        return 0;
    const int n = std::min(myBins, a.getBins());
    if (a.getLevel() < 0.1f * myOwner->getSilenceLevel() || n <= 0)
        return 0;
    const float *b = a.getSpectrum();
    float tol = 0;
    for (int i = 0; i < n; i++)
        tol = std::max(tol, std::max(b[i], myUpper[(size_t)i]));
    double D = 0;
    for (int i = 0; i < n; i++) {
        const float lo = myLower[(size_t)i], hi = myUpper[(size_t)i];
        if (lo <= b[i] && b[i] <= hi)
            continue;
        const float ref = b[i] > hi ? hi : lo;
        D += shiftedDistance(ref, b, i, n, tol, std::fabs(ref - b[i]));
    }
    return (float)(1.0 - 0.5 * D);
}

// Writes the bounds in pairs, lower then upper, and zeros after them. The test on the size of
// myLower covers analysers, which have bins but no bounds. The count returned is the full one,
// whatever n is.
int CHOP_CycleModel::getFeatures(float *out, int n) const
{
    if (out) {
        std::fill(out, out + std::max(n, 0), 0.0f);
        for (int i = 0; i < myBins && i < (int)myLower.size(); i++) {
            if (2 * i < n)
                out[2 * i] = myLower[(size_t)i];
            if (2 * i + 1 < n)
                out[2 * i + 1] = myUpper[(size_t)i];
        }
    }
    return 2 * myBins;
}

// --- silence kind

CHOP_SilenceModel::CHOP_SilenceModel(int rate, const CHOP_PhonemeDetector *owner)
    : CHOP_PhonemeModel(rate, owner)
{
}

CHOP_SilenceModel::CHOP_SilenceModel(float threshold, int rate,
                                     const CHOP_PhonemeDetector *owner)
    : CHOP_PhonemeModel(rate, owner), myThreshold(threshold)
{
}

// The level is the mean absolute sample value. Null data gives 0.
int CHOP_SilenceModel::analyse(const float *data, int n, int, int)
{
    double sum = 0;
    for (int i = 0; data && i < n; i++)
        sum += std::fabs(data[i]);
    myLevel = (float)(n > 0 ? sum / n : sum);
    return 1;
}

// Falls in a straight line from 1 at a tenth of the threshold to 0 at the threshold: with a
// threshold of 0.1, a level of 0.055 scores 0.5. A threshold of 0 is settled by the two tests, so
// the division is not reached.
float CHOP_SilenceModel::score(const CHOP_PhonemeModel &a) const
{
    const float S = myThreshold, L = a.getLevel();
    if (L <= 0.1f * S)
        return 1;
    if (L >= S)
        return 0;
    return 1.0f - (L - 0.1f * S) / (0.9f * S);
}

// Writes one value without looking at the size passed, so a non-null out must have room for at
// least one float.
int CHOP_SilenceModel::getFeatures(float *out, int) const
{
    if (out)
        out[0] = myThreshold;
    return 1;
}

// ---------------------------------------------------------------- detector

CHOP_PhonemeDetector::CHOP_PhonemeDetector() = default;
CHOP_PhonemeDetector::~CHOP_PhonemeDetector() = default;

// Call this before setupSlices, which derives its hop and history length from the supersampling
// value.
void CHOP_PhonemeDetector::setOutput(CL_Clip *out, float superSample)
{
    myOutput = out;
    // At least one frame per output sample; above the slider's end of 4 the
    // value stands as set, up to the bound on the frame loops.
    mySuperSample = std::isfinite(superSample)
                        ? std::max(1.0f, std::min(superSample, CHOP_PHONEME_MAX_SUPERSAMPLE))
                        : 1.0f;
}

// Picks the transform size and builds the log weights that every spectrum is multiplied by. The
// input clip's rate, when there is an input, decides the size, so the input should be set first.
// Models trained under an earlier configuration are not retrained here.
void CHOP_PhonemeDetector::configure(float shiftRatio, float silenceLevel, int noiseFilter,
                                     int vocalLow, int vocalHigh, int quality, float rate,
                                     float voicedWeight, float unvoicedWeight)
{
    myShiftRatio = std::isfinite(shiftRatio) && shiftRatio > 0 ? shiftRatio : 1.0f;
    mySilenceLevel = silenceLevel;
    myNoiseFilter = noiseFilter;
    myVocalLow = vocalLow;
    myVocalHigh = vocalHigh;
    myVoicedWeight = voicedWeight;
    myUnvoicedWeight = unvoicedWeight;
    const double voiceRate = myInput ? myInput->getRate() : rate;
    int e;
    if (quality == 0)
        e = 7;
    else if (quality == 4)
        e = 13;
    else {
        // Aims at a twentieth of a second: 44100 per second gives 2205 samples, log2 of which
        // rounds to 11, so 2048. Quality 1 takes a quarter of that, 512. The clamp holds sizes
        // between 128 and 8192.
        e = voiceRate > 0 && std::isfinite(voiceRate) ? CHOProundHalfUp(std::log2(0.05 * voiceRate)) : 7;
        if (quality == 1)
            e -= 2;
        e = std::max(7, std::min(e, 13));
    }
    myFFTSize = 1 << e;
    static_assert((1 << 13) == CHOP_PHONEME_MAX_FFT, "the largest transform is 2^13");
    const int half = myFFTSize / 2;
    myLogTable.assign((size_t)half, 0.0f);
    // Starts at 1 because the logarithm of 0 does not exist; entry 0 keeps its zero, which also
    // takes the lowest bin out of the spectra.
    for (int k = 1; k < half; k++) {
        const double v = k * (double)rate * 0.5 / myFFTSize;
        myLogTable[(size_t)k] = v > 0 ? (float)std::log10(v) : 0.0f;
    }
}

// Trains a model at once and files it under an output channel; several models may share one. The
// returned pointer stays owned by the detector and is valid until clearModels. An unknown kind
// adds nothing and returns null.
CHOP_PhonemeModel *CHOP_PhonemeDetector::addModel(const float *data, int n, int rate,
                                                  int channel, int kind)
{
    std::unique_ptr<CHOP_PhonemeModel> m;
    switch (kind) {
    case CHOP_PHONEME_SPECTRUM: m = std::make_unique<CHOP_SpectrumModel>(data, n, rate, this); break;
    case CHOP_PHONEME_CYCLE: m = std::make_unique<CHOP_CycleModel>(data, n, rate, this); break;
    case CHOP_PHONEME_SILENCE:
        // For silence the example is not sound: its first sample is the threshold, or 0 when there
        // is none.
        m = std::make_unique<CHOP_SilenceModel>(data && n > 0 ? data[0] : 0.0f, rate, this);
        break;
    default: return nullptr;
    }
    myModels.push_back(std::move(m));
    myChannelMap.push_back(channel);
    return myModels.back().get();
}

void CHOP_PhonemeDetector::clearModels()
{
    // Both lists go together, since a model and its channel are matched by position.
    myModels.clear();
    myChannelMap.clear();
}

// Asks the interrupt only on every 256th call, as counted by the caller's own counter. Once set,
// the flag stays, so every later call in the same detection returns 1 and each nested loop can
// stop.
int CHOP_PhonemeDetector::pollInterrupt(int &counter)
{
    if (++counter % thePollStep == 0 && myInterrupt && myInterrupt->opInterrupt())
        myInterrupted = 1;
    return myInterrupted;
}

void CHOP_PhonemeDetector::detect(int channelsPerTrack, float minScore, int convert,
                                  UT_Interrupt *interrupt)
{
    myMinScore = minScore;
    myConvert = convert;
    myInterrupted = 0;
    if (!myInput || !myOutput || channelsPerTrack <= 0)
        return;
    myInterrupt = interrupt;
    int depth = -1;
    // A refused start counts as an interruption: no track is analysed, but opEnd below still runs
    // with the depth given here.
    if (myInterrupt && !myInterrupt->opStart("Detecting Phonemes", 0, 0, &depth))
        myInterrupted = 1;
    for (int t = 0; t < myInput->getNumTracks() && !myInterrupted; t++)
        analyseTrack(t, channelsPerTrack);
    if (myInterrupt)
        myInterrupt->opEnd(depth);
    myInterrupt = nullptr;
}

// Fills the C output tracks from t * C on with the scores of voice track t. Scores are first
// gathered per analysis frame in myScores and then brought down to output samples.
void CHOP_PhonemeDetector::analyseTrack(int t, int C)
{
    const CL_Track *voice = myInput->getTrack(t);
    const int L = myOutput->getTrackLength();
    const double voiceRate = myInput->getRate();
    const double outRate = myOutput->getRate();
    if (!voice || L <= 0 || !(voiceRate > 0) || !(outRate > 0))
        return;
    // T is the number of frames and x the time between them. With sound at 44100, output at 60 and
    // supersampling 2, frames are 735 samples long and start 367.5 apart, so neighbours overlap by
    // half.
    const int T = UTtruncInt(L * (double)mySuperSample);
    const double x = 1.0 / (outRate * mySuperSample);
    const int frameLength = std::max(1, CHOProundHalfUp(voiceRate * mySuperSample * x));
    if (frameLength > CHOP_PHONEME_MAX_FRAME || (double)C * T > (double)CHOP_PHONEME_MAX_SCORES)
        return;
    const int rate = CHOProundHalfUp(voiceRate);
    CHOP_SpectrumModel spectrum(rate, this);
    CHOP_CycleModel cycle(rate, this);
    // The period finder is handed from track to track through myTrackFinder and taken back at the
    // end, which saves building it anew for each track.
    if (myTrackFinder)
        cycle.lendFinder(std::move(myTrackFinder));
    CHOP_SilenceModel silence(rate, this);
    myScores.assign((size_t)C * (size_t)std::max(T, 0), 0.0f);
    bool haveSpectrum = false, haveSilence = false;
    // Spectrum and silence analyses depend only on the frame, so they run once per frame and only
    // if some model needs them. The cycle analysis depends on the model's period and runs per
    // model.
    for (const auto &m : myModels) {
        haveSpectrum |= m->getKind() == CHOP_PHONEME_SPECTRUM;
        haveSilence |= m->getKind() == CHOP_PHONEME_SILENCE;
    }
    std::vector<float> &frame = myFrame;
    frame.assign((size_t)frameLength, 0.0f);
    const float *samples = voice->getData();
    const int n = voice->getLength();
    int counter = 0;
    for (int f = 0; f < T; f++) {
        if (pollInterrupt(counter))
            break;
        // Frames begin half a step early, so the first starts before the clip; samples outside the
        // clip are read as zero.
        const int start = CHOProundHalfUp((f - 0.5) * voiceRate * x);
        for (int i = 0; i < frameLength; i++) {
            const long long k = (long long)start + i;
            frame[(size_t)i] = k >= 0 && k < n ? samples[k] : 0.0f;
        }
        if (haveSilence)
            silence.analyse(frame.data(), frameLength, 0, 0);
        if (haveSpectrum)
            spectrum.analyse(frame.data(), frameLength, 0, 0);
        for (size_t m = 0; m < myModels.size() && !myInterrupted; m++) {
            const CHOP_PhonemeModel &model = *myModels[m];
            float v = 0;
            switch (model.getKind()) {
            case CHOP_PHONEME_SPECTRUM: v = model.score(spectrum); break;
            case CHOP_PHONEME_CYCLE:
                v = model.isValid() &&
                            cycle.analyse(frame.data(), frameLength, 1, model.getCycleLength())
                        ? model.score(cycle)
                        : 0.0f;
                break;
            default: v = model.score(silence); break;
            }
            const int c = myChannelMap[m];
            if (c < 0 || c >= C)
                continue;
            // One row of T frames per channel. When several models feed a channel the best score
            // wins, and as cells start at 0 a negative score is never kept.
            float &cell = myScores[(size_t)c * (size_t)T + (size_t)f];
            if (v > cell)
                cell = v;
        }
    }
    if (myConvert && !myInterrupted)
        convertScores(myScores, C, T);
    for (int c = 0; c < C; c++) {
        CL_Track *out = myOutput->getTrack(t * C + c);
        if (!out)
            continue;
        float *o = out->getData();
        const int len = std::min(L, out->getLength());
        std::fill(o, o + len, 0.0f);
        const float *row = myScores.data() + (size_t)c * (size_t)T;
        if (T == L) {
            std::copy(row, row + std::min(T, len), o);
            continue;
        }
        // Several frames fall on one output sample: their mean.
        const double ratio = (double)L / T;
        int current = -1, count = 0;
        double acc = 0;
        for (int f = 0; f < T; f++) {
            // Rounding puts each frame on its nearest sample. With 8 frames for 4 samples, sample
            // 0 gets frame 0, sample 1 frames 1 and 2, sample 3 frames 5 and 6, and frame 7 falls
            // past the end.
            const int j = UTtruncInt(std::floor(f * ratio + 0.5));
            if (j < 0 || j >= len)
                break;
            if (j != current) {
                if (current >= 0)
                    o[current] = (float)(count > 1 ? acc / count : acc);
                current = j;
                acc = 0;
                count = 0;
            }
            acc += row[f];
            count++;
        }
        // The loop writes a sample only when the next one begins, so the last one is written here.
        if (current >= 0)
            o[current] = (float)(count > 1 ? acc / count : acc);
    }
    // Averaging turns the on/off frames into fractions, so one winner per sample is chosen again.
    // Equal values go to the lowest channel, as in convertScores.
    if (T != L && myConvert) {
        for (int j = 0; j < L; j++) {
            int winner = -1;
            float best = 0;
            for (int c = 0; c < C; c++) {
                CL_Track *out = myOutput->getTrack(t * C + c);
                if (!out || j >= out->getLength())
                    continue;
                const float v = (*out)(j);
                if (v > 0 && v > myMinScore && (winner < 0 || v > best)) {
                    winner = c;
                    best = v;
                }
            }
            for (int c = 0; c < C; c++) {
                CL_Track *out = myOutput->getTrack(t * C + c);
                if (out && j < out->getLength())
                    (*out)(j) = c == winner ? 1.0f : 0.0f;
            }
        }
    }
    // Runs after an interrupted track too, so the finder is not lost.
    myTrackFinder = cycle.takeFinder();
}

// Turns scores into at most one active channel per frame, in three passes: smoothing over time,
// choosing the winner, and closing short gaps. S is laid out as one row of T frames per channel.
void CHOP_PhonemeDetector::convertScores(std::vector<float> &S, int C, int T)
{
    if (C <= 0 || T <= 0 || S.size() < (size_t)C * (size_t)T)
        return;
    // The kernel reaches K frames to each side, and K is at least 2 because supersampling is at
    // least 1. For K = 2 the weights before scaling are 1, exp(-1) and exp(-4) going outward.
    const int K = 2 * (int)std::ceil(mySuperSample);
    std::vector<float> &g = myKernel;
    g.assign((size_t)(2 * K + 1), 0.0f);
    double sum = 0;
    for (int u = 0; u <= 2 * K; u++) {
        const long long q = (long long)(u - K) * (u - K) * 4 / K;
        g[(size_t)u] = (float)std::exp(-0.5 * (double)q);
        sum += g[(size_t)u];
    }
    if (sum < -0.00001 || sum > 0.00001)
        for (float &v : g)
            v = (float)(v / sum);
    int counter = 0;
    // S is the detector's own score list: swapped with the kept smoothed
    // list, both keep their storage.
    std::vector<float> &smoothed = mySmoothedScores;
    smoothed.assign((size_t)C * (size_t)T, 0.0f);
    bool stop = false;
    for (int f = 0; f < T && !stop; f++) {
        if (pollInterrupt(counter)) {
            stop = true;
            break;
        }
        for (int c = 0; c < C; c++) {
            const float *row = S.data() + (size_t)c * (size_t)T;
            double acc = 0;
            for (int u = 0; u <= 2 * K; u++) {
                // Beyond either end the first or last frame is repeated, so the edges are not
                // pulled towards zero.
                const int fi = std::max(0, std::min(T - 1, f + u - K));
                acc += g[(size_t)u] * row[fi];
            }
            smoothed[(size_t)c * (size_t)T + (size_t)f] = (float)acc;
        }
    }
    // Swapped even when stopped, in which case S holds smoothed scores up to the stop and zeros
    // after it.
    S.swap(smoothed);
    if (stop)
        return;
    for (int f = 0; f < T; f++) {
        if (pollInterrupt(counter))
            return;
        int winner = 0;
        for (int c = 1; c < C; c++)
            if (S[(size_t)c * T + f] > S[(size_t)winner * T + f])
                winner = c;
        // The best score must be read before the column is cleared. Ties go to the lowest channel,
        // and a best score not above the minimum leaves the frame without a winner.
        const float best = S[(size_t)winner * T + f];
        for (int c = 0; c < C; c++)
            S[(size_t)c * T + f] = 0;
        if (best > myMinScore)
            S[(size_t)winner * T + f] = 1;
    }
    // Closes short gaps between two runs of the same channel. Channels are handled in order and
    // see the changes made for earlier ones.
    for (int c = 0; c < C; c++) {
        int wasOn = 0, run = 0, prevRun = 0, gap = 0, lastOn = 0, lastOff = 0;
        for (int f = 0; f < T; f++) {
            if (pollInterrupt(counter))
                return;
            if (S[(size_t)c * T + f] != 0) {
                run++;
                // Gaps of one or two frames are always closed, three only after a run of at least
                // two, longer ones never. For 1 1 0 0 1 the last frame has gap 2 < 2 + 1 + 1, so
                // both zeros are filled. The second condition limits this to the first frame of a
                // run.
                if (gap < prevRun + run + 1 && lastOn + 1 <= lastOff) {
                    for (int k = lastOn + 1; k <= lastOff; k++)
                        for (int o = 0; o < C; o++)
                            S[(size_t)o * T + k] = o == c ? 1.0f : 0.0f;
                }
                lastOn = f;
                wasOn = 1;
            } else {
                if (wasOn) {
                    prevRun = run;
                    run = 0;
                    gap = 0;
                }
                gap++;
                // After four frames off, the earlier run no longer counts towards closing the gap.
                if (gap > 3)
                    prevRun = run = 0;
                lastOff = f;
                wasOn = 0;
            }
        }
    }
}

// Drops everything carried between slices. With mySlicesReady at 0, analyseSlice returns at once
// until setupSlices succeeds again.
void CHOP_PhonemeDetector::freeSlices()
{
    myHistories.clear();
    myRings.clear();
    myRingKernel.clear();
    myFrameMax.clear();
    mySmoothed.clear();
    myFrameBuffer.clear();
    myHistoryLength = 0;
    myRingLength = 0;
    myRingPos = 0;
    mySlicesReady = 0;
    mySliceSpectrum.reset();
    mySliceCycle.reset();
    mySliceSilence.reset();
}

// Prepares streaming for V voice tracks, whose output tracks are shared out evenly. Input, output
// and supersampling must be set before, as the sizes come from them. On refusal mySlicesReady goes
// back to 0.
void CHOP_PhonemeDetector::setupSlices(int V)
{
    freeSlices();
    if (V <= 0 || !myInput || !myOutput)
        return;
    mySlicesReady = 1;
    const int C = myOutput->getNumTracks() / V;
    myChannelsPerTrack = C;
    const double voiceRate = myInput->getRate(), outRate = myOutput->getRate();
    if (!(voiceRate > 0) || !(outRate > 0)) {
        mySlicesReady = 0;
        return;
    }
    if (voiceRate / outRate > CHOP_PHONEME_MAX_FRAME) {
        mySlicesReady = 0;
        return;
    }
    // The history covers about one hop, the part of a frame that can reach back into the previous
    // slice: 44100 / 60 + 1 = 736, halved to 368 for supersampling 2. With high supersampling it
    // can come to 0, and then no histories are made.
    int H = UTtruncInt(UTtruncInt(voiceRate / outRate + 1) / (double)mySuperSample);
    const int R = std::max(1, UTtruncInt(outRate * 0.1));
    const int frameLength = std::max(1, CHOProundHalfUp(voiceRate / outRate));
    // The ring holds a tenth of a second of output per channel, so a high
    // output rate asks for a great deal: the slice state is weighed against
    // the memory budget before any of it is made.
    const double bytes = sizeof(float) * ((double)std::max(C, 0) * ((double)R + 2) + (double)R +
                                          (double)V * std::max(H, 0) + (double)frameLength);
    if (!UT_MemoryBudget::allows(bytes)) {
        UTaddError("Common", UT_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
        mySlicesReady = 0;
        return;
    }
    if (H >= 1) {
        myHistories.reserve((size_t)V);
        for (int i = 0; i < V; i++)
            myHistories.push_back(std::make_unique<CL_SampleBuffer>(CL_SAMPLES_WINDOW, H));
    } else {
        H = 0;
    }
    myHistoryLength = H;
    myRingLength = R;
    myRings.assign((size_t)std::max(C, 0), std::vector<float>((size_t)R, 0.0f));
    myRingPos = 0;
    myRingKernel.resize((size_t)R);
    double sum = 0;
    for (int i = 0; i < R; i++) {
        // Weights fall with age, index 0 being the newest value: for R = 6, the value three
        // samples back has exp(-2.25) of the newest one's weight. They are then scaled to a sum of
        // 1 so that a steady score passes unchanged.
        myRingKernel[(size_t)i] = (float)std::exp(-1.5 * i * i / R);
        sum += myRingKernel[(size_t)i];
    }
    for (float &k : myRingKernel)
        k = (float)(k / sum);
    myOutStep = 1.0f / mySuperSample;
    myHop = (float)((voiceRate / outRate) / mySuperSample);
    myFrameLength = frameLength;
    myFrameMax.assign((size_t)std::max(C, 0), 0.0f);
    mySmoothed.assign((size_t)std::max(C, 0), 0.0f);
    myFrameBuffer.assign((size_t)myFrameLength, 0.0f);
    const int rate = CHOProundHalfUp(voiceRate);
    mySliceSpectrum = std::make_unique<CHOP_SpectrumModel>(rate, this);
    mySliceCycle = std::make_unique<CHOP_CycleModel>(rate, this);
    mySliceSilence = std::make_unique<CHOP_SilenceModel>(rate, this);
}

// Ends output sample j: the best scores of its frames enter the ring, and the weighted mean of the
// ring is written out. A j outside the track is not written, but the ring still moves on, so the
// smoothing stays continuous.
void CHOP_PhonemeDetector::flushOutput(int base, int j)
{
    const int C = myChannelsPerTrack;
    const int L = myOutput->getTrackLength();
    for (int c = 0; c < C; c++) {
        std::vector<float> &ring = myRings[(size_t)c];
        ring[(size_t)myRingPos] = myFrameMax[(size_t)c];
        myFrameMax[(size_t)c] = 0;
        double acc = 0;
        for (int k = 0; k < myRingLength; k++)
            acc += ring[(size_t)((myRingPos - k + myRingLength) % myRingLength)] *
                   myRingKernel[(size_t)k];
        mySmoothed[(size_t)c] = (float)acc;
        CL_Track *out = myOutput->getTrack(base + c);
        if (out && j >= 0 && j < L && j < out->getLength())
            (*out)(j) = mySmoothed[(size_t)c];
    }
    // One position serves all channels, so it moves only after every channel has stored its value.
    myRingPos = (myRingPos + 1) % myRingLength;
}

// Scores one new slice of voice track t and writes it to that track's output channels. Nothing is
// written when setupSlices has not succeeded.
void CHOP_PhonemeDetector::analyseSlice(int t, float minScore, const float *data, int count,
                                        int convert)
{
    if (!mySlicesReady || !myOutput || !myInput || t < 0 || count < 0)
        return;
    const int C = myChannelsPerTrack;
    const int base = t * C;
    const int L = myOutput->getTrackLength();
    std::fill(myFrameMax.begin(), myFrameMax.end(), 0.0f);
    for (int c = 0; c < C; c++)
        if (CL_Track *out = myOutput->getTrack(base + c))
            std::fill(out->getData(), out->getData() + out->getLength(), 0.0f);
    const CHOP_PhonemeModel *silenceModel = nullptr;
    bool haveSpectrum = false;
    for (const auto &m : myModels) {
        if (m->getKind() == CHOP_PHONEME_SILENCE)
            silenceModel = m.get();
        haveSpectrum |= m->getKind() == CHOP_PHONEME_SPECTRUM;
    }
    // The slice analysers live with the slice state, so that a warm slice
    // allocates nothing; each slice is a pass of its own.
    CHOP_SpectrumModel &spectrum = *mySliceSpectrum;
    CHOP_CycleModel &cycle = *mySliceCycle;
    CHOP_SilenceModel &silence = *mySliceSilence;
    // Starts a new pass, so that the first cycle model of this slice sets the period finder's
    // range.
    cycle.startPass();
    CL_SampleBuffer *history =
        myHistoryLength > 0 && t < (int)myHistories.size() ? myHistories[(size_t)t].get() : nullptr;
    // The window holds its samples oldest first.
    const int hist = history ? history->getCount() : 0;

    const int h = std::min(myHistoryLength, myFrameLength);
    // Frames are placed backwards from the end of the slice, then run forwards. With 735 samples,
    // a hop of 367.5 and a history of 368, they start at -367.5 and 0; one starting at 367.5 would
    // run past the end.
    double p = count, o = L;
    while (CHOProundHalfUp(p) > -h) {
        p -= myHop;
        o -= myOutStep;
    }
    p += myHop;
    o += myOutStep;
    int current = UTtruncInt(o);
    int frames = 0;
    while (UTtruncInt(p) + myFrameLength <= count) {
        // Several frames can belong to one output sample; it is flushed when the position reaches
        // the next one.
        if (UTtruncInt(o) != current) {
            flushOutput(base, current);
            current = UTtruncInt(o);
        }
        const int start = UTtruncInt(p);
        const float *frame;
        if (start >= 0) {
            frame = data + start;
        } else {
            // The frame begins in the previous slice's samples.
            const int back = -start;
            for (int i = 0; i < back; i++) {
                // Takes the newest samples of the history. While the history is still shorter than
                // needed, as on the first slice, the missing ones are zero.
                const int k = hist - back + i;
                myFrameBuffer[(size_t)i] = k >= 0 ? history->getSlot(k) : 0.0f;
            }
            for (int i = back; i < myFrameLength; i++)
                myFrameBuffer[(size_t)i] = data[i - back];
            frame = myFrameBuffer.data();
        }
        float s2 = 0;
        if (silenceModel) {
            silence.analyse(frame, myFrameLength, 0, 0);
            // How silent the frame is also lowers the other kinds' scores. Without a silence model
            // this stays 0 and they keep their full value.
            s2 = silenceModel->score(silence);
        }
        if (haveSpectrum)
            spectrum.analyse(frame, myFrameLength, 0, 0);
        for (size_t m = 0; m < myModels.size() && !myInterrupted; m++) {
            const CHOP_PhonemeModel &model = *myModels[m];
            float v = 0;
            switch (model.getKind()) {
            case CHOP_PHONEME_CYCLE:
                // For example, a score of 0.8 with silence at 0.25 and a weight of 0.5 gives 0.8 *
                // 0.75 * 0.5 = 0.3.
                v = model.isValid() &&
                            cycle.analyse(frame, myFrameLength, 1, model.getCycleLength())
                        ? model.score(cycle) * (1 - s2) * myVoicedWeight
                        : 0.0f;
                break;
            case CHOP_PHONEME_SILENCE: v = s2; break;
            default: v = model.score(spectrum) * (1 - s2) * myUnvoicedWeight; break;
            }
            const int c = m < myChannelMap.size() ? myChannelMap[m] : 0;
            if (c >= 0 && c < C && v >= myFrameMax[(size_t)c])
                myFrameMax[(size_t)c] = v;
        }
        frames++;
        p += myHop;
        o += myOutStep;
    }
    // Writes the last sample, which no later frame has flushed. A slice too short for a frame
    // leaves the ring as it was and the output at zero.
    if (frames > 0)
        flushOutput(base, current);
    // Stored only now, because the frames above still needed the previous slice's samples. At most
    // the newest myHistoryLength samples are kept.
    if (history) {
        const int keep = std::min(myHistoryLength, count);
        history->append(keep, data + count - keep);
    }
    if (convert) {
        for (int j = 0; j < L; j++) {
            int winner = -1;
            float best = 0;
            // Counting down with a strict comparison gives ties to the highest channel, unlike
            // detect. A winner has to be above 0 and at least minScore, otherwise the whole sample
            // is off.
            for (int c = C - 1; c >= 0; c--) {
                CL_Track *out = myOutput->getTrack(base + c);
                if (!out || j >= out->getLength())
                    continue;
                const float v = (*out)(j);
                if (v > best && v >= minScore) {
                    best = v;
                    winner = c;
                }
            }
            for (int c = 0; c < C; c++) {
                CL_Track *out = myOutput->getTrack(base + c);
                if (out && j < out->getLength())
                    (*out)(j) = c == winner ? 1.0f : 0.0f;
            }
        }
    }
}
