// Reads vectors from arbitrary bytes in both the text and the binary form.
// The first byte picks the form; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "math/UT_Vector2.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int binary = data[0] & 1;
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    std::istringstream is(bytes);
    UT_Vector2 v2(0, 0);
    UT_Vector3 v3(0, 0, 0);
    UT_Vector4 v4(0, 0, 0, 0);
    // Keep reading until the stream fails, as a loader of a point list does.
    for (int i = 0; i < 64 && is; i++)
    {
        switch (i % 3)
        {
        case 0: v3.load(is, binary); break;
        case 1: v4.load(is, binary); break;
        default: v2.load(is, binary); break;
        }
    }
    return 0;
}
