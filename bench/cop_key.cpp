// The video key and treatment operators on 1920 x 1080 RGBA8 images, one
// thread, each beside an OpenCV twin doing the same arithmetic on the same
// pixels with outputs allocated outside the loop:
//  - video key: luma, colour differences, squared distance, matte and
//    suppression gains, the suppression mix and the premultiply (float
//    planes through cv::transform and element-wise operations), and the
//    same with the 3 x 3 blend of the matte (cv::boxFilter);
//  - treatment: invert and a colour matrix of scale, offset, saturation and
//    hue on A (cv::transform with a 4 x 4 and a 3 x 4 matrix), then the
//    channel pick from A and B (cv::mixChannels).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cop/COP_Treatment.h"
#include "cop/COP_Videokey.h"
#include "img/IMG_Raster.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

const int kW = 1920, kH = 1080;
const size_t kN = size_t(kW) * kH;

// A blue-screen picture: mostly screen blue with noise, some of anything.
std::vector<UT_RGBA> screen(uint32_t seed)
{
    std::vector<UT_RGBA> px(kN);
    for (size_t i = 0; i < kN; i++) {
        seed = seed * 1664525u + 1013904223u;
        const uint8_t n = uint8_t(seed >> 24);
        if ((i / 97) % 3)
            px[i] = UT_RGBA{uint8_t(n / 8), uint8_t(20 + n / 6),
                            uint8_t(200 + n / 5), 255};
        else
            px[i] = UT_RGBA{n, uint8_t(seed >> 16), uint8_t(seed >> 8), 255};
    }
    return px;
}

struct OneThread {
    OneThread()
    {
        setenv("ZORB_THREAD_NOIMG", "1", 1);
#ifdef KV_HAVE_OPENCV
        cv::setNumThreads(1);
#endif
    }
} theOneThread;

// Video key ------------------------------------------------------------------

void keySettings(COP_VideokeyEngine &e, float blend)
{
    e.setOffsets(0.44f, -0.1f);
    e.setMatte(0.06f, 0.1f);
    e.setSuppression(0.022f, 0.0f, 0.0f);
    e.setBlend(blend);
}

