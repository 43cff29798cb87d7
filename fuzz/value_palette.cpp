// The value text records and the palette file loader.
#include "ui/UI_Value.h"
#include "ui/UI_ValuePalette.h"

#include <sstream>
#include <stddef.h>
#include <stdint.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        std::istringstream in(bytes);
        UI_ValuePalette p;
        const int n = p.load(in);
        // A count of none or below is answered as read, with no entry made.
        if (n > int(size) || (n < 0 && p.getEntryCount() != 0))
            __builtin_trap();
        // What loaded saves and loads again to the same count.
        std::ostringstream out;
        p.save(out);
        std::istringstream again(out.str());
        UI_ValuePalette q;
        if (q.load(again) != p.getEntryCount())
            __builtin_trap();
    }
    std::istringstream in(bytes);
    UI_Value v;
    while (in && v.load(in))
        ;
    return 0;
}
