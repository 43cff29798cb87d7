// CH_EvalContext: what a channel evaluation runs for, handed to the
// expressions of its segments and by them to the channel functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ch/CH_Manager.h"
#include "expr/EXPR.h"

class CH_Channel;
class CH_Collection;
class CH_Manager;

// The number of the manager's global variables ($F, $T, $NFRAMES, ...).
enum { CH_EVAL_GLOBALS = 10 };

// Per sign and binade of floats (the top nine bits of a float), how far
// from a whole number a frame may lie for its whole frame to be simply the
// nearest whole number (see CH_Manager.cpp).
struct CH_FrameLimits {
    CH_FrameLimits();
    float below[512];
};
extern const CH_FrameLimits CHframeLimits;

// The whole frame (float)UTround(CHroundToDigits(v, 5)) of the frames the
// quick check of CHwholeFrame leaves.
float CHwholeFrameSlow(float v);

// The quick part of the whole frame of the frame v: false when v needs
// CHwholeFrameSlow. Away from the halves between whole numbers (by the
// table's limit) the whole frame is the nearest whole number, which adding
// and taking away 1.5 * 2^23 gives in float (ties to even only at the
// halves, which take the full path). NaNs and infinities fail the
// comparison. Inline: this runs for every evaluation time that $F is read
// at, and it is a few instructions with no call.
__attribute__((always_inline)) inline bool
CHnearestWholeFrame(float v, float &r)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    r = (v + 12582912.0f) - 12582912.0f;
    return __builtin_expect(std::fabs(v - r) < CHframeLimits.below[bits >> 23], 1);
}

// The whole frame of the frame v, as $F reads it.
inline float
CHwholeFrame(float v)
{
    float r;
    if (CHnearestWholeFrame(v, r))
        return r;
    return CHwholeFrameSlow(v);
}

// The time is fixed when the context is made: the global variables'
// values for it are kept in the context. Copies get cells of their own.
// Made for each evaluation that has a time of its own, so inline: the
// time and its frame go into the context's cells, and nothing of the
// process changes.
struct CH_EvalContext : EXPR_Context {
    CH_EvalContext(float t, CH_Manager *m, CH_Collection *c,
                   CH_Channel *ch = nullptr)
        : EXPR_Context(t, CHANNEL), manager(m), collection(c), channel(ch)
    {
        fillGlobals(t);
    }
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
    // The globals at time t (the context's time).
    void fillGlobals(float t)
    {
        // Without a manager the variables are the current manager's, read
        // where the process keeps them.
        if (!manager) {
            cells = nullptr;
            return;
        }
        cells = globals;
        static_assert(CH_GLOBAL_F == 0 && CH_GLOBAL_FF == 1 && CH_GLOBAL_T == 2 &&
                          CH_EVAL_GLOBALS == 10,
                      "the cells filled at once");
        // The time and the frame are at hand from the start, so that
        // expressions reading only $T or $F never need a conversion.
        // Written in four stores (two cells, two, four, two): a context is
        // made for every evaluation that has a time of its own, and its
        // stores are most of what making it costs. The time goes in a
        // store of its own, so that reading it never waits for the frame.
        const float f = CHwholeFrame(t * manager->getFramesPerSecond() + 1.0f);
        typedef float Two __attribute__((vector_size(2 * sizeof(float))));
        typedef float Four __attribute__((vector_size(4 * sizeof(float))));
        const Two frame = {f, NAN};
        const Two time = {t, NAN};
        const Four unknown = {NAN, NAN, NAN, NAN};
        const Two last = {NAN, NAN};
        static_assert(sizeof(frame) + sizeof(time) + sizeof(unknown) + sizeof(last) ==
                          sizeof(globals),
                      "every cell written once");
        std::memcpy(globals + CH_GLOBAL_T, &time, sizeof(time));
        std::memcpy(globals + CH_GLOBAL_F, &frame, sizeof(frame));
        std::memcpy(globals + 4, &unknown, sizeof(unknown));
        std::memcpy(globals + 8, &last, sizeof(last));
    }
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
