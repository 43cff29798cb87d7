// The soften-edge, glow-edges and cross operators on 1920 x 1080 RGBA8
// images beside OpenCV doing the same work (one thread each with
// ZORB_THREAD_NOIMG=1, all cores without): its exact
// Euclidean distance transform followed by the same table blend, and its
// weighted sum of two images. Every loop starts from the same input
// pixels copied into a buffer allocated outside it (the operators change
// their image in place); BM_CopyOnly measures that copy alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Cross.h"
#include "cop/COP_GlowEdge.h"
#include "cop/COP_Node.h"
#include "cop/COP_SoftEdge.h"
#include "cop/COP_Table.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "util/UT_Interrupt.h"

#ifdef KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Both sizes are cast to short for rasters and requests, so they must stay below 32768.
const int W = 1920, H = 1080;

// Opaque discs and rounded bars on a transparent ground: shapes with long
// edges, holes and thin parts.
bool inShape(int x, int y)
{
    // Each row holds centre x, centre y and radius.
    const int discs[][3] = {{400, 300, 220}, {1200, 500, 300},
                            {1650, 850, 150}, {700, 850, 120}};
    // The first disc that contains the point decides the answer, so a hole in it is not filled by
    // a later disc or by the bar.
    for (const auto &d : discs) {
        const long dx = x - d[0], dy = y - d[1];
        // Integer division sorts the pixels into squares of 40, and a square is a hole when its
        // column and row add up to a multiple of 9. Inside the first disc, (400, 300) gives 10 + 7
        // = 17 and is solid, while (440, 300) gives 11 + 7 = 18 and is a hole.
        if (dx * dx + dy * dy <= long(d[2]) * d[2])
            return (x / 40 + y / 40) % 9 != 0; // a few square holes
    }
    // Both limits are exclusive, so the bar covers x 101 to 1799 and y 61 to 89.
    return y > 60 && y < 90 && x > 100 && x < 1800;
}

// Kinds 0 and 1 share the outline of inShape, so the matte fits the main image pixel for pixel;
// any other kind gives the colour image, which ignores the shape. The caller owns the result.
std::unique_ptr<IMG_Raster> makeImage(int kind)
{
    auto r = std::make_unique<IMG_Raster>(short(W), short(H), 0);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const bool in = inShape(x, y);
            // The index takes rows to be W pixels long with no padding, as restore and the cv::Mat
            // wrappers below do too.
            UT_RGBA &p = r->getRaster()[size_t(y) * W + x];
            switch (kind) {
            case 0: // an image whose alpha is the shape
                p = in ? UT_RGBA{(unsigned char)(x & 255),
                                 (unsigned char)(y & 255), 128, 255}
                       : UT_RGBA{0, 0, 0, 0};
                break;
            case 1: // a matte
                p = UT_RGBA{0, 0, 0, (unsigned char)(in ? 255 : 0)};
                break;
            default: // colours
                // The mask makes the ramps wrap, so x = 100 gives 300 & 255 = 44. Alpha is 200
                // everywhere, which makes the colours' own alpha count in the glow and cross
                // results.
                p = UT_RGBA{(unsigned char)((x * 3) & 255),
                            (unsigned char)((y * 5) & 255),
                            (unsigned char)((x + y) & 255), 200};
                break;
            }
        }
    return r;
}

// A COP that answers a fixed image.
class FixedImage : public COP_Node {
public:
    using COP_Node::COP_Node;
    // Makes a new raster at each cook and hands it to storeCookedRaster without deleting it here.
    // The size asked for in the context is not looked at, and image must be set before the first
    // cook because it is read unchecked.
    int cookMyRaster(OP_Context &ctx) override
    {
        auto *r = new IMG_Raster(*image);
        storeCookedRaster(r, ctx);
        return 0;
    }
    // Overwrites whatever size was asked for with W x H, the size of the images that makeImage
    // builds.
    void computeResolution(OP_Context &ctx) override
    {
        ctx.xres = short(W);
        ctx.yres = short(H);
    }
    // Borrowed: the rasters belong to the unique_ptrs of Project.
    const IMG_Raster *image = nullptr;
};

