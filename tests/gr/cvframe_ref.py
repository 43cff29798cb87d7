#!/usr/bin/python3
# For every control point of a non-rational B-spline surface: the surface
# point at its Greville abscissae (U from its column, V from its row) and
# the unit first and second directions of the surface there (the partial
# derivatives, normalised).
# Input lines: "orderU orderV rows cols", the U knots, the V knots, then
# rows * cols control points "x y z", row by row. Prints per control
# point, row by row: "px py pz ux uy uz vx vy vz".
import sys

import numpy as np
from scipy.interpolate import BSpline

with open(sys.argv[1]) as f:
    ku, kv, rows, cols = (int(v) for v in f.readline().split())
    tu = np.array([float(v) for v in f.readline().split()])
    tv = np.array([float(v) for v in f.readline().split()])
    cv = np.loadtxt(f, ndmin=2).reshape(rows, cols, 3)


def greville(t, k, n):
    return np.array([t[i + 1:i + k].mean() for i in range(n)])


def basis(t, k, n, x, nu):
    eye = np.eye(n)
    return np.array([BSpline(t, eye[c], k - 1)(x, nu) for c in range(n)])


gu = greville(tu, ku, cols)
gv = greville(tv, kv, rows)
for r in range(rows):
    for c in range(cols):
        out = []
        for du, dv in ((0, 0), (1, 0), (0, 1)):
            bu = basis(tu, ku, cols, gu[c], du)
            bv = basis(tv, kv, rows, gv[r], dv)
            p = np.einsum("c,r,rcx->x", bu, bv, cv)
            if du or dv:
                p = p / np.linalg.norm(p)
            out.extend(p)
        print(" ".join("%.9g" % x for x in out))
