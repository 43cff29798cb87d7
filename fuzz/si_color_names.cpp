// The colour-name reader of the colour list: any bytes as an rgb.txt,
// read, then sorted by the list's keys.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "si/SI_ColorChoosers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::vector<SI_ColorEntry> entries;
    std::string error;
    SIreadColorNames(in, entries, &error);
    SIsortColorEntries(entries);
    for (size_t i = 1; i < entries.size(); i++)
    {
        // The order the sort left holds pairwise.
        SI_ColorKey a = SIcolorSortKey(entries[i - 1]);
        SI_ColorKey b = SIcolorSortKey(entries[i]);
        if (a.hue2 < b.hue2 || (a.hue2 == b.hue2 && a.saturation < b.saturation))
            __builtin_trap();
        if (entries[i].red < 0 || entries[i].red > 255)
            __builtin_trap();
    }
    return 0;
}
