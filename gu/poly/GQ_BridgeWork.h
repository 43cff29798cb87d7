// The work of the bridge searches counted as it goes, as the polygon
// splitter counts its own: a loop of many bridges is searched again after
// each one taken out or moved, so the work grows with the bridges times the
// loop's sides. Steps (a side visited or compared) are charged to the
// cook's budget, 64 to an evaluation, and the interrupt is polled about
// every million steps and whenever the budget refuses a charge.
#pragma once

#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <cstdint>

struct GQ_BridgeWork {
    enum { STEPS_PER_EVALUATION = 64, STEPS_PER_POLL = 1 << 20 };
    UT_Interrupt *interrupt;
    UT_FrameBudget *budget;
    int64_t steps = 0;     // counted but not charged yet
    int64_t sincePoll = 0; // counted since the interrupt was polled
    // Counts n steps; false when the search is to stop.
    bool count(int64_t n)
    {
        bool refused = false;
        if (budget) {
            steps += n;
            if (steps >= STEPS_PER_EVALUATION) {
                refused = !budget->charge(steps / STEPS_PER_EVALUATION);
                steps %= STEPS_PER_EVALUATION;
            }
        }
        sincePoll += n;
        if (!refused && sincePoll < STEPS_PER_POLL)
            return true;
        sincePoll = 0;
        return !interrupt || !interrupt->opInterrupt();
    }
};
