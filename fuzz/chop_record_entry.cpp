// Record's own entry ("brecord"/"record": a version, the tape, the trigger
// and recording flags) and its slice-state entry ("btsrecord"/"tsrecord":
// gap records and sample histories), read by a Record node wired to a
// constant source and trigger in the run's project; then the node cooked
// through three slices, its output mode picked by the input, and removed.
// The first byte picks the form (bit 0 binary), the entry (bit 1: the
// slice state) and the output mode (bits 2 to 4).
#include <string>

#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_PlayState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChopFuzzEntry entry(data, size);
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("constant", "in");
    auto *gate = fuzzWiredSession().makeChop<CHOP_Node>("constant", "gate");
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>("record", "n");
    if (in && gate && node) {
        node->setInput(0, in);
        node->setInput(1, gate);
        node->setInt("output", ((entry.flags >> 2) & 7) % 5, 0, 0);
        if (entry.flags & 2)
            fuzzLoadEntry(node, entry, "btsrecord", "tsrecord");
        else
            fuzzLoadEntry(node, entry, "brecord", "record");
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 1 / 30.0f, 0.5f});
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
