// Reads arbitrary bytes as stored float matrices over index ranges. The
// first byte picks text or binary and the shape the storage was made for;
// the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "math/UT_MatrixF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int binary = data[0] & 1;
    const int low = (data[0] >> 1) & 3;     // 0..3
    const int extent = 1 + (data[0] >> 3);  // 1..32
    std::istringstream is(std::string(reinterpret_cast<const char *>(data + 1),
                                      size - 1));
    UT_MatrixF m(low, low + extent - 1, low, low + 2);
    m.zero();
    // Read repeatedly, as a loader of several stored matrices would.
    for (int i = 0; i < 4; ++i)
        if (m.load(is, binary) != 0)
            break;
    return 0;
}
