#!/usr/bin/python3
"""Texture matrices of a light's projection, from the GL definitions of
glTranslate, glScale and glFrustum and numpy's inverse: identity, then
translate (0.5, 0.5, 0), scale (0.5, 0.5, 1), frustum (-s, s, -s, s,
0.001, 1000) and the inverse of model-view x light transform. Prints the
16 entries of each case in GL (column) order."""
import math
import numpy as np


def translate(x, y, z):
    m = np.eye(4)
    m[:3, 3] = (x, y, z)
    return m


def scale(x, y, z):
    return np.diag([x, y, z, 1.0])


def frustum(l, r, b, t, n, f):
    return np.array([[2 * n / (r - l), 0, (r + l) / (r - l), 0],
                     [0, 2 * n / (t - b), (t + b) / (t - b), 0],
                     [0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)],
                     [0, 0, -1, 0]])


def rotate_z(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    m = np.eye(4)
    m[:2, :2] = [[c, -s], [s, c]]
    return m


def texture_matrix(s, modelview, light):
    m = translate(0.5, 0.5, 0) @ scale(0.5, 0.5, 1) @ \
        frustum(-s, s, -s, s, 0.001, 1000.0) @ np.linalg.inv(modelview @ light)
    return m.T.flatten()  # column order


CASES = {
    # Spot, angle 40, delta 5: s = tan(20 + 5 degrees) x 0.001.
    "spot 40 5": (math.tan(math.radians(25)) * 0.001, rotate_z(90), translate(1, 2, 3)),
    # The default cone (180, 10) held at 89 degrees.
    "spot 180 10 held": (math.tan(math.radians(89)) * 0.001, np.eye(4), translate(1, 2, 3)),
    # Shadow map: s = aperture / focal x 0.001 x 0.5.
    "shadow 41.24 50": (41.24 / 50 * 0.001 * 0.5, rotate_z(90), translate(1, 2, 3)),
}

for name, (s, mv, light) in CASES.items():
    print(name, ", ".join("%.9g" % v for v in texture_matrix(s, mv, light)))
