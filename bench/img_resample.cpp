// Resampling a 4096 x 4096 RGBA raster to 1024 x 1024 with each filter
// kernel, side by side with OpenCV's resize on one thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "img/IMG_Raster.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times IMG_Raster's resize for filter numbers 0 to 7 and, where OpenCV is built in, cv::resize in
// five interpolation modes. Both read the raster returned by source(), so they shrink the same
// pixels by four along each axis. The number each run works with comes from the registrations at
// the bottom. One destination is reused across iterations.
const int kSource = 4096;
const int kDest = 1024;

// Built on the first call, which comes before a timing loop, and kept until the process ends.
const IMG_Raster &source()
{
    static IMG_Raster *r = nullptr;
    if (!r) {
        r = new IMG_Raster(kSource, kSource);
        uint32_t seed = 7;
        UT_RGBA *px = r->getRaster();
        for (size_t i = 0; i < size_t(kSource) * kSource; i++) {
            seed = seed * 1664525u + 1013904223u;
            // The first two fields are noise from the generator's high bytes. The third is the
            // index modulo 256, a ramp that starts afresh on every row because 4096 is a multiple
            // of 256.
            px[i] = UT_RGBA{uint8_t(seed >> 24), uint8_t(seed >> 16),
                            uint8_t(i), 255};
        }
    }
    return *r;
}

void BM_Resize(benchmark::State &state)
{
    const int filter = int(state.range(0));
    const IMG_Raster &src = source();
    IMG_Raster dest;
    for (auto _ : state) {
        dest.resize(&src, kDest, kDest, filter, 0.0f, filter, 0.0f);
        benchmark::DoNotOptimize(dest.getPixels());
    }
    // Any number above 6 is labelled blackman, so a wider range below needs a new case here.
    state.SetLabel(filter == 0   ? "point"
                   : filter == 1 ? "box"
                   : filter == 2 ? "gauss"
                   : filter == 3 ? "bartlett"
                   : filter == 4 ? "sinc"
                   : filter == 5 ? "catmull-rom"
                   : filter == 6 ? "hanning"
                                 : "blackman");
}

#ifdef KV_HAVE_OPENCV
void BM_OpenCvResize(benchmark::State &state)
{
    cv::setNumThreads(1);
    const int mode = int(state.range(0));
    const IMG_Raster &src = source();
    // The Mat borrows the raster's memory without copying it. With no step given, rows must lie
    // 4096 * 4 = 16384 bytes apart.
    cv::Mat in(kSource, kSource, CV_8UC4, src.getPixels());
    cv::Mat out;
    for (auto _ : state) {
        cv::resize(in, out, cv::Size(kDest, kDest), 0, 0, mode);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel(mode == cv::INTER_NEAREST  ? "nearest"
                   : mode == cv::INTER_AREA   ? "area"
                   : mode == cv::INTER_LINEAR ? "linear"
                   : mode == cv::INTER_CUBIC  ? "cubic"
                                              : "lanczos4");
}
#endif

} // namespace

BENCHMARK(BM_Resize)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
#ifdef KV_HAVE_OPENCV
BENCHMARK(BM_OpenCvResize)
    ->Arg(cv::INTER_NEAREST)
    ->Arg(cv::INTER_AREA)
    ->Arg(cv::INTER_LINEAR)
    ->Arg(cv::INTER_CUBIC)
    ->Arg(cv::INTER_LANCZOS4)
    ->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
