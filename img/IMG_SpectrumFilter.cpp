/*
 * Filters an image in place by multiplying its two-dimensional spectrum by a table of n x n real
 * gains. The masked channels go through in pairs, one as the real and one as the imaginary part of
 * a complex plane, so one pass serves two channels. Each pass transforms the rows, then takes the
 * columns forward, scales them and brings them back, then returns the rows and rounds them into
 * the raster. The work buffers belong to the object and are reused while the size stays the same,
 * so one object cannot run two filterings at once.
 */
#include "img/IMG_SpectrumFilter.h"

#include <algorithm>
#include <cmath>

#include "img/IMG_Raster.h"
#include "math/UT_FFTKernels.h"
#include "util/UT_Interrupt.h"

namespace {

// Columns transformed together: read as runs of this many floats a row.
const int theBlock = 16;

// The operation of one filtering on the caller's interrupt; without one
// (null) the filtering runs unpolled.
struct SpectrumScope {
    // Declared before ok, whose initializer reads it.
    UT_Interrupt *boss;
    int ok;
    explicit SpectrumScope(UT_Interrupt *interrupt)
        : boss(interrupt), ok(!boss || boss->opStart("Filtering"))
    {
    }
    // Closes the operation on every way out of the caller, also after a refused opStart.
    ~SpectrumScope()
    {
        if (boss)
            boss->opEnd();
    }
    bool stop() const { return boss && boss->opInterrupt(); }
};

// Smallest l with 2^l >= n: 1024 gives 10, and so does 1000, since other sizes round up.
int log2Of(int n)
{
    int l = 0;
    while ((1 << l) < n)
        l++;
    return l;
}

long long stored(float v, long long max)
{
    // Written as a negated test so that a NaN also ends as 0.
    if (!(v > 0.0f))
        return 0;
    if (v >= float(max))
        return max;
    // Rounds halves up: with max 255, 254.5 gives 255 and 0.4 gives 0.
    return (long long)std::floor(v + 0.5f);
}

} // namespace

IMG_SpectrumFilter::IMG_SpectrumFilter() = default;
IMG_SpectrumFilter::~IMG_SpectrumFilter() = default;

// Counts the floats that prepare allocates, so the two must change together: two planes, two
// column blocks and four lines. For n = 1024 that is 2134016 floats. The sum is done in double, so
// N * N cannot overflow an int.
double IMG_SpectrumFilter::workBytes(int n)
{
    const double N = n;
    return (2.0 * N * N + 2.0 * theBlock * N + 4.0 * N) * sizeof(float);
}

void IMG_SpectrumFilter::prepare(int n)
{
    if (myN == n)
        return;
    myKernels.reset(new UT_FFTKernels(log2Of(n)));
    const size_t N = size_t(n);
    myRe.assign(N * N, 0.0f);
    myIm.assign(N * N, 0.0f);
    myBlockRe.assign(N * theBlock, 0.0f);
    myBlockIm.assign(N * theBlock, 0.0f);
    myLineRe.assign(N, 0.0f);
    myLineIm.assign(N, 0.0f);
    myOutRe.assign(N, 0.0f);
    myOutIm.assign(N, 0.0f);
    myN = n;
}

