// Feeds arbitrary bytes to the readers of the stored double-matrix forms:
// the binary and text forms of the 4x4 and the text form of the 3x3.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the reader.
    const int mode = data[0] % 3;
    const std::string bytes(reinterpret_cast<const char *>(data) + 1,
                            size - 1);
    std::istringstream is(bytes);
    if (mode == 2) {
        UT_DMatrix3 m;
        m.identity();
        is >> m;
        return 0;
    }
    UT_DMatrix4 m;
    m.identity();
    const int rc = m.load(is, mode);
    if (rc != 0 && rc != -1)
        std::abort();
    if (rc == 0 && mode == 1 && bytes.size() < 11 + 128)
        std::abort(); // success needs the whole binary form
    return 0;
}
