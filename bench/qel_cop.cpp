// QEL programs over images: a gain-and-HSV program (red and green times a
// gain, blue the HSV value) on a 1920 x 1080 8-bit image beside the same
// work in a plain loop over the raster; a gain-only program beside
// OpenCV's cv::Mat::convertTo with the same scale; and the per-frame cost
// of a 640 x 486 qel COP with one input cooked through its node (an
// unchanged text loads its program once). Inputs and outputs are made
// outside the loops.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_QEL.h"
#include "cop/COP_QELInputs.h"
#include "cop/COP_Table.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_Instance.h"
#include "util/UT_Color.h"
#include "util/UT_String.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

const int W = 1920, H = 1080;
const float kGain = 1.25f;

const char *const kGainHsv = "_decl g float parm 1.25\n_decl v float local\n"
                             "mul@FF R g\nmul@FF G g\nset@FF v V\nset@FF B v\n";
const char *const kGainOnly = "_decl g float parm 1.25\nmul@FF R g\nmul@FF G g\nmul@FF B g\n";

IMG_Raster &input()
{
    static std::unique_ptr<IMG_Raster> r;
    if (!r) {
        r = std::make_unique<IMG_Raster>(W, H);
        std::mt19937 rng(7);
        auto *p = r->getRaster();
        for (size_t i = 0; i < size_t(W) * H; i++)
            p[i] = UT_RGBA{(unsigned char)(rng() % 256), (unsigned char)(rng() % 256),
                           (unsigned char)(rng() % 256), 255};
    }
    return *r;
}

struct Program {
    std::unique_ptr<QEL_Code> code;
    std::unique_ptr<QEL_Instance> inst;
    explicit Program(const char *text)
    {
        QEL_Context *ctx = COPgetQELContext();
        code = std::make_unique<QEL_Code>(*ctx);
        code->loadText(text);
        static const char *const writable[] = {"R", "G", "B", "A", nullptr};
        const char *argv[] = {"bench"};
        inst.reset(code->createInstance(1, argv, nullptr, writable, COP_QEL_RUN_SIZE));
    }
};

void runProgram(benchmark::State &state, const char *text)
{
    Program p(text);
    if (!p.inst) {
        state.SkipWithError("program did not load");
        return;
    }
    IMG_Raster out(W, H);
    QEL_Mask mask(COP_QEL_RUN_SIZE);
    COP_QELInputs inputs;
    inputs.bindProgram(p.inst.get());
    const IMG_Raster *in[4] = {&input(), nullptr, nullptr, nullptr};
    for (auto _ : state) {
        COPrunQELProgram(*p.inst, mask, inputs, &out, in, nullptr);
        benchmark::DoNotOptimize(out.getPixels());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}

void BM_QelGainHsv(benchmark::State &state) { runProgram(state, kGainHsv); }
BENCHMARK(BM_QelGainHsv)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same work as the gain-and-HSV program in a plain loop: normalised
// channels, the gain, the colour converted to hue, saturation and value by
// the same conversion the program's globals come from, stored truncated
// and clamped.
void BM_PlainGainHsv(benchmark::State &state)
{
    IMG_Raster out(W, H);
    const UT_RGBA *src = input().getRaster();
    UT_RGBA *dst = out.getRaster();
    const float s = 1.0f / 255.0f;
    auto store = [](float v) {
        const float x = v * 255.0f;
        return (unsigned char)(x <= 0.0f ? 0 : (x >= 255.0f ? 255 : int(x)));
    };
    for (auto _ : state) {
        for (size_t i = 0; i < size_t(W) * H; i++) {
            const float r = src[i].r * s, g = src[i].g * s, b = src[i].b * s;
            float hh, ss, v;
            UTrgbToHsv(r, g, b, &hh, &ss, &v);
            dst[i] = UT_RGBA{store(r * kGain), store(g * kGain), store(v), store(src[i].a * s)};
        }
        benchmark::DoNotOptimize(out.getPixels());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_PlainGainHsv)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_QelGain(benchmark::State &state) { runProgram(state, kGainOnly); }
BENCHMARK(BM_QelGain)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef KV_HAVE_OPENCV
void BM_OpenCVConvertTo(benchmark::State &state)
{
    cv::Mat src(H, W, CV_8UC4, input().getPixels());
    cv::Mat dst(H, W, CV_8UC4);
    for (auto _ : state) {
        src.convertTo(dst, -1, kGain);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_OpenCVConvertTo)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

// A 640 x 486 qel COP with a colour generator as input 0, cooked through
// its node for every frame (its cache cleared, the input's kept).
void BM_QelCopFrame(benchmark::State &state)
{
    setenv("ZORB_THREAD_NOIMG", "1", 1);
    APinstallModules();
    COPgetOperatorTable();
    auto director = std::make_unique<OP_Director>("director");
    OPsetRootNetwork(director.get());
    OPsetRootNode(director.get());
    OPsetRootManager(director->getCommandManager());
    auto *comp = static_cast<OP_Network *>(
        director->getManager(OP_MANAGER_COMP)->createNode("comp", "img1"));
    char dir[] = "/tmp/qelcopXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = std::string(dir) + "/gainhsv";
    if (FILE *f = fopen((path + ".qel").c_str(), "w")) {
        fputs(kGainHsv, f);
        fclose(f);
    }
    CMD_Manager *m = director->getCommandManager();
    std::ostringstream out, err;
    m->execute("opcf /comp/img1", 0, &out, &err, 1);
    m->execute("opadd color c", 0, &out, &err, 1);
    m->execute("opparm c size 640 486 color 0.2 0.5 0.7 1", 0, &out, &err, 1);
    m->execute("opadd qel q", 0, &out, &err, 1);
    m->execute("opwire c -0 q", 0, &out, &err, 1);
    m->execute(("opparm q function '" + path + " g 1.25'").c_str(), 0, &out, &err, 1);
    auto *q = dynamic_cast<COP_QEL *>(comp->findChild("q"));
    if (!q) {
        state.SkipWithError("no qel node");
        return;
    }
    for (auto _ : state) {
        q->clearCache();
        OP_Context ctx(0.0f);
        ctx.type = OP_DATA_IMAGE;
        ctx.xres = 640;
        ctx.yres = 486;
        q->cook(ctx);
        benchmark::DoNotOptimize(q->findCachedData(ctx));
    }
    state.counters["loads"] = q->getLoadCount();
    state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 486);
    std::remove((path + ".qel").c_str());
    rmdir(dir);
}
BENCHMARK(BM_QelCopFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
