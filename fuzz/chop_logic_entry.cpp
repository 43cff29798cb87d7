// A Logic operator's own entry ("blogic" or "logic": range, grid block of
// cells and selections, then the clip) in, read by a Logic node wired to a
// small input in the run's project, then the node cooked whole and
// time-sliced, and removed.
#include <string>

#include "chop/CHOP_Logic.h"
#include "fuzz/FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("wave", "w");
    auto *node = fuzzWiredSession().makeChop<CHOP_Logic>("logic", "lg");
    if (in && node) {
        in->setFloat("end", 0.5f, 0, 0);
        node->setInput(0, in);
        const ChopFuzzEntry entry(data, size);
        node->setInt("preop", (entry.flags >> 1) % 7, 0, 0);
        node->setInt("chanop", (entry.flags >> 4) % 9, 0, 0);
        fuzzLoadEntry(node, entry, "blogic", "logic");
        for (int slice = 0; slice < 2; slice++) {
            node->setInt("timeslice", slice, 0, 0);
            fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 0.1f});
        }
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
