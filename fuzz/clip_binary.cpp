// Feeds arbitrary bytes to the clip loader in the binary form, then evaluates
// and reports what was loaded.
#include "clip_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return clipFuzzLoad(data, size, 1);
}
