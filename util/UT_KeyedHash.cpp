/*
 * Computes SipHash over a byte range, with the round counts as template arguments so that both
 * public variants share one body. Input is taken in little-endian words, so a given key and text
 * hash alike whatever the machine's byte order. The string hash takes its key from one
 * function-local static, which every call in the process shares.
 */
#include "util/UT_KeyedHash.h"

#include "sys/SYS_Random.h"

#include <cstring>

namespace {

// b must stay within 1 to 63: at 0 the right shift would be by 64, which is undefined.
inline uint64_t rotl(uint64_t x, int b)
{
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

inline uint64_t readLe64(const unsigned char *p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
#else
    uint64_t w = 0;
    for (int i = 7; i >= 0; i--)
        w = (w << 8) | p[i];
    return w;
#endif
}

// SipHash-C-D: C rounds per 8-byte word, D rounds at the end.
template <int C, int D>
uint64_t sipHash(uint64_t k0, uint64_t k1, const void *data, size_t len)
{
    SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull,
               k0 ^ 0x6c7967656e657261ull, k1 ^ 0x7465646279746573ull};
    const unsigned char *p = static_cast<const unsigned char *>(data);
    // Rounds down to whole words. A len of 13 gives full = 8: one word goes through the loop, and
    // bytes 8 to 12 fill the low 40 bits of last, below the 13 in its top byte. At most 7 bytes
    // are left over, so they can't reach that byte.
    const size_t full = len & ~size_t(7);
    for (size_t i = 0; i < full; i += 8) {
        const uint64_t m = readLe64(p + i);
        s.v3 ^= m;
        for (int r = 0; r < C; r++)
            s.round();
        s.v0 ^= m;
    }
    // The last word: the remaining bytes, with the length's low byte on top.
    uint64_t last = uint64_t(len & 0xff) << 56;
    for (size_t i = full; i < len; i++)
        last |= uint64_t(p[i]) << (8 * (i - full));
    s.v3 ^= last;
    for (int r = 0; r < C; r++)
        s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    for (int r = 0; r < D; r++)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

struct ProcessKey {
    uint64_t k[2];
    ProcessKey() { SYSrandomHashKey(k); }
};

} // namespace

uint64_t UTsipHash24(uint64_t k0, uint64_t k1, const void *data, size_t len)
{
    return sipHash<2, 4>(k0, k1, data, len);
}

uint64_t UTsipHash13(uint64_t k0, uint64_t k1, const void *data, size_t len)
{
    return sipHash<1, 3>(k0, k1, data, len);
}

const uint64_t *UTprocessHashKey()
{
    // The language runs this constructor once even when threads arrive together.
    static const ProcessKey theKey;
    return theKey.k;
}

uint64_t UTkeyedStringHash(std::string_view s)
{
    const uint64_t *k = UTprocessHashKey();
    return sipHash<1, 3>(k[0], k[1], s.data(), s.size());
}
