// The node budget of a project load: while a load runs (its scripts and any
// load they start included) at most the budget's number of nodes are made;
// further nodes are refused with a "Common" error and the load ends early,
// so a hostile archive or script loop cannot take the process's memory.
// Outside loads, synth content (a script run at cook time, from the console
// or a panel) makes no node while the process already holds the budget's
// number of nodes.
#pragma once

enum { OP_DEFAULT_NODE_BUDGET = 100000 };

// The deepest a network may nest: a node is made at most this many levels
// below the root. Walks over the tree (its destruction, paths, listings,
// loads) go down one call a level; a synth that nests networks as deep as
// its node budget allows would run them out of stack.
enum { OP_MAX_NETWORK_DEPTH = 256 };

// A path or name read whole by a step-bounded walk or lookup costs a step
// more for every this many of its characters: a synth's paths of thousands
// of characters, read again for every word or network they are tried with,
// would otherwise cost seconds within a few steps.
enum { OP_PATH_CHARS_PER_STEP = 32 };

// Nodes one load may make: the current root network's budget, the default
// without one.
int OPgetNodeBudget();

// Open for the length of a load; nested loads share the outermost budget.
class OP_LoadBudgetScope {
public:
    OP_LoadBudgetScope();
    ~OP_LoadBudgetScope();
    OP_LoadBudgetScope(const OP_LoadBudgetScope &) = delete;
    OP_LoadBudgetScope &operator=(const OP_LoadBudgetScope &) = delete;

    // The running load has been refused a node.
    static bool exceeded();
};

// Counts one node about to be made; false (with the error, once per load)
// when the running load has used its budget. Outside a load, false (with
// the error) when synth content asks while the process holds the budget's
// number of nodes; always true for trusted callers there.
bool OPchargeNodeBudget();

// Whether what a load reads may hold bytes more (a saved block's links):
// false, with an error naming what, when they would pass the one memory
// budget; a running load then ends as when it is refused a node, so that
// across all its nodes a load holds no more than the budget allows.
bool OPchargeLoadBytes(double bytes, const char *what);

class OP_Node;

// Whether a node may be made in net: false (with the error) when net lies
// OP_MAX_NETWORK_DEPTH levels below the root already.
bool OPnetworkDepthAllowed(const OP_Node *net);
