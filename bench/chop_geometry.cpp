// Warm cooks of the Geometry channel operator in Animated mode over a
// detail of four points with many point attributes: 192 scoped one-float
// attributes and one of 64 floats (256 components) among Arg(0) attributes
// in all, over 200 samples. Every sample after the first finds the scoped
// attributes again in that sample's geometry. Beside it, a plain copy of
// the same values into a kept buffer (what any cook of these samples costs
// at least). Rows report heap calls and page faults per warm cook.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "bench/bench_memory.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

constexpr int thePoints = 4;
constexpr int theSamples = 200;
constexpr int theScoped = 192; // one-float attributes in the scope
constexpr int theWide = 64;    // floats of the one wide attribute
constexpr int theComponents = theScoped + theWide;

// The detail's text: attribs attributes, the wide one "v" last, the
// others "a0" .. of one float each.
std::string detailText(int attribs)
{
    std::ostringstream s;
    s << "PGEO V5\nNPoints " << thePoints << " NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
      << "NPointAttrib " << attribs << " NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n";
    for (int a = 0; a < attribs - 1; a++)
        s << "a" << a << " 1 float 0\n";
    s << "v " << theWide << " float";
    for (int i = 0; i < theWide; i++)
        s << " 0";
    s << "\n";
    for (int p = 0; p < thePoints; p++) {
        s << p << " 0 0 1 (";
        for (int a = 0; a < attribs - 1; a++)
            s << (a ? " " : "") << p + a * 0.5f;
        for (int i = 0; i < theWide; i++)
            s << " " << p - i;
        s << ")\n";
    }
    s << "beginExtra\nendExtra\n";
    return s.str();
}

void BM_GeometryAnimated(benchmark::State &state)
{
    const int attribs = (int)state.range(0);
    char tmpl[] = "/tmp/kv_bench_geometry_XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = std::string(tmpl) + "/pts.kvg";
    std::ofstream(path) << detailText(attribs);
    {
        BenchChopProject p;
        const int64_t savedLimit = UT_MemoryBudget::getLimit();
        UT_MemoryBudget::setLimit(int64_t(16) << 30);
        if (UT_FrameBudget *budget = UTgetInterrupt()->getBudget())
            budget->setLimits(0, 0);
        std::string scope;
        for (int a = 0; a < theScoped; a++)
            scope += "a" + std::to_string(a) + " ";
        scope += "v";
        const std::string err = p.run(
            "opcf /obj\nopadd geo geo1\nopcf geo1\nopadd file pts\nopparm pts file '" + path +
            "'\nopcf /ch/ch1\nopadd geometry g\nopparm g object geo1 sop pts method animated "
            "units samples start 0 end " + std::to_string(theSamples - 1) +
            " rate 30 attribscope '" + scope + "' renamescope 'c[0-" +
            std::to_string(theComponents - 1) + "]'");
        auto *node = static_cast<CHOP_Node *>(p.net->findChild("g"));
        OP_Context ctx(0);
        if (!err.empty() || !node || !node->getCookedClip(&ctx) ||
            node->getClip()->getNumTracks() != thePoints * theComponents) {
            state.SkipWithError(("the node did not cook: " + err).c_str());
        } else {
            kvbench::timeWarmCooks(state, *node);
            state.SetItemsProcessed(state.iterations() * int64_t(thePoints) * theComponents *
                                    theSamples);
        }
        UT_MemoryBudget::setLimit(savedLimit);
    }
    unlink(path.c_str());
    rmdir(tmpl);
}
BENCHMARK(BM_GeometryAnimated)->Arg(257)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The same values copied from each point's block into one buffer per
// channel: the least any cook of these samples does.
void BM_PlainCopy(benchmark::State &state)
{
    const int attribs = (int)state.range(0);
    const int width = attribs - 1 + theWide;
    std::vector<float> blocks((size_t)thePoints * width);
    for (size_t i = 0; i < blocks.size(); i++)
        blocks[i] = (float)i;
    std::vector<int> offsets;
    for (int a = 0; a < theScoped; a++)
        offsets.push_back(a);
    for (int i = 0; i < theWide; i++)
        offsets.push_back(attribs - 1 + i);
    std::vector<float> out((size_t)thePoints * theComponents * theSamples);
    for (auto _ : state) {
        for (int s = 0; s < theSamples; s++)
            for (int p = 0; p < thePoints; p++)
                for (int c = 0; c < theComponents; c++)
                    out[((size_t)p * theComponents + c) * theSamples + s] =
                        blocks[(size_t)p * width + offsets[(size_t)c]];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(thePoints) * theComponents *
                            theSamples);
}
BENCHMARK(BM_PlainCopy)->Arg(257)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
