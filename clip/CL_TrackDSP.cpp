#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "clip/CL_Clip.h"
#include "clip/CL_Interrupt.h"
#include "clip/CL_Sequence.h"
#include "clip/CL_Track.h"
#include "math/UT_FFT.h"

namespace {

// The most values a resampling over an index range (and a convolution or
// grain buffer) may evaluate. Ranges and widths come from parameters a
// synth sets: an index range of 1e9 samples would allocate and compute
// gigabytes in one cook; past the load budget the operation answers 0.
constexpr int64_t theMaxRangeValues = CL_DEFAULT_LOAD_SAMPLES;

// The window of the block filter over n points: 0.54 + 0.44 cos(j pi / h)
// for j = 1 .. h mirrored about the middle, h = n / 2.
void clFilterWindow(int n, std::vector<float> &w, std::vector<float> &inv)
{
    w.assign(size_t(n), 1.0f);
    inv.assign(size_t(n), 1.0f);
    int h = n / 2;
    for (int j = 1; j <= h; j++)
    {
        float v = float(0.54 + 0.44 * std::cos(j * M_PI / h));
        if (h - j >= 0)
            w[size_t(h - j)] = v;
        if (h + j - 1 < n)
            w[size_t(h + j - 1)] = v;
    }
    for (int i = 0; i < n; i++)
        inv[size_t(i)] = 1.0f / w[size_t(i)];
}

} // namespace

// ---------------------------------------------------------------------------
// Convolution

int CL_Track::convolve(const float *kernel, int length, int passes,
                       UT_Interrupt *interrupt)
{
    CL_ConvolvePlan plan;
    return convolve(kernel, length, passes, plan, interrupt);
}

int CL_Track::directConvolve(const float *kernel, int L, int passes,
                             UT_Interrupt *interrupt)
{
    CL_ConvolvePlan plan;
    return convolveWith(kernel, L, passes, plan, interrupt, false);
}

bool CL_Track::convolvesByTransform(double L)
{
    // Short kernels sum faster than two transforms per block; a kernel
    // past half the largest transform has no block left and is summed.
    return L > DIRECT_TAPS && 2 * L <= UT_FFT::MAX_SIZE;
}

namespace {

// The points of the transform of an overlap-add of L taps: the least
// power of two of at least 2L (blocks of N - L + 1 samples).
int clOverlapAddSize(int L)
{
    int N = 1;
    while (N < 2 * L)
        N <<= 1;
    return N;
}

} // namespace

double CL_Track::convolveScratch(double trackLength, double L)
{
    // Directly: the extended track and the sums with their extra L (the
    // copy kept for an interrupt is the track again). By transform: eight
    // blocks of N points, the sums with their overlap of 2N and the
    // transform's own tables.
    if (!convolvesByTransform(L))
        return trackLength + L;
    return 12.0 * clOverlapAddSize(int(L)) + trackLength;
}

int CL_Track::convolveTracks(const CL_Track &a, const CL_Track &b,
                             int accumulate, UT_Interrupt *interrupt)
{
    int A = a.getLength(), B = b.getLength();
    if (A < 1 || B < 1 || getLength() < A + B - 1)
        return 0;
    CL_InterruptScope scope("Convolving Data", interrupt);
    if (!scope.started())
        return 1;
    std::vector<float> av(a.mySamples), bv(b.mySamples);
    if (!accumulate)
        constant(0.0f);
    for (int i = B - 1; i >= 0; i--)
    {
        float bi = bv[size_t(i)];
        if (bi == 0.0f)
            continue;
        if (scope.pollNow(int(int64_t(B - 1 - i) * 100 / B)))
            break;
        float *out = mySamples.data() + i;
        for (int j = A - 1; j >= 0; j--)
            out[j] += bi * av[size_t(j)];
    }
    return 1;
}

int CL_Track::fftChunkSize(int L)
{
    static const int limits[][2] = {{26, 128},   {47, 256},    {86, 512},
                                    {158, 1024}, {316, 2048},  {647, 4096},
                                    {1264, 8192}, {16384, 16384}};
    for (const auto &l : limits)
        if (L < l[0])
            return l[1];
    return 0;
}

namespace {

// Shared by the block filter and the FFT convolution. With complexGains
// the spectrum is multiplied by gains1 + i gains2 as complex numbers (a
// convolution with a real kernel), otherwise its real part by gains1 and
// its imaginary part by gains2 (or gains1). The FFT convolution takes the
// complex product: multiplying the two parts apart by the kernel's
// spectrum is no convolution, and its output is not the convolved
// signal. Add mode (crossfade 0) uses no
// window: a window divided out after filtering would bend a convolution.
struct CL_BlockFilter
{
    int n;
    float binStep;
    float overlapFraction;
    float padFraction;
    float *gains1;
    float *gains2;
    CL_FilterCallback callback;
    void *data;
    int crossfade;
    bool complexGains;
};

} // namespace

