#!/usr/bin/python3
# Where the primitives synth's five shapes appear in the player's window:
# each shape sampled densely from its own equation, projected with numpy
# through the synth's camera (at (0, 0, 12) looking down -z, aperture
# 41.42136 over focal 50 across the viewer's width) into the viewer's
# region of the window, and its pixel bounding box printed as
# "name xmin ymin xmax ymax". Usage: primitives_view.py LEFT TOP WIDTH HEIGHT
import sys

import numpy as np

left, top, width, height = map(int, sys.argv[1:5])
EYE_Z = 12.0
HALF_TAN = 41.42136 / 50.0 / 2.0
focal_px = (width / 2.0) / HALF_TAN


def spow(x, e):
    return np.sign(x) * np.abs(x) ** e


def project(p):
    depth = EYE_Z - p[:, 2]
    x = left + width / 2.0 + focal_px * p[:, 0] / depth
    y = top + height / 2.0 - focal_px * p[:, 1] / depth
    return x, y


a = np.linspace(0, 2 * np.pi, 721)
b = np.linspace(-np.pi / 2, np.pi / 2, 361)
A, B = np.meshgrid(a, b)
A, B = A.ravel(), B.ravel()
shapes = {}
# Sphere of radius 1.
shapes["sphere"] = np.stack([np.cos(A) * np.cos(B), np.sin(B), np.sin(A) * np.cos(B)], 1) + \
    [-3.2, 1.6, 0]
# Tube of radius 0.6 and height 2 along y.
h = np.linspace(-1, 1, 201)
T, H = np.meshgrid(a, h)
shapes["tube"] = np.stack([0.6 * np.cos(T.ravel()), H.ravel(), 0.6 * np.sin(T.ravel())], 1) + \
    [0, 1.6, 0]
# Torus of radii 1 and 0.3 about the z axis.
V = np.meshgrid(a, a)
U, W = V[0].ravel(), V[1].ravel()
ring = 1 + 0.3 * np.cos(W)
shapes["torus"] = np.stack([ring * np.cos(U), ring * np.sin(U), 0.3 * np.sin(W)], 1) + \
    [3.2, 1.6, 0]
# Super-quadric of radius 0.9 and exponents 0.3, its poles on z.
shapes["superquad"] = 0.9 * np.stack([spow(np.cos(B), 0.3) * spow(np.cos(A), 0.3),
                                      spow(np.cos(B), 0.3) * spow(np.sin(A), 0.3),
                                      spow(np.sin(B), 0.3)], 1) + [-1.8, -1.8, 0]
# Disc of radius 1 in the XY plane.
shapes["circle"] = np.stack([np.cos(a), np.sin(a), 0 * a], 1) + [1.8, -1.8, 0]

for name, pts in shapes.items():
    x, y = project(np.asarray(pts))
    print("%s %.2f %.2f %.2f %.2f" % (name, x.min(), y.min(), x.max(), y.max()))
