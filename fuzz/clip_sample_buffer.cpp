// A saved sample history (text or binary by the first byte) read, then
// appended to, resized and evaluated in whatever mode it loaded with.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "clip/CL_SampleBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int binary = data[0] & 1;
    std::istringstream in(std::string((const char *)data + 1, size - 1));
    CL_SampleBuffer b(3, 2);
    if (!b.load(in, binary))
        return 0;
    const float v[5] = {1, 2, 3, 4, 5};
    b.append(5, v);
    b.append(1, v);
    b.setCapacity(b.getCapacity() / 2 + 1, 1);
    b.append(3, v);
    volatile float sum = b.evaluate(0.5f) + b.evaluate(1e6f) + b.getHead();
    float out[8];
    sum = sum + (float)b.getSamples(8, out);
    (void)sum;
    return 0;
}
