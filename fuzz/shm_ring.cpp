// Feeds arbitrary bytes as a shared-memory socket ring as another process
// may have left it (indices, wrapped flag, flags byte) followed by a list
// of reads, peeks and writes with their lengths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "util/UT_ShmSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<unsigned char> ring(UT_SHM_RING_SIZE, 0);
    size_t head = size < 12 ? size : 12;
    memcpy(ring.data(), data, head);
    if (size > 12)
        ring[6156] = data[12];
    std::vector<char> buf(8192, 'x');
    for (size_t i = 13; i + 2 < size; i += 3) {
        int len = (data[i + 1] << 8 | data[i + 2]) % 8192;
        int n = 0;
        switch (data[i] % 4) {
        case 0:
            UTshmRingRead(ring.data(), buf.data(), len, 0, &n);
            break;
        case 1:
            UTshmRingRead(ring.data(), buf.data(), len, 1, &n);
            break;
        case 2:
            UTshmRingWrite(ring.data(), buf.data(), len, &n);
            break;
        default:
            UTshmRingAvailable(ring.data());
            UTshmRingFree(ring.data());
            break;
        }
        if (n < 0 || n > len)
            __builtin_trap();
    }
    return 0;
}
