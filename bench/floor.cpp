// Float floor over an array of lattice coordinates: the bit-pattern floor
// and cell split against the library floor and a cast-based floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/UT_Floor.h"

namespace {

const int kCount = 4096;

// Coordinates of both signs with fractions, as the noise kernels see them.
const std::vector<float> &coordinates()
{
    static std::vector<float> v;
    if (v.empty()) {
        unsigned int s = 12345u;
        for (int i = 0; i < kCount; ++i) {
            s = s * 1664525u + 1013904223u;
            v.push_back((float(s >> 8) / 16777216.0f - 0.5f) * 200.0f);
        }
    }
    return v;
}

// Truncation by conversion, corrected for negative fractions.
inline float castFloor(float x)
{
    const float t = float(int(x));
    return t > x ? t - 1.0f : t;
}

template <float (*F)(float)>
void floorArray(benchmark::State &state)
{
    const std::vector<float> &in = coordinates();
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = F(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

float libFloor(float x) { return std::floor(x); }
float bitFloor(float x) { return UTfloor(x); }

void BM_UTfloor(benchmark::State &state) { floorArray<bitFloor>(state); }
void BM_floorf(benchmark::State &state) { floorArray<libFloor>(state); }
void BM_castFloor(benchmark::State &state) { floorArray<castFloor>(state); }

// Cell index and fraction, the form the noise kernels use.
void BM_UTfloorFrac(benchmark::State &state)
{
    const std::vector<float> &in = coordinates();
    std::vector<float> frac(in.size());
    std::vector<int> cell(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            float f = in[i];
            UTfloorFrac(f, cell[i]);
            frac[i] = f;
        }
        benchmark::DoNotOptimize(frac.data());
        benchmark::DoNotOptimize(cell.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_floorfSplit(benchmark::State &state)
{
    const std::vector<float> &in = coordinates();
    std::vector<float> frac(in.size());
    std::vector<int> cell(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            const float fl = std::floor(in[i]);
            cell[i] = int(fl);
            frac[i] = in[i] - fl;
        }
        benchmark::DoNotOptimize(frac.data());
        benchmark::DoNotOptimize(cell.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

} // namespace

BENCHMARK(BM_UTfloor);
BENCHMARK(BM_floorf);
BENCHMARK(BM_castFloor);
BENCHMARK(BM_UTfloorFrac);
BENCHMARK(BM_floorfSplit);

BENCHMARK_MAIN();
