// The time filter on 1920 x 1080 RGBA8 frames, one thread, beside its
// OpenCV twin doing the same work on the same pixels with outputs
// allocated outside the loop: the weighted sum of five frames (the
// default Gaussian shape at a width of 5), against a chain of
// cv::addWeighted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cop/COP_Node.h"
#include "cop/COP_Stretch.h"
#include "cop/COP_TemporalFilter.h"
#include "img/IMG_Raster.h"
#include "op/OP_Context.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

const int kW = 1920, kH = 1080, kFrames = 5;

// One worker that runs in the calling thread, set before the image
// library makes its workers.
struct TimeBenchOneThread {
    TimeBenchOneThread()
    {
        setenv("ZORB_THREAD_NOIMG", "1", 1);
#ifdef KV_HAVE_OPENCV
        cv::setNumThreads(1);
#endif
    }
} theTimeBenchOneThread;

// Five frames of random opaque pixels.
std::vector<std::unique_ptr<IMG_Raster>> &frames()
{
    static std::vector<std::unique_ptr<IMG_Raster>> all = [] {
        std::vector<std::unique_ptr<IMG_Raster>> v;
        uint32_t seed = 7;
        for (int f = 0; f < kFrames; f++) {
            v.push_back(std::make_unique<IMG_Raster>(short(kW), short(kH), 0));
            UT_RGBA *px = v.back()->getRaster();
            for (size_t i = 0; i < size_t(kW) * kH; i++) {
                seed = seed * 1664525u + 1013904223u;
                px[i] = UT_RGBA{uint8_t(seed >> 24), uint8_t(seed >> 16),
                                uint8_t(seed >> 8), 255};
            }
        }
        return v;
    }();
    return all;
}

IMG_Raster *frameOf(void *, int, OP_Context &ctx)
{
    const int f = COPframe(ctx.time);
    return frames()[size_t(std::max(0, std::min(f - 1, kFrames - 1)))].get();
}

const std::vector<float> &weights()
{
    static const std::vector<float> w =
        COP_Stretch::buildKernel(kFrames, COP_STRETCH_GAUSSIAN, 1.0f, 0.0f);
    return w;
}

void BM_TimeFilterFiveFrames(benchmark::State &state)
{
    // Without a root network frames run at 24 a second, for the filter
    // and for COPtime alike.
    frames();
    COP_TemporalFilter filter;
    filter.setup(frameOf, nullptr, 1, kFrames, 0, 0, weights().data(),
                 kFrames);
    IMG_Raster dst(kW, kH, 0);
    for (auto _ : state) {
        OP_Context c(COPtime(3));
        c.type = OP_DATA_IMAGE;
        c.xres = kW;
        c.yres = kH;
        c.deep = 0;
        c.data = &dst;
        benchmark::DoNotOptimize(filter.filter(c));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_TimeFilterFiveFrames)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV
void BM_OpenCvWeightedFiveFrames(benchmark::State &state)
{
    std::vector<cv::Mat> in;
    for (auto &f : frames())
        in.emplace_back(kH, kW, CV_8UC4, f->getPixels());
    const std::vector<float> &w = weights();
    cv::Mat t(kH, kW, CV_8UC4), d(kH, kW, CV_8UC4);
    for (auto _ : state) {
        cv::addWeighted(in[0], w[0], in[1], w[1], 0.0, t);
        cv::addWeighted(t, 1.0, in[2], w[2], 0.0, d);
        cv::addWeighted(d, 1.0, in[3], w[3], 0.0, t);
        cv::addWeighted(t, 1.0, in[4], w[4], 0.0, d);
        benchmark::DoNotOptimize(d.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_OpenCvWeightedFiveFrames)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
