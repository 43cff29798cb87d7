// The vector row kernels of the filters against the plain loops they
// replace, kept here as references: integer convolution, 8-bit "over" and
// the recursive blur give the same bytes on random rasters and parameters
// (edges, odd widths, masks, both depths, shifts past 31, blur weights
// whose running sums outgrow 32 bits) at every instruction-set level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "img/IMG_Raster.h"
#include "img/IMG_RowKernels.h"
#include "util/UT_Env.h"
#include "tests/support/KvAllocCounter.h"

namespace {

// --- References: the loops as they were before the row kernels. ---------

template <class C, class Acc>
void refConvolve(C *pix, int W, int H, const int *kernel, int kw, int kh,
                 int shift, int mask, int keepEnergy)
{
    const long long max = sizeof(C) == 1 ? 255 : 65535;
    const int bx = kw / 2, by = kh / 2;
    std::vector<C> src(pix, pix + size_t(W) * H * 4);
    double e0[4] = {0, 0, 0, 0}, e1[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < src.size(); i++)
        e0[i & 3] += double(src[i]) * double(src[i]);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 4; c++) {
                if (!(mask & (1 << c)))
                    continue;
                Acc acc = 0;
                for (int j = 0; j < kh; j++)
                    for (int i = 0; i < kw; i++) {
                        int sy = y + j - by, sx = x + i - bx;
                        sy = sy < 0 ? 0 : sy >= H ? H - 1 : sy;
                        sx = sx < 0 ? 0 : sx >= W ? W - 1 : sx;
                        acc += Acc(kernel[j * kw + i]) *
                               Acc(src[(size_t(sy) * W + sx) * 4 + c]);
                    }
                long long v = (long long)acc >> shift;
                v = v < 0 ? 0 : v > max ? max : v;
                pix[(size_t(y) * W + x) * 4 + c] = C(v);
                e1[c] += double(v) * double(v);
            }
    if (!keepEnergy)
        return;
    double f[4];
    for (int c = 0; c < 4; c++)
        f[c] = e1[c] > 0 ? std::sqrt(e0[c] / e1[c]) : 1.0;
    for (size_t i = 0; i < size_t(W) * H * 4; i++) {
        const int c = int(i & 3);
        if (!(mask & (1 << c)) || !(e1[c] > 0))
            continue;
        const double v = double(pix[i]) * f[c];
        pix[i] = C(v >= double(max) ? max : (long long)v);
    }
}

void refOver88(uint8_t *d, const uint8_t *s, int n)
{
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned as = s[3];
        if (as == 255) {
            std::memcpy(d, s, 4);
            continue;
        }
        if (as == 0 && s[0] == 0 && s[1] == 0 && s[2] == 0)
            continue;
        unsigned k = 65535u - as * 257u;
        for (int c = 0; c < 4; c++) {
            unsigned v = (d[c] * k + (unsigned(s[c]) << 16) + 32768u) >> 16;
            d[c] = uint8_t(v > 255 ? 255 : v);
        }
    }
}

// The blur weights of an amount, as the raster derives them.
void blurWeights(float amount, int deep, unsigned long long &p,
                 unsigned long long &q)
{
    float f = 1.0f - amount;
    if (!(f >= 0.0f))
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    if (deep) {
        p = (unsigned long long)(f * 65536.0f + 0.5f);
        q = (unsigned long long)((1.0f - f) * 65536.0f + 0.5f);
    } else {
        // The two 8-bit weights always sum to 256: where both round up,
        // the running weight is the complement (else a white step wraps).
        const unsigned long long p8 = (unsigned long long)(f * 256.0f + 0.5f);
        unsigned long long q8 = (unsigned long long)((1.0f - f) * 256.0f + 0.5f);
        if (p8 + q8 > 256)
            q8 = 256 - p8;
        p = 257ull * p8;
        q = 257ull * q8;
    }
}

