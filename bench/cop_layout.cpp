// The layout operators on 1920 x 1080 RGBA8 images, one thread
// (ZORB_THREAD_NOIMG), each beside its OpenCV twin doing the same work on
// the same pixels with outputs allocated outside the loop:
//  - crop and tile: a window wrapped by half the width (two rectangle
//    copies: OpenCV copyTo of the two regions) and a 960 x 540 image tiled
//    2 x 2 (cv::repeat), as the tiling step and as whole operator cooks;
//  - scale 0.5 in place with the box filter, whose 2 x 2 average at a
//    factor of one half is OpenCV's INTER_AREA;
//  - mosaic of 2 x 2 frames of 960 x 540 (four copyTo into regions);
//  - the temporal filter summing three frames (two cv::addWeighted).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Crop.h"
#include "cop/COP_Node.h"
#include "cop/COP_Table.h"
#include "cop/COP_TemporalFilter.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times the layout operators in three ways: engines called directly on rasters, whole operators
// cooked through a shared director, and OpenCV calls on the same kind of pixels when
// KV_HAVE_OPENCV is defined. Source images come from image(), where an equal seed and size give a
// twin equal pixels. Operator cases share the network built by project(): each adds its node
// behind the generator gen, cooks it once untimed, times further cooks and then removes it. Setup
// and cleanup stay outside the timed loops.
const int kW = 1920, kH = 1080;

// Steps a linear congruential generator once per pixel, with uint32_t wrapping at 2^32. The three
// colour bytes come from the top 24 bits because the low bits of such a generator repeat soonest.
// Seed 1 becomes 1015568748, so the first pixel is {60, 136, 89, 255}.
void fill(IMG_Raster &r, uint32_t seed)
{
    UT_RGBA *px = r.getRaster();
    for (size_t i = 0; i < size_t(r.getXres()) * r.getYres(); i++) {
        seed = seed * 1664525u + 1013904223u;
        px[i] = UT_RGBA{uint8_t(seed >> 24), uint8_t(seed >> 16),
                        uint8_t(seed >> 8), 255};
    }
}

// Every call makes and keeps a new raster, even for a seed used before. The references stay valid
// as the vector grows, because it moves only the pointers, and the pixels live until exit, which
// the cv::Mat headers over them rely on. Both sizes must fit in a short.
IMG_Raster &image(int w, int h, uint32_t seed)
{
    static std::vector<std::unique_ptr<IMG_Raster>> kept;
    kept.push_back(std::make_unique<IMG_Raster>(short(w), short(h), 0));
    fill(*kept.back(), seed);
    return *kept.back();
}

// One worker that runs in the calling thread, set before the image
// library makes its workers.
struct OneThread {
    OneThread()
    {
        // The last argument replaces a value already set in the shell, so a run can't inherit
        // another setting.
        setenv("ZORB_THREAD_NOIMG", "1", 1);
#ifdef KV_HAVE_OPENCV
        cv::setNumThreads(1);
#endif
    }
} theOneThread;

// A generator of random pixels at any size, one image for every frame.
class LayoutBenchGen : public COP_Node {
public:
    using COP_Node::COP_Node;
    // The fixed seed makes every cook yield the same pixels at a given size. The raster is not
    // deleted here; it is handed to storeCookedRaster with its band already set from the request.
    int cookMyRaster(OP_Context &ctx) override
    {
        IMG_Raster *r = new IMG_Raster(ctx.xres, ctx.yres, 0);
        fill(*r, 11);
        r->setBand(COProwsBelow(ctx), COProwsAbove(ctx));
        storeCookedRaster(r, ctx);
        return 0;
    }
    // Reports 1920 x 1080 whatever size the context held on entry.
    void computeResolution(OP_Context &ctx) override
    {
        ctx.xres = kW;
        ctx.yres = kH;
    }
};