// One network shared by the benchmarks. Three fixed images feed the operators under test, and the
// same rasters are read directly by the loops and by the OpenCV versions, so both sides work on
// identical pixels.
struct Project {
    std::unique_ptr<OP_Director> director;
    OP_Network *comp = nullptr;
    std::unique_ptr<IMG_Raster> shaped, matte, colors;
    COP_SoftEdge *soft = nullptr;
    COP_GlowEdge *glow = nullptr;
    COP_Cross *cross = nullptr;

    Project()
    {
        APinstallModules();
        // The type has to be in the table before the constructor asks for nodes of it by name
        // further down.
        COPgetOperatorTable()->addOperator(new OP_OperatorType(
            "benchfixed", "benchfixed",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new FixedImage(n, name, type); },
            COP_Node::getBaseTemplateChain(), 0, 0,
            COP_Node::getBaseVariableChain(), 0));
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        comp = static_cast<OP_Network *>(
            director->getManager(OP_MANAGER_COMP)->createNode("comp", "img1"));
        shaped = makeImage(0);
        matte = makeImage(1);
        colors = makeImage(2);
        // The static_cast is valid because the factory registered above for this name makes a
        // FixedImage. The image is attached straight after creation, before the node is wired to
        // an operator.
        auto fixed = [&](const char *name, const IMG_Raster *image) {
            auto *f = static_cast<FixedImage *>(
                comp->createNode("benchfixed", name));
            f->image = image;
            return f;
        };
        FixedImage *main = fixed("main", shaped.get());
        FixedImage *m = fixed("matte", matte.get());
        FixedImage *c = fixed("colors", colors.get());
        soft = static_cast<COP_SoftEdge *>(comp->createNode("softEdge", "soft"));
        soft->setInput(0, main);
        glow = static_cast<COP_GlowEdge *>(comp->createNode("glowedge", "glow"));
        // Input order matters: 0 is the main image, 1 the matte and 2 the colours.
        glow->setInput(0, main);
        glow->setInput(1, m);
        glow->setInput(2, c);
        cross = static_cast<COP_Cross *>(comp->createNode("cross", "cross"));
        cross->setInput(0, c);
        cross->setInput(1, main);
        // Linear fall-off over 10 pixels for both edge operators.
        soft->setString(UT_String("$DIST"), "function", 0, 0.0f);
        // The OpenCV versions use the same width, as w = 10; change them together or the
        // comparison no longer holds.
        soft->setFloat("width", 10, 0, 0.0f);
    }
};

// Built at the first call. The benchmarks call it ahead of their timed loops, so the set-up is not
// measured. Node parameters changed by one benchmark stay changed for those that follow.
Project &project()
{
    static Project p;
    return p;
}

OP_Context fullRequest()
{
    OP_Context c(0.0f);
    c.type = OP_DATA_IMAGE;
    c.xres = short(W);
    c.yres = short(H);
    c.deep = 0;
    // A cook's request carries the interrupt the operators poll.
    c.interrupt = UTgetInterrupt();
    return c;
}

// Copies 1920 x 1080 x 4 = 8294400 bytes without checking sizes, so both rasters must be W x H
// with four bytes per pixel.
void restore(IMG_Raster &work, const IMG_Raster &from)
{
    std::memcpy(work.getPixels(), from.getPixels(), size_t(W) * H * 4);
}

// Take this time off those of the operator benchmarks to get the work of the operator itself.
void BM_CopyOnly(benchmark::State &state)
{
    Project &p = project();
    IMG_Raster work(short(W), short(H), 0);
    for (auto _ : state) {
        restore(work, *p.shaped);
        benchmark::DoNotOptimize(work.getPixels());
    }
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMillisecond);

void BM_SoftEdge(benchmark::State &state)
{
    Project &p = project();
    IMG_Raster work(short(W), short(H), 0);
    OP_Context ctx = fullRequest();
    for (auto _ : state) {
        restore(work, *p.shaped);
        // Calling processImage directly, not cook, keeps cached results out of the measurement.
        // The restore before it is needed because a second pass would otherwise start from pixels
        // already softened.
        p.soft->processImage(&work, ctx);
        benchmark::DoNotOptimize(work.getPixels());
    }
}
BENCHMARK(BM_SoftEdge)->Unit(benchmark::kMillisecond);

