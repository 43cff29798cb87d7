// Node commands on a large network and the channel reference function's
// call-site cache. There is no public library doing the same job; the
// cached reference is compared with the same function doing a fresh path
// lookup on every call.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "op/OP_Commands.h"
#include "op/OP_NodeChannelCollection.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"

namespace {

class BenchNode : public OP_Node {
public:
    using OP_Node::OP_Node;
    int getDataKind() const override { return 1; }
};

class BenchNet : public OP_Network {
public:
    using OP_Network::OP_Network;
};

OP_OperatorTable *table()
{
    // Built on the first call and kept for the whole process, so all Network instances share one
    // table. The subnet factory calls table() itself, which works because it runs when a node is
    // created, after t is set; a call from inside this initializer would re-enter it.
    static OP_OperatorTable *t = [] {
        // Static, so the addresses handed to the template and the operator type stay valid after
        // the lambda returns.
        static PRM_Name value("value", "Value");
        static PRM_Template tmpl[] = {PRM_Template(PRM_TYPE_FLOAT, 1, &value),
                                      PRM_Template()};
        auto *tab = new OP_OperatorTable("Bench", "bench");
        tab->addOperator(new OP_OperatorType(
            "const", "Constant",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new BenchNode(n, name, type); },
            tmpl, 0, 0));
        tab->addOperator(new OP_OperatorType(
            "subnet", "Subnet",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new BenchNet(n, name, type, table()); },
            nullptr, 0, 4));
        return tab;
    }();
    return t;
}

struct Network {
    explicit Network(int nodes)
    {
        // The comma expression makes the static initializer run APinstallModules() once per
        // process, however many networks are built.
        static const bool wired = (APinstallModules(), true);
        (void)wired;
        root = std::make_unique<OP_RootNetwork>("bench", 1.0f);
        root->setOperatorTable(table());
        OPsetRootNetwork(root.get());
        obj = static_cast<OP_Network *>(root->createNode("subnet", "obj"));
        for (int i = 0; i < nodes; i++)
            obj->createNode("const", ("n" + std::to_string(i)).c_str());
        root->setCurrentNetwork(obj);
        OPinstallListCommands(*root->getCommandManager());
    }
    ~Network()
    {
        // The global root pointer is cleared while the root still exists, so it does not dangle
        // once the root is destroyed.
        OPsetRootNetwork(nullptr);
        root.reset();
        CH_Manager::clearCurrent();
    }
    std::unique_ptr<OP_RootNetwork> root;
    OP_Network *obj;
};

void BM_OplsLong(benchmark::State &state)
{
    Network net((int)state.range(0));
    CMD_Manager *mgr = net.root->getCommandManager();
    for (auto _ : state) {
        std::ostringstream out, err;
        mgr->execute("opls -l", 0, &out, &err, 1);
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OplsLong)->Arg(10000)->Unit(benchmark::kMillisecond);

// ch() of another node's parameter, evaluated 100,000 times in a node's
// channel context; with the cache off every call looks the path up.
void chEvaluations(benchmark::State &state, bool cached)
{
    Network net(10000);
    // With a count of 10,000 the nodes are named n0 to n9999, so this is the last one, and n5000
    // in the expression below is its sibling under obj.
    OP_Node *b = net.obj->findChild("n9999");
    CH_Manager *mgr = net.root->getCommandManager();
    EXPR_Function *ch = EXPRfindFunction("ch");
    // Saved before the switch below, since the function entry is shared by the whole process and
    // the last line puts both pointers back for whatever runs next.
    EXPR_CreateCacheFn create = ch->createCache;
    EXPR_FreeCacheFn release = ch->freeCache;
    if (!cached)
        EXPRsetFunctionCache("ch", nullptr, nullptr);
    EXPR_Expression *e = EXPRnewExpression();
    EXPRsetSource(e, "ch(\"../n5000/value\")");
    mgr->setEvalCollection(b->getChannels());
    for (auto _ : state) {
        float sum = 0;
        // One iteration is 100,000 evaluations, so a reported 1 ms means 10 ns per reference.
        for (int i = 0; i < 100000; i++)
            sum += EXPRevalFloat(e);
        benchmark::DoNotOptimize(sum);
    }
    // Detached while node b still exists; net and its nodes are destroyed when the function
    // returns.
    mgr->setEvalCollection(nullptr);
    EXPRfreeExpression(e);
    EXPRsetFunctionCache("ch", create, release);
}

void BM_ChCached(benchmark::State &state) { chEvaluations(state, true); }
void BM_ChFreshLookup(benchmark::State &state) { chEvaluations(state, false); }
BENCHMARK(BM_ChCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChFreshLookup)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
