// The warp engines on 1920 x 1080 RGBA8 images, one thread
// (ZORB_THREAD_NOIMG), each beside its OpenCV twin on the same pixels with
// outputs allocated outside the loop:
//  - corner pin with the default corners (the input shrunk to 80 % in the
//    middle, 2 x 2 samples on the border pixels) vs warpPerspective of the
//    same quad, bilinear and nearest;
//  - texture map with the default corners (the middle 80 % enlarged),
//    filtered vs warpPerspective bilinear, unfiltered vs nearest;
//  - transform turned by 30 degrees, 2 x 2 jittered samples and one
//    sample, vs warpAffine bilinear and nearest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cop/COP_Fit.h"
#include "cop/COP_Map.h"
#include "cop/COP_Xform.h"
#include "img/IMG_Raster.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times three warp engines on one shared random image and, when KV_HAVE_OPENCV is defined, OpenCV
// warps of the same geometry. The engine cases pass input() and a preallocated raster to the
// engine, while the OpenCV cases wrap the same pixels through inputMat(). The helpers xform,
// perspective and affine hold the timed loops, and thin wrappers fix their arguments because a
// registered benchmark takes just the state. The worker setting is made by a static object before
// main, ahead of the first raster.
const int kW = 1920, kH = 1080;

struct OneThread {
    OneThread()
    {
        setenv("ZORB_THREAD_NOIMG", "1", 1);
#ifdef KV_HAVE_OPENCV
        cv::setNumThreads(1);
#endif
    }
} theOneThread;

// Filled on the first call and handed out by reference afterwards, so both sides of each
// comparison read identical pixels. Callers must not write to it, or later cases would see other
// data.
IMG_Raster &input()
{
    static IMG_Raster r(kW, kH, 0);
    static bool filled = false;
    if (!filled) {
        uint32_t seed = 5;
        UT_RGBA *px = r.getRaster();
        for (size_t i = 0; i < size_t(kW) * kH; i++) {
            // Unsigned arithmetic wraps at 2^32, and the pixel takes the upper three bytes, which
            // vary better than the lowest one.
            seed = seed * 1664525u + 1013904223u;
            px[i] = UT_RGBA{uint8_t(seed >> 24), uint8_t(seed >> 16),
                            uint8_t(seed >> 8), 255};
        }
        filled = true;
    }
    return r;
}

void BM_PinDefaults(benchmark::State &state)
{
    IMG_Raster out(kW, kH, 0);
    COP_CornerPinEngine engine(2);
    // Corners are fractions of the image, given row by row: 0.1 x 1920 = 192 and 0.9 x 1080 = 972,
    // the same quad that quadMatrix spells out in pixels.
    engine.setCorners(0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.9f, 0.9f, 0.9f);
    for (auto _ : state) {
        engine.apply(input(), out, nullptr);
        benchmark::DoNotOptimize(out.getPixels());
    }
}
BENCHMARK(BM_PinDefaults)->Unit(benchmark::kMillisecond);

void BM_MapFiltered(benchmark::State &state)
{
    IMG_Raster out(kW, kH, 0);
    COP_TextureMapEngine engine;
    engine.setFilter(1);
    // This engine takes its corners in pixels, not fractions, again row by row.
    engine.setCorners(192, 108, 1728, 108, 192, 972, 1728, 972);
    for (auto _ : state) {
        engine.apply(input(), out, nullptr);
        benchmark::DoNotOptimize(out.getPixels());
    }
}
BENCHMARK(BM_MapFiltered)->Unit(benchmark::kMillisecond);

void BM_MapUnfiltered(benchmark::State &state)
{
    IMG_Raster out(kW, kH, 0);
    COP_TextureMapEngine engine;
    // The only difference from BM_MapFiltered, so the gap between the two times is the price of
    // filtering.
    engine.setFilter(0);
    engine.setCorners(192, 108, 1728, 108, 192, 972, 1728, 972);
    for (auto _ : state) {
        engine.apply(input(), out, nullptr);
        benchmark::DoNotOptimize(out.getPixels());
    }
}
BENCHMARK(BM_MapUnfiltered)->Unit(benchmark::kMillisecond);

