#!/usr/bin/python3
"""Reference lookups of the QEL texture functions.

Usage: texture_ref.py <folder>
       texture_ref.py shadow <folder> <jitter state>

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

The shadow form writes <folder>/ramp.tif, an 8 x 8 float depth map whose
depth is its column number, and prints one shadow lookup per line:

    shadow <x> <y> <z> <blur> <bias> <quality> = <fraction> <state>

from the shadow loop written out again in float32: the blur in percent of
the map, the pixels it covers (width x height x the two fractions, at
least 1), the samples per side from the quality, the n x n jittered samples
(x before y, a third draw for the comparison) and the jitter sequence
state x 1664525 + 1013904223 from the given state, carried from line to
line; state is the sequence's state after the line.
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


F = np.float32


class Jitter:
    def __init__(self, state):
        self.state = state

    def __call__(self):
        self.state = (self.state * 1664525 + 1013904223) % 2**32
        bits = (self.state & 0x7FFFFF) | 0x3F800000
        return F(np.frombuffer(np.uint32(bits).tobytes(), dtype=np.float32)[0] - F(1))


def depth_at(depth, u, v):
    h, w = depth.shape
    if not (u >= 0 and u < 1 and v >= 0 and v < 1):
        return F(1e6)
    return depth[h - 1 - int(F(h) * v), int(F(w) * u)]


def shadow(depth, r, p, blur, bias, quality):
    p = [F(c) for c in p]
    b = F(blur) * F(0.01)
    h, w = depth.shape
    pixels = float(w) * h * float(b) * float(b)
    pixels = 1 if not pixels >= 1 else int(pixels)
    q = math.trunc(pixels * float(F(quality)))
    n = 1 if q < 4 else 8 if q > 63 else int(math.floor(math.sqrt(q) + 0.5))
    step = F(b / F(n))
    bias = F(bias)
    if not (p[0] >= -b and p[0] <= F(1) + b and p[1] >= -b and p[1] <= F(1) + b):
        return 1.0
    lit = n * n
    reference = F(p[2] - bias)
    u = F(p[0] - b / F(2))
    for _ in range(n):
        v = F(p[1] - b / F(2))
        for _ in range(n):
            su = F(u + F(r() * step))
            if su > 0 and su < 1:
                sv = F(v + F(r() * step))
                if sv > 0 and sv < 1:
                    d = depth_at(depth, su, sv)
                    if d < F(reference - F(r() * bias)):
                        lit -= 1
            v = F(v + step)
        u = F(u + step)
    return float(F(lit) / F(n * n))


def shadows(folder, state):
    depth = np.tile(np.arange(8, dtype=np.float32), (8, 1))
    Image.fromarray(depth, "F").save(folder + "/ramp.tif")
    r = Jitter(state)
    cases = [
        (0.5, 0.5, 4.0, 30, 0.1, 4),
        (0.1, 0.9, 1.5, 50, 0.0, 2),
        (0.95, 0.2, 7.5, 10, 0.05, 100),
        (-0.5, 0.5, 9.0, 10, 0.0, 4),
        (0.3, 0.6, 3.2, 20, 0.2, 30),
    ]
    for x, y, z, blur, bias, quality in cases:
        f = shadow(depth, r, (x, y, z), blur, bias, quality)
        print("shadow %.9g %.9g %.9g %.9g %.9g %.9g = %.9g %d" % (x, y, z, blur, bias, quality, f, r.state))


def main():
    if sys.argv[1] == "shadow":
        shadows(sys.argv[2], int(sys.argv[3]))
        return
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