// Owns the director and a comp network that holds gen. The constructor's order matters: modules
// and the generator's type are registered first, then the director becomes the root, and only then
// are nodes created.
struct Project {
    std::unique_ptr<OP_Director> director;
    OP_Network *comp = nullptr;
    Project()
    {
        APinstallModules();
        // The lambda captures nothing, so it can be passed as a plain function pointer. It uses
        // the constructors LayoutBenchGen inherits.
        COPgetOperatorTable()->addOperator(new OP_OperatorType(
            "layoutbenchgen", "layoutbenchgen",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new LayoutBenchGen(n, name, type); },
            COP_Node::getBaseTemplateChain(), 0, 0,
            COP_Node::getBaseVariableChain(), 0));
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        comp = static_cast<OP_Network *>(
            director->getManager(OP_MANAGER_COMP)->createNode("comp", "img1"));
        // Moves into the new network first, so that this and later scripts can use bare names such
        // as gen and crop1.
        run("opcf /comp/img1\nopadd layoutbenchgen gen\nopparm gen cachesize 8");
    }
    // Executes one command per line: "opadd crop crop1\nopwire gen -0 crop1" makes two calls, in
    // that order.
    void run(const char *lines)
    {
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line))
            director->getCommandManager()->execute(line.c_str(), 0, nullptr,
                                                   nullptr, 1);
    }
    // The child must already exist, since callers pass the result straight to cook, which
    // dereferences it.
    COP_Node *node(const char *name)
    {
        return COPcast(comp->findChild(name));
    }
    // Cooks a node anew (its own caches emptied; its input's kept).
    void cook(COP_Node *n, int w, int h)
    {
        // Without this, a repeated request could be answered from the node's own cache and the
        // loop would time a lookup.
        n->clearImageCaches(0);
        OP_Context c(0.0f);
        c.type = OP_DATA_IMAGE;
        c.xres = short(w);
        c.yres = short(h);
        c.deep = 0;
        n->cook(c);
        // Looks the image up with the same context that was cooked.
        benchmark::DoNotOptimize(n->findCachedData(c));
    }
};

// Built on the first call, inside a benchmark and so after theOneThread has set the environment.
// Callers fetch it before their timed loop, which keeps the construction out of the figures.
Project &project()
{
    static Project p;
    return p;
}

// Crop and tile ----------------------------------------------------------------

void BM_TileWrapHalf(benchmark::State &state)
{
    IMG_Raster &src = image(kW, kH, 1);
    IMG_Raster dst(kW, kH, 0);
    for (auto _ : state) {
        // An offset of 0.5 is 960 of the 1920 columns.
        COP_Crop::tile(src, dst, 0.5f, 0.0f, nullptr);
        benchmark::DoNotOptimize(dst.getPixels());
    }
    // Puts the source's region back to the whole image, after the timing has ended.
    src.setRegionSize(kW, kH);
    src.setRegionOrigin(0, 0);
}
BENCHMARK(BM_TileWrapHalf)->Unit(benchmark::kMillisecond);

void BM_TileTwoByTwo(benchmark::State &state)
{
    IMG_Raster &src = image(kW / 2, kH / 2, 2);
    IMG_Raster dst(kW, kH, 0);
    for (auto _ : state) {
        // With no offset, the 960 x 540 source fits 1920 / 960 = 2 times across and 1080 / 540 = 2
        // times down.
        COP_Crop::tile(src, dst, 0.0f, 0.0f, nullptr);
        benchmark::DoNotOptimize(dst.getPixels());
    }
}
BENCHMARK(BM_TileTwoByTwo)->Unit(benchmark::kMillisecond);