void BM_GlowEdge(benchmark::State &state)
{
    Project &p = project();
    IMG_Raster work(short(W), short(H), 0);
    OP_Context ctx = fullRequest();
    for (auto _ : state) {
        restore(work, *p.shaped);
        // Just the main image is passed in; the matte and colours can reach the operator only
        // through the inputs wired in Project.
        p.glow->processImage(&work, ctx);
        benchmark::DoNotOptimize(work.getPixels());
    }
}
BENCHMARK(BM_GlowEdge)->Unit(benchmark::kMillisecond);

// The colour of the nearest shape pixel, softened over 5 x 5 shape pixels,
// at a threshold below the matte's alpha.
void BM_GlowEdgeMatteRelative(benchmark::State &state)
{
    Project &p = project();
    // These settings go on the shared node and outlast this function, hence the resets after the
    // loop.
    p.glow->setFloat("thresh", 0.5f, 0, 0.0f);
    p.glow->setInt("lookup", 1, 0, 0.0f);
    p.glow->setInt("soften", 2, 0, 0.0f);
    IMG_Raster work(short(W), short(H), 0);
    OP_Context ctx = fullRequest();
    for (auto _ : state) {
        restore(work, *p.shaped);
        p.glow->processImage(&work, ctx);
        benchmark::DoNotOptimize(work.getPixels());
    }
    // Puts the three values back, so that a glow benchmark run later, or run again by the library
    // to settle its iteration count, does not inherit the settings above.
    p.glow->setFloat("thresh", 1.0f, 0, 0.0f);
    p.glow->setInt("lookup", 0, 0, 0.0f);
    p.glow->setInt("soften", 0, 0, 0.0f);
}
BENCHMARK(BM_GlowEdgeMatteRelative)->Unit(benchmark::kMillisecond);

void BM_Cross(benchmark::State &state)
{
    Project &p = project();
    IMG_Raster work(short(W), short(H), 0);
    OP_Context ctx = fullRequest();
    for (auto _ : state) {
        restore(work, *p.shaped);
        // The second image is handed over as a raster, so no input node has to be cooked for it
        // here.
        p.cross->compositeInputs(&work, p.colors.get(), 0, 0, ctx);
        benchmark::DoNotOptimize(work.getPixels());
    }
}
BENCHMARK(BM_Cross)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OPENCV

// One thread for both sides when ZORB_THREAD_NOIMG is set, as it sets the
// image workers; all cores otherwise.
bool oneThread() { return std::getenv("ZORB_THREAD_NOIMG") != nullptr; }

// The fall-off of the same linear rolloffs, by squared distance.
std::vector<int> weights(int w, bool soft)
{
    // One entry for each squared distance from 0 to w * w: for w = 10 that is 101 entries, the
    // last serving distance 10 exactly.
    std::vector<int> t(size_t(w) * w + 1);
    for (size_t d2 = 0; d2 < t.size(); d2++) {
        // Dividing by w + 1 puts the end of the fall-off one pixel beyond the last one treated, so
        // distance 10 gives 10 / 11 and not yet 1.
        const double d = std::sqrt(double(d2)) / (w + 1);
        // The soft weight grows with distance from the edge, the glow weight shrinks as a square.
        // At distance 5 with w = 10 they are 5 / 11 and 36 / 121, stored as 29788 and 9748.
        const double v = soft ? d : (1 - d) * (1 - d);
        // The scales pair with the shifts in the loops below: 65535 with >> 16 for soft, 32767
        // with >> 15 for glow.
        t[d2] = d2 == 0 && soft ? 0 : int(v * (soft ? 65535 : 32767));
    }
    return t;
}

