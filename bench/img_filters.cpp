// Compositing "over" of two 4096 x 4096 8-bit rasters, a 3 x 3 integer
// convolution and a blur of the same raster, first on one thread, then on
// all, side by side with their like-for-like yardsticks: pixman's
// PIXMAN_OP_OVER on the same premultiplied pixels, OpenCV's filter2D into
// a preallocated output of the same depth, and for the recursive blur
// OpenCV's box filter of radius 10 and a plain two-pass recursive loop
// (OpenCV's addWeighted and GaussianBlur stay as broader references).
// Outputs are allocated outside the timed loops; the heavy rows run long
// enough for 20 or more iterations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "img/IMG_Raster.h"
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

// The recursive blur as two plain passes over a copy of the raster: each
// row forward and back, then each column, one weight pair out of 65536.
void BM_PlainRecursiveBlur(benchmark::State &state)
{
    IMG_Raster &r = raster(0);
    std::vector<uint8_t> img(size_t(kSize) * kSize * 4);
    std::vector<unsigned> run(size_t(kSize) * 4);
    const unsigned p = 257u * 26u, q = 257u * 230u;
    for (auto _ : state) {
        std::memcpy(img.data(), r.getPixels(), img.size());
        for (int y = 0; y < kSize; y++) {
            uint8_t *row = &img[size_t(y) * kSize * 4];
            for (int x = 1; x < kSize; x++)
                for (int c = 0; c < 4; c++)
                    row[x * 4 + c] = uint8_t(
                        (row[x * 4 + c] * p + row[(x - 1) * 4 + c] * q) >> 16);
            for (int x = kSize - 2; x >= 0; x--)
                for (int c = 0; c < 4; c++)
                    row[x * 4 + c] = uint8_t(
                        (row[x * 4 + c] * p + row[(x + 1) * 4 + c] * q) >> 16);
        }
        const size_t rowLen = size_t(kSize) * 4;
        for (int y = 1; y < kSize; y++)
            for (size_t i = 0; i < rowLen; i++)
                img[y * rowLen + i] = uint8_t(
                    (img[y * rowLen + i] * p + img[(y - 1) * rowLen + i] * q) >> 16);
        for (int y = kSize - 2; y >= 0; y--)
            for (size_t i = 0; i < rowLen; i++)
                img[y * rowLen + i] = uint8_t(
                    (img[y * rowLen + i] * p + img[(y + 1) * rowLen + i] * q) >> 16);
        benchmark::DoNotOptimize(img.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

BENCHMARK(BM_CompositeOver)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Convolve3x3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Blur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PlainRecursiveBlur)->Unit(benchmark::kMillisecond)->MinTime(3.0);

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
