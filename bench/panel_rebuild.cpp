// Control panels: a whole rebuild of a panel of about 500 components (a
// root container holding 20 containers of 24 components each, with titles
// on the containers), as a parameter change that asks for a rebuild does
// it; aim: under one frame at 30 frames a second (33 ms). Headless: no
// renderer, the off-screen pixel scale.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/AP_Install.h"
#include "bench/bench_chop_project.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "cmd/CMD_Manager.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_Panel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "util/UT_ErrorManager.h"

namespace {

// A container component.
class BenchPanel : public CHOP_Panel
{
public:
    using CHOP_Panel::CHOP_Panel;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override
    {
        if (!CHOP_Panel::getGadgetInfo(info, time))
            return 0;
        static_cast<GAD_Description *>(info)->type = GAD_TYPE_CONTAINER;
        return 1;
    }
};

OP_Node *makeBenchPanel(OP_Network *n, const char *name, OP_OperatorType *t)
{
    return new BenchPanel(n, name, t);
}

// The project after its queue and manager, so that it is torn down first.
struct Project
{
    Project() : queue(4096), manager(&queue, nullptr), project(registered())
    {
        net = project.net;
    }
    // Installs the modules and the bench panel type; the network's name.
    static const char *registered()
    {
        static const bool wired = (APinstallModules(), true);
        (void)wired;
        OP_OperatorTable *table = CHOPNET_Node::getChildTable();
        if (!table->getOperatorType("benchpanel"))
            table->addOperator(new OP_OperatorType(
                "benchpanel", "Bench Panel", makeBenchPanel,
                CHOPbuildPanelTemplates({}, {}), 0, 9999, nullptr, 0));
        return "panel";
    }
    OP_Node *make(const std::string &name, float w, float h, int perRow)
    {
        OP_Node *n = net->createNode("benchpanel", name.c_str());
        n->setFloat("size", w, 0, 0);
        n->setFloat("size", h, 1, 0);
        n->setInt("gadperrow", perRow, 0, 0);
        n->setInt("absoffset", 0, 0, 0);
        return n;
    }
    UI_Queue queue;
    UI_Manager manager;
    BenchChopProject project;
    OP_Network *net = nullptr;
};

void BM_Rebuild500(benchmark::State &state)
{
    Project p;
    OP_Node *root = p.make("root", 1280, 720, 5);
    int components = 1;
    for (int c = 0; c < 20; c++)
    {
        OP_Node *box = p.make("box" + std::to_string(c), 240, 140, 6);
        box->setString(UT_String(("Group " + std::to_string(c)).c_str()),
                       "title", 0, 0);
        for (int k = 0; k < 24; k++)
        {
            OP_Node *leaf = p.make(
                "c" + std::to_string(c) + "_" + std::to_string(k), 36, 20, 1);
            box->setInput(k, leaf);
            components++;
        }
        root->setInput(c, box);
        components++;
    }
    auto panel = GAD_Panel::openInHost(root, nullptr);
    for (auto _ : state)
    {
        panel->setPanelOp(root);
        benchmark::DoNotOptimize(panel->getItemCount());
    }
    state.counters["components"] = components;
    state.counters["items"] = panel->getItemCount();
    panel.reset();
}
BENCHMARK(BM_Rebuild500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
