// The numeric parameter components of a node, one at a time, and the
// extreme finite values the sweeps of the operator families set them to: a
// synth's numbers far past every range, yet finite.
#pragma once

#include <string>
#include <vector>

#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"

namespace kvtest {

struct ParmSlot {
    std::string token;
    int component;
};

// Every component of every numeric parameter of parms, in list order.
inline std::vector<ParmSlot> numericSlots(const PRM_ParmList *parms)
{
    std::vector<ParmSlot> slots;
    for (int p = 0; parms && p < parms->getEntries(); p++) {
        const PRM_Template *t = parms->getParmPtr(p)->getTemplate();
        if (!t || (t->getType() & PRM_TYPE_CLASS_MASK) != PRM_TYPE_FLOAT)
            continue;
        for (int c = 0; c < t->getVectorSize(); c++)
            slots.push_back({t->getToken(), c});
    }
    return slots;
}

// Plus and minus 1e9 and 1e38.
inline const std::vector<float> &extremeFiniteValues()
{
    static const std::vector<float> values = {1e9f, -1e9f, 1e38f, -1e38f};
    return values;
}

} // namespace kvtest
