// Capture weight files in both forms: any bytes must read or fail cleanly.
#include "geo/GEO_CaptureData.h"

#include "math/UT_Matrix4.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!size)
        return 0;
    std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    GEO_CaptureData c;
    c.setSize(4, 0, 0);
    UT_Matrix4 m;
    m.identity();
    c.addRegion(0, "bone1", 3, m, 0, 0, 0, 0);
    c.addRegion(0, "b", 0, m, 0, 0, 0, 0);
    std::istringstream is(bytes);
    // The second bit asks for records beyond four points to be dropped.
    c.loadWeightFile(is, data[0] & 1, data[0] & 2 ? 4 : -1);
    for (int r = 0; r < c.usedRows(); r++)
        c.numWeights(int(c.entry(r, 0)));
    return 0;
}
