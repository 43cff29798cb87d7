// Feeds arbitrary bytes to the channel file reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "clip/CL_Clip.h"

// Parses the input into a fresh clip, then queries its value range without checking whether the
// load succeeded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream is(std::string(reinterpret_cast<const char *>(data), size));
    CL_Clip clip;
    // Set before the load, which it limits.
    clip.setLoadBudget(1 << 20);
    clip.loadChanStream(is);
    float lo, hi;
    clip.getRange(nullptr, -1.0f, 4.0f, 6, lo, hi);
    return 0;
}
