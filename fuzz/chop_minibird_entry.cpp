// The Mini Bird operator's saved entry ("bminib"/"minib": a version, the
// calibration's 27 points and the rotation reference) read by a node in the
// run's project, and tracker records (24 bytes each) from the rest of the
// input turned into channels: the hemisphere and turn corrections and,
// when the entry left a calibration in force, the lattice correction of
// the positions. Bit 0 of the first byte picks the binary form. The node
// is never cooked, so no serial device is opened.
#include "chop/CHOP_MiniBird.h"
#include "fuzz/FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChopFuzzEntry entry(data, size);
    auto *node = fuzzWiredSession().makeChop<CHOP_MiniBird>("minibird", "n");
    if (node) {
        fuzzLoadEntry(node, entry, "bminib", "minib");
        const std::string &b = entry.body;
        for (size_t at = 0; at + CHOP_BIRD_RECORD <= b.size(); at += CHOP_BIRD_RECORD)
            node->takeRecord(reinterpret_cast<const unsigned char *>(b.data() + at), 0.0f);
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
