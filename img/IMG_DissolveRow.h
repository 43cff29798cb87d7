// The rows of the 8-bit cross dissolve on vector registers: a row of B
// faded by its keep fraction, and a row of B faded with a row of A added,
// both in 24-bit fixed point (v x k + 2^23) >> 24, the sum held at 255.
// Every variant (AVX2, or the plain loop the compiler widens) computes
// exactly the same integers; the level chooses among them (the
// processor's best by default).
#pragma once

#include <cstddef>
#include <cstdint>

#include "img/IMG_SimdLevel.h"

// count channels of row become (c x keep + 2^23) >> 24.
void IMGfadeRow8(unsigned char *row, size_t count, uint32_t keep,
                 IMG_SimdLevel level = IMGgetSimdLevel());
// count channels of d become min(255, fade(d, keep) + fade(s, take)).
void IMGdissolveRow8(unsigned char *d, const unsigned char *s, size_t count,
                     uint32_t keep, uint32_t take,
                     IMG_SimdLevel level = IMGgetSimdLevel());
