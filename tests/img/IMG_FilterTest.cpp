// Raster filters against scipy and numpy: 3x3 sharpening and edges, the
// gradient, the recursive blur, integer and image-kernel convolution with
// nearest-edge padding and the per-frequency gain filter; then the point
// operations, field lines, chroma key and alpha spans by hand values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "img/IMG_AlphaSpans.h"
#include "img/IMG_Raster.h"
#include "math/UT_FFT2D.h"
#include "math/UT_Pixel.h"
#include "tests/img/FixedPointRef.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

namespace {

class IMG_FilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IMG_Raster::resetCompositeStateForTest();
    }
    void TearDown() override
    {
        IMG_Raster::resetCompositeStateForTest();
    }
};

unsigned channel(const IMG_Raster &r, int x, int y, int c)
{
    const size_t i = size_t(y) * r.getXres() + x;
    return r.getDepth() == 1 ? (&r.getRaster16()[i].r)[c]
                             : (&r.getRaster()[i].r)[c];
}

void setChannel(IMG_Raster &r, int x, int y, int c, unsigned v)
{
    const size_t i = size_t(y) * r.getXres() + x;
    if (r.getDepth() == 1)
        (&r.getRaster16()[i].r)[c] = (unsigned short)v;
    else
        (&r.getRaster()[i].r)[c] = (unsigned char)v;
}

void randomFill(IMG_Raster &r, unsigned seed)
{
    std::mt19937 gen(seed);
    const unsigned max = r.getDepth() == 1 ? 65535 : 255;
    for (int y = 0; y < r.getYres(); y++)
        for (int x = 0; x < r.getXres(); x++)
            for (int c = 0; c < 4; c++)
                setChannel(r, x, y, c, gen() % (max + 1));
}

std::string imageJson(const IMG_Raster &r)
{
    std::ostringstream j;
    j << "[";
    for (int y = 0; y < r.getYres(); y++) {
        j << (y ? "," : "") << "[";
        for (int x = 0; x < r.getXres(); x++) {
            j << (x ? "," : "") << "[";
            for (int c = 0; c < 4; c++)
                j << (c ? "," : "") << channel(r, x, y, c);
            j << "]";
        }
        j << "]";
    }
    j << "]";
    return j.str();
}

// Runs the reference; want gets h * w * 4 values.
bool reference(const IMG_Raster &r, const std::string &mode,
               const std::string &extra, std::vector<double> &want)
{
    std::ostringstream j;
    j.precision(10);
    j << "{\"mode\": \"" << mode << "\", \"max\": "
      << (r.getDepth() == 1 ? 65535 : 255) << ", \"image\": " << imageJson(r)
      << extra << "}";
    kvtest::ScratchDir dir;
    std::string in = dir.file("in.json"), out = dir.file("out.json"), text;
    if (!kvtest::writeFile(in, j.str()))
        return false;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                           "/tests/img/filter_ref.py' '" + in + "' '" + out +
                           "'") != 0)
        return false;
    if (!kvtest::readFile(out, text))
        return false;
    for (char &c : text)
        if (c == '[' || c == ']' || c == ',')
            c = ' ';
    std::istringstream is(text);
    want.clear();
    double v;
    while (is >> v)
        want.push_back(v);
    return want.size() == size_t(r.getXres()) * r.getYres() * 4;
}

double worstDifference(const IMG_Raster &r, const std::vector<double> &want,
                       int channels = 4)
{
    double worst = 0;
    for (int y = 0; y < r.getYres(); y++)
        for (int x = 0; x < r.getXres(); x++)
            for (int c = 0; c < channels; c++) {
                double d = std::fabs(double(channel(r, x, y, c)) -
                                     want[(size_t(y) * r.getXres() + x) * 4 + c]);
                worst = std::max(worst, d);
            }
    return worst;
}

// The gradient pair of a pixel: two signed 16-bit integers in an 8-bit
// pixel, two signed 32-bit ones in a 16-bit pixel.
void gradientPair(const IMG_Raster &r, int x, int y, long long &gx,
                  long long &gy)
{
    if (r.getDepth() == 1) {
        int32_t p[2];
        std::memcpy(p, r.getPixel16(short(x), short(y)), 8);
        gx = p[0];
        gy = p[1];
    } else {
        int16_t p[2];
        std::memcpy(p, r.getPixel(short(x), short(y)), 4);
        gx = p[0];
        gy = p[1];
    }
}

// Every pair against the reference's first two channels.
void expectPairs(const IMG_Raster &r, const std::vector<double> &want)
{
    for (int y = 0; y < r.getYres(); y++)
        for (int x = 0; x < r.getXres(); x++) {
            long long gx, gy;
            gradientPair(r, x, y, gx, gy);
            const size_t i = (size_t(y) * r.getXres() + x) * 4;
            ASSERT_EQ(gx, (long long)want[i]) << x << "," << y;
            ASSERT_EQ(gy, (long long)want[i + 1]) << x << "," << y;
        }
}

#define NEED_PYTHON()                                                        \
    if (!kvtest::haveProgram("/usr/bin/python3"))                            \
    GTEST_SKIP() << "no python3"

} // namespace

TEST_F(IMG_FilterTest, IntegerKernelMatchesScipy)
{
    NEED_PYTHON();
    const int k3[9] = {-1, 2, 0, 4, 12, -3, 0, 1, 0};
    const int k5[25] = {0, 0, 1, 0, 0, 0, 2, 3, 2, 0, 1, 3, 9, 3, 1,
                        0, 2, 3, 2, 0, 0, 0, 1, 0, 0};
    struct Case {
        int depth;
        const int *k;
        int size, shift, keep;
    };
    const Case cases[] = {{0, k3, 3, 4, 0}, {1, k3, 3, 4, 0},
                          {0, k5, 5, 5, 0}, {0, k5, 5, 5, 1},
                          {1, k5, 5, 5, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " size "
                                        << c.size << " keep " << c.keep);
        IMG_Raster r(9, 7, c.depth);
        randomFill(r, 11);
        std::ostringstream extra;
        extra << ", \"shift\": " << c.shift << ", \"keep\": " << c.keep
              << ", \"kernel\": [";
        for (int j = 0; j < c.size; j++) {
            extra << (j ? "," : "") << "[";
            for (int i = 0; i < c.size; i++)
                extra << (i ? "," : "") << c.k[j * c.size + i];
            extra << "]";
        }
        extra << "]";
        std::vector<double> want;
        ASSERT_TRUE(reference(r, "kernel", extra.str(), want));
        r.convolveKernel(c.k, c.size, c.size, c.shift, "Sharpening Image",
                         c.keep);
        EXPECT_EQ(worstDifference(r, want), 0.0);
    }
    // Keeping the energy of a result with none is defined: all zero stays.
    IMG_Raster r(3, 3);
    r.clear(UT_RGBA{9, 9, 9, 9});
    const int zero[1] = {0};
    r.convolveKernel(zero, 1, 1, 0, "Sharpening Image", 1);
    EXPECT_EQ(channel(r, 1, 1, 0), 0u);
}