namespace {

// Block sizes of the filters: powers of two from 4 to the largest
// transform.
bool clBlockSizeOk(int n)
{
    return n >= 4 && (n & (n - 1)) == 0 && n <= UT_FFT::MAX_SIZE;
}

// A transform of n points, taken from the one kept by this thread for the
// time of a filter run and kept again afterwards: building its tables costs
// as much as transforming several blocks, and a filter runs every cook. A
// run started while another runs on the same thread (from a gain callback)
// builds a transform of its own; very large transforms are not kept. Null
// for a size the filters refuse.
class CL_KeptFFT
{
public:
    explicit CL_KeptFFT(int n)
    {
        if (!clBlockSizeOk(n))
            return;
        myFFT.swap(kept());
        if (!myFFT || myFFT->getSize() != n)
            myFFT = std::make_unique<UT_FFT>(n);
    }
    ~CL_KeptFFT()
    {
        if (myFFT && myFFT->getSize() <= theMostKeptSize)
            kept().swap(myFFT);
    }
    CL_KeptFFT(const CL_KeptFFT &) = delete;
    CL_KeptFFT &operator=(const CL_KeptFFT &) = delete;
    UT_FFT *get() { return myFFT.get(); }

private:
    static std::unique_ptr<UT_FFT> &kept()
    {
        thread_local std::unique_ptr<UT_FFT> theKept;
        return theKept;
    }
    static constexpr int theMostKeptSize = 1 << 16;
    std::unique_ptr<UT_FFT> myFFT;
};

} // namespace

namespace {

// The buffers of a block filter run, kept by a caller that filters again:
// sized on each run, they make no heap call once their sizes are reached.
struct CL_BlockWork
{
    std::vector<float> window, inverse, ramp, out, re, im, sre, sim, ore, oim,
        g1, g2;
};

// The buffers of convolve's overlap-add of a long kernel: its transform,
// the reversed kernel's spectrum and the block buffers.
struct CL_OverlapWork
{
    std::unique_ptr<UT_FFT> fft;
    std::vector<float> kre, kim, block, pair, re, im, out, outIm;
};

} // namespace

// What fftConvolve keeps between the calls of one caller.
struct CL_ConvolvePlan::Work
{
    UT_FFT *fft = nullptr; // own, or lent by the caller for one call
    std::unique_ptr<UT_FFT> own;
    // The kernel and power the spectrum was made for, and its size.
    std::vector<float> kernel;
    float power = 0.0f;
    int n = 0;
    std::vector<float> padded, kre, kim;
    CL_BlockWork block;
    // convolve's copy of the samples, the extended track and the sums.
    std::vector<float> original, x, y;
    CL_OverlapWork overlap;
};

CL_ConvolvePlan::CL_ConvolvePlan() : myWork(std::make_unique<Work>()) {}
CL_ConvolvePlan::~CL_ConvolvePlan() = default;

int CL_Track::convolve(const float *kernel, int L, int passes, CL_ConvolvePlan &plan,
                       UT_Interrupt *interrupt)
{
    return convolveWith(kernel, L, passes, plan, interrupt, convolvesByTransform(L));
}

namespace {

// y[at ..] gains the full convolution of x with the reversed kernel (the
// transform of kre + i kim, N points), by overlap-add: blocks of
// B = N - L + 1 samples, two real blocks travelling as one complex block
// (the kernel is real, so the real and imaginary parts of the product
// stay apart). Polls before each pair of blocks; true when interrupted.
bool clOverlapAdd(CL_OverlapWork &w, const std::vector<float> &x, int L, int N, int pass,
                  int passes, std::vector<float> &y, CL_InterruptScope &scope);

} // namespace

int CL_Track::convolveWith(const float *kernel, int L, int passes, CL_ConvolvePlan &plan,
                           UT_Interrupt *interrupt, bool byTransform)
{
    int n = getLength();
    if (L < 1 || n < 1 || passes < 1 || !kernel)
        return 1;
    CL_InterruptScope scope("Convolving Data", interrupt);
    if (!scope.started())
        return 1;
    int64_t m64 = int64_t(n) + L - 1;
    if (m64 + L > theMaxRangeValues)
        return 0;
    int m = int(m64);
    int half = L / 2;
    CL_ConvolvePlan::Work &w = *plan.myWork;
    const int N = byTransform ? clOverlapAddSize(L) : 0;
    CL_OverlapWork &o = w.overlap;
    if (byTransform)
    {
        if (!o.fft || o.fft->getSize() != N)
            o.fft = std::make_unique<UT_FFT>(N);
        for (std::vector<float> *v : {&o.kre, &o.kim, &o.block, &o.pair, &o.re, &o.im,
                                      &o.out, &o.outIm})
            v->resize(size_t(N));
        // The reversed kernel's spectrum, made once for all passes.
        std::fill(o.block.begin(), o.block.end(), 0.0f);
        for (int q = 0; q < L; q++)
            o.block[size_t(q)] = kernel[L - 1 - q];
        o.fft->transformBlock(o.block.data(), nullptr, o.kre.data(), o.kim.data(), N);
    }
    std::vector<float> &original = w.original, &x = w.x, &y = w.y;
    original.assign(mySamples.begin(), mySamples.end());
    x.resize(static_cast<size_t>(m));
    y.resize(x.size() + (byTransform ? 2 * size_t(N) : size_t(L)));
    for (int pass = 0; pass < passes; pass++)
    {
        // Each pass convolves the previous pass's result.
        evaluate(float(-half), float(m - half - 1), x.data(), m);
        // A sample within 1e-5 of zero contributes nothing (summing, it is
        // skipped; the transform takes it as 0).
        if (byTransform)
            for (float &v : x)
                if (v <= 1e-5f && v >= -1e-5f)
                    v = 0.0f;
        std::fill(y.begin(), y.end(), 0.0f);
        bool stopped = false;
        if (byTransform)
            stopped = clOverlapAdd(o, x, L, N, pass, passes, y, scope);
        else
            for (int i = 0; i < m && !stopped; i++)
            {
                stopped = scope.poll(int((int64_t(pass) * m + i) * 100 /
                                         (int64_t(m) * passes)));
                float xi = x[size_t(i)];
                if (stopped || (xi <= 1e-5f && xi >= -1e-5f))
                    continue;
                float *yi = y.data() + i;
                for (int t = 0; t < L; t++)
                    yi[t] += xi * kernel[L - 1 - t];
            }
        if (stopped)
        {
            // An interrupted convolution leaves the track as it was, not
            // with the passes done so far.
            std::copy(original.begin(), original.end(), mySamples.begin());
            countHeld();
            return 1;
        }
        for (int j = 0; j < n; j++)
            mySamples[size_t(j)] = y[size_t(L - 1 + j)];
    }
    return 1;
}

