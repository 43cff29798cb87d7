// Bytes from a Kinetra armature: fed into the receive ring in chunks (the
// first byte sets the chunk size), packets taken oldest first or as the
// nth newest data packet and decoded into a table whose size the second
// byte sets, with and without turn counting and zero correction.
#include <cstdint>
#include <vector>

#include "chop/CHOP_Kinetra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int chunk = 1 + data[0] * 8;
    const int total = data[1] % 64;
    const int mode = data[2];
    data += 3;
    size -= 3;
    CHOP_KinetraLink link;
    link.setSleeping(0);
    link.cyclesSent = mode & 1;
    std::vector<float> values((size_t)total + 1, 0.0f);
    std::vector<float> zero((size_t)(mode >> 4), 1.5f);
    size_t at = 0;
    int nth = (mode >> 1) & 7;
    while (at < size) {
        const int n = (int)std::min<size_t>((size_t)chunk, size - at);
        link.feed(data + at, n);
        at += (size_t)n;
        for (int k = 0; k < 4; k++) {
            if (link.takePacket(nth))
                link.decodePacket(total, values.data(), zero.data(), (int)zero.size(),
                                  mode & 2);
            nth = (nth + 1) % 6;
        }
        if (link.getCount() == CHOP_KinetraLink::RING_SIZE)
            link.flushInput();
    }
    return 0;
}
