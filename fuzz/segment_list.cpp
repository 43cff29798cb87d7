// A segment list in either saved form (the first byte's bit 0 chooses
// binary, bit 1 merges into a list that already holds one entry), then
// the lookups a panel makes of it: the entry covering a time, names made
// unique, a copy of each of the first entries, and the entries moved.
#include "clip/CL_Clip.h"
#include "fuzz/FuzzBytes.h"
#include "panels/chop/CHOP_SegmentState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzFlaggedStream input(data, size);
    CHOP_SegmentList list;
    if (input.flags & 2)
        list.addEntry()->name = "seg";
    list.load(input.in, input.flags & 1, input.flags & 2);
    for (int i = 0; i < list.entries() && i < 16; i++) {
        CHOP_Segment *s = list.getEntry(i);
        list.findAt(s->inTime);
        list.makeUniqueName(s->name.c_str());
        for (const auto &r : s->records)
            if (r->clip)
                r->clip->getTrackLength();
    }
    if (list.entries() > 0 && list.entries() < 16)
        list.duplicateEntry(0);
    list.moveUp(list.entries() - 1);
    list.swap(0, list.entries() - 1);
    list.resetTimes();
    return 0;
}
