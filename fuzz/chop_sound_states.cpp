// The slice-state entries ("bts"/"ts" and the operator's name) of the
// time-sliced Pitch and Oscillator operators, read by a node wired to a
// constant input in the run's project; then the node cooked through three
// slices and removed. The first byte picks the form (bit 0 binary) and
// the type (bit 1).
#include <string>

#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_PlayState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChopFuzzEntry entry(data, size);
    const bool pitch = (entry.flags >> 1) & 1;
    const char *type = pitch ? "pitch" : "oscillator";
    const std::string state = pitch ? "pitch" : "oscil";
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("constant", "in");
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>(type, "n");
    if (in && node) {
        node->setInput(0, in);
        node->setInt("timeslice", 1, 0, 0);
        // Rates that keep a slice cheap.
        node->setFloat("rate", pitch ? 30.0f : 600.0f, 0, 0);
        fuzzLoadEntry(node, entry, "bts" + state, "ts" + state);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 1 / 30.0f, 0.5f});
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