void BM_OpenCVSoftEdge(benchmark::State &state)
{
    // A negative count gives OpenCV its default number of threads. The setting is global to the
    // process, so each OpenCV benchmark makes it anew.
    cv::setNumThreads(oneThread() ? 1 : -1);
    Project &p = project();
    const int w = 10;
    const std::vector<int> table = weights(w, true);
    // Wraps the raster's memory without copying or owning it. Writing to src would change the
    // input of the other benchmarks, so the loop works on a copy.
    cv::Mat src(H, W, CV_8UC4, p.shaped->getPixels());
    cv::Mat work(H, W, CV_8UC4), alpha(H, W, CV_8UC1), dist(H, W, CV_32F);
    for (auto _ : state) {
        src.copyTo(work);
        cv::extractChannel(work, alpha, 3);
        // Distance of every pixel to the nearest transparent one.
        cv::distanceTransform(alpha, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        // This loop runs on the calling thread whatever the setting above; just the OpenCV calls
        // can spread over cores.
        for (int y = 0; y < H; y++) {
            const float *d = dist.ptr<float>(y);
            unsigned char *px = work.ptr<unsigned char>(y);
            for (int x = 0; x < W; x++) {
                // Pixels deeper inside than w keep their colour. The test also bounds the table
                // index, as a distance of at most 10 squares to at most 100.
                if (d[x] > w)
                    continue;
                // An exact distance is the root of a whole number, so squaring and rounding
                // recovers that number: 1.4142 gives back 2.
                const int f = table[size_t(std::lround(d[x] * d[x]))];
                // Alpha is left alone. A colour of 200 at distance 5 becomes (200 * 29788 + 32767)
                // >> 16 = 91, and at distance 0 the weight is 0, which gives black.
                for (int c = 0; c < 3; c++)
                    px[4 * x + c] = (unsigned char)((px[4 * x + c] * f + 32767) >> 16);
            }
        }
        benchmark::DoNotOptimize(work.data);
    }
}
BENCHMARK(BM_OpenCVSoftEdge)->Unit(benchmark::kMillisecond);

void BM_OpenCVGlowEdge(benchmark::State &state)
{
    cv::setNumThreads(oneThread() ? 1 : -1);
    Project &p = project();
    const int w = 10;
    const std::vector<int> table = weights(w, false);
    cv::Mat src(H, W, CV_8UC4, p.shaped->getPixels());
    cv::Mat matte(H, W, CV_8UC4, p.matte->getPixels());
    cv::Mat colors(H, W, CV_8UC4, p.colors->getPixels());
    cv::Mat work(H, W, CV_8UC4), alpha(H, W, CV_8UC1), outside(H, W, CV_8UC1),
        dist(H, W, CV_32F);
    for (auto _ : state) {
        src.copyTo(work);
        cv::extractChannel(matte, alpha, 3);
        // Distance of every pixel to the nearest opaque matte pixel.
        cv::compare(alpha, 255, outside, cv::CMP_LT);
        cv::distanceTransform(outside, dist, cv::DIST_L2,
                              cv::DIST_MASK_PRECISE);
        for (int y = 0; y < H; y++) {
            const float *d = dist.ptr<float>(y);
            unsigned char *px = work.ptr<unsigned char>(y);
            const unsigned char *c = colors.ptr<unsigned char>(y);
            for (int x = 0; x < W; x++) {
                // Beyond the glow's reach alpha alone is cleared; the colour bytes stay as they
                // were.
                if (d[x] > w) {
                    px[4 * x + 3] = 0;
                    continue;
                }
                // Distance 0 means the pixel lies on the opaque matte, where the main image is
                // kept unchanged.
                if (d[x] == 0)
                    continue;
                // At distance 5 this is (255 * 9748) >> 8 = 9709, so a colour byte of 200 adds
                // (200 * 9709) >> 15 = 59.
                const long g = (255L * table[size_t(std::lround(d[x] * d[x]))]) >> 8;
                // Alpha is among the four channels, so the glow also adds cover to a transparent
                // ground.
                for (int k = 0; k < 4; k++) {
                    const long v = px[4 * x + k] + ((c[4 * x + k] * g) >> 15);
                    // The sum can pass 255, and without the clamp the cast would wrap it to a dark
                    // value.
                    px[4 * x + k] = (unsigned char)(v > 255 ? 255 : v);
                }
            }
        }
        benchmark::DoNotOptimize(work.data);
    }
}
BENCHMARK(BM_OpenCVGlowEdge)->Unit(benchmark::kMillisecond);

void BM_OpenCVCross(benchmark::State &state)
{
    cv::setNumThreads(oneThread() ? 1 : -1);
    Project &p = project();
    cv::Mat a(H, W, CV_8UC4, p.colors->getPixels());
    cv::Mat b(H, W, CV_8UC4, p.shaped->getPixels());
    cv::Mat out(H, W, CV_8UC4);
    for (auto _ : state) {
        // The result goes to a separate buffer, so the inputs stay intact and no copy is timed
        // here, whereas BM_Cross includes its restore.
        cv::addWeighted(a, 0.5, b, 0.5, 0.0, out);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCVCross)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
