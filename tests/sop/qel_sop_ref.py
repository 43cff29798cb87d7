#!/usr/bin/python3
"""Reference positions for the QEL surface operators' program
"P += N * amp", computed with numpy from the input geometry.

Input lines: "amp A", then "pt x y z" for each point of the input in
order, then "poly i j k ..." for each polygon (its point numbers in vertex
order). A polygon's normal follows the geometry library's convention: it
points to the side from which the vertices run clockwise (Newell's sum
with the left-hand rule). A point's normal is the sum of the unit normals
of the polygons using it, made unit length. Output: one line "x y z" per
point, the point moved along its normal by amp (float32 arithmetic, as the
program runs).
"""
import sys

import numpy as np


def newell(p):
    """The left-handed Newell normal: minus the right-handed sum."""
    n = np.zeros(3)
    for i in range(len(p)):
        a, b = p[i], p[(i + 1) % len(p)]
        n[0] += (a[1] - b[1]) * (a[2] + b[2])
        n[1] += (a[2] - b[2]) * (a[0] + b[0])
        n[2] += (a[0] - b[0]) * (a[1] + b[1])
    return -n


def main():
    amp = 0.0
    pts, polys = [], []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "amp":
                amp = float(w[1])
            elif w[0] == "pt":
                pts.append([float(v) for v in w[1:4]])
            elif w[0] == "poly":
                polys.append([int(v) for v in w[1:]])
    p = np.asarray(pts, dtype=np.float64)
    normals = np.zeros_like(p)
    for poly in polys:
        n = newell(p[poly])
        length = np.linalg.norm(n)
        if length > 0:
            normals[poly] += n / length
    lengths = np.linalg.norm(normals, axis=1)
    lengths[lengths == 0] = 1
    normals /= lengths[:, None]
    out = (p.astype(np.float32)
           + normals.astype(np.float32) * np.float32(amp))
    for q in out:
        print("%.9g %.9g %.9g" % tuple(q))


if __name__ == "__main__":
    main()