namespace {

bool clOverlapAdd(CL_OverlapWork &w, const std::vector<float> &x, int L, int N, int pass,
                  int passes, std::vector<float> &y, CL_InterruptScope &scope)
{
    const int m = int(x.size());
    const int B = N - L + 1;
    UT_FFT &fft = *w.fft;
    std::vector<float> &block = w.block, &pair = w.pair, &re = w.re, &im = w.im,
                       &out = w.out, &outIm = w.outIm;
    const float *kre = w.kre.data(), *kim = w.kim.data();
    for (int at = 0; at < m; at += 2 * B)
    {
        if (scope.pollNow(int((int64_t(pass) * m + at) * 100 / (int64_t(m) * passes))))
            return true;
        const int countA = std::min(B, m - at);
        const int countB = std::max(0, std::min(B, m - at - B));
        std::fill(block.begin(), block.end(), 0.0f);
        std::fill(pair.begin(), pair.end(), 0.0f);
        std::copy(x.begin() + at, x.begin() + at + countA, block.begin());
        if (countB > 0)
            std::copy(x.begin() + at + B, x.begin() + at + B + countB, pair.begin());
        fft.transformBlock(block.data(), pair.data(), re.data(), im.data(), N);
        for (int i = 0; i < N; i++)
        {
            const float a = re[size_t(i)], b = im[size_t(i)];
            re[size_t(i)] = a * kre[i] - b * kim[i];
            im[size_t(i)] = a * kim[i] + b * kre[i];
        }
        fft.inverseBlock(re.data(), im.data(), out.data(), outIm.data(), N);
        // The product of two scaled transforms carries 1/N once.
        const float scale = float(N);
        for (int i = 0; i < countA + L - 1; i++)
            y[size_t(at + i)] += out[size_t(i)] * scale;
        for (int i = 0; countB > 0 && i < countB + L - 1; i++)
            y[size_t(at + B + i)] += outIm[size_t(i)] * scale;
    }
    return false;
}

} // namespace

