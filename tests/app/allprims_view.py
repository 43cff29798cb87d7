#!/usr/bin/python3
# The pixels each object of the all-primitives synth covers in the player's
# viewer: every shape sampled from its own equation, projected with numpy
# through the synth's camera (at (0, 0, 12) looking down -z, aperture
# 41.42136 over focal 50 across the viewer's width) and filled (surfaces,
# closed curves, grids) or stroked (open curves and polygons) with Pillow,
# or set as single pixels (particles at rest on their twelve source points).
# Filled shapes are drawn S times finer and read at the centres of the
# picture's pixels, as OpenGL decides coverage.
# Prints one line per object, "object NAME KIND X0 Y0 X1 Y1" (KIND fill,
# stroke, dots or text: the text's outline is the font's, so only its cell
# is given; X0..Y1 the object's cell in window pixels, right and bottom
# exclusive, inside the viewer), then the viewer's rows top first, one character per pixel:
# "." for none, else the letter of the object ("a" for the first).
# Usage: allprims_view.py LEFT TOP WIDTH HEIGHT
import sys

import numpy as np
from PIL import Image, ImageDraw

left, top, width, height = map(int, sys.argv[1:5])
EYE_Z = 12.0
HALF_TAN = 41.42136 / 50.0 / 2.0
focal_px = (width / 2.0) / HALF_TAN
S = 4
X = [-4, -2, 0, 2, 4]
Y = [2.4, 0, -2.4]


def project(p):
    # Viewer pixels with x right and y down, pixel centres at .5.
    p = np.asarray(p, float)
    depth = EYE_Z - p[..., 2]
    return (width / 2.0 + focal_px * p[..., 0] / depth,
            height / 2.0 - focal_px * p[..., 1] / depth)


def grid_quads(f, nu, nv, wrap_u, wrap_v):
    u = np.linspace(0, 1, nu + 1)
    v = np.linspace(0, 1, nv + 1)
    U, V = np.meshgrid(u, v, indexing="ij")
    x, y = project(f(U, V))
    quads = []
    for i in range(nu):
        for j in range(nv):
            quads.append([(x[i, j], y[i, j]), (x[i + 1, j], y[i + 1, j]),
                          (x[i + 1, j + 1], y[i + 1, j + 1]), (x[i, j + 1], y[i, j + 1])])
    return quads


def sphere(c, r):
    def f(U, V):
        a, b = 2 * np.pi * U, np.pi * (V - 0.5)
        return np.stack([c[0] + r * np.cos(a) * np.cos(b), c[1] + r * np.sin(b),
                         c[2] + r * np.sin(a) * np.cos(b)], -1)
    return grid_quads(f, 96, 48, 1, 0)


def disc(c, r, n=256):
    a = 2 * np.pi * np.arange(n) / n
    x, y = project(np.stack([c[0] + r * np.cos(a), c[1] + r * np.sin(a), 0 * a + c[2]], -1))
    return [list(zip(x, y))]


def square(c, h):
    x, y = project(np.array([[c[0] - h, c[1] - h, 0], [c[0] + h, c[1] - h, 0],
                             [c[0] + h, c[1] + h, 0], [c[0] - h, c[1] + h, 0]]))
    return [list(zip(x, y))]


def torus(c, R, r):
    # About the y axis.
    def f(U, V):
        a, b = 2 * np.pi * U, 2 * np.pi * V
        ring = R + r * np.cos(b)
        return np.stack([c[0] + ring * np.cos(a), c[1] + r * np.sin(b), c[2] + ring * np.sin(a)], -1)
    return grid_quads(f, 128, 48, 1, 1)


def tube(c, r, h):
    def side(U, V):
        a = 2 * np.pi * U
        return np.stack([c[0] + r * np.cos(a), c[1] + h * (V - 0.5), c[2] + r * np.sin(a)], -1)
    quads = grid_quads(side, 128, 1, 1, 0)
    a = 2 * np.pi * np.arange(128) / 128
    for yy in (c[1] - h / 2, c[1] + h / 2):
        x, y = project(np.stack([c[0] + r * np.cos(a), 0 * a + yy, c[2] + r * np.sin(a)], -1))
        quads.append(list(zip(x, y)))
    return quads


