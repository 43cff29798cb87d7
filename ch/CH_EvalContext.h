// CH_EvalContext: what a channel evaluation runs for, handed to the
// expressions of its segments and by them to the channel functions.
#pragma once

#include "expr/EXPR.h"

class CH_Channel;
class CH_Collection;
class CH_Manager;

struct CH_EvalContext : EXPR_Context {
    CH_EvalContext(float t, CH_Manager *m, CH_Collection *c,
                   CH_Channel *ch = nullptr)
        : EXPR_Context(t, CHANNEL), manager(m), collection(c), channel(ch)
    {
    }

    CH_Manager *manager;        // whose time base and variables apply
    CH_Collection *collection;  // whose local variables and channels apply
    CH_Channel *channel;        // the channel evaluated, or null
};

// The channel context of an evaluation: ctx itself when it is one; else
// (an evaluation started without one) the current manager's evaluation
// time and collection, with the collection's current channel.
CH_EvalContext CHevalContext(const EXPR_Context &ctx);
// The current manager's context, for evaluations started outside a
// channel evaluation.
CH_EvalContext CHcurrentEvalContext();
