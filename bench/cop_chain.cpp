// A chain of image operators cooked per frame in a project built through
// the director: a TIFF read by the file operator, the fast blur, a
// half-transparent colour placed over it, gamma 2.2, a quarter turn of
// hue and the fixed sharpen, every cache emptied before each frame. Beside
// it the same work done by OpenCV (imdecode of the same bytes, blur 5 x 5,
// LUT, cvtColor to HSV and back with a hue LUT, filter2D with the sharpen
// kernel) and pixman's PIXMAN_OP_OVER for the colour, outputs made outside
// the loop. Sizes 1920 x 1080 and 640 x 486 (the player's frame at 60 fps
// has 16 ms). One thread for both sides when ZORB_THREAD_NOIMG is set in
// the environment (it sets the image workers); all cores otherwise.
// A frame asked again is a cache hit of the chain's last node: its heap
// calls are counted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "bench/bench_alloc_counter.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Node.h"
#include "cop/COP_Table.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"

#ifdef KV_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

bool oneThread() { return std::getenv("ZORB_THREAD_NOIMG") != nullptr; }

struct Size {
    int w, h;
};
const Size theSizes[] = {{1920, 1080}, {640, 486}};

// The chain's nodes, bottom first, and the colour placed over the image.
const char *const theChain[] = {"f", "b", "c", "o", "g", "h", "s"};
const float theColor[4] = {0.2f, 0.4f, 0.6f, 0.5f};

std::string tiffPath(int which)
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/kv_bench_cop_chain" +
           std::to_string(which) + ".tif";
}

// An opaque picture with detail at every scale, so that no stage sees
// flat pixels.
void fill(IMG_Raster &r)
{
    const int w = r.getXres(), h = r.getYres();
    uint32_t s = 12345;
    for (int y = 0; y < h; y++) {
        UT_RGBA *row = r.getPixel(0, (short)y);
        for (int x = 0; x < w; x++) {
            s = s * 1664525u + 1013904223u;
            row[x] = UT_RGBA{(unsigned char)((x * 255) / w + (s >> 28)),
                             (unsigned char)((y * 255) / h ^ (s >> 26)),
                             (unsigned char)((x + y) & 255), 255};
        }
    }
}