TEST_F(IMG_FilterTest, KernelImageMatchesScipy)
{
    NEED_PYTHON();
    // A 3 x 3 kernel takes the integer sums; a 33 x 33 one, more taps than
    // those hold, the general sums over the sliding window of rows; a 5 x 5
    // one over two rows repeats the edge rows for more than a row; kernels
    // larger than a one-row image, both ways, take every row from the
    // repeated edge and every column past the edges from the edge pixels.
    const struct {
        int size, width, height;
    } shapes[] = {{3, 10, 6}, {33, 40, 36}, {5, 9, 2}, {9, 7, 1}, {33, 4, 1}};
    for (const auto &shape : shapes)
        for (int depth : {0, 1}) {
            const int size = shape.size;
            SCOPED_TRACE(testing::Message() << "size " << size << " depth " << depth
                                            << " height " << shape.height);
            IMG_Raster r(short(shape.width), short(shape.height), depth),
                k{short(size), short(size)};
            randomFill(r, 3);
            const int mid = size / 2;
            for (int y = 0; y < size; y++)
                for (int x = 0; x < size; x++)
                    *k.getPixel(short(x), short(y)) = UT_RGBA{
                        (unsigned char)(10 + x * 20 + y),
                        (unsigned char)(x == mid && y == mid ? 200 : 5),
                        (unsigned char)(y * 40), (unsigned char)(x * y == 0 ? 0 : 1)};
            // Weights: trunc(k16 * scale) + trunc(offset * 65535); divisor
            // the plain kernel sum.
            const float scale = 0.75f, offset = 0.001f;
            std::ostringstream extra;
            double div[4] = {0, 0, 0, 0};
            extra << ", \"weights\": [";
            for (int y = 0; y < size; y++) {
                extra << (y ? "," : "") << "[";
                for (int x = 0; x < size; x++) {
                    extra << (x ? "," : "") << "[";
                    for (int c = 0; c < 4; c++) {
                        long long k16 = (&k.getPixel(short(x), short(y))->r)[c] * 257LL;
                        div[c] += double(k16);
                        extra << (c ? "," : "")
                              << (long long)(k16 * scale) + (long long)(offset * 65535.0);
                    }
                    extra << "]";
                }
                extra << "]";
            }
            // The divisors in full: at 16 bits they pass a million.
            extra << "], \"divisor\": [" << (long long)div[0] << "," << (long long)div[1]
                  << "," << (long long)div[2] << "," << (long long)div[3] << "]";
            std::vector<double> want;
            ASSERT_TRUE(reference(r, "convolve", extra.str(), want));
            r.convolve(&k, scale, offset);
            EXPECT_EQ(worstDifference(r, want), 0.0);
        }
    // A 2 x 2 kernel acts as its 3 x 3 form of halved sums: 100 at 16 bits
    // is 25700, whose halves and quarters (12850, 6425) are the 16-bit
    // forms of 50 and 25, so the two results are the same pixel for pixel.
    IMG_Raster a(5, 5), b(5, 5), k2(2, 2), k3(3, 3);
    randomFill(a, 8);
    b.copyFrom(a);
    k2.clear(UT_RGBA{100, 100, 100, 100});
    const unsigned char m[9] = {25, 50, 25, 50, 100, 50, 25, 50, 25};
    for (int i = 0; i < 9; i++)
        k3.getRaster()[i] = UT_RGBA{m[i], m[i], m[i], m[i]};
    a.convolve(&k2, 1.0f, 0.0f);
    b.convolve(&k3, 1.0f, 0.0f);
    for (int i = 0; i < 25; i++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ((&a.getRaster()[i].r)[c], (&b.getRaster()[i].r)[c]) << "pixel " << i;
}

// Kernel images with an even width or height, of either depth, on
// rasters of either depth: each even dimension of n values becomes n + 1
// (the ends halved, neighbours' sums halved between, integer halves per
// channel), the divisor is the sum of the resampled kernel. Random odd
// kernel values make the integer halves truncate, which a rounding half
// would not. The reference resamples by the rule above
// (filter_ref.py, image_kernel).
TEST_F(IMG_FilterTest, EvenKernelImagesAreResampledToOddSizes)
{
    NEED_PYTHON();
    const struct {
        int kw, kh;
    } shapes[] = {{2, 2}, {4, 1}, {1, 2}, {3, 4}, {6, 3}};
    for (const auto &shape : shapes)
        for (int kdepth : {0, 1})
            for (int depth : {0, 1}) {
                SCOPED_TRACE(testing::Message() << shape.kw << " x " << shape.kh << " kernel at "
                                                << (kdepth ? 16 : 8) << " bits on a "
                                                << (depth ? 16 : 8) << "-bit raster");
                IMG_Raster r(9, 6, depth), k(short(shape.kw), short(shape.kh), kdepth);
                randomFill(r, 21);
                randomFill(k, unsigned(5 + shape.kw * 7 + shape.kh + kdepth));
                // Odd values, so that every halving truncates.
                for (int y = 0; y < shape.kh; y++)
                    for (int x = 0; x < shape.kw; x++)
                        for (int c = 0; c < 4; c++)
                            setChannel(k, x, y, c, channel(k, x, y, c) | 1u);
                const float scale = 0.75f, offset = 0.001f;
                std::ostringstream extra;
                extra << ", \"kernel\": " << imageJson(k) << ", \"kdepth\": " << (kdepth ? 16 : 8)
                      << ", \"scale\": " << scale << ", \"offset\": " << offset;
                std::vector<double> want;
                ASSERT_TRUE(reference(r, "image_kernel", extra.str(), want));
                r.convolve(&k, scale, offset);
                EXPECT_EQ(worstDifference(r, want), 0.0);
            }
}

TEST_F(IMG_FilterTest, SharpenEdgesAndGradientMatchScipy)
{
    NEED_PYTHON();
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        IMG_Raster r(10, 7, depth);
        randomFill(r, 21);
        std::vector<double> want;
        const float amount = 0.6f;
        const float k = 0.05f + 0.45f * amount;
        std::ostringstream extra;
        extra.precision(10);
        extra << ", \"k\": " << k;
        ASSERT_TRUE(reference(r, "sharpen", extra.str(), want));
        r.applyFilter(IMG_FILTER_SHARPEN, amount, 0, 0, 0, 0);
        EXPECT_LE(worstDifference(r, want), 1.0);

        // Edges of the red channel in style 1.
        randomFill(r, 22);
        IMG_FilterParams edges;
        edges.edge.selector = 0;
        edges.edge.style = 1;
        const float t = 0.7f;
        const long long T = depth ? (long long)((1 - t) * 131070.0f)
                                  : (long long)((1 - t) * 510.0f);
        ASSERT_TRUE(reference(r, "edges",
                              ", \"threshold\": " + std::to_string(T), want));
        r.applyFilter(IMG_FILTER_EDGES, t, 0, 0, 0, 0, edges);
        EXPECT_EQ(worstDifference(r, want), 0.0);

        // Gradient pairs of the red channel, without smoothing.
        randomFill(r, 23);
        IMG_FilterParams red;
        red.edge.selector = 0;
        const float s = 0.5f;
        const long long g = depth ? (long long)(s * 32767) : (long long)(s * 127);
        ASSERT_TRUE(reference(r, "gradient", ", \"g\": " + std::to_string(g),
                              want));
        r.applyFilter(IMG_FILTER_GRADIENT, s, 0, 0, 0, 0, red);
        expectPairs(r, want);
    }
}