// Returns 0 when the raster was left untouched, and 1 once filtering has begun, even if an
// interrupt cut it short.
int IMG_SpectrumFilter::apply(IMG_Raster &r, const float *gains,
                              UT_Interrupt *interrupt)
{
    const int n = r.getSpectrumSize();
    const int W = r.getXres(), H = r.getYres();
    if (!gains || !r.getPixels() || n == 0 || W < 1 || H < 1)
        return 0;
    int channels[4], count = 0;
    for (int c = 0; c < 4; c++)
        if (r.getChannelMask() & (1 << c))
            channels[count++] = c;
    if (count == 0)
        return 0;
    SpectrumScope scope(interrupt);
    if (!scope.ok)
        return 0;
    prepare(n);
    const bool deep = r.getDepth() == 1;
    const long long max = deep ? 65535 : 255;
    unsigned char *p8 = deep ? nullptr : &r.getRaster()->r;
    unsigned short *p16 = deep ? &r.getRaster16()->r : nullptr;
    const size_t N = size_t(n);
    // Applied on the rows and again on the columns, which gives the 1/n^2 that a forward and
    // inverse pair needs; the inverse runs are scaled by 1.
    const float forward = 1.0f / float(n);
    // The gains hold frequency k of a line at (k + c) mod n.
    const int c = n / 2 - 1;
    float *re = myRe.data(), *im = myIm.data();

    // The two channels separate again only if the gains at frequencies k and -k are equal;
    // otherwise each leaks into the other. An odd last channel runs with a zero imaginary part.
    for (int k = 0; k < count; k += 2) {
        const int a = channels[k], b = k + 1 < count ? channels[k + 1] : -1;
        // Rows forward: the image's rows; the padding rows stay zero.
        for (int y = 0; y < H; y++) {
            if ((y & 63) == 63 && scope.stop())
                return 1;
            const size_t row = size_t(y) * size_t(W) * 4;
            for (int x = 0; x < W; x++) {
                const size_t i = row + size_t(x) * 4;
                myLineRe[size_t(x)] = deep ? float(p16[i + a]) : float(p8[i + a]);
                myLineIm[size_t(x)] =
                    b < 0 ? 0.0f : deep ? float(p16[i + b]) : float(p8[i + b]);
            }
            // Needs W <= n, as the fill after the loop needs H <= n.
            std::fill(myLineRe.begin() + W, myLineRe.end(), 0.0f);
            std::fill(myLineIm.begin() + W, myLineIm.end(), 0.0f);
            myKernels->runInto(myLineRe.data(), myLineIm.data(), re + size_t(y) * N,
                               im + size_t(y) * N, forward, forward);
        }
        // The planes outlive a call, so a taller image filtered earlier at the same n may have
        // left rows here.
        std::fill(myRe.begin() + size_t(H) * N, myRe.end(), 0.0f);
        std::fill(myIm.begin() + size_t(H) * N, myIm.end(), 0.0f);

        // Columns: forward, times the gains, back; in blocks of columns
        // gathered row by row. Only the image's rows are needed after.
        for (int s0 = 0; s0 < n; s0 += theBlock) {
            if (scope.stop())
                return 1;
            const int bw = std::min(theBlock, n - s0);
            for (size_t y = 0; y < N; y++)
                for (int j = 0; j < bw; j++) {
                    // Lays each column out contiguously, as the transform reads it.
                    myBlockRe[size_t(j) * N + y] = re[y * N + size_t(s0 + j)];
                    myBlockIm[size_t(j) * N + y] = im[y * N + size_t(s0 + j)];
                }
            for (int j = 0; j < bw; j++) {
                float *cr = &myBlockRe[size_t(j) * N], *ci = &myBlockIm[size_t(j) * N];
                myKernels->runInto(cr, ci, myOutRe.data(), myOutIm.data(), forward,
                                   forward);
                // With n = 8, c is 3: frequency 0 reads gain column 3, and frequency 5, which
                // stands for -3, reads column 0. Rows are wrapped the same way below.
                const size_t col = size_t((s0 + j + c) % n);
                // The inverse transforms the conjugate and conjugates back.
                for (size_t y = 0; y < N; y++) {
                    const float g = gains[((y + size_t(c)) % N) * N + col];
                    cr[y] = myOutRe[y] * g;
                    ci[y] = -myOutIm[y] * g;
                }
                myKernels->runInto(cr, ci, myOutRe.data(), myOutIm.data(), 1.0f,
                                   -1.0f);
                std::copy(myOutRe.begin(), myOutRe.end(), cr);
                std::copy(myOutIm.begin(), myOutIm.end(), ci);
            }
            for (int y = 0; y < H; y++)
                for (int j = 0; j < bw; j++) {
                    re[size_t(y) * N + size_t(s0 + j)] = myBlockRe[size_t(j) * N + size_t(y)];
                    im[size_t(y) * N + size_t(s0 + j)] = myBlockIm[size_t(j) * N + size_t(y)];
                }
        }

        // Rows back, the image's only, rounded into the channels.
        for (int y = 0; y < H; y++) {
            if ((y & 63) == 63 && scope.stop())
                return 1;
            float *lr = re + size_t(y) * N, *li = im + size_t(y) * N;
            // Overwrites the plane, which is free to be scratch by now because the next pair
            // refills it.
            for (size_t x = 0; x < N; x++)
                li[x] = -li[x];
            myKernels->runInto(lr, li, myOutRe.data(), myOutIm.data(), 1.0f, -1.0f);
            const size_t row = size_t(y) * size_t(W) * 4;
            for (int x = 0; x < W; x++) {
                const size_t i = row + size_t(x) * 4;
                if (deep) {
                    // stored has already limited the value to 0..max, so the cast loses nothing.
                    p16[i + a] = (unsigned short)stored(myOutRe[size_t(x)], max);
                    if (b >= 0)
                        p16[i + b] =
                            (unsigned short)stored(myOutIm[size_t(x)], max);
                } else {
                    p8[i + a] = (unsigned char)stored(myOutRe[size_t(x)], max);
                    if (b >= 0)
                        p8[i + b] =
                            (unsigned char)stored(myOutIm[size_t(x)], max);
                }
            }
        }
    }
    return 1;
}