struct Project {
    std::unique_ptr<OP_Director> director;
    OP_Network *comp[2] = {nullptr, nullptr};
    Project()
    {
        APinstallModules();
        COPgetOperatorTable();
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        for (int i = 0; i < 2; i++) {
            const Size sz = theSizes[i];
            IMG_Raster picture(sz.w, sz.h);
            fill(picture);
            picture.save(tiffPath(i).c_str());
            const std::string net = "img" + std::to_string(i);
            comp[i] = static_cast<OP_Network *>(
                director->getManager(OP_MANAGER_COMP)
                    ->createNode("comp", net.c_str()));
            const std::string size =
                std::to_string(sz.w) + " " + std::to_string(sz.h);
            run("opcf /comp/" + net + "\n"
                "opadd file f\nopparm f source '" + tiffPath(i) + "' size " + size + "\n"
                "opadd blur b\nopwire f -0 b\n"
                "opadd color c\nopparm c size " + size + " color 0.2 0.4 0.6 0.5\n"
                "opadd over o\nopwire c -0 o\nopwire b -1 o\n"
                "opadd gamma g\nopparm g gamma 2.2\nopwire o -0 g\n"
                "opadd hsv h\nopparm h hue 90\nopwire g -0 h\n"
                "opadd sharpen s\nopwire h -0 s");
        }
    }
    void run(const std::string &lines)
    {
        std::string line;
        for (size_t at = 0; at <= lines.size();) {
            const size_t end = lines.find('\n', at);
            line = lines.substr(at, end == std::string::npos ? end : end - at);
            director->getCommandManager()->execute(line.c_str(), 0, nullptr,
                                                   nullptr, 1);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    COP_Node *node(int which, const char *name)
    {
        return COPcast(comp[which]->findChild(name));
    }
    static OP_Context request(int which)
    {
        OP_Context c(0.0f);
        c.type = OP_DATA_IMAGE;
        c.xres = (int16_t)theSizes[which].w;
        c.yres = (int16_t)theSizes[which].h;
        c.deep = 0;
        return c;
    }
};

Project &project()
{
    static Project p;
    return p;
}

void pixels(benchmark::State &state, int which, const char *extra = "")
{
    state.SetItemsProcessed(int64_t(state.iterations()) * theSizes[which].w *
                            theSizes[which].h);
    state.SetLabel(std::to_string(theSizes[which].w) + "x" +
                   std::to_string(theSizes[which].h) +
                   (oneThread() ? " one thread" : " all cores") + extra);
}

// The whole chain cooked afresh every frame (range 1: all but the file,
// whose picture stays cached as a still's does in the player).
void BM_Chain(benchmark::State &state)
{
    const int which = int(state.range(0));
    const bool keepFile = state.range(1) != 0;
    std::vector<COP_Node *> nodes;
    for (const char *name : theChain)
        if (!keepFile || name != theChain[0])
            nodes.push_back(project().node(which, name));
    for (COP_Node *n : nodes)
        if (!n)
            return state.SkipWithError("the chain was not built");
    COP_Node *top = nodes.back();
    for (auto _ : state) {
        for (COP_Node *n : nodes)
            n->clearImageCaches(0);
        OP_Context c = Project::request(which);
        if (!top->cook(c))
            return state.SkipWithError("the chain failed to cook");
        benchmark::DoNotOptimize(top->findCachedData(c));
    }
    pixels(state, which, keepFile ? ", file cached" : "");
}
BENCHMARK(BM_Chain)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The frame asked again: answered from the last node's cache.
void BM_ChainCacheHit(benchmark::State &state)
{
    const int which = int(state.range(0));
    COP_Node *top = project().node(which, "s");
    OP_Context c = Project::request(which);
    if (!top || !top->cook(c))
        return state.SkipWithError("the chain failed to cook");
    const long long before = kvbench::allocations().load();
    long hits = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(top->cook(c));
        benchmark::DoNotOptimize(top->findCachedData(c));
        hits++;
    }
    state.counters["heap_calls_per_hit"] =
        double(kvbench::allocations().load() - before) / double(hits ? hits : 1);
}
BENCHMARK(BM_ChainCacheHit)->Arg(0)->Arg(1);

#if defined(KV_HAVE_OPENCV) && defined(KV_HAVE_PIXMAN)
// The same stages by OpenCV and pixman, on the same TIFF bytes.
struct Twin {
    std::vector<unsigned char> bytes;
    cv::Mat decoded, blurred, rgb, hsv, lut, hueLut, sharpenKernel, out;
    std::vector<uint32_t> colour;
    pixman_image_t *solid = nullptr, *dst = nullptr;
    int w, h;
    explicit Twin(int which) : w(theSizes[which].w), h(theSizes[which].h)
    {
        project();
        std::ifstream in(tiffPath(which), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
        decoded.create(h, w, CV_8UC4);
        blurred.create(h, w, CV_8UC4);
        rgb.create(h, w, CV_8UC3);
        hsv.create(h, w, CV_8UC3);
        out.create(h, w, CV_8UC3);
        lut.create(1, 256, CV_8UC4);
        for (int v = 0; v < 256; v++) {
            const auto g =
                (unsigned char)(std::pow(v / 255.0, 1 / 2.2) * 255 + 0.5);
            lut.at<cv::Vec4b>(v) = cv::Vec4b(g, g, g, (unsigned char)v);
        }
        hueLut.create(1, 256, CV_8UC3);
        for (int v = 0; v < 256; v++)
            hueLut.at<cv::Vec3b>(v) = cv::Vec3b(
                (unsigned char)((v + 64) & 255), (unsigned char)v,
                (unsigned char)v);
        // p (1 + 8k) - k (the eight neighbours), k = 0.05 + 0.45 x 0.3.
        const float k = 0.05f + 0.45f * 0.3f;
        sharpenKernel = cv::Mat(3, 3, CV_32F, cv::Scalar(-k));
        sharpenKernel.at<float>(1, 1) = 1.0f + 8.0f * k;
        pixman_color_t c;
        c.red = uint16_t(theColor[0] * theColor[3] * 65535);
        c.green = uint16_t(theColor[1] * theColor[3] * 65535);
        c.blue = uint16_t(theColor[2] * theColor[3] * 65535);
        c.alpha = uint16_t(theColor[3] * 65535);
        solid = pixman_image_create_solid_fill(&c);
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h,
                                       reinterpret_cast<uint32_t *>(blurred.data),
                                       int(blurred.step));
    }
    ~Twin()
    {
        pixman_image_unref(solid);
        pixman_image_unref(dst);
    }
    void frame()
    {
        cv::imdecode(bytes, cv::IMREAD_UNCHANGED, &decoded);
        cv::blur(decoded, blurred, cv::Size(5, 5), cv::Point(-1, -1),
                 cv::BORDER_REPLICATE);
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0,
                                 0, 0, 0, w, h);
        cv::LUT(blurred, lut, blurred);
        cv::cvtColor(blurred, rgb, cv::COLOR_RGBA2RGB);
        cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV_FULL);
        cv::LUT(hsv, hueLut, hsv);
        cv::cvtColor(hsv, rgb, cv::COLOR_HSV2RGB_FULL);
        cv::filter2D(rgb, out, -1, sharpenKernel, cv::Point(-1, -1), 0,
                     cv::BORDER_REPLICATE);
    }
};

void BM_OpenCvPixmanChain(benchmark::State &state)
{
    const int which = int(state.range(0));
    cv::setNumThreads(oneThread() ? 1 : -1);
    Twin twin(which);
    for (auto _ : state) {
        twin.frame();
        benchmark::DoNotOptimize(twin.out.data);
    }
    pixels(state, which);
}
BENCHMARK(BM_OpenCvPixmanChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