void runVideokey(benchmark::State &state, float blend)
{
    const std::vector<UT_RGBA> src = screen(1);
    std::vector<UT_RGBA> work(kN);
    COP_VideokeyEngine e;
    keySettings(e, blend);
    for (auto _ : state) {
        std::memcpy(work.data(), src.data(), kN * sizeof(UT_RGBA));
        e.run8(work.data(), kW, kH);
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_Videokey(benchmark::State &state) { runVideokey(state, 0.0f); }
BENCHMARK(BM_Videokey)->Unit(benchmark::kMillisecond);

void BM_VideokeyBlend(benchmark::State &state) { runVideokey(state, 0.5f); }
BENCHMARK(BM_VideokeyBlend)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV
// The keyer's arithmetic in OpenCV: float planes, the same steps.
struct CvKeyer {
    cv::Mat f, y, u, v, d, alpha, keep, grey, tmp, planes[4], out4, sum;
    std::vector<cv::Mat> rgb{3};
    void run(const cv::Mat &src, cv::Mat &dst, float blend)
    {
        src.convertTo(f, CV_32FC4);
        cv::split(f, planes);
        // y = (613 r + 1202 g + 233 b) / 2048; pixels are r, g, b, a.
        const cv::Matx14f wy(613.f / 2048, 1202.f / 2048, 233.f / 2048, 0);
        cv::transform(f, y, wy);
        grey = y; // trim 0
        u = (planes[2] - y) * (1008.f / 2048) - 112.f;
        v = (planes[0] - y) * (1796.f / 2048) + 25.f;
        cv::multiply(u, u, d);
        cv::multiply(v, v, tmp);
        d += tmp;
        cv::min(cv::max((d - 819.f) * 0.06f, 0.f), 255.f, alpha);
        cv::min(cv::max(d * 0.022f, 0.f), 256.f, keep);
        keep *= 1.f / 256;
        for (int c = 0; c < 3; c++) {
            cv::multiply(planes[c], keep, tmp);
            planes[c] = tmp + grey.mul(1.f - keep);
        }
        if (blend > 0) {
            cv::boxFilter(alpha, sum, -1, cv::Size(3, 3), cv::Point(-1, -1),
                          false, cv::BORDER_REPLICATE);
            alpha = (alpha + blend * (sum - alpha)) * (1.f / (1 + 8 * blend));
        }
        for (int c = 0; c < 3; c++)
            cv::multiply(planes[c], alpha, planes[c], 1.f / 255);
        planes[3] = alpha;
        cv::merge(planes, 4, out4);
        out4.convertTo(dst, CV_8UC4);
    }
};

void runCvKey(benchmark::State &state, float blend)
{
    std::vector<UT_RGBA> src = screen(1);
    cv::Mat s(kH, kW, CV_8UC4, src.data());
    cv::Mat d(kH, kW, CV_8UC4);
    CvKeyer k;
    for (auto _ : state) {
        k.run(s, d, blend);
        benchmark::DoNotOptimize(d.data);
    }
}

void BM_OpenCvKey(benchmark::State &state) { runCvKey(state, 0.0f); }
BENCHMARK(BM_OpenCvKey)->Unit(benchmark::kMillisecond);

void BM_OpenCvKeyBlend(benchmark::State &state) { runCvKey(state, 0.5f); }
BENCHMARK(BM_OpenCvKeyBlend)->Unit(benchmark::kMillisecond);
#endif

// Treatment ------------------------------------------------------------------

COP_ColorMatrix treatmentMatrix()
{
    COP_ColorMatrix m = COP_ColorMatrix::identity();
    m.scale(0.9f, 1.1f, 1.0f);
    m.offset(0.05f, 0.0f, -0.05f);
    m.saturate(0.6f);
    m.hueShift(40.0f);
    return m;
}

void BM_Treatment(benchmark::State &state)
{
    const std::vector<UT_RGBA> a = screen(2), b = screen(3);
    std::vector<UT_RGBA> work(kN), out(kN);
    const COP_ColorMatrix m = treatmentMatrix();
    const int select[4] = {0, 5, 2, 7};
    for (auto _ : state) {
        // A's treated copy: inverted, then the colour matrix.
        for (size_t i = 0; i < kN; i++)
            work[i] = UT_RGBA{uint8_t(255 - a[i].r), uint8_t(255 - a[i].g),
                              uint8_t(255 - a[i].b), a[i].a};
        m.apply(work.data(), long(kN));
        std::memcpy(out.data(), b.data(), kN * sizeof(UT_RGBA));
        COP_Treatment::combine(out.data(), long(kN), work.data(), long(kN),
                               select);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Treatment)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV
void BM_OpenCvTreatment(benchmark::State &state)
{
    std::vector<UT_RGBA> a = screen(2), b = screen(3);
    cv::Mat ma(kH, kW, CV_8UC4, a.data()), mb(kH, kW, CV_8UC4, b.data());
    cv::Mat inv(kH, kW, CV_8UC4), work(kH, kW, CV_8UC4),
        out(kH, kW, CV_8UC4);
    const COP_ColorMatrix m = treatmentMatrix();
    // Invert colour, keep alpha: a 4 x 5 affine matrix.
    const float invertValues[20] = {-1, 0, 0, 0, 255, 0, -1, 0, 0, 255,
                                    0,  0, -1, 0, 255, 0, 0,  0, 1, 0};
    const cv::Matx<float, 4, 5> invert(invertValues);
    // The colour matrix as cv::transform wants it (column vectors).
    cv::Matx<float, 4, 5> colour;
    for (int o = 0; o < 3; o++) {
        for (int i = 0; i < 3; i++)
            colour(o, i) = m.m[i][o];
        colour(o, 3) = 0;
        colour(o, 4) = m.m[3][o];
    }
    colour(3, 0) = colour(3, 1) = colour(3, 2) = colour(3, 4) = 0;
    colour(3, 3) = 1;
    const int pairs[] = {0, 0, 5, 1, 2, 2, 7, 3};
    for (auto _ : state) {
        cv::transform(ma, inv, invert);
        cv::transform(inv, work, colour);
        const cv::Mat in[2] = {work, mb};
        cv::mixChannels(in, 2, &out, 1, pairs, 4);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCvTreatment)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
