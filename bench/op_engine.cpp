// Loading generated projects of the operator engine and cooking a long
// chain per frame. There is no public library doing the same job; the
// figures are compared with themselves (growth from 1,000 to 10,000 nodes)
// and with the cost of the nodes' own work.
#include <benchmark/benchmark.h>

#include "bench/bench_memory.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "io/UT_CPIOPacket.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

class BenchNode : public OP_Node {
public:
    using OP_Node::OP_Node;
    int getDataKind() const override { return 1; }
    int cookMe(OP_Context &ctx) override
    {
        if (lockInputs(ctx) >= 3)
            return 3;
        double v = evalFloat(0, 0, ctx.time);
        for (int i = 0; i < nInputs(); i++)
            if (OP_Node *in = getInput(i))
                v += static_cast<BenchNode *>(in)->result;
        unlockInputs();
        result = v;
        return 0;
    }
    double result = 0;
};

OP_Node *make(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new BenchNode(net, name, type);
}

PRM_Template *templates()
{
    static PRM_Name value("value", "Value");
    static PRM_Template t[] = {PRM_Template(PRM_TYPE_FLOAT, 1, &value),
                               PRM_Template()};
    return t;
}

// The two types join the objects manager's table that start-up filled.
void install(OP_OperatorTable *table)
{
    if (table->getOperatorType("const"))
        return;
    table->addOperator(
        new OP_OperatorType("const", "Constant", make, templates(), 0, 0));
    table->addOperator(
        new OP_OperatorType("add", "Add", make, templates(), 0, 9999));
}

std::string project(int n)
{
    std::ostringstream out;
    auto member = [&](const std::string &name, const std::string &body) {
        UT_CPIOPacket p;
        *p.openWrite() << body;
        p.closeWrite(out, name.c_str());
    };
    member(".start", "set -g P = 1\n");
    for (int i = 1; i <= n; i++) {
        std::string name = "obj/n" + std::to_string(i);
        member(name + ".init", i == 1 ? "type = const\n" : "type = add\n");
        std::string def = "position 1 2\nflags = display on\n";
        if (i > 1) {
            // Chains of 10 fed from the previous chain's head: chains and
            // fans together.
            int src = (i % 10 == 1) ? i - 10 : i - 1;
            if (src < 1)
                src = 1;
            def += "inputs\n{\n0\tn" + std::to_string(src) + "\n}\n";
        }
        member(name + ".def", def + "end\n");
        member(name + ".parm", "{\n    value\t( 1 )\n}\n");
        member(name + ".chn", "{\n channel value\n {\n segment { length = 1 "
                              "value = 0 1 expr = linear() }\n }\n}\n");
    }
    UT_CPIOPacket t;
    t.writeTrailer(out);
    return out.str();
}

struct Fixture {
    Fixture()
    {
        static const bool wired = (APinstallModules(), true);
        (void)wired;
        install(OP_NetworkManager::installFamily(OP_MANAGER_OBJECTS));
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
    }
    ~Fixture()
    {
        OPsetRootNetwork(nullptr);
        director.reset();
        CH_Manager::clearCurrent();
        UTgetErrorManager()->clearErrors();
    }
    std::unique_ptr<OP_Director> director;
};

// Loading into a fresh director; taking the old project down is timed
// apart (BM_ClearProject).
void BM_LoadProject(benchmark::State &state)
{
    std::string bytes = project((int)state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        std::istringstream in(bytes);
        state.ResumeTiming();
        f->director->load(in, 0, 0, nullptr, 0);
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// Memory of a loaded project: the growth of the resident set and the peak
// while loading, measured in a fresh process, in bytes per node (each node
// has a parameter with a one-segment channel and an input).
void BM_ProjectMemory(benchmark::State &state)
{
    const int n = (int)state.range(0);
    std::string bytes = project(n);
    std::vector<double> r;
    for (auto _ : state)
        r = bench_memory::inChild(2, [&](std::vector<double> &v) {
            const double before = bench_memory::residentBytes();
            Fixture f;
            std::istringstream in(bytes);
            f.director->load(in, 0, 0, nullptr, 0);
            v[0] = bench_memory::residentBytes() - before;
            v[1] = bench_memory::peakResidentBytes() - before;
        });
    if (r.empty()) {
        state.SkipWithError("the child process failed");
        return;
    }
    state.counters["MB"] = r[0] / 1e6;
    state.counters["peak_MB"] = r[1] / 1e6;
    state.counters["B_per_node"] = r[0] / n;
}
BENCHMARK(BM_ProjectMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ClearProject(benchmark::State &state)
{
    std::string bytes = project((int)state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        std::istringstream in(bytes);
        f->director->load(in, 0, 0, nullptr, 0);
        state.ResumeTiming();
        f->director->findChild("obj")->isNetwork();
        static_cast<OP_Network *>(f->director->findChild("obj"))
            ->destroyAllChildren();
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}
// Merging the project into a director that already holds it: every node
// collides, is renamed out of the way and back, and the loaded copy gets a
// fresh name (two renames per node, each rewriting channel paths).
void BM_MergeProject(benchmark::State &state)
{
    std::string bytes = project((int)state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        std::istringstream first(bytes);
        f->director->load(first, 0, 0, nullptr, 0);
        std::istringstream in(bytes);
        state.ResumeTiming();
        f->director->load(in, 0, 1, nullptr, 0);
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MergeProject)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// Destroying a whole loaded project (the director and its managers).
void BM_DestroyProject(benchmark::State &state)
{
    std::string bytes = project((int)state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        std::istringstream in(bytes);
        f->director->load(in, 0, 0, nullptr, 0);
        state.ResumeTiming();
        f.reset();
    }
}
BENCHMARK(BM_DestroyProject)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ClearProject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_CookChainPerFrame(benchmark::State &state)
{
    Fixture f;
    OP_Network *obj = static_cast<OP_Network *>(f.director->findChild("obj"));
    int n = (int)state.range(0);
    OP_Node *prev = obj->createNode("const", "n1");
    // One animated parameter at the root of the chain.
    prev->getParmList()->getParmPtr(0)->addChannel(0, "$T");
    for (int i = 2; i <= n; i++) {
        OP_Node *node = obj->createNode("add");
        node->setInput(0, prev);
        prev = node;
    }
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 24.0f;
        OP_Context ctx(t);
        prev->cook(ctx);
    }
}
BENCHMARK(BM_CookChainPerFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The decisions alone: a change wave through the chain and the
// need-to-cook checks of every node, without cooking.
void BM_ChangeWaveAndChecks(benchmark::State &state)
{
    Fixture f;
    OP_Network *obj = static_cast<OP_Network *>(f.director->findChild("obj"));
    int n = (int)state.range(0);
    std::vector<OP_Node *> nodes;
    OP_Node *prev = obj->createNode("const", "n1");
    nodes.push_back(prev);
    for (int i = 2; i <= n; i++) {
        OP_Node *node = obj->createNode("add");
        node->setInput(0, prev);
        prev = node;
        nodes.push_back(node);
    }
    OP_Context ctx(0.0f);
    for (auto _ : state) {
        nodes[0]->opChanged(OP_PARM_CHANGED, 0);
        int need = 0;
        for (OP_Node *node : nodes)
            need += node->needToCook(ctx);
        benchmark::DoNotOptimize(need);
    }
}
BENCHMARK(BM_ChangeWaveAndChecks)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
