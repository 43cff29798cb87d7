// Panel operators: the node side of laying out a 500-component panel (each
// component cooked, asked for its gadget description and for its panel
// children, containers setting their per-child variables), and reading a
// list of 1000 keyword gadget descriptions beside a plain word-by-word read
// of the same text.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_chop_project.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "panels/chop/CHOP_ContainerPanel.h"
#include "panels/chop/CHOP_FolderPanel.h"
#include "util/UT_ErrorManager.h"

namespace {


// What the control panel asks of every node it visits.
int visit(OP_Node *node, OP_Context &ctx)
{
    int made = 0;
    auto *chop = dynamic_cast<CHOP_Node *>(node);
    if (!chop)
        return 0;
    chop->getCookedClip(&ctx);
    GAD_Description d;
    if (chop->getGadgetInfo(&d, ctx.time))
        made = 1;
    for (int i = 0; i < chop->getNumReferenceInputs(); i++)
        if (OP_Node *child = chop->getReferenceInput(i))
            made += visit(child, ctx);
    return made;
}

// A root container holding 20 containers of 24 folders each: 501 panel
// components, each folder with two gadget descriptions.
void BM_PanelTreeVisit(benchmark::State &state)
{
    BenchChopProject p("panel");
    auto *root = static_cast<CHOP_ContainerPanel *>(
        p.net->createNode("container", "root"));
    const std::string gad = "3 { rate = 30 tracklength = 1 tracks = 0 } "
                            "1 2 6 name a end 6 name b end";
    for (int g = 0; g < 20; g++) {
        auto *group = static_cast<CHOP_ContainerPanel *>(
            p.net->createNode("container", ("group" + std::to_string(g)).c_str()));
        group->setString(UT_String("item[1-24]"), "prefix1", 0, 0.0f);
        root->setInput(g, group);
        for (int k = 0; k < 24; k++) {
            const std::string name = "f" + std::to_string(g) + "_" + std::to_string(k);
            auto *f = static_cast<CHOP_FolderPanel *>(
                p.net->createNode("folder", name.c_str()));
            std::istringstream is(gad);
            f->loadEntry(is, 0, "gad", (long long)gad.size(), "");
            group->setInput(k, f);
        }
    }
    OP_Context ctx(0);
    int made = 0;
    for (auto _ : state) {
        made = visit(root, ctx);
        benchmark::DoNotOptimize(made);
    }
    state.counters["components"] = made;
}
BENCHMARK(BM_PanelTreeVisit)->Unit(benchmark::kMillisecond);

std::string descriptionText(int count)
{
    std::ostringstream os;
    os << "1 " << count << "\n";
    for (int i = 0; i < count; i++)
        os << "6 name chan" << i << " label \"Channel " << i
           << "\" constraint 2 0 10 0 10 1 1 0 width 4 decimal 3 end\n";
    return os.str();
}

void BM_DescriptionListLoad(benchmark::State &state)
{
    const std::string text = descriptionText(1000);
    for (auto _ : state) {
        std::istringstream is(text);
        GAD_ChannelDescList list;
        benchmark::DoNotOptimize(list.load(is, 0));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_DescriptionListLoad)->Unit(benchmark::kMicrosecond);

// The yardstick: the same text split into words by the stream alone.
void BM_DescriptionWordsOnly(benchmark::State &state)
{
    const std::string text = descriptionText(1000);
    for (auto _ : state) {
        std::istringstream is(text);
        std::string word;
        size_t words = 0;
        while (is >> word)
            words++;
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_DescriptionWordsOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