def arc(c, r, a0, a1):
    a = np.radians(np.linspace(a0, a1, 512))
    x, y = project(np.stack([c[0] + r * np.cos(a), c[1] + r * np.sin(a), 0 * a], -1))
    return list(zip(x, y))


def meta_radius(rad, weight):
    # The first (Wyvill) falloff kernel: weight * k(d / rad) meets 1.
    s = np.linspace(0, 1, 100001)
    k = 1 - (4 / 9) * s**6 + (17 / 9) * s**4 - (22 / 9) * s**2
    return rad * s[np.argmin(np.abs(weight * k - 1))]


def dots(c, r, n):
    a = 2 * np.pi * np.arange(n) / n
    x, y = project(np.stack([c[0] + r * np.cos(a), c[1] + r * np.sin(a), 0 * a], -1))
    return list(zip(x, y))


objects = [
    ("nsphere", "fill", (X[0], Y[0]), lambda c: sphere(c, 0.7)),
    ("ncircle", "fill", (X[1], Y[0]), lambda c: disc(c, 0.7)),
    ("narc", "stroke", (X[2], Y[0]), lambda c: arc(c, 0.7, 0, 180)),
    ("bcircle", "fill", (X[3], Y[0]), lambda c: disc(c, 0.7)),
    ("barc", "stroke", (X[4], Y[0]), lambda c: arc(c, 0.7, 0, 270)),
    ("meta", "fill", (X[0], Y[1]), lambda c: sphere(c, meta_radius(0.7, 2.0))),
    ("text", "text", (X[1], Y[1]), None),
    ("polygrid", "fill", (X[2], Y[1]), lambda c: square(c, 0.7)),
    ("meshgrid", "fill", (X[3], Y[1]), lambda c: square(c, 0.7)),
    ("polycircle", "fill", (X[4], Y[1]), lambda c: disc(c, 0.7, 20)),
    ("ntorus", "fill", (X[0], Y[2]), lambda c: torus(c, 0.55, 0.2)),
    ("tube", "fill", (X[1], Y[2]), lambda c: tube(c, 0.5, 1.4)),
    ("sphere", "fill", (X[2], Y[2]), lambda c: sphere(c, 0.7)),
    ("particles", "dots", (X[3], Y[2]), lambda c: dots(c, 0.7, 12)),
    ("polyline", "stroke", (X[4], Y[2]), lambda c: arc(c, 0.7, 0, 180)),
]

labels = np.full((height, width), ".", dtype="<U1")
for k, (name, kind, (cx, cy), shape) in enumerate(objects):
    c = (cx, cy, 0.0)
    x0, y1 = project(np.array([cx - 1.0, cy - 1.0, 0]))
    x1, y0 = project(np.array([cx + 1.0, cy + 1.0, 0]))
    cell = (max(int(np.floor(x0)), 0), max(int(np.floor(y0)), 0), min(int(np.ceil(x1)), width),
            min(int(np.ceil(y1)), height))
    print("object %s %s %d %d %d %d" % (name, kind, left + cell[0], top + cell[1], left + cell[2],
                                        top + cell[3]))
    letter = chr(ord("a") + k)
    if kind == "fill":
        img = Image.new("1", (width * S, height * S), 0)
        d = ImageDraw.Draw(img)
        for poly in shape(c):
            d.polygon([(S * px, S * py) for px, py in poly], fill=1)
        mask = np.asarray(img, dtype=bool)[S // 2::S, S // 2::S]
    elif kind == "stroke":
        img = Image.new("1", (width, height), 0)
        ImageDraw.Draw(img).line([(px - 0.5, py - 0.5) for px, py in shape(c)], fill=1, width=1)
        mask = np.asarray(img, dtype=bool)
    elif kind == "dots":
        mask = np.zeros((height, width), bool)
        for px, py in shape(c):
            mask[int(np.floor(py)), int(np.floor(px))] = True
    else:
        continue
    labels[mask] = letter
for row in labels:
    print("".join(row))