static int clRunBlockFilter(CL_Track &track, std::vector<float> &samples,
                            const CL_BlockFilter &f, UT_FFT *plan,
                            CL_BlockWork &work, UT_Interrupt *interrupt)
{
    int n = f.n;
    if (!clBlockSizeOk(n) || !f.gains1 || !plan || plan->getSize() != n)
        return 0;
    UT_FFT &fft = *plan;
    int len = int(samples.size());
    if (len < 1)
        return 1;
    // The fractions come from a synth's parameters: one that is no number,
    // or lies outside 0 .. 1, would put the padding before the block or
    // its index past the int range. They are held to 0 .. 1 first (a pad
    // of 1 leaves no block, refused below as before).
    auto unit = [](float x) { return x >= 0.0f ? std::min(x, 1.0f) : 0.0f; };
    int p = int(std::trunc(unit(f.padFraction) * 0.5f * float(n)));
    int h = n - 2 * p;
    if (h < 2)
        return 0;
    int k = int(std::trunc(float(h) * unit(f.overlapFraction)));
    if (k >= h)
        k = int(std::floor(0.95 * h));
    if (k < 0)
        k = 0;
    int s = h - k;
    if (s < 1)
        return 0;
    CL_InterruptScope scope("Filtering Data", interrupt);
    if (!scope.started())
        return -1;

    std::vector<float> &window = work.window, &inverse = work.inverse;
    if (f.crossfade)
        clFilterWindow(n, window, inverse);
    // The crossfade's ramp over the overlap (only a crossfade reads it).
    std::vector<float> &ramp = work.ramp;
    if (f.crossfade)
    {
        ramp.assign(size_t(std::max(k, 1)), 0.0f);
        for (int i = 1; i <= k; i++)
            ramp[size_t(i - 1)] =
                float((std::sin(i * M_PI / (k + 1) - M_PI * 0.5) + 1.0) * 0.5);
    }

    // Every block reads the unfiltered track (with its extend rules past
    // its end): the filtered samples gather in out, and the track's own
    // samples stay as they are until the end.
    const CL_Track &input = track;
    const float *in = samples.data();
    // Every sample of out is written before it is read: the first block
    // starts at 0 and each block's overlap lies in the block before it
    // (s + k = h). So out needs only its size, which a kept buffer of the
    // last run over the same track has already.
    std::vector<float> &out = work.out;
    out.resize(samples.size());
    const size_t size = static_cast<size_t>(n);
    std::vector<float> &re = work.re, &im = work.im, &sre = work.sre,
                       &sim = work.sim, &ore = work.ore, &oim = work.oim;
    for (std::vector<float> *v : {&re, &im, &sre, &sim, &ore, &oim})
        v->resize(size);
    // The gains are read from copies kept with the block buffers: a callback
    // may rewrite the caller's tables between blocks, and without one the
    // copy costs less than one block's transform (reading a convolution
    // plan's spectrum in place instead measured slower, its tables lying
    // wherever the plan's first call put them).
    std::vector<float> &g1 = work.g1, &g2 = work.g2;
    g1.assign(f.gains1, f.gains1 + n);
    g2.clear();
    if (f.gains2)
        g2.assign(f.gains2, f.gains2 + n);
    int pair = 0;
    for (int64_t q = 0; q < len; q += 2 * int64_t(s), pair++)
    {
        if (scope.pollNow(int(q * 100 / len)))
            return -1; // interrupted: the track keeps its samples
        const int fill = f.crossfade ? h : s;
        for (std::vector<float> *v : {&re, &im})
        {
            std::fill(v->begin(), v->begin() + p, 0.0f);
            std::fill(v->begin() + p + fill, v->end(), 0.0f);
        }
        if (q + s + fill <= len)
            for (int i = 0; i < fill; i++)
            {
                re[size_t(p + i)] = in[q + i];
                im[size_t(p + i)] = in[q + s + i];
            }
        else
            for (int i = 0; i < fill; i++)
            {
                re[size_t(p + i)] = input.evaluateSingle(float(q + i));
                im[size_t(p + i)] = input.evaluateSingle(float(q + s + i));
            }
        if (f.crossfade)
            for (int i = 0; i < n; i++)
            {
                re[size_t(i)] *= window[size_t(i)];
                im[size_t(i)] *= window[size_t(i)];
            }
        fft.transformBlock(re.data(), im.data(), sre.data(), sim.data(), n);
        if (f.callback)
        {
            f.callback(f.data, n, f.binStep, f.gains1, f.gains2, int(q),
                       pair * 2);
            g1.assign(f.gains1, f.gains1 + n);
            if (f.gains2)
                g2.assign(f.gains2, f.gains2 + n);
        }
        const std::vector<float> &gi = f.gains2 ? g2 : g1;
        for (int i = 0; i < n; i++)
        {
            float a = sre[size_t(i)], b = sim[size_t(i)];
            if (f.complexGains)
            {
                float c = g1[size_t(i)], d = gi[size_t(i)];
                sre[size_t(i)] = a * c - b * d;
                sim[size_t(i)] = a * d + b * c;
            }
            else
            {
                sre[size_t(i)] = a * g1[size_t(i)];
                sim[size_t(i)] = b * gi[size_t(i)];
            }
        }
        fft.inverseBlock(sre.data(), sim.data(), ore.data(), oim.data(), n);
        if (f.crossfade)
            for (int i = 0; i < n; i++)
            {
                ore[size_t(i)] *= inverse[size_t(i)];
                oim[size_t(i)] *= inverse[size_t(i)];
            }
        const float *blocks[2] = {ore.data() + p, oim.data() + p};
        for (int b = 0; b < 2; b++)
        {
            int64_t at = q + int64_t(b) * s;
            bool first = q == 0 && b == 0;
            if (at >= len)
                continue;
            // The overlap with the block before is added (or crossfaded),
            // the rest written over.
            const float *v = blocks[b];
            float *o = out.data() + at;
            const int end = int(std::min<int64_t>(h, len - at));
            const int mixed = first ? 0 : std::min(k, end);
            if (f.crossfade)
                for (int i = 0; i < mixed; i++)
                    o[i] = ramp[size_t(i)] * v[i] + (1.0f - ramp[size_t(i)]) * o[i];
            else
                for (int i = 0; i < mixed; i++)
                    o[i] = o[i] + v[i];
            std::copy(v + mixed, v + end, o + mixed);
        }
    }
    samples.swap(out);
    return 1;
}

int CL_Track::filter(int n, float binStep, float overlapFraction,
                     float padFraction, float *gains1, float *gains2,
                     CL_FilterCallback callback, void *data, int crossfade,
                     UT_Interrupt *interrupt)
{
    CL_BlockFilter f{n,      binStep,  overlapFraction, padFraction, gains1,
                     gains2, callback, data,            crossfade,   false};
    CL_KeptFFT fft(n);
    CL_BlockWork work;
    return clRunBlockFilter(*this, mySamples, f, fft.get(), work, interrupt) != 0
               ? 1
               : 0;
}

int CL_Track::filterComplex(int n, float binStep, float overlapFraction,
                            float padFraction, float *re, float *im,
                            CL_FilterCallback callback, void *data,
                            int crossfade, UT_Interrupt *interrupt)
{
    if (!im)
        return filter(n, binStep, overlapFraction, padFraction, re, nullptr,
                      callback, data, crossfade, interrupt);
    CL_BlockFilter f{n,  binStep,  overlapFraction, padFraction, re,
                     im, callback, data,            crossfade,   true};
    CL_KeptFFT fft(n);
    CL_BlockWork work;
    return clRunBlockFilter(*this, mySamples, f, fft.get(), work, interrupt) != 0
               ? 1
               : 0;
}

int CL_Track::fftConvolve(const float *kernel, int L, float power,
                          UT_Interrupt *interrupt)
{
    const int N = fftChunkSize(L);
    if (N == 0 || L < 1 || !kernel)
        return 0;
    // One call: the transform kept by this thread serves it.
    CL_KeptFFT kept(N);
    if (!kept.get())
        return 0;
    CL_ConvolvePlan plan;
    plan.myWork->fft = kept.get();
    return fftConvolve(kernel, L, power, plan, interrupt);
}