void BM_CropOperatorWrapHalf(benchmark::State &state)
{
    Project &p = project();
    p.run("opadd crop crop1\nopwire gen -0 crop1\nopparm crop1 crop 0.5 0 1 1");
    COP_Node *crop = p.node("crop1");
    p.cook(crop, kW, kH); // the input's image is cached from here on
    for (auto _ : state)
        p.cook(crop, kW, kH);
    // The benchmark library may call this function several times while it settles the iteration
    // count, so the name crop1 has to be free again.
    p.run("oprm crop1");
}
BENCHMARK(BM_CropOperatorWrapHalf)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV
void BM_OpenCvWrapHalf(benchmark::State &state)
{
    IMG_Raster &src = image(kW, kH, 1);
    // Only a header over the raster's memory: nothing is copied, and the raster must outlive it.
    cv::Mat s(kH, kW, CV_8UC4, src.getPixels());
    cv::Mat d(kH, kW, CV_8UC4);
    const int half = kW / 2;
    for (auto _ : state) {
        // Columns 960 to 1919 go to the left half, and the next line puts columns 0 to 959 on the
        // right. Each d(...) is a view into d, and since the sizes match copyTo writes there
        // without allocating.
        s(cv::Rect(half, 0, kW - half, kH)).copyTo(d(cv::Rect(0, 0, kW - half, kH)));
        s(cv::Rect(0, 0, half, kH)).copyTo(d(cv::Rect(kW - half, 0, half, kH)));
        benchmark::DoNotOptimize(d.data);
    }
}
BENCHMARK(BM_OpenCvWrapHalf)->Unit(benchmark::kMillisecond);

void BM_OpenCvRepeatTwoByTwo(benchmark::State &state)
{
    IMG_Raster &src = image(kW / 2, kH / 2, 2);
    cv::Mat s(kH / 2, kW / 2, CV_8UC4, src.getPixels());
    cv::Mat d(kH, kW, CV_8UC4);
    for (auto _ : state) {
        // d already has the result's size and type, so its buffer is reused.
        cv::repeat(s, 2, 2, d);
        benchmark::DoNotOptimize(d.data);
    }
}
BENCHMARK(BM_OpenCvRepeatTwoByTwo)->Unit(benchmark::kMillisecond);
#endif

// Scale -------------------------------------------------------------------------

// A box halving, as the scale operator resamples in place: through the
// raster's own resizing.
void BM_ResamplerHalfBox(benchmark::State &state)
{
    IMG_Raster &src = image(kW, kH, 3);
    IMG_Raster dst(kW / 2, kH / 2, 0);
    for (auto _ : state) {
        // The target size equals the size dst was made with, and src is a separate raster, so each
        // pass starts from the full image.
        dst.resize(&src, kW / 2, kH / 2, 1, 0.0f, 1, 0.0f);
        benchmark::DoNotOptimize(dst.getPixels());
    }
}
BENCHMARK(BM_ResamplerHalfBox)->Unit(benchmark::kMillisecond);

