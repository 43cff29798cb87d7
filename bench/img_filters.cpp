// Compositing "over" of two 4096 x 4096 8-bit rasters, a 3 x 3 integer
// convolution and blurs of the same raster, first on one thread, then on
// all, side by side with their like-for-like yardsticks:
//  - over: pixman's PIXMAN_OP_OVER on the same premultiplied pixels;
//  - the 3 x 3 convolution: OpenCV's filter2D into a preallocated output
//    of the same depth;
//  - the recursive blur (BM_Blur, in place, run again on its own result):
//    a plain C++ loop of the same filter (BM_PlainRecursiveBlur: each row
//    forward and back from its original values, the two averaged, then
//    each column the same way, with the same weights), in place on a
//    buffer of its own filled once before the timing; its column passes
//    run over whole rows through unaliased pointers so that the compiler
//    vectorises them, its row passes over the four channels of a pixel;
//    the "differs" counter gives the bytes where its result and ours part
//    after one blur of the same pixels (0 expected);
//  - the box blur of 21 x 21 pixels (BM_BoxBlur21: the separable box
//    resampling filter of width 21 in both directions, in place):
//    OpenCV's box filter of the same size (cv::blur, 21 x 21, into a
//    preallocated output) on one thread;
// OpenCV's addWeighted and GaussianBlur stay as broader references.
// Outputs are allocated outside the timed loops; the heavy rows run long
// enough for 20 or more iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "img/IMG_Raster.h"
#include "math/UT_FilterKernel.h"
#include "util/UT_ThreadSet.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

const int kSize = 4096;

void fill(IMG_Raster &r, uint32_t seed)
{
    UT_RGBA *px = r.getRaster();
    for (size_t i = 0; i < size_t(kSize) * kSize; i++) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t a = uint8_t(seed >> 24);
        px[i] = UT_RGBA{uint8_t((seed >> 16) % (a + 1u)),
                        uint8_t((seed >> 8) % (a + 1u)), uint8_t(seed % (a + 1u)),
                        a};
    }
}

IMG_Raster &raster(int which)
{
    static IMG_Raster *r[2] = {nullptr, nullptr};
    if (!r[which]) {
        r[which] = new IMG_Raster(kSize, kSize);
        fill(*r[which], 7u + which);
    }
    return *r[which];
}

// 1: one worker running in the calling thread; 0: one per processor.
void useThreads(int single)
{
    if (single)
        setenv("ZORB_THREAD_NOIMG", "1", 1);
    else
        unsetenv("ZORB_THREAD_NOIMG");
    IMG_Raster::resetCompositeStateForTest();
}