int CL_Track::fftConvolve(const float *kernel, int L, float power,
                          CL_ConvolvePlan &plan, UT_Interrupt *interrupt)
{
    int N = fftChunkSize(L);
    if (N == 0 || L < 1 || !kernel)
        return 0;
    CL_ConvolvePlan::Work &w = *plan.myWork;
    if (!w.fft || w.fft->getSize() != N)
    {
        if (!clBlockSizeOk(N))
            return 0;
        if (!w.own || w.own->getSize() != N)
            w.own = std::make_unique<UT_FFT>(N);
        w.fft = w.own.get();
    }
    UT_FFT *fft = w.fft;
    std::fprintf(stderr, "Using a FFT convolution with chunk = %d\n", N);
    // The kernel's spectrum, made again only for another kernel or power.
    const bool same = w.n == N && std::memcmp(&w.power, &power, sizeof(float)) == 0 &&
                      w.kernel.size() == size_t(L) &&
                      std::equal(kernel, kernel + L, w.kernel.begin(),
                                 [](float a, float b) {
                                     return std::memcmp(&a, &b, sizeof(float)) == 0;
                                 });
    if (!same)
    {
        w.n = 0;
        w.kernel.assign(kernel, kernel + L);
        w.power = power;
        w.padded.assign(size_t(N), 0.0f);
        std::copy(kernel, kernel + L, w.padded.begin());
        w.kre.resize(size_t(N));
        w.kim.resize(size_t(N));
        float *kre = w.kre.data(), *kim = w.kim.data();
        // One transform serves the kernel and every block.
        fft->transformBlock(w.padded.data(), nullptr, kre, kim, N);
        if (power > 1.0f)
            for (int i = 0; i < N; i++)
            {
                float r = std::hypot(kre[i], kim[i]);
                float phi = std::atan2(kim[i], kre[i]);
                float rp = std::pow(r, power);
                kre[i] = rp * std::cos(power * phi);
                kim[i] = rp * std::sin(power * phi);
            }
        // The inverse transforms are unscaled: the spectrum takes the
        // factor N (a power of two, so the samples come out the same as
        // when scaled after).
        for (int i = 0; i < N; i++)
        {
            kre[i] *= float(N);
            kim[i] *= float(N);
        }
        w.n = N;
    }
    float rate = myClip ? myClip->getRate() : 1.0f;
    CL_BlockFilter f{N,          rate / float(N), (float(L) + 0.5f) / float(N),
                     0.0f,       w.kre.data(),    w.kim.data(),
                     nullptr,    nullptr,         0,
                     true};
    int done = clRunBlockFilter(*this, mySamples, f, fft, w.block, interrupt);
    if (done == 0)
        return 0;
    if (done < 0)
        return 1; // interrupted: left as it was
    countHeld();
    return 1;
}

// ---------------------------------------------------------------------------
// Reshaping

void CL_Track::despike(float threshold, float effect, int maxWidth, UT_Interrupt *interrupt)
{
    int n = getLength();
    if (n < 3)
        return;
    CL_InterruptScope scope("Despiking Data", interrupt);
    if (!scope.started())
        return;
    float *d = mySamples.data();
    float prev = 0.0f;
    for (int i = 0; i <= n - 3; i++)
    {
        if (scope.poll(int(int64_t(i + 1) * 100 / (n - 2))))
            break;
        if (std::fabs(d[i + 1] - d[i]) > threshold)
        {
            int W = i + 1 + maxWidth < n ? maxWidth : n - 2 - i;
            int found = 0, fallback = 0;
            for (int k = 1; k <= W; k++)
            {
                float delta = d[i + 1 + k] - d[i];
                if (std::fabs(delta) < float(k) * threshold)
                {
                    if (!found ||
                        std::fabs(delta - prev) <
                            std::fabs((d[i + 1 + found] - d[i]) - prev))
                        found = k;
                }
                else if (!found &&
                         (!fallback ||
                          std::fabs(delta) <
                              std::fabs(d[i + 1 + fallback] - d[i])))
                    fallback = k;
            }
            int best = found ? found : fallback;
            float a = d[i], b = d[i + best + 1];
            for (int m = 1; m <= best; m++)
            {
                float t = float(m) / float(best + 1);
                d[i + m] = (1.0f - effect) * d[i + m] +
                           effect * (t * b + (1.0f - t) * a);
            }
        }
        prev = d[i + 1] - d[i];
    }
}

int CL_Track::resample(float *out, int count, int method, int scale,
                       int wrap, float period, UT_Interrupt *interrupt) const
{
    return CLresample(mySamples.data(), getLength(), out, count, method,
                      scale, wrap, period, interrupt);
}

int CL_Track::resampleRange(float *out, int count, float first, float last,
                            int method, int scale, int wrap, float period,
                            UT_Interrupt *interrupt,
                            std::vector<float> *scratch) const
{
    if (last < first)
        std::swap(first, last);
    double a = std::floor(double(first) + 0.5);
    double b = std::floor(double(last) + 0.5);
    double width = b - a + 1.0;
    if (!(width >= 1.0) || width > double(theMaxRangeValues))
        return 0;
    int S = int(width);
    if (a >= 0 && b < getLength())
        return CLresample(mySamples.data() + int64_t(a), S, out, count,
                          method, scale, wrap, period, interrupt);
    std::vector<float> own;
    std::vector<float> &buffer = scratch ? *scratch : own;
    buffer.resize(static_cast<size_t>(S));
    evaluate(float(a), float(b), buffer.data(), S);
    return CLresample(buffer.data(), S, out, count, method, scale, wrap,
                      period, interrupt);
}

