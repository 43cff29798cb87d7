// The mouse operator's own entry, read, cooked, keyed and removed.
#include "fuzz/chop_device_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzDeviceEntry("mouse", data, size);
}
