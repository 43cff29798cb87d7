// Reads arbitrary bytes as stored matrices: the binary and ASCII forms of
// the 4x4 matrix and the text form of the 3x3 matrix. The first byte picks
// the form; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int form = data[0] % 3;
    std::istringstream is(std::string(reinterpret_cast<const char *>(data + 1),
                                      size - 1));
    if (form == 2) {
        UT_Matrix3 m3;
        m3.identity();
        is >> m3;
        return 0;
    }
    UT_Matrix4 m;
    m.identity();
    // Read repeatedly, as a loader of several stored matrices would.
    for (int i = 0; i < 4; ++i)
        if (m.load(is, form) != 0)
            break;
    return 0;
}
