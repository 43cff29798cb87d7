// Tracing a 1024 x 1024 image of scattered discs and rings: the image
// tracer (raw outlines, and simplified ones) side by side with potrace's
// tracing of the same thresholded picture into polygons (no curve
// optimisation, every vertex a corner) and into its usual curves. The
// images and the output detail are made outside the timed loops.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gu/GU_Detail.h"
#include "gu/gen/GU_Trace.h"
#include "math/UT_Raster.h"

#ifdef KV_HAVE_POTRACE
#include <potracelib.h>
#endif

namespace {

constexpr int theSide = 1024;
constexpr int theThreshold = 128;

// Grey value of pixel (x, y): 40 discs and 40 rings on a dark ground.
std::vector<unsigned char> makeImage()
{
    std::vector<unsigned char> v(size_t(theSide) * theSide, 16);
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffff;
    };
    for (int k = 0; k < 80; k++) {
        const int cx = int(next() % theSide), cy = int(next() % theSide);
        const double r = 10 + next() % 60;
        const bool ring = k % 2;
        for (int y = std::max(0, cy - 80); y < std::min(theSide, cy + 80); y++)
            for (int x = std::max(0, cx - 80); x < std::min(theSide, cx + 80); x++) {
                const double d = std::hypot(x - cx, y - cy);
                if (d < r && (!ring || d > r * 0.6))
                    v[size_t(y) * theSide + size_t(x)] = 230;
            }
    }
    return v;
}

const std::vector<unsigned char> &image()
{
    static const std::vector<unsigned char> theImage = makeImage();
    return theImage;
}

void traceImage(benchmark::State &state, int smooth)
{
    UT_Raster raster;
    raster.setDepth(0);
    raster.size(theSide, theSide);
    unsigned char *p = reinterpret_cast<unsigned char *>(raster.getRaster());
    for (size_t i = 0; i < image().size(); i++)
        p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = image()[i];
    GU_Detail gdp;
    GU_TraceParms parms;
    parms.raster = &raster;
    parms.threshold = theThreshold;
    parms.resample = 0;
    parms.smooth = smooth;
    for (auto _ : state) {
        // The tracer keeps its flags in the pixels and sets them up anew
        // every time: the raster needs no refill.
        gdp.clear();
        benchmark::DoNotOptimize(gdp.traceImage(&parms));
    }
    state.counters["points"] = double(gdp.numPoints());
    state.counters["outlines"] = double(gdp.numPrimitives());
}

void BM_TraceRaw(benchmark::State &state) { traceImage(state, 0); }
void BM_TraceSimplified(benchmark::State &state) { traceImage(state, 1); }
BENCHMARK(BM_TraceRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceSimplified)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_POTRACE
void potraceImage(benchmark::State &state, bool curves)
{
    const int bits = int(8 * sizeof(potrace_word));
    const int dy = (theSide + bits - 1) / bits;
    std::vector<potrace_word> map(size_t(dy) * theSide, 0);
    for (int y = 0; y < theSide; y++)
        for (int x = 0; x < theSide; x++)
            if (image()[size_t(y) * theSide + size_t(x)] >= theThreshold)
                map[size_t(y) * dy + size_t(x / bits)] |=
                    potrace_word(1) << (bits - 1 - x % bits);
    potrace_bitmap_t bm;
    bm.w = theSide;
    bm.h = theSide;
    bm.dy = dy;
    bm.map = map.data();
    potrace_param_t *param = potrace_param_default();
    param->turdsize = 0;
    if (!curves) {
        param->alphamax = 0.0;
        param->opticurve = 0;
    }
    long paths = 0;
    for (auto _ : state) {
        potrace_state_t *st = potrace_trace(param, &bm);
        paths = 0;
        for (potrace_path_t *p = st ? st->plist : nullptr; p; p = p->next)
            paths++;
        potrace_state_free(st);
    }
    state.counters["outlines"] = double(paths);
    potrace_param_free(param);
}

void BM_PotracePolygons(benchmark::State &state) { potraceImage(state, false); }
void BM_PotraceCurves(benchmark::State &state) { potraceImage(state, true); }
BENCHMARK(BM_PotracePolygons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PotraceCurves)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
