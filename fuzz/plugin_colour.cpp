// Parses arbitrary bytes as the background colour field of the plug-in
// block, which another process writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "input/UT_NamedSharedBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that reading past the field shows.
    std::vector<char> field(data, data + size);
    float rgb[3];
    if (UTparsePluginColour(field.data(), int(field.size()), rgb)) {
        for (float c : rgb)
            if (!(c >= 0.0f && c <= 1.0f))
                std::abort();
    }
    char out[64];
    KelvoPluginBlock::readText(field.data(), int(field.size()), out, sizeof(out));
    return 0;
}
