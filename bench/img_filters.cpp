// Compositing "over" of two 4096 x 4096 8-bit rasters, a 3 x 3 integer
// convolution and a blur of the same raster, side by side with OpenCV's
// addWeighted, filter2D and GaussianBlur (21 x 21, radius 10), first on
// one thread, then on all.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "img/IMG_Raster.h"
#include "util/UT_ThreadSet.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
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

BENCHMARK(BM_CompositeOver)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convolve3x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KV_HAVE_OPENCV
cv::Mat mat(int which)
{
    IMG_Raster &r = raster(which);
    return cv::Mat(kSize, kSize, CV_8UC4, r.getPixels()).clone();
}

void BM_OpenCvAddWeighted(benchmark::State &state)
{
    cv::setNumThreads(state.range(0) ? 1 : -1);
    cv::Mat a = mat(0), b = mat(1), out;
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
    cv::Mat a = mat(0), out;
    cv::Mat k = (cv::Mat_<float>(3, 3) << 0, -0.25f, 0, -0.25f, 2, -0.25f, 0,
                 -0.25f, 0);
    for (auto _ : state) {
        cv::filter2D(a, out, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel(state.range(0) ? "one thread" : "all threads");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_OpenCvGaussianBlur(benchmark::State &state)
{
    cv::setNumThreads(state.range(0) ? 1 : -1);
    cv::Mat a = mat(0), out;
    for (auto _ : state) {
        cv::GaussianBlur(a, out, cv::Size(21, 21), 0, 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel(state.range(0) ? "one thread" : "all threads");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

BENCHMARK(BM_OpenCvAddWeighted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvFilter2D)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvGaussianBlur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