// The edge value of every pixel worked from the table of selectors and
// output styles directly: nine times the centre less the nine scalars,
// the hue brought round to each column's middle pixel, then the depth's
// rounding and the style. Random colours of both depths, every style.
TEST_F(IMG_FilterTest, EdgeSelectorsAndStylesFollowTheTable)
{
    auto scalar = [](const IMG_Raster &r, int x, int y, int sel) -> long long {
        const long long R = channel(r, x, y, 0), G = channel(r, x, y, 1),
                        B = channel(r, x, y, 2), A = channel(r, x, y, 3);
        UT_HSVA16 h;
        if (r.getDepth() == 1)
            h.setFromRGBA(UT_RGBA16{(unsigned short)R, (unsigned short)G,
                                    (unsigned short)B, (unsigned short)A});
        else
            h.setFromRGBA(UT_RGBA{(unsigned char)R, (unsigned char)G,
                                  (unsigned char)B, (unsigned char)A});
        switch (sel) {
        case 0: return R;
        case 1: return G;
        case 2: return B;
        case 3: return A;
        case 4: return ((long long)h.h * h.s + 16384) >> 15;
        case 5: return h.s;
        case 6: return h.v;
        default: return (76 * R + 151 * G + 29 * B) >> 8;
        }
    };
    const float t = 0.8f;
    for (int depth : {0, 1})
        for (int sel : {4, 5, 6, 2, 7})
            for (int style = 0; style < 8; style++) {
                SCOPED_TRACE(testing::Message() << "depth " << depth << " selector "
                                                << sel << " style " << style);
                IMG_Raster r(7, 5, depth);
                randomFill(r, unsigned(100 + sel * 8 + style));
                // A few neighbours straddling the hue's wrap (red towards
                // magenta and towards yellow).
                const unsigned full = depth ? 65535 : 255;
                setChannel(r, 2, 2, 0, full);
                setChannel(r, 2, 2, 1, 0);
                setChannel(r, 2, 2, 2, full / 8);
                setChannel(r, 2, 1, 0, full);
                setChannel(r, 2, 1, 1, full / 8);
                setChannel(r, 2, 1, 2, 0);
                IMG_Raster in(7, 5, depth);
                for (int y = 0; y < 5; y++)
                    for (int x = 0; x < 7; x++)
                        for (int c = 0; c < 4; c++)
                            setChannel(in, x, y, c, channel(r, x, y, c));
                const long long max = depth ? 65535 : 255;
                const long long T = depth ? (long long)((1 - t) * 131070.0f)
                                          : (long long)((1 - t) * 510.0f);
                IMG_FilterParams params;
                params.edge.selector = sel;
                params.edge.style = style;
                r.applyFilter(IMG_FILTER_EDGES, t, 0, 0, 0, 0, params);
                int wrong = 0;
                for (int y = 0; y < 5; y++)
                    for (int x = 0; x < 7; x++) {
                        long long sum = 0;
                        for (int dx = -1; dx <= 1; dx++) {
                            const int cx = std::min(6, std::max(0, x + dx));
                            const long long mid = scalar(in, cx, y, sel);
                            for (int dy = -1; dy <= 1; dy++) {
                                const int cy = std::min(4, std::max(0, y + dy));
                                long long v = scalar(in, cx, cy, sel);
                                if (sel == 4 && v - mid > 16383)
                                    v -= 32767;
                                else if (sel == 4 && mid - v > 16383)
                                    v += 32767;
                                sum += v;
                            }
                        }
                        long long e = 9 * scalar(in, x, y, sel) - sum;
                        if (sel == 4 && e > 147447)
                            e -= 294903;
                        else if (sel == 4 && e < -147447)
                            e += 294903;
                        if (!depth && (sel == 4 || sel == 5))
                            e = (e + 64) >> 7;
                        else if (!depth && sel == 6)
                            e = (e + 128) >> 8;
                        else if (depth && (sel == 4 || sel == 5))
                            e = (e * 2) | ((e >> 7) & 1);
                        if (style >= 4)
                            e = -e;
                        for (int c = 0; c < 4; c++) {
                            const long long ch = channel(in, x, y, c);
                            long long want = 0;
                            switch (style & 3) {
                            case 0: want = e > T ? max : 0; break;
                            case 1: want = e <= T ? 0 : std::min(e, max); break;
                            case 2: want = e > T ? ch : 0; break;
                            default:
                                if (e <= T)
                                    want = 0;
                                else if (e >= max)
                                    want = ch;
                                else if (e > 0)
                                    want = depth ? ((ch * e + 32768) >> 2) >> 14
                                                 : ((ch * e * 257 + 32768) >> 8) >> 8;
                                break;
                            }
                            if ((long long)channel(r, x, y, c) != want && wrong++ < 3)
                                ADD_FAILURE() << "pixel " << x << "," << y << " channel "
                                              << c << ": " << channel(r, x, y, c)
                                              << ", want " << want << " (e " << e << ")";
                        }
                    }
                EXPECT_EQ(wrong, 0);
            }
}

TEST_F(IMG_FilterTest, HugeGradientScalesSaturateThePairs)
{
    // A step of the red channel from black to full: any scale too large
    // for the stored pair clips it at the pair's end of the scale's sign.
    // The pair is written as 16 (or 32) bits; keeping only the low bits of
    // a larger value would turn a steep gradient into a random one, often
    // of the other sign, and light the emboss from the wrong side.
    IMG_FilterParams red;
    red.edge.selector = 0;
    const float scales[] = {1e30f, -1e30f, INFINITY, -INFINITY, 3e5f};
    for (int depth : {0, 1})
        for (float s : scales) {
            SCOPED_TRACE(std::to_string(depth) + " " + std::to_string(s));
            IMG_Raster r(3, 1, depth);
            setChannel(r, 0, 0, 0, 0);
            setChannel(r, 1, 0, 0, 0);
            setChannel(r, 2, 0, 0, depth ? 65535 : 255);
            r.applyFilter(IMG_FILTER_GRADIENT, s, 0, 0, 0, 0, red);
            long long gx, gy;
            gradientPair(r, 1, 0, gx, gy);
            EXPECT_EQ(gy, 0);
            const long long top = depth ? INT32_MAX : INT16_MAX;
            const long long bottom = depth ? INT32_MIN : INT16_MIN;
            EXPECT_EQ(gx, s > 0 ? top : bottom);
        }
}

TEST_F(IMG_FilterTest, EdgeEndsAndUniformImages)
{
    // A uniform one-row image has no edges; t = 1 marks every positive
    // edge value.
    IMG_Raster r(6, 1);
    r.clear(UT_RGBA{80, 80, 80, 255});
    r.applyFilter(IMG_FILTER_EDGES, 1.0f, 0, 0, 0, 0);
    EXPECT_EQ(r.getPixel(3, 0)->r, 0);
    IMG_Raster dot(3, 3);
    dot.clear(UT_RGBA{0, 0, 0, 255});
    *dot.getPixel(1, 1) = UT_RGBA{255, 255, 255, 255};
    dot.applyFilter(IMG_FILTER_EDGES, 1.0f, 0, 0, 0, 0);
    EXPECT_EQ(dot.getPixel(1, 1)->r, 255);
    EXPECT_EQ(dot.getPixel(0, 0)->a, 0);
    // Sharpening by 0 or less changes nothing.
    IMG_Raster s(3, 3);
    s.clear(UT_RGBA{10, 20, 30, 40});
    *s.getPixel(1, 1) = UT_RGBA{200, 0, 0, 255};
    s.applyFilter(IMG_FILTER_SHARPEN, 0.0f, 0, 0, 0, 0);
    s.applyFilter(IMG_FILTER_SHARPEN, -1.0f, 0, 0, 0, 0);
    EXPECT_EQ(s.getPixel(1, 1)->r, 200);
    EXPECT_EQ(s.getPixel(0, 0)->r, 10);
}

