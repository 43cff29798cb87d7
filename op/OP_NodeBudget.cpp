#include "op/OP_NodeBudget.h"

#include <string>

#include "ch/CH_Manager.h"
#include "op/OP_Node.h"
#include "util/UT_ErrorManager.h"

namespace {

struct NodeBudgetState {
    int budget = OP_DEFAULT_NODE_BUDGET;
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

void OPsetNodeBudget(int nodes)
{
    nodeBudgetState().budget = nodes > 0 ? nodes : OP_DEFAULT_NODE_BUDGET;
}

int OPgetNodeBudget() { return nodeBudgetState().budget; }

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
    if (s.loads == 0) {
        CH_Manager *mgr = CH_Manager::getCurrent();
        if (!mgr || !mgr->isUntrustedContent() ||
            OP_Node::getLiveNodeCount() < s.budget)
            return true;
        UTaddError("Common", 14,
                   ("Node budget used up: synth content makes no node while " +
                    std::to_string(s.budget) + " nodes exist")
                       .c_str());
        return false;
    }
    if (s.made >= s.budget) {
        if (!s.exceeded)
            UTaddError("Common", 14,
                       ("Node budget used up: a load makes at most " +
                        std::to_string(s.budget) + " nodes")
                           .c_str());
        s.exceeded = true;
        return false;
    }
    s.made++;
    return true;
}