void BM_CompositeOver(benchmark::State &state)
{
    useThreads(int(state.range(0)));
    IMG_Raster &dst = raster(0), &src = raster(1);
    dst.setOperation(IMG_COMP_OVER);
    for (auto _ : state) {
        dst.composite(&src, 0, 0);
        benchmark::DoNotOptimize(dst.getPixels());
    }
    state.SetLabel(state.range(0) ? "one thread" : "all threads");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_Convolve3x3(benchmark::State &state)
{
    IMG_Raster &r = raster(0);
    const int k[9] = {0, -1, 0, -1, 8, -1, 0, -1, 0};
    for (auto _ : state) {
        r.convolveKernel(k, 3, 3, 2, "Convolve", 0);
        benchmark::DoNotOptimize(r.getPixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_Blur(benchmark::State &state)
{
    useThreads(int(state.range(0)));
    IMG_Raster &r = raster(0);
    for (auto _ : state) {
        r.applyFilter(IMG_FILTER_BLUR, 0.9f, 0, 0, 0, 0);
        benchmark::DoNotOptimize(r.getPixels());
    }
    state.SetLabel(state.range(0) ? "one thread" : "all threads");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

// One step of the recursive blur: the weights p and q out of 65536.
inline unsigned blurStep(unsigned in, unsigned prev, unsigned p, unsigned q)
{
    return (in * p + prev * q) >> 16;
}

// The weights of BM_Blur's amount 0.9 for 8-bit channels.
const unsigned theBlurP = 257u * 26u, theBlurQ = 257u * 230u;

// The lanes of one recursion step: 64 pixels of four channels.
constexpr size_t theLanes = 256;

// The forward step of theLanes channels: out = step(in, above). Built
// for AVX2 and for the base instruction set, picked when the program
// starts, as the library picks its own blur.
__attribute__((target_clones("avx2", "default"))) void
forwardLanes(const uint8_t *__restrict in, const uint8_t *__restrict above,
             uint8_t *__restrict out)
{
    for (size_t i = 0; i < theLanes; i++)
        out[i] = uint8_t(blurStep(in[i], above[i], theBlurP, theBlurQ));
}

// The backward step over the original values in io, averaged with the
// forward values into io.
__attribute__((target_clones("avx2", "default"))) void
backwardLanes(uint8_t *__restrict io, const uint8_t *__restrict forward,
              unsigned *__restrict run)
{
    for (size_t i = 0; i < theLanes; i++) {
        run[i] = blurStep(io[i], run[i], theBlurP, theBlurQ);
        io[i] = uint8_t((forward[i] + run[i] + 1) >> 1);
    }
}

// The recursive blur as plain loops over a 4096 x 4096 RGBA buffer, in
// place: every line forward from its first value and back from its last
// over its original values, the two averaged; rows first, then columns.
// Both passes run the recursion over theLanes channels at once: the column
// pass over strips of 64 pixels of consecutive rows, the row pass over
// blocks of 64 rows whose pixels are first laid side by side (pixel x of
// the 64 rows in one run of lanes) and put back after.
struct PlainBlur {
    static constexpr int theBlock = int(theLanes / 4);
    std::vector<uint8_t> block = std::vector<uint8_t>(theLanes * kSize);
    std::vector<uint8_t> forward = std::vector<uint8_t>(theLanes * kSize);
    std::vector<unsigned> run = std::vector<unsigned>(theLanes);

    // Lines of n steps, step k of lane i at lines[k * stride + i].
    void lines(uint8_t *data, size_t stride, int n)
    {
        uint8_t *fwd = forward.data();
        std::memcpy(fwd, data, theLanes);
        for (int k = 1; k < n; k++)
            forwardLanes(data + size_t(k) * stride, fwd + size_t(k - 1) * theLanes,
                         fwd + size_t(k) * theLanes);
        for (size_t i = 0; i < theLanes; i++)
            run[i] = data[size_t(n - 1) * stride + i];
        for (int k = n - 1; k >= 0; k--)
            backwardLanes(data + size_t(k) * stride, fwd + size_t(k) * theLanes, run.data());
    }

    void rows(uint8_t *img)
    {
        const size_t rowLen = size_t(kSize) * 4;
        for (int y0 = 0; y0 < kSize; y0 += theBlock) {
            uint8_t *b = block.data();
            for (int l = 0; l < theBlock; l++) {
                const uint8_t *row = img + size_t(y0 + l) * rowLen;
                for (int x = 0; x < kSize; x++)
                    std::memcpy(b + size_t(x) * theLanes + size_t(l) * 4, row + size_t(x) * 4, 4);
            }
            lines(b, theLanes, kSize);
            for (int l = 0; l < theBlock; l++) {
                uint8_t *row = img + size_t(y0 + l) * rowLen;
                for (int x = 0; x < kSize; x++)
                    std::memcpy(row + size_t(x) * 4, b + size_t(x) * theLanes + size_t(l) * 4, 4);
            }
        }
    }

    void columns(uint8_t *img)
    {
        const size_t rowLen = size_t(kSize) * 4;
        for (size_t x0 = 0; x0 < rowLen; x0 += theLanes)
            lines(img + x0, rowLen, kSize);
    }

    void blur(uint8_t *img)
    {
        rows(img);
        columns(img);
    }
};

void BM_PlainRecursiveBlur(benchmark::State &state)
{
    IMG_Raster &r = raster(0);
    const size_t bytes = size_t(kSize) * kSize * 4;
    std::vector<uint8_t> img(bytes);
    PlainBlur plain;
    // Outside the timing: one blur of the same pixels on both sides,
    // compared byte for byte.
    {
        useThreads(1);
        IMG_Raster ours(r);
        ours.applyFilter(IMG_FILTER_BLUR, 0.9f, 0, 0, 0, 0);
        std::memcpy(img.data(), r.getPixels(), bytes);
        plain.blur(img.data());
        const uint8_t *o = static_cast<const uint8_t *>(ours.getPixels());
        size_t differs = 0;
        for (size_t i = 0; i < bytes; i++)
            differs += o[i] != img[i];
        state.counters["differs"] = double(differs);
    }
    for (auto _ : state) {
        plain.blur(img.data());
        benchmark::DoNotOptimize(img.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

#ifdef KV_HAVE_OPENCV
// The largest difference of one channel between our box filter and
// OpenCV's over a 512 x 512 raster of the same pixels: within the pixels
// 10 or more from the edge (inner), and over all (the two treat the
// pixels past the edge by rules of their own).
void boxDifference(int &most, int &inner)
{
    const int n = 512;
    IMG_Raster small(n, n);
    const uint8_t *all = static_cast<const uint8_t *>(raster(0).getPixels());
    uint8_t *px = static_cast<uint8_t *>(small.getPixels());
    for (int y = 0; y < n; y++)
        std::memcpy(px + size_t(y) * n * 4, all + size_t(y) * kSize * 4, size_t(n) * 4);
    cv::Mat in = cv::Mat(n, n, CV_8UC4, px).clone(), out;
    cv::blur(in, out, cv::Size(21, 21), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    small.resampleInPlace(UT_FILTER_BOX, 21.0f, UT_FILTER_BOX, 21.0f);
    most = inner = 0;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n * 4; x++) {
            const size_t i = size_t(y) * n * 4 + size_t(x);
            const int d = std::abs(int(px[i]) - int(out.data[i]));
            most = std::max(most, d);
            if (y >= 10 && y < n - 10 && x >= 40 && x < n * 4 - 40)
                inner = std::max(inner, d);
        }

}
#endif

// The box resampling filter of width 21 in both directions, in place;
// "inner_diff" and "edge_diff" the largest differences of a channel from
// OpenCV's box filter of the same size on the same pixels.
void BM_BoxBlur21(benchmark::State &state)
{
#ifdef KV_HAVE_OPENCV
    int most = 0, inner = 0;
    boxDifference(most, inner);
    state.counters["inner_diff"] = inner;
    state.counters["edge_diff"] = most;
#endif
    IMG_Raster r(raster(0));
    for (auto _ : state) {
        r.resampleInPlace(UT_FILTER_BOX, 21.0f, UT_FILTER_BOX, 21.0f);
        benchmark::DoNotOptimize(r.getPixels());
    }
    state.SetLabel("one thread");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

BENCHMARK(BM_CompositeOver)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Convolve3x3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Blur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PlainRecursiveBlur)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BoxBlur21)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef KV_HAVE_PIXMAN
// PIXMAN_OP_OVER of the same premultiplied 8-bit pixels (read as
// a8r8g8b8: the operation treats the four channels alike), in place.
void BM_PixmanOver(benchmark::State &state)
{
    IMG_Raster &src = raster(1);
    std::vector<uint32_t> dst(size_t(kSize) * kSize);
    std::memcpy(dst.data(), raster(0).getPixels(), dst.size() * 4);
    pixman_image_t *s = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, kSize, kSize, static_cast<uint32_t *>(src.getPixels()),
        kSize * 4);
    pixman_image_t *d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize,
                                                 dst.data(), kSize * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0,
                                 0, kSize, kSize);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetLabel("one thread");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

#ifdef KV_HAVE_OPENCV
cv::Mat mat(int which)
{
    IMG_Raster &r = raster(which);
    return cv::Mat(kSize, kSize, CV_8UC4, r.getPixels()).clone();
}

void BM_OpenCvAddWeighted(benchmark::State &state)
{
    cv::setNumThreads(state.range(0) ? 1 : -1);
    cv::Mat a = mat(0), b = mat(1), out(kSize, kSize, CV_8UC4);
    for (auto _ : state) {
        cv::addWeighted(a, 0.5, b, 0.5, 0.0, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel(state.range(0) ? "one thread" : "all threads");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_OpenCvFilter2D(benchmark::State &state)
{
    cv::setNumThreads(state.range(0) ? 1 : -1);
    cv::Mat a = mat(0), out(kSize, kSize, CV_8UC4);
    cv::Mat k = (cv::Mat_<float>(3, 3) << 0, -0.25f, 0, -0.25f, 2, -0.25f, 0,
                 -0.25f, 0);
    for (auto _ : state) {
        cv::filter2D(a, out, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel(state.range(0) ? "one thread" : "all threads");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_OpenCvBoxBlur(benchmark::State &state)
{
    cv::setNumThreads(state.range(0) ? 1 : -1);
    cv::Mat a = mat(0), out(kSize, kSize, CV_8UC4);
    for (auto _ : state) {
        cv::blur(a, out, cv::Size(21, 21), cv::Point(-1, -1),
                 cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel(state.range(0) ? "one thread" : "all threads");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_OpenCvGaussianBlur(benchmark::State &state)
{
    cv::setNumThreads(state.range(0) ? 1 : -1);
    cv::Mat a = mat(0), out(kSize, kSize, CV_8UC4);
    for (auto _ : state) {
        cv::GaussianBlur(a, out, cv::Size(21, 21), 0, 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel(state.range(0) ? "one thread" : "all threads");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

BENCHMARK(BM_OpenCvAddWeighted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvFilter2D)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenCvBoxBlur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenCvGaussianBlur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
