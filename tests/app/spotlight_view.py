#!/usr/bin/python3
# The spotlight synth's viewer as a numpy model: the red level along the
# window row 40 pixels below the middle of the viewer (clear of the origin
# axes drawn at the middle), from below the centre to the right, where
# the spot light's cone falls on the floor grid.
#
# The floor is a 12 x 12 grid in the XY plane facing the camera at
# (0, 0, 12) (aperture 41.42136 over focal 50 across the viewer's width).
# The light sits at (0, 0, 4) aimed down -z, colour 0.5, a cone of 40
# degrees with 10 of fall-off and rolloff 1, and lights the grid alone.
# The grid has no material, so the default one shades it: diffuse 0.8,
# specular 0.8 with shininess 20 (local viewer), nothing ambient.
#
# The cone is the fall-off texture projected from the light: 256 x 256
# texels over a frustum whose half angle is half the cone plus the
# fall-off; a texel at distance d from the middle has 1 inside
# r0 = 127 angle / (2 delta + angle), then
# ((cos((d - r0) / (128 - r0) pi) + 1) / 2) ^ rolloff, and 0 from 127 on.
#
# Usage: spotlight_view.py LEFT TOP WIDTH HEIGHT
#   one line per sample: "x y red", window pixels (x right, y down) and
#   the expected red level 0..255.
import math
import sys

import numpy as np

left, top, width, height = map(int, sys.argv[1:5])
EYE = np.array([0.0, 0.0, 12.0])
HALF_TAN = 41.42136 / 50.0 / 2.0
focal_px = (width / 2.0) / HALF_TAN
LIGHT = np.array([0.0, 0.0, 4.0])
COLOUR = 0.5
ANGLE, DELTA, ROLLOFF = 40.0, 10.0, 1.0
DIFFUSE, SPECULAR, SHININESS = 0.8, 0.8, 20.0


def cone(d):
    r0 = 127.0 * ANGLE / (2.0 * DELTA + ANGLE)
    v = np.where(d < r0, 1.0, ((np.cos((d - r0) / (128.0 - r0) * math.pi) + 1.0) * 0.5) ** ROLLOFF)
    return np.where(d >= 127.0, 0.0, v)


def unit(v):
    return v / np.linalg.norm(v, axis=1, keepdims=True)


ROW = 40
cx, cy = left + width / 2.0, top + height / 2.0
xs = np.arange(0, int(width / 2) - 4, 3, dtype=float)
# The floor point under each pixel centre of the row (depth 12).
wx = (xs + 0.5) / focal_px * EYE[2]
wy = np.full_like(wx, -(ROW + 0.5) / focal_px * EYE[2])
p = np.stack([wx, wy, np.zeros_like(wx)], 1)
n = np.array([0.0, 0.0, 1.0])
L = unit(LIGHT - p)
V = unit(EYE - p)
H = unit(L + V)
ndl = np.clip(L @ n, 0, None)
ndh = np.clip(H @ n, 0, None)
lit = np.clip(COLOUR * (DIFFUSE * ndl + SPECULAR * ndh ** SHININESS), 0, 1)
half = math.radians(ANGLE * 0.5 + DELTA)
d = 128.0 * (np.hypot(wx, wy) / LIGHT[2]) / math.tan(half)
red = np.floor(lit * cone(d) * 255.0 + 0.5)
for x, r in zip(xs, red):
    print(int(cx + x), int(cy) + ROW, int(r))
