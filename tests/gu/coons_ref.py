#!/usr/bin/python3
"""Reference for the polygon Coons patch: the bilinearly blended Coons
surface sampled at uniform parameters.

Input file: a line "n m", then m lines uA, m lines uB, n lines vA, n lines
vB ("x y z" each; uA and vA start at one corner, uB at the end of vA, vB at
the end of uA). Output: n * m lines "x y z", row-major (row i along vA).

With a first line "nurbs", the boundaries are cubic B-spline curves
instead: four blocks of "knots" (one line) and "ncv" then the CVs, in the
order uA uB vA vB, then "nu nv" sample counts; the output is the
bilinearly blended Coons surface at the uniform samples of the unit
domains (row-major along v).
"""
import sys

import numpy as np


def nurbs(f):
    from scipy.interpolate import BSpline
    curves = []
    for _ in range(4):
        knots = np.array([float(v) for v in f.readline().split()])
        ncv = int(f.readline())
        cvs = np.array([[float(v) for v in f.readline().split()] for _ in range(ncv)])
        curves.append(BSpline(knots, cvs, len(knots) - ncv - 1))
    ua, ub, va, vb = curves
    nu, nv = (int(v) for v in f.readline().split())
    c00, c01, c10, c11 = ua(0.0), ua(1.0), ub(0.0), ub(1.0)
    for t in np.linspace(0.0, 1.0, nv):
        for s in np.linspace(0.0, 1.0, nu):
            p = ((1 - t) * ua(s) + t * ub(s) + (1 - s) * va(t) + s * vb(t)
                 - ((1 - t) * (1 - s) * c00 + (1 - t) * s * c01 + t * (1 - s) * c10
                    + t * s * c11))
            print("%.9g %.9g %.9g" % tuple(p))


def main(path):
    with open(path) as f:
        first = f.readline()
        if first.strip() == "nurbs":
            nurbs(f)
            return
        n, m = (int(v) for v in first.split())
        rd = lambda k: np.array([[float(v) for v in f.readline().split()] for _ in range(k)])
        ua, ub, va, vb = rd(m), rd(m), rd(n), rd(n)
    s = np.linspace(0.0, 1.0, m)[None, :, None]  # along u (columns)
    t = np.linspace(0.0, 1.0, n)[:, None, None]  # along v (rows)
    ruled_u = (1 - t) * ua[None, :, :] + t * ub[None, :, :]
    ruled_v = (1 - s) * va[:, None, :] + s * vb[:, None, :]
    c00, c01, c10, c11 = ua[0], ua[-1], ub[0], ub[-1]
    bilinear = ((1 - t) * (1 - s) * c00 + (1 - t) * s * c01 + t * (1 - s) * c10 + t * s * c11)
    patch = ruled_u + ruled_v - bilinear
    for row in patch.reshape(-1, 3):
        print("%.9g %.9g %.9g" % tuple(row))


if __name__ == "__main__":
    main(sys.argv[1])
