// The colour-name reader of the colour list: any bytes as an rgb.txt,
// read, then sorted in the list's order.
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
    const size_t n = entries.size();
    SIsortColorEntries(entries);
    // The sort keeps every entry, whatever the order's thresholds answer.
    if (entries.size() != n)
        __builtin_trap();
    for (const SI_ColorEntry &e : entries)
        if (e.red < 0 || e.red > 255)
            __builtin_trap();
    return 0;
}
