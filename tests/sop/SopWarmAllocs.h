// Counting the heap calls of a node's warm cooks: the first frames (three
// unless the caller says) warm the node up, the cooks of the later frames
// are counted.
#pragma once

#include "gu/GU_Detail.h"
#include "op/OP_Context.h"
#include "sop/SOP_Node.h"
#include "tests/support/KvAllocCounter.h"

namespace soptest {

// A spline source of the warm-cook tests: a generator and its type word.
struct WarmSource {
    const char *what;
    const char *op;
    int type;
};

// NURB and Bezier grids and circles of the generators' defaults.
inline const WarmSource theSplineSources[] = {
    {"NURB grid", "grid", 2},
    {"Bezier grid", "grid", 3},
    {"NURB circle", "circle", 2},
    {"Bezier circle", "circle", 3},
};

// Cooks node at frames 0 .. frames - 1 (24 a second) and hands every
// frame's output (null when the cook failed) to check, outside the count.
// The heap calls of the cooks of frame warm on.
template <typename Check>
long warmCookAllocations(SOP_Node *node, int frames, Check check, int warm = 3)
{
    long counted = 0;
    for (int frame = 0; frame < frames; frame++) {
        OP_Context at(float(frame) / 24.0f);
        if (frame >= warm) {
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = true;
        }
        GU_Detail *d = node->getCookedGeo(at);
        kvtest::allocationCounting = false;
        if (frame >= warm)
            counted += kvtest::allocationCount;
        check(d);
    }
    return counted;
}

} // namespace soptest