// Soft edges with a negative threshold (edge values above 1): a pixel
// whose edge value lies between the threshold and 0 counts as an edge,
// and min(e, max) of a negative e is stored as 0, never wrapped round to
// a bright channel. Two grey pixels a and b (edges repeated): the edge
// value of a is 8a - (5a + 3b) = 3 (a - b), worked by hand.
TEST_F(IMG_FilterTest, SoftEdgesBelowZeroStoreBlack)
{
    struct Case {
        int depth, style;
        int left, right;
    } cases[] = {
        {0, 1, 0, 30}, {0, 5, 30, 0}, {1, 1, 0, 7710}, {1, 5, 7710, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " style " << c.style);
        IMG_Raster r(2, 1, c.depth);
        if (c.depth) {
            *r.getPixel16(0, 0) = UT_RGBA16{25700, 25700, 25700, 65535};
            *r.getPixel16(1, 0) = UT_RGBA16{28270, 28270, 28270, 65535};
        } else {
            *r.getPixel(0, 0) = UT_RGBA{100, 100, 100, 255};
            *r.getPixel(1, 0) = UT_RGBA{110, 110, 110, 255};
        }
        IMG_FilterParams p;
        p.edge.selector = 7;
        p.edge.style = c.style;
        r.applyFilter(IMG_FILTER_EDGES, 2.0f, 0, 0, 0, 0, p);
        const int left = c.depth ? r.getPixel16(0, 0)->a : r.getPixel(0, 0)->a;
        const int right = c.depth ? r.getPixel16(1, 0)->a : r.getPixel(1, 0)->a;
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

// A blur of a uniform picture leaves it as it is, at every amount and on
// every level of the row kernels. The amounts here make p x 256 end in
// exactly one half (p = (k + 0.5) / 256), where rounding both 8-bit weights
// up would make them sum to 257: white would wrap round to black and every
// other value creep up by one. The running weight is the complement there.
TEST_F(IMG_FilterTest, UniformPicturesStayUniformUnderBlur)
{
    const float amounts[] = {1.0f - 0.5f / 256.0f, 1.0f - 128.5f / 256.0f,
                             1.0f - 255.5f / 256.0f, 0.3f, 0.5f};
    const int values[] = {0, 1, 128, 254, 255};
    for (int depth = 0; depth < 2; depth++)
        for (float amount : amounts)
            for (int v : values)
                for (IMG_SimdLevel level : {IMG_SIMD_NONE, IMGgetSimdLevel()}) {
                    SCOPED_TRACE(testing::Message() << "depth " << depth << " amount "
                                                    << amount << " value " << v
                                                    << " level " << int(level));
                    IMG_Raster r(37, 21, depth);
                    const int c = depth ? v * 257 : v;
                    for (short y = 0; y < r.getYres(); y++)
                        for (short x = 0; x < r.getXres(); x++) {
                            if (depth) {
                                UT_RGBA16 *p = r.getPixel16(x, y);
                                p->r = p->g = p->b = p->a = (unsigned short)c;
                            } else {
                                UT_RGBA *p = r.getPixel(x, y);
                                p->r = p->g = p->b = p->a = (unsigned char)c;
                            }
                        }
                    r.setWorkRect(0, 0, r.getXres(), r.getYres());
                    r.blur(amount, level);
                    int worst = 0;
                    for (short y = 0; y < r.getYres(); y++)
                        for (short x = 0; x < r.getXres(); x++)
                            for (int k = 0; k < 4; k++) {
                                const int got = depth ? (&r.getPixel16(x, y)->r)[k]
                                                      : (&r.getPixel(x, y)->r)[k];
                                worst = std::max(worst, std::abs(got - c));
                            }
                    EXPECT_EQ(worst, 0);
                }
}

TEST_F(IMG_FilterTest, BlurMatchesRecursiveReference)
{
    NEED_PYTHON();
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        IMG_Raster r(23, 17, depth);
        randomFill(r, 31);
        const float amount = 0.5f;
        std::vector<double> want;
        ASSERT_TRUE(reference(r, "blur", ", \"p\": 0.5", want));
        r.applyFilter(IMG_FILTER_BLUR, amount, 0, 0, 0, 0);
        EXPECT_LE(worstDifference(r, want), depth ? 6.0 : 3.0);
    }
    // Amount 1: each row becomes the mean of its ends, then one value.
    IMG_Raster r(4, 3);
    r.clear(UT_RGBA{0, 0, 0, 0});
    *r.getPixel(3, 0) = UT_RGBA{200, 0, 0, 0};
    *r.getPixel(0, 2) = UT_RGBA{100, 0, 0, 0};
    r.applyFilter(IMG_FILTER_BLUR, 1.0f, 0, 0, 0, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(r.getPixel(short(x), short(y))->r, (100 + 50 + 1) / 2);
}

// The blur step by step in its fixed-point form, pixel for pixel: weights
// out of 65536, each line forward and back, rows then columns, only in the
// rectangle and only in the channels of the mask. Rasters of more than
// eight rows and columns take the vector kernels as well as the plain
// loops.
TEST_F(IMG_FilterTest, BlurFollowsItsFixedPointSteps)
{
    NEED_PYTHON();
    const struct {
        int depth;
        float amount;
        int mask; // bit 0 red .. bit 3 alpha
        int x, y, w, h;
    } cases[] = {
        {0, 0.5f, 15, 0, 0, 0, 0},  {0, 0.8f, 5, 3, 2, 13, 9},
        {0, 0.25f, 8, 1, 1, 1, 11}, {1, 0.5f, 15, 0, 0, 0, 0},
        {1, 0.8f, 10, 2, 3, 12, 10}, {1, 1.0f, 15, 4, 0, 9, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " " + std::to_string(c.amount) +
                     " mask " + std::to_string(c.mask));
        IMG_Raster r(19, 14, c.depth);
        randomFill(r, 51 + unsigned(c.mask));
        r.setChannelMask(c.mask & 1, (c.mask >> 1) & 1, (c.mask >> 2) & 1,
                         (c.mask >> 3) & 1);
        const int w = c.w ? c.w : r.getXres(), h = c.h ? c.h : r.getYres();
        std::ostringstream extra;
        extra.precision(10);
        extra << ", \"amount\": " << c.amount << ", \"mask\": " << c.mask
              << ", \"rect\": [" << c.x << ", " << c.y << ", " << w << ", "
              << h << "]";
        std::vector<double> want;
        ASSERT_TRUE(reference(r, "blur_fixed", extra.str(), want));
        r.applyFilter(IMG_FILTER_BLUR, c.amount, short(c.x), short(c.y),
                      short(c.w), short(c.h));
        EXPECT_EQ(worstDifference(r, want), 0.0);
    }
}

// The smoothed gradient (style 1): each of the four neighbours first
// becomes the (1, 2, 1) / 4 mean across the direction of its difference.
TEST_F(IMG_FilterTest, SmoothedGradientPairsAgainstTheirSteps)
{
    NEED_PYTHON();
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        IMG_Raster r(9, 6, depth);
        randomFill(r, 61);
        IMG_FilterParams smooth;
        smooth.edge.selector = 0;
        smooth.edge.style = 1;
        const float s = 0.75f;
        const long long g =
            depth ? (long long)(s * 32767) : (long long)(s * 127);
        std::vector<double> want;
        ASSERT_TRUE(reference(r, "gradient_smooth",
                              ", \"g\": " + std::to_string(g), want));
        r.applyFilter(IMG_FILTER_GRADIENT, s, 0, 0, 0, 0, smooth);
        expectPairs(r, want);
    }
}

// The gradient's scalar comes from its own column of the selector table,
// not the edge filter's: 8-bit hue and saturation shifted down by 7 (hue 0
// where saturation is 0, saturation 0 where r = g = b), the largest of r,
// g, b for 6, and the weighted luminance for 7 and any other selector. The
// pairs are the halved differences (truncated towards zero) of the four
// neighbours, each the pixel itself at the border, times g.
TEST_F(IMG_FilterTest, GradientScalarsFollowTheSelectorTable)
{
    auto scalar = [](const IMG_Raster &r, int x, int y, int sel) -> long long {
        const long long R = channel(r, x, y, 0), G = channel(r, x, y, 1),
                        B = channel(r, x, y, 2), A = channel(r, x, y, 3);
        const bool deep = r.getDepth() == 1;
        UT_HSVA16 h;
        if (deep)
            h.setFromRGBA(UT_RGBA16{(unsigned short)R, (unsigned short)G,
                                    (unsigned short)B, (unsigned short)A});
        else
            h.setFromRGBA(UT_RGBA{(unsigned char)R, (unsigned char)G,
                                  (unsigned char)B, (unsigned char)A});
        switch (sel) {
        case 0: return R;
        case 1: return G;
        case 2: return B;
        case 3: return A;
        case 4: {
            const long long v = h.s == 0 ? 0 : h.h;
            return deep ? v : v >> 7;
        }
        case 5: {
            const long long v = (R == G && G == B) ? 0 : h.s;
            return deep ? v : v >> 7;
        }
        case 6: return std::max(R, std::max(G, B));
        default: return (76 * R + 151 * G + 29 * B) >> 8;
        }
    };
    const float s = 0.75f;
    for (int depth : {0, 1})
        for (int sel : {0, 3, 4, 5, 6, 7, 11}) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << " selector " << sel);
            IMG_Raster r(8, 6, depth);
            randomFill(r, unsigned(300 + sel));
            // A grey pixel (saturation 0) and a pure red one (hue 0).
            const unsigned full = depth ? 65535 : 255;
            for (int c = 0; c < 3; c++)
                setChannel(r, 3, 2, c, full / 3);
            setChannel(r, 4, 3, 0, full);
            setChannel(r, 4, 3, 1, 0);
            setChannel(r, 4, 3, 2, 0);
            std::vector<long long> v(8 * 6);
            for (int y = 0; y < 6; y++)
                for (int x = 0; x < 8; x++)
                    v[size_t(y * 8 + x)] = scalar(r, x, y, sel);
            auto at = [&v](int x, int y) {
                return v[size_t(std::min(5, std::max(0, y)) * 8 + std::min(7, std::max(0, x)))];
            };
            const long long g = depth ? (long long)(s * 32767) : (long long)(s * 127);
            IMG_FilterParams params;
            params.edge.selector = sel;
            r.applyFilter(IMG_FILTER_GRADIENT, s, 0, 0, 0, 0, params);
            int wrong = 0;
            for (int y = 0; y < 6; y++)
                for (int x = 0; x < 8; x++) {
                    const long long wx = (at(x + 1, y) - at(x - 1, y)) / 2 * g;
                    const long long wy = (at(x, y + 1) - at(x, y - 1)) / 2 * g;
                    long long gx, gy;
                    gradientPair(r, x, y, gx, gy);
                    if ((gx != wx || gy != wy) && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": (" << gx << ", "
                                      << gy << "), want (" << wx << ", " << wy << ")";
                }
            EXPECT_EQ(wrong, 0);
        }
}

