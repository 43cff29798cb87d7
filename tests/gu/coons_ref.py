#!/usr/bin/python3
"""Reference for the polygon Coons patch: the bilinearly blended Coons
surface sampled at uniform parameters.

Input file: a line "n m", then m lines uA, m lines uB, n lines vA, n lines
vB ("x y z" each; uA and vA start at one corner, uB at the end of vA, vB at
the end of uA). Output: n * m lines "x y z", row-major (row i along vA).
"""
import sys

import numpy as np


def main(path):
    with open(path) as f:
        n, m = (int(v) for v in f.readline().split())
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
