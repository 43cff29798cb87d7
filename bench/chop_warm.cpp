// Warm cooks of channel operators that rebuild their output from their
// input on every cook (Spline, Cycle, Trigger, Sequence, Event, Pitch,
// Export, Fetch (by a short and a long path) and Voice Sync) over a Wave of 64 channels of 10^4 samples, beside a plain copy
// of the same samples into a kept buffer (what any cook of such a clip
// costs at least). Each operator row reports its heap calls and page faults
// per warm cook.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "bench/bench_memory.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

constexpr int theChannels = 64;
constexpr int theSamples = 10000;

struct Project : BenchChopProject {
    Project()
    {
        savedLimit = UT_MemoryBudget::getLimit();
        UT_MemoryBudget::setLimit(int64_t(16) << 30);
        if (UT_FrameBudget *budget = UTgetInterrupt()->getBudget())
            budget->setLimits(0, 0);
    }
    ~Project() { UT_MemoryBudget::setLimit(savedLimit); }
    // A wave of the row's channels and samples, in sample units.
    CHOP_Node *wave(const std::string &name, float period)
    {
        CHOP_Node *w = make("wave", name);
        w->setString(UT_String(("c[1-" + std::to_string(theChannels) + "]").c_str()),
                     "channelname", 0, 0);
        w->setInt("units", 1, 0, 0);
        w->setFloat("rate", 44100, 0, 0);
        w->setFloat("start", 0, 0, 0);
        w->setFloat("end", float(theSamples - 1), 0, 0);
        w->setFloat("period", period, 0, 0);
        return w;
    }
    int64_t savedLimit = 0;
};

// The operator of type on the wave named source (a second wave on the
// second input when asked), set up, cooked once, then timed over warm cooks.
void warmRow(benchmark::State &state, const char *type,
             const std::function<void(CHOP_Node *)> &setup, bool second = false,
             const char *source = "w")
{
    Project p;
    CHOP_Node *node = p.make(type, "op");
    if (!node) {
        state.SkipWithError("no such operator");
        return;
    }
    node->setInput(0, p.wave(source, 37));
    if (second)
        node->setInput(1, p.wave("v", 53));
    setup(node);
    OP_Context ctx(0);
    if (!node->getCookedClip(&ctx) || node->getClip()->getNumTracks() == 0) {
        state.SkipWithError("the node did not cook");
        return;
    }
    kvbench::timeWarmCooks(state, *node);
    state.SetItemsProcessed(state.iterations() * int64_t(theChannels) * theSamples);
}

void none(CHOP_Node *) {}

void BM_SplineWarm(benchmark::State &state) { warmRow(state, "spline", none); }
BENCHMARK(BM_SplineWarm)->Unit(benchmark::kMillisecond);

void BM_CycleWarm(benchmark::State &state)
{
    warmRow(state, "cycle", [](CHOP_Node *n) { n->setFloat("after", 2, 0, 0); });
}
BENCHMARK(BM_CycleWarm)->Unit(benchmark::kMillisecond);

void BM_TriggerWarm(benchmark::State &state) { warmRow(state, "trigger", none); }
BENCHMARK(BM_TriggerWarm)->Unit(benchmark::kMillisecond);

void BM_SequenceWarm(benchmark::State &state) { warmRow(state, "sequence", none, true); }
BENCHMARK(BM_SequenceWarm)->Unit(benchmark::kMillisecond);

void BM_EventWarm(benchmark::State &state) { warmRow(state, "event", none); }
BENCHMARK(BM_EventWarm)->Unit(benchmark::kMillisecond);

void BM_PitchWarm(benchmark::State &state) { warmRow(state, "pitch", none); }
BENCHMARK(BM_PitchWarm)->Unit(benchmark::kMillisecond);

void BM_ExportWarm(benchmark::State &state)
{
    warmRow(state, "export",
            [](CHOP_Node *n) { n->setString(UT_String("t?"), "path", 0, 0); });
}
BENCHMARK(BM_ExportWarm)->Unit(benchmark::kMillisecond);

// A release of a second, past twice the input's length, mixed back in.
void BM_TriggerLongReleaseWarm(benchmark::State &state)
{
    warmRow(state, "trigger", [](CHOP_Node *n) {
        n->setFloat("release", 1, 0, 0);
        n->setInt("remainder", 2, 0, 0);
    });
}
BENCHMARK(BM_TriggerLongReleaseWarm)->Unit(benchmark::kMillisecond);

// The wave's channels fetched by path, with the warning naming the node.
void BM_FetchWarm(benchmark::State &state)
{
    warmRow(state, "fetch", [](CHOP_Node *n) {
        n->setString(UT_String("ch"), "editor", 0, 0);
        n->setString(UT_String("ch1"), "net", 0, 0);
        n->setString(UT_String("w"), "node", 0, 0);
        n->setInt("data", 1, 0, 0);
    });
}
BENCHMARK(BM_FetchWarm)->Unit(benchmark::kMillisecond);

// The same by a path longer than a string holds in place: a wave of a long
// name.
void BM_FetchLongPathWarm(benchmark::State &state)
{
    static const char *const name = "a_wave_with_a_name_longer_than_a_string_holds";
    warmRow(
        state, "fetch",
        [](CHOP_Node *n) {
            n->setString(UT_String("ch"), "editor", 0, 0);
            n->setString(UT_String("ch1"), "net", 0, 0);
            n->setString(UT_String(name), "node", 0, 0);
            n->setInt("data", 1, 0, 0);
        },
        false, name);
}
BENCHMARK(BM_FetchLongPathWarm)->Unit(benchmark::kMillisecond);

// The second wave as the voiced library of the first.
void BM_VoiceSyncWarm(benchmark::State &state) { warmRow(state, "voicesync", none, true); }
BENCHMARK(BM_VoiceSyncWarm)->Unit(benchmark::kMillisecond);

// The floor: the same samples copied into a kept buffer.
void BM_PlainCopyWarm(benchmark::State &state)
{
    std::vector<std::vector<float>> in(theChannels, std::vector<float>(theSamples, 0.5f));
    std::vector<std::vector<float>> out(theChannels, std::vector<float>(theSamples));
    for (auto _ : state) {
        for (int c = 0; c < theChannels; c++)
            std::copy(in[size_t(c)].begin(), in[size_t(c)].end(), out[size_t(c)].begin());
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theChannels) * theSamples);
}
BENCHMARK(BM_PlainCopyWarm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
