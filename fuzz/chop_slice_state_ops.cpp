// The slice-state entries ("bts"/"ts" and the operator's name) of the
// time-sliced Lag, Limit, Hold, Count and Filter operators, and Lag's own
// "blag"/"lag" entry, read by a node of the type wired to constant inputs
// in the run's project; then the node cooked through three slices and
// removed. The first byte picks the form (bit 0 binary), the type (bits 1
// to 3) and whether the entry is the operator's own (bit 4, Lag only).
#include <string>

#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_PlayState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const types[] = {"lag", "limit", "hold", "count", "filter"};
    const ChopFuzzEntry entry(data, size);
    const char *type = types[((entry.flags >> 1) & 7) % 5];
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("constant", "in");
    auto *ctl = fuzzWiredSession().makeChop<CHOP_Node>("constant", "ctl");
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>(type, "n");
    if (in && ctl && node) {
        node->setInput(0, in);
        if (node->getMaxInputs() > 1)
            node->setInput(1, ctl);
        node->setInt("timeslice", 1, 0, 0);
        if ((entry.flags & 16) && std::string(type) == "lag")
            fuzzLoadEntry(node, entry, "blag", "lag");
        else
            fuzzLoadEntry(node, entry, std::string("bts") + type, std::string("ts") + type);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 1 / 30.0f, 0.5f});
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
