// The text cursor file.
#include "render/RE_Cursor.h"

#include <stddef.h>
#include <stdint.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RE_CursorImage img;
    std::string err;
    if (REreadCursorFile(reinterpret_cast<const char *>(data), size, "fuzz",
                         img, err))
    {
        // The hot spot must lie in 0 to 31 on both axes, and is checked only when the reader
        // accepts the file.
        if (img.hotX < 0 || img.hotX > 31 || img.hotY < 0 || img.hotY > 31)
            __builtin_trap();
    }
    return 0;
}
