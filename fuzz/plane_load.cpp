// Reads arbitrary bytes as a stored plane and as a stored coordinate space,
// in text and in binary form. The first byte picks the form; a failed read
// must leave the object as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "math/UT_CoordSpace.h"
#include "math/UT_Plane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    int binary = data[0] & 1;
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);

    {
        std::istringstream is(bytes);
        UT_Plane p(UT_Vector3(7, 8, 9), UT_Vector3(0, 1, 0), 0);
        if (p.load(is, binary) != 0)
        {
            if (!(p.origin == UT_Vector3(7, 8, 9)) ||
                !(p.normal == UT_Vector3(0, 1, 0)))
                abort();
        }
    }
    {
        std::istringstream is(bytes);
        UT_CoordSpace c(2);
        if (c.load(is, binary) != 0)
        {
            UT_CoordSpace fresh(2);
            if (!(c.origin == fresh.origin) || !(c.normal == fresh.normal) ||
                !(c.xAxis == fresh.xAxis) || !(c.yAxis == fresh.yAxis))
                abort();
        }
        else
        {
            // A loaded space can be used at once.
            c.negate();
            (void)c.isOnPlane(UT_Vector3(1, 2, 3));
        }
    }
    return 0;
}