// RGBA Scale on random pixels of both depths, rising and falling levels,
// within -1..1 and beyond it (where 16-bit inputs past the valid range
// saturate). The 16-bit rounding term is half a unit of the 14-bit
// fraction (8192), not the whole unit (16384) of the written form: with a
// whole unit the levels 0..1 would add one to every channel, a plainly
// wrong result for the identity.
TEST_F(IMG_FilterTest, ScaleRGBAFollowsTheFixedPointForms)
{
    NEED_PYTHON();
    // Bounds in sixteenths, exact in float and double alike.
    const float cases[][4][2] = {
        {{0, 1}, {1, 0}, {0.25f, 0.75f}, {-0.5f, 1}},
        {{-2, 3}, {0.5f, -1.5f}, {0, 1}, {1.25f, 2}},
        {{0.0625f, 0.125f}, {-1, -0.25f}, {0.9375f, 0.1875f}, {0, 0.5f}},
    };
    for (int depth : {0, 1})
        for (const auto &b : cases) {
            SCOPED_TRACE(std::to_string(depth) + " " + std::to_string(b[0][0]));
            IMG_Raster r(11, 5, depth);
            randomFill(r, 71);
            std::ostringstream extra;
            extra << ", \"round\": 8192, \"bounds\": [";
            for (int c = 0; c < 4; c++)
                extra << (c ? ", " : "") << "[" << b[c][0] << ", " << b[c][1]
                      << "]";
            extra << "]";
            std::vector<double> want;
            ASSERT_TRUE(reference(r, "scale_rgba", extra.str(), want));
            r.scaleRGBA(b[0], b[1], b[2], b[3], 0, 0, 0, 0);
            EXPECT_EQ(worstDifference(r, want), 0.0);
        }
}

TEST_F(IMG_FilterTest, BlurIsTheSameOnOneAndOnAllWorkers)
{
    std::vector<unsigned char> results[2];
    for (int mode = 0; mode < 2; mode++) {
        if (mode == 0)
            UTsetEnv("ZORB_THREAD_NOIMG", "1");
        else
            UTunsetEnv("ZORB_THREAD_NOIMG");
        IMG_Raster::resetCompositeStateForTest();
        IMG_Raster r(301, 203);
        randomFill(r, 41);
        r.setChannelMask(1, 0, 1, 1);
        r.applyFilter(IMG_FILTER_BLUR, 0.8f, 5, 7, 250, 180);
        const unsigned char *p = static_cast<const unsigned char *>(r.getPixels());
        results[mode].assign(p, p + 301 * 203 * 4);
    }
    UTunsetEnv("ZORB_THREAD_NOIMG");
    EXPECT_TRUE(results[0] == results[1]);
}

