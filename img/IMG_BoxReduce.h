// Reduction of a raster by whole factors with the box filter: each output
// pixel is the mean of the kx x ky source pixels it covers, rounded half
// up, in integers. It is what the box filter of the resampler computes for
// such factors, without its per-row float passes.
#pragma once

class IMG_Raster;

// Writes src reduced to width x height into dst (resized to that, at src's
// depth). Answers 0 and leaves dst alone unless src's sides are whole
// multiples (1 or more) of width and height and src has pixels.
int IMGboxReduce(const IMG_Raster &src, IMG_Raster &dst, int width,
                 int height);
