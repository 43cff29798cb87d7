#!/usr/bin/python3
# Reference for the ramp generators with their default ramp (opaque black
# at 0, opaque white at 1): numpy positions (rows and columns over the full
# height or width, arctan2 taken in 0..2 pi, hypot over half the larger
# side), the wrap of positions around a centre into 0..1 and the 8-bit
# quantisation trunc(v * 255 + 0.5) of the linear mix.
#
# Usage: ramp_ref.py mode width height below above tx ty phase amount
#   mode: horizontal, vertical, angular or concentric
# Prints the red channel of the band's rows, bottom row first, one row a
# line.
import sys

import numpy as np


def wrap(p):
    f32 = np.float32
    p = np.where(np.isfinite(p), p, f32(0)).astype(f32)
    p = np.where(p >= f32(1), p - np.trunc(p), p).astype(f32)
    p = np.where(p < f32(0), p - np.trunc(p - f32(1)), p).astype(f32)
    return p


def main():
    mode = sys.argv[1]
    w, h, below, above = (int(a) for a in sys.argv[2:6])
    tx, ty, phase, amount = (float(a) for a in sys.argv[6:10])
    full = below + h + above
    x = np.arange(w, dtype=np.float64)[None, :].repeat(h, 0)
    y = (np.arange(h, dtype=np.float64) + below)[:, None].repeat(w, 1)
    # Positions and colours are single precision, as the player keeps
    # them; only the final scaling to 0..255 is double.
    f32 = np.float32
    if mode == "horizontal":
        pos = x.astype(f32) / f32(w - 1) if w > 1 else np.zeros_like(x, f32)
    elif mode == "vertical":
        pos = y.astype(f32) / f32(full - 1) if full > 1 else np.zeros_like(y, f32)
    else:
        # A negative phase gets whole units added, one above 1 loses its
        # whole part; 0..1 itself (1 included) is kept.
        if phase < 0:
            phase += np.ceil(-phase)
        elif phase > 1:
            phase -= np.floor(phase)
        cx = (tx + 0.5) * w
        cy = (ty + 0.5) * full
        dx = x - cx + 0.5
        dy = y - cy + 0.5
        if mode == "angular":
            a = np.arctan2(dy, dx)
            a = np.where(a < 0, a + 2 * np.pi, a)
            pos = a / (2 * np.pi) * amount - phase
        else:
            r = abs(max(w, full) * amount * 0.5)
            pos = np.hypot(dx, dy) / r - phase if r else np.ones_like(x)
        # Positions around a centre wrap (1 becomes 0); a row or column
        # table runs from 0 to 1 inclusive.
        pos = wrap(pos.astype(f32))
    red = np.trunc(pos.astype(np.float64) * 255.0 + 0.5).astype(int)
    for row in red:
        print(" ".join(str(v) for v in row))


if __name__ == "__main__":
    main()