// Rows forward and back, then columns down and back up, over the
// rectangle (x, y, w, h) of a W-wide image.
template <class C>
void refBlur(C *pix, int W, int x, int y, int w, int h, int mask,
             unsigned long long p, unsigned long long q)
{
    auto step = [&](unsigned in, unsigned prev) {
        return unsigned((in * p + prev * q) >> 16);
    };
    for (int l = 0; l < h; l++) {
        C *line = pix + (size_t(y + l) * W + x) * 4;
        std::vector<C> saved(line, line + size_t(w) * 4);
        for (int c = 0; c < 4; c++) {
            if (!(mask & (1 << c)))
                continue;
            unsigned prev = line[c], run = saved[size_t(w - 1) * 4 + c];
            for (int k = 1; k < w; k++) {
                prev = step(saved[size_t(k) * 4 + c], prev);
                line[size_t(k) * 4 + c] = C(prev);
            }
            for (int k = w - 1; k >= 0; k--) {
                run = step(saved[size_t(k) * 4 + c], run);
                C &o = line[size_t(k) * 4 + c];
                o = C((unsigned(o) + run + 1) >> 1);
            }
        }
    }
    for (int col = 0; col < w; col++)
        for (int c = 0; c < 4; c++) {
            if (!(mask & (1 << c)))
                continue;
            auto at = [&](int r) -> C & {
                return pix[(size_t(y + r) * W + x + col) * 4 + c];
            };
            std::vector<C> saved(static_cast<size_t>(h));
            for (int r = 0; r < h; r++)
                saved[size_t(r)] = at(r);
            for (int r = 1; r < h; r++)
                at(r) = C(step(saved[size_t(r)], at(r - 1)));
            unsigned run = saved[size_t(h - 1)];
            for (int r = h - 1; r >= 0; r--) {
                run = step(saved[size_t(r)], run);
                at(r) = C((unsigned(at(r)) + run + 1) >> 1);
            }
        }
}

// --- Helpers. ---------------------------------------------------------------

const IMG_SimdLevel theLevels[] = {IMG_SIMD_NONE, IMG_SIMD_SSE2,
                                   IMG_SIMD_AVX2};

class IMG_RowKernelsTest : public ::testing::Test {
protected:
    void SetUp() override { IMG_Raster::resetCompositeStateForTest(); }
    void TearDown() override { IMG_Raster::resetCompositeStateForTest(); }
    std::mt19937 rng{20261214u};
    int pick(int lo, int hi)
    {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    }
    // Random pixels with the extremes of each depth mixed in.
    void fill(IMG_Raster &r)
    {
        const size_t n = size_t(r.getXres()) * r.getYres() * 4;
        const int max = r.getDepth() == 1 ? 65535 : 255;
        for (size_t i = 0; i < n; i++) {
            const int kind = pick(0, 9);
            const int v = kind == 0 ? 0 : kind == 1 ? max : pick(0, max);
            if (r.getDepth() == 1)
                static_cast<uint16_t *>(r.getPixels())[i] = uint16_t(v);
            else
                static_cast<uint8_t *>(r.getPixels())[i] = uint8_t(v);
        }
    }
    static size_t bytes(const IMG_Raster &r)
    {
        return size_t(r.getXres()) * r.getYres() * r.getBytesPerPixel();
    }
};

// Whether a and b hold the same bytes; the first differing offset in pos.
bool sameBytes(const IMG_Raster &a, const std::vector<uint8_t> &b,
               size_t &pos)
{
    const uint8_t *p = static_cast<const uint8_t *>(a.getPixels());
    for (pos = 0; pos < b.size(); pos++)
        if (p[pos] != b[pos])
            return false;
    return true;
}

TEST_F(IMG_RowKernelsTest, ConvolutionMatchesThePlainLoops)
{
    for (int round = 0; round < 120; round++) {
        const int deep = round & 1;
        const int W = round < 8 ? 1 + round : pick(1, 45);
        const int H = round < 8 ? 1 + (round >> 1) : pick(1, 9);
        const int kw = pick(1, 7), kh = pick(1, 5);
        std::vector<int> kernel(size_t(kw) * kh);
        // Small weights, large ones, and some whose sums need 64 bits.
        const int kind = pick(0, 5);
        const int reach = kind == 0 ? 2 : kind == 5 ? 40000000 : 300;
        for (int &k : kernel)
            k = pick(0, 3) == 0 ? 0 : pick(-reach, reach);
        const int shift = round % 7 == 0 ? pick(31, 40) : pick(0, 12);
        const int mask = round % 16;
        const int keep = pick(0, 1);
        IMG_Raster image(short(W), short(H), deep);
        fill(image);
        image.setChannelMask(mask & 1, mask & 2, mask & 4, mask & 8);
        std::vector<uint8_t> want(bytes(image));
        std::memcpy(want.data(), image.getPixels(), want.size());
        if (deep)
            refConvolve<uint16_t, long long>(
                reinterpret_cast<uint16_t *>(want.data()), W, H,
                kernel.data(), kw, kh, shift, mask, keep);
        else
            refConvolve<uint8_t, long long>(want.data(), W, H, kernel.data(),
                                            kw, kh, shift, mask, keep);
        const std::vector<uint8_t> start(
            static_cast<uint8_t *>(image.getPixels()),
            static_cast<uint8_t *>(image.getPixels()) + want.size());
        for (IMG_SimdLevel level : theLevels) {
            SCOPED_TRACE(testing::Message()
                         << "round " << round << " level " << level << " "
                         << W << "x" << H << " kernel " << kw << "x" << kh
                         << " shift " << shift << " mask " << mask
                         << " deep " << deep << " keep " << keep);
            std::memcpy(image.getPixels(), start.data(), start.size());
            image.convolveKernel(kernel.data(), kw, kh, shift, "test", keep,
                                 level);
            size_t pos = 0;
            ASSERT_TRUE(sameBytes(image, want, pos)) << "byte " << pos;
        }
    }
}