int CLclassifySlopes(int *flags, const float *src, int n)
{
    if (n < 3)
        return 0;
    flags[0] = 2;
    for (int i = 1; i < n; i++)
    {
        float d = src[i] - src[i - 1];
        flags[i] = d > 0 ? 1 : (d < 0 ? -1 : 0);
    }
    double angleSum = 0.0;
    int runs = 0;
    int i = 1;
    while (i < n)
    {
        if (flags[i] == 0)
        {
            i++;
            continue;
        }
        int j = i;
        while (j + 1 < n && flags[j + 1] == flags[i])
            j++;
        if (j > i)
        {
            int steep = i;
            for (int m = i; m <= j; m++)
                if (std::fabs(src[m] - src[m - 1]) >
                    std::fabs(src[steep] - src[steep - 1]))
                    steep = m;
            for (int m = i; m <= j; m++)
                if (m != steep)
                    flags[m] = 0;
            angleSum += std::atan(std::fabs(src[steep] - src[steep - 1])) *
                        180.0 / M_PI;
            runs++;
        }
        i = j + 1;
    }
    if (runs > 0)
    {
        double mean = angleSum / runs;
        for (int m = 1; m < n; m++)
            if ((flags[m] == 1 || flags[m] == -1) &&
                std::atan(std::fabs(src[m] - src[m - 1])) * 180.0 / M_PI <
                    0.8 * mean)
                flags[m] = 0;
    }
    return n;
}

int CLresample(const float *src, int S, float *dst, int D, int method,
               int scale, int wrap, float period, UT_Interrupt *interrupt)
{
    if (D < 1 || S < 1)
        return 1;
    if (S == D)
    {
        std::copy(src, src + S, dst);
        return 1;
    }
    if (method == 3 && S < 3)
        return 0;
    CL_InterruptScope scope("Resampling Data", interrupt);
    if (!scope.started())
        return 1;
    double r = D == 1 ? 0.0 : double(S - 1) / double(D - 1);
    auto at = [&](int64_t i) { return src[std::min<int64_t>(std::max<int64_t>(i, 0), S - 1)]; };
    if (method == 3)
    {
        std::vector<int> flags(static_cast<size_t>(S));
        CLclassifySlopes(flags.data(), src, S);
        // The slope of step i (from i-1 to i) when it is unmarked, else a
        // neighbour's.
        auto slopeOf = [&](int i) -> float {
            for (int off : {-1, 1})
            {
                int j = i + off;
                if (j >= 1 && j < S && flags[size_t(j)] == 0)
                    return src[j] - src[j - 1];
            }
            int lo = std::max(i - 2, 0), hi = std::min(i + 1, S - 1);
            return hi > lo ? (src[hi] - src[lo]) * 0.5f : 0.0f;
        };
        dst[0] = src[0];
        int k = 1;
        float carried = 0.0f;
        bool carry = false;
        for (int i = 1; i < S && k < D; i++)
        {
            bool crossed = false;
            while (k < D && double(k) * r <= double(i) + 1e-9)
            {
                if (scope.poll(int(int64_t(k) * 100 / D)))
                    return 1;
                float f = float(double(k) * r - (i - 1));
                float v;
                if (flags[size_t(i)] == 0)
                    v = src[i - 1] + f * (src[i] - src[i - 1]);
                else if (f >= 1.0f - 1e-6f)
                    v = src[i];
                else
                    v = src[i - 1] + f * slopeOf(i);
                if (carry)
                {
                    v = carried + (v - src[i - 1]);
                    carry = false;
                }
                dst[k++] = v;
                crossed = true;
            }
            // A rising jump that falls between two destination positions is
            // carried into the next value.
            if (!crossed && flags[size_t(i)] == 1)
            {
                carried = src[i];
                carry = true;
            }
        }
        float last = S > 1 ? src[S - 1] - src[S - 2] : 0.0f;
        for (; k < D; k++)
            dst[k] = src[S - 1] + float(double(k) * r - (S - 1)) * last;
        return 1;
    }
    if (method == 1 && S < D && !(wrap && period > 0.0f))
    {
        // Linear interpolation into more values: blocks of plain
        // interpolation between neighbours, the last source value held
        // past the end, with the interrupt asked between blocks. Constant
        // area scales every value by the source step, as below.
        const float area = scale ? float(r) : 1.0f;
        for (int k0 = 0; k0 < D; k0 += 65536)
        {
            if (scope.pollNow(int(int64_t(k0) * 100 / D)))
                return 1;
            const int k1 = std::min(D, k0 + 65536);
            for (int k = k0; k < k1; k++)
            {
                double x = double(k) * r;
                int64_t i = int64_t(x);
                float a, b;
                if (i + 1 < S)
                    a = src[i], b = src[i + 1];
                else
                    a = b = src[std::min<int64_t>(i, S - 1)];
                float f = float(x - double(i));
                const float v = (1.0f - f) * a + f * b;
                dst[k] = scale ? v * area : v;
            }
        }
        return 1;
    }
    for (int k = 0; k < D; k++)
    {
        if (scope.poll(int(int64_t(k) * 100 / D)))
            return 1;
        double x = double(k) * r;
        float v;
        if (method == 0)
            v = at(int64_t(std::trunc(x + 0.5)));
        else if (method == 1 && S >= D)
        {
            double lo = std::max(x - r * 0.5, 0.0), hi = x + r * 0.5;
            int64_t i0 = int64_t(std::floor(lo + 0.5));
            int64_t i1 = std::min<int64_t>(int64_t(std::floor(hi + 0.5)), S - 1);
            double sum = 0.0, weight = 0.0;
            for (int64_t i = std::max<int64_t>(i0, 0); i <= i1; i++)
            {
                double ov = std::min(hi, i + 0.5) - std::max(lo, i - 0.5);
                if (ov > 0)
                {
                    sum += ov * src[i];
                    weight += ov;
                }
            }
            // A box of no width (one destination value) holds no sample:
            // nothing is divided and the value is 0.
            v = float(weight != 0.0 ? sum / weight : sum);
        }
        else if (method == 1)
        {
            int64_t i = int64_t(std::trunc(x));
            float a = i >= S ? src[S - 1] : src[i];
            int64_t j = int64_t(std::trunc(x + 1.0));
            float b = j >= S ? a : src[j];
            if (wrap && period > 0.0f)
            {
                if (b - a > period * 0.5f)
                    b -= float(std::trunc((b - a) / period + 1.0f)) * period;
                else if (a - b > period * 0.5f)
                    b += float(std::trunc((a - b) / period + 1.0f)) * period;
            }
            float f = float(x - double(i));
            v = (1.0f - f) * a + f * b;
        }
        else
        {
            int64_t i = std::min<int64_t>(int64_t(std::trunc(x)), S - 1);
            float t = float(x - double(i));
            float y0 = src[i];
            float y1 = i + 1 < S ? src[i + 1] : y0;
            float s0 = i + 1 >= S ? 0.0f
                       : i == 0   ? src[1] - src[0]
                                  : (src[i + 1] - src[i - 1]) * 0.5f;
            float s1 = i + 2 < S   ? (src[i + 2] - src[i]) * 0.5f
                       : i + 1 < S ? src[i + 1] - src[i]
                                   : 0.0f;
            float c[4];
            CLcubicSegment(0.0f, y0, s0, 1.0f, y1, s1, c);
            v = ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
        }
        dst[k] = scale ? v * float(r) : v;
    }
    return 1;
}

