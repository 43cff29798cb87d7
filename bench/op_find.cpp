// Node-tree commands on a 10,000-node network: opfind through the command
// interpreter, against the bare walk that asks every node the same
// question (the floor any implementation pays). No public library does
// this job.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_CommandsB.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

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

PRM_Template *templates()
{
    static PRM_Name label("label", "Label");
    static PRM_Template t[] = {PRM_Template(PRM_TYPE_STRING, 1, &label),
                               PRM_Template()};
    return t;
}

OP_OperatorTable *table()
{
    static OP_OperatorTable *t = [] {
        auto *tab = new OP_OperatorTable("BenchCmd", "benchcmd");
        tab->addOperator(new OP_OperatorType(
            "leaf", "Leaf",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new BenchNode(n, name, type); },
            templates(), 0, 0));
        // The factory reaches back to table() when a net is created, by which time t has been set.
        tab->addOperator(new OP_OperatorType(
            "net", "Net",
            [](OP_Network *n, const char *name, OP_OperatorType *type)
                -> OP_Node * { return new BenchNet(n, name, type, table()); },
            nullptr, 0, 0));
        return tab;
    }();
    return t;
}

struct Tree {
    std::unique_ptr<OP_RootNetwork> root;
    OP_Network *net = nullptr;
    // Both command streams write here. Members are destroyed in reverse order, sink before root,
    // so the destructor resets root by hand first and the manager is not left holding a pointer to
    // a dead stream.
    std::ostringstream sink;

    explicit Tree(int n)
    {
        static const bool wired = (APinstallModules(), true);
        (void)wired;
        root = std::make_unique<OP_RootNetwork>("benchroot", 1.0f);
        root->setOperatorTable(table());
        OPsetRootNetwork(root.get());
        net = static_cast<OP_Network *>(root->createNode("net", "obj"));
        for (int i = 0; i < n; i++) {
            OP_Node *node =
                net->createNode("leaf", ("n" + std::to_string(i)).c_str());
            // Indices 0, 100, 200 and so on carry the searched word: 100 matches among 10,000
            // nodes, 10 among 1,000.
            const char *text = i % 100 == 0 ? "see target here" : "plain text";
            node->setString(UT_String(text), "label", 0, 0.0f);
        }
        CMD_Manager &m = *root->getCommandManager();
        m.setOutputStream(&sink);
        m.setErrorStream(&sink);
        // The timed command names no network, so the one holding the leaves is made current for
        // it.
        root->setCurrentNetwork(net);
    }
    ~Tree()
    {
        OPsetRootNetwork(nullptr);
        root.reset();
        CH_Manager::clearCurrent();
    }
};

void BM_OpfindCommand(benchmark::State &state)
{
    Tree tree((int)state.range(0));
    CMD_Manager &m = *tree.root->getCommandManager();
    for (auto _ : state) {
        // Emptied each pass; otherwise the text of earlier iterations would pile up and str()
        // would copy more and more.
        tree.sink.str("");
        // No streams are passed here, so the output goes to the sink set on the manager in Tree's
        // constructor.
        m.execute("opfind target");
        benchmark::DoNotOptimize(tree.sink.str().size());
    }
    // Items are nodes searched, not matches: one pass over 10,000 nodes adds 10,000 although 100
    // of them match.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpfindCommand)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor: every node asked directly, matches written to a stream.
void BM_OpfindBareWalk(benchmark::State &state)
{
    Tree tree((int)state.range(0));
    for (auto _ : state) {
        tree.sink.str("");
        // The leaves are direct children of net, so a flat loop reaches all of them without
        // recursion; the child count is read once, at the start.
        for (int i = tree.net->nChildren() - 1; i >= 0; i--) {
            OP_Node *n = tree.net->getChild(i);
            if (n->refersTo("target")) {
                // The path is built for matching nodes alone, so a pass over 10,000 nodes makes
                // 100 of them.
                UT_String p;
                n->getFullPath(p);
                tree.sink << "    " << p.buffer() << "\n";
            }
        }
        benchmark::DoNotOptimize(tree.sink.str().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpfindBareWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
