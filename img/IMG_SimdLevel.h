// The instruction sets the image kernels may use, and the widest one the
// processor offers, found once at run time. Every kernel that takes a
// level computes exactly the integers of its plain loop at each level, so
// the level only chooses which code computes them.
#pragma once

enum IMG_SimdLevel { IMG_SIMD_NONE = 0, IMG_SIMD_SSE2 = 1, IMG_SIMD_AVX2 = 2 };
static_assert(IMG_SIMD_NONE == 0 && IMG_SIMD_SSE2 == 1 && IMG_SIMD_AVX2 == 2,
              "simd levels are ordered by width");

// The processor's widest level (detected on first use, then fixed).
IMG_SimdLevel IMGgetSimdLevel();
// The level a kernel asked for level runs at: level, lowered to what the
// processor offers.
inline IMG_SimdLevel IMGusableSimdLevel(IMG_SimdLevel level)
{
    const IMG_SimdLevel best = IMGgetSimdLevel();
    return level < best ? level : best;
}
