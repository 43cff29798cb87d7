// Layout of a large tree of nested vertical and horizontal containers: the
// cost of sizing every feel from its children and placing them, as a
// dialog's first layout or a relayout after a resize does.
#include "ui/UI_Feel.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Containers alternate vertical and horizontal; each holds `fan` children;
// leaves are 2 by 1 units. Depth 4 and fan 10 make 11,111 feels.
UI_Feel *buildTree(int depth, int fan, int level, std::vector<UI_Feel *> &all)
{
    UI_Feel *f;
    if (level == depth)
        f = new UI_Feel(nullptr, 2, 1);
    else
    {
        f = new UI_Feel(nullptr, -1, -1,
                        level % 2 ? UI_LAYOUT_HORIZONTAL : UI_LAYOUT_VERTICAL,
                        0.1f, 0.05f);
        for (int i = 0; i < fan; i++)
            f->appendChild(buildTree(depth, fan, level + 1, all));
    }
    all.push_back(f);
    return f;
}

void BM_LayoutTree(benchmark::State &state)
{
    UIsetOffscreenPixelsPerUnit(40);
    std::vector<UI_Feel *> all;
    UI_Feel *root = buildTree(4, 10, 0, all);
    for (auto _ : state)
    {
        root->setLayoutValid(0);
        for (UI_Feel *f : all)
            f->flags().set(UI_FEEL_NATURAL_VALID, 0);
        root->layout(nullptr);
        benchmark::DoNotOptimize(root->getUnitWidth());
    }
    state.counters["feels"] = double(all.size());
    root->destroy();
    UIresetFeelState();
}
BENCHMARK(BM_LayoutTree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
