#!/usr/bin/python3
"""Reference lookups of the QEL texture functions.

Usage: texture_ref.py <folder>

Writes <folder>/tex.tif, a 5 x 4 RGBA image of 8-bit channels (Pillow),
and <folder>/depth.tif, a 512 x 512 single-channel float depth map of 5.0,
then prints one colour lookup per line:

    <lookup> <uwrap> <vwrap> <u> <v> = <r> <g> <b> <a>

lookup is "bilinear" or "nearest"; wrap modes 0 repeat, 1 clamp, 2 border
(border colour 1 0 0 1). The lookups are written out again with numpy
from the description of the image library's point lookup: each axis
wrapped (repeat: the fractional part; clamp: into [0, 0.99999]; border: a
coordinate below 0 or at least 0.99999 gives the border colour), then the
interpolated lookup blends the four neighbouring pixels at the position
scaled by width - 1 and height - 1; channels are scaled by 1 / 255. Rows
count from the bottom of the picture (v = 0 is its lowest row). The
nearest lookups are only asked at pixel centres.
"""
import math
import sys

import numpy as np
from PIL import Image

W, H = 5, 4
BORDER = np.array([1.0, 0.0, 0.0, 1.0])


def pixels():
    # Row 0 of this array is the top row of the picture.
    img = np.zeros((H, W, 4), dtype=np.uint8)
    for y in range(H):
        for x in range(W):
            img[y, x] = (40 * x + 10, 60 * y + 5, (x * 37 + y * 91) % 256, 255 - 30 * x - 7 * y)
    return img


def texel(img, col, row_from_bottom):
    return img[H - 1 - row_from_bottom, col].astype(np.float64) / 255.0


def wrap(c, mode):
    if mode == 0:
        return c - math.floor(c)
    if mode == 1:
        return min(max(c, 0.0), 0.99999)
    if c < 0.0 or c >= 0.99999:
        return None
    return c


def bilinear(img, u, v, uw, vw):
    u, v = wrap(u, uw), wrap(v, vw)
    if u is None or v is None:
        return BORDER
    x, y = u * (W - 1), v * (H - 1)
    x0, y0 = int(math.floor(x)), int(math.floor(y))
    fx, fy = x - x0, y - y0
    x1, y1 = min(x0 + 1, W - 1), min(y0 + 1, H - 1)
    a = texel(img, x0, y0) * (1 - fx) + texel(img, x1, y0) * fx
    b = texel(img, x0, y1) * (1 - fx) + texel(img, x1, y1) * fx
    return a * (1 - fy) + b * fy


def nearest(img, u, v, uw, vw):
    u, v = wrap(u, uw), wrap(v, vw)
    if u is None or v is None:
        return BORDER
    return texel(img, int(u * W), int(v * H))


def main():
    folder = sys.argv[1]
    img = pixels()
    Image.fromarray(img, "RGBA").save(folder + "/tex.tif")
    depth = np.full((512, 512), 5.0, dtype=np.float32)
    Image.fromarray(depth, "F").save(folder + "/depth.tif")
    cases = [
        ("bilinear", 0, 0, 0.0, 0.0),
        ("bilinear", 0, 0, 0.3, 0.6),
        ("bilinear", 0, 0, 0.9, 0.1),
        ("bilinear", 0, 0, 1.3, -0.4),
        ("bilinear", 1, 1, 1.5, -2.0),
        ("bilinear", 1, 0, -0.2, 0.45),
        ("bilinear", 2, 2, 0.5, 0.5),
        ("bilinear", 2, 2, -0.1, 0.5),
        ("bilinear", 2, 0, 0.5, 1.7),
        ("bilinear", 0, 2, 0.5, 1.2),
        ("nearest", 0, 0, 0.1, 0.125),
        ("nearest", 0, 0, 0.7, 0.625),
        ("nearest", 0, 0, 1.9, 2.875),
        ("nearest", 2, 2, 1.1, 0.5),
    ]
    for kind, uw, vw, u, v in cases:
        f = bilinear if kind == "bilinear" else nearest
        c = f(img, u, v, uw, vw)
        print("%s %d %d %.9g %.9g = %s" % (kind, uw, vw, u, v, " ".join("%.9g" % x for x in c)))


main()
