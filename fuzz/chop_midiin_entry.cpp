// MIDI In's and MIDI In Map's saved sections ("bmidiin"/"midiin",
// "bmidiinmap"/"midiinmap": a version, a clip, MIDI In's positions) in,
// read by nodes made for them in the run's project, then the nodes cooked.
#include <sstream>

#include "chop/CHOP_MidiIn.h"
#include "chop/CHOP_MidiInMap.h"
#include "fuzz/FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSession &s = fuzzWiredSession();
    const ChopFuzzEntry entry(data, size);
    if (entry.flags & 4) {
        if (auto *node = s.makeChop<CHOP_MidiInMap>("midiinmap", "map")) {
            fuzzLoadEntry(node, entry, "bmidiinmap", "midiinmap");
            OP_Context ctx(0);
            node->getCookedClip(&ctx);
        }
    } else if (auto *node = s.makeChop<CHOP_MidiIn>("midiin", "in")) {
        fuzzLoadEntry(node, entry, "bmidiin", "midiin");
        OP_Context ctx(0);
        node->getCookedClip(&ctx);
    }
    s.clearChannels();
    return 0;
}