TEST_F(IMG_RowKernelsTest, EvenKernelHeightsReadEveryRow)
{
    // A column of 10, 20, 30, 40, 50 under the kernel (1, 1) of height 2:
    // row y sums rows y - 1 and y (the top row repeated above).
    const int kernel[2] = {1, 1};
    for (int wide = 0; wide < 2; wide++) {
        SCOPED_TRACE(wide);
        IMG_Raster image(1, 5, 0);
        for (int y = 0; y < 5; y++)
            image.getPixel(0, short(y))->r = uint8_t(10 * (y + 1));
        image.setChannelMask(1, 0, 0, 0);
        // Huge weights take the 64-bit sums; a shift brings them back.
        const int big[2] = {1 << 24, 1 << 24};
        image.convolveKernel(wide ? big : kernel, 1, 2, wide ? 24 : 0, "test",
                             0);
        const int want[5] = {20, 30, 50, 70, 90};
        for (int y = 0; y < 5; y++)
            EXPECT_EQ(image.getPixel(0, short(y))->r, want[y]) << y;
    }
}

TEST_F(IMG_RowKernelsTest, OverMatchesThePlainLoop)
{
    // The edge alphas (0 with and without colour, 255) and random ones,
    // rows of every length up to a few vectors.
    for (int n = 0; n < 70; n++) {
        std::vector<uint8_t> d(size_t(n) * 4), s(size_t(n) * 4);
        for (int i = 0; i < n; i++) {
            const int kind = pick(0, 4);
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : pick(0, 255);
            s[size_t(i) * 4 + 3] = uint8_t(a);
            for (int c = 0; c < 3; c++)
                // Premultiplied, but also colour above alpha (clamped).
                s[size_t(i) * 4 + c] =
                    uint8_t(kind == 0 ? 0 : kind == 4 ? pick(0, 255)
                                                      : pick(0, a));
            for (int c = 0; c < 4; c++)
                d[size_t(i) * 4 + c] = uint8_t(pick(0, 255));
        }
        std::vector<uint8_t> want = d;
        refOver88(want.data(), s.data(), n);
        for (IMG_SimdLevel level : theLevels) {
            SCOPED_TRACE(testing::Message() << "n " << n << " level " << level);
            std::vector<uint8_t> got = d;
            IMGoverRow88(got.data(), s.data(), n, level);
            ASSERT_EQ(got, want);
        }
    }

    // Through the raster's composite, with the source placed partly
    // outside the destination.
    IMG_Raster dst(37, 11, 0), src(20, 9, 0);
    fill(dst);
    fill(src);
    std::vector<uint8_t> want(bytes(dst));
    std::memcpy(want.data(), dst.getPixels(), want.size());
    for (int row = 0; row < 9 - 2; row++)
        refOver88(&want[(size_t(row) * 37 + 25) * 4],
                  static_cast<uint8_t *>(src.getPixels()) +
                      (size_t(row + 2) * 20) * 4,
                  12);
    dst.setOperation(IMG_COMP_OVER);
    dst.composite(&src, 25, -2);
    size_t pos = 0;
    EXPECT_TRUE(sameBytes(dst, want, pos)) << "byte " << pos;
}

