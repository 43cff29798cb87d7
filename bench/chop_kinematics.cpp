// Cooks of the Inverse Kinematics operator (Single Frame, "inverse", a
// 3-bone chain to a moving null) and of the Handle operator (a chain of 20
// bones with 5 handles pulling toward 5 nulls), one cook per frame as the
// player cooks them; the aim is below 0.5 ms per cook. Also the cook that
// refuses a synth's chain of 20,000 bones, which costs the walk along the
// chain only (the aim: a few milliseconds).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/bench_chop_project.h"
#include "ch/CH_Manager.h"
#include "clip/CL_Clip.h"
#include "op/OP_Context.h"

namespace {

void cookFrames(benchmark::State &state, BenchChopProject &p, CHOP_Node *node,
                const std::string &moving)
{
    CH_Manager *m = p.director->getCommandManager();
    int frame = 0;
    for (auto _ : state) {
        const int f = frame++ % 6000;
        const float t = f / 60.0f;
        state.PauseTiming();
        p.run("opparm " + moving + " t " + std::to_string(std::sin(t)) + " 1 -1.5");
        state.ResumeTiming();
        m->setEvaluateTime(t);
        OP_Context ctx(t);
        benchmark::DoNotOptimize(node->getCookedClip(&ctx));
    }
}

void BM_InverseKinCook(benchmark::State &state)
{
    BenchChopProject p;
    p.run("opcf /obj\nopadd bone bone1\nopadd bone bone2\nopadd bone bone3\n"
          "opwire bone1 -0 bone2\nopwire bone2 -0 bone3\n"
          "opparm bone2 length 2\nopadd null goal\nopcf /ch/ch1\n"
          "opadd inversekin ik1\n"
          "opparm ik1 solvertype inverse boneroot bone1 boneend bone3 endaffector goal");
    CHOP_Node *node = static_cast<CHOP_Node *>(p.net->findChild("ik1"));
    cookFrames(state, p, node, "/obj/goal");
}
BENCHMARK(BM_InverseKinCook)->Unit(benchmark::kMicrosecond);

void BM_InverseKinLongChainRefused(benchmark::State &state)
{
    BenchChopProject p;
    std::string lines = "opcf /obj\n";
    for (int i = 1; i <= 20000; ++i) {
        lines += "opadd bone b" + std::to_string(i) + "\n";
        if (i > 1)
            lines += "opwire b" + std::to_string(i - 1) + " -0 b" + std::to_string(i) + "\n";
    }
    lines += "opadd null goal\nopcf /ch/ch1\nopadd inversekin ik1\n"
             "opparm ik1 solvertype inverse boneroot b1 boneend b20000 endaffector goal";
    p.run(lines);
    CHOP_Node *node = static_cast<CHOP_Node *>(p.net->findChild("ik1"));
    cookFrames(state, p, node, "/obj/goal");
}
BENCHMARK(BM_InverseKinLongChainRefused)->Unit(benchmark::kMillisecond);

void BM_HandleCook(benchmark::State &state)
{
    BenchChopProject p;
    std::string lines = "opcf /obj\n", source;
    for (int i = 1; i <= 20; ++i) {
        const std::string b = "bone" + std::to_string(i);
        lines += "opadd bone " + b + "\n";
        if (i > 1)
            lines += "opwire bone" + std::to_string(i - 1) + " -0 " + b + "\nopparm " + b +
                     " t 0 0 -1\n";
        source += b + " ";
    }
    for (int h = 1; h <= 5; ++h) {
        const std::string hn = "handle" + std::to_string(h), gn = "goal" + std::to_string(h);
        lines += "opadd null " + gn + "\nopparm " + gn + " t " + std::to_string(h) +
                 " 2 -" + std::to_string(4 * h) + "\nopadd handle " + hn + "\nopwire bone" +
                 std::to_string(4 * h) + " -0 " + hn + "\nopparm " + hn + " target " + gn +
                 " t 0 0 -1\n";
    }
    lines += "opcf /ch/ch1\nopadd handle h1\nopparm h1 source '" + source + "' init -100";
    p.run(lines);
    CHOP_Node *node = static_cast<CHOP_Node *>(p.net->findChild("h1"));
    cookFrames(state, p, node, "/obj/goal1");
}
BENCHMARK(BM_HandleCook)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