void CL_Track::quantize(float upper, float lower, int mode, float step,
                        float offset, int keepInRange, int first, int last)
{
    int n = getLength();
    if (mode == 0 || first > last || n < 1 || step == 0.0f)
        return;
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    for (int i = first; i <= last; i++)
    {
        float v = (mySamples[size_t(i)] - offset) / step;
        v = mode == 1 ? std::ceil(v) : mode == 2 ? std::floor(v)
                                                 : std::floor(v + 0.5f);
        float r = v * step + offset;
        if (keepInRange)
        {
            if (r > upper)
                r -= step;
            else if (r < lower)
                r += step;
        }
        mySamples[size_t(i)] = r;
    }
}

float CLlimitValue(float a, float b, int mode, float v)
{
    if (mode < 1 || mode > 3)
        return v;
    float lo = std::min(a, b), hi = std::max(a, b);
    float range = hi - lo;
    if (range < 1e-5f)
        return lo;
    if (v >= lo && v <= hi)
        return v;
    if (mode == 1)
        return v < lo ? lo : hi;
    float loop = std::fmod(v - lo, range);
    if (loop < 0)
        loop += range;
    loop += lo;
    if (mode == 2)
        return loop;
    double c = v > hi ? std::trunc(std::fabs(v - lo) / range)
                      : std::trunc(std::fabs(hi - v) / range);
    return std::fmod(c, 2.0) != 0.0 ? hi - (loop - lo) : loop;
}

void CL_Track::limit(float a, float b, int mode, int first, int last)
{
    int n = getLength();
    if (n < 1 || mode == 0)
        return;
    first = std::min(std::max(first, 0), n);
    last = std::min(std::max(last, 0), n);
    auto apply = [&](int from, int to) {
        for (int i = from; i < to; i++)
            mySamples[size_t(i)] = CLlimitValue(a, b, mode, mySamples[size_t(i)]);
    };
    if (last >= first)
        apply(first, last);
    else
    {
        apply(first, n - 1);
        apply(0, last);
    }
}

// ---------------------------------------------------------------------------
// Mixing

void CL_Track::blendWith(float index, const float *values, int n, float mix,
                         float period, const CL_Envelope *envelope,
                         const CL_Track *weights)
{
    int len = getLength();
    float start = myClip ? myClip->getStart() : 0.0f;
    double k0 = std::trunc(double(index) - start + 0.5);
    for (int j = 0; j < n; j++)
    {
        double at = k0 + j;
        if (at < 0 || at >= len)
            continue;
        int i = int(at);
        float w = envelope ? envelope->evaluate(float(at) + start)
                           : CLweightAt(weights, i, len);
        float a = mySamples[size_t(i)], b = values[j];
        if (period > 0.0f)
            mySamples[size_t(i)] =
                CLblendValue(a, b, 1.0f - mix, w, period);
        else
            mySamples[size_t(i)] = (1.0f - w * (1.0f - mix)) * a + w * b;
    }
}

void CL_Track::blendShape(float index, const float *values, int n, float mix,
                          const CL_Envelope &envelope, float period)
{
    blendWith(index, values, n, mix, period, &envelope, nullptr);
}

void CL_Track::blendTrack(float index, const float *values, int n, float mix,
                          const CL_Track *weights, float period)
{
    blendWith(index, values, n, mix, period, nullptr, weights);
}

void CL_Track::mixIn(const CL_Track &source, float time, int clearFirst)
{
    if (clearFirst)
        constant(0.0f);
    float rate = myClip ? myClip->getRate() : 1.0f;
    double o = std::trunc(double(time) * rate);
    int len = getLength();
    for (int k = 0; k < source.getLength(); k++)
    {
        double at = o + k;
        if (at < 0)
            continue;
        if (at >= len)
            break;
        mySamples[size_t(at)] += source.mySamples[size_t(k)];
    }
}

