// The truncation masks of the float floor functions.
#include "math/UT_Floor.h"

namespace {

// Bits kept when a float with biased exponent e is truncated toward zero.
constexpr unsigned int truncMask(unsigned int e)
{
    return e <= 126 ? 0u : (e >= 150 ? 0xFFFFFFFFu : 0xFFFFFFFFu << (150 - e));
}

struct MaskTable {
    unsigned int m[512];
    constexpr MaskTable() : m()
    {
        for (unsigned int i = 0; i < 512; ++i)
            m[i] = truncMask(i & 0xFFu);
    }
};

constexpr MaskTable kMasks;

} // namespace

// Indexed by the sign and the biased exponent (bits 23 to 31).
const unsigned int UTfloorMaskTable[512] = {
#define KV_M(i) kMasks.m[i]
#define KV_M8(i) KV_M(i), KV_M(i + 1), KV_M(i + 2), KV_M(i + 3), KV_M(i + 4), \
                 KV_M(i + 5), KV_M(i + 6), KV_M(i + 7)
#define KV_M64(i) KV_M8(i), KV_M8(i + 8), KV_M8(i + 16), KV_M8(i + 24),     \
                  KV_M8(i + 32), KV_M8(i + 40), KV_M8(i + 48), KV_M8(i + 56)
    KV_M64(0), KV_M64(64), KV_M64(128), KV_M64(192),
    KV_M64(256), KV_M64(320), KV_M64(384), KV_M64(448)
#undef KV_M64
#undef KV_M8
#undef KV_M
};
