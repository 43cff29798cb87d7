// Reads bytes as the text of a "MiscColors" file and looks a few names up.
#include "ui/UI_Looks.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UI_Looks::resetState();
    UI_Looks::parseMiscColors(reinterpret_cast<const char *>(data), size);
    UI_Looks::getMiscColor("Accent", nullptr);
    UI_Looks::getMiscColor("", nullptr);
    return 0;
}