TEST_F(IMG_RowKernelsTest, BlurMatchesThePlainLoops)
{
    // 0.998046875 makes the 8-bit backward sums outgrow 32 bits (they run
    // on 64 bits); 1.0 and 0.99 keep the running value near its bound.
    const float amounts[] = {0.5f, 0.9f, 0.1f, 1.0f, 0.99f, 0.998046875f,
                             0.0001f};
    int round = 0;
    for (float amount : amounts)
        for (int deep = 0; deep < 2; deep++)
        for (int single = 0; single < 2; single++) {
            round++;
            // One worker takes every line of the rows pass (groups of
            // eight and the rest); all workers take a few lines each.
            if (single)
                UTsetEnv("ZORB_THREAD_NOIMG", "1");
            else
                UTunsetEnv("ZORB_THREAD_NOIMG");
            IMG_Raster::resetCompositeStateForTest();
            const int W = pick(1, 150), H = pick(1, 40);
            const int mask = round % 3 == 0 ? 15 : pick(0, 15);
            // Sometimes a work rectangle inside the image.
            int x = 0, y = 0, w = W, h = H;
            if (round % 2 == 0 && W > 2 && H > 2) {
                x = pick(0, W / 2);
                y = pick(0, H / 2);
                w = pick(1, W - x);
                h = pick(1, H - y);
            }
            IMG_Raster image(short(W), short(H), deep);
            fill(image);
            image.setChannelMask(mask & 1, mask & 2, mask & 4, mask & 8);
            std::vector<uint8_t> want(bytes(image));
            std::memcpy(want.data(), image.getPixels(), want.size());
            unsigned long long p, q;
            blurWeights(amount, deep, p, q);
            if (deep)
                refBlur(reinterpret_cast<uint16_t *>(want.data()), W, x, y, w,
                        h, mask, p, q);
            else
                refBlur(want.data(), W, x, y, w, h, mask, p, q);
            const std::vector<uint8_t> start(
                static_cast<uint8_t *>(image.getPixels()),
                static_cast<uint8_t *>(image.getPixels()) + want.size());
            for (IMG_SimdLevel level : theLevels) {
                SCOPED_TRACE(testing::Message()
                             << "amount " << amount << " deep " << deep
                             << " level " << level << " " << W << "x" << H
                             << " rect " << x << "," << y << " " << w << "x"
                             << h << " mask " << mask);
                std::memcpy(image.getPixels(), start.data(), start.size());
                image.setWorkRect(short(x), short(y), short(w), short(h));
                image.blur(amount, level);
                size_t pos = 0;
                ASSERT_TRUE(sameBytes(image, want, pos)) << "byte " << pos;
            }
        }
    UTunsetEnv("ZORB_THREAD_NOIMG");
}

TEST_F(IMG_RowKernelsTest, TheLevelIsTheProcessorsWidest)
{
#if defined(__x86_64__) || defined(__i386__)
    // The flags the kernel reports for the first processor.
    std::ifstream in("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(in, line))
        if (line.compare(0, 5, "flags") == 0) {
            flags = " " + line.substr(line.find(':') + 1) + " ";
            break;
        }
    if (flags.empty())
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    const IMG_SimdLevel want =
        flags.find(" avx2 ") != std::string::npos   ? IMG_SIMD_AVX2
        : flags.find(" sse2 ") != std::string::npos ? IMG_SIMD_SSE2
                                                    : IMG_SIMD_NONE;
    EXPECT_EQ(IMGgetSimdLevel(), want) << flags;
#else
    EXPECT_EQ(IMGgetSimdLevel(), IMG_SIMD_NONE);
#endif
    // A level asked for runs at most at the processor's.
    for (IMG_SimdLevel level : theLevels) {
        SCOPED_TRACE(int(level));
        EXPECT_EQ(IMGusableSimdLevel(level),
                  level < IMGgetSimdLevel() ? level : IMGgetSimdLevel());
    }
}

TEST_F(IMG_RowKernelsTest, BlurReusesItsScratchMemory)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "allocations are not counted under the sanitizers";
#else
    IMG_Raster image(300, 200, 0);
    fill(image);
    image.blur(0.7f); // the first blur on this thread sizes the scratch
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    image.blur(0.7f);
    image.blur(0.2f);
    kvtest::allocationCounting = false;
    EXPECT_EQ(kvtest::allocationCount, 0);
#endif
}

} // namespace
