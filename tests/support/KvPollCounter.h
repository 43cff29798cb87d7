// An interrupt callback that counts the polls it is asked and stops the
// interrupt at poll number stopAtPoll (0: never), for tests that stop an
// algorithm at each of its polls in turn.
#pragma once

#include "util/UT_Interrupt.h"

namespace kvtest {

inline int pollCount = 0;
inline int stopAtPoll = 0;

inline void
countingInterrupt(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++pollCount == stopAtPoll)
        me->interrupt(0);
}

} // namespace kvtest
