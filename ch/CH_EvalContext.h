// CH_EvalContext: what a channel evaluation runs for, handed to the
// expressions of its segments and by them to the channel functions.
#pragma once

#include "expr/EXPR.h"

class CH_Channel;
class CH_Collection;
class CH_Manager;

// The number of the manager's global variables ($F, $T, $NFRAMES, ...).
enum { CH_EVAL_GLOBALS = 10 };

// The time is fixed when the context is made: the global variables'
// values for it are kept in the context. Copies get cells of their own.
struct CH_EvalContext : EXPR_Context {
    CH_EvalContext(float t, CH_Manager *m, CH_Collection *c,
                   CH_Channel *ch = nullptr);
    CH_EvalContext(const CH_EvalContext &from);
    CH_EvalContext &operator=(const CH_EvalContext &from);

    CH_Manager *manager;        // whose time base and variables apply
    CH_Collection *collection;  // whose local variables and channels apply
    CH_Channel *channel;        // the channel evaluated, or null
    // The manager's global variables at the context's time, by index, a
    // NaN until first read ($T and $F are there from the start); the
    // context's cells (EXPR_Context::cells) when it has a manager, except
    // for the current manager's own state (CHcurrentEvalContext), which
    // the process-wide cells hold.
    float globals[CH_EVAL_GLOBALS];

private:
    void fillGlobals();
    void copyGlobals(const CH_EvalContext &from);
};

// The channel context of an evaluation: ctx itself when it is one; else
// (an evaluation started without one) the current manager's evaluation
// time and collection, with the collection's current channel.
CH_EvalContext CHevalContext(const EXPR_Context &ctx);
// The current manager's context, for evaluations started outside a
// channel evaluation.
CH_EvalContext CHcurrentEvalContext();

// Finds which variable of a node a local variable's cell reads: while the
// cell is converted (as an evaluation converts it) the node reports to
// heard() every variable it is asked for. For callers that run a compiled
// program with some variables in registers.
struct CH_VariableProbe {
    // Called by the node's variable lookup with the variable and the value
    // it gives.
    void heard(int index, float value)
    {
        if (!myOn)
            return;
        myIndex = index;
        myCount++;
        myValue = value;
    }
    // The node variable the cell converts to in ctx, when converting it asks
    // for exactly one and gives that value unchanged; -1 otherwise (another
    // node's variable, a global, anything but a local variable).
    int variableOf(const EXPR_Value *cell, const EXPR_Context &ctx);

private:
    bool myOn = false;
    int myIndex = -1;
    int myCount = 0;
    float myValue = 0.0f;
};
