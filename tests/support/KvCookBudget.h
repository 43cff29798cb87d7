// A cook with a frame budget of its own: an interrupt whose polls answer
// "stop" once the budget's evaluations or seconds are spent, as a cook of
// the player's frame does. The cook ends with the object.
#pragma once

#include <cstdint>

#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

struct KvCookBudget {
    UT_FrameBudget frame;
    UT_Interrupt interrupt;

    // Limits of 0 are no limit; time is the cook's.
    KvCookBudget(int64_t evaluations, double seconds, double time = 0.0)
    {
        frame.setLimits(evaluations, seconds);
        interrupt.setBudget(&frame);
        frame.beginCook(time);
    }
    ~KvCookBudget() { frame.endCook(); }
    KvCookBudget(const KvCookBudget &) = delete;
    KvCookBudget &operator=(const KvCookBudget &) = delete;
};
