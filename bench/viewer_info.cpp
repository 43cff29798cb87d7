// The viewer's information look over a detail of 10^6 points: redrawn
// while the detail is unchanged and after each change (the statistics are
// worked out at every draw either way).
#include "gu/GU_Detail.h"
#include "ui/UI_Value.h"
#include "viewer/DM_InfoLook.h"
#include "viewer/DM_ViewData.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Scene {
    UI_Value lock{0}, status{0};
    GU_Detail gdp;
    std::unique_ptr<DM_ViewData> data;
    std::unique_ptr<DM_InfoLook> look;
    Scene()
    {
        for (int i = 0; i < 1000000; i++)
            gdp.appendPoint()->setPos(UT_Vector4(float(i % 1000), float(i / 1000), 0, 1));
        data.reset(new DM_ViewData(nullptr, nullptr, &lock, &status));
        data->setSceneDetail(&gdp);
        look.reset(new DM_InfoLook(data.get(), 1));
    }
    ~Scene() { data->setSceneDetail(nullptr); }
};

Scene &scene()
{
    static Scene s;
    return s;
}

void BM_InfoLookUnchangedDetail(benchmark::State &state)
{
    Scene &s = scene();
    s.look->getText();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.look->getText());
}
BENCHMARK(BM_InfoLookUnchangedDetail)->Unit(benchmark::kMicrosecond);

void BM_InfoLookChangedDetail(benchmark::State &state)
{
    Scene &s = scene();
    for (auto _ : state) {
        s.gdp.bumpCookCount();
        benchmark::DoNotOptimize(s.look->getText());
    }
}
BENCHMARK(BM_InfoLookChangedDetail)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
