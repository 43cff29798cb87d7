// The numeric parameter components of a node, one at a time, and the
// extreme finite values the sweeps of the operator families set them to: a
// synth's numbers far past every range, yet finite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"

namespace kvtest {

struct ParmSlot {
    std::string token;
    int component;
};

// Every component of every parameter of parms whose type is of the class
// (PRM_TYPE_FLOAT, PRM_TYPE_ORDINAL, ...), in list order.
inline std::vector<ParmSlot> slotsOfClass(const PRM_ParmList *parms, unsigned typeClass)
{
    std::vector<ParmSlot> slots;
    for (int p = 0; parms && p < parms->getEntries(); p++) {
        const PRM_Template *t = parms->getParmPtr(p)->getTemplate();
        if (!t || (t->getType() & PRM_TYPE_CLASS_MASK) != typeClass)
            continue;
        for (int c = 0; c < t->getVectorSize(); c++)
            slots.push_back({t->getToken(), c});
    }
    return slots;
}

// Every component of every numeric parameter of parms, in list order.
inline std::vector<ParmSlot> numericSlots(const PRM_ParmList *parms)
{
    return slotsOfClass(parms, PRM_TYPE_FLOAT);
}

// Every component of every menu, toggle or other ordinal parameter of
// parms, in list order.
inline std::vector<ParmSlot> ordinalSlots(const PRM_ParmList *parms)
{
    return slotsOfClass(parms, PRM_TYPE_ORDINAL);
}

// Item numbers a synth may store for a menu: below the first item, just
// past short menus, and far past every menu either way.
inline const std::vector<int> &hostileOrdinalValues()
{
    static const std::vector<int> values = {-1, 7, 50, 1 << 20, INT32_MIN, INT32_MAX};
    return values;
}

// Plus and minus 1e9 and 1e38.
inline const std::vector<float> &extremeFiniteValues()
{
    static const std::vector<float> values = {1e9f, -1e9f, 1e38f, -1e38f};
    return values;
}

// The budgets of a sweep, for its life: 256 MB of memory above what is
// held, and a frame of two million evaluations or a quarter second (each
// case starts a frame of its own, frame.start). Put back after.
struct SweepBudgets {
    SweepBudgets()
        : frame(CH_Manager::getCurrent()->getCookBudget()),
          savedLimit(UT_MemoryBudget::getLimit()), savedEvaluations(frame.getEvaluationLimit()),
          savedSeconds(frame.getSecondsLimit())
    {
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (256 << 20));
        frame.setLimits(2000000, 0.25);
    }
    ~SweepBudgets()
    {
        frame.setLimits(savedEvaluations, savedSeconds);
        frame.start(0.0);
        UT_MemoryBudget::setLimit(savedLimit);
    }
    UT_FrameBudget &frame;
    int64_t savedLimit;
    int64_t savedEvaluations;
    double savedSeconds;
};

// A sweep ran many cases and found none bad (each named in the report).
inline void expectNoBadCases(int cases, const std::vector<std::string> &bad)
{
    EXPECT_GT(cases, 1000);
    std::string all;
    for (const std::string &b : bad)
        all += b + "\n";
    EXPECT_TRUE(bad.empty()) << bad.size() << " cases:\n" << all;
}

} // namespace kvtest