void xform(benchmark::State &state, int samples)
{
    IMG_Raster out(kW, kH, 0);
    for (auto _ : state) {
        // The sampler is built inside the loop, so its setup is part of the measured time, unlike
        // the engines above.
        COP_XformSampler s;
        s.setTransform(30.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f);
        s.resample(out, input(), samples);
        benchmark::DoNotOptimize(out.getPixels());
    }
}
void BM_XformTurn2x2(benchmark::State &state) { xform(state, 2); }
void BM_XformTurn1(benchmark::State &state) { xform(state, 1); }
BENCHMARK(BM_XformTurn2x2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XformTurn1)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV
// Returns a header without copying. It stays valid because input() keeps its raster in a static.
cv::Mat inputMat()
{
    return cv::Mat(kH, kW, CV_8UC4, input().getPixels());
}

// Maps the full frame onto the inner quad when forward, which shrinks the image as the corner pin
// does, and the quad onto the frame otherwise, which enlarges the middle as the texture map does.
// So (0, 0) goes to (192, 108) in the first case and (192, 108) to (0, 0) in the second.
cv::Mat quadMatrix(bool forward)
{
    // Both lists run around the outline, not row by row, and must keep the same order because
    // points are paired by index.
    const cv::Point2f rect[4] = {{0, 0}, {float(kW), 0}, {float(kW), float(kH)},
                                 {0, float(kH)}};
    const cv::Point2f quad[4] = {{192, 108}, {1728, 108}, {1728, 972},
                                 {192, 972}};
    return forward ? cv::getPerspectiveTransform(rect, quad)
                   : cv::getPerspectiveTransform(quad, rect);
}

void perspective(benchmark::State &state, bool forward, int interp)
{
    const cv::Mat src = inputMat(), M = quadMatrix(forward);
    cv::Mat dst(kH, kW, CV_8UC4);
    for (auto _ : state) {
        // M runs from source to destination, and OpenCV inverts it itself as no inverse flag is
        // given. Pixels that fall outside the source become 0 in all four channels, alpha
        // included.
        cv::warpPerspective(src, dst, M, dst.size(), interp,
                            cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::DoNotOptimize(dst.data);
    }
}
void BM_OpenCvPinLinear(benchmark::State &s) { perspective(s, true, cv::INTER_LINEAR); }
void BM_OpenCvPinNearest(benchmark::State &s) { perspective(s, true, cv::INTER_NEAREST); }
void BM_OpenCvMapLinear(benchmark::State &s) { perspective(s, false, cv::INTER_LINEAR); }
void BM_OpenCvMapNearest(benchmark::State &s) { perspective(s, false, cv::INTER_NEAREST); }
BENCHMARK(BM_OpenCvPinLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvPinNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvMapLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvMapNearest)->Unit(benchmark::kMillisecond);

void affine(benchmark::State &state, int interp)
{
    const cv::Mat src = inputMat();
    // Turns by 30 degrees about (960, 540) at scale 1. The matrix is made once, outside the timed
    // loop.
    const cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f),
                                              30.0, 1.0);
    cv::Mat dst(kH, kW, CV_8UC4);
    for (auto _ : state) {
        cv::warpAffine(src, dst, M, dst.size(), interp, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
        benchmark::DoNotOptimize(dst.data);
    }
}
void BM_OpenCvTurnLinear(benchmark::State &s) { affine(s, cv::INTER_LINEAR); }
void BM_OpenCvTurnNearest(benchmark::State &s) { affine(s, cv::INTER_NEAREST); }
BENCHMARK(BM_OpenCvTurnLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvTurnNearest)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
