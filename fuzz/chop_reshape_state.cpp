// The slice-state entries ("bts"/"ts" and the operator's name) of the
// time-sliced Trigger, Spring, Speed and Slope operators, and Speed's own
// "bspeed"/"speed" entry, read by a node of the type wired to a constant
// input in the run's project; then the node cooked through three slices
// and removed. The first byte picks the form (bit 0 binary), the type
// (bits 1 and 2) and whether the entry is the operator's own (bit 3, Speed
// only).
#include <string>

#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_PlayState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const types[] = {"trigger", "spring", "speed", "slope"};
    static const char *const states[] = {"trig", "spring", "speed", "slope"};
    const ChopFuzzEntry entry(data, size);
    const int pick = (entry.flags >> 1) & 3;
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("constant", "in");
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>(types[pick], "n");
    if (in && node) {
        node->setInput(0, in);
        node->setInt("timeslice", 1, 0, 0);
        if ((entry.flags & 8) && pick == 2)
            fuzzLoadEntry(node, entry, "bspeed", "speed");
        else
            fuzzLoadEntry(node, entry, std::string("bts") + states[pick],
                          std::string("ts") + states[pick]);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 1 / 30.0f, 0.5f});
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
