// The exact integer form of IMG_Raster::convolve (a kernel raster's
// weights): every weight and divisor is an integer, so the sums of a
// channel are integers; divided by the greatest common divisor of its
// weights and divisor, they often fit 32 bits, and then each output row
// is summed tap by tap over whole rows of 32-bit ints (edge pixels
// repeated), clamped and divided, giving what the general form gives.
#pragma once

#include <cstdint>

class IMG_Raster;
class UT_Interrupt;

// weights: kh rows of kw pixels of four channel weights (odd sides);
// divisor: the four channels' divisors. Answers false, having done
// nothing, when a channel's sums could pass 32 bits or the kernel has
// more than 1024 taps.
bool IMGconvolveInteger(IMG_Raster &raster, const long long *weights,
                        const long long divisor[4], int kw, int kh, int mask,
                        UT_Interrupt *boss);
