// Gradient noise and 4-octave turbulence over one million points, next to
// stb_perlin's noise3 and turbulence and libnoise's Perlin module when they
// are installed.
//
// Pairs (all float): BM_GradientNoise with BM_StbNoise3; BM_Turbulence4 (a
// signed sum of four octaves) with BM_StbFbm4, which sums the same way.
// stb's turbulence sums absolute values and is shown only for scale;
// libnoise works in double and is not a like-for-like pair either.
#include "math/UT_Noise.h"
#include "math/UT_PerlinNoise.h"

#include <benchmark/benchmark.h>

#include <vector>

#if __has_include(<stb/stb_perlin.h>)
#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>
// Set only when the header is found, and it switches on the stb benchmarks below. The
// implementation macro has to precede the include so that the function bodies are compiled here.
#define KV_HAVE_STB_PERLIN 1
#endif

#ifdef KV_HAVE_LIBNOISE
#include <libnoise/noise.h>
#endif

namespace {

const int thePointCount = 1000000;

// One million points shared by every benchmark here, built on first use and before any timed loop.
// The fixed seed gives the same points on each run, so timings are comparable.
const std::vector<UT_Vector3> &points()
{
    static std::vector<UT_Vector3> pts;
    if (pts.empty()) {
        unsigned s = 12345;
        pts.reserve(thePointCount);
        for (int i = 0; i < thePointCount; i++) {
            // A draw of 0.75 becomes 16. The three draws are separate statements because the
            // evaluation order of function arguments is unspecified, and the points could then
            // differ between compilers.
            const float x = UTnoiseDraw(s) * 64.0f - 32.0f;
            const float y = UTnoiseDraw(s) * 64.0f - 32.0f;
            const float z = UTnoiseDraw(s) * 64.0f - 32.0f;
            pts.push_back(UT_Vector3(x, y, z));
        }
    }
    return pts;
}

// Calls the generator directly, without the UT_Noise object around it. The tables are built once,
// outside the timing.
void BM_GradientNoise(benchmark::State &state)
{
    const std::vector<UT_Vector3> &pts = points();
    UT_PerlinNoise g;
    g.initTables(1);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const UT_Vector3 &p : pts)
            sum += g.noiseScalar(p);
        // Adding up the results and handing over the sum keeps the compiler from dropping the
        // noise calls as unused.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_GradientNoise)->Unit(benchmark::kMillisecond);

// Through the object, as callers evaluate it (virtual generator call).
void BM_NoiseObjectScalar(benchmark::State &state)
{
    const std::vector<UT_Vector3> &pts = points();
    // The second argument of turbulence counts octaves beyond the first: 3 gives four in
    // BM_Turbulence4, so the 0 used here leaves a single octave.
    UT_Noise n(1);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const UT_Vector3 &p : pts)
            sum += n.turbulence(p, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_NoiseObjectScalar)->Unit(benchmark::kMillisecond);

// Differs from BM_NoiseObjectScalar only in the octave count, so the gap between the two is the
// price of three more octaves.
void BM_Turbulence4(benchmark::State &state)
{
    const std::vector<UT_Vector3> &pts = points();
    UT_Noise n(1);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const UT_Vector3 &p : pts)
            sum += n.turbulence(p, 3); // 4 octaves in all
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_Turbulence4)->Unit(benchmark::kMillisecond);

// An item is still one point, though each call yields three components; compare it per point with
// BM_GradientNoise, which uses the same seed.
void BM_VectorNoise(benchmark::State &state)
{
    const std::vector<UT_Vector3> &pts = points();
    UT_PerlinNoise g;
    g.initTables(1);
    for (auto _ : state) {
        UT_Vector3 v, sum(0, 0, 0);
        for (const UT_Vector3 &p : pts) {
            g.noiseVector(p, v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_VectorNoise)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_STB_PERLIN
// The three zeros are stb's wrap arguments and mean that the noise does not repeat at a chosen
// period.
void BM_StbNoise3(benchmark::State &state)
{
    const std::vector<UT_Vector3> &pts = points();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const UT_Vector3 &p : pts)
            sum += stb_perlin_noise3(p.x(), p.y(), p.z(), 0, 0, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_StbNoise3)->Unit(benchmark::kMillisecond);

void BM_StbTurbulence4(benchmark::State &state)
{
    const std::vector<UT_Vector3> &pts = points();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const UT_Vector3 &p : pts)
            sum += stb_perlin_turbulence_noise3(p.x(), p.y(), p.z(), 2.0f,
                                                0.5f, 4);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_StbTurbulence4)->Unit(benchmark::kMillisecond);

// Takes the same parameters as BM_StbTurbulence4, but the octaves keep their sign when added.
void BM_StbFbm4(benchmark::State &state)
{
    const std::vector<UT_Vector3> &pts = points();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const UT_Vector3 &p : pts)
            sum += stb_perlin_fbm_noise3(p.x(), p.y(), p.z(), 2.0f, 0.5f, 4);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_StbFbm4)->Unit(benchmark::kMillisecond);
#endif

#ifdef KV_HAVE_LIBNOISE
// libnoise's Perlin module with one octave (plain gradient noise) and with
// four octaves.
void libnoisePerlin(benchmark::State &state, int octaves)
{
    const std::vector<UT_Vector3> &pts = points();
    noise::module::Perlin perlin;
    // Only the octave count is set; the module's other settings stay at their defaults.
    perlin.SetOctaveCount(octaves);
    for (auto _ : state) {
        // GetValue returns double, so the sum is double too, and the float coordinates are widened
        // on each call.
        double sum = 0.0;
        for (const UT_Vector3 &p : pts)
            sum += perlin.GetValue(p.x(), p.y(), p.z());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}

void BM_LibnoisePerlin1(benchmark::State &state) { libnoisePerlin(state, 1); }
BENCHMARK(BM_LibnoisePerlin1)->Unit(benchmark::kMillisecond);

void BM_LibnoisePerlin4(benchmark::State &state) { libnoisePerlin(state, 4); }
BENCHMARK(BM_LibnoisePerlin4)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
