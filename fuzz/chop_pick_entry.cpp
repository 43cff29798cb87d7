// Pick's own entry ("bpick"/"pick", versions 1 to 6), read by a Pick node
// wired to a constant input in the run's project after one synthetic pick
// event; then the node cooked and removed. The first byte picks the form
// (bit 0 binary) and the state type (bits 1 to 4).
#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "chop/JEDI_PickEvent.h"
#include "util/UT_CallbackList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChopFuzzEntry entry(data, size);
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("constant", "in");
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>("pick", "n");
    if (in && node) {
        node->setInput(0, in);
        node->setInt("statetype", ((entry.flags >> 1) & 15) % 13, 0, 0);
        JEDI_PickEvent event;
        event.leftButton = 1;
        event.inside = 1;
        event.hitState = CHOP_PICK_NO_HIT;
        UTgetCallbackList()->callAll(static_cast<void *>(&event));
        fuzzLoadEntry(node, entry, "bpick", "pick");
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 0.5f});
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