void BM_ScaleOperatorInPlace(benchmark::State &state)
{
    Project &p = project();
    p.run("opadd scale scale1\nopwire gen -0 scale1\nopparm scale1 inplace 1");
    COP_Node *scale = p.node("scale1");
    // Asks for 960 x 540, half of what gen reports. This untimed cook also gets the input ready,
    // as in the crop case.
    p.cook(scale, kW / 2, kH / 2);
    for (auto _ : state)
        p.cook(scale, kW / 2, kH / 2);
    p.run("oprm scale1");
}
BENCHMARK(BM_ScaleOperatorInPlace)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV
void BM_OpenCvResizeAreaHalf(benchmark::State &state)
{
    IMG_Raster &src = image(kW, kH, 3);
    cv::Mat s(kH, kW, CV_8UC4, src.getPixels());
    cv::Mat d(kH / 2, kW / 2, CV_8UC4);
    for (auto _ : state) {
        // The zero factors make OpenCV derive the scale from the sizes: 960 / 1920 = 0.5 on both
        // axes.
        cv::resize(s, d, d.size(), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(d.data);
    }
}
BENCHMARK(BM_OpenCvResizeAreaHalf)->Unit(benchmark::kMillisecond);
#endif

// Mosaic ------------------------------------------------------------------------

void BM_MosaicOperatorTwoByTwo(benchmark::State &state)
{
    Project &p = project();
    p.run("opadd mosaic mosaic1\nopwire gen -0 mosaic1\nopparm mosaic1 tiles 2 2");
    COP_Node *mosaic = p.node("mosaic1");
    p.cook(mosaic, kW, kH);
    for (auto _ : state)
        p.cook(mosaic, kW, kH);
    p.run("oprm mosaic1");
}
BENCHMARK(BM_MosaicOperatorTwoByTwo)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV
void BM_OpenCvMosaicTwoByTwo(benchmark::State &state)
{
    IMG_Raster &src = image(kW / 2, kH / 2, 4);
    cv::Mat s(kH / 2, kW / 2, CV_8UC4, src.getPixels());
    cv::Mat d(kH, kW, CV_8UC4);
    for (auto _ : state) {
        // i % 2 picks the column and i / 2 the row: i = 2 lands at (0, 540) and i = 3 at (960,
        // 540).
        for (int i = 0; i < 4; i++)
            s.copyTo(d(cv::Rect((i % 2) * kW / 2, (i / 2) * kH / 2, kW / 2,
                                kH / 2)));
        benchmark::DoNotOptimize(d.data);
    }
}
BENCHMARK(BM_OpenCvMosaicTwoByTwo)->Unit(benchmark::kMillisecond);
#endif

// Temporal filter -------------------------------------------------------------

IMG_Raster *benchFrame(void *user, int, OP_Context &ctx)
{
    // user must point to a vector of at least three rasters. Frames count from 1 and are clamped
    // to the ends: frame 0 gives index 0, frame 2 index 1 and frame 9 index 2.
    auto *frames = static_cast<std::vector<IMG_Raster *> *>(user);
    const int f = COPframe(ctx.time);
    return (*frames)[size_t(std::max(0, std::min(f - 1, 2)))];
}

void BM_TimeFilterThreeFrames(benchmark::State &state)
{
    project(); // the frame rate of the root network
    std::vector<IMG_Raster *> frames = {&image(kW, kH, 5), &image(kW, kH, 6),
                                        &image(kW, kH, 7)};
    // The weights add up to 1, so the overall brightness is kept.
    const float weights[3] = {0.25f, 0.5f, 0.25f};
    COP_TemporalFilter filter;
    filter.setup(benchFrame, &frames, 1, 3, 0, 0, weights, 3);
    IMG_Raster dst(kW, kH, 0);
    for (auto _ : state) {
        // The context is made anew on each pass because filter takes one it could change. Frame 2
        // is the middle of the three, and data points at the output raster.
        OP_Context c(COPtime(2));
        c.type = OP_DATA_IMAGE;
        c.xres = kW;
        c.yres = kH;
        c.deep = 0;
        c.data = &dst;
        benchmark::DoNotOptimize(filter.filter(c));
    }
}
BENCHMARK(BM_TimeFilterThreeFrames)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV
void BM_OpenCvWeightedThreeFrames(benchmark::State &state)
{
    cv::Mat a(kH, kW, CV_8UC4, image(kW, kH, 5).getPixels());
    cv::Mat b(kH, kW, CV_8UC4, image(kW, kH, 6).getPixels());
    cv::Mat c(kH, kW, CV_8UC4, image(kW, kH, 7).getPixels());
    cv::Mat t(kH, kW, CV_8UC4), d(kH, kW, CV_8UC4);
    for (auto _ : state) {
        // addWeighted takes two images, so the sum needs two steps, with t rounded to 8 bits
        // between them. Values 100, 200 and 40 give t = 25 + 100 = 125, then 125 + 10 = 135.
        cv::addWeighted(a, 0.25, b, 0.5, 0.0, t);
        cv::addWeighted(t, 1.0, c, 0.25, 0.0, d);
        benchmark::DoNotOptimize(d.data);
    }
}
BENCHMARK(BM_OpenCvWeightedThreeFrames)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
