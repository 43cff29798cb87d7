// The Timing operator's saved entries in: its own "btiming"/"timing" (a
// version) or, with bit 1 of the first byte, a slice-state entry
// ("btstiming"/"tstiming"), which goes to the channel node's loader; then
// the node cooked through a few slices.
#include <sstream>

#include "chop/CHOP_Timing.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_PlayState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSession &s = fuzzWiredSession();
    const ChopFuzzEntry entry(data, size);
    if (auto *node = s.makeChop<CHOP_Timing>("timing", "tm")) {
        node->setInt("multiples", 3, 0, 0);
        if (entry.flags & 2)
            fuzzLoadEntry(node, entry, "btstiming", "tstiming");
        else
            fuzzLoadEntry(node, entry, "btiming", "timing");
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        fuzzCookAt(*s.director, node, {0.0f, 1 / 30.0f, 0.5f});
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
    }
    s.clearChannels();
    return 0;
}
