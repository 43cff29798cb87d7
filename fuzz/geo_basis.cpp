// Spline basis records (NURB and Bezier, text and binary) for any vertex
// count and wrap state: any bytes must read or fail cleanly, and whatever
// reads must evaluate.
#include "geo/GB_Basis.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    int mode = data[0];
    int nvertices = int(data[1]) - 8;
    int wrapped = data[2] & 1;
    std::string bytes(reinterpret_cast<const char *>(data) + 3, size - 3);
    std::unique_ptr<GB_Basis> b(GBnewBasis((mode & 1) ? 1 : 2));
    std::istringstream is(bytes);
    if (b->load(is, nvertices, wrapped, (mode >> 1) & 1) < 0)
        return 0;
    int s, e;
    b->getValidInterval(s, e);
    float v[GB_Basis::theMaxOrder];
    for (int k = 0; k <= 8; k++) {
        float u = b->unitToDomain(float(k) / 8.0f, 1);
        for (int r = 0; r < b->getOrder(); r++)
            b->evaluate(u, v, r, -1);
        b->evaluateOne(k, u);
    }
    std::vector<float> bp;
    b->getBreakpoints(bp);
    b->validateKnots(1);
    return 0;
}
