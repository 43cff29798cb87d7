// Feeds arbitrary bytes to the reader of stored transform orders (ASCII and
// binary) and checks that every order it accepts is consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char *>(data) + 1,
                            size - 1);
    std::istringstream is(bytes);
    for (int i = 0; i < 64 && is.good(); ++i) {
        UT_TransformOrder o;
        if (o.load(is, binary) != 0)
            break;
        // Every slot holds one component and the positions agree.
        int seen = 0;
        for (int slot = 0; slot < 5; ++slot) {
            const int c = o(slot);
            if (c < 0 || c > 4 || o.position(c) != slot)
                std::abort();
            seen |= 1 << c;
        }
        if (seen != 31 || o.getTRSOrder() < 0 || o.getTRSOrder() > 5 ||
            o.getRotOrder() < 0 || o.getRotOrder() > 5)
            std::abort();
        // The builders accept whatever was read.
        UT_Matrix4 m;
        m.identity();
        m.xform(o, 1, 2, 3, 10, 20, 30, 1, 2, 3, 0.5f, 0, 0, 0);
        m.xformPart(o, 7, 'T', 1, 2, 3, 0.1f, 0.2f, 0.3f, 1, 2, 3, 0, 0, 0);
        m.rotatePart(o, 7, 'Y', 0.1f, 0.2f, 0.3f);
    }
    return 0;
}
