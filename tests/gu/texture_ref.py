#!/usr/bin/python3
"""Texture projections of points written with numpy from the projection
formulas, for the texture projection tests.

argv[1]: line 1 "camera" and 16 numbers (row-major, points are row vectors
times the matrix) with near and far; then one line "x y z" per point.
argv[2]: for every projection (0 orthographic, 1 polar, 2 cylindrical,
9 perspective) and axis 0..2, one line per point: "proj axis u v w".
The bounding box is that of all points.
"""
import sys

import numpy as np


def main():
    lines = open(sys.argv[1]).read().split("\n")
    cam = [float(x) for x in lines[0].split()[1:]]
    m = np.array(cam[:16]).reshape(4, 4)
    near, far = cam[16], cam[17]
    p = np.array([[float(x) for x in l.split()] for l in lines[1:] if l.strip()])
    lo, hi = p.min(axis=0), p.max(axis=0)
    ext = hi - lo
    cen = (lo + hi) / 2
    out = []
    for proj in (0, 1, 2, 9):
        for axis in range(3):
            for x in p:
                d = x - cen
                if proj == 0:
                    order = {0: (2, 1, 0), 1: (0, 2, 1), 2: (0, 1, 2)}[axis]
                    uvw = [(x[a] - lo[a]) / ext[a] if ext[a] != 0 else 0.0 for a in order]
                elif proj == 1:
                    a, b, c = {0: (d[0], d[2], d[1]), 1: (d[1], d[0], d[2]),
                               2: (d[2], d[1], d[0])}[axis]
                    r = np.sqrt(a * a + b * b + c * c)
                    v = np.arccos(np.clip(-a / r, -1, 1)) / np.pi
                    u = 100.0 if b * b + c * c <= 1e-5 else np.arctan2(c, -b) / (2 * np.pi) + 0.5
                    uvw = [u, v, r]
                elif proj == 2:
                    h, pp, q = {0: (d[0], d[1], d[2]), 1: (d[1], d[2], d[0]),
                                2: (d[2], d[0], d[1])}[axis]
                    hs = 1 / ext[axis] if ext[axis] != 0 else 0.0
                    e = 1e-4
                    if abs(pp) < e and abs(q) < e:
                        u = 0.0
                    elif abs(q) <= e:
                        u = 0.75 if pp <= 0 else 0.25
                    else:
                        ang = np.arctan2(pp, q)
                        u = (ang + 2 * np.pi if ang < 0 else ang) / (2 * np.pi)
                    uvw = [u, h * hs + 0.5, np.sqrt(h * h + pp * pp)]
                else:
                    X, Y, Z, W = np.append(x, 1.0) @ m
                    if near <= Z <= far and W != 0:
                        uvw = [(X / W + 1) / 2, (Y / W + 1) / 2, Z]
                    else:
                        uvw = [0.0, 0.0, 0.0]
                out.append("%d %d %.9g %.9g %.9g" % (proj, axis, *uvw))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
