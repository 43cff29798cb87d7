// Parses arbitrary bytes as the background colour field of the plug-in
// block, which another process writes from a web page.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "input/UT_NamedSharedBlock.h"
#include "render/RE_Window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that reading past the field shows.
    std::vector<char> field(data, data + size);
    char text[257];
    KelvoPluginBlock::readText(field.data(), int(field.size()), text, sizeof(text));
    float rgb[3];
    if (REparsePluginColor(text, rgb)) {
        for (float c : rgb)
            if (!std::isfinite(c))
                std::abort();
    }
    return 0;
}
