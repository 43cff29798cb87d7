#!/usr/bin/python3
# Points of rational B-spline surfaces from scipy BSpline tensor products.
# Input: blocks of
#   surface orderU orderV cols rows
#   uknots k0 k1 ...
#   vknots k0 k1 ...
#   cv x y z w            (rows x cols lines, row-major: row r, column c)
#   at u v                (any number)
# Output: "x y z" per "at" line, S(u, v) = sum N_i(u) N_j(v) w P / sum N N w
# with i over columns (U) and j over rows (V).
import sys

import numpy as np
from scipy.interpolate import BSpline


def basis(knots, order, t):
    n = len(knots) - order
    out = np.zeros(n)
    for i in range(n):
        c = np.zeros(n)
        c[i] = 1
        out[i] = BSpline(np.array(knots), c, order - 1, extrapolate=True)(t)
    return out


surf = None
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "surface":
        surf = {"ou": int(f[1]), "ov": int(f[2]), "cols": int(f[3]), "rows": int(f[4]), "cv": []}
    elif f[0] == "uknots":
        surf["uk"] = [float(x) for x in f[1:]]
    elif f[0] == "vknots":
        surf["vk"] = [float(x) for x in f[1:]]
    elif f[0] == "cv":
        surf["cv"].append([float(x) for x in f[1:]])
    elif f[0] == "at":
        u, v = float(f[1]), float(f[2])
        cv = np.array(surf["cv"]).reshape(surf["rows"], surf["cols"], 4)
        nu = basis(surf["uk"], surf["ou"], u)
        nv = basis(surf["vk"], surf["ov"], v)
        w = np.einsum("j,i,ji->ji", nv, nu, cv[:, :, 3])
        p = np.einsum("ji,jik->k", w, cv[:, :, :3]) / w.sum()
        print("%.9g %.9g %.9g" % tuple(p))
