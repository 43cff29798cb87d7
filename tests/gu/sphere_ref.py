#!/usr/bin/python3
"""Evaluates the exact rational sphere net written by the sphere test.

Input: "rows cols orderU orderV" then rows*cols lines "x y z w" (row-major,
positions already divided by w, wrapped in U). The surface is evaluated on
an n x n grid of (u, v) in [0, 1] as a rational B-spline with the knots
0, 1/4, 1/2, 3/4, 1 (interior multiplicity orderU-1, U closed by repeating
column 0) and 0, 1/2, 1 (interior multiplicity orderV-1). Writes the points
and exits 1 when a radius is off 1 by more than the tolerance.
"""
import sys
import numpy as np
from scipy.interpolate import BSpline


def main():
    src, dst, n, tol = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    with open(src) as f:
        rows, cols, ou, ov = (int(x) for x in f.readline().split())
        net = np.array([[float(x) for x in f.readline().split()] for _ in range(rows * cols)])
    net = net.reshape(rows, cols, 4)
    net = np.concatenate([net, net[:, :1, :]], axis=1)          # close U
    hom = np.concatenate([net[..., :3] * net[..., 3:4], net[..., 3:4]], axis=2)
    mu, mv = ou - 1, ov - 1
    ku = [0.0] * ou + [0.25] * mu + [0.5] * mu + [0.75] * mu + [1.0] * ou
    kv = [0.0] * ov + [0.5] * mv + [1.0] * ov
    assert len(ku) == cols + 1 + ou and len(kv) == rows + ov
    s = np.linspace(0.0, 1.0, n)
    # Along V (rows) first, then U (columns).
    along_v = BSpline(np.array(kv), hom, ov - 1)(s)               # n x cols+1 x 4
    pts = BSpline(np.array(ku), np.transpose(along_v, (1, 0, 2)), ou - 1)(s)  # n(u) x n(v) x 4
    xyz = pts[..., :3] / pts[..., 3:4]
    r = np.linalg.norm(xyz, axis=2)
    with open(dst, "w") as f:
        for p in xyz.reshape(-1, 3):
            f.write("%.9g %.9g %.9g\n" % tuple(p))
    dev = float(np.max(np.abs(r - 1.0)))
    print("%.3g" % dev)
    return 0 if dev <= tol else 1


if __name__ == "__main__":
    sys.exit(main())
