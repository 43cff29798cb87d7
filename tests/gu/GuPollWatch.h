// Counts the interrupt polls of a build and interrupts it at a chosen poll,
// so that tests can stop builds part way; records the operations a build
// opens and can stop the one of a chosen label as it opens. The interrupt is process-wide:
// a fixture calls stopWatchingPolls() in its set-up and tear-down.
#pragma once

#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <cstring>
#include <string>
#include <vector>

namespace gutest {

// The polls seen since watching began.
inline int &polls()
{
    static int count = 0;
    return count;
}

// The poll that interrupts the build (0: none).
inline int &stopAt()
{
    static int at = 0;
    return at;
}

inline void countPolls(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++polls() == stopAt())
        me->interrupt(0);
}

// Starts counting from 0; the stopAt'th poll interrupts.
inline void watchPolls(int stopAtPoll)
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(countPolls);
    polls() = 0;
    stopAt() = stopAtPoll;
}

inline void stopWatchingPolls()
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
    polls() = 0;
    stopAt() = 0;
}

// Runs work inside an operation of the process-wide interrupt while the
// polls are watched (the stopAt'th interrupts it); the polls it made.
template <typename F> int pollsOf(int stopAtPoll, F work)
{
    watchPolls(stopAtPoll);
    UT_Interrupt *intr = UTgetInterrupt();
    intr->opStart("Cooking");
    work(intr);
    intr->opEnd();
    const int count = polls();
    stopWatchingPolls();
    return count;
}

// The labels of the operations opened on an interrupt whose callback is
// recordOpened, in order.
inline std::vector<std::string> &openedLabels()
{
    static std::vector<std::string> labels;
    return labels;
}

// The label of the operation recordOpened interrupts as it opens (null:
// none). A stop takes only inside a running operation: open one first.
inline const char *&stopAtLabel()
{
    static const char *label = nullptr;
    return label;
}

inline void recordOpened(UT_Interrupt *me, int code, const char *label)
{
    if ((code != UT_INTERRUPT_START && code != UT_INTERRUPT_PUSH) || !label)
        return;
    openedLabels().push_back(label);
    if (stopAtLabel() && std::strcmp(label, stopAtLabel()) == 0)
        me->interrupt(0);
}

// A frame's budget whose evaluations are used up inside a running cook:
// every poll through an interrupt carrying it says stop.
struct UsedUpFrame {
    UsedUpFrame()
    {
        budget.setLimits(1, 0);
        budget.beginCook(0);
        budget.charge(2);
        interrupt.setBudget(&budget);
    }
    ~UsedUpFrame() { budget.endCook(); }
    UT_FrameBudget budget;
    UT_Interrupt interrupt;
};

} // namespace gutest
