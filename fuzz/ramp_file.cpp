// Feeds arbitrary bytes to the ramp file reader and looks the result up.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "math/UT_Ramp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream is(std::string(reinterpret_cast<const char *>(data), size));
    UT_Ramp ramp;
    ramp.load(is);
    float rgba[4];
    ramp.lookup(0.3f, rgba, 1);
    ramp.lookup(0.9f, rgba, 0);
    UT_RGBA px;
    ramp.lookupPixel8(-0.25f, 1, &px);
    if (ramp.getNodeCount() > 1) {
        ramp.moveKey(ramp.getKeys() + 1, 0.7f);
        ramp.removeKeyAt(0.5f);
    }
    return 0;
}
