// A gadget description list in either saved form (the first byte's bit 0
// chooses binary), then each description's label with its breaks expanded,
// its range's mappings, and the first description expanded by its
// patterns.
#include "fuzz/FuzzBytes.h"
#include "panels/GAD_ChannelDesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzFlaggedStream input(data, size);
    GAD_ChannelDescList list;
    list.load(input.in, input.flags & 1);
    for (int i = 0; i < list.entries() && i < 64; i++) {
        GAD_ChannelDesc *d = list.getDesc(i);
        d->getLabel(1);
        d->getLabel(0);
        const GAD_SliderRange &r = d->range;
        r.removeDetent(r.applyDetent(r.clamp(0.5f)));
        r.toUnit(r.fromUnit(0.25f));
    }
    if (list.entries() > 0 && list.entries() < 64)
        list.expand(0, data[0] & 2);
    return 0;
}
