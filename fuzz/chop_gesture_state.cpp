// The Gesture operator's slice-state entry ("btsgest"/"tsgest") with its
// recordings and slice data, read by a node wired to constant gesture and
// trigger inputs in the run's project, then cooked through three slices on
// the process beat and removed. Bit 0 of the first byte picks the form.
#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_MidiBeatState.h"
#include "input/UT_PlayState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChopFuzzEntry entry(data, size);
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("constant", "in");
    auto *trigger = fuzzWiredSession().makeChop<CHOP_Node>("constant", "ctl");
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>("gesture", "n");
    if (in && trigger && node) {
        node->setInput(0, in);
        node->setInput(1, trigger);
        fuzzLoadEntry(node, entry, "btsgest", "tsgest");
        UTgetMidiBeatState()->setBeat(float(entry.flags >> 1), 1);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 1 / 30.0f, 0.5f});
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        UTgetMidiBeatState()->setBeat(0, 0);
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
