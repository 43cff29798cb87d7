// Row kernels of the image filters on vector registers: the integer
// convolution of one output row, the widening of a row into the padded
// integer window the convolution reads, the "over" of premultiplied 8-bit
// rows, and the step of the recursive blur over a strip of rows. The
// widest instruction set the processor offers (AVX2 or SSE2) is chosen
// once, at run time; every variant computes exactly the integers of the
// plain loops, so results do not depend on the processor. Each kernel
// takes the level to run at, the processor's best by default; a level the
// processor lacks runs at the best it has.
#pragma once

#include <cstddef>

#include "img/IMG_SimdLevel.h"

// One non-zero kernel entry: the window row it reads, the offset of its
// column in ints within that row (column x 4), and its weight.
struct IMG_ConvTap {
    int row;
    int offset;
    int weight;
};

// Copies w pixels of four channels of a row into to as ints, padded with
// padLeft copies of the first pixel before and padRight copies of the
// last after (the window row of the convolution).
void IMGwidenRow8(const unsigned char *row, int w, int padLeft, int padRight,
                  int *to, IMG_SimdLevel level = IMGgetSimdLevel());
void IMGwidenRow16(const unsigned short *row, int w, int padLeft,
                   int padRight, int *to,
                   IMG_SimdLevel level = IMGgetSimdLevel());

// One output row of the integer convolution: for each of the w pixels
// and four channels, the sum over taps of weight x rows[row][offset + i],
// shifted right by shift (arithmetically) and clamped to the channel's
// range, written to out for the channels of mask; the other channels of
// out are left alone. The sums must fit in an int (the caller checks the
// kernel's reach).
void IMGconvolveRow8(const int *const *rows, const IMG_ConvTap *taps,
                     int ntaps, int w, int shift, int mask,
                     unsigned char *out,
                     IMG_SimdLevel level = IMGgetSimdLevel());
void IMGconvolveRow16(const int *const *rows, const IMG_ConvTap *taps,
                      int ntaps, int w, int shift, int mask,
                      unsigned short *out,
                      IMG_SimdLevel level = IMGgetSimdLevel());

// "over" of n premultiplied 8-bit pixels: d = s + d (65535 - 257 sa),
// rounded, in 16-bit fixed point, clamped to 255.
void IMGoverRow88(unsigned char *d, const unsigned char *s, int n,
                  IMG_SimdLevel level = IMGgetSimdLevel());

// One forward step of the recursive blur over count channel values:
// out[i] = (in[i] p + prev[i] q) >> 16. The 32-bit forms require
// p + q <= 65537 and values below 65536, so that no sum passes 2^32 - 1.
void IMGblurStep8(const unsigned char *in, const unsigned char *prev,
                  unsigned p, unsigned q, size_t count, unsigned char *out,
                  IMG_SimdLevel level = IMGgetSimdLevel());
void IMGblurStep16(const unsigned short *in, const unsigned short *prev,
                   unsigned p, unsigned q, size_t count, unsigned short *out,
                   IMG_SimdLevel level = IMGgetSimdLevel());
// The backward step: run[i] = (in[i] p + run[i] q) >> 16 and
// out[i] = (out[i] + run[i] + 1) >> 1, truncated to the channel type.
void IMGblurBack8(const unsigned char *in, unsigned *run, unsigned p,
                  unsigned q, size_t count, unsigned char *out,
                  IMG_SimdLevel level = IMGgetSimdLevel());
void IMGblurBack16(const unsigned short *in, unsigned *run, unsigned p,
                   unsigned q, size_t count, unsigned short *out,
                   IMG_SimdLevel level = IMGgetSimdLevel());

// The rows pass of the recursive blur over eight lines of n pixels at
// once (line l starts at base + l x stride x 4 channel values): each line
// forward, prev = (in p + prev q) >> 16 stored truncated from the second
// pixel on, then back, run = (in p + run q) >> 16 and out =
// (out + run + 1) >> 1, from the line's last pixel (in is always the
// line's value before the pass); channels outside mask are left alone.
// saved holds 8 x (n x 4 + 64) values. Only under the 32-bit condition of
// the column steps; false (nothing done) below the AVX2 level (asked for
// or offered), and the caller runs its plain loop.
bool IMGblurLines8(unsigned char *base, long stride, int n, unsigned p,
                   unsigned q, int mask, unsigned char *saved,
                   IMG_SimdLevel level = IMGgetSimdLevel());
bool IMGblurLines16(unsigned short *base, long stride, int n, unsigned p,
                    unsigned q, int mask, unsigned short *saved,
                    IMG_SimdLevel level = IMGgetSimdLevel());