int CL_Track::findRises(float threshold, std::vector<float> &times,
                        std::vector<float> &values) const
{
    float rate = myClip ? myClip->getRate() : 1.0f;
    int runs = 0;
    int n = getLength();
    int i = 0;
    while (i < n)
    {
        if (mySamples[size_t(i)] > threshold)
        {
            times.push_back(float(i) / rate);
            values.push_back(mySamples[size_t(i)]);
            runs++;
            while (i < n && mySamples[size_t(i)] > threshold)
                i++;
        }
        i++;
    }
    return runs;
}

// ---------------------------------------------------------------------------
// Pitch shifting

namespace {

// The grain sizes and window of one pitch factor.
struct CL_Grain
{
    float factor = 0.0f; // 2^-pitch, as asked
    float f = 1.0f;      // the stretch, at least 1
    bool up = true;
    int width = 0;       // W
    int before = 0;      // a: samples before the grain's centre
    std::vector<float> window;

    void setUp(float pitchFactor, int hop)
    {
        factor = pitchFactor;
        up = pitchFactor <= 1.0f;
        f = pitchFactor < 1.0f ? 1.0f / pitchFactor : pitchFactor;
        width = std::max(int(std::trunc(float(hop) * f + 0.5f)), 1);
        before = width / 2;
        int d = std::abs(2 * (width - before - hop / 2));
        window.assign(size_t(width), 1.0f);
        for (int i = 1; i <= d && i <= width; i++)
        {
            float fade = float(0.5 - 0.5 * std::cos(i * M_PI / (d + 1)));
            window[size_t(i - 1)] = std::min(window[size_t(i - 1)], fade);
            window[size_t(width - i)] = std::min(window[size_t(width - i)], fade);
        }
    }
};

// Linear interpolation of v at x, held to [0, size - 1].
float clInterpAt(const std::vector<float> &v, double x)
{
    if (v.empty())
        return 0.0f;
    double last = double(v.size() - 1);
    x = std::min(std::max(x, 0.0), last);
    size_t i = size_t(x);
    if (i >= v.size() - 1)
        return v.back();
    float t = float(x - double(i));
    return (1.0f - t) * v[i] + t * v[i + 1];
}

} // namespace

int CL_Track::pitchShift(float pitch, int hop, const CL_Track *pitchTrack,
                         CL_PitchCallback callback, void *data,
                         UT_Interrupt *interrupt)
{
    int n = getLength();
    // The stretch is at most 4, so a grain reads at most a few hops.
    if (hop < 1 || int64_t(hop) * 16 > theMaxRangeValues || n < 1)
        return 0;
    CL_InterruptScope scope("Pitch Shifting", interrupt);
    if (!scope.started())
        return 1;
    float rate = myClip ? myClip->getRate() : 1.0f;
    float start = myClip ? myClip->getStart() : 0.0f;
    auto pitchAt = [&](int64_t q, int block) {
        float p = pitch;
        if (pitchTrack)
        {
            const CL_Clip *pc = pitchTrack->getClip();
            float prate = pc ? pc->getRate() : 1.0f;
            float pstart = pc ? pc->getStart() : 0.0f;
            float at = (start + float(hop / 2) + float(q)) / rate * prate - pstart;
            p = pitchTrack->evaluateSingle(at);
        }
        else if (callback)
            p = callback(data, int(hop / 2 + q), block);
        if (!(p == p))
            p = 0.0f;
        p = std::min(std::max(p, -2.0f), 2.0f);
        return std::pow(2.0f, -p);
    };
    std::vector<float> out(size_t(n), 0.0f), read, grain;
    CL_Grain g;
    g.setUp(pitchAt(0, 0), hop);
    int block = 0;
    for (int64_t q = 0; q < n; q += hop, block++)
    {
        if (scope.pollNow(int(q * 100 / n)))
            return 1; // the track keeps its samples
        int W = g.width, a = g.before;
        grain.assign(size_t(W), 0.0f);
        if (!g.up)
        {
            read.resize(size_t(hop));
            for (int i = 0; i < hop; i++)
                read[size_t(i)] = evaluateSingle(float(q + i));
            for (int j = -a; j < W - a; j++)
                grain[size_t(j + a)] =
                    clInterpAt(read, double(j) / g.f + double(hop / 2));
        }
        else
        {
            int e = W - hop;
            int b0 = int(std::trunc(float(e) * g.f / 2.0f));
            int b1 = std::max(int(std::trunc(float(W) - float(e) * g.f)), 0);
            // W + b0 + b1 samples end before the last positions the grain
            // reads, (W - 1) f, once the stretch exceeds 5/3 (an octave up
            // reads 3 hops for a grain that spans 4): the rest of the
            // grain would hold the buffer's last sample. The grain reads
            // the track on through its last position instead.
            int count = std::max(W + b0 + b1, int(std::trunc(double(W - 1) * g.f)) + 2);
            read.resize(size_t(count));
            for (int i = 0; i < count; i++)
                read[size_t(i)] = evaluateSingle(float(q - b0 + i));
            double limit = double(W) * g.f;
            for (int j = 0; j < W; j++)
                grain[size_t(j)] =
                    clInterpAt(read, std::min(double(j) * g.f, limit));
        }
        int64_t centre = q + hop / 2;
        for (int j = -a; j < W - a; j++)
        {
            int64_t at = centre + j;
            if (at < 0 || at >= n)
                continue;
            float w = (q == 0 && j < 0) ? 1.0f : g.window[size_t(j + a)];
            out[size_t(at)] += grain[size_t(j + a)] * w;
        }
        float next = pitchAt(q + hop, block + 1);
        if (std::fabs(next - g.factor) >= 1e-5f)
            g.setUp(next, hop);
    }
    mySamples.swap(out);
    countHeld();
    return 1;
}
