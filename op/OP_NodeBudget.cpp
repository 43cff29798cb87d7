#include "op/OP_NodeBudget.h"

#include <string>

#include "ch/CH_Manager.h"
#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"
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

bool OPchargeNodeBudget()
{
    NodeBudgetState &s = nodeBudgetState();
    const int budget = OPgetNodeBudget();
    if (s.loads == 0) {
        CH_Manager *mgr = CH_Manager::getCurrent();
        if (!mgr || !mgr->isUntrustedContent() ||
            OP_Node::getLiveNodeCount() < budget)
            return true;
        UTaddError("Common", 14,
                   ("Node budget used up: synth content makes no node while " +
                    std::to_string(budget) + " nodes exist")
                       .c_str());
        return false;
    }
    if (s.made >= budget) {
        if (!s.exceeded)
            UTaddError("Common", 14,
                       ("Node budget used up: a load makes at most " +
                        std::to_string(budget) + " nodes")
                           .c_str());
        s.exceeded = true;
        return false;
    }
    s.made++;
    return true;
}
