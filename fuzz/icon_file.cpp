// The icon readers: the text form, the BINICON form (a text stream may
// switch to it) and the icon library's index.
#include "ui/UI_Icon.h"
#include "ui/UI_IconDraw.h"

#include <sstream>
#include <stddef.h>
#include <stdint.h>
#include <string>

namespace {

void enterNothing(const char *, int64_t offset, void *data)
{
    // Offsets stay inside the data the index was checked against.
    if (offset < 0 || offset > *static_cast<int64_t *>(data))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string bytes(reinterpret_cast<const char *>(data) + 1,
                            size - 1);
    if (data[0] & 1)
    {
        int64_t dataSize = int64_t(data[0]) * 37;
        std::istringstream in(bytes);
        int64_t total =
            UI_Icon::readIconIndex(in, dataSize, enterNothing, &dataSize);
        if (total < 0 || total > dataSize)
            __builtin_trap();
        return 0;
    }
    std::istringstream in(bytes);
    UI_IconDraw icon("fuzz", in);
    // What is read writes back and reads again as the same commands.
    std::ostringstream out;
    if (!icon.writeBinary(out))
        __builtin_trap();
    std::istringstream again(out.str());
    UI_IconDraw back("fuzz", again);
    if (back.getCommandCount() != icon.getCommandCount())
        __builtin_trap();
    for (int i = 0; i < icon.getCommandCount(); i++)
        if (back.getCode(i) != icon.getCode(i))
            __builtin_trap();
    return 0;
}
