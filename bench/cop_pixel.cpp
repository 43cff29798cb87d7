// The compositing and per-pixel operators on 1920 x 1080 8-bit RGBA
// images, one image worker (ZORB_THREAD_NOIMG), beside the same work done
// by their usual libraries: pixman's OVER, ADD and MULTIPLY for over, plus
// and multiply; OpenCV's cvtColor for mono; cv::LUT for posterize and
// gamma; cvtColor to HSV, a hue LUT and back for the HSV correction.
// Every operator runs in place on an image made outside the loop, the
// library twins into outputs made outside the loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Table.h"
#include "cop/COP_Unary.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"

#ifdef KV_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

const int W = 1920, H = 1080;

// Premultiplied pixels with alpha between the shortcuts of the rules, so
// that every pixel blends.
void fill(IMG_Raster &r, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < H; y++) {
        UT_RGBA *row = r.getPixel(0, (short)y);
        for (int x = 0; x < W; x++) {
            const unsigned a = 1 + rng() % 254;
            row[x] = UT_RGBA{(unsigned char)(rng() % (a + 1)),
                             (unsigned char)(rng() % (a + 1)),
                             (unsigned char)(rng() % (a + 1)),
                             (unsigned char)a};
        }
    }
}

IMG_Raster &raster(int which)
{
    static std::unique_ptr<IMG_Raster> r[3];
    if (!r[which]) {
        r[which] = std::make_unique<IMG_Raster>(W, H);
        fill(*r[which], 11u + which);
    }
    return *r[which];
}

struct Project {
    std::unique_ptr<OP_Director> director;
    OP_Network *comp = nullptr;
    Project()
    {
        setenv("ZORB_THREAD_NOIMG", "1", 1);
        IMG_Raster::resetCompositeStateForTest();
        APinstallModules();
        COPgetOperatorTable();
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        comp = static_cast<OP_Network *>(
            director->getManager(OP_MANAGER_COMP)->createNode("comp", "img1"));
    }
    // A per-pixel operator of type with one parameter set.
    COP_UnarySimple *node(const char *type, const char *parm, float value)
    {
        auto *n = dynamic_cast<COP_UnarySimple *>(comp->createNode(type));
        if (n && parm)
            n->setFloat(parm, value, 0, 0.0f);
        return n;
    }
};

Project &project()
{
    static Project p;
    return p;
}

OP_Context request()
{
    OP_Context c(0.0f);
    c.type = OP_DATA_IMAGE;
    c.xres = W;
    c.yres = H;
    return c;
}

void BM_Composite(benchmark::State &state)
{
    project();
    const int rule = int(state.range(0));
    IMG_Raster &dst = raster(0), &src = raster(1);
    for (auto _ : state) {
        dst.setOperation(rule);
        dst.composite(&src, 0, 0);
        benchmark::DoNotOptimize(dst.getPixels());
    }
    state.SetLabel(rule == IMG_COMP_OVER   ? "over"
                   : rule == IMG_COMP_ADD ? "plus"
                                          : "multiply");
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_Composite)
    ->Arg(IMG_COMP_OVER)
    ->Arg(IMG_COMP_ADD)
    ->Arg(IMG_COMP_MULTIPLY_CLIP)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_PixelOperator(benchmark::State &state)
{
    struct Op {
        const char *type, *parm;
        float value;
    };
    static const Op ops[] = {{"mono", nullptr, 0},
                             {"posterize", "posterize", 4},
                             {"gamma", "gamma", 2.2f},
                             {"hsv", "hue", 90}};
    const Op &op = ops[state.range(0)];
    COP_UnarySimple *node = project().node(op.type, op.parm, op.value);
    IMG_Raster &image = raster(2);
    OP_Context ctx = request();
    for (auto _ : state) {
        node->processImage(&image, ctx);
        benchmark::DoNotOptimize(image.getPixels());
    }
    state.SetLabel(op.type);
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_PixelOperator)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

#ifdef KV_HAVE_PIXMAN
// The same premultiplied pixels read as a8r8g8b8 (the operations treat
// the four channels alike), in place on the destination.
void BM_Pixman(benchmark::State &state)
{
    const pixman_op_t op = pixman_op_t(state.range(0));
    std::vector<uint32_t> dst(size_t(W) * H);
    std::memcpy(dst.data(), raster(0).getPixels(), dst.size() * 4);
    pixman_image_t *s = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, W, H, static_cast<uint32_t *>(raster(1).getPixels()),
        W * 4);
    pixman_image_t *d =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.data(), W * 4);
    for (auto _ : state) {
        pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetLabel(op == PIXMAN_OP_OVER  ? "PIXMAN_OP_OVER"
                   : op == PIXMAN_OP_ADD ? "PIXMAN_OP_ADD"
                                         : "PIXMAN_OP_MULTIPLY");
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_Pixman)
    ->Arg(PIXMAN_OP_OVER)
    ->Arg(PIXMAN_OP_ADD)
    ->Arg(PIXMAN_OP_MULTIPLY)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
#endif

#ifdef KV_HAVE_OPENCV
cv::Mat source()
{
    return cv::Mat(H, W, CV_8UC4, raster(2).getPixels()).clone();
}

void BM_OpenCvMono(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat src = source(), grey(H, W, CV_8UC1);
    for (auto _ : state) {
        cv::cvtColor(src, grey, cv::COLOR_RGBA2GRAY);
        benchmark::DoNotOptimize(grey.data);
    }
    state.SetLabel("cv::cvtColor RGBA2GRAY");
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_OpenCvMono)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A 256-entry table on all four channels: posterize 4 (0) or gamma 2.2.
void BM_OpenCvLut(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat src = source(), dst(H, W, CV_8UC4), lut(1, 256, CV_8UC1);
    for (int v = 0; v < 256; v++)
        lut.at<unsigned char>(v) =
            state.range(0) == 0
                ? (unsigned char)((4 * v) / 256 * 255 / 4 + 32)
                : (unsigned char)(std::pow(v / 255.0, 1 / 2.2) * 255 + 0.5);
    for (auto _ : state) {
        cv::LUT(src, lut, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetLabel(state.range(0) == 0 ? "cv::LUT posterize" : "cv::LUT gamma");
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_OpenCvLut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// To HSV, the hue turned by a quarter through a table, and back.
void BM_OpenCvHsv(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat src = source(), rgb(H, W, CV_8UC3), hsv(H, W, CV_8UC3),
            out(H, W, CV_8UC3), lut(1, 256, CV_8UC3);
    for (int v = 0; v < 256; v++)
        lut.at<cv::Vec3b>(v) =
            cv::Vec3b((unsigned char)((v + 64) & 255), (unsigned char)v,
                      (unsigned char)v);
    for (auto _ : state) {
        cv::cvtColor(src, rgb, cv::COLOR_RGBA2RGB);
        cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV_FULL);
        cv::LUT(hsv, lut, hsv);
        cv::cvtColor(hsv, out, cv::COLOR_HSV2RGB_FULL);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel("cv::cvtColor HSV + LUT");
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_OpenCvHsv)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

} // namespace

BENCHMARK_MAIN();
