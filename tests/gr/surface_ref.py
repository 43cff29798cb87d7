#!/usr/bin/python3
# Evaluates a non-rational B-spline surface on the viewport's full grid:
# U runs along a row of control points (the column index), V down a column.
# Each direction is sampled at L + 1 even steps in every distinct knot
# interval of its valid range, plus the range's end unless it wraps.
# Input lines: "orderU orderV L wrapU wrapV rows cols", the U knots, the V
# knots, then rows * cols control points "x y z", row by row. Prints the
# grid points "x y z", U index major.
import sys

import numpy as np
from scipy.interpolate import BSpline

with open(sys.argv[1]) as f:
    ku, kv, L, wu, wv, rows, cols = (int(v) for v in f.readline().split())
    tu = np.array([float(v) for v in f.readline().split()])
    tv = np.array([float(v) for v in f.readline().split()])
    cv = np.loadtxt(f, ndmin=2).reshape(rows, cols, 3)


def params(t, k, wrap):
    lo, hi = k - 1, len(t) - k
    out = []
    for i in range(lo, hi):
        a, b = t[i], t[i + 1]
        if b > a:
            out.extend(a + (b - a) * j / (L + 1) for j in range(L + 1))
    if not wrap:
        out.append(t[hi])
    return np.array(out)


def basis(t, k, n, x):
    # Column c holds basis function c at every x.
    eye = np.eye(n)
    return np.stack([BSpline(t, eye[c], k - 1)(x) for c in range(n)], axis=1)


# A wrapped direction repeats its first order - 1 control points.
if wu:
    cv = np.concatenate([cv, cv[:, :ku - 1]], axis=1)
    cols += ku - 1
if wv:
    cv = np.concatenate([cv, cv[:kv - 1]], axis=0)
    rows += kv - 1
u = params(tu, ku, wu)
v = params(tv, kv, wv)
Bu = basis(tu, ku, cols, u)   # len(u) x cols
Bv = basis(tv, kv, rows, v)   # len(v) x rows
grid = np.einsum("ic,jr,rcx->ijx", Bu, Bv, cv)
for p in grid.reshape(-1, 3):
    print("%.9g %.9g %.9g" % tuple(p))
