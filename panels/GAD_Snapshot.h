// The snapshot of a panel's 3D view: the captured pixels, resampled to the
// size asked for, with the mark image blended into every pixel, written
// through the image library (and so through the data door at the trust of
// the caller: a synth's snapshot reaches only its scratch folder).
#pragma once

#include <memory>

class DM_Viewport;
class IMG_Raster;

// The mark: 640 x 480 pixels, one bit each, 80 bytes per row, the most
// significant bit of a byte its leftmost pixel.
enum {
    GAD_MARK_WIDTH = 640,
    GAD_MARK_HEIGHT = 480,
    GAD_MARK_BYTES = GAD_MARK_WIDTH / 8 * GAD_MARK_HEIGHT
};

// The mark read from the resource "Gad015/mark.bits" on first use; null
// when that file is missing or not exactly GAD_MARK_BYTES long (nothing is
// then blended in).
const unsigned char *GADgetMarkImage();

// Blends the mask into every pixel of the 8-bit raster: row y (0 the
// bottom row) samples mask row trunc(y * 480 / height), column x mask
// column trunc(x * 640 / width); each channel c becomes trunc(c * 0.78 +
// m * 0.22), m 255 where the mask bit is set, else 0.
void GADblendMark(IMG_Raster &raster, const unsigned char *mask);

// Draws the viewport now into the buffer being drawn and reads its pixels
// into capture (made, or resized, to the viewport's pixel size) before
// anything else draws. 1 when read; 0 without a render or drawing, for a
// size the image library refuses, or when the read fails.
int GADcaptureViewport(DM_Viewport *viewport, std::unique_ptr<IMG_Raster> &capture);

// Finishes a snapshot of the captured pixels: with width or height above 0
// and a size that differs from the capture's, the capture is resampled
// into scaled (made or resized) and that is used, else the capture; the
// mark is blended in; with a path the raster is written (the format by
// the name). *used receives the raster used. Answers the writer's result,
// or 0 without a path or when the size asked for cannot be made.
int GADfinishSnapshot(IMG_Raster &capture, std::unique_ptr<IMG_Raster> &scaled,
                      int width, int height, const char *path,
                      const IMG_Raster **used);
