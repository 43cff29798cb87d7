// The slice-state entries ("bts"/"ts" and the operator's name) of the
// time-sliced Lag, Limit, Hold, Count, Filter and Area operators, and Lag's
// and Area's own "blag"/"lag" and "barea"/"area" entries, read by a node of
// the type wired to constant inputs in the run's project; then the node
// cooked through three slices and removed. The first byte picks the form
// (bit 0 binary), the type (bits 1 to 3) and whether the entry is the
// operator's own (bit 4, Lag and Area only).
#include <string>

#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_PlayState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const types[] = {"lag", "limit", "hold", "count", "filter", "area"};
    const ChopFuzzEntry entry(data, size);
    const char *type = types[((entry.flags >> 1) & 7) % 6];
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("constant", "in");
    auto *ctl = fuzzWiredSession().makeChop<CHOP_Node>("constant", "ctl");
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>(type, "n");
    if (in && ctl && node) {
        node->setInput(0, in);
        if (node->getMaxInputs() > 1)
            node->setInput(1, ctl);
        node->setInt("timeslice", 1, 0, 0);
        const std::string name = type;
        if ((entry.flags & 16) && (name == "lag" || name == "area"))
            fuzzLoadEntry(node, entry, "b" + name, name);
        else
            fuzzLoadEntry(node, entry, std::string("bts") + type, std::string("ts") + type);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 1 / 30.0f, 0.5f});
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
