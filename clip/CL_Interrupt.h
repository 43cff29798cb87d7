// The interrupt scope of a long clip operation: opens an operation with
// its label, polls once every 65536 iterations and closes the operation on
// every path. A cook gives the interrupt of its request; without one
// (null) the operation runs unpolled.
#pragma once

#include "util/UT_Interrupt.h"

class CL_InterruptScope
{
public:
    CL_InterruptScope(const char *label, UT_Interrupt *interrupt)
        : myInterrupt(interrupt),
          myStarted(!interrupt || interrupt->opStart(label) != 0)
    {
    }
    ~CL_InterruptScope()
    {
        if (myInterrupt)
            myInterrupt->opEnd();
    }
    CL_InterruptScope(const CL_InterruptScope &) = delete;
    CL_InterruptScope &operator=(const CL_InterruptScope &) = delete;

    // 0 when the operation may not start.
    bool started() const { return myStarted; }
    // True when the operation is to stop; asks the interrupt object on the
    // first call and then once every 65536 calls.
    bool poll(int percent)
    {
        if (myCountdown-- > 0)
            return false;
        myCountdown = 0xffff;
        return myInterrupt && myInterrupt->opInterrupt(percent) != 0;
    }
    // Asks at once (for loops of few, long iterations).
    bool pollNow(int percent)
    {
        return myInterrupt && myInterrupt->opInterrupt(percent) != 0;
    }

private:
    UT_Interrupt *myInterrupt;
    bool myStarted;
    int myCountdown = 0;
};
