// Spline's own entry ("bspline"/"spline", versions 1 to 4: curves, their
// points, the slot list, the clip and the fitted interval), read by a
// Spline node wired to a constant input in the run's project; then the
// node cooked (Compute Knots off, so the loaded curves are evaluated, or
// on by bit 1) and removed. The first byte picks the form (bit 0 binary).
#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChopFuzzEntry entry(data, size);
    auto *in = fuzzWiredSession().makeChop<CHOP_Node>("constant", "in");
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>("spline", "n");
    if (in && node) {
        node->setInput(0, in);
        node->setInt("compute", (entry.flags >> 1) & 1, 0, 0);
        node->setInt("type", (entry.flags >> 2) & 1, 0, 0);
        fuzzLoadEntry(node, entry, "bspline", "spline");
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 0.5f});
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
