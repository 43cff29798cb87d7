// The image generators and the file operator on 1920 x 1080 RGBA8 images,
// one image worker: a colour cooked (plain and with grain) beside OpenCV's
// setTo, a vertical ramp beside OpenCV repeating one column, a concentric
// ramp (no twin), a TIFF read through the file operator beside OpenCV
// decoding the same bytes into a kept image, a cached frame asked again
// (with the heap calls it makes), and chains cooked again at one size with
// their heap calls and page faults per cook.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "bench/bench_alloc_counter.h"
#include "bench/bench_memory.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Node.h"
#include "cop/COP_Table.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"
#include "util/UT_Env.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif

namespace {

const int W = 1920, H = 1080;

struct Project {
    std::unique_ptr<OP_Director> director;
    OP_Network *comp = nullptr;
    std::string tiff;
    Project()
    {
        UTsetEnv("ZORB_THREAD_NOIMG", "1");
        APinstallModules();
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        comp = static_cast<OP_Network *>(
            director->getManager(OP_MANAGER_COMP)->createNode("comp", "img1"));
        run("opcf /comp/img1\n"
            "opadd color plain\nopparm plain size 1920 1080 color 0.2 0.4 0.6 0.8\n"
            "opadd color grain\nopparm grain size 1920 1080 noiselevel 0.1\n"
            "opadd ramp ramp\nopparm ramp size 1920 1080\n"
            "opadd radial rings\nopparm rings size 1920 1080 ramptype concentric\n"
            // Chains cooked again and again at one size: a colour under a
            // gamma (per pixel) and a ramp under a blur (a filter).
            "opadd color warmc\nopparm warmc size 1920 1080 color 0.2 0.4 0.6 0.8\n"
            "opadd gamma warmg\nopparm warmg gamma 2.2\nopwire warmc -0 warmg\n"
            "opadd ramp warmr\nopparm warmr size 1920 1080\n"
            "opadd blur warmb\nopwire warmr -0 warmb");
        // The file read back: the plain colour's ramp written as a TIFF.
        tiff = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
               "/kv_bench_cop_generators.tif";
        OP_Context c = request();
        COP_Node *ramp = node("ramp");
        ramp->cook(c);
        static_cast<IMG_Raster *>(ramp->findCachedData(c))->save(tiff.c_str());
        run("opadd file file\nopparm file source '" + tiff + "'");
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
    COP_Node *node(const char *name) { return COPcast(comp->findChild(name)); }
    static OP_Context request()
    {
        OP_Context c(0.0f);
        c.type = OP_DATA_IMAGE;
        c.xres = W;
        c.yres = H;
        c.deep = 0;
        return c;
    }
};

Project &project()
{
    static Project p;
    return p;
}

// Cooks a node afresh every iteration.
void cookAfresh(benchmark::State &state, const char *name)
{
    COP_Node *n = project().node(name);
    for (auto _ : state) {
        n->clearImageCaches(0);
        OP_Context c = Project::request();
        n->cook(c);
        benchmark::DoNotOptimize(n->findCachedData(c));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}

void BM_ColorPlain(benchmark::State &state) { cookAfresh(state, "plain"); }
BENCHMARK(BM_ColorPlain)->Unit(benchmark::kMillisecond);
void BM_ColorGrain(benchmark::State &state) { cookAfresh(state, "grain"); }
BENCHMARK(BM_ColorGrain)->Unit(benchmark::kMillisecond);
void BM_RampVertical(benchmark::State &state) { cookAfresh(state, "ramp"); }
BENCHMARK(BM_RampVertical)->Unit(benchmark::kMillisecond);
void BM_RampConcentric(benchmark::State &state) { cookAfresh(state, "rings"); }
BENCHMARK(BM_RampConcentric)->Unit(benchmark::kMillisecond);
void BM_FileTiff(benchmark::State &state) { cookAfresh(state, "file"); }
BENCHMARK(BM_FileTiff)->Unit(benchmark::kMillisecond);

// A chain cooked again after a change (every node's images dropped) at an
// unchanged size, as a parameter edit or a new frame makes it: the heap
// calls and page faults per cook once the first cook has run.
void cookWarm(benchmark::State &state, std::initializer_list<const char *> chain)
{
    std::vector<COP_Node *> nodes;
    for (const char *name : chain)
        nodes.push_back(project().node(name));
    auto recook = [&nodes] {
        for (COP_Node *n : nodes)
            n->clearImageCaches(0);
        OP_Context c = Project::request();
        nodes.back()->cook(c);
        benchmark::DoNotOptimize(nodes.back()->findCachedData(c));
    };
    recook();
    recook();
    const long long calls = kvbench::allocations().load();
    const long faults = bench_memory::minorFaults();
    for (auto _ : state)
        recook();
    state.counters["heap_calls_per_cook"] =
        double(kvbench::allocations().load() - calls) / double(state.iterations());
    bench_memory::countFaults(state, faults);
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}
void BM_WarmColor(benchmark::State &state) { cookWarm(state, {"warmc"}); }
BENCHMARK(BM_WarmColor)->Unit(benchmark::kMillisecond);
void BM_WarmRamp(benchmark::State &state) { cookWarm(state, {"warmr"}); }
BENCHMARK(BM_WarmRamp)->Unit(benchmark::kMillisecond);
void BM_WarmColorGamma(benchmark::State &state) { cookWarm(state, {"warmc", "warmg"}); }
BENCHMARK(BM_WarmColorGamma)->Unit(benchmark::kMillisecond);
void BM_WarmRampBlur(benchmark::State &state) { cookWarm(state, {"warmr", "warmb"}); }
BENCHMARK(BM_WarmRampBlur)->Unit(benchmark::kMillisecond);

void BM_FileCacheHit(benchmark::State &state)
{
    COP_Node *n = project().node("file");
    OP_Context c = Project::request();
    n->cook(c);
    const long long before = kvbench::allocations().load();
    long hits = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n->cook(c));
        benchmark::DoNotOptimize(n->findCachedData(c));
        hits++;
    }
    state.counters["heap_calls_per_hit"] =
        double(kvbench::allocations().load() - before) / double(hits ? hits : 1);
}
BENCHMARK(BM_FileCacheHit);

#ifdef KV_HAVE_OPENCV
void BM_OpenCVSetTo(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat out(H, W, CV_8UC4);
    for (auto _ : state) {
        out.setTo(cv::Scalar(41, 82, 122, 204));
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}
BENCHMARK(BM_OpenCVSetTo)->Unit(benchmark::kMillisecond);

void BM_OpenCVRepeatColumn(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat column(H, 1, CV_8UC4), out(H, W, CV_8UC4);
    for (auto _ : state) {
        for (int y = 0; y < H; y++) {
            const unsigned char v = (unsigned char)(y * 255.0 / (H - 1) + 0.5);
            column.at<cv::Vec4b>(y, 0) = cv::Vec4b(v, v, v, 255);
        }
        cv::repeat(column, 1, W, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}
BENCHMARK(BM_OpenCVRepeatColumn)->Unit(benchmark::kMillisecond);

void BM_OpenCVDecodeTiff(benchmark::State &state)
{
    cv::setNumThreads(1);
    std::ifstream in(project().tiff, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    cv::Mat out(H, W, CV_8UC4);
    for (auto _ : state) {
        cv::imdecode(bytes, cv::IMREAD_UNCHANGED, &out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}
BENCHMARK(BM_OpenCVDecodeTiff)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
