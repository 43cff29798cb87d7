#include "op/OP_NodeBudget.h"

#include <string>

#include "ch/CH_Manager.h"
#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

namespace {

struct NodeBudgetState {
    int loads = 0;
    int made = 0;
    bool exceeded = false;
};

NodeBudgetState &nodeBudgetState()
{
    static NodeBudgetState state;
    return state;
}

} // namespace

int OPgetNodeBudget()
{
    const OP_RootNetwork *root = OPgetRootNetwork();
    return root ? root->getNodeBudget() : OP_DEFAULT_NODE_BUDGET;
}

OP_LoadBudgetScope::OP_LoadBudgetScope()
{
    NodeBudgetState &s = nodeBudgetState();
    if (s.loads++ == 0) {
        s.made = 0;
        s.exceeded = false;
    }
}

OP_LoadBudgetScope::~OP_LoadBudgetScope()
{
    NodeBudgetState &s = nodeBudgetState();
    if (--s.loads == 0)
        s.exceeded = false;
}

bool OP_LoadBudgetScope::exceeded()
{
    const NodeBudgetState &s = nodeBudgetState();
    return s.loads > 0 && s.exceeded;
}

namespace {

// What one node weighs with its parameters and channels (an object node
// holds about 9 to 13 KiB): the memory budget is asked for it before synth
// content makes one, so that the node count a budget allows cannot hold
// gigabytes.
constexpr double theNodeBytes = 16384.0;

bool nodeMemoryAllowed()
{
    const double nodes = double(OP_Node::getLiveNodeCount()) + 1.0;
    if (UT_MemoryBudget::allows(nodes * theNodeBytes))
        return true;
    UTaddError("Common", 14,
               ("Node budget used up: " + std::to_string(OP_Node::getLiveNodeCount()) +
                " nodes with their data fill the memory budget. " +
                UT_MemoryBudget::refusal(theNodeBytes))
                   .c_str());
    return false;
}

} // namespace

bool OPchargeNodeBudget()
{
    NodeBudgetState &s = nodeBudgetState();
    const int budget = OPgetNodeBudget();
    CH_Manager *mgr = CH_Manager::getCurrent();
    const bool untrusted = mgr && mgr->isUntrustedContent();
    if (s.loads == 0) {
        if (!untrusted)
            return true;
        if (OP_Node::getLiveNodeCount() < budget)
            return nodeMemoryAllowed();
        UTaddError("Common", 14,
                   ("Node budget used up: synth content makes no node while " +
                    std::to_string(budget) + " nodes exist")
                       .c_str());
        return false;
    }
    if (s.exceeded)
        return false;
    if (s.made >= budget) {
        if (!s.exceeded)
            UTaddError("Common", 14,
                       ("Node budget used up: a load makes at most " +
                        std::to_string(budget) + " nodes")
                           .c_str());
        s.exceeded = true;
        return false;
    }
    if (untrusted && !nodeMemoryAllowed()) {
        s.exceeded = true;
        return false;
    }
    s.made++;
    return true;
}