TEST_F(IMG_FilterTest, SpectrumMatchesNumpy)
{
    NEED_PYTHON();
    // A caller's kept transform, resized between the cases, gives the same
    // pixels as a transform made for the call.
    UT_FFT2D kept;
    struct Case {
        int w, h, depth, n;
        int mask[4];
    };
    const Case cases[] = {{6, 5, 0, 8, {1, 1, 1, 0}},
                          {6, 5, 1, 8, {1, 1, 1, 0}},
                          {3, 20, 0, 32, {1, 0, 1, 1}},
                          {2, 1, 1, 2, {0, 0, 0, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " depth " +
                     std::to_string(c.depth));
        IMG_Raster r(short(c.w), short(c.h), c.depth);
        randomFill(r, 51);
        r.setChannelMask(c.mask[0], c.mask[1], c.mask[2], c.mask[3]);
        const int n = r.getSpectrumSize();
        ASSERT_EQ(n, c.n);
        std::vector<float> gains(size_t(n) * n);
        std::mt19937 gen(5);
        for (float &g : gains)
            g = float(gen() % 1000) / 700.0f;
        std::ostringstream extra;
        extra.precision(10);
        extra << ", \"n\": " << n << ", \"channels\": [";
        for (int ch = 0, first = 1; ch < 4; ch++)
            if (c.mask[ch]) {
                extra << (first ? "" : ", ") << ch;
                first = 0;
            }
        extra << "], \"gains\": [";
        for (size_t i = 0; i < gains.size(); i++)
            extra << (i ? "," : "") << gains[i];
        extra << "]";
        std::vector<double> want;
        ASSERT_TRUE(reference(r, "spectrum", extra.str(), want));
        IMG_Raster alone(r);
        alone.setChannelMask(c.mask[0], c.mask[1], c.mask[2], c.mask[3]);
        r.filterSpectrum(gains.data(), nullptr, &kept);
        EXPECT_EQ(kept.getSize(), n);
        EXPECT_LE(worstDifference(r, want), 1.0);
        alone.filterSpectrum(gains.data());
        const size_t bytes = size_t(c.w) * c.h * (c.depth ? 8 : 4);
        EXPECT_EQ(std::memcmp(r.getPixels(), alone.getPixels(), bytes), 0);
    }
    // Too large a transform is refused: 4097 pads to 8192, whose 8192^2
    // complex values (512 MB) no frame's filter should allocate.
    IMG_Raster big(4097, 1);
    EXPECT_EQ(big.getSpectrumSize(), 0);
    big.clear(UT_RGBA{5, 5, 5, 5});
    std::vector<float> none(1, 0.0f);
    big.filterSpectrum(none.data());
    EXPECT_EQ(big.getPixel(0, 0)->r, 5);
}

// Brightness, gamma, posterize, channel swap and field lines on
// random rasters of both depths against a transcription of their fixed
// point forms; each channel outside the mask keeps its value.
TEST_F(IMG_FilterTest, PointOperationsMatchTheirFixedPointForms)
{
    NEED_PYTHON();
    struct Case {
        int type;
        float value;
        int mask;
        int depth; // 0 8-bit, 1 16-bit
    };
    const Case cases[] = {
        {IMG_FILTER_BRIGHT, 0.3f, 15, 0},
        {IMG_FILTER_BRIGHT, 0.77f, 5, 0},
        {IMG_FILTER_BRIGHT, 1.7f, 15, 0},
        {IMG_FILTER_BRIGHT, -0.4f, 11, 0},
        {IMG_FILTER_BRIGHT, 0.7f, 15, 1},
        {IMG_FILTER_BRIGHT, 0.3f, 7, 1},
        {IMG_FILTER_BRIGHT, 1.0f, 15, 1},
        {IMG_FILTER_BRIGHT, 1.3f, 15, 1},
        {IMG_FILTER_GAMMA, 2.2f, 15, 0},
        {IMG_FILTER_GAMMA, 0.45f, 6, 0},
        {IMG_FILTER_GAMMA, 2.2f, 15, 1},
        {IMG_FILTER_GAMMA, 0.6f, 9, 1},
        {IMG_FILTER_POSTERIZE, 3.0f, 15, 0},
        {IMG_FILTER_POSTERIZE, 7.9f, 3, 0},
        {IMG_FILTER_POSTERIZE, 300.0f, 15, 0},
        {IMG_FILTER_POSTERIZE, 5.0f, 15, 1},
        {IMG_FILTER_POSTERIZE, 1000.5f, 12, 1},
        {IMG_FILTER_SWAP, float(2 | 0 << 3 | 6 << 6 | 1 << 9), 15, 0},
        {IMG_FILTER_SWAP, float(6 | 7 << 3 | 5 << 6 | 3 << 9), 15, 1},
        {IMG_FILTER_FIELD_LAST, 1.0f, 15, 0},
        {IMG_FILTER_FIELD_SKIP_LAST, 1.0f, 15, 1},
        {IMG_FILTER_FIELD_SKIP_LAST, 0.0f, 15, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value
                                        << " mask " << c.mask << " depth " << c.depth);
        IMG_Raster r(9, 7, c.depth);
        randomFill(r, unsigned(c.type * 31 + c.mask + c.depth * 7));
        r.setChannelMask(c.mask & 1, c.mask & 2, c.mask & 4, c.mask & 8);
        std::ostringstream extra;
        extra.precision(9);
        extra << ", \"type\": " << c.type << ", \"value\": " << c.value
              << ", \"mask\": " << c.mask;
        std::vector<double> want;
        ASSERT_TRUE(reference(r, "point", extra.str(), want));
        r.applyFilter(c.type, c.value, 0, 0, 0, 0);
        EXPECT_EQ(worstDifference(r, want), 0.0);
    }
}

TEST_F(IMG_FilterTest, PointOperations)
{
    struct Case {
        int type;
        float value;
        int mask; // r g b a bits
        UT_RGBA in, want;
    };
    const Case cases[] = {
        {IMG_FILTER_BRIGHT, 1.0f, 15, {10, 100, 200, 255}, {10, 100, 200, 255}},
        {IMG_FILTER_BRIGHT, 2.0f, 15, {10, 100, 200, 255}, {20, 200, 255, 255}},
        {IMG_FILTER_BRIGHT, -1.0f, 7, {10, 100, 200, 255}, {0, 0, 0, 255}},
        {IMG_FILTER_BRIGHT, 0.5f, 15, {10, 100, 200, 255}, {5, 50, 100, 128}},
        {IMG_FILTER_GAMMA, 1.0f, 15, {10, 100, 200, 255}, {10, 100, 200, 255}},
        // (100/255)^(1/2) * 255 + 0.5 = 160.19
        {IMG_FILTER_GAMMA, 2.0f, 1, {100, 100, 0, 0}, {160, 100, 0, 0}},
        {IMG_FILTER_POSTERIZE, 1.0f, 15, {10, 100, 200, 255}, {128, 128, 128, 128}},
        // 2 levels: (floor(2i/256) * 255) / 2 + 64
        {IMG_FILTER_POSTERIZE, 2.0f, 15, {10, 100, 200, 255}, {64, 64, 191, 191}},
        {IMG_FILTER_MONO, 1.0f, 0, {255, 0, 0, 99}, {75, 75, 75, 99}},
        {IMG_FILTER_MONO, 0.0f, 15, {255, 0, 0, 99}, {255, 0, 0, 99}},
        {IMG_FILTER_SWAP, float(0 | 1 << 3 | 2 << 6 | 5 << 9), 15,
         {1, 2, 3, 4}, {1, 2, 3, 255}},
        {IMG_FILTER_SWAP, 2696.0f, 15, {1, 2, 3, 4}, {1, 2, 3, 255}},
        {IMG_FILTER_SWAP, float(3 | 2 << 3 | 1 << 6 | 4 << 9), 15,
         {1, 2, 3, 4}, {4, 3, 2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value "
                                        << c.value);
        IMG_Raster r(2, 2);
        r.clear(c.in);
        r.setChannelMask(c.mask & 1, c.mask & 2, c.mask & 4, c.mask & 8);
        r.applyFilter(c.type, c.value, 0, 0, 0, 0);
        const UT_RGBA &p = *r.getPixel(1, 1);
        EXPECT_EQ(p.r, c.want.r);
        EXPECT_EQ(p.g, c.want.g);
        EXPECT_EQ(p.b, c.want.b);
        EXPECT_EQ(p.a, c.want.a);
    }
    // 16-bit brightness beyond 0..1 scales by the 8-bit amount V =
    // nearest(value x 255), limited to full scale: 1.5 gives V = 383 and
    // (40000 x 383 + 128) / 255 = 60078, (1000 x 383 + 128) / 255 = 1502;
    // 2 gives V = 510 and 80000, limited to 65535; -0.5 gives V = -127
    // and a negative channel, limited to 0. Within 0..1 the channel is
    // (c x V16 + 32768) >> 16: 0.25 gives V16 = 16384 and 40000 becomes
    // 10000. At V16 = 65535 (brightness 1) that form divides by 65536
    // where full scale is 65535 and would take one from every channel
    // above half scale (65535 becomes 65534, 40000 becomes 39999): a
    // plainly wrong result for the identity, so brightness 1 keeps the
    // channel (the last case).
    struct Deep {
        float value;
        unsigned short in, want;
    };
    const Deep deep[] = {{1.5f, 40000, 60078}, {1.5f, 1000, 1502}, {2.0f, 40000, 65535},
                         {-0.5f, 40000, 0},    {0.25f, 40000, 10000}, {1.0f, 65535, 65535}};
    for (const Deep &c : deep) {
        SCOPED_TRACE(testing::Message() << "16-bit bright " << c.value << " of " << c.in);
        IMG_Raster b(2, 2, 1);
        b.clear(UT_RGBA16{c.in, c.in, c.in, c.in});
        b.applyFilter(IMG_FILTER_BRIGHT, c.value, 0, 0, 0, 0);
        EXPECT_EQ(b.getPixel16(1, 1)->r, c.want);
    }
    // 16-bit posterize below 2 levels gives the middle value.
    IMG_Raster d(2, 2, 1);
    d.clear(UT_RGBA16{1, 2, 3, 4});
    d.applyFilter(IMG_FILTER_POSTERIZE, 0.0f, 0, 0, 0, 0);
    EXPECT_EQ(d.getPixel16(0, 0)->r, 32768);
}

TEST_F(IMG_FilterTest, RectanglesFieldLinesAndScale)
{
    // Only the clipped rectangle changes.
    IMG_Raster r(4, 4);
    r.clear(UT_RGBA{100, 100, 100, 100});
    r.applyFilter(IMG_FILTER_BRIGHT, 0.0f, -1, 2, 3, 5);
    EXPECT_EQ(r.getPixel(0, 2)->r, 0);
    EXPECT_EQ(r.getPixel(1, 3)->r, 0);
    EXPECT_EQ(r.getPixel(2, 2)->r, 100);
    EXPECT_EQ(r.getPixel(0, 1)->r, 100);

    // Field lines: rows from the last, every second one.
    IMG_Raster f(1, 4);
    for (int y = 0; y < 4; y++)
        *f.getPixel(0, short(y)) = UT_RGBA{(unsigned char)(10 * (y + 1)), 0, 0, 0};
    f.applyFilter(IMG_FILTER_FIELD_LAST, 1.0f, 0, 0, 0, 0);
    EXPECT_EQ(f.getPixel(0, 3)->r, 30); // copy of the row below
    EXPECT_EQ(f.getPixel(0, 1)->r, 20); // (10 + 30 + 1) / 2
    EXPECT_EQ(f.getPixel(0, 2)->r, 30);
    f.applyFilter(IMG_FILTER_FIELD_SKIP_LAST, 0.0f, 0, 0, 0, 0);
    EXPECT_EQ(f.getPixel(0, 2)->r, 0);
    EXPECT_EQ(f.getPixel(0, 0)->r, 0);
    EXPECT_EQ(f.getPixel(0, 3)->r, 30);

    // RGBA Scale: 0..1 is the identity, 0.5..0 inverts at half height.
    IMG_Raster s(2, 1);
    *s.getPixel(0, 0) = UT_RGBA{0, 100, 255, 7};
    const float id[2] = {0, 1}, inv[2] = {0.5f, 0.0f};
    s.scaleRGBA(id, id, id, id, 0, 0, 0, 0);
    EXPECT_EQ(s.getPixel(0, 0)->g, 100);
    EXPECT_EQ(s.getPixel(0, 0)->a, 7);
    s.scaleRGBA(inv, id, id, id, 0, 0, 0, 0);
    EXPECT_EQ(s.getPixel(0, 0)->r, 128);
    IMG_Raster s16(1, 1, 1);
    *s16.getPixel16(0, 0) = UT_RGBA16{0, 30000, 65535, 1000};
    const float wide[2] = {-2.0f, 3.0f};
    s16.scaleRGBA(id, wide, wide, id, 0, 0, 0, 0);
    // The identity keeps 16-bit channels too. The rounding term is half a
    // unit of the 14-bit fraction (8192): a whole unit (16384) would make
    // the identity levels add one to every channel, a plainly wrong result.
    EXPECT_EQ(s16.getPixel16(0, 0)->r, 0);
    // (30000 * 81920 - 2^31 + 8192) >> 14; blue saturates.
    EXPECT_EQ(s16.getPixel16(0, 0)->g, 18928);
    EXPECT_EQ(s16.getPixel16(0, 0)->b, 65535);
    EXPECT_EQ(s16.getPixel16(0, 0)->a, 1000);
}

TEST_F(IMG_FilterTest, MonoAndLevelsMatchTheFixedPointForms)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Random pixels of each depth, then every channel value where the
    // levels below cross the ends of the output range.
    auto pixels = [](int depth, unsigned seed) {
        std::mt19937 gen(seed);
        const unsigned full = depth == 16 ? 65535u : 255u;
        imgtest::Pixels v(1024);
        for (auto &p : v)
            for (auto &c : p)
                c = gen() % (full + 1);
        v[0] = {0, 0, 0, 0};
        v[1] = {full, full, full, full};
        if (depth == 16)
            for (unsigned x : {56172u, 56173u, 39321u, 39322u, 10922u, 32767u, 32768u, 26214u,
                               8192u, 46261u, 46262u})
                v.push_back({x, x, x, x});
        return v;
    };
    struct Levels {
        const char *what;
        float lo[4], hi[4];
    } levels[] = {
        {"identity", {0, 0, 0, 0}, {1, 1, 1, 1}},
        {"inverted and halved", {1, 0.25f, 0.5f, 0}, {0, 0.75f, 0, 1}},
        {"beyond the ends", {-2, 1.5f, -2, 0.2f}, {1.5f, -1.5f, 3, 1.7f}},
        {"one bound outside", {0, 0.1f, 1, 0}, {1, 0.9f, 0, 1.0001f}},
    };
    const float amounts[] = {1, 0.5f, 0.3f, 0};
    struct Case {
        std::string what;
        int depth;
        float amount; // monochrome when >= 0, else the levels below
        const Levels *l;
    };
    std::vector<Case> cases;
    imgtest::FixedPointRef ref;
    std::vector<imgtest::Pixels> inputs;
    for (int depth : {16, 8}) {
        for (float a : amounts) {
            cases.push_back({"mono " + std::to_string(a), depth, a, nullptr});
            inputs.push_back(pixels(depth, unsigned(depth + a * 100)));
            ref.mono(depth, a, inputs.back());
        }
        for (const Levels &l : levels) {
            cases.push_back({std::string("levels ") + l.what, depth, -1, &l});
            inputs.push_back(pixels(depth, unsigned(depth) * 7));
            ref.scale(depth, l.lo, l.hi, inputs.back());
        }
    }
    const std::vector<imgtest::Pixels> want = ref.run();
    ASSERT_EQ(want.size(), cases.size());
    for (size_t k = 0; k < cases.size(); k++) {
        const Case &c = cases[k];
        SCOPED_TRACE(testing::Message() << c.what << " at " << c.depth << " bits");
        const imgtest::Pixels &in = inputs[k];
        ASSERT_EQ(want[k].size(), in.size());
        IMG_Raster r(short(in.size()), 1, c.depth == 16);
        for (size_t i = 0; i < in.size(); i++)
            for (int ch = 0; ch < 4; ch++)
                setChannel(r, int(i), 0, ch, in[i][size_t(ch)]);
        if (c.l) {
            const Levels &l = *c.l;
            const float pr[2] = {l.lo[0], l.hi[0]}, pg[2] = {l.lo[1], l.hi[1]},
                        pb[2] = {l.lo[2], l.hi[2]}, pa[2] = {l.lo[3], l.hi[3]};
            r.scaleRGBA(pr, pg, pb, pa, 0, 0, 0, 0);
        } else {
            r.applyFilter(IMG_FILTER_MONO, c.amount, 0, 0, 0, 0);
        }
        int wrong = 0;
        for (size_t i = 0; i < in.size(); i++)
            for (int ch = 0; ch < 4; ch++) {
                const unsigned got = channel(r, int(i), 0, ch);
                const unsigned exp = want[k][i][size_t(ch)];
                if (got != exp && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << i << " channel " << ch << ": "
                                  << in[i][size_t(ch)] << " gave " << got << ", want " << exp;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(IMG_FilterTest, ChromaKey)
{
    // Key the greens: hue range around 1/3 of the circle.
    const int low[3] = {9000, 10000, 0}, high[3] = {13000, 32767, 65535};
    const int soft[3] = {2000, 0, 0};
    IMG_FilterParams key;
    for (int i = 0; i < 3; i++) {
        key.key.low[i] = low[i];
        key.key.high[i] = high[i];
        key.key.softness[i] = soft[i];
    }
    IMG_Raster r(3, 1);
    *r.getPixel(0, 0) = UT_RGBA{0, 255, 0, 255};   // inside: cleared
    *r.getPixel(1, 0) = UT_RGBA{255, 0, 0, 255};   // far: kept
    *r.getPixel(2, 0) = UT_RGBA{100, 100, 100, 255}; // grey: saturation 0
    r.applyFilter(IMG_FILTER_CHROMAKEY, 0.0f, 0, 0, 0, 0, key);
    EXPECT_EQ(r.getPixel(0, 0)->g, 0);
    EXPECT_EQ(r.getPixel(0, 0)->a, 0);
    EXPECT_EQ(r.getPixel(1, 0)->r, 255);
    EXPECT_EQ(r.getPixel(1, 0)->a, 255);
    EXPECT_EQ(r.getPixel(2, 0)->r, 100);
    key.key.generateAlpha = 1;
    *r.getPixel(1, 0) = UT_RGBA{128, 0, 0, 128};
    r.applyFilter(IMG_FILTER_CHROMAKEY, 0.0f, 0, 0, 0, 0, key);
    EXPECT_EQ(r.getPixel(1, 0)->a, 255);
}

// The chroma key on random rasters of both depths against a transcription
// of its five steps (each pixel's hue and saturation taken from the HSV
// conversion): hue ranges plain and wrapping through 0, saturation and
// luminance ranges given in either order, softness 0 and not, alpha
// generated or scaled.
TEST_F(IMG_FilterTest, ChromaKeyMatchesItsSteps)
{
    NEED_PYTHON();
    struct Case {
        const char *what;
        int low[3], high[3], soft[3], alpha, depth;
    };
    const Case cases[] = {
        {"greens, soft hue", {6000, 3000, 0}, {16000, 32767, 65535}, {4000, 0, 0}, 0, 0},
        {"greens, alpha", {6000, 3000, 0}, {16000, 32767, 65535}, {4000, 2000, 0}, 1, 1},
        {"hue through 0", {28000, 0, 0}, {3000, 32767, 65535}, {5000, 0, 0}, 0, 1},
        {"hard ranges", {20000, 30000, 60000}, {8000, 4000, 5000}, {0, 0, 0}, 1, 0},
        {"luminance soft", {0, 0, 10000}, {32767, 32767, 40000}, {0, 0, 12000}, 0, 1},
        {"everything soft", {10000, 25000, 50000}, {22000, 2000, 8000}, {3000, 6000, 9000}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IMG_Raster r(23, 11, c.depth);
        randomFill(r, unsigned(c.low[0] + c.depth));
        IMG_FilterParams key;
        for (int i = 0; i < 3; i++) {
            key.key.low[i] = c.low[i];
            key.key.high[i] = c.high[i];
            key.key.softness[i] = c.soft[i];
        }
        key.key.generateAlpha = c.alpha;
        std::ostringstream extra;
        extra << ", \"low\": [" << c.low[0] << "," << c.low[1] << "," << c.low[2]
              << "], \"high\": [" << c.high[0] << "," << c.high[1] << "," << c.high[2]
              << "], \"soft\": [" << c.soft[0] << "," << c.soft[1] << "," << c.soft[2]
              << "], \"alpha\": " << c.alpha << ", \"hs\": [";
        for (int y = 0; y < r.getYres(); y++) {
            extra << (y ? "," : "") << "[";
            for (int x = 0; x < r.getXres(); x++) {
                const unsigned k = c.depth ? 1 : 257;
                UT_HSVA16 hsv;
                hsv.setFromRGBA(UT_RGBA16{
                    (unsigned short)(channel(r, x, y, 0) * k), (unsigned short)(channel(r, x, y, 1) * k),
                    (unsigned short)(channel(r, x, y, 2) * k), (unsigned short)(channel(r, x, y, 3) * k)});
                extra << (x ? "," : "") << "[" << hsv.h << "," << hsv.s << "]";
            }
            extra << "]";
        }
        extra << "]";
        std::vector<double> want;
        ASSERT_TRUE(reference(r, "chromakey", extra.str(), want));
        r.applyFilter(IMG_FILTER_CHROMAKEY, 0.0f, 0, 0, 0, 0, key);
        EXPECT_EQ(worstDifference(r, want), 0.0);
        // The case keys some pixels and leaves others.
        int keyed = 0;
        for (int y = 0; y < r.getYres(); y++)
            for (int x = 0; x < r.getXres(); x++)
                keyed += channel(r, x, y, 0) == 0 && channel(r, x, y, 3) == 0;
        EXPECT_GT(keyed, 0);
    }
}

TEST_F(IMG_FilterTest, AlphaSpans)
{
    IMG_Raster r(10, 3);
    r.clear(UT_RGBA{0, 0, 0, 0});
    for (int x : {2, 3, 4, 8})
        r.getPixel(short(x), 1)->a = 200;
    r.getPixel(6, 2)->a = 255;
    IMG_AlphaSpans spans(&r, 128, 255);
    int nx = -1, ny = -1;
    float d = -1;
    EXPECT_EQ(spans.nearestInRow(0, 5, &nx), 0);
    EXPECT_EQ(spans.nearestInRow(7, 5, &nx), 0);
    ASSERT_EQ(spans.nearestInRow(1, 3, &nx), 1);
    EXPECT_EQ(nx, 3);
    ASSERT_EQ(spans.nearestInRow(1, 6, &nx), 1);
    EXPECT_EQ(nx, 4);
    ASSERT_EQ(spans.nearestInRow(1, 7, &nx), 1);
    EXPECT_EQ(nx, 8);
    EXPECT_EQ(spans.findNearest(6, 0, 0.0f, &nx, &ny, &d, 0.0f), 0);
    // Row 1 offers (4, 1) at sqrt 5, row 2 then (6, 2) at 2.
    ASSERT_EQ(spans.findNearest(6, 0, 5.0f, &nx, &ny, &d, 0.0f), 1);
    EXPECT_FLOAT_EQ(d, 2.0f);
    EXPECT_EQ(ny, 2);
    ASSERT_EQ(spans.findNearest(6, 0, 5.0f, &nx, &ny, &d, 2.0f), 1);
    EXPECT_FLOAT_EQ(d, std::sqrt(5.0f));
    EXPECT_EQ(nx, 4);
    ASSERT_EQ(spans.findNearest(6, 1, 5.0f, &nx, &ny, &d, 0.0f), 1);
    EXPECT_FLOAT_EQ(d, 1.0f);
    EXPECT_EQ(ny, 2);
    EXPECT_EQ(spans.findNearest(0, 0, 1.5f, &nx, &ny, &d, 0.0f), 0);
    // A huge search distance stays cheap and finds the same pixel.
    ASSERT_EQ(spans.findNearest(6, 1, 1e9f, &nx, &ny, &d, 0.0f), 1);
    EXPECT_FLOAT_EQ(d, 1.0f);
}
