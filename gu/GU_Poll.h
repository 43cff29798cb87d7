// The interrupt a geometry algorithm of this library polls is its caller's:
// an argument, or a field of the settings the algorithm takes. A cook passes
// its context's interrupt; other callers pass the one they answer to. Null
// means the algorithm neither opens an operation nor polls: it runs to the
// end. GU_Poll is that rule in one place: it forwards to the interrupt it
// is given and answers "go on" when given none.
#pragma once

#include "util/UT_Interrupt.h"

class GU_Poll {
public:
    explicit GU_Poll(UT_Interrupt *interrupt) : myInterrupt(interrupt), myStops(interrupt) {}

    // As UT_Interrupt::opStart: 1 to go on (always, without an interrupt),
    // 0 when already stopped.
    int opStart(const char *label = nullptr, int unused = 0, int startNow = 0,
                int *depthOut = nullptr) const
    {
        return myInterrupt ? myInterrupt->opStart(label, unused, startNow, depthOut) : 1;
    }
    // Non-zero means stop.
    int opInterrupt() const { return myInterrupt ? myInterrupt->opInterrupt() : 0; }
    void opEnd(int depth = -1) const
    {
        if (myInterrupt)
            myInterrupt->opEnd(depth);
    }
    int isInterrupted() const { return myInterrupt ? myInterrupt->isInterrupted() : 0; }
    // Why a poll of this interrupt said stop since this object was made
    // (by any algorithm polling it): the user, the running cook's budget,
    // or nothing.
    UT_StopCause stopCause() const { return myStops.cause(); }
    bool stopped() const { return myStops.stopped(); }

    // The interrupt itself, for the algorithms this one calls.
    UT_Interrupt *get() const { return myInterrupt; }

private:
    UT_Interrupt *myInterrupt;
    UT_StopTracker myStops;
};
