#include "op/OP_NodeBudget.h"

#include <string>

#include "ch/CH_Manager.h"
#include "op/OP_Network.h"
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

// Nodes deleted while an evaluation runs stay in memory until it returns
// (a synth's loop that makes and deletes a node each round inside one cook
// holds them all): the budgets count every node held, not only live ones.
bool nodeMemoryAllowed()
{
    const int nodes = OP_Node::getHeldNodeCount();
    if (UT_MemoryBudget::allows((double(nodes) + 1.0) * theNodeBytes))
        return true;
    // What holds the budget: the nodes by their weight, and the data
    // (tracks, images, geometry) the nodes hold, which is counted apart.
    UTaddError("Common", 14,
               ("Node budget used up: " + std::to_string(nodes) +
                " nodes (" + UT_MemoryBudget::sizeText(theNodeBytes) +
                " each, " + UT_MemoryBudget::sizeText(nodes * theNodeBytes) +
                ") and " +
                UT_MemoryBudget::sizeText(double(UT_MemoryBudget::getHeld())) +
                " of their data hold the synth's memory budget of " +
                UT_MemoryBudget::sizeText(double(UT_MemoryBudget::getLimit())) +
                ": one node more would pass it.")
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
        if (OP_Node::getHeldNodeCount() < budget)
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

bool OPchargeLoadBytes(double bytes, const char *what)
{
    if (UT_MemoryBudget::allows(bytes))
        return true;
    NodeBudgetState &s = nodeBudgetState();
    if (s.loads == 0 || !s.exceeded)
        UTaddError("Common", 14,
                   (std::string(what) + ": " + UT_MemoryBudget::refusal(bytes))
                       .c_str());
    if (s.loads > 0)
        s.exceeded = true;
    return false;
}

bool OPnetworkDepthAllowed(const OP_Node *net)
{
    int depth = 0;
    for (const OP_Node *n = net; n && n->getParent(); n = n->getParent())
        if (++depth >= OP_MAX_NETWORK_DEPTH) {
            UTaddError("Common", 14,
                       ("Networks nest too deep: a network " +
                        std::to_string(int(OP_MAX_NETWORK_DEPTH)) +
                        " levels below the root holds no node")
                           .c_str());
            return false;
        }
    return true;
}
