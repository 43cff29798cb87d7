// An Audio In operator's own entry ("baudio" or "audio": a version, then
// the clip) in, read by a node of the run's project, then the node cooked
// at two times (no capture device records here), and removed.
#include <string>

#include "chop/CHOP_AudioIn.h"
#include "fuzz/FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto *node = fuzzWiredSession().makeChop<CHOP_AudioIn>("audioin", "ai");
    if (node) {
        const ChopFuzzEntry entry(data, size);
        node->setInt("format", (entry.flags >> 1) % 3, 0, 0);
        fuzzLoadEntry(node, entry, "baudio", "audio");
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 0.1f});
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
