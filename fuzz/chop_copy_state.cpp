// The Copy operator's slice-state entry ("btscopy"/"tscopy") read by a
// node wired to constant template and copy inputs in the run's project,
// then cooked through three slices (triggered or convolving, as the first
// byte's bit 1 says) and removed. Bit 0 of the first byte picks the form.
#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_PlayState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChopFuzzEntry entry(data, size);
    auto *tmpl = fuzzWiredSession().makeChop<CHOP_Node>("constant", "in");
    auto *copy = fuzzWiredSession().makeChop<CHOP_Node>("constant", "ctl");
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>("copy", "n");
    if (tmpl && copy && node) {
        node->setInput(0, tmpl);
        node->setInput(1, copy);
        node->setInt("method", (entry.flags >> 1) & 1, 0, 0);
        node->setInt("timeslice", 1, 0, 0);
        fuzzLoadEntry(node, entry, "btscopy", "tscopy");
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 1 / 30.0f, 0.5f});
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
