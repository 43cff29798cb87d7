// Counts the polls of one labelled operation of an interrupt, and can
// interrupt that operation as it opens: set the label, install
// countLabelPolls as the interrupt's callback, cook, and read labelPolls()
// (-1 while the operation never opened; its opening poll counts).
#pragma once

#include <cstring>

#include "util/UT_Interrupt.h"

namespace kvtest {

inline const char *&pollLabel()
{
    static const char *label = nullptr;
    return label;
}

inline int &labelPolls()
{
    static int polls = -1;
    return polls;
}

inline bool &raiseOnOpen()
{
    static bool raise = false;
    return raise;
}

inline void countLabelPolls(UT_Interrupt *me, int code, const char *label)
{
    const char *want = pollLabel();
    const char *active = me->getActiveLabel();
    if (!want)
        return;
    if (code == UT_INTERRUPT_PUSH && label && std::strcmp(label, want) == 0) {
        labelPolls() = 0;
        if (raiseOnOpen())
            me->interrupt(0);
    } else if (code == UT_INTERRUPT_POLL && labelPolls() >= 0 && active &&
               std::strcmp(active, want) == 0) {
        labelPolls()++;
    }
}

} // namespace kvtest
