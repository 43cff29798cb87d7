// What one piece of a frame's work spent of the frame's budget. A piece
// the budget stopped is refused again at once, until its content changes,
// only when the stop is its own: it took nearly the whole budget by itself
// (nine tenths of the evaluations or of the seconds) or passed the memory
// budget. One that the frame's other work had left little of is tried
// again in a later frame.
#pragma once

#include "util/UT_Budget.h"

#include <cstdint>

class UT_BudgetShare {
public:
    // Starts counting now; a null budget counts nothing.
    explicit UT_BudgetShare(const UT_FrameBudget *budget)
        : myBudget(budget), myEvaluations(budget ? budget->getEvaluations() : 0),
          mySeconds(budget ? budget->spentSeconds() : 0.0)
    {
    }

    // Whether a stop of the budget since the start is this work's own.
    bool stopIsOwn() const
    {
        if (!myBudget)
            return false;
        const int64_t evaluations = myBudget->getEvaluationLimit();
        const double seconds = myBudget->getSecondsLimit();
        return myBudget->isMemoryStopped() ||
               (evaluations > 0 &&
                myBudget->getEvaluations() - myEvaluations >= evaluations * 9 / 10) ||
               (seconds > 0.0 && myBudget->spentSeconds() - mySeconds >= 0.9 * seconds);
    }

private:
    const UT_FrameBudget *myBudget;
    int64_t myEvaluations;
    double mySeconds;
};
